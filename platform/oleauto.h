// The OLE Automation values in one include: BSTR, DATE and SYSTEMTIME,
// VARIANT with its type-change rules, SAFEARRAY, HRESULT and _com_error.
// Each of them stands in for the Windows interface of the same name; the
// rules each follows are written in its own header.
#pragma once

#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/hresult.h"
#include "platform/ole_date.h"
#include "platform/safearray.h"
#include "platform/variant.h"
