// CDynLink keeps one shared library loaded (dlopen, all symbols bound at
// load, as Windows does) for as long as the object lives. Loading the same
// path twice loads it twice; the system counts the loads, so the library
// stays until the last holder is gone. A library that cannot be loaded
// leaves the error "Couldn't open a library <path>" (code 1) and no handle.
// Created and destroyed on one thread; the handle may be used from any.
// Symbols are looked up by the caller with the handle.
#pragma once

#include <string>

#include "foundation/core/error.h"

namespace dez {

class CDynLink : public CError {
public:
    explicit CDynLink(const std::string& path);
    ~CDynLink() override;
    CDynLink(const CDynLink&) = delete;
    CDynLink& operator=(const CDynLink&) = delete;

    void* GetHandle() const { return m_handle; }

private:
    void* m_handle = nullptr;
};

} // namespace dez
