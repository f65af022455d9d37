/*
 * Tests pin the exact text that trace tables, banners and titles render, and the start and stop
 * lines written by scope bounders. Table tests build a table with AddLine, AddItem, Indent, Frame
 * and InsertSeparator and compare ToString with CRLF-joined text. Bounder tests swap a capture
 * target into the application's log object and compare time-masked lines. Tests that depend on
 * coloured output or on trace levels first create their own CApplication, which these calls read.
 */
#include <gtest/gtest.h>

#include "runtime/application.h"
#include "runtime/trace_bounder.h"
#include "runtime/trace_table.h"
#include "runtime/tests/trace_capture.h"

using dez::application::CApplication;
using vorn_test::CCaptureTarget;
using vorn_test::CTargetSwap;
using vorn_test::MaskTimes;

TEST(TraceTable, ItemTable) {
    // The expected text shows two leading CRLFs, a four-space indent, and each name padded to the
    // longest name ("bcd") plus one space before its value.
    dez::CTraceItemTable table("T", 1, 2, {}, '-', "");
    table.AddPair("a", "1");
    table.AddPair("bcd", "22");
    EXPECT_EQ(table.ToString({}, 0),
              "\r\n\r\n    ------\r\n    T\r\n    ------\r\n    a   1\r\n    bcd 22\r\n    ------\r\n");
}

TEST(TraceTable, BannerExWithSides) {
    // The border is nine characters, the length of "== abc ==" with its side strings and spaces.
    EXPECT_EQ(dez::MakeTraceBannerEx("abc", true, '=', "==", 1, 2),
              "\r\n\r\n    =========\r\n    == abc ==\r\n    =========\r\n");
    // With both numeric arguments zero there are no leading line breaks and no indent, and the
    // border is as wide as the three-character text.
    EXPECT_EQ(dez::MakeTraceBannerEx("abc", false, '*', "", 0, 0), "***\r\nabc\r\n***");
    EXPECT_EQ(dez::MakeTraceBanner("hello", 0, 0), "hello");
    EXPECT_EQ(dez::MakeTraceTitle("TITLE:", "x", 1, 1, {}), "\r\n    TITLE: x");
}

TEST(TraceTable, TitleExInColour) {
    CApplication app;
    app.SetColouredOutput(true);
    EXPECT_EQ(dez::MakeTraceTitleEx("The file trace has been", "LOCKED", true, {13, 0}, '=', "==", 0, 0),
              std::string(36, '=') + "\r\n"
              "== The file trace has been <$colour=red+$>LOCKED<$colour=$> ==\r\n" + std::string(36, '='));
}

TEST(TraceTable, Separators) {
    dez::CTraceTable table(0, 0);
    // On an empty table neither call adds a line, whatever the position or width.
    table.InsertSeparator(2147483647, 0);
    EXPECT_TRUE(table.GetLines().empty());
    table.InsertSeparator(-1, 4);
    EXPECT_TRUE(table.GetLines().empty());
    table.SetFill('#');
    table.AddLine("first");
    table.AddLine("abc");
    // Three calls produce only two separator lines in the expected output below, so one of these
    // calls adds nothing.
    table.InsertSeparator(2147483647, 0);
    table.InsertSeparator(5, 0);
    table.InsertSeparator(-1, 2);
    EXPECT_EQ(table.ToString(), "##\r\nfirst\r\nabc\r\n###");
}

TEST(TraceTable, FrameKeepsRelativeIndents) {
    // Modes 0 and 1 differ only in how the shallower line is placed in the frame: padded on the
    // left or on the right; the deeper "cd" keeps its extra four spaces either way.
    for (uint32_t mode : {0u, 1u}) {
        dez::CTraceTable table(0, 0);
        table.SetFill('-');
        table.SetPrefix("|");
        table.Indent(1);
        table.AddLine("ab");
        table.Indent(1);
        table.AddLine("cd");
        table.Frame(0, -1, true, mode);
        std::string inner = mode == 0 ? "    ab" : "ab    ";
        EXPECT_EQ(table.ToString(), "    ----------\r\n    | " + inner + " |\r\n    |     cd |\r\n    ----------");
    }
    dez::CTraceTable table(0, 0);
    table.AddLine("x");
    // The range ends past the only line, and the line count stays at one, so no frame lines are
    // added.
    table.Frame(0, 3, true, 0);
    EXPECT_EQ(table.GetLines().size(), 1u);
}

TEST(TraceTable, IndentWidthClearAndBlankLines) {
    dez::CTraceTable table(2, 2);
    // A negative indent is clamped, and the call returns the resulting indent.
    EXPECT_EQ(table.Indent(-5), 0);
    EXPECT_EQ(table.Indent(3), 3);
    table.AddLine("<$colour=red$>abcd<$colour=$>");
    // Colour tags count nothing towards the width: the four visible characters of abcd are
    // counted, plus four more.
    EXPECT_EQ(table.GetWidth(), 4 + 4);
    table.Clear();
    table.AddLine("z");
    // After Clear, a new line is stored with indent 2, not the 3 set before.
    EXPECT_EQ(table.GetIndents()[0], 2);
    EXPECT_EQ(table.ToString(0), "\r\n\r\n        z\r\n");
    // Raising the argument by one adds four spaces of indent: eight at 0, twelve at 1.
    EXPECT_EQ(table.ToString(1), "\r\n\r\n            z\r\n");
    table.SetBlankLinesAfter(0);
    // With no blank lines after, the trailing CRLF disappears while the two leading ones stay.
    EXPECT_EQ(table.ToString(0), "\r\n\r\n        z");
}

TEST(TraceTable, ColouredBlock) {
    CApplication app;
    app.SetColouredOutput(true);
    dez::CTraceTable table(0, 0);
    table.SetColour({11, 0});
    table.SetFill('-');
    table.AddLine("head");
    table.AddLine("body");
    table.AddItem("key", "value", {6, 0});
    table.InsertSeparator(0, 0);
    // The table colour tags the first line and the separator. The item's own colour wraps only its
    // value. The separator inserted at 0 lands after "head" and is as wide as that line.
    EXPECT_EQ(table.ToString(),
              "<$colour=green+$>head\r\n<$colour=green+$>----<$colour=$>\r\nbody\r\n"
              "key <$colour=red$>value<$colour=$>");
}

TEST(TraceBounder, LinesIdsAndLevels) {
    CApplication app;
    auto capture = std::make_shared<CCaptureTarget>();
    CTargetSwap swap(app.GetLogObject(), capture);
    {
        // Created while the trace level is still below 3, this bounder gets id 0 and writes no
        // line.
        dez::CLTraceBounder<3, 0> quiet("Quiet");
        EXPECT_EQ(quiet.GetId(), 0u);
    }
    {
        dez::CLTraceBounder<3, 0> late("Late");
        // Raising the level before the scope ends gives only a STOPPED line, still with id 0.
        app.SetTraceLevel(3);
    }
    uint64_t firstId = 0;
    {
        dez::CLTraceBounder<3, 0> ping("PingTask");
        firstId = ping.GetId();
        // The name is printed as given, not formatted; category -1 gives "#:3", and ids are handed
        // out one after another.
        dez::CLTraceBounder<3, -1> percent("100%d%s");
        EXPECT_EQ(percent.GetId(), firstId + 1);
    }
    std::string id1 = std::to_string(firstId), id2 = std::to_string(firstId + 1);
    std::vector<std::string> expected = {
        "hh:mi:ss.TTT|i|#0:3|    Late[0] STOPPED <",
        "hh:mi:ss.TTT|i|#0:3|    PingTask[" + id1 + "] STARTED >",
        "hh:mi:ss.TTT|i|#:3|    100%d%s[" + id2 + "] STARTED >",
        "hh:mi:ss.TTT|i|#:3|    100%d%s[" + id2 + "] STOPPED <",
        "hh:mi:ss.TTT|i|#0:3|    PingTask[" + id1 + "] STOPPED <",
    };
    EXPECT_EQ(MaskTimes(capture->Lines()), expected);
}

TEST(TraceBounder, BounderLogWritesNamedLines) {
    CApplication app;
    app.SetTraceLevel(3);
    auto capture = std::make_shared<CCaptureTarget>();
    CTargetSwap swap(app.GetLogObject(), capture);
    {
        dez::CLTraceBounderLog<3, 0> scope("Dump%s");
        dez::TTraceParams params;
        params.logObject = &scope;
        dez::Trace(params, "value %d", 5);
    }
    ASSERT_EQ(capture->Lines().size(), 3u);
    EXPECT_EQ(MaskTimes(capture->Lines())[1], "hh:mi:ss.TTT|i|#0:3|Dump%s: value 5");
}
