// The base of nearly every class of the framework: no fields, a virtual
// destructor, and no copying. Thread-neutral; cannot fail.
#pragma once

namespace dez {

class CNonCopyable {
public:
    CNonCopyable() = default;
    virtual ~CNonCopyable() = default;
    CNonCopyable(const CNonCopyable&) = delete;
    CNonCopyable& operator=(const CNonCopyable&) = delete;
};

} // namespace dez
