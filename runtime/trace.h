// The trace call. Trace tests the caller's level against the application's
// trace level first (a call above it costs one comparison), formats the
// text printf-style, puts the marker's text in front and hands the text to
// a log object with one message id that carries category and level.
// Any thread may trace at any time; the call takes no lock itself (the log
// object serialises its work) and never reports an error: a format that
// cannot be formatted gives an empty text. Outside text goes in as a "%s"
// argument, never as the format.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "runtime/colour.h"

namespace dez {

class CBaseLogObject;
class CLogObject;

struct TTraceParams {
    explicit TTraceParams(int32_t marker_ = 0) : marker(marker_) {}

    int32_t category = 0;
    int32_t marker;
    // Null stands for the application's log object; the first call that
    // writes stores it here.
    CBaseLogObject* logObject = nullptr;
    uint32_t level = 3;
};

// Severity markers.
constexpr int32_t MarkerInfo = 1;    // "-=III=-"
constexpr int32_t MarkerWarning = 2; // "!!"
constexpr int32_t MarkerError = 3;   // "!!!"
constexpr int32_t MarkerFatal = 31;  // "!!!!"
constexpr int32_t MarkerUnexpected = 32;

// No printf attribute: the formats use the Windows "%I64" forms.
void Trace(TTraceParams& params, const char* format, ...);
void Trace(TTraceParams&& params, const char* format, ...);
void TraceVA(TTraceParams& params, const char* format, va_list args, bool checkLevel);
// To the current log object with id -1 and marker -1, whatever the level.
void TraceDefault(const char* format, ...);
void TraceV(CBaseLogObject* logObject, const char* format, va_list args);

// "" for an id that is not in the marker table.
std::string GetMarkerText(int32_t marker);
// The colour of the marker's text; 0/0 when the id has no text.
TColourPair GetMarkerColour(int32_t marker);
// The marker whose text this is, -1 for none.
int32_t GetMarkerByText(const std::string& text);
// The line letter and colour of a marker ("i" and darkgrey for 0, "*" and
// darkgrey for an id outside the table).
const char* GetMarkerLetter(int32_t marker);
TColourPair GetMarkerLineColour(int32_t marker);
// The marker texts in ascending byte order, as the targets search them.
const char* const* GetMarkerTextsInOrder(size_t& count);

// Category and level in one id: category + level * 1000000, the level
// going into the magnitude for a negative category (32-bit arithmetic).
int32_t ComposeTraceId(int32_t category, uint32_t level);
void SplitTraceId(int32_t id, int32_t& category, uint32_t& level);
int32_t GetTraceCategory(int32_t id);

namespace application {

// 1 without an application.
uint32_t GetTraceLevel();
bool IsTraceLevel3();
bool IsTraceLevel4();
// The application's log object, or a process-wide console log object made
// on first use when there is no application.
CLogObject* GetLogObject();

} // namespace application
} // namespace dez
