// BSTR, the wide text of OLE Automation, as Windows lays it out: a pointer
// to 16-bit code units (char16_t) that is preceded by a 32-bit byte length
// and followed by a NUL code unit. The length, not the NUL, ends the text,
// so a BSTR may hold NUL and any other code unit. A null BSTR is a valid
// empty text (length 0).
//
// The allocating calls return null when memory runs out or the length does
// not fit the 32-bit byte count; the caller owns the BSTR and frees it with
// SysFreeString (which accepts null). No shared state; any thread.
#pragma once

#include "platform/win_types.h"

using BSTR = OLECHAR*;

// A copy of the NUL-terminated text; null for a null source.
BSTR SysAllocString(const OLECHAR* psz);
// A text of `len` code units copied from `pch`, or zero-filled when `pch`
// is null.
BSTR SysAllocStringLen(const OLECHAR* pch, UINT len);
void SysFreeString(BSTR bstr);
// Length in code units / in bytes; 0 for null.
UINT SysStringLen(BSTR bstr);
UINT SysStringByteLen(BSTR bstr);
