// Windows event objects behind HANDLEs, standing in for CreateEventW,
// SetEvent, ResetEvent, WaitForSingleObject and CloseHandle. An event is
// manual-reset (stays signalled until ResetEvent) or auto-reset (a wait
// that succeeds resets it). Handles are numbers in a process-wide table
// under one lock, so a closed or unknown handle fails with
// ERROR_INVALID_HANDLE instead of touching freed memory; a wait keeps its
// event alive when another thread closes the handle meanwhile. Named
// events are not supported (ERROR_INVALID_PARAMETER). Waits measure on the
// monotonic clock. Any thread.
#pragma once

#include "platform/service/win_base.h"

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// Null on failure (GetLastError tells why).
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);
