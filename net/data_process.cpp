/*
 * Default OnExit of a receiver: traces the exited connection's id and reason as a level-2 warning.
 */
#include "net/data_process.h"

#include "runtime/trace.h"

namespace dez::comm {

void CDataProcessInterface::OnExit(const CError& reason, uint32_t connectionId) {
    TTraceParams params(MarkerWarning);
    params.level = 2;
    Trace(params, "Connection <%d> has exited: %s", static_cast<int>(connectionId), reason.GetText());
}

} // namespace dez::comm
