// Items changed, their source items written and the source registered again
// (on the task manager, as after a reload) on several threads at once: no
// two of them may wait on each other, and once they are done every item
// equals its source item and each side of a binding has one updater.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/cfg_access.h"
#include "config/config.h"
#include "config/tests/memory_source.h"
#include "runtime/multi_task_app.h"
#include "runtime/task.h"
#include "runtime/task_manager.h"

namespace {

using dez::SPropertyList;
using dez::TPropertyListPtr;

constexpr int kItems = 6;
constexpr int kWrites = 1500;
constexpr int kRegistrations = 40;
constexpr int kNewItems = 150;
// Far beyond what the work takes, even under ThreadSanitizer: passing it
// means two threads wait on each other.
constexpr auto kBound = std::chrono::seconds(60);

std::string PathOf(int i) { return "Stress.B" + std::to_string(i % 2) + ".item" + std::to_string(i); }

size_t Flagged(const TPropertyListPtr& list) {
    dez::CPropertyListGuard guard(list);
    return list->FindValueChangeTraces(1, false, false, nullptr, nullptr);
}

// Counts finished threads; the waiter gives up at the bound.
class CFinish {
public:
    void Done() {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_done;
        m_changed.notify_all();
    }
    bool WaitFor(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kBound, [&] { return m_done == count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_done = 0;
};

} // namespace

TEST(ConfigStress, ItemsSourceAndRegistrationsDoNotWaitOnEachOther) {
    hul::application::CMultiTaskApp app;
    auto config = dez::cfg::GetConfig();
    ASSERT_TRUE(config);
    auto source = std::make_shared<vorn_test::CMemorySource>();
    config->RegisterSource(source);
    std::vector<TPropertyListPtr> items;
    for (int i = 0; i < kItems; ++i)
        items.push_back(config->GetItem(PathOf(i), "0", "stress item"));

    CFinish finish;
    std::vector<std::thread> threads;
    // Objects changing their items.
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int n = 0; n < kWrites; ++n)
                SPropertyList::FromString(items[(n + t) % kItems], "item" + std::to_string(t) + "-" + std::to_string(n));
            finish.Done();
        });
    // Writers of the store.
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int n = 0; n < kWrites; ++n) {
                const std::string value = "src" + std::to_string(t) + "-" + std::to_string(n);
                if (n % 2)
                    source->WriteItem(PathOf((n + t) % kItems), value, "");
                else
                    source->Put(PathOf((n + t) % kItems), value);
            }
            finish.Done();
        });
    // Reloads: the source registered again on the task manager, every
    // fourth time after its items were detached; the last one plain.
    threads.emplace_back([&] {
        dez::tm::CTaskManagerObj manager;
        for (int n = 0; n < kRegistrations; ++n) {
            auto done = std::make_shared<std::atomic<bool>>(false);
            const bool detach = n % 4 == 1;
            manager.Execute(dez::MakeFuncTask(
                [&, done, detach] {
                    if (detach)
                        config->DetachItemsFromSource();
                    config->ReRegisterSource();
                    done->store(true);
                },
                "***TM_FORK***"));
            while (!done->load())
                std::this_thread::yield();
        }
        finish.Done();
    });
    // Registrations and settings through the configuration.
    threads.emplace_back([&] {
        for (int n = 0; n < kNewItems; ++n) {
            dez::application::GetCfgBranchItem("Stress.New", "n" + std::to_string(n), "v", "");
            config->SetItem(PathOf(n % kItems), "set" + std::to_string(n), "");
        }
        finish.Done();
    });

    const int count = static_cast<int>(threads.size());
    if (!finish.WaitFor(count)) {
        std::fprintf(stderr, "configuration stress: threads still waiting after the bound\n");
        std::abort();
    }
    for (auto& thread : threads)
        thread.join();

    for (const auto& [path, item] : config->GetItems()) {
        TPropertyListPtr sourceItem = source->FindItem(path);
        ASSERT_TRUE(sourceItem) << path;
        EXPECT_EQ(SPropertyList::GetString(item), SPropertyList::GetString(sourceItem)) << path;
        EXPECT_EQ(Flagged(item), 1u) << path;
        EXPECT_EQ(Flagged(sourceItem), 1u) << path;
    }
    EXPECT_EQ(config->GetItems().size(), static_cast<size_t>(kItems + kNewItems));
    app.Stop();
}
