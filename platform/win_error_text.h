// The message texts of Win32 error codes, standing in for the system message
// table that FormatMessage reads (system table, no inserts, neutral
// language). Each text is the usual Windows text and, as from FormatMessage,
// ends in "\r\n"; callers that want the bare text strip it. The table holds
// the codes this system reports or meets (files, memory, handles, registry,
// service control manager, waits, RPC, sockets); any other code has no text:
// the result is false and `out` is left empty. Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

bool LookupWin32ErrorText(uint32_t code, std::u16string& out);

}  // namespace platform
