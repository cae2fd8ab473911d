// The edit service's scene deletion, cursor and custom cursor moves.

#include "undo/UndoFixture.h"

#include "platform/MessageBox.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace UndoTest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Field;

class EditServiceScenes : public UndoFixture {
protected:
    EditServiceScenes()
    {
        // The sink is static and captures this fixture, so the destructor has to remove it before
        // the fixture is gone. It reads answer at the time of each question, which lets a test
        // change the reply between two calls.
        Platform::MessageBox::setSink([this](const Platform::MessageBox::Request& request) {
            questions.push_back(request.text);
            EXPECT_EQ(request.title, "Vomira Skorva2");
            // Just the low byte, with the button and icon bits, is compared; higher style bits may
            // differ.
            EXPECT_EQ(request.style & 0xFFu, Platform::MessageBox::kOkCancel | Platform::MessageBox::kIconWarning);
            return answer;
        });
        hub.add<Event::EventService::CurrentScene>([this](std::int32_t id) { sceneIds.push_back(id); });
    }
    ~EditServiceScenes() override { Platform::MessageBox::setSink({}); }

    std::vector<std::string> questions;
    std::vector<std::int32_t> sceneIds;
    int answer = Platform::MessageBox::kAnswerOk;
};

TEST_F(EditServiceScenes, RootSceneIsNeverDeleted)
{
    createObject(0, 0, 9);
    // The scene holds an object, so it would lead to a question if it could be deleted at all. The
    // refusal comes first.
    edit.deleteScene(0);
    EXPECT_TRUE(questions.empty());
    EXPECT_NE(edit.getProject().getScene(0), nullptr);
    EXPECT_TRUE(sceneIds.empty());
}

TEST_F(EditServiceScenes, DeletingTheCurrentNonEmptySceneAsksAndSwitchesToTheRoot)
{
    TestSupport::LogCapture log;
    edit.updateScene(2);
    createObject(0, 0, 9);
    // Switching to scene 2 sends an event of its own, which must not mix with the one the deletion
    // sends.
    sceneIds.clear();
    edit.deleteScene(2);
    EXPECT_THAT(questions, ElementsAre("現在のシーンを削除しますか？"));
    EXPECT_EQ(edit.getCurrentSceneId(), 0);
    EXPECT_EQ(edit.getProject().getScene(2), nullptr);
    EXPECT_THAT(sceneIds, ElementsAre(0));
    EXPECT_THAT(log.lines(), Contains(Field(&TestSupport::LogCapture::Line::message, "delete scnene (2)")));
}

TEST_F(EditServiceScenes, DeletingAnotherNonEmptySceneAsksEvenWhenTheCurrentOneIsEmpty)
{
    edit.updateScene(3);
    createObject(0, 0, 9);
    edit.updateScene(0); // empty
    answer = Platform::MessageBox::kAnswerCancel;
    // Whether to ask depends on the scene being deleted, not on the current one, which is empty
    // here.
    edit.deleteScene(3);
    EXPECT_THAT(questions, ElementsAre("シーンを削除しますか？"));
    EXPECT_NE(edit.getProject().getScene(3), nullptr); // cancelled

    answer = Platform::MessageBox::kAnswerOk;
    sceneIds.clear();
    edit.deleteScene(3);
    EXPECT_EQ(edit.getProject().getScene(3), nullptr);
    // The event is sent even though scene 0 was already the current one.
    EXPECT_THAT(sceneIds, ElementsAre(0));
}

TEST_F(EditServiceScenes, EmptySceneIsDeletedWithoutAsking)
{
    createObject(0, 0, 9); // the current scene is not empty
    edit.getProject().getOrCreateScene(4);
    edit.deleteScene(4);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(edit.getProject().getScene(4), nullptr);
    EXPECT_EQ(edit.getCurrentSceneId(), 0);
}

class EditServiceCursor : public UndoFixture {
protected:
    EditServiceCursor()
    {
        createObject(0, 0, 299); // last end frame 299, 30/1 fps
        hub.add<Event::EventService::CursorFrame>([this](std::int32_t frame) { frames.push_back(frame); });
    }
    std::vector<std::int32_t> frames;
};

TEST_F(EditServiceCursor, SetFrameClampsToTheScene)
{
    edit.setFrame(-5);
    edit.setFrame(120);
    edit.setFrame(1000);
    // Each call sends one event, and it carries the clamped frame rather than the requested one.
    EXPECT_THAT(frames, ElementsAre(0, 120, 299));
    EXPECT_EQ(scene().cursorFrame, 299);
}

TEST_F(EditServiceCursor, CustomMovesByText)
{
    struct Case {
        const wchar_t* text;
        std::int32_t direction;
        std::int32_t moved;
    };
    // A number with f counts frames and a plain number seconds, at 30 frames each: 1.5 gives 45.
    // Text that does not parse completely, or a number too large, moves nothing; it is not clamped
    // to the last frame, which would show as a move of 199.
    for (const Case& c : {Case{L"5f", -1, -5}, Case{L"2", 1, 60}, Case{L"1.5", 1, 45}, Case{L"0.5", -1, -15},
                          Case{L"abc", 1, 0}, Case{L"5x", 1, 0}, Case{L"1.", 1, 0}, Case{L".5", 1, 0}, Case{L"", 1, 0},
                          Case{L"99999999999f", 1, 0}, Case{L"99999999999", 1, 0}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        // Every case starts at 100, and all expected targets lie within 0..299, so clamping cannot
        // hide a wrong distance.
        edit.setFrame(100);
        edit.moveFrameByText(c.text, c.direction);
        EXPECT_EQ(scene().cursorFrame, 100 + c.moved);
    }
}

TEST_F(EditServiceCursor, FocusFollowsTheCursorOnItsLayerWhenAsked)
{
    auto first = scene().getObjectAt(0, 0);
    std::shared_ptr<Edit::Object> second;
    {
        // Shorten the first object and put a second one after it.
        Edit::UpdateSection scope(edit);
        // The first object fills 0..299, so it has to end at 99 before another can stand at
        // 100..199. The layer is marked for sorting and is updated when the scope closes.
        first->end = 99;
        scene().getLayerSlot(0).sortNeeded = 1;
        second = scene().createObjectByEffect(ModelTest::kVideoInput, 0, 100, 199);
        scope.updateLayer = true;
    }
    edit.setFocusObject(first);
    edit.setFrame(150);
    EXPECT_EQ(scene().getFocusObject(), first); // option off
    edit.getOptions().moveFrameFollowFocusObject = 1;
    // The cursor already stands at 150, so it first returns to the first object; the next call is
    // then a real move onto the second one.
    edit.setFrame(10);
    edit.setFrame(150);
    EXPECT_EQ(scene().getFocusObject(), second);
}

} // namespace
} // namespace UndoTest
