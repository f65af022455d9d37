/*
 * Each thread stores and reads back its own last-error code.
 */
#include "platform/service/win_base.h"

namespace {

thread_local DWORD t_lastError = 0;

} // namespace

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD code) { t_lastError = code; }
