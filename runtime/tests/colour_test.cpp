/*
 * Tests for colour names and tags, for parsing and stripping colour tags, for writing tagged text
 * through a registered colour object, and for the terminal colour class. CRecordingColour prints
 * each colour change into the same temporary file as the text, through the shared g_out, so one
 * read shows where every switch fell. Once an application exists, its coloured-output flag decides
 * whether tags are produced and applied; the terminal class writes escape sequences only when its
 * stream is a terminal.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/application.h"
#include "runtime/colour.h"
#include "runtime/colour_manager.h"
#include "runtime/console_colour.h"

using dez::application::CApplication;
using dez::console::FormatColourTag;

// Names exist for indexes 1 to 16, so 0 and 17 give unknown. The name lookup is case sensitive:
// Teal+ is not found and the fallback passed as second argument, 3, comes back.
TEST(Colour, NamesAndTags) {
    EXPECT_EQ(dez::console::ColourName(1), "white");
    EXPECT_EQ(dez::console::ColourName(16), "darkgrey");
    EXPECT_EQ(dez::console::ColourName(0), "unknown");
    EXPECT_EQ(dez::console::ColourName(17), "unknown");
    EXPECT_EQ(dez::console::ColourIndexByName("teal+", 0), 12u);
    EXPECT_EQ(dez::console::ColourIndexByName("Teal+", 3), 3u);

    // A {0,0} pair and a pair with equal foreground and background both give the empty tag; a zero
    // foreground leaves the name before the slash empty, and an index past the table is written as
    // unknown.
    struct Case {
        dez::TColourPair pair;
        const char* tag;
    } cases[] = {
        {{15, 2}, "<$colour=yellow/black$>"}, {{13, 0}, "<$colour=red+$>"},   {{0, 2}, "<$colour=/black$>"},
        {{0, 0}, "<$colour=$>"},              {{3, 3}, "<$colour=$>"},       {{20, 1}, "<$colour=unknown/white$>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatColourTag(c.pair), c.tag);
}

// With no application the opening tag is included by default; false drops only the opening tag,
// and a {0,0} pair adds no tags at all. Once an application exists with its flag off, no tags
// appear unless true is passed after the flag is set.
TEST(Colour, ColourTextFollowsTheApplicationFlag) {
    EXPECT_EQ(dez::ColourText("t", {9, 0}), "<$colour=grey$>t<$colour=$>");
    EXPECT_EQ(dez::ColourText("t", {9, 0}, false), "t<$colour=$>");
    EXPECT_EQ(dez::ColourText("t", {0, 0}), "t");
    EXPECT_EQ(dez::ColouredNumber(-42, 6, 0), "<$colour=red$>-42<$colour=$>");
    CApplication app;
    EXPECT_EQ(dez::GetColourTag({9, 0}), "");
    EXPECT_EQ(dez::ColourText("t", {9, 0}), "t");
    app.SetColouredOutput(true);
    EXPECT_EQ(dez::ColourText("t", {9, 0}, false), "t<$colour=$>");
    EXPECT_EQ(dez::ColourText("t", {9, 0}, true), "<$colour=grey$>t<$colour=$>");
}

// The last two arguments are defaults: an empty side keeps its default, and a name not found falls
// back, so White gives 9 and the background text green/blue gives 2. Spaces around names are
// trimmed.
TEST(Colour, ParsePair) {
    struct Case {
        const char* text;
        dez::TColourPair pair;
    } cases[] = {
        {" blue+ / yellow ", {10, 15}}, {"white", {1, 2}}, {"White", {9, 2}},
        {"/red", {9, 6}},               {"", {9, 2}},      {"red/green/blue", {6, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dez::console::ParseColourPair(c.text, 9, 2), c.pair) << c.text;
}

// Only complete tags are removed; an unterminated tag stays as text. StripColourTagsFrom starts at
// the given offset, here 2, and leaves earlier characters alone.
TEST(Colour, Strip) {
    struct Case {
        const char* text;
        const char* stripped;
    } cases[] = {
        {"a<$colour=red$>b<$colour=$>c", "abc"},
        {"<$colour=red$>x<$colour=blue", "x<$colour=blue"},
        {"no tags", "no tags"},
        {"<$colour=", "<$colour="},
        {"<$colour=$>", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dez::console::StripColourTags(c.text), c.stripped) << c.text;
    std::string text = "ab<$colour=red$>c<$colour=$>";
    dez::console::StripColourTagsFrom(text, 2);
    EXPECT_EQ(text, "abc");
}

namespace {

// Set by each reader before writing, so the colour object and the text writer target the same
// file.
std::FILE* g_out = nullptr;

// Writes its colour changes into the same stream as the text.
class CRecordingColour : public dez::console::IColour {
public:
    std::string GetColour() override { return "start"; }
    void SetColour(const std::string& colour) override { std::fprintf(g_out, "[%s]", colour.c_str()); }
    std::string GetPairText(dez::TColourPair pair) override {
        return std::to_string(pair.foreground) + "/" + std::to_string(pair.background);
    }
};

// Reads back at most 511 bytes, keeping one byte of the buffer spare.
std::string WriteAndRead(const std::string& text) {
    g_out = std::tmpfile();
    dez::application::WriteColouredText(text, g_out);
    std::rewind(g_out);
    char buffer[512] = {};
    size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, g_out);
    std::fclose(g_out);
    return std::string(buffer, n);
}

} // namespace

TEST(Colour, WriteColouredText) {
    // Without a colour object the tags are only left out.
    EXPECT_EQ(WriteAndRead("a<$colour=red$>b<$colour=$>c"), "abc");
    // While the flag is off, registering a colour object still only drops the tags.
    CApplication app;
    app.RegisterCreator<dez::console::IColour>(new dez::TObjectCreator<dez::console::IColour, CRecordingColour>());
    EXPECT_EQ(WriteAndRead("a<$colour=red$>b<$colour=$>c"), "abc");
    app.SetColouredOutput(true);
    EXPECT_EQ(WriteAndRead("plain"), "plain");
    // Red gives 6 with the default background 2, and nothing gives the default foreground 9. An
    // empty tag goes back one step: after green/blue it restores red, after red the start colour.
    // The writer then restores start twice more at the end.
    EXPECT_EQ(WriteAndRead("a<$colour=red$>b<$colour=green/blue$>c<$colour=$>d<$colour=$>e"),
              "a[6/2]b[4/3]c[6/2]d[start]e[start][start]");
    EXPECT_EQ(WriteAndRead("x<$colour=nothing$>y"), "x[9/2]y[start][start]");
    // An unterminated tag cuts the rest of the text.
    EXPECT_EQ(WriteAndRead("a<$colour=red$>b<$colour=blue"), "a[6/2]b[start]");
}

// A manager built while the flag is off has no colour. With the flag on it sets 6/0 at
// construction, Push and Pop switch pairs, a Pop with nothing pushed writes start, and its end
// writes start once more.
TEST(Colour, ManagerRestoresAndNeedsTheFlag) {
    CApplication app;
    app.RegisterCreator<dez::console::IColour>(new dez::TObjectCreator<dez::console::IColour, CRecordingColour>());
    {
        dez::application::CColourManager off(6, 0);
        EXPECT_FALSE(off.HasColour());
    }
    app.SetColouredOutput(true);
    g_out = std::tmpfile();
    {
        dez::application::CColourManager manager(6, 0);
        EXPECT_TRUE(manager.HasColour());
        manager.Push({4, 0});
        manager.Pop();
        manager.Pop();
    }
    std::rewind(g_out);
    char buffer[128] = {};
    size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, g_out);
    std::fclose(g_out);
    EXPECT_EQ(std::string(buffer, n), "[6/0][4/0][6/0][start][start]");
}

// GetPairText gives the attribute number as text; {0,0} and out-of-range pairs give 7, which
// AttributeToAnsi turns into a bare reset sequence.
TEST(ConsoleColour, AttributeTables) {
    hul::console::IWColour colour;
    struct Case {
        dez::TColourPair pair;
        const char* text;
    } cases[] = {{{15, 2}, "14"}, {{1, 9}, "127"}, {{9, 1}, "119"}, {{0, 0}, "7"}, {{13, 16}, "140"}, {{99, 99}, "7"}};
    for (const Case& c : cases)
        EXPECT_EQ(colour.GetPairText(c.pair), c.text);
    EXPECT_EQ(hul::console::AttributeToAnsi(7), "\x1b[0m");
    EXPECT_EQ(hul::console::AttributeToAnsi(14), "\x1b[0;93;40m");
    EXPECT_EQ(hul::console::AttributeToAnsi(4 | 16), "\x1b[0;31;44m");
    EXPECT_EQ(hul::console::AttributeToAnsi(15 | 128), "\x1b[0;97;100m");
}

// On a plain file GetColour is empty and SetColour writes nothing. A pseudo-terminal stands in for
// a console, and the expected master output is the sequence for 14 followed by a reset, so the
// empty SetColour wrote nothing.
TEST(ConsoleColour, AnsiOnlyOnATerminal) {
    std::FILE* file = std::tmpfile();
    hul::console::IWColour notTerminal(file);
    EXPECT_EQ(notTerminal.GetColour(), "");
    notTerminal.SetColour("14");
    EXPECT_EQ(std::ftell(file), 0);
    std::fclose(file);

    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    std::FILE* terminal = fdopen(slave, "w");
    {
        hul::console::IWColour colour(terminal);
        std::string saved = colour.GetColour();
        colour.SetColour("");
        colour.SetColour("14");
        EXPECT_EQ(colour.GetColour(), "14");
        colour.SetColour(saved);
    }
    std::string got;
    char buffer[64];
    pollfd p{master, POLLIN, 0};
    // Reads until 14 bytes arrived or two seconds pass with no data, so missing bytes fail the
    // test instead of hanging it.
    while (got.size() < 14 && poll(&p, 1, 2000) == 1) {
        ssize_t n = read(master, buffer, sizeof(buffer));
        if (n <= 0)
            break;
        got.append(buffer, static_cast<size_t>(n));
    }
    std::fclose(terminal);
    close(master);
    EXPECT_EQ(got, "\x1b[0;93;40m\x1b[0m");
}

TEST(ConsoleColour, RegisteredUnderTheInterfaceName) {
    // Registration needs an application and throws CException without one; with one, the creator
    // is found under the IColour type name and builds an IWColour.
    EXPECT_THROW(hul::console::RegisterWColour(), dez::CException);
    CApplication app;
    hul::console::RegisterWColour();
    EXPECT_TRUE(app.GetCreators().count(dez::GetTypeName<dez::console::IColour>()));
    std::unique_ptr<dez::console::IColour> colour(app.CreateObject<dez::console::IColour>());
    EXPECT_NE(dynamic_cast<hul::console::IWColour*>(colour.get()), nullptr);
}
