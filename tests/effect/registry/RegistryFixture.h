#pragma once

// A registry made in a private install and data folder, with a setting
// service whose main ini the test may fill first, the error boxes recorded
// instead of shown and the log recorded from before the registry is made.
// The built-in figure names stand in for the drawing-resource service's
// figure set, which the figure and mask items list.

#include "effect/FigureSet.h"
#include "effect/registry/EffectService.h"
#include "media/ResourceBuffer.h"
#include "platform/MessageBox.h"
#include "plugin/script/ScriptPlugin.h"
#include "plugin/script/ScriptService.h"
#include "setting/SettingService.h"
#include "setting/SettingTestEnvironment.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace RegistryTest {

class FigureNames : public Effect::FigureSet {
public:
    FigureNames()
    {
        std::int32_t value = 0;
        for (const wchar_t* name : {L"背景", L"円", L"四角形", L"三角形", L"五角形", L"六角形", L"星型", L"ハート"})
            list_.addItem(value++, name);
    }
    Effect::EffectItemSelect::SharedList& getNameList() override { return list_; }
    std::unique_ptr<Media::ResourceBuffer> createImage(std::int32_t, Media::Direct3DService*, std::int32_t,
                                                       std::int32_t, const Media::ColorF&, float, bool) override
    {
        return nullptr;
    }

private:
    Effect::EffectItemSelect::SharedList list_;
};

class RegistryFixture : public ::testing::Test {
protected:
    RegistryFixture()
    {
        Effect::FigureSet::install(&figures);
        Platform::MessageBox::setSink([this](const Platform::MessageBox::Request& request) {
            boxes.push_back(request.text);
            return Platform::MessageBox::kAnswerOk;
        });
    }
    ~RegistryFixture() override
    {
        registry.reset();
        scripts.reset();
        setting.reset();
        Platform::MessageBox::setSink({});
        Effect::FigureSet::install(nullptr);
    }

    // The setting service (reading the main ini written so far), the script
    // service with the default engine (as start-up makes them), then the
    // registry.
    Effect::EffectService& start()
    {
        setting = std::make_unique<Setting::SettingService>(metrics);
        log.clear();
        scripts = std::make_unique<Plugin::ScriptService>();
        scripts->registerPlugin<Plugin::LuaJitScript>();
        registry = std::make_unique<Effect::EffectService>();
        return *registry;
    }
    void writeMainIni(const std::string& bytes) { environment.writeUser("vomira2.ini", bytes); }
    // A file in "%AppData%/<folder>".
    void writeData(const std::string& relative, const std::string& bytes)
    {
        std::filesystem::create_directories((environment.data / relative).parent_path());
        SettingTest::SettingEnvironment::writeFile(environment.data / relative, bytes);
    }

    FigureNames figures;
    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    TestSupport::LogCapture log;
    std::vector<std::string> boxes;
    std::unique_ptr<Setting::SettingService> setting;
    std::unique_ptr<Plugin::ScriptService> scripts;
    std::unique_ptr<Effect::EffectService> registry;
};

} // namespace RegistryTest
