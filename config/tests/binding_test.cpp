/*
 * Tests the binding between configuration items and a registered source: a bound pair carries one
 * flagged updater on each side, and text crosses the binding both ways. Further tests cover
 * registering, re-registering and detaching without duplicating updaters, sources in an error
 * state, saving while another thread queries the configuration, synchronizing against items
 * removed from the source, loading whole branches, and exporting and importing branches. The
 * fixture supplies the application, the configuration, a trace capture and the Text, Flagged and
 * LinesWith helpers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "config/tests/config_fixture.h"
#include "values/permissions.h"

namespace {

using dez::SPropertyList;
using dez::TPropertyListPtr;
using vorn_test::CConfigTest;
using vorn_test::CMemorySource;

// Each side of a binding carries exactly one updater, flag set.
void ExpectOnePair(const TPropertyListPtr& item, const TPropertyListPtr& sourceItem) {
    // ASSERT in a void helper returns only from the helper, so a null pointer ends these checks
    // without ending the test.
    ASSERT_TRUE(item);
    ASSERT_TRUE(sourceItem);
    EXPECT_EQ(CConfigTest::Flagged(item), 1u);
    EXPECT_EQ(CConfigTest::Flagged(sourceItem), 1u);
}

} // namespace

TEST_F(CConfigTest, ChangesCrossTheBindingBothWays) {
    auto source = std::make_shared<CMemorySource>();
    config->RegisterSource(source);
    TPropertyListPtr item = config->GetItem("A.x", "1", "");
    TPropertyListPtr sourceItem = source->FindItem("A.x");
    ExpectOnePair(item, sourceItem);
    // Registry, tree, the source item's updater and ours.
    EXPECT_EQ(item.use_count(), 4);

    // Text set on the item reaches the source, and text set in the source through Put or WriteItem
    // reaches the item.
    SPropertyList::FromString(item, "2");
    EXPECT_EQ(source->Text("A.x"), "2");
    source->Put("A.x", "3");
    EXPECT_EQ(Text(item), "3");
    source->WriteItem("A.x", "4", "");
    EXPECT_EQ(Text(item), "4");
}

// Before a source exists, no updater is flagged on an item.
TEST_F(CConfigTest, RegisteringReadsAndBindsEveryItem) {
    TPropertyListPtr fromFile = config->GetItem("A.x", "default", "");
    TPropertyListPtr intoFile = config->GetItem("A.e", "mine", "");
    TPropertyListPtr only = config->GetItem("A.only", "kept", "");
    EXPECT_EQ(Flagged(fromFile), 0u);

    auto source = std::make_shared<CMemorySource>();
    source->Put("A.x", "file");
    source->ReadItem("A.e", "", "");
    config->RegisterSource(source);
    // A.x, put into the source, overrides the item's default. A.e, present in the source through
    // ReadItem, instead takes the item's "mine", and A.only, absent from the source, is created
    // there with its text.
    EXPECT_EQ(Text(fromFile), "file");
    EXPECT_EQ(source->Text("A.e"), "mine");
    EXPECT_EQ(source->Text("A.only"), "kept");
    for (const char* path : {"A.x", "A.e", "A.only"})
        ExpectOnePair(config->FindItem(path), source->FindItem(path));

    // The reload case: the source registered again, after its items were
    // detached or not, as often as reloads come; the file's changes reach
    // the items and no side gets a second updater.
    config->DetachItemsFromSource();
    // Once detached, source changes stop reaching the item until it is registered again.
    EXPECT_EQ(Flagged(fromFile), 0u);
    source->Put("A.x", "file2");
    EXPECT_EQ(Text(fromFile), "file");
    config->ReRegisterSource();
    config->ReRegisterSource();
    EXPECT_EQ(Text(fromFile), "file2");
    config->DetachItemsFromSource();
    config->DetachItemsFromSource();
    config->RegisterSource(source);
    config->RegisterSource(source);
    for (const char* path : {"A.x", "A.e", "A.only"})
        ExpectOnePair(config->FindItem(path), source->FindItem(path));
    SPropertyList::FromString(intoFile, "changed");
    EXPECT_EQ(source->Text("A.e"), "changed");
}

// A source in an error state is still returned and stored, but is reported invalid. Nothing is
// read from it or bound: the item keeps "mine" and the source keeps "file".
TEST_F(CConfigTest, SourceWithStateErrorIsStoredButNotUsed) {
    TPropertyListPtr item = config->GetItem("A.x", "mine", "");
    auto source = std::make_shared<CMemorySource>();
    source->Put("A.x", "file");
    source->SetError(dez::CError("broken", 1));
    EXPECT_EQ(config->RegisterSource(source), source);
    EXPECT_FALSE(config->IsSourceValid());
    EXPECT_EQ(Text(item), "mine");
    EXPECT_EQ(Flagged(item), 0u);
    EXPECT_EQ(source->Text("A.x"), "file");
    // Saving only needs a registered source.
    EXPECT_TRUE(config->SaveConfig());
    EXPECT_EQ(source->saves, 1);
}

TEST_F(CConfigTest, EveryItemChangeIsWrittenIntoTheSource) {
    TPropertyListPtr before = config->GetItem("A.before", "1", "");
    auto source = std::make_shared<CMemorySource>();
    config->RegisterSource(source);
    TPropertyListPtr after = config->GetItem("A.after", "1", "");
    // An item registered after the source has its updater first, so the
    // source item already holds the new text when the listener runs: the
    // write comes all the same, which is what makes the source save it.
    for (const auto& item : {before, after}) {
        // One FromString must give exactly one write into the source, both for an item bound when
        // the source was registered and for one registered afterwards.
        const int writes = source->writes;
        SPropertyList::FromString(item, "2");
        EXPECT_EQ(source->writes, writes + 1);
    }
    // A change that came from the source is not written back.
    const int writes = source->writes;
    source->Put("A.after", "3");
    EXPECT_EQ(Text(after), "3");
    EXPECT_EQ(source->writes, writes);
}

namespace {

// Saves by asking the configuration from another thread meanwhile: a save
// made under the source lock would keep that thread waiting.
class CProbingSource : public CMemorySource {
public:
    bool Save(dez::CErrorArg error) override {
        // Asks the configuration from another thread while this save runs; answered records
        // whether the reply came within the ten-second wait.
        auto asked = std::async(std::launch::async, [this] { return config->IsSourceValid(); });
        answered = asked.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        return ok ? true : error.SetError("cannot write", 61);
    }
    dez::cfg::CConfig* config = nullptr;
    bool ok = true;
    bool answered = false;
};

} // namespace

TEST_F(CConfigTest, SavingClearingAndTheSourceLock) {
    auto source = std::make_shared<CProbingSource>();
    source->config = config.get();
    config->RegisterSource(source);
    TPropertyListPtr item = config->GetItem("A.x", "1", "");
    TPropertyListPtr sourceItem = source->FindItem("A.x");

    dez::CError error;
    // SaveConfig returns the source's Save result and copies its error text and code into the
    // argument.
    EXPECT_TRUE(config->SaveConfig(error));
    EXPECT_TRUE(source->answered);
    source->ok = false;
    EXPECT_FALSE(config->SaveConfig(error));
    EXPECT_STREQ(error.GetText(), "cannot write");
    EXPECT_EQ(error.GetCode(), 61u);

    // Clearing unbinds both sides of each pair, a second clear is harmless, and then a save with
    // no source succeeds with no error and traces one level-2 warning.
    config->ClearSource();
    EXPECT_FALSE(config->IsSourceValid());
    EXPECT_EQ(Flagged(item), 0u);
    EXPECT_EQ(Flagged(sourceItem), 0u);
    config->ClearSource();
    app.SetTraceLevel(2);
    error.Clear();
    EXPECT_TRUE(config->SaveConfig(error));
    EXPECT_FALSE(error.IsError());
    EXPECT_EQ(LinesWith("CConfig::SaveConfig"),
              std::vector<std::string>{
                  "hh:mi:ss.TTT|W|#0:2|!! CConfig::SaveConfig: configuration source is not defined"});
}

TEST_F(CConfigTest, DisconnectedItemIsBoundAgain) {
    auto source = std::make_shared<CMemorySource>();
    config->RegisterSource(source);
    config->GetItem("A.x", "1", "");
    config->DetachItemsFromSource();
    EXPECT_EQ(Flagged(config->FindItem("A.x")), 0u);
    app.SetTraceLevel(3);
    source->Put("A.x", "file");
    // Asking again for a detached item binds it anew: it reads the source's "file" and traces the
    // disconnection warning once.
    TPropertyListPtr item = config->GetItem("A.x", "1", "");
    EXPECT_EQ(Text(item), "file");
    ExpectOnePair(item, source->FindItem("A.x"));
    EXPECT_EQ(LinesWith("FOUND DISCONNECTED").size(), 1u);
    // Category -1 (every bit), marker 2, level 3.
    EXPECT_EQ(LinesWith("FOUND DISCONNECTED")[0],
              "hh:mi:ss.TTT|W|#:3|!! FOUND DISCONNECTED FROM SOURCE CFG ITEM 'A.x', SYNCHRONIZING WITH SOURCE...");
}

// Synchronize drops a vanished item with no outside reference, keeps one held by a pointer or
// still bound, and drops a branch the source lacks. It also creates the source's extra branches
// with the default permissions.
TEST_F(CConfigTest, SynchronizeDropsWhatVanishedUnlessHeld) {
    auto source = std::make_shared<CMemorySource>();
    config->RegisterSource(source);
    config->GetItem("V.free", "1", "");
    TPropertyListPtr held = config->GetItem("V.held", "1", "");
    config->GetItem("V.bound", "1", "");
    config->GetItem("Keep.k", "1", "");
    config->GetBranch("Gone.Deeper");
    source->CreateBranch("Gone");
    source->CreateBranch("Fresh.Inner");
    // Two lose their binding (as before a reload), one keeps it.
    for (const char* path : {"V.free", "V.held"}) {
        TPropertyListPtr item = config->FindItem(path);
        TPropertyListPtr sourceItem = source->FindItem(path);
        {
            // Each side is detached under its own item's guard, and the inner scope releases the
            // first guard before the second is taken.
            dez::CPropertyListGuard guard(item);
            item->DetachUpdatePropertyOfList(sourceItem, false);
        }
        dez::CPropertyListGuard guard(sourceItem);
        sourceItem->DetachUpdatePropertyOfList(item, false);
    }
    for (const char* path : {"V.free", "V.held", "V.bound", "Gone"})
        source->RemoveItem(path);
    app.SetTraceLevel(3);
    config->Synchronize();

    EXPECT_FALSE(config->FindItem("V.free"));
    EXPECT_EQ(config->FindItem("V.held"), held);
    EXPECT_TRUE(config->FindItem("V.bound"));
    EXPECT_TRUE(config->FindItem("Keep.k"));
    const std::vector<std::pair<std::string, size_t>> expected = {
        {"CFG ITEM V.free HAS BEEN REMOVED, TOTAL NUMBER=3", 1},
        {"THE CFG ITEM 'V.free' HAS NO EXTERNAL REFERENCES AND ATTACHED INTERFACES - SET FOR REMOVING", 1},
        {"FOUND 1 NOT REFERENCED CONFIGURATION ITEMS, REMOVING...", 1},
        {"THE CFG ITEM 'V.held' HAS 1 EXTERNAL REFERENCES AND 0 ATTACHED INTERFACES - CANNOT BE REMOVED", 1},
        {"THE CFG ITEM 'V.bound' HAS 1 EXTERNAL REFERENCES AND 1 ATTACHED INTERFACES - CANNOT BE REMOVED", 1},
        {"DETACHED NOT PRESENT CFG SOURCE ITEM 'V.held': rc=3, UI=1/EXTUI=0", 1},
        {"BRANCH Gone DOES NOT EXIST IN THE SOURCE: MARKED FOR REMOVING...", 1},
        {"FOUND 1 NOT EXISTING BRANCHES, REMOVING...", 1},
        {"CANNOT BE REMOVED", 2},
    };
    for (const auto& [text, count] : expected)
        EXPECT_EQ(LinesWith(text).size(), count) << text;
    // The held item's line is a warning at level 3.
    EXPECT_NE(LinesWith("'V.held' HAS 1 EXTERNAL")[0].find("|W|#96:3|"), std::string::npos);

    TPropertyListPtr root = config->GetBranch("");
    EXPECT_FALSE(SPropertyList::FindPathProperty(root, "Gone"));
    TPropertyListPtr fresh = SPropertyList::FindPathProperty(root, "Fresh.Inner");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->GetPermissionRecord()->defaults, config->GetDefaultPermissions());
}

TEST_F(CConfigTest, LoadAllBranchesRegistersWhatTheSourceHolds) {
    auto source = std::make_shared<CMemorySource>();
    source->Put("Top", "t");
    source->Put("A.B.C.deep", "d");
    source->Put("A.mid", "m");
    config->RegisterSource(source);
    // Every leaf in the source becomes an item with the source's text, whatever its depth, giving
    // 3 items for 3 leaves.
    dez::cfg::CConfig::LoadAllBranches(false);
    EXPECT_EQ(Text(config->FindItem("Top")), "t");
    EXPECT_EQ(Text(config->FindItem("A.B.C.deep")), "d");
    EXPECT_EQ(Text(config->FindItem("A.mid")), "m");
    EXPECT_EQ(config->GetItems().size(), 3u);

    // With the create flag an empty branch is made in the source.
    EXPECT_TRUE(config->LoadBranch("Empty", true)->GetChildren().empty());
    EXPECT_TRUE(source->FindItem("Empty"));
    EXPECT_FALSE(source->FindItem("Empty2"));
    config->LoadBranch("Empty2", false);
    EXPECT_FALSE(source->FindItem("Empty2"));
}

TEST_F(CConfigTest, ExportStripsTheBranchImportKeepsIt) {
    auto own = std::make_shared<CMemorySource>();
    config->RegisterSource(own);
    config->GetItem("A.x", "1", "dx");
    config->GetItem("A.S.y", "2", "");
    config->GetItem("Z.z", "3", "");

    CMemorySource exported;
    // Export strips the "A" prefix and writes the subtree under "B", leaving other branches out;
    // empty names on both sides copy everything with full paths.
    config->ExportBranch(exported, "B", "A");
    EXPECT_EQ(exported.Text("B.x"), "1");
    EXPECT_EQ(exported.Text("B.S.y"), "2");
    EXPECT_FALSE(exported.FindItem("B.z"));
    EXPECT_FALSE(exported.FindItem("Z"));
    CMemorySource all;
    config->ExportBranch(all, "", "");
    for (const char* path : {"A.x", "A.S.y", "Z.z"})
        EXPECT_EQ(all.Text(path), Text(config->FindItem(path))) << path;

    CMemorySource other;
    other.Put("A.x", "5");
    other.Put("A.S.y", "6");
    other.Put("Q.q", "7");
    // Import keeps the branch name under the target, so A.x lands at B.A.x; only branch "A" comes
    // over, and the new items reach the registered source.
    config->ImportBranch(other, "A", "B");
    EXPECT_EQ(Text(config->FindItem("B.A.x")), "5");
    EXPECT_EQ(Text(config->FindItem("B.A.S.y")), "6");
    EXPECT_FALSE(config->FindItem("B.Q.q"));
    EXPECT_EQ(own->Text("B.A.x"), "5");

    // Into the root: the source's whole tree is replaced by the full paths
    // as they are; the root itself is never created in the source.
    config->ImportBranch(other, "Q", "");
    EXPECT_EQ(Text(config->FindItem("Q.q")), "7");
    EXPECT_FALSE(config->FindItem("A.x"));
    EXPECT_EQ(own->GetRoot()->GetChildren().size(), 1u);
    EXPECT_TRUE(own->FindItem("Q.q"));
    config->CreateBranch("");
    EXPECT_EQ(own->GetRoot()->GetChildren().size(), 1u);
}
