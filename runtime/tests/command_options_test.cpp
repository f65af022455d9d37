/*
 * Tests for QCommandOptions: registering options with a name, a usage text and a flag for taking a
 * value, parsing argument lists into given options, and printing usage. Value turns an option that
 * was not given into the text <not given>, so each case checks all three options at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/command_options.h"

namespace {

// Only P is registered as taking a value, yet the cases show v also collecting the word after it.
void Register(QCommandOptions& options) {
    options.AddOption("v", "version", false);
    options.AddOption("P", "path", true);
    options.AddOption("i", "install", false);
}

std::string Value(const QCommandOptions& options, const char* name) {
    const QCommandOptions::TOption* option = options.GetOption(name);
    return option ? option->value : "<not given>";
}

} // namespace

// Names match in any case, so -p finds P and -V finds v. Words after an option are joined by
// single spaces and trimmed. A word before any option or an unknown option fails the parse and is
// listed with the prefix, while known options in the same list are still taken. Empty and blank
// arguments are skipped, and the code is 1 exactly when parsing fails.
TEST(CommandOptions, ParsesOptionsAndValues) {
    struct {
        std::vector<std::string> args;
        bool ok;
        std::string v, p, i, error;
    } cases[] = {
        {{"prog", "-v"}, true, "", "<not given>", "<not given>", ""},
        {{"prog", "-p", "two", "words", "-i"}, true, "<not given>", "two words", "", ""},
        {{"prog", "-P", "  spaced  ", "-V", "x"}, true, "x", "spaced", "<not given>", ""},
        {{"prog", "-x", "-y"}, false, "<not given>", "<not given>", "<not given>", "Unexpected options: -x,-y"},
        {{"prog", "word", "-v", "-p", "a"}, false, "", "a", "<not given>", "Unexpected options: -word"},
        {{"prog", "-p", "a-b", "c-d"}, true, "<not given>", "a-b c-d", "<not given>", ""},
        {{"prog"}, true, "<not given>", "<not given>", "<not given>", ""},
        {{"prog", "", " "}, true, "<not given>", "<not given>", "<not given>", ""},
    };
    for (const auto& c : cases) {
        QCommandOptions options;
        Register(options);
        EXPECT_EQ(options.ParseArguments(c.args, '-', 0), c.ok) << c.args.size();
        EXPECT_EQ(Value(options, "v"), c.v);
        EXPECT_EQ(Value(options, "p"), c.p);
        EXPECT_EQ(Value(options, "i"), c.i);
        EXPECT_EQ(options.GetTextString(), c.error);
        EXPECT_EQ(options.GetCode(), c.ok ? 0u : 1u);
    }
}

// A second Parse adds to the options given by the first instead of clearing them.
TEST(CommandOptions, ParseKeepsEarlierGivenOptions) {
    QCommandOptions options;
        Register(options);
    const char* first[] = {"prog", "-v", "1"};
    ASSERT_TRUE(options.Parse(3, first, '-', 0));
    const char* second[] = {"prog", "-i"};
    ASSERT_TRUE(options.Parse(2, second, '-', 0));
    EXPECT_EQ(Value(options, "v"), "1");
    EXPECT_EQ(Value(options, "i"), "");
    // The first index is the last argument left out.
    const char* third[] = {"prog", "service", "-p", "x"};
    ASSERT_TRUE(options.Parse(4, third, '-', 1));
    EXPECT_EQ(Value(options, "p"), "x");
}

// Adding help after Help drops the earlier entry and appends the new one, so it ends at index 1
// behind x with the text second. PrintUsage upper-cases names and uses the prefix of the last
// parse, - before any parse and / after parsing with it.
TEST(CommandOptions, RegistrationAndUsage) {
    QCommandOptions options;
    options.AddOption("Help", "first", false);
    options.AddOption("x", "other", true);
    options.AddOption("help", "second", false);
    EXPECT_EQ(options.GetOptions().size(), 2u);
    EXPECT_EQ(options.FindOptionIndex("HELP"), 1);
    EXPECT_EQ(options.FindOptionIndex("nope"), -1);
    EXPECT_EQ(options.GetOption("help"), nullptr); // registered, not given
    EXPECT_EQ(options.GetOption("nope"), nullptr);
    options.RemoveOption("x");
    options.RemoveOption("nope");
    options.AddOption("h", "shows this", false);
    EXPECT_EQ(options.PrintUsage("  "), "\n  -HELP second\n  -H shows this\n");
    ASSERT_TRUE(options.ParseArguments({"prog", "/h"}, '/', 0));
    EXPECT_EQ(options.PrintUsage(""), "\n/HELP second\n/H shows this\n");
}
