#include "runtime/sync/lock.h"

#include "foundation/core/never_destroyed.h"

namespace dez {

namespace {
// Built on first use (a constant-initialised std::recursive_mutex is not
// available) and never destroyed, so that a lock of a static object may
// still be created and taken from that object's destructor at exit.
CLockObject& CreationLock() {
    static TNeverDestroyed<CLockObject> lock;
    return lock.Get();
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
