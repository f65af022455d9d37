/*
 * Formats trace lines and hands them to log targets. WriteLineToTarget is the entry point. It
 * copies the line, then either strips or adds colour tags to suit the target, and settles a marker
 * of -1 from the marker texts in the line. It then calls the target's WriteTrace, which for the
 * console formats the line under the target's lock and writes it to its stream. The console target
 * is one process-wide object, reached both by reference and through a non-owning shared pointer.
 */
#include "runtime/log_target.h"

#include <fcntl.h>

#include "foundation/core/clock.h"
#include "foundation/core/never_destroyed.h"
#include "foundation/core/virtual_object.h"
#include "foundation/quoted_string.h"
#include "foundation/string_format.h"
#include "foundation/time.h"
#include "runtime/application.h"
#include "runtime/colour.h"
#include "runtime/colour_manager.h"
#include "runtime/trace.h"

namespace dez {

bool CLogTarget::IsColoured() const {
    // With the flag set, colour stays on while GetApplicationPtr returns null, so lines traced
    // without an application are still coloured.
    if (!m_coloured)
        return false;
    application::CApplication* app = application::GetApplicationPtr();
    return !app || app->IsColouredOutput();
}

bool CLogTarget::IsStructured() const {
    if (!m_structured)
        return false;
    application::CApplication* app = application::GetApplicationPtr();
    return !app || app->IsStructuredOutput();
}

std::string CLogTarget::FormatLine(const std::string& line, int32_t marker) {
    std::string timeTag, markerTag, resetTag;
    if (IsColoured()) {
        timeTag = GetColourTag({16, 0});
        markerTag = GetColourTag(GetMarkerLineColour(marker));
        resetTag = GetColourTag({0, 0});
    }
    application::CApplication* app = application::GetApplicationPtr();
    // The separator is appended to the format so FormatTime emits "|" right after the time;
    // without an application a fixed default format is used.
    std::string format = app ? app->GetTimeFormat() : "hh:mi:ss.TTT";
    std::string time = FormatTime(GetCurrentTimeMs(), format + "|");
    return timeTag + time + markerTag + GetMarkerLetter(marker) + resetTag + "|" + resetTag + line;
}

void CBaseCoutTraceTarget::WriteTrace(const std::string& line, int32_t marker) {
    // The lock spans the write, the line end and the flush, so no other thread's line can land
    // between a line and its "\r\n".
    CLockGuard guard(&m_lock);
    application::WriteColouredText(FormatLine(line, marker), m_out);
    std::fwrite("\r\n", 1, 2, m_out);
    std::fflush(m_out);
}

CcoutTraceTarget& GetStaticConsoleTarget() {
    // Never destroyed: a static object may still trace from its destructor.
    static TNeverDestroyed<CcoutTraceTarget> target;
    return target.Get();
}

std::shared_ptr<CLogTarget> GetConsoleTraceTarget() {
    // NoOpDeleter stops the release of the last shared pointer from deleting the static object.
    return std::shared_ptr<CLogTarget>(&GetStaticConsoleTarget(), NoOpDeleter);
}

// F_GETFD returns -1 when the descriptor behind stdout is not open.
bool HasConsole() { return fcntl(fileno(stdout), F_GETFD) != -1; }

namespace {

// Colours each marker text outside quotes and returns the marker of the
// first text found.
int32_t ColourMarkerTexts(std::string& line, int32_t marker) {
    // Quoted parts of a copy are overwritten with '\1', so marker texts inside double or single
    // quotes are not found, while positions in the copy still match those in line.
    std::string masked = CQuotedString::Mask(line, "\"", "\"", '\1', false);
    masked = CQuotedString::Mask(masked, "'", "'", '\1', false);
    size_t count = 0;
    const char* const* texts = GetMarkerTextsInOrder(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string text = texts[i];
        int32_t id = GetMarkerByText(text);
        const std::string tag = GetColourTag(GetMarkerColour(id));
        // After each match the text in the copy becomes '\1' and the tag's length of '\1' is
        // inserted, keeping the copy aligned with line. Texts earlier in the order claim their
        // characters first, so a later, overlapping text is not matched there.
        for (size_t at = masked.find(text); at != std::string::npos; at = masked.find(text, at)) {
            line.insert(at, tag);
            masked.replace(at, text.size(), text.size(), '\1');
            masked.insert(at, tag.size(), '\1');
            if (marker == -1)
                marker = id;
        }
    }
    // A line traced with -1 and holding no marker text gets marker 0.
    return marker == -1 ? 0 : marker;
}

} // namespace

void WriteLineToTarget(CLogTarget& target, const std::string& line, int32_t marker) {
    // Working on a copy keeps the caller's line and its colour tags unchanged.
    std::string copy = line;
    if (!target.IsColoured()) {
        if (copy.find(console::ColourTagOpen) != std::string::npos)
            console::StripColourTagsFrom(copy);
    } else {
        // ColourMarkerTexts never returns -1, so the search below runs only for uncoloured
        // targets.
        marker = ColourMarkerTexts(copy, marker);
    }
    // Unlike the coloured path, this search also matches texts inside quotes.
    if (marker == -1) {
        marker = 0;
        size_t count = 0;
        const char* const* texts = GetMarkerTextsInOrder(count);
        for (size_t i = 0; i < count; ++i) {
            if (copy.find(texts[i]) != std::string::npos) {
                marker = GetMarkerByText(texts[i]);
                break;
            }
        }
    }
    target.WriteTrace(copy, marker);
}

} // namespace dez
