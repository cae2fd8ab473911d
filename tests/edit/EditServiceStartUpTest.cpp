// What the edit service does around start-up and shutdown: the project named
// on the command line, its hub callbacks and the application exception.
#include "edit/EditService.h"

#include "event/EventService.h"
#include "platform/MessageBox.h"
#include "system/FileName.h"
#include "system/Log.h"

#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;

// A private "%AppData%" and a quiet log while the test runs.
class EditStartUpTest : public ::testing::Test {
protected:
    EditStartUpTest()
    {
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            oldDataHome_ = old;
        ::setenv("XDG_DATA_HOME", (folder.path() / "xdg").c_str(), 1);
        System::FileName::clearVariableList();
        System::FileName::initializeVariableList(folder.makeFolder("install").wstring());
        data = System::FileName::getVariable(L"%AppData%");
        System::Log::setHandler([](const System::Log::Type&, const char*, const char*) {});
        Platform::MessageBox::setSink([this](const Platform::MessageBox::Request& request) {
            boxes.push_back(request);
            return Platform::MessageBox::kAnswerOk;
        });
    }
    ~EditStartUpTest() override
    {
        Platform::MessageBox::setSink(nullptr);
        System::Log::setHandler(nullptr);
        System::FileName::clearVariableList();
        if (oldDataHome_)
            ::setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

    TestSupport::TempFolder folder;
    std::filesystem::path data;
    std::vector<Platform::MessageBox::Request> boxes;

private:
    std::optional<std::string> oldDataHome_;
};

struct CommandLineCase {
    std::vector<std::wstring> arguments;
    std::wstring project;
};

class EditCommandLineTest : public EditStartUpTest, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(EditCommandLineTest, NamesTheLastProjectFileThatIsNoOption)
{
    Edit::EditService edit;
    edit.setCommandLine(GetParam().arguments);
    EXPECT_EQ(edit.processCommandLine(), GetParam().project);
}

INSTANTIATE_TEST_SUITE_P(Arguments, EditCommandLineTest,
                         ::testing::Values(CommandLineCase{{}, L""}, CommandLineCase{{L"a.vop2"}, L"a.vop2"},
                                           CommandLineCase{{L"a.vop2", L"b.vop2"}, L"b.vop2"},
                                           CommandLineCase{{L"a.vop2", L"-b.vop2"}, L"a.vop2"},
                                           CommandLineCase{{L"UPPER.VOP2"}, L"UPPER.VOP2"},
                                           // An absolute path is a file here, not an option.
                                           CommandLineCase{{L"/home/u/film.vop2"}, L"/home/u/film.vop2"},
                                           CommandLineCase{{L"a.vop2x", L"a.vop", L"vop2", L""}, L""},
                                           // Returned as given; the variable is expanded only to look
                                           // at the extension.
                                           CommandLineCase{{L"%AppData%/resume.vop2"}, L"%AppData%/resume.vop2"}));

TEST_F(EditStartUpTest, EntersItsStartUpAndExitCallbacksWhenAHubExists)
{
    Event::EventService hub;
    std::vector<int> scenes;
    hub.add<Event::EventService::CurrentScene>([&](std::int32_t scene) { scenes.push_back(scene); });
    Edit::EditService edit;
    EXPECT_EQ(hub.size<Event::EventService::StartUp>(), 1u);
    EXPECT_EQ(hub.size<Event::EventService::Exit>(), 1u);

    // Without a project on the command line the scene listeners hear of the
    // current scene.
    hub.fire<Event::EventService::StartUp>();
    EXPECT_THAT(scenes, ElementsAre(0));

    // A missing project of the command line is reported by its path and
    // nothing opens; the scene listeners still hear of the current scene.
    edit.setCommandLine({L"x.vop2"});
    hub.fire<Event::EventService::StartUp>();
    EXPECT_THAT(scenes, ElementsAre(0, 0));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "指定のファイルが存在しません\n\nx.vop2");
    hub.fire<Event::EventService::Exit>();
}

TEST_F(EditStartUpTest, AStartThatOpensNothingStillShowsTheCurrentScene)
{
    Event::EventService hub;
    std::vector<int> scenes;
    hub.add<Event::EventService::CurrentScene>([&](std::int32_t scene) { scenes.push_back(scene); });
    Edit::EditService edit;
    // The resume file is asked for but none was written: nobody is told,
    // and the panes show scene 0.
    edit.getOptions().editResume = 1;
    hub.fire<Event::EventService::StartUp>();
    EXPECT_THAT(scenes, ElementsAre(0));
    EXPECT_TRUE(boxes.empty());

    // A command-line file that is no project is refused by its path.
    const std::filesystem::path note = folder.path() / "note.vop2";
    std::ofstream(note, std::ios::binary) << "note\nline 2\n";
    edit.setCommandLine({note.wstring()});
    hub.fire<Event::EventService::StartUp>();
    EXPECT_THAT(scenes, ElementsAre(0, 0));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "プロジェクトの読み込みに失敗しました\n\n" + note.string());
    EXPECT_TRUE(edit.getProject().path.empty());
    hub.fire<Event::EventService::Exit>();
}

TEST_F(EditStartUpTest, ApplicationExceptionShowsTheBoxAndDeletesTheResumeFile)
{
    const std::filesystem::path resume = data / "resume.vop2";
    std::ofstream(resume) << "[project]\r\n";
    Edit::EditService edit;
    EXPECT_FALSE(edit.hasApplicationException());

    edit.applicationException(std::runtime_error("broken"));

    EXPECT_TRUE(edit.hasApplicationException());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Vomira Skorva2 [2.0beta14] : Application Exception");
    EXPECT_EQ(boxes[0].text, "broken\n\nプロジェクトをバックアップしてアプリケーションを終了します");
    EXPECT_FALSE(std::filesystem::exists(resume));
}

} // namespace
