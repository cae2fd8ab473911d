#pragma once

// The services around a project's life cycle, made in start-up order
// (settings, registry, hub, undo, edit) over private install and data
// folders, with the process's application object so timers can be set and
// posted errors reach the message-box sink once the loop runs.

#include "edit/EditService.h"
#include "edit/ModelTestEffects.h"
#include "edit/UpdateSection.h"
#include "effect/EffectItemFile.h"
#include "effect/RecordingEffectHost.h"
#include "event/EventService.h"
#include "event/MainLoopSupport.h"
#include "setting/SettingService.h"
#include "setting/SettingTestEnvironment.h"
#include "support/LogCapture.h"
#include "system/StringHelper.h"
#include "undo/UndoService.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace LifeCycleTest {

inline const wchar_t* const kFileInput = L"テスト画像ファイル";

// An input with a file item, so the repair of moved projects shows.
class FileInput : public Effect::EffectBase {
public:
    FileInput() : EffectBase(kFileInput, Effect::EffectType::Input, 1) { objectClass = 1; }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<FileInput>(); }
    Effect::EffectItemFile file{items, L"file", Effect::EffectItemFile::kAllFileFilter, L""};
};

inline std::string readBytes(const std::filesystem::path& path)
{
    return SettingTest::SettingEnvironment::readFile(path);
}

class LifeCycleFixture : public ::testing::Test {
protected:
    LifeCycleFixture()
    {
        registry.registry.registerEffect<FileInput>();
        Platform::MessageBox::setSink([this](const Platform::MessageBox::Request& request) {
            boxes.push_back(request);
            return answer;
        });
        backupFolder = System::FileName::getVariable(L"%Backup%");
        environment.root.makeFolder("work");
        edit.emplace();
    }
    ~LifeCycleFixture() override
    {
        edit.reset();
        // Errors posted and not looked at must not reach the next test.
        Platform::MainDispatcher::post([] { Platform::MainDispatcher::postQuit(0); });
        MainLoopTest::runMainLoop(std::chrono::seconds(60));
        MainLoopTest::installUnexpectedBoxSink();
    }

    std::filesystem::path at(const std::string& relative) const { return environment.root.path() / relative; }
    static std::wstring wide(const std::filesystem::path& path) { return path.wstring(); }

    // A project file holding scene 0 at the given size and storing path
    // stored as its own.
    static void writeProject(const std::filesystem::path& file, const std::wstring& stored, std::int32_t width = 640)
    {
        std::filesystem::create_directories(file.parent_path());
        Edit::Project project;
        project.path = stored;
        project.getOrCreateScene(0)->setFrameSize(width, 360);
        project.saveIniFile(file.wstring());
    }

    // One undoable change: an object placed on layer 0.
    std::shared_ptr<Edit::Object> makeChange()
    {
        Edit::UpdateSection scope(*edit);
        scope.beginUndo();
        auto object = edit->getCurrentScene()->createObjectByEffect(ModelTest::kVideoInput, 0, 0, 9);
        undo.pushObjectCreate(object);
        scope.updateLayer = true;
        return object;
    }

    // Lets the main loop show what was posted to it.
    void showPostedErrors()
    {
        Platform::MainDispatcher::post([] { Platform::MainDispatcher::postQuit(0); });
        ASSERT_EQ(MainLoopTest::runMainLoop(std::chrono::seconds(60)), 0);
    }

    std::vector<std::string> boxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : boxes)
            texts.push_back(box.text);
        return texts;
    }

    std::vector<std::string> logMessages(const std::string& function) const
    {
        std::vector<std::string> messages;
        for (const auto& line : log.lines())
            if (line.function == function)
                messages.push_back(line.message);
        return messages;
    }

    // Whether the folder refuses new files for this user (root writes
    // everywhere, so a read-only folder proves nothing then).
    static bool refusesWrites(const std::filesystem::path& folder) { return ::access(folder.c_str(), W_OK) != 0; }

    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    Setting::SettingService setting{metrics};
    TestSupport::LogCapture log;
    ModelTest::TestRegistry registry;
    EffectTest::RecordingEffectHost host;
    Event::EventService hub;
    Undo::UndoService undo;
    std::optional<Edit::EditService> edit;

    std::filesystem::path backupFolder;
    std::vector<Platform::MessageBox::Request> boxes;
    int answer = Platform::MessageBox::kAnswerOk;
};

} // namespace LifeCycleTest
