// Subsystems: the named parts that the application holds (task manager,
// socket layer, components ...). The application owns them through shared
// pointers, stops them from the last added to the first and destroys them
// in the same order. EInvalidSubsystem is thrown by callers that need a
// subsystem the registry does not hold.
#pragma once

#include <string>

#include "foundation/core/exception.h"
#include "foundation/core/noncopyable.h"

namespace dez::application {

class CSubsystem : public CNonCopyable {
public:
    virtual void StopSubsystem() = 0;
};

class EInvalidSubsystem : public CException {
public:
    explicit EInvalidSubsystem(const std::string& typeName) : CException(MakeText(typeName), 1) {}

private:
    // The name in double quotes; a quote only where one is missing.
    static std::string MakeText(std::string name) {
        if (name.empty() || name.front() != '"')
            name.insert(0, 1, '"');
        if (name.size() < 2 || name.back() != '"')
            name += '"';
        return "Invalid Subsystem type " + name;
    }
};

} // namespace dez::application
