// Change listeners and bindings: order, attach and detach during a pass,
// the flag modes, the back reference of a two-way binding, threads.
#include "values/tests/proplist_fixture.h"

#include <atomic>
#include <functional>
#include <thread>

namespace proplist_test {
namespace {

class PropListListeners : public PropListTest {};

TEST_F(PropListListeners, BindingCopiesIntoTheBoundList) {
    auto host = Make("long", "host");
    auto bound = Make("string", "bound");
    auto boundListener = std::make_shared<CCounter>();
    bound->AttachValueChangeTrace(boundListener, false);
    SPropertyList::SetLong(host, 12);
    // With this call, bound at once takes host's current 12 as text, firing bound's own listener
    // once.
    host->AttachUpdateProperty(bound, true, 0, true);
    EXPECT_EQ(SPropertyList::GetString(bound), "12");
    EXPECT_EQ(boundListener->calls, 1);

    SPropertyList::SetLong(host, 13);
    EXPECT_EQ(SPropertyList::GetString(bound), "13");
    EXPECT_EQ(boundListener->calls, 2);

    // Nothing flows back from the bound list.
    SPropertyList::FromString(bound, "99");
    EXPECT_EQ(SPropertyList::GetLong(host), 13);

    // Mode 2 counts listeners with flag 0 only: never the back reference.
    EXPECT_EQ(bound->GetValueChangeTraceCount(), 2u);
    // Bound holds two listeners, its counter and the back reference. Modes 1 and 2 each count one,
    // mode 0 with the third flag counts one, and mode 7 matches none.
    EXPECT_EQ(bound->FindValueChangeTraces(2, false, false, nullptr, nullptr), 1u);
    EXPECT_EQ(bound->FindValueChangeTraces(1, false, false, nullptr, nullptr), 1u);
    EXPECT_EQ(bound->FindValueChangeTraces(0, false, true, nullptr, nullptr), 1u);
    EXPECT_EQ(bound->FindValueChangeTraces(7, false, false, nullptr, nullptr), 0u);

    // By name: the binding goes, the back reference stays until the
    // two-way detach.
    host->DetachUpdateProperty("bound");
    EXPECT_EQ(host->GetValueChangeTraceCount(), 0u);
    EXPECT_EQ(bound->GetValueChangeTraceCount(), 2u);
    host->AttachUpdateProperty(bound, false, 0, false);
    // The two-way detach removes host's binding and the back reference left on bound, leaving only
    // bound's counter.
    host->DetachUpdatePropertyOfList(bound, true);
    EXPECT_EQ(host->GetValueChangeTraceCount(), 0u);
    EXPECT_EQ(bound->GetValueChangeTraceCount(), 1u);
    // A null list to bind attaches nothing.
    host->AttachUpdateProperty(nullptr, true, 0, true);
    EXPECT_EQ(host->GetValueChangeTraceCount(), 0u);
}

TEST_F(PropListListeners, BackReferenceOfAGoneHostIsSkipped) {
    auto bound = Make("long", "bound");
    {
        auto host = Make("long", "host");
        host->AttachUpdateProperty(bound, false, 0, true);
    }
    // The host is gone but its back reference entry stays on bound. Detaching by the name "host"
    // does not remove it, and a later change to bound still runs.
    EXPECT_EQ(bound->GetValueChangeTraceCount(), 1u);
    EXPECT_NO_THROW(bound->DetachUpdateProperty("host"));
    EXPECT_EQ(bound->GetValueChangeTraceCount(), 1u);
    SPropertyList::SetLong(bound, 4);
}

TEST_F(PropListListeners, RecursiveSearchAndPredicates) {
    auto root = Make("branch", "r");
    auto child = root->AddLongProperty("c", 0);
    auto mine = std::make_shared<CCounter>(0);
    child->AttachValueChangeTrace(mine, false);
    root->AttachValueChangeTrace(std::make_shared<CCounter>(1), false);
    // The counters carry 0 (child) and 1 (root). Mode 2 on the root alone finds nothing, searching
    // into children finds the child's, and mode 0 searching into children counts both.
    EXPECT_EQ(root->FindValueChangeTraces(2, false, false, nullptr, nullptr), 0u);
    EXPECT_EQ(root->FindValueChangeTraces(2, true, false, nullptr, nullptr), 1u);
    EXPECT_EQ(root->FindValueChangeTraces(0, true, false, nullptr, nullptr), 2u);

    std::vector<dez::TValueChangeTracePtr> found;
    // CInterfaceEqual matches a listener by its address. The same predicate fills "found" and then
    // drives the detach.
    SPropertyList::CInterfaceEqual equal(mine.get());
    EXPECT_EQ(child->FindValueChangeTraces(0, false, false, &equal, &found), 1u);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], mine);
    child->DetachValueChangeTrace(equal);
    EXPECT_EQ(child->GetValueChangeTraceCount(), 0u);
}

// Calls back into its list from inside the pass.
class CReentrant : public dez::IPropertyListValueChangeTrace {
public:
    std::function<void(SPropertyList&)> action;
    int calls = 0;
    // Counts first, then runs the optional action with the list being notified.
    void OnValueChanged(SPropertyList& list) override {
        ++calls;
        if (action)
            action(list);
    }
};

TEST_F(PropListListeners, AttachAndDetachDuringAPass) {
    auto list = Make("long", "n");
    auto first = std::make_shared<CReentrant>();
    auto second = std::make_shared<CCounter>();
    auto third = std::make_shared<CCounter>();
    auto late = std::make_shared<CCounter>();
    list->AttachValueChangeTrace(first, false);
    list->AttachValueChangeTrace(second, false);
    list->AttachValueChangeTrace(third, false);

    // Attached from inside: called in the same pass.
    bool attached = false;
    first->action = [&](SPropertyList& l) {
        if (!attached)
            l.AttachValueChangeTrace(late, false);
        attached = true;
    };
    // The listener attached by first during the pass is reached in that same pass.
    SPropertyList::SetLong(list, 1);
    EXPECT_EQ(late->calls, 1);
    EXPECT_EQ(second->calls, 1);

    // The running listener detaches itself and the next one: no skip of
    // the third, no repeat, and the running one is not released under it.
    std::weak_ptr<CReentrant> watch = first;
    CReentrant* raw = first.get();
    raw->action = [&, raw](SPropertyList& l) {
        l.DetachValueChangeTrace(SPropertyList::CInterfaceEqual(raw));
        l.DetachValueChangeTrace(SPropertyList::CInterfaceEqual(second.get()));
        EXPECT_EQ(raw->calls, 2); // still alive here
    };
    // After the reset the list holds the only reference to first, so the pass itself must keep it
    // alive while it detaches.
    first.reset();
    SPropertyList::SetLong(list, 2);
    // Once the pass ends, the detached listener is released.
    EXPECT_TRUE(watch.expired());
    // "second" was detached before its turn and is skipped, while third and late are each called
    // once more, leaving two listeners.
    EXPECT_EQ(second->calls, 1);
    EXPECT_EQ(third->calls, 2);
    EXPECT_EQ(late->calls, 2);
    EXPECT_EQ(list->GetValueChangeTraceCount(), 2u);

    SPropertyList::SetLong(list, 3);
    EXPECT_EQ(third->calls, 3);
    EXPECT_EQ(late->calls, 3);
}

class CNode {
public:
    void WhenChanged(const SPropertyList& list) { seen = list.GetDataContainer()->GetLong(); }
    int seen = -1;
};

TEST_F(PropListListeners, MethodListenerCallsItsObject) {
    CNode node;
    auto list = Make("long", "item");
    SPropertyList::SetLong(list, 8);
    // The updater calls WhenChanged on node. Attaching with true, under the list's lock, calls it
    // at once with the current 8.
    auto updater = std::make_shared<dez::IPLMethodUpdater<CNode>>(&node, &CNode::WhenChanged);
    {
        dez::CPropertyListGuard guard(list);
        list->AttachValueChangeTrace(updater, true);
    }
    EXPECT_EQ(node.seen, 8);
    EXPECT_EQ(updater->GetObjectPtr(), &node);
    SPropertyList::SetLong(list, 9);
    EXPECT_EQ(node.seen, 9);
}

// Records whether the list's lock is held by the calling thread.
class CLockProbe : public dez::IPropertyListValueChangeTrace {
public:
    // Not owning: the list owns the probe.
    explicit CLockProbe(SPropertyList* other) : m_other(other) {}
    // Records the calling thread, then tries the lock from a separate thread. Running the TryLock
    // there answers for a thread other than the one in the callback, so failing means the lock is
    // held elsewhere.
    void OnValueChanged(SPropertyList&) override {
        threadId = std::this_thread::get_id();
        // Another thread cannot take the changed list's lock meanwhile.
        std::thread probe([&] {
            lockedElsewhere = !m_other->GetLock().TryLock();
            if (!lockedElsewhere)
                m_other->GetLock().Unlock();
        });
        probe.join();
    }
    std::thread::id threadId;
    bool lockedElsewhere = false;

private:
    SPropertyList* m_other;
};

TEST_F(PropListListeners, ListenersRunOnTheChangingThreadUnderTheLock) {
    auto list = Make("long", "n");
    auto probe = std::make_shared<CLockProbe>(list.get());
    list->AttachValueChangeTrace(probe, false);
    std::thread::id changer;
    std::thread worker([&] {
        changer = std::this_thread::get_id();
        SPropertyList::SetLong(list, 1);
    });
    worker.join();
    // The listener ran on the worker that made the change, with the list's lock held throughout.
    EXPECT_EQ(probe->threadId, changer);
    EXPECT_TRUE(probe->lockedElsewhere);
}

TEST_F(PropListListeners, ConcurrentChangesAndBindings) {
    auto host = Make("long", "host");
    auto bound = Make("long", "bound");
    // The binding copies each host change into bound, whose counter sees the copies.
    host->AttachUpdateProperty(bound, false, 0, true);
    auto counter = std::make_shared<CCounter>();
    {
        dez::CPropertyListGuard guard(bound);
        bound->AttachValueChangeTrace(counter, false);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                SPropertyList::SetLong(host, t * 1000 + i);
                // Each iteration also takes bound's lock on the writing thread, contending with
                // the bindings that copy into bound.
                dez::CPropertyListGuard guard(bound);
                (void)bound->GetValueChangeTraceCount();
            }
        });
    for (auto& thread : threads)
        thread.join();
    // After all threads join, bound holds the same value as host, whichever write came last.
    EXPECT_EQ(SPropertyList::GetLong(bound), SPropertyList::GetLong(host));
    EXPECT_GT(counter->calls, 0);
}

} // namespace
} // namespace proplist_test
