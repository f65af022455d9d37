/*
 * Drives the platform colour object. A manager saves the current colour when it is built, applies
 * each pushed pair and steps back through its stack on Pop. It writes the saved colour back on
 * Restore and on destruction. WriteColouredText uses one manager to turn a text's tags into colour
 * changes.
 */
#include "runtime/colour_manager.h"

#include "runtime/application.h"

namespace dez::console {

CColourManager::CColourManager(IColour* colour) : m_colour(colour) {
    if (m_colour)
        m_saved = m_colour->GetColour();
}

CColourManager::~CColourManager() { Restore(); }

void CColourManager::Apply(TColourPair pair) {
    if (m_colour)
        m_colour->SetColour(m_colour->GetPairText(pair));
}

void CColourManager::Push(TColourPair pair) {
    Apply(pair);
    m_stack.push_back(pair);
}

void CColourManager::Pop() {
    // With one pair or none stacked there is nothing earlier to go back to, so the saved colour
    // returns. After pushing a and then b, the first Pop reapplies a and the second restores the
    // saved colour.
    if (m_stack.size() < 2) {
        m_stack.clear();
        Restore();
        return;
    }
    m_stack.pop_back();
    Apply(m_stack.back());
}

void CColourManager::Restore() {
    if (!m_colour)
        return;
    m_colour->SetColour(m_saved);
    m_colour->Flush();
}

} // namespace dez::console

namespace dez::application {

namespace {

console::IColour* CreateColourObject() {
    CApplication* app = GetApplicationPtr();
    if (!app || !app->IsColouredOutput())
        return nullptr;
    return app->CreateObject<console::IColour>();
}

} // namespace

CColourManager::CColourManager(uint32_t foreground, uint32_t background)
    : console::CColourManager(CreateColourObject()) {
    if (foreground != 0)
        Push({foreground, background});
}

void WriteColouredText(const std::string& text, std::FILE* out) {
    const std::string open = console::ColourTagOpen;
    size_t tag = text.find(open);
    if (tag == std::string::npos) {
        std::fwrite(text.data(), 1, text.size(), out);
        return;
    }
    CColourManager colours(0, 0);
    size_t position = 0;
    for (;;) {
        std::fwrite(text.data() + position, 1, tag - position, out);
        size_t close = text.find(console::ColourTagClose, tag + console::ColourTagOpenLength);
        if (close == std::string::npos)
            return;
        // Text already buffered in out must reach it in the old colour before the colour object
        // changes the colour.
        std::fflush(out);
        std::string pair = text.substr(tag + console::ColourTagOpenLength, close - tag - console::ColourTagOpenLength);
        // An empty tag, such as ColourText's closing tag, steps back to the previous colour. A
        // part of the pair that is not a colour name falls back to 9 or 2, grey or black.
        if (!pair.empty())
            colours.Push(console::ParseColourPair(pair, 9, 2));
        else
            colours.Pop();
        position = close + 2;
        tag = text.find(open, position);
        if (tag == std::string::npos)
            break;
    }
    std::fwrite(text.data() + position, 1, text.size() - position, out);
    std::fflush(out);
    colours.Restore();
}

} // namespace dez::application
