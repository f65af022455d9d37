// Trims, case, small edits, replacing and masking of byte strings. Each
// function takes its text by value and returns the edited copy, except
// ReplaceAllInPlace. Case and printability are ASCII-only (char_class.h).
// Pure functions, callable from any thread; nothing here throws apart from
// running out of memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dez {

std::string TrimLeft(std::string text, char ch = ' ');
std::string TrimRight(std::string text, char ch = ' ');
std::string Trim(std::string text, char ch = ' ');
std::string SetCase(std::string text, bool upper);
// The last byte, 0 for "".
char LastChar(std::string_view text);
std::string AddTrailingChar(std::string text, char ch);
std::string RemoveLastChar(std::string text);
// Removes one leading and one trailing ch (with paired: only when both are
// there). Both ends are looked at first, so a lone ch gives "".
std::string RemoveEnclosing(std::string text, char ch, bool paired);
// Puts q around the text; without force only where it is missing, except
// that "" and a lone q both give two q.
std::string Quote(std::string text, char q, bool force);
// left + text + right; right defaults to left; a null left changes nothing.
std::string Enclose(std::string text, const char* left, const char* right = nullptr);
std::string Reverse(std::string text);
// The text n times; "" for n below 1.
std::string Repeat(std::string_view text, int32_t n);
// Bytes of 0x80 and above and other non-printable bytes become ch.
std::string ReplaceNonPrintable(std::string text, char ch);
// Brings the text to exactly width bytes: mode 0 pads or cuts at the front
// (right-aligned), mode 1 at the back (left-aligned), mode 2 alternately at
// the back and the front, starting at the back (centred). Any other mode
// returns the text unchanged.
std::string Align(std::string text, uint64_t width, char fill, uint32_t mode);

// Replaces old by new. When new does not contain old, replacements cascade:
// the search goes on at the start of the inserted text ("abbb", "ab" -> "a"
// gives "a"). When new contains old, every occurrence is replaced once, left
// to right, and the search goes on after the inserted text ("a.b.c", "." ->
// ".." gives "a..b..c"). An empty old changes nothing.
void ReplaceAllInPlace(std::string& text, std::string_view oldText, std::string_view newText);
std::string ReplaceAll(std::string text, std::string_view oldText, std::string_view newText);
// Collapses runs of the unit into one ("a   b" with " " -> "a b"). An empty
// unit changes nothing.
std::string CollapseRepeated(std::string text, std::string_view unit);
// Overwrites each occurrence of sub with as many fill bytes (the length
// stays); after each one the search starts over, so occurrences that the
// fill creates are masked too ("aax", "ax", 'x' gives "xxx"). An empty sub,
// or one made only of fill bytes (masking would change nothing), returns the
// text unchanged.
std::string MaskOccurrences(std::string text, std::string_view sub, char fill);

} // namespace dez
