#include <gtest/gtest.h>

#include "config/config.h"
#include "runtime/application.h"
#include "runtime/tests/trace_capture.h"

namespace {

class CSource : public dez::cfg::CConfigSource {
public:
    explicit CSource(bool ok) : m_ok(ok) {}
    bool Save(dez::CErrorArg err) override {
        ++saves;
        return m_ok ? true : err.SetError("cannot write", 61);
    }
    int saves = 0;

private:
    bool m_ok;
};

} // namespace

TEST(Config, CreatedByTheApplication) {
    EXPECT_EQ(dez::cfg::GetConfig(), nullptr);
    dez::application::CApplication app;
    auto config = dez::cfg::GetConfig();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->GetRootName(), "Configuration");
    EXPECT_FALSE(config->GetSource());
}

TEST(Config, SaveWithoutSourceWarnsAtLevel2) {
    dez::application::CApplication app;
    auto capture = std::make_shared<vorn_test::CCaptureTarget>();
    vorn_test::CTargetSwap swap(app.GetLogObject(), capture);
    dez::cfg::CConfig config;
    dez::CError error;
    EXPECT_TRUE(config.SaveConfig(error));
    EXPECT_TRUE(capture->Lines().empty());
    app.SetTraceLevel(2);
    EXPECT_TRUE(config.SaveConfig());
    EXPECT_EQ(vorn_test::MaskTimes(capture->Lines()),
              std::vector<std::string>{
                  "hh:mi:ss.TTT|W|#0:2|!! CConfig::SaveConfig: configuration source is not defined"});
    EXPECT_FALSE(error.IsError());
}

TEST(Config, SaveAndClearSource) {
    dez::cfg::CConfig config;
    auto good = std::make_shared<CSource>(true);
    config.SetSource(good);
    dez::CError error;
    EXPECT_TRUE(config.SaveConfig(error));
    EXPECT_EQ(good->saves, 1);
    auto bad = std::make_shared<CSource>(false);
    config.SetSource(bad);
    EXPECT_FALSE(config.SaveConfig(error));
    EXPECT_STREQ(error.GetText(), "cannot write");
    EXPECT_EQ(error.GetCode(), 61u);
    EXPECT_FALSE(config.SaveConfig());
    config.ClearSource();
    EXPECT_FALSE(config.GetSource());
    config.ClearSource();
    EXPECT_TRUE(config.SaveConfig());
}
