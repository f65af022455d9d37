// Locks. CLockInterface is the lockable interface (also usable where the
// standard Lockable is expected); CLockObject is one recursive mutex;
// CLockGuard is the scoped guard; CVirtualCriticalSectionObject creates its
// mutex on first use. Mutex errors raise std::system_error (never caught here).
#pragma once

#include <atomic>
#include <mutex>

#include "foundation/core/noncopyable.h"

namespace dez {

class CLockInterface : public CNonCopyable {
public:
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual bool TryLock() = 0;
    virtual void lock() { Lock(); }
    virtual void unlock() { Unlock(); }
    virtual bool try_lock() { return TryLock(); }
};

// Recursive: the holder may lock again, and must unlock as often.
class CLockObject : public CLockInterface {
public:
    void Lock() override { m_mutex.lock(); }
    void Unlock() override { m_mutex.unlock(); }
    bool TryLock() override { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

class CLockGuard : public CNonCopyable {
public:
    explicit CLockGuard(CLockInterface* lockable, bool tryLock = false) { Attach(lockable, tryLock); }
    explicit CLockGuard(CLockInterface& lockable, bool tryLock = false) { Attach(&lockable, tryLock); }
    ~CLockGuard() override { Unlock(); }

    void Lock(bool tryLock = false) {
        if (!m_lockable || m_held)
            return;
        if (tryLock) {
            m_held = m_lockable->TryLock();
        } else {
            m_lockable->Lock();
            m_held = true;
        }
    }
    void Unlock() {
        if (m_lockable && m_held)
            m_lockable->Unlock();
        m_held = false;
    }
    void Reattach(CLockInterface* lockable, bool tryLock = false) {
        Unlock();
        Attach(lockable, tryLock);
    }
    bool IsHeld() const { return m_held; }

private:
    void Attach(CLockInterface* lockable, bool tryLock) {
        m_lockable = lockable;
        m_held = false;
        Lock(tryLock);
    }

    CLockInterface* m_lockable = nullptr;
    std::atomic<bool> m_held{false};
};

// A lock whose recursive mutex is allocated on first Lock or TryLock, so an
// object that is never locked owns none. A process-wide lock serialises the
// creation only; it is never held while waiting for the inner lock.
class CVirtualCriticalSectionObject : public CLockInterface {
public:
    ~CVirtualCriticalSectionObject() override { delete m_inner.load(); }

    void Lock() override { EnsureLock()->Lock(); }
    bool TryLock() override { return EnsureLock()->TryLock(); }
    void Unlock() override;
    bool HasLock() const { return m_inner.load() != nullptr; }

private:
    CLockObject* EnsureLock();

    std::atomic<CLockObject*> m_inner{nullptr};
};

} // namespace dez
