#pragma once

// What the plug-in host tests share: a temporary "%AppData%" and "%Plugin%",
// the test plug-ins copied in under the names a test wants, a message-box
// sink that records every box, a dialog hook that records the trust
// question (its title, its texts one a line, its two buttons) and answers
// it, the log, and the file the test plug-ins write their calls to.

#include "platform/DialogWindow.h"
#include "platform/MessageBox.h"
#include "system/FileName.h"
#include "system/StringHelper.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace PluginTest {

// The folder the build writes the tests' own plug-in libraries to.
inline std::filesystem::path testPluginDir()
{
    return TestSupport::buildDir() / "tests" / "plugins";
}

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
            return Platform::MessageBox::kAnswerOk;
        });
        Platform::DialogWindow::setTestHook([this](Platform::DialogWindow& dialog) {
            Platform::MessageBox::Request question;
            question.title = System::toUtf8String(dialog.getTitle());
            for (const Platform::DialogWindow::ControlInfo& control : dialog.controls()) {
                const std::string text = System::toUtf8String(control.text);
                if (control.className == L"Static" && !text.empty())
                    question.text += text + "\n";
                else if (control.className == L"Button" && control.id == 6)
                    question.yesText = text;
                else if (control.className == L"Button" && control.id == 2)
                    question.noText = text;
            }
            questions.push_back(question);
            const bool trust = trustDecision ? trustDecision(question) : trustAnswer;
            dialog.sendCommand(trust ? 6 : 2);
        });
    }
    ~PluginEnvironment()
    {
        Platform::DialogWindow::setTestHook({});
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
        std::filesystem::copy_file(testPluginDir() / built, target, std::filesystem::copy_options::overwrite_existing);
        return target.wstring();
    }
    static std::wstring built(const std::string& name) { return (testPluginDir() / name).wstring(); }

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

    // The trust questions asked, and the texts of the error boxes.
    std::vector<Platform::MessageBox::Request> trustQuestions() const { return questions; }
    std::vector<std::string> errorTexts() const
    {
        std::vector<std::string> found;
        for (const auto& box : boxes)
            found.push_back(box.text);
        return found;
    }

    TestSupport::TempFolder folder;
    TestSupport::LogCapture log;
    std::filesystem::path appData;
    std::filesystem::path plugins;
    std::filesystem::path callLog;
    std::vector<Platform::MessageBox::Request> boxes;
    std::vector<Platform::MessageBox::Request> questions;
    bool trustAnswer = true;
    // Answers each question instead of trustAnswer when set.
    std::function<bool(const Platform::MessageBox::Request& question)> trustDecision;

private:
    std::optional<std::string> oldDataHome_;
};

} // namespace PluginTest
