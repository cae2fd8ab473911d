#pragma once

// A private install folder and data folder with a setting service (so the
// main ini is read and written at exit), and helpers to put language files
// into "%Language%". The translation service itself is made by each test,
// with the user-interface language it chooses.

#include "setting/SettingService.h"
#include "translate/TranslateService.h"

#include "setting/SettingTestEnvironment.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace TranslateTest {

using Table = Translate::TranslateService::Table;

class TranslateFixture : public ::testing::Test {
protected:
    TranslateFixture() { setting.emplace(metrics); }

    // The service with the given user-interface language.
    std::unique_ptr<Translate::TranslateService> makeService(const std::string& uiLanguage = "en-US")
    {
        return std::make_unique<Translate::TranslateService>([uiLanguage] { return uiLanguage; });
    }

    std::filesystem::path languageFolder() const { return environment.data / "Language"; }
    void writeLanguage(const std::string& fileName, const std::string& bytes) const
    {
        SettingTest::SettingEnvironment::writeFile(languageFolder() / fileName, bytes);
    }
    // Writes "[Translate]" "Language=<value>" into the main ini, as a
    // previous run left it; the setting service is made again to read it.
    void storeLanguage(const std::string& value)
    {
        setting.reset();
        environment.writeUser("vomira2.ini", "[Translate]\r\nLanguage=" + value + "\r\n");
        setting.emplace(metrics);
    }
    // Releases the setting service, which writes the main ini, and returns
    // the file's bytes.
    std::string mainIniAtExit()
    {
        setting.reset();
        return SettingTest::SettingEnvironment::readFile(environment.mainIniPath());
    }

    TestSupport::LogCapture log;
    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::optional<Setting::SettingService> setting;
};

} // namespace TranslateTest
