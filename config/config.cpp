#include "config/config.h"

#include "runtime/application.h"
#include "runtime/trace.h"

namespace dez::cfg {

bool CConfig::SaveConfig(CErrorArg err) {
    CLockGuard guard(&m_sourceLock);
    std::shared_ptr<CConfigSource> source = m_source;
    if (!source) {
        TTraceParams params(2);
        params.level = 2;
        Trace(params, "CConfig::SaveConfig: configuration source is not defined");
        return true;
    }
    CError error;
    if (source->Save(error))
        return true;
    return err.SetErrorFrom(error);
}

void CConfig::ClearSource() {
    CLockGuard guard(&m_sourceLock);
    m_source.reset();
}

void CConfig::SetSource(std::shared_ptr<CConfigSource> source) {
    CLockGuard guard(&m_sourceLock);
    m_source = std::move(source);
}

std::shared_ptr<CConfigSource> CConfig::GetSource() {
    CLockGuard guard(&m_sourceLock);
    return m_source;
}

std::shared_ptr<CConfig> GetConfig() {
    application::CApplication* app = application::GetApplicationPtr();
    return app ? std::dynamic_pointer_cast<CConfig>(app->GetConfig()) : nullptr;
}

namespace {

std::shared_ptr<application::IAppConfig> CreateConfig() { return std::make_shared<CConfig>(); }

[[maybe_unused]] const bool g_installed = (application::SetConfigCreator(&CreateConfig), true);

} // namespace

} // namespace dez::cfg

// Named by the link option of this target so that the linker always takes
// this file, and with it the creator installed above.
extern "C" const int vorn_config_anchor = 0;
