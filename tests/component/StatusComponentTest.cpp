// The footer texts and the window's caption: each variable from a scene
// set up through the model, unknown names, the shipped templates, the title
// from the project path, and which hub lists refresh what.

#include "component/StatusComponent.h"
#include "edit/EditService.h"
#include "edit/Project.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "event/EventService.h"
#include "system/StringHelper.h"
#include "undo/UndoService.h"
#include "window/WindowService.h"

#include "control/ControlTestSupport.h"
#include "edit/ModelTestEffects.h"
#include "effect/RecordingEffectHost.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace StatusComponentTest {
namespace {

// Gives each test its own hub, undo, edit, window and status objects, while the services are built
// once for the suite. The members stand in order of construction, so the hub and the edit service
// exist before the constructor body creates the window and the status component.
class Status : public ::testing::Test {
protected:
    static void SetUpTestSuite() { services_ = new ControlTest::Services; }
    static void TearDownTestSuite()
    {
        delete services_;
        services_ = nullptr;
    }

    Status()
    {
        // The status component puts its texts into the window's footer and title, so the window is
        // created first and, in the destructor, released last.
        window = std::make_unique<Window::WindowService>();
        status = std::make_unique<Component::StatusComponent>();
    }
    ~Status() override
    {
        status.reset();
        window.reset();
    }

    Edit::Scene& scene() { return *edit.getCurrentScene(); }

    // An object from frame 0 to last on layer 0, so the scene's last frame
    // is last.
    void lastFrame(std::int32_t last)
    {
        // The edit takes effect within this section, which closes at the end of the function;
        // callers see the new last frame once it returns.
        Edit::UpdateSection scope(edit);
        scope.updateLayer = true;
        scope.scene->createObjectByEffect(ModelTest::kVideoInput, 0, 0, last);
    }

    std::wstring expanded(const std::wstring& text)
    {
        // Expansion works from what the last refresh picked up, so the refresh must come first for
        // values a test has just set on the scene.
        status->refresh();
        return status->expand(text);
    }

    ModelTest::QuietLog quiet;
    ModelTest::TestRegistry registry;
    EffectTest::RecordingEffectHost host;
    Event::EventService hub;
    Undo::UndoService undo;
    Edit::EditService edit;
    std::unique_ptr<Window::WindowService> window;
    std::unique_ptr<Component::StatusComponent> status;

private:
    static inline ControlTest::Services* services_ = nullptr;
};

TEST_F(Status, VariablesOfTheScene)
{
    EXPECT_EQ(expanded(L"{SceneName} {Resolution}"), scene().getName() + L" 1920x1080");
    EXPECT_EQ(scene().getName(), L"Root");

    scene().setVideoRate(30, 1);
    EXPECT_EQ(expanded(L"{FrameRate}"), L"30fps");
    // 30000/1001 is the configured "29.97", not 29.970029...
    scene().setVideoRate(30000, 1001);
    // At most the digits needed are shown: 29.97 keeps its decimals, while 30 and 24 have none.
    EXPECT_EQ(expanded(L"{FrameRate}"), L"29.97fps");
    scene().setVideoRate(24, 1);
    EXPECT_EQ(expanded(L"{FrameRate}"), L"24fps");

    scene().audioRate = 44100;
    // The rate is divided by 1000 without trailing zeros: 44100 gives 44.1, 48000 gives 48 and
    // 22050 gives 22.05.
    EXPECT_EQ(expanded(L"{SamplingRate}"), L"44.1khz");
    scene().audioRate = 48000;
    EXPECT_EQ(expanded(L"{SamplingRate}"), L"48khz");
    scene().audioRate = 22050;
    EXPECT_EQ(expanded(L"[{SamplingRate}]"), L"[22.05khz]");

    scene().setFrameSize(640, 360);
    EXPECT_EQ(expanded(L"{Resolution}"), L"640x360");
}

TEST_F(Status, VariablesOfTheCursor)
{
    scene().setVideoRate(30, 1);
    lastFrame(299);
    scene().cursorFrame = 0;
    // Frames are shown counting from 1: cursor frame 0 reads 1, and a last frame of 299 reads 300.
    EXPECT_EQ(expanded(L"{CurrentFrame}/{TotalFrame}"), L"1/300");
    scene().cursorFrame = 100;
    EXPECT_EQ(expanded(L"{CurrentTime}"), L"00:00:03.33");
    // The total time is the time of the last frame, not the length: 299 / 30 = 9.966..., cut to
    // 9.96. Counting 300 frames would give 10.00, and rounding would give 9.97.
    EXPECT_EQ(expanded(L"{CurrentTime} / {TotalTime}"), L"00:00:03.33 / 00:00:09.96");
    // Seconds in double precision: 90 frames at 30000/1001 are 3.003 s.
    scene().setVideoRate(30000, 1001);
    scene().cursorFrame = 90;
    EXPECT_EQ(expanded(L"{CurrentTime}"), L"00:00:03.00");
}

TEST_F(Status, UnknownNamesExpandToNothingWithOneWarningEach)
{
    // Refreshed before the capture starts, so that only the warnings of the explicit expansions
    // below are counted.
    status->refresh();
    TestSupport::LogCapture log;
    EXPECT_EQ(status->expand(L"a{Bogus}b"), L"ab");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    // Log types are compared by address, so the entry has to point at the warning type object
    // itself.
    EXPECT_EQ(lines[0].type, &System::Log::Type::warning);
    EXPECT_EQ(lines[0].function, "Component::StatusComponent::expandStatusVariable");
    EXPECT_EQ(lines[0].message, "invalid footer text variable. {Bogus}");
    // Names are matched exactly.
    log.clear();
    EXPECT_EQ(status->expand(L"{scenename}"), L"");
    EXPECT_EQ(log.lines().size(), 1u);
    log.clear();
    // The same unknown name warns again on a later expansion; a name already reported is not
    // remembered.
    status->expand(L"{Bogus}");
    EXPECT_EQ(log.lines().size(), 1u) << "one warning per expansion";
}

TEST_F(Status, ShippedTemplatesExpandWithoutWarnings)
{
    // These checks keep the test from passing on empty templates, which would also expand without
    // warnings or leftover braces.
    ASSERT_NE(status->getLeftTemplate().find(L"{SceneName}"), std::wstring::npos);
    ASSERT_NE(status->getRightTemplate().find(L"{CurrentFrame}"), std::wstring::npos);
    // Here the capture starts before the refresh, because the warnings of the refresh itself are
    // what is looked for.
    TestSupport::LogCapture log;
    status->refresh();
    for (const auto& line : log.lines())
        EXPECT_NE(line.type, &System::Log::Type::warning) << line.message;
    EXPECT_EQ(window->getFooter().leftText, status->getLeftText());
    EXPECT_EQ(window->getFooter().rightText, status->getRightText());
    EXPECT_NE(status->getLeftText().find(L"Root"), std::wstring::npos);
    // A brace left in the text would mean a variable that was not replaced.
    EXPECT_EQ(status->getLeftText().find(L'{'), std::wstring::npos);
    EXPECT_EQ(status->getRightText().find(L'{'), std::wstring::npos);
}

TEST_F(Status, TitleAndProjectNameFromTheProjectFile)
{
    struct Case {
        std::wstring path;
        std::wstring title;
        std::wstring projectName;
    };
    // The title is what follows the last slash, and the project name drops only the last
    // extension, so song.mix.vop2 becomes song.mix. A name that is all extension leaves an empty
    // project name, and a path with nothing after the slash gets the default title.
    const Case cases[] = {
        {L"/work/music/song.mix.vop2", L"song.mix.vop2", L"song.mix"},
        {L"/work/plain", L"plain", L"plain"},
        {L"/work/.vop2", L".vop2", L""},
        {L"", Window::WindowService::kDefaultTitle, L""},
        {L"/work/folder/", Window::WindowService::kDefaultTitle, L""},
    };
    for (const Case& c : cases) {
        edit.getProject().path = c.path;
        // Assigning the path tells nobody; the scene event is what makes the component read it
        // again.
        hub.fire<Event::EventService::CurrentScene>(0);
        EXPECT_EQ(window->title, c.title) << System::toUtf8String(c.path);
        EXPECT_EQ(window->getMainWindow().getTitle(), System::toUtf8String(c.title));
        EXPECT_EQ(status->expand(L"{ProjectName}"), c.projectName) << System::toUtf8String(c.path);
    }
}

TEST_F(Status, ACursorMoveRefreshesOnlyTheTimeTexts)
{
    // The project name and the frame share the left template, so one text shows which part a
    // cursor move renews and which it keeps.
    status->setTemplates(L"{ProjectName} {CurrentFrame}", L"{TotalFrame}");
    lastFrame(299);
    edit.getProject().path = L"/work/first.vop2";
    hub.fire<Event::EventService::CurrentScene>(0);
    ASSERT_EQ(window->title, L"first.vop2");
    EXPECT_EQ(window->getFooter().leftText, L"first 1");

    // The project is renamed without a scene switch: a cursor move leaves
    // the title and the project name alone and refreshes the time texts.
    edit.getProject().path = L"/work/second.vop2";
    edit.setFrame(41);
    EXPECT_EQ(window->title, L"first.vop2");
    EXPECT_EQ(window->getMainWindow().getTitle(), "first.vop2");
    // Frame 41 reads 42, while the name still comes from the path known at the last scene event.
    EXPECT_EQ(window->getFooter().leftText, L"first 42");
    EXPECT_EQ(window->getFooter().rightText, L"300");

    // An edit that moves the last frame refreshes the total with the cursor
    // where it is.
    {
        Edit::UpdateSection scope(edit);
        scope.updateLayer = true;
        // This edit also asks for object notification, which lastFrame() does not, since the
        // footer has to follow without an explicit refresh.
        scope.notifyObject = true;
        // Layer 1 is used because lastFrame() already filled frames 0 to 299 of layer 0. The new
        // last frame of 499 reads 500.
        scope.scene->createObjectByEffect(ModelTest::kVideoInput, 1, 0, 499);
    }
    EXPECT_EQ(window->getFooter().rightText, L"500");
    EXPECT_EQ(window->getFooter().leftText, L"first 42");

    // Unchanged cursor and last frame: nothing is expanded again.
    status->setTemplates(L"{Bogus}", L"");
    // The unknown name serves as a probe: each expansion of the left template logs one warning.
    // The capture begins after setTemplates(), so nothing logged there counts.
    TestSupport::LogCapture log;
    hub.fire<Event::EventService::CursorFrame>(41);
    EXPECT_TRUE(log.lines().empty());
    // A frame other than the last one seen expands the texts again; the empty right template adds
    // no warning, so the count is one.
    hub.fire<Event::EventService::CursorFrame>(42);
    EXPECT_EQ(log.lines().size(), 1u);
}

} // namespace
} // namespace StatusComponentTest
