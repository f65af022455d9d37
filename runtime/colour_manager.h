// Setting and restoring the console colour. IColour is the platform's
// colour object, created by name through the application's creator map.
// A CColourManager is a scope on one thread: it saves the colour when
// built, applies the pairs pushed on it and restores the saved colour when
// it goes. Without a colour object every operation does nothing.
// WriteColouredText writes a text with its colour tags turned into colour
// changes; the console targets call it under their own lock.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/noncopyable.h"
#include "runtime/colour.h"

namespace dez::console {

class IColour {
public:
    virtual std::string GetColour() = 0;
    virtual void SetColour(const std::string& colour) = 0;
    virtual std::string GetPairText(TColourPair pair) = 0;
    virtual void Flush() {}
    virtual ~IColour() = default;
};

class CColourManager : public CNonCopyable {
public:
    // Takes ownership of colour, which may be null.
    explicit CColourManager(IColour* colour);
    ~CColourManager() override;

    void Push(TColourPair pair);
    void Pop();
    void Restore();
    bool HasColour() const { return m_colour != nullptr; }

private:
    void Apply(TColourPair pair);

    std::unique_ptr<IColour> m_colour;
    std::string m_saved;
    std::vector<TColourPair> m_stack;
};

} // namespace dez::console

namespace dez::application {

// Colours only when an application exists, its coloured-output flag is on
// and a colour object is registered; pushes the pair when foreground is set.
class CColourManager : public console::CColourManager {
public:
    CColourManager(uint32_t foreground, uint32_t background);
};

// Writes text to out, its colour tags applied through a CColourManager and
// left out of the output. The rest of a text after an unterminated tag is
// not written.
void WriteColouredText(const std::string& text, std::FILE* out = stdout);

} // namespace dez::application
