// The Windows integer and character types, with the widths they have on
// Windows (LONG and DWORD are 32-bit here, never the Linux `long`), and the
// 16-bit code unit of wide texts (char16_t, never wchar_t). Plain type
// names at global scope, as the code written for Windows spells them.
#pragma once

#include <cstdint>

using BYTE = uint8_t;
using CHAR = char;
using SHORT = int16_t;
using USHORT = uint16_t;
using WORD = uint16_t;
using INT = int32_t;
using UINT = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using FLOAT = float;
using DOUBLE = double;
using SCODE = int32_t;

using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

static_assert(sizeof(OLECHAR) == 2, "wide texts are 16-bit code units");
