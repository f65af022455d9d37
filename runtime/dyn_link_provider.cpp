#include "runtime/dyn_link_provider.h"

#include <memory>

#include "runtime/trace.h"

namespace dez::application {

CDynLink* CDynLinkProvider::Create(const std::string& name) {
    auto library = std::make_unique<CDynLink>(name);
    if (library->GetCode() != 0) {
        TTraceParams params(3);
        params.level = 1;
        Trace(params, "%s", library->GetText());
        return nullptr;
    }
    return library.release();
}

} // namespace dez::application
