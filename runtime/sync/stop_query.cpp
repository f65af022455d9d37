/*
 * Holds one process-wide stop query in an atomic, where a null query counts as stopping.
 */
#include "runtime/sync/stop_query.h"

#include <atomic>

namespace dez::application {

namespace {
std::atomic<TStopQuery> g_query{nullptr};
}

void SetStopQuery(TStopQuery query) { g_query.store(query); }

bool IsStoppingOrAbsent() {
    TStopQuery query = g_query.load();
    return query == nullptr || query();
}

} // namespace dez::application
