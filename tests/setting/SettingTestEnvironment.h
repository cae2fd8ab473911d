#pragma once

// A private install folder and user data folder for tests of the setting
// service and its users: "%AppInstall%" is a temporary folder holding copies
// of the shipped setting files, "%AppData%" lies below a temporary
// XDG_DATA_HOME. Nothing touches the real user folders.

#include "setting/SystemMetricsSource.h"
#include "system/FileName.h"

#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace SettingTest {

class SettingEnvironment {
public:
    // With copyShipped, the repository's shipped .conf files are copied into
    // the install folder; otherwise it starts empty.
    explicit SettingEnvironment(bool copyShipped = true)
    {
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            oldDataHome_ = old;
        ::setenv("XDG_DATA_HOME", (root.path() / "xdg").c_str(), 1);
        install = root.makeFolder("install");
        if (copyShipped) {
            const std::filesystem::path shipped = TestSupport::sourceDir() / ".." / "shipped";
            for (const char* name : {"system.conf", "style.conf", "effect.conf"}) {
                std::filesystem::copy_file(shipped / name, install / name);
            }
        }
        System::FileName::clearVariableList();
        System::FileName::initializeVariableList(install.wstring());
        data = System::FileName::getVariable(L"%AppData%");
    }
    ~SettingEnvironment()
    {
        System::FileName::clearVariableList();
        if (oldDataHome_)
            ::setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    SettingEnvironment(const SettingEnvironment&) = delete;
    SettingEnvironment& operator=(const SettingEnvironment&) = delete;

    void writeUser(const std::string& name, const std::string& bytes) const { writeFile(data / name, bytes); }
    void writeShipped(const std::string& name, const std::string& bytes) const { writeFile(install / name, bytes); }
    std::filesystem::path mainIniPath() const { return data / "vomira2.ini"; }
    std::filesystem::path logFolder() const { return data / "Log"; }

    static void writeFile(const std::filesystem::path& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string readFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    TestSupport::TempFolder root;
    std::filesystem::path install;
    std::filesystem::path data;

private:
    std::optional<std::string> oldDataHome_;
};

// Metrics a test chooses; a query can be made to fail with an errno value.
class FakeMetrics : public Setting::SystemMetricsSource {
public:
    int32_t keyRepeatDelay = 250;
    int32_t keyRepeatInterval = 33;
    int32_t caretBlinkTime = 530;
    int32_t dragWidth = 4, dragHeight = 5;
    int32_t doubleClickTime = 400;
    int32_t screenWidth = 2560, screenHeight = 1440;
    uint64_t memoryKilobytes = 8ull * 1024 * 1024;
    int32_t dpi = 96;
    // The query that fails, by name ("keyRepeatDelay", "memory", ...), or
    // empty; it returns failure. A failing query also leaves errno at
    // clobbered, as any call made after the failing one may, so that only
    // the returned code tells why.
    std::string failing;
    int failure = ENXIO;
    int clobbered = EACCES;
    int dpiQueries = 0;

    int getKeyRepeatDelay(int32_t& value) override { return answer("keyRepeatDelay", value, keyRepeatDelay); }
    int getKeyRepeatInterval(int32_t& value) override { return answer("keyRepeatInterval", value, keyRepeatInterval); }
    int getCaretBlinkTime(int32_t& value) override { return answer("caretBlinkTime", value, caretBlinkTime); }
    int getDragSize(int32_t& width, int32_t& height) override
    {
        if (const int error = answer("dragSize", width, dragWidth))
            return error;
        return answer("dragSize", height, dragHeight);
    }
    int getDoubleClickTime(int32_t& value) override { return answer("doubleClickTime", value, doubleClickTime); }
    int getScreenSize(int32_t& width, int32_t& height) override
    {
        if (const int error = answer("screenSize", width, screenWidth))
            return error;
        return answer("screenSize", height, screenHeight);
    }
    int getPhysicalMemory(uint64_t& kilobytes) override { return answer("memory", kilobytes, memoryKilobytes); }
    int getSystemDpi(int32_t& value) override
    {
        ++dpiQueries;
        return answer("dpi", value, dpi);
    }

private:
    template <typename T>
    int answer(const char* name, T& out, T value)
    {
        if (failing == name) {
            errno = clobbered;
            return failure;
        }
        out = value;
        return 0;
    }
};

} // namespace SettingTest
