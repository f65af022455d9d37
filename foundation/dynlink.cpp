#include "foundation/dynlink.h"

#include <dlfcn.h>

namespace dez {

CDynLink::CDynLink(const std::string& path) {
    // An empty path would give the program itself; Windows loads nothing.
    if (!path.empty())
        m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        Set("Couldn't open a library <" + path + ">", 1);
}

CDynLink::~CDynLink() {
    if (m_handle)
        ::dlclose(m_handle);
}

} // namespace dez
