// The bytes a connection has read and not yet let go: each pack counts
// from the read of its size until its buffer is released (a decoded
// message keeps its packet, so behind a slow handler the bytes still
// count). Above the cap (64 MiB unless set) the connection's receive task
// stops reading until the count falls below it: TCP then slows that peer,
// and nothing is dropped. One budget per connection, shared by its packs;
// any thread releases. The process-wide total of all budgets is kept for
// tests and counters.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "foundation/buffer.h"

namespace dez::sock {

void SetConnectionReadCap(uint64_t bytes);
uint64_t GetConnectionReadCap();
// Bytes held by every connection's packs right now, and the most so far.
uint64_t GetHeldReceiveBytes();
uint64_t GetHeldReceiveBytesPeak();
void ResetHeldReceiveBytesPeak();

class CReadBudget {
public:
    void Take(uint64_t n);
    void Release(uint64_t n);
    uint64_t GetUsed();
    // True at once while the count is not above the cap; otherwise waits
    // up to ms for it to fall and tells whether it did.
    bool WaitForRoom(int64_t ms);

private:
    std::mutex m_mutex;
    std::condition_variable m_fell;
    uint64_t m_used = 0;
};

// A pack's buffer that gives its bytes back to the budget when it goes.
class CBudgetPack : public QBuffer {
public:
    CBudgetPack(uint64_t growStep, std::shared_ptr<CReadBudget> budget, uint64_t counted)
        : QBuffer(0, growStep), m_budget(std::move(budget)), m_counted(counted) {
        m_budget->Take(m_counted);
    }
    ~CBudgetPack() { m_budget->Release(m_counted); }
    CBudgetPack(const CBudgetPack&) = delete;
    CBudgetPack& operator=(const CBudgetPack&) = delete;

private:
    std::shared_ptr<CReadBudget> m_budget;
    uint64_t m_counted;
};

} // namespace dez::sock
