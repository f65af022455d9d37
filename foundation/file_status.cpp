/*
 * Reads a path's status with stat and narrows it into the CFileStat record's field widths.
 */
#include "foundation/file_status.h"

#include <sys/stat.h>

#include <cstdint>

namespace dez {

CFileStat GetFileStat(const std::string& path) {
    CFileStat out;
    struct stat st {};
    // An empty path or a failed stat returns the record of zeros.
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return out;
    out.dev = static_cast<uint32_t>(st.st_dev);
    out.ino = static_cast<uint16_t>(st.st_ino);
    out.mode = static_cast<uint16_t>(st.st_mode);
    out.nlink = static_cast<int16_t>(st.st_nlink);
    out.uid = static_cast<int16_t>(st.st_uid);
    out.gid = static_cast<int16_t>(st.st_gid);
    out.rdev = static_cast<uint32_t>(st.st_rdev);
    // Sizes above INT32_MAX are clamped, not wrapped: a 3 GiB file shows INT32_MAX.
    out.size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
    // Only whole seconds of the times are kept.
    out.atime = st.st_atim.tv_sec;
    out.mtime = st.st_mtim.tv_sec;
    out.ctime = st.st_ctim.tv_sec;
    return out;
}

// The whole type field: block devices and sockets carry the 0x4000 bit too.
bool IsDirectory(const std::string& path) { return (GetFileStat(path).mode & 0xF000) == CFileStat::kDirectory; }

} // namespace dez
