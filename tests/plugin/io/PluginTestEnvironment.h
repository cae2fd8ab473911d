#pragma once

// What the plug-in host tests share: a temporary "%AppData%" and "%Plugin%",
// the test plug-ins copied in under the names a test wants, a message-box
// sink that records every box and answers the trust question, the log, and
// the file the test plug-ins write their calls to.

#include "platform/MessageBox.h"
#include "system/FileName.h"
#include "system/StringHelper.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace PluginTest {

// The folder the build writes the tests' own plug-in libraries to.
inline std::filesystem::path testPluginDir() { return TestSupport::buildDir() / "tests" / "plugins"; }

class PluginEnvironment {
public:
    PluginEnvironment()
    {
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            oldDataHome_ = old;
        ::setenv("XDG_DATA_HOME", (folder.path() / "xdg").c_str(), 1);
        System::FileName::clearVariableList();
        System::FileName::initializeVariableList(folder.makeFolder("install").wstring());
        appData = System::FileName::getVariable(L"%AppData%");
        plugins = System::FileName::getVariable(L"%Plugin%");
        std::filesystem::create_directories(plugins);
        callLog = folder.path() / "calls.txt";
        ::setenv("VOMIRA_TEST_PLUGIN_LOG", callLog.c_str(), 1);
        Platform::MessageBox::setSink([this](const Platform::MessageBox::Request& request) {
            boxes.push_back(request);
            if (request.yesText.empty())
                return Platform::MessageBox::kAnswerOk;
            return trustAnswer ? Platform::MessageBox::kAnswerYes : Platform::MessageBox::kAnswerNo;
        });
    }
    ~PluginEnvironment()
    {
        Platform::MessageBox::setSink(nullptr);
        ::unsetenv("VOMIRA_TEST_PLUGIN_LOG");
        System::FileName::clearVariableList();
        if (oldDataHome_)
            ::setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    PluginEnvironment(const PluginEnvironment&) = delete;
    PluginEnvironment& operator=(const PluginEnvironment&) = delete;

    // Copies the built test plug-in into "%Plugin%" as name; its full path.
    std::wstring install(const std::string& built, const std::string& name) const
    {
        const auto target = plugins / name;
        std::filesystem::copy_file(testPluginDir() / built, target,
                                   std::filesystem::copy_options::overwrite_existing);
        return target.wstring();
    }
    static std::wstring built(const std::string& name)
    {
        return (testPluginDir() / name).wstring();
    }

    static std::string read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static void write(const std::filesystem::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string calls() const { return read(callLog); }

    // The boxes of one kind: the trust questions (with their own buttons)
    // or the error boxes.
    std::vector<Platform::MessageBox::Request> trustQuestions() const
    {
        std::vector<Platform::MessageBox::Request> found;
        for (const auto& box : boxes) {
            if (!box.yesText.empty())
                found.push_back(box);
        }
        return found;
    }
    std::vector<std::string> errorTexts() const
    {
        std::vector<std::string> found;
        for (const auto& box : boxes) {
            if (box.yesText.empty())
                found.push_back(box.text);
        }
        return found;
    }

    TestSupport::TempFolder folder;
    TestSupport::LogCapture log;
    std::filesystem::path appData;
    std::filesystem::path plugins;
    std::filesystem::path callLog;
    std::vector<Platform::MessageBox::Request> boxes;
    bool trustAnswer = true;

private:
    std::optional<std::string> oldDataHome_;
};

} // namespace PluginTest
