// What the registry and the control manager stand-ins share inside this
// target: the registry's writer lock and the encoding of names into file
// names. CWriteLock serialises the writers of this process (a recursive
// mutex, so a holder may call the registry functions) and of all processes
// (flock on the directory's lock file while the outermost holder has it).
// Not for use outside platform/service.
#pragma once

#include <string>

#include "platform/service/win_base.h"

namespace platform::registry {

class CWriteLock {
public:
    CWriteLock();
    ~CWriteLock();
    CWriteLock(const CWriteLock&) = delete;
    CWriteLock& operator=(const CWriteLock&) = delete;
};

// ASCII upper case of each code unit.
std::u16string UpperCase(std::u16string text);
// The wide text narrowed to bytes, one byte per code unit (the framework's
// own widening, every byte to one unit, read backwards); a unit above 0xFF
// gives '?' and makes `exact` false.
std::string Narrow(const std::u16string& text, bool* exact = nullptr);
std::u16string Widen(const std::string& text);
// 64-bit FNV-1a of the upper-cased name, as 16 hexadecimal digits.
std::string NameHash(const std::u16string& name);
// mkdir -p with mode 0700; false when a part cannot be made.
bool MakeDirectories(const std::string& path);
// Writes the bytes to a temporary file beside the path and renames it over
// the path; false (nothing changed) on any failure.
bool WriteFileReplacing(const std::string& path, const std::string& bytes);
// False when the file cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes);

} // namespace platform::registry
