// Version resources of modules, standing in for the Windows version API.
// The resources are a per-process table from module file name to record,
// filled by the program (a program without a resource, such as the node
// program, registers none). The calls behave as their Windows namesakes:
// a module handle, its file name, the size of its version block, a copy of
// the block, and queries into a copied block ("\\" for the fixed record,
// "\\VarFileInfo\\Translation", "\\StringFileInfo\\llllcccc\\Name" with
// language and code page in lower-case hexadecimal). A query reads only
// inside the block the caller passes, bounded by the block's own size.
// The table is written while the program starts and read afterwards; the
// calls are then safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace win {

// The fixed version record, 52 bytes as Windows lays it out.
struct VS_FIXEDFILEINFO {
    uint32_t dwSignature = 0xFEEF04BD;
    uint32_t dwStrucVersion = 0x00010000;
    uint32_t dwFileVersionMS = 0;
    uint32_t dwFileVersionLS = 0;
    uint32_t dwProductVersionMS = 0;
    uint32_t dwProductVersionLS = 0;
    uint32_t dwFileFlagsMask = 0;
    uint32_t dwFileFlags = 0;
    uint32_t dwFileOS = 0;
    uint32_t dwFileType = 0;
    uint32_t dwFileSubtype = 0;
    uint32_t dwFileDateMS = 0;
    uint32_t dwFileDateLS = 0;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

struct SVersionResource {
    VS_FIXEDFILEINFO fixed;
    uint16_t language = 0x0409;
    uint16_t codePage = 1252;
    // Item name to its wide value.
    std::map<std::string, std::u16string> strings;
};

using HMODULE = const void*;

// Registers the resource of a module under its file name (replacing).
void SetVersionResource(const std::string& moduleFileName, const SVersionResource& resource);
void ClearVersionResources();
// Registers a loaded module by name (its file name is the name itself).
void RegisterModule(const std::string& moduleName);

// Null name: the running program. Null for a module that is not loaded.
HMODULE GetModuleHandle(const char* moduleName);
// Copies the file name (cut to size - 1, NUL-terminated); returns the
// number of characters copied, 0 on failure.
uint32_t GetModuleFileName(HMODULE module, char* fileName, uint32_t size);
// 0 when the file has no version resource.
uint32_t GetFileVersionInfoSize(const char* fileName);
bool GetFileVersionInfo(const char* fileName, uint32_t size, void* data);
// Points value into block; length is the size in bytes for the fixed
// record and the translation, in characters (with the NUL) for a text.
bool VerQueryValue(const void* block, const char* subBlock, const void** value, uint32_t* length);

} // namespace win
