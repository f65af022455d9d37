// The receiver of complete packs of a socket endpoint. A connection's
// receive task calls WhenReceive once per pack, on its own thread, after
// it released the endpoint's interface lock, and OnExit once when its
// loop ends by an error; many connections may call one receiver at once.
// The receiver is not owned by the endpoint: whoever attaches it keeps it
// alive until every receive task that may call it has ended.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/buffer.h"
#include "foundation/core/error.h"

namespace dez::comm {

class CDataProcessInterface {
public:
    virtual ~CDataProcessInterface() = default;

    // One complete pack; the receiver may keep the shared buffer.
    virtual void WhenReceive(std::shared_ptr<QBuffer>& pack, uint32_t connectionId) = 0;
    // The connection's receive task has ended with the reason; traces
    // "Connection <%d> has exited: %s" (level 2, marker 2).
    virtual void OnExit(const CError& reason, uint32_t connectionId);
    virtual void Stop() {}
    virtual bool IsStopping() { return false; }
};

} // namespace dez::comm
