#include "runtime/sync/lock.h"

namespace dez {

namespace {
// Constructed before main (a constant-initialised std::recursive_mutex is
// not available, so a function-local static guarded by the language).
CLockObject& CreationLock() {
    static CLockObject lock;
    return lock;
}
const bool g_creationLockReady = (CreationLock(), true);
} // namespace

CLockObject* CVirtualCriticalSectionObject::EnsureLock() {
    CreationLock().Lock();
    CLockObject* inner = m_inner.load();
    if (!inner) {
        try {
            inner = new CLockObject();
        } catch (...) {
            CreationLock().Unlock();
            throw;
        }
        m_inner.store(inner);
    }
    CreationLock().Unlock();
    return inner;
}

void CVirtualCriticalSectionObject::Unlock() {
    CreationLock().Lock();
    CLockObject* inner = m_inner.load();
    CreationLock().Unlock();
    if (inner)
        inner->Unlock();
}

} // namespace dez
