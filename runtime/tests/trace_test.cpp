/*
 * Tests the trace pipeline: how trace ids pack a category and a level, how markers map to letters
 * and colours, and which lines a CLogObject writes to its targets. Most tests attach a
 * CCaptureTarget, either directly or by swapping it into the application's log object with
 * CTargetSwap, and compare its lines after MaskTime hides the clock. Level checks depend on the
 * CApplication trace level set before each call. Prefixes, locked ids, colour tags and structured
 * layout each change the text between the marker letter and the message.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <thread>

#include "runtime/application.h"
#include "runtime/log_item.h"
#include "runtime/log_object.h"
#include "runtime/trace.h"
#include "runtime/trace_prefix.h"
#include "runtime/tests/trace_capture.h"

using dez::application::CApplication;
using vorn_test::CCaptureTarget;
using vorn_test::CTargetSwap;
using vorn_test::MaskTime;
using vorn_test::MaskTimes;

namespace {

using TLines = std::vector<std::string>;

} // namespace

TEST(TraceId, ComposeAndSplit) {
    struct Case {
        int32_t category;
        uint32_t level;
        int32_t id;
        int32_t splitCategory;
        uint32_t splitLevel;
    } cases[] = {
        {0, 3, 3000000, 0, 3},       {7, 5, 5000007, 7, 5},        {-1, 0, -1, -1, 0},
        {-1, 3, -3000001, -1, 3},    {-1150, 0, -1150, -1150, 0},  {2000005, 1, 1000005, 5, 1},
        {-3000004, 2, -2000004, -4, 2},
    };
    for (const Case& c : cases) {
        // From the cases: for a category of 0 or more, id = level * 1000000 + category, e.g. (7,
        // 5) gives 5000007. For a negative category the level part is subtracted: (-1, 3) gives
        // -3000001. A category that already holds a level part has it replaced: (2000005, 1) gives
        // 1000005.
        EXPECT_EQ(dez::ComposeTraceId(c.category, c.level), c.id) << c.category << " " << c.level;
        int32_t category = 0;
        uint32_t level = 0;
        // Splitting keeps the sign on the category and takes the level from the millions, so
        // -2000004 gives category -4 and level 2.
        dez::SplitTraceId(c.id, category, level);
        EXPECT_EQ(category, c.splitCategory);
        EXPECT_EQ(level, c.splitLevel);
    }
    // Below one million the whole value is the category.
    EXPECT_EQ(dez::GetTraceCategory(999999), 999999);
    EXPECT_EQ(dez::GetTraceCategory(-3000001), -1);
    EXPECT_EQ(dez::GetTraceCategory(5000007), 7);
}

TEST(TraceMarkers, Table) {
    struct Case {
        int32_t marker;
        const char* text;
        const char* letter;
        dez::TColourPair lineColour;
        dez::TColourPair textColour;
    } cases[] = {
        {0, "", "i", {16, 0}, {0, 0}},         {1, "-=III=-", "I", {11, 0}, {11, 0}},
        {2, "!!", "W", {15, 0}, {15, 0}},      {3, "!!!", "E", {13, 0}, {13, 0}},
        {31, "!!!!", "F", {1, 6}, {1, 6}},     {32, "!!! ! ! ! ! ! ! !", "U", {15, 6}, {15, 6}},
        {4, "", "*", {16, 0}, {0, 0}},         {-1, "", "*", {16, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        // Markers 0 to 3, 31 and 32 have their own texts and letters. Any other value, such as 4
        // or -1, falls back to "*" with marker 0's colours.
        EXPECT_EQ(dez::GetMarkerText(c.marker), c.text);
        EXPECT_STREQ(dez::GetMarkerLetter(c.marker), c.letter);
        EXPECT_EQ(dez::GetMarkerLineColour(c.marker), c.lineColour);
        EXPECT_EQ(dez::GetMarkerColour(c.marker), c.textColour);
    }
}

TEST(Trace, LevelsAndMarkerTexts) {
    CApplication app;
    auto capture = std::make_shared<CCaptureTarget>();
    CTargetSwap swap(app.GetLogObject(), capture);

    dez::TTraceParams quiet;
    dez::Trace(quiet, "not written %d", 1);
    // Nothing was written at the default level, and logObject stays null; below, a written trace
    // leaves it pointing at the log object used.
    EXPECT_EQ(quiet.logObject, nullptr);

    app.SetTraceLevel(0);
    dez::TTraceParams always;
    always.level = 0;
    dez::Trace(always, "level zero");
    // At level 0 the id is shown as "#0" with no ":level" part.
    EXPECT_EQ(always.logObject, &app.GetLogObject());

    app.SetTraceLevel(3);
    dez::TTraceParams warning(2);
    dez::Trace(warning, "abc %d", 5);
    // The marker text is not added again when the message already starts with it.
    dez::Trace(warning, "!! already marked");
    dez::Trace(dez::TTraceParams(4), "odd marker");
    dez::TTraceParams error(3);
    error.category = 12;
    error.level = 1;
    // The argument's "%" is not reformatted; error marker 3 adds "!!!" and letter E.
    dez::Trace(error, "%s", "100% sure");
    dez::TTraceParams uncategorised;
    uncategorised.category = -1;
    // Category -1 leaves the number out of the id, giving "#:3".
    dez::Trace(uncategorised, "no number");
    dez::TraceDefault("default %s", "text");
    // The %I64i and %I64u length modifiers are accepted for 64-bit values.
    dez::Trace(dez::TTraceParams(), "%I64i and %I64u", int64_t{-5}, uint64_t{7});

    TLines expected = {
        "hh:mi:ss.TTT|i|#0|level zero",
        "hh:mi:ss.TTT|W|#0:3|!! abc 5",
        "hh:mi:ss.TTT|W|#0:3|!! already marked",
        "hh:mi:ss.TTT|*|#0:3|odd marker",
        "hh:mi:ss.TTT|E|#12:1|!!! 100% sure",
        "hh:mi:ss.TTT|i|#:3|no number",
        "hh:mi:ss.TTT|i|default text",
        "hh:mi:ss.TTT|i|#0:3|-5 and 7",
    };
    EXPECT_EQ(MaskTimes(capture->Lines()), expected);
}

TEST(Trace, WithoutApplicationGoesOnceToTheFallbackLogObject) {
    // No CApplication exists here, so the log object comes from a fallback that returns the same
    // pointer on each call.
    ASSERT_EQ(dez::application::GetApplicationPtr(), nullptr);
    dez::CLogObject* fallback = dez::application::GetLogObject();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(dez::application::GetLogObject(), fallback);
    auto capture = std::make_shared<CCaptureTarget>();
    CTargetSwap swap(*fallback, capture);
    dez::TTraceParams params;
    params.level = 1;
    dez::Trace(params, "load %s", "50%");
    // Only this level-3 trace is missing from the output. The level-1 lines are written without an
    // id field.
    dez::Trace(dez::TTraceParams(3), "level three is above the default");
    dez::TTraceParams marked(2);
    marked.level = 1;
    dez::Trace(marked, "careful");
    // Even though its line was written, the fallback path leaves logObject null.
    EXPECT_EQ(params.logObject, nullptr);
    TLines expected = {"hh:mi:ss.TTT|i|load 50%", "hh:mi:ss.TTT|W|!! careful"};
    EXPECT_EQ(MaskTimes(capture->Lines()), expected);
}

TEST(LogObject, LineLayouts) {
    CApplication app;
    app.SetTraceLevel(3);
    dez::CLogObject log;
    auto plain = std::make_shared<CCaptureTarget>();
    // The second constructor argument marks this target as structured; it differs from the plain
    // one only once the application's structured flag is on.
    auto structured = std::make_shared<CCaptureTarget>(false, true);
    log.AddTarget(plain);
    log.AddTarget(structured);

    log.Trace("connected", dez::ComposeTraceId(0, 3), 0);
    log.Trace("text", -1, 0);
    // Structured lines only while the application asks for them.
    app.SetStructuredOutput(true);
    log.Trace("connected", dez::ComposeTraceId(0, 3), 0);
    log.Trace("text", -1, 0);
    log.SetLinePrefix("state");
    log.Trace("with prefix", dez::ComposeTraceId(5, 2), 0);

    TLines expectedPlain = {
        "hh:mi:ss.TTT|i|#0:3|connected",
        "hh:mi:ss.TTT|i|text",
        "hh:mi:ss.TTT|i|#0:3|connected",
        "hh:mi:ss.TTT|i|text",
        "hh:mi:ss.TTT|i|state|#5:2|with prefix",
    };
    TLines expectedStructured = {
        "hh:mi:ss.TTT|i|#0:3|connected",
        "hh:mi:ss.TTT|i|text",
        "hh:mi:ss.TTT|i||#0:3|||connected",
        "hh:mi:ss.TTT|i|||||text",
        "hh:mi:ss.TTT|i|state|#5:2|||with prefix",
    };
    EXPECT_EQ(MaskTimes(plain->Lines()), expectedPlain);
    EXPECT_EQ(MaskTimes(structured->Lines()), expectedStructured);
}

TEST(LogObject, PrefixesJoinedAndCollapsed) {
    CApplication app;
    app.SetTraceLevel(3);
    dez::CLogObject log;
    auto capture = std::make_shared<CCaptureTarget>();
    log.AddTarget(capture);
    {
        dez::CTracePrefix b("B", &log);
        dez::CTracePrefix a1("A", &log);
        log.Trace("one", -1, 0);
        dez::CTracePrefix a2("A", &log);
        log.Trace("two", -1, 0);
        // The two strings wrap the name, giving "[Q]". With only an opening string, as for L next,
        // just "<" is added.
        dez::CTracePrefix quoted("Q", 3, &log, "[", "]");
        dez::CTracePrefix left("L", 3, &log, "<");
        // H is at level 4, above the trace level 3, so it never shows.
        dez::CTracePrefix high("H", 4, &log);
        log.Trace("three", -1, 0);
    }
    log.Trace("none", -1, 0);
    {
        dez::CTracePrefix a1("A", &log);
        dez::CTracePrefix a2("A", &log);
        log.Trace("pair", -1, 0);
    }
    TLines expected = {
        "hh:mi:ss.TTT|i|A/B|one",
        "hh:mi:ss.TTT|i|A/X2/B|two",
        "hh:mi:ss.TTT|i|<L</[Q]/A/X2/B|three",
        "hh:mi:ss.TTT|i|none",
        "hh:mi:ss.TTT|i|A/X2|pair",
    };
    EXPECT_EQ(MaskTimes(capture->Lines()), expected);
}

TEST(LogObject, PrefixBelowLevelUntilRefreshed) {
    CApplication app;
    dez::CLogObject log;
    auto capture = std::make_shared<CCaptureTarget>();
    log.AddTarget(capture);
    // Created while the trace level is below 3, the prefix stays hidden until Refresh checks the
    // level again.
    dez::CTracePrefix prefix("P", 3, &log);
    app.SetTraceLevel(3);
    log.Trace("not yet", -1, 0);
    prefix.Refresh();
    log.Trace("now", -1, 0);
    prefix.Remove();
    log.Trace("gone", -1, 0);
    TLines expected = {"hh:mi:ss.TTT|i|not yet", "hh:mi:ss.TTT|i|P|now", "hh:mi:ss.TTT|i|gone"};
    EXPECT_EQ(MaskTimes(capture->Lines()), expected);
}

TEST(LogObject, LogItemsAndTags) {
    CApplication app;
    auto capture = std::make_shared<CCaptureTarget>();
    CTargetSwap swap(app.GetLogObject(), capture);

    dez::CLogItem item(150, "There are no free threads, system overloaded, waiting...", 2);
    dez::application::Log(item);
    dez::application::RegisterLogMessage(200, "The service has started in %m mode", "def_lang");
    EXPECT_EQ(dez::application::GetLogMessage(200, "def_lang"), "The service has started in %m mode");
    // Lookup matches both id and language: another language or an unregistered id gives an empty
    // string.
    EXPECT_EQ(dez::application::GetLogMessage(200, "de"), "");
    EXPECT_EQ(dez::application::GetLogMessage(201, "def_lang"), "");
    dez::CLogItem registered(200, "", 0);
    // ResolveText fills the empty text from the registered message, and the %m parameter then
    // becomes "console".
    registered.ResolveText();
    registered.SetParam("m", "console");
    dez::application::Log(registered);
    dez::WriteLogItem(5001, "big", 3);
    dez::WriteLogItem(12, "small", 1);
    dez::WriteLogItem(5000, "edge", 0);
    dez::WriteLogItem(123456, "large", 0);

    TLines expected = {
        "hh:mi:ss.TTT|W|#999|WF-00150|!! There are no free threads, system overloaded, waiting...",
        "hh:mi:ss.TTT|i|#999|WF-00200|The service has started in console mode",
        "hh:mi:ss.TTT|E|#999|LOG-05001|!!! big",
        "hh:mi:ss.TTT|I|#999|WF-00012|-=III=- small",
        "hh:mi:ss.TTT|i|#999|WF-05000|edge",
        "hh:mi:ss.TTT|i|#999|LOG-123456|large",
    };
    EXPECT_EQ(MaskTimes(capture->Lines()), expected);

    // At trace level 0 an item reaches the targets but writes no line.
    capture->Clear();
    app.SetTraceLevel(0);
    dez::application::Log(item);
    EXPECT_TRUE(capture->Lines().empty());
}

TEST(LogObject, LockedCategoriesAndMessages) {
    CApplication app;
    app.SetTraceLevel(3);
    dez::CLogObject log;
    auto capture = std::make_shared<CCaptureTarget>();
    log.AddTarget(capture);
    dez::tools::CRangeSet categories;
    ASSERT_TRUE(categories.Parse("5"));
    log.SetLockedCategories(categories);
    dez::tools::CRangeSet messages;
    ASSERT_TRUE(messages.Parse("150"));
    log.SetLockedLogIds(messages);

    EXPECT_FALSE(log.IsIdAllowed(dez::ComposeTraceId(5, 1)));
    // The lock covers category 5 at every level, here 1 and 9.
    EXPECT_FALSE(log.IsIdAllowed(dez::ComposeTraceId(5, 9)));
    EXPECT_TRUE(log.IsIdAllowed(dez::ComposeTraceId(6, 1)));
    log.Trace("dropped", dez::ComposeTraceId(5, 0), 0);
    log.Trace("dropped", dez::ComposeTraceId(5, 4), 0);
    log.Trace("kept", dez::ComposeTraceId(6, 3), 0);
    log.Log(dez::CLogItem(150, "locked", 2));
    log.Log(dez::CLogItem(151, "open", 2));
    // Both category-5 traces and item 150 are dropped; category 6 and item 151 pass.
    TLines expected = {"hh:mi:ss.TTT|i|#6:3|kept", "hh:mi:ss.TTT|W|#999|WF-00151|!! open"};
    EXPECT_EQ(MaskTimes(capture->Lines()), expected);
}

TEST(LogObject, MarkersFoundInLines) {
    CApplication app;
    app.SetTraceLevel(3);
    dez::CLogObject log;
    auto plain = std::make_shared<CCaptureTarget>();
    auto coloured = std::make_shared<CCaptureTarget>(true);
    log.AddTarget(plain);
    log.AddTarget(coloured);

    // An uncoloured target classes "!!!" by its first match, "!!".
    log.Trace("disk !!! full", -1, -1);
    log.Trace("-=III=- note", -1, -1);
    log.Trace("nothing", -1, -1);
    // Markers found in text are recorded per line: 2 for either "!!" form, 1 for "-=III=-", 0 when
    // none is found.
    EXPECT_EQ(plain->Markers(), (std::vector<int32_t>{2, 1, 0}));
    EXPECT_EQ(MaskTimes(plain->Lines())[0], "hh:mi:ss.TTT|W|disk !!! full");

    // Coloured: the application's flag is off, so the target counts as plain.
    EXPECT_EQ(coloured->Markers(), (std::vector<int32_t>{2, 1, 0}));

    app.SetColouredOutput(true);
    coloured->Clear();
    log.Trace("say \"!!!\" then !!! now", -1, -1);
    log.Trace("quoted '!!' only", -1, -1);
    // With colour on, quoted marker texts are skipped: the second line's only "!!" is in quotes,
    // so it records marker 0.
    ASSERT_EQ(coloured->Markers(), (std::vector<int32_t>{2, 0}));
    const std::string yellow = "<$colour=yellow$>";
    EXPECT_EQ(MaskTime(dez::console::StripColourTags(coloured->Lines()[0])),
              "hh:mi:ss.TTT|W|say \"!!!\" then !!! now");
    // The tag goes before the unquoted occurrence only; it is not closed.
    std::string first = coloured->Lines()[0];
    size_t text = first.find("say");
    EXPECT_EQ(first.substr(text), "say \"!!!\" then " + yellow + "!!! now");
    std::string second = coloured->Lines()[1];
    EXPECT_EQ(second.substr(second.find("quoted")), "quoted '!!' only");
}

TEST(LogObject, ColouredLineHead) {
    CApplication app;
    app.SetTraceLevel(3);
    app.SetColouredOutput(true);
    dez::CLogObject log;
    auto coloured = std::make_shared<CCaptureTarget>(true);
    auto plain = std::make_shared<CCaptureTarget>();
    log.AddTarget(coloured);
    log.AddTarget(plain);
    log.Trace("hello", dez::ComposeTraceId(0, 3), 0);
    log.Log(dez::CLogItem(7, "item", 3));
    TLines expected = {
        "<$colour=darkgrey$>hh:mi:ss.TTT|<$colour=darkgrey$>i<$colour=$>|<$colour=$><$colour=purple$>#0:3<$colour=$>|"
        "hello",
        "<$colour=darkgrey$>hh:mi:ss.TTT|<$colour=red+$>E<$colour=$>|<$colour=$><$colour=white/brown$>#999<$colour=$>|"
        // The marker texts are searched in byte order: "!!" colours "!!!" first.
        "<$colour=red+$>WF-00007|<$colour=yellow$>!!! item",
    };
    TLines lines = coloured->Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(MaskTimes(lines), expected);
    EXPECT_EQ(MaskTimes(plain->Lines()),
              (TLines{"hh:mi:ss.TTT|i|#0:3|hello", "hh:mi:ss.TTT|E|#999|WF-00007|!!! item"}));
}

TEST(LogItem, Placeholders) {
    dez::TLogParams params;
    params["component"] = "C1";
    params["address"] = "host:1";
    EXPECT_EQ(dez::SubstituteLogParams("Removed connection to %component (%address)", params),
              "Removed connection to C1 (host:1)");
    dez::TLogParams prefix;
    prefix["comp"] = "X";
    // A longer placeholder name is not matched by a shorter key: "%component" stays, because only
    // "comp" is set.
    EXPECT_EQ(dez::SubstituteLogParams("Removed %component", prefix), "Removed %component");
    // Only the first "%comp" is replaced here.
    EXPECT_EQ(dez::SubstituteLogParams("%comp, %comp", prefix), "X, %comp");
    EXPECT_EQ(dez::SubstituteLogParams("end %comp", prefix), "end X");

    dez::CLogItem item(1, "<$colour=red$>%who<$colour=$> left", 2);
    item.SetParam("who", "<$colour=blue$>Bob<$colour=$>").SetParam("unused", "u");
    EXPECT_EQ(item.GetResolvedText(false), "<$colour=blue$>Bob<$colour=$> left");
    // Passing true strips colour tags both from the text and from substituted values.
    EXPECT_EQ(item.GetResolvedText(true), "Bob left");
    EXPECT_EQ(item.GetText(true), "%who left");
    // SetParam returns the item, so calls chain, and unused parameters are kept without effect.
    EXPECT_EQ(item.GetParameters(true)["who"], "Bob");
}

TEST(ConsoleTarget, WritesWholeLinesWithCrLf) {
    CApplication app;
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    auto console = std::make_shared<dez::CcoutTraceTarget>(out);
    auto raw = std::make_shared<dez::CBaseCoutTraceTarget>(out);
    dez::CLogObject log;
    log.AddTarget(console);
    log.AddTarget(raw);
    log.Trace("first <$colour=red$>line<$colour=$>", dez::ComposeTraceId(0, 3), 0);
    std::rewind(out);
    char buffer[256] = {};
    size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, out);
    std::fclose(out);
    // The console target strips colour tags and ends each line with CRLF. The base target writes
    // only from the id field on, without time or marker.
    EXPECT_EQ(MaskTime(std::string(buffer, n)), "hh:mi:ss.TTT|i|#0:3|first line\r\n#0:3|first line\r\n");
}

TEST(ConsoleTarget, AMutedTargetGetsNoTraceLines) {
    CApplication app;
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    auto console = std::make_shared<dez::CcoutTraceTarget>(out);
    dez::CLogObject log;
    log.AddTarget(console);
    console->SetMute(true);
    EXPECT_TRUE(console->IsMuted());
    log.Trace("hidden", dez::ComposeTraceId(0, 3), 0);
    console->SetMute(false);
    log.Trace("shown", dez::ComposeTraceId(0, 3), 0);
    std::rewind(out);
    char buffer[256] = {};
    size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, out);
    std::fclose(out);
    EXPECT_EQ(MaskTime(std::string(buffer, n)), "hh:mi:ss.TTT|i|#0:3|shown\r\n");
    // The static console target and the shared console target are the same object, and muting this
    // separate target leaves it unmuted.
    EXPECT_EQ(&dez::GetStaticConsoleTarget(), dez::GetConsoleTraceTarget().get());
    EXPECT_FALSE(dez::GetStaticConsoleTarget().IsMuted());
}

TEST(ConsoleTarget, ThreadsNeverInterleave) {
    CApplication app;
    app.SetTraceLevel(3);
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    auto console = std::make_shared<dez::CcoutTraceTarget>(out);
    // The swap replaces the application's targets with a capture, so besides it only this console
    // target writes to the file.
    CTargetSwap swap(app.GetLogObject(), std::make_shared<CCaptureTarget>());
    app.GetLogObject().AddTarget(console);
    constexpr int threads = 8, lines = 200;
    const std::string payload(300, 'x');
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t, &payload] {
            for (int i = 0; i < lines; ++i)
                dez::Trace(dez::TTraceParams(), "thread %d line %d %s", t, i, payload.c_str());
        });
    for (auto& w : workers)
        w.join();
    // The target is removed before reading, so no thread is still writing while the file is read.
    app.GetLogObject().RemoveTarget(console.get());

    std::rewind(out);
    std::string all;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), out)) > 0)
        all.append(buffer, n);
    std::fclose(out);
    std::set<std::string> seen;
    size_t start = 0, count = 0;
    const std::string head = "hh:mi:ss.TTT|i|#0:3|thread ";
    const std::string tail = " " + payload;
    // Each line must be whole: the fixed head, a "t line i" id and the 300-character payload. A
    // torn or mixed write fails one of the checks below.
    for (size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2, ++count) {
        std::string line = MaskTime(all.substr(start, end - start));
        ASSERT_EQ(line.compare(0, head.size(), head), 0) << line;
        ASSERT_GT(line.size(), head.size() + tail.size()) << line;
        ASSERT_EQ(line.compare(line.size() - tail.size(), tail.size(), tail), 0) << line;
        std::string id = line.substr(head.size(), line.size() - head.size() - tail.size());
        // Thread numbers 0 to 7 are one digit, so " line " starts at offset 1.
        ASSERT_EQ(id.find(" line "), 1u) << line;
        seen.insert(id);
    }
    EXPECT_EQ(start, all.size());
    EXPECT_EQ(count, size_t{threads * lines});
    // 8 threads times 200 lines gives 1600 lines, each with a distinct id, and nothing left after
    // the last CRLF.
    EXPECT_EQ(seen.size(), size_t{threads * lines});
}

TEST(LogHolder, MakesItsOwnConsoleLog) {
    dez::CLogHolder holder;
    EXPECT_FALSE(holder.GetLog());
    auto own = std::make_shared<dez::CLogObject>();
    EXPECT_FALSE(holder.SetLog(own));
    // SetLog returns the previous log: null the first time, then the one set before.
    EXPECT_EQ(holder.SetLog(nullptr), own);
    ASSERT_TRUE(holder.GetLog());
    EXPECT_NE(holder.GetLog(), own);
    // After the log is reset to null, GetLog creates a new log object with one target.
    EXPECT_EQ(holder.GetLog()->GetTargets().size(), 1u);
}
