// The baseline the benchmarks measure the task engine against: N std::threads
// taking std::function jobs from one queue under one mutex and condition
// variable. Built and destroyed by the benchmark's thread; Push from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

class CPlainPool {
public:
    explicit CPlainPool(size_t n) {
        for (size_t i = 0; i < n; ++i)
            m_threads.emplace_back([this] { Loop(); });
    }
    ~CPlainPool() {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_stop = true;
        }
        m_cond.notify_all();
        for (auto& t : m_threads)
            t.join();
    }
    void Push(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_cond.notify_one();
    }

private:
    void Loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cond.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<std::function<void()>> m_jobs;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

// Polls rather than waits, so the baseline and ours pay the same for it.
inline void WaitFor(const std::atomic<long>& counter, long target) {
    while (counter.load(std::memory_order_acquire) < target)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

}  // namespace bench
