// The status record of a file as the rest of the system reads it: a 32-bit
// size and times in whole seconds since 1970, with the mode's type bits
// 0x4000 (directory) and 0x8000 (regular file), which Linux shares. A path
// without status (missing, unreachable) gives a record of zeros, so a
// modification time of 0 means "no such file". The creation time is the
// time of the last status change: Linux keeps no creation time.
// Plain values; the functions keep no state and never throw.
#pragma once

#include <cstdint>
#include <string>

namespace dez {

struct CFileStat {
    static constexpr uint16_t kDirectory = 0x4000;
    static constexpr uint16_t kRegular = 0x8000;

    uint32_t dev = 0;
    uint16_t ino = 0;
    uint16_t mode = 0;
    int16_t nlink = 0;
    int16_t uid = 0;
    int16_t gid = 0;
    uint32_t rdev = 0;
    int32_t size = 0; // files above 2 GiB show INT32_MAX
    int64_t atime = 0;
    int64_t mtime = 0;
    int64_t ctime = 0;
};

CFileStat GetFileStat(const std::string& path);
bool IsDirectory(const std::string& path);

} // namespace dez
