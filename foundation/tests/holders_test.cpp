/*
 * Unit tests for a handful of shared helpers: a counter used from several threads, type-name
 * lookup with an alias map, a factory that builds objects from registered creators, map lookups
 * with defaults, and a lock-guarded container. Each test builds its own objects except the
 * type-name test, which edits the process-wide alias map and erases its entry at the end so later
 * tests see the map as before.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "foundation/factory.h"
#include "foundation/map_helpers.h"
#include "foundation/sequence.h"
#include "foundation/type_name.h"

namespace {

// IShape and CSquare give the factory test an interface and a concrete class with a known answer,
// 4, so the test can tell that the created object is a CSquare.
struct IShape {
    virtual ~IShape() = default;
    virtual int Sides() = 0;
};
struct CSquare : IShape {
    int Sides() override { return 4; }
};
// IOther has no creator of its own; it shows that a lookup by a registered name does not return an
// object of another interface.
struct IOther {
    virtual ~IOther() = default;
};

TEST(Sequence, CountsFromStartAndNeverRepeatsAcrossThreads) {
    dez::CSequence seq(0);
    EXPECT_EQ(seq.Next(), 1);
    EXPECT_EQ(seq.Next(), 2);

    dez::CSequence shared(0);
    std::vector<std::vector<int64_t>> got(4);
    std::vector<std::thread> threads;
    // Four threads each call Next 2000 times on one shared sequence. If two calls ever gave the
    // same number, the set would hold fewer than 8000 values; starting from 0, the largest value
    // is then 8000.
    for (auto& g : got)
        threads.emplace_back([&shared, &g] {
            for (int i = 0; i < 2000; ++i)
                g.push_back(shared.Next());
        });
    for (auto& t : threads)
        t.join();
    std::set<int64_t> all;
    for (auto& g : got)
        all.insert(g.begin(), g.end());
    EXPECT_EQ(all.size(), 8000u);
    EXPECT_EQ(*all.rbegin(), 8000);
}

TEST(TypeName, NamesWithoutStarAndAliases) {
    EXPECT_EQ(dez::GetTypeName<dez::CSequence>(), "dez::CSequence");
    EXPECT_EQ(dez::GetClassName<dez::CSequence>(), dez::GetTypeName<dez::CSequence>());
    EXPECT_EQ(dez::GetRegisteredTypeName("no::Alias"), "no::Alias");
    dez::GetTypeNameMap()["some::Name"] = "alias";
    EXPECT_EQ(dez::GetRegisteredTypeName("some::Name"), "alias");
    // Erasing the alias puts the process-wide map back as it was for other tests.
    dez::GetTypeNameMap().erase("some::Name");
}

TEST(Factory, CreatesByNameOrInterfaceName) {
    dez::CFactory factory;
    // With no creator registered, CreateObject gives nullptr.
    EXPECT_EQ(factory.CreateObject<IShape>(), nullptr);
    factory.RegisterCreator<IShape>(std::make_shared<dez::TObjectCreator<IShape, CSquare>>());
    std::unique_ptr<IShape> shape(factory.CreateObject<IShape>());
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->Sides(), 4);
    factory.RegisterCreator<IShape>(std::make_shared<dez::TObjectCreator<IShape, CSquare>>(), "square");
    std::unique_ptr<IShape> named(factory.CreateObject<IShape>("square"));
    EXPECT_NE(named, nullptr);
    // A creator of another interface under the name gives nothing.
    EXPECT_EQ(factory.CreateObject<IOther>("square"), nullptr);
}

TEST(MapHelpers, FindGetAndMax) {
    std::map<std::string, std::shared_ptr<int>> m{{"a", std::make_shared<int>(1)}};
    EXPECT_EQ(dez::FindValue(m, std::string("b")), nullptr);
    ASSERT_NE(dez::FindValue(m, std::string("a")), nullptr);
    EXPECT_EQ(dez::GetMapValue(m, std::string("b")), nullptr);
    auto def = std::make_shared<int>(9);
    EXPECT_EQ(dez::GetMapValue(m, std::string("b"), def), def);
    EXPECT_EQ(*dez::GetMapValue(m, std::string("a")), 1);

    std::map<int, uint64_t> values;
    EXPECT_EQ(dez::MaxValue(values), 0u);
    values = {{1, 5}, {2, 70}, {3, 8}};
    EXPECT_EQ(dez::MaxValue(values), 70u);
}

TEST(MapHelpers, CriticalObjectSize) {
    // The size is read after the guard's scope has closed, so GetSize is called without the test
    // holding the lock.
    dez::CCriticalObject<std::map<int, int>> guarded;
    {
        dez::CLockGuard guard(&guarded);
        guarded.GetData()[1] = 2;
    }
    EXPECT_EQ(guarded.GetSize(), 1u);
}

} // namespace
