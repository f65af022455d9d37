// Whole-file access and the file error classes. CFILE holds one C stdio
// file for reading or writing bytes in the mode its caller names ("rb",
// "wb"); its error base says whether it is usable (non-zero after a failed
// open or after Close). The error classes build the texts every file
// operation reports: a path always goes into the text as an argument, so a
// '%' in a path is kept as it is. The free functions create directory
// paths, remove files, test readability and rewrite text files.
// A CFILE is used by one thread at a time; the free functions keep no
// state. Nothing here throws on a file failure: results are flags and
// errors (CError / CErrorArg); only running out of memory throws.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/buffer.h"
#include "foundation/core/error.h"
#include "foundation/core/noncopyable.h"

namespace dez {

// The template is formatted with the path (a text) and the code (an
// integer), in that order.
class CErrorFile : public CError {
public:
    CErrorFile(std::string_view path, const char* format, uint32_t code);
};

// "Cannot <action> a <kind> file \"<path>\"" ("a file" when the kind is empty).
class CErrorFileAction : public CErrorFile {
public:
    CErrorFileAction(std::string_view path, std::string_view action, uint32_t code, std::string_view kind);
};

class CErrorCannotOpenFile : public CErrorFileAction {
public:
    static constexpr uint32_t kCode = 61;
    explicit CErrorCannotOpenFile(std::string_view path, std::string_view kind = {});
};

class CFILE : public CError, public CNonCopyable {
public:
    static constexpr size_t kReadBlock = 1000;

    // An empty path, a failed open and a directory all leave the open error.
    CFILE(const std::string& path, const char* mode);
    ~CFILE() override;

    size_t Read(void* data, size_t n);
    // Appends the rest of the file to the buffer; the number of bytes appended.
    uint64_t ReadAll(QBuffer& buffer);
    // The text and the suffix (none when null) in one write.
    size_t Write(std::string_view text, const char* suffix);
    // Afterwards the error is "Closed" (code 1). False when the close itself
    // failed, so that a writer learns that buffered bytes did not reach the
    // file; true when nothing was open.
    bool Close();

    bool IsOpen() const { return m_file != nullptr; }

private:
    FILE* m_file = nullptr;
};

// Creates every missing directory of the path ('\\' taken as '/'); an
// absolute path stays absolute, a drive part such as "C:" is skipped.
bool CreateDirectoryPath(const std::string& path, CErrorArg err = CErrorArg());
// Removes a file (not a directory): "Cannot remove file <path>", code 1.
bool RemoveFile(const std::string& path, CErrorArg err = CErrorArg());
// Whether an input stream opens on the path (mode plus the input flag); a
// directory is not readable as a file.
bool IsFileReadable(const std::string& path, int mode);

// Replaces the file's content with the bytes, so that a failure loses
// nothing: the bytes go to a new file beside the target (the file a symbolic
// link names, when the path is one), every write, the sync and the close are
// checked, and only then is it renamed over the target, which keeps its
// permission bits. An existing target that is not a regular file is refused.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, CErrorArg err = CErrorArg());
// Every line followed by '\n', through ReplaceFileContents. False for a null
// or empty path and when anything failed; the old file then stays as it was.
bool WriteLinesToFile(const std::vector<std::string>& lines, const char* path);

} // namespace dez
