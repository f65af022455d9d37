// Elements by int priority: highest priority first, arrival order within a
// priority. Not locked itself: the asynchronous queue guards it with a
// CCriticalObject, whose destruction releases the elements unprocessed.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <utility>

namespace dez {

template <typename T>
class CPriorityQueue {
public:
    void Push(T element, int priority) {
        m_queues[priority].push_back(std::move(element));
        ++m_count;
    }
    // False when empty.
    bool Pop(T& element) {
        if (m_queues.empty())
            return false;
        auto first = m_queues.begin();
        element = std::move(first->second.front());
        first->second.pop_front();
        if (first->second.empty())
            m_queues.erase(first);
        --m_count;
        return true;
    }
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }

private:
    std::map<int, std::deque<T>, std::greater<int>> m_queues;
    size_t m_count = 0;
};

} // namespace dez
