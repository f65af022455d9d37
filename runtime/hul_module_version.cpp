#include "runtime/hul_module_version.h"

#include <cstring>

#include "foundation/string_format.h"
#include "foundation/win_text.h"

namespace hul {

void CModuleVersion::Release() {
    m_block.reset();
    Clear();
}

bool CModuleVersion::Load(const char* moduleName) {
    Release();
    win::HMODULE module = win::GetModuleHandle(moduleName);
    if (!module)
        return SetError("Module handle is NULL", 1);
    m_codePage = 1252;
    m_fixed = {};
    m_language = 0;
    char fileName[261];
    if (win::GetModuleFileName(module, fileName, sizeof(fileName)) == 0)
        return SetError("Cannot retrieve the Module File Name", 1);
    uint32_t size = win::GetFileVersionInfoSize(fileName);
    if (size == 0)
        return SetError("Cannot retrieve the Version Info Size", 1);
    m_block = std::make_unique<uint8_t[]>(size);
    const void* value = nullptr;
    uint32_t length = 0;
    if (!win::GetFileVersionInfo(fileName, size, m_block.get()) ||
        !win::VerQueryValue(m_block.get(), "\\", &value, &length) || length < sizeof(m_fixed)) {
        m_block.reset();
        return SetError("Cannot fill the File Version Info structure", 1);
    }
    std::memcpy(&m_fixed, value, sizeof(m_fixed));
    if (!win::VerQueryValue(m_block.get(), "\\VarFileInfo\\Translation", &value, &length) || length < 4) {
        m_block.reset();
        return SetError("Cannot get the Translation Info", 1);
    }
    std::memcpy(&m_language, value, 2);
    std::memcpy(&m_codePage, static_cast<const uint8_t*>(value) + 2, 2);
    return GetCode() == 0;
}

std::string CModuleVersion::GetVersionItem(const std::string& name) {
    if (GetCode() != 0 || !m_block)
        return {};
    std::string path = dez::Format("\\StringFileInfo\\%04x%04x\\%s", m_language, m_codePage, name.c_str());
    const void* value = nullptr;
    uint32_t length = 0;
    if (!win::VerQueryValue(m_block.get(), path.c_str(), &value, &length))
        return {};
    if (length == 0)
        return {};
    // The block keeps its texts NUL-terminated on 2-byte boundaries.
    return hul::WideToString(static_cast<const OLECHAR*>(value));
}

} // namespace hul
