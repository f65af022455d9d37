// Word scanning of the expression compiler: the word that ends just before
// a position or starts at one, delimited by a separator set. A result keeps
// the blanks between the word and the position (its length tells the caller
// what to replace); callers trim it for the word itself.
// Pure functions, callable from any thread; nothing here throws.
#pragma once

#include <string>

namespace dez::script {

// The blank, "!", "%", "<", ">", "=", "/", "+", "*", "-", "[", "]", "(",
// ")", ",", "&", "|", "~" and the backslash.
inline constexpr char kSeparators[] = " !%<>=/+*-[](),&|~\\";

// Separators listed in exceptions do not end the word; exceptions may be null.
std::string GetWordBefore(const char* text, int pos, const char* separators, const char* exceptions);
std::string GetWordAfter(const char* text, int pos, const char* separators, const char* exceptions);

} // namespace dez::script
