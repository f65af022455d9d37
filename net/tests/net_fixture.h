// Test helpers of the socket layer: a receiver that records packs and
// exits and lets a test wait for them, and an application whose trace
// lines are captured.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/buffer.h"
#include "net/data_process.h"
#include "net/tests/rawpeer/raw_peer.h"
#include "runtime/tests/task_fixture.h"

namespace vorn_test {

using rawpeer::Bytes;

// Collects everything the socket layer hands to a data process. Each callback copies its data
// under one mutex and wakes m_changed, so a test thread can block in WaitPacks or WaitExits and
// then read copies through the getters while socket threads keep calling in.
class CRecorder : public dez::comm::CDataProcessInterface {
public:
    void WhenReceive(std::shared_ptr<QBuffer>& pack, uint32_t connectionId) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Copies the pack's bytes, so the record stays as it was received whatever later happens
        // to the buffer.
        m_packs.emplace_back(pack->GetData(), pack->GetData() + pack->GetSize());
        m_growSteps.push_back(pack->GetGrowStep());
        m_ids.push_back(connectionId);
        m_changed.notify_all();
    }
    void OnExit(const dez::CError& reason, uint32_t connectionId) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_exits.push_back(reason);
        m_exitIds.push_back(connectionId);
        m_changed.notify_all();
    }
    bool IsStopping() override { return m_stopping; }

    // Returns false if fewer than n packs have arrived within ms milliseconds; the predicate also
    // counts packs that came before the call.
    bool WaitPacks(size_t n, int ms = 5000) {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_changed.wait_for(guard, std::chrono::milliseconds(ms), [&] { return m_packs.size() >= n; });
    }
    bool WaitExits(size_t n, int ms = 5000) {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_changed.wait_for(guard, std::chrono::milliseconds(ms), [&] { return m_exits.size() >= n; });
    }
    std::vector<Bytes> Packs() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_packs;
    }
    std::vector<uint32_t> Ids() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_ids;
    }
    std::vector<uint64_t> GrowSteps() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_growSteps;
    }
    std::vector<dez::CError> Exits() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_exits;
    }
    std::vector<uint32_t> ExitIds() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_exitIds;
    }
    void SetStopping(bool stopping) { m_stopping = stopping; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Bytes> m_packs;
    std::vector<uint64_t> m_growSteps;
    std::vector<uint32_t> m_ids;
    std::vector<dez::CError> m_exits;
    std::vector<uint32_t> m_exitIds;
    // Atomic because IsStopping reads it without the mutex, from whatever thread the socket layer
    // calls it on.
    std::atomic<bool> m_stopping{false};
};

// Builds n bytes stepping by 7 from the seed and wrapping mod 256; n = 3 with seed 1 gives 01 08
// 0F, so shifted or lost bytes show up in comparisons.
inline Bytes Filled(size_t n, uint8_t seed = 1) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

} // namespace vorn_test
