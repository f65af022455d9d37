/*
 * Maps marker ids to their text, letter and colours, packs category and level into one message id,
 * and carries a trace call to a log object. The Markers array feeds two kinds of lookup: linear
 * searches for letter and line colour, and maps built once on first use for text and text colour.
 * Trace checks the level, puts the marker text in front of the format and passes on to TraceVA.
 * TraceVA formats the text, cuts it at an embedded NUL, finds the log object and writes with the
 * composed id.
 */
#include "runtime/trace.h"

#include <cstdlib>
#include <map>

#include "foundation/core/never_destroyed.h"
#include "foundation/string_compare.h"
#include "foundation/string_format.h"
#include "runtime/application.h"
#include "runtime/log_object.h"

namespace dez {

namespace {

struct TMarker {
    int32_t id;
    const char* text;
    const char* letter;
    TColourPair colour;
};

constexpr TMarker Markers[] = {
    {0, "", "i", {16, 0}},
    {1, "-=III=-", "I", {11, 0}},
    {2, "!!", "W", {15, 0}},
    {3, "!!!", "E", {13, 0}},
    {31, "!!!!", "F", {1, 6}},
    {32, "!!! ! ! ! ! ! ! !", "U", {15, 6}},
};

const TMarker* FindMarker(int32_t id) {
    for (const TMarker& marker : Markers)
        if (marker.id == id)
            return &marker;
    return nullptr;
}

// The two-way text table and the colour of each text, built once.
struct TMarkerTables {
    std::map<int32_t, std::string> textById;
    std::map<std::string, int32_t> idByText;
    std::map<std::string, TColourPair> colourByText;
};

const TMarkerTables& Tables() {
    static const TNeverDestroyed<TMarkerTables> tables([] {
        TMarkerTables t;
        for (const TMarker& marker : Markers) {
            // Marker 0 has an empty text and gets no map entries, so it keeps a letter and a
            // colour but GetMarkerText(0) is empty.
            if (!*marker.text)
                continue;
            t.textById[marker.id] = marker.text;
            t.idByText[marker.text] = marker.id;
            t.colourByText[marker.text] = marker.colour;
        }
        return t;
    }());
    return tables.Get();
}

// Keeps the sign and the low six decimal digits: for -3000042 the magnitude gives 42, and the
// result is -42.
int32_t SplitCategory(int64_t id) {
    int64_t magnitude = std::llabs(id) % 1000000;
    return static_cast<int32_t>(id < 0 ? -magnitude : magnitude);
}

// A space sorts below '!', so "!!! ! ! ! ! ! ! !" comes before "!!!!", and each text follows any
// text that is its prefix.
constexpr const char* TextsInOrder[] = {"!!", "!!!", "!!! ! ! ! ! ! ! !", "!!!!", "-=III=-"};

} // namespace

std::string GetMarkerText(int32_t marker) {
    const auto& texts = Tables().textById;
    auto it = texts.find(marker);
    return it == texts.end() ? std::string() : it->second;
}

TColourPair GetMarkerColour(int32_t marker) {
    const auto& colours = Tables().colourByText;
    // Looked up by text, so an id with no text, such as 0, gets the zero pair.
    auto it = colours.find(GetMarkerText(marker));
    return it == colours.end() ? TColourPair{} : it->second;
}

int32_t GetMarkerByText(const std::string& text) {
    const auto& ids = Tables().idByText;
    auto it = ids.find(text);
    return it == ids.end() ? -1 : it->second;
}

const char* GetMarkerLetter(int32_t marker) {
    const TMarker* found = FindMarker(marker);
    return found ? found->letter : "*";
}

TColourPair GetMarkerLineColour(int32_t marker) {
    const TMarker* found = FindMarker(marker);
    return found ? found->colour : TColourPair{16, 0};
}

const char* const* GetMarkerTextsInOrder(size_t& count) {
    count = std::size(TextsInOrder);
    return TextsInOrder;
}

int32_t ComposeTraceId(int32_t category, uint32_t level) {
    // Unsigned arithmetic: (42, 3) gives 42 + 3000000 = 3000042, and (-42, 3) gives -42 - 3000000,
    // which wraps back to -3000042. A category of magnitude one million or more is first cut to
    // its low six digits.
    int32_t c = std::llabs(static_cast<int64_t>(category)) < 1000000 ? category : SplitCategory(category);
    uint32_t scaled = level * 1000000u;
    uint32_t result = c >= 0 ? static_cast<uint32_t>(c) + scaled : static_cast<uint32_t>(c) - scaled;
    return static_cast<int32_t>(result);
}

void SplitTraceId(int32_t id, int32_t& category, uint32_t& level) {
    category = SplitCategory(id);
    // The level is the magnitude's count of millions: -3000042 splits into category -42 and level
    // 3.
    level = static_cast<uint32_t>(std::llabs(static_cast<int64_t>(id)) / 1000000);
}

int32_t GetTraceCategory(int32_t id) {
    return std::llabs(static_cast<int64_t>(id)) < 1000000 ? id : SplitCategory(id);
}

namespace {

// The format with the marker's text in front, unless it begins with it.
std::string MarkedFormat(int32_t marker, const char* format) {
    std::string text = format ? format : "";
    // Markers of zero or below add nothing; the StartsWith test keeps a format that already begins
    // with the text from getting it twice.
    if (marker > 0) {
        std::string markerText = GetMarkerText(marker);
        if (!markerText.empty() && !StartsWith(text, markerText))
            text = markerText + " " + text;
    }
    return text;
}

} // namespace

void TraceVA(TTraceParams& params, const char* format, va_list args, bool checkLevel) {
    if (checkLevel && application::GetTraceLevel() < params.level)
        return;
    if (!params.logObject) {
        // Through the lvalue Trace overload this pointer stays in the caller's params for later
        // calls.
        if (application::CApplication* app = application::GetApplicationPtr())
            params.logObject = &app->GetLogObject();
    }
    std::string text = FormatV(format, args);
    // Only the text up to a NUL that an argument brought in.
    text.resize(std::char_traits<char>::length(text.c_str()));
    // With no application and no log object given, the else branch writes to the console fallback
    // with id and marker -1.
    if (params.logObject)
        params.logObject->Trace(text, ComposeTraceId(params.category, params.level), params.marker);
    else
        application::GetLogObject()->Trace(text, -1, -1);
}

void Trace(TTraceParams& params, const char* format, ...) {
    if (application::GetTraceLevel() < params.level)
        return;
    std::string marked = MarkedFormat(params.marker, format);
    va_list args;
    va_start(args, format);
    // A null format is passed on as null rather than as the empty text MarkedFormat made from it.
    TraceVA(params, format ? marked.c_str() : nullptr, args, false);
    va_end(args);
}

void Trace(TTraceParams&& params, const char* format, ...) {
    if (application::GetTraceLevel() < params.level)
        return;
    std::string marked = MarkedFormat(params.marker, format);
    va_list args;
    va_start(args, format);
    TraceVA(params, format ? marked.c_str() : nullptr, args, false);
    va_end(args);
}

void TraceV(CBaseLogObject* logObject, const char* format, va_list args) {
    if (logObject)
        logObject->Trace(FormatV(format, args), -1, -1);
}

void TraceDefault(const char* format, ...) {
    va_list args;
    va_start(args, format);
    TraceV(application::GetLogObject(), format, args);
    va_end(args);
}

namespace application {

uint32_t GetTraceLevel() {
    CApplication* app = GetApplicationPtr();
    return app ? app->GetTraceLevel() : 1;
}

bool IsTraceLevel3() { return GetTraceLevel() >= 3; }
bool IsTraceLevel4() { return GetTraceLevel() >= 4; }

CLogObject* GetLogObject() {
    if (CApplication* app = GetApplicationPtr())
        return &app->GetLogObject();
    // Never destroyed, like the console target it writes to.
    static TNeverDestroyed<CcoutLogObject> fallback;
    return &fallback.Get();
}

} // namespace application
} // namespace dez
