// The section, gap, empty-frame and length commands, object creation,
// groups, the enable and lock marks, control layer ranges and the cursor
// moves between section points: each edit is one undo step, logged first.

#include "dialog/FrameLengthDialog.h"
#include "edit/EditCommand.h"
#include "edit/EffectManager.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/MovementBase.h"
#include "plugin/io/InputFile.h"
#include "plugin/io/InputPlugin.h"
#include "plugin/io/InputService.h"
#include "undo/UndoFixture.h"

#include "support/LogCapture.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"
#include "window/WindowMouse.h"

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace UndoTest {
namespace {

using Edit::EditCommand;
using ::testing::ElementsAre;
using Span = std::pair<std::int32_t, std::int32_t>;

// Base for the command tests. It answers the frame length dialog from "answer", keeps the titles
// and start values that the dialog was given, and captures the log, so a test can compare the
// edit, its log line and the number of undo steps.
class SectionCommands : public UndoFixture {
protected:
    SectionCommands()
    {
        // The handler is static and captures this fixture, so the destructor has to remove it.
        // Otherwise a later dialog would call into a destroyed object.
        Dialog::FrameLengthDialog::setHandler([this](Dialog::FrameLengthDialog& dialog) {
            dialogTitles.push_back(dialog.title);
            dialogStarts.push_back(dialog.frames);
            // No answer stands for a cancelled dialog. The title and start value were recorded
            // before this, so they can be checked for a cancelled dialog too.
            if (!answer)
                return false;
            dialog.frames = *answer;
            return true;
        });
    }
    ~SectionCommands() override { Dialog::FrameLengthDialog::setHandler({}); }

    // Returns the start and end of the objects on one layer, both frames inclusive. Objects in the
    // layer's list that carry another layer index are left out, and sorting makes the result
    // independent of the order in the list.
    std::vector<Span> spans(std::int32_t layer)
    {
        std::vector<Span> result;
        for (const auto& object : scene().getLayerObjects(layer))
            if (object->layerIndex == layer)
                result.emplace_back(object->start, object->end);
        std::sort(result.begin(), result.end());
        return result;
    }
    // Returns the messages of the commands themselves: info lines whose function name begins with
    // "Edit::EditCommand::". Warnings, errors and lines of other classes are filtered out, so
    // tests can compare the whole list.
    std::vector<std::string> commandLines()
    {
        std::vector<std::string> result;
        for (const auto& line : log.lines())
            if (line.type == &System::Log::Type::info && line.function.rfind("Edit::EditCommand::", 0) == 0)
                result.push_back(line.message);
        return result;
    }
    // Looks for part of a message at a given level, for lines that commandLines() leaves out.
    // Levels are compared by address, so the type has to be the shared object itself and not a
    // copy.
    bool logged(const System::Log::Type& type, const std::string& text)
    {
        for (const auto& line : log.lines())
            if (line.type == &type && line.message.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Creates an object and adds its section points. Offsets count from the start of the object
    // while addSection takes a scene frame, so start 10 with offset 30 adds the point at frame 40.
    std::shared_ptr<Edit::Object> createWithSections(std::int32_t layer, std::int32_t start, std::int32_t end,
                                                     std::vector<std::int32_t> offsets)
    {
        auto object = createObject(layer, start, end);
        // The scope is used without beginUndo. Tests that count undo steps read the count after
        // this setup and compare with it.
        Edit::UpdateSection scope(edit);
        for (std::int32_t offset : offsets)
            object->addSection(start + offset, nullptr);
        return object;
    }
    void select(const std::shared_ptr<Edit::Object>& object) { scene().selection.pushSelectObject(object); }
    void focus(const std::shared_ptr<Edit::Object>& object) { scene().setFocusObject(object); }
    std::size_t undoSteps() { return scene().undoHistory.groups.size(); }

    TestSupport::LogCapture log;
    std::optional<std::int32_t> answer;
    std::vector<std::wstring> dialogTitles;
    std::vector<std::int32_t> dialogStarts;
};

// ---- section points ----

TEST_F(SectionCommands, DeleteSectionAtAFrameRemovesOnlyAnExistingPoint)
{
    // Points exist at offsets 30 and 60 only, so frame 31 is a near miss. It changes nothing and
    // makes no undo step, yet the command is logged, as the log line is written before the point
    // is looked up.
    const auto object = createWithSections(0, 0, 99, {30, 60});
    focus(object);
    const std::size_t before = undoSteps();
    EditCommand::deleteSection(31);
    EXPECT_THAT(object->sectionOffsets, ElementsAre(30, 60));
    EXPECT_EQ(undoSteps(), before);

    EditCommand::deleteSection(30);
    EXPECT_THAT(object->sectionOffsets, ElementsAre(60));
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_THAT(commandLines(), ElementsAre("delete section frame=31 num=1", "delete section frame=30 num=1"));
    undo.undo();
    EXPECT_THAT(object->sectionOffsets, ElementsAre(30, 60));
}

TEST_F(SectionCommands, DeleteSectionOfAnObjectLogsItsStartAndIgnoresABadIndex)
{
    const auto object = createWithSections(2, 10, 109, {30, 60});
    // Section 0 begins at the start of the object, so section 2 begins at the second point.
    // Deleting it removes offset 60 and joins it to section 1.
    EditCommand::deleteSection(object, 2);
    EXPECT_THAT(object->sectionOffsets, ElementsAre(30));
    const std::size_t after = undoSteps();
    // The object now has sections 0 and 1. Index 5 is logged like a valid one but changes nothing
    // and makes no undo step.
    EditCommand::deleteSection(object, 5);
    EXPECT_THAT(object->sectionOffsets, ElementsAre(30));
    EXPECT_EQ(undoSteps(), after);
    EXPECT_THAT(commandLines(),
                ElementsAre("delete section layer=2 frame=10 section=2", "delete section layer=2 frame=10 section=5"));
}

TEST_F(SectionCommands, AddSectionAtAnExistingPointObjectFormMovesOnFrameFormSkips)
{
    const auto object = createWithSections(0, 0, 99, {30});
    focus(object);
    const std::size_t before = undoSteps();
    // The frame form finds a point already at 30 and leaves the object alone.
    EditCommand::createSection(30);
    EXPECT_THAT(object->sectionOffsets, ElementsAre(30));
    EXPECT_EQ(undoSteps(), before);

    // The object form does not give up on the taken frame 30 but goes on to the next free one, 31.
    EditCommand::createSection(object, 30);
    EXPECT_THAT(object->sectionOffsets, ElementsAre(30, 31));
    EditCommand::createSection(50);
    EXPECT_THAT(object->sectionOffsets, ElementsAre(30, 31, 50));
    // Three calls were logged but only two changed something, so two undo calls lead back to the
    // single point.
    EXPECT_EQ(undoSteps(), before + 2);
    EXPECT_THAT(commandLines(), ElementsAre("create section frame=30 num=1", "create section layer=0 frame=30",
                                            "create section frame=50 num=1"));
    undo.undo();
    undo.undo();
    EXPECT_THAT(object->sectionOffsets, ElementsAre(30));
}

// ---- gaps and empty frames ----

TEST_F(SectionCommands, LeftGapMovesTheTargetAndEveryLaterObjectOfItsLayer)
{
    // The neighbour ends at 39 and the target starts at 50, which leaves a gap of 10 frames. The
    // target and the object behind it both move by 10, so the distance between them is kept.
    createObject(0, 30, 39);
    const auto target = createObject(0, 50, 59);
    createObject(0, 70, 79);
    // Lies on another layer, at a frame the move passes over, and has to stay where it is.
    createObject(1, 60, 69);
    focus(target);
    EditCommand::removeObjectLeftGap();
    EXPECT_THAT(spans(0), ElementsAre(Span{30, 39}, Span{40, 49}, Span{60, 69}));
    EXPECT_THAT(spans(1), ElementsAre(Span{60, 69}));
    EXPECT_THAT(commandLines(), ElementsAre("remove left gap num=1"));
    undo.undo();
    EXPECT_THAT(spans(0), ElementsAre(Span{30, 39}, Span{50, 59}, Span{70, 79}));
}

TEST_F(SectionCommands, LeftGapCases)
{
    // A first object starting at 20 moves to 0.
    const auto first = createObject(0, 20, 29);
    focus(first);
    EditCommand::removeObjectLeftGap();
    EXPECT_THAT(spans(0), ElementsAre(Span{0, 9}));

    // Two targets with gaps of 5 and 7: objects after the second gap move by 12.
    createObject(1, 0, 9);
    const auto a = createObject(1, 15, 24);
    const auto b = createObject(1, 32, 41);
    createObject(1, 50, 59);
    select(a);
    select(b);
    // The first target moves from 15 to 10. The second closes its own gap on top of that and goes
    // from 32 to 20, and the last object goes from 50 to 38.
    EditCommand::removeObjectLeftGap();
    EXPECT_THAT(spans(1), ElementsAre(Span{0, 9}, Span{10, 19}, Span{20, 29}, Span{38, 47}));
    EXPECT_TRUE(scene().selection.objects.empty());

    // An adjacent neighbour leaves no gap and no undo step.
    const std::size_t before = undoSteps();
    // The command emptied the selection, so the focus object now gives the target. It starts at
    // 20, directly behind the object that ends at 19.
    focus(b);
    EditCommand::removeObjectLeftGap();
    EXPECT_EQ(undoSteps(), before);
}

TEST_F(SectionCommands, EmptyFramesMoveObjectsStartingAtOrAfterTheFrameOnEveryLayer)
{
    // Covers frame 100 but starts before it, so it is neither moved, split nor stretched. Only the
    // start of an object decides.
    createObject(0, 90, 110);
    createObject(0, 111, 120);
    createObject(1, 100, 109);
    // Ends on the last frame before the insertion point and stays, while the next object on this
    // layer moves by 10.
    createObject(3, 50, 99);
    createObject(3, 200, 209);
    answer = 10;
    EditCommand::insertNullFrame(100);
    EXPECT_THAT(dialogTitles, ElementsAre(L"空のフレームを挿入"));
    EXPECT_THAT(dialogStarts, ElementsAre(0));
    EXPECT_THAT(spans(0), ElementsAre(Span{90, 110}, Span{121, 130}));
    EXPECT_THAT(spans(1), ElementsAre(Span{110, 119}));
    EXPECT_THAT(spans(3), ElementsAre(Span{50, 99}, Span{210, 219}));
    EXPECT_THAT(commandLines(), ElementsAre("insert null frame length=10"));
    undo.undo();
    EXPECT_THAT(spans(1), ElementsAre(Span{100, 109}));
}

TEST_F(SectionCommands, EmptyFramesCancelledZeroOrPastTheLastFrameChangeNothing)
{
    createObject(0, 100, 109);
    const auto far = createObject(1, 2147483000, 2147483600);
    const std::size_t before = undoSteps();
    // Neither a cancelled dialog nor a length of 0 gets as far as the log line of the command.
    answer.reset();
    EditCommand::insertNullFrame(0);
    answer = 0;
    EditCommand::insertNullFrame(0);
    EXPECT_TRUE(commandLines().empty());
    // 2000000000 is a valid dialog value, but would carry 2147483600 far
    // past the 32-bit frame range.
    answer = 2000000000;
    EditCommand::insertNullFrame(0);
    EXPECT_TRUE(commandLines().empty());
    // The refusal is logged as a warning in place of the command line, and it covers the whole
    // edit: the object on layer 0 would still fit after the move but stays put as well.
    EXPECT_TRUE(logged(System::Log::Type::warning, "insert null frame length=2000000000"));
    EXPECT_EQ(far->end, 2147483600);
    EXPECT_THAT(spans(0), ElementsAre(Span{100, 109}));
    EXPECT_EQ(undoSteps(), before);
}

// ---- lengths ----

TEST_F(SectionCommands, ObjectLengthStretchesEveryTargetAndStopsBeforeTheNext)
{
    const auto a = createObject(0, 0, 9);
    const auto b = createObject(1, 0, 19);
    // Limits the object before it: 50 frames from 0 would end at 49, but the next object starts at
    // 30, so the end stops at 29.
    createObject(1, 30, 39);
    select(a);
    select(b);
    answer = 50;
    EditCommand::changeObjectLength();
    EXPECT_THAT(dialogTitles, ElementsAre(L"オブジェクトの長さを変更"));
    // The dialog starts with the length of the first target, frames 0 to 9, which is 10 as both
    // ends count.
    EXPECT_THAT(dialogStarts, ElementsAre(10));
    EXPECT_THAT(spans(0), ElementsAre(Span{0, 49}));
    EXPECT_THAT(spans(1), ElementsAre(Span{0, 29}, Span{30, 39}));
    EXPECT_THAT(commandLines(), ElementsAre("change object length num=2 length=50"));

    // 0 counts as 1: an object without sections becomes two frames long.
    answer = 0;
    scene().selection.clear();
    focus(a);
    EditCommand::changeObjectLength();
    EXPECT_THAT(spans(0), ElementsAre(Span{0, 1}));
    undo.undo();
    EXPECT_THAT(spans(0), ElementsAre(Span{0, 49}));
}

TEST_F(SectionCommands, ObjectLengthPastTheLastFrameIsRefused)
{
    const auto object = createObject(0, 2000000000, 2000000009);
    focus(object);
    // No object follows that could limit the length, and start plus length comes to 4000000000,
    // past the 32-bit maximum of 2147483647. The edit is refused as a whole and only a warning is
    // logged.
    answer = 2000000000;
    const std::size_t before = undoSteps();
    EditCommand::changeObjectLength();
    EXPECT_EQ(object->end, 2000000009);
    EXPECT_EQ(undoSteps(), before);
    EXPECT_TRUE(logged(System::Log::Type::warning, "change object length length=2000000000"));
    EXPECT_TRUE(commandLines().empty());
}

TEST_F(SectionCommands, SectionLengthShowsTheSpanAndMovesLaterPoints)
{
    const auto object = createWithSections(0, 0, 99, {30, 60});
    answer.reset();
    EditCommand::changeSectionLength(object, 2);
    // The last section is shown as the distance from its point to the last frame of the object, 99
    // - 60 = 39.
    EXPECT_THAT(dialogStarts, ElementsAre(39));
    // Two points make sections 0 to 2, so index 3 does not exist and the dialog is not opened at
    // all.
    EditCommand::changeSectionLength(object, 3);
    EXPECT_EQ(dialogStarts.size(), 1u);

    answer = 20;
    // Section 1 runs from 30 to 60. Shortening it to 20 pulls the next point and the end of the
    // object back by 10 each, so the section behind it keeps its length.
    EditCommand::changeSectionLength(object, 1);
    EXPECT_THAT(object->sectionOffsets, ElementsAre(30, 50));
    EXPECT_EQ(object->end, 89);
    EXPECT_THAT(commandLines(), ElementsAre("change section length section=1 length=20"));
    undo.undo();
    EXPECT_THAT(object->sectionOffsets, ElementsAre(30, 60));
    EXPECT_EQ(object->end, 99);
}

// ---- object creation ----

TEST_F(SectionCommands, CreateObjectPlacesAfterTheObjectsItMeets)
{
    struct Case {
        std::vector<Span> existing;
        std::int32_t frame;
        Span expected;
    };
    // A new object is 81 frames long when nothing is in its way, as 7 to 87 shows. In the first
    // case it starts behind the object it meets, at 50, and is cut to end before the one at 100.
    // In the second it has to pass two adjacent objects and starts at 20.
    const Case cases[] = {
        {{{0, 49}, {100, 199}}, 10, {50, 99}},
        {{{0, 9}, {10, 19}}, 5, {20, 100}},
        {{}, 7, {7, 87}},
    };
    // Each case gets a layer of its own, so the objects of earlier cases are not met.
    std::int32_t layer = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(layer);
        for (const Span& span : test.existing)
            createObject(layer, span.first, span.second);
        const std::size_t before = undoSteps();
        const auto made = EditCommand::createObject(ModelTest::kVideoInput, layer, test.frame, {});
        ASSERT_TRUE(made);
        EXPECT_EQ(Span(made->start, made->end), test.expected);
        EXPECT_EQ(scene().getFocusObject(), made);
        EXPECT_EQ(undoSteps(), before + 1);
        ++layer;
    }
    // The log line holds the requested frame 10 and not the final start 50, because it is written
    // before the object is placed.
    EXPECT_EQ(commandLines().front(), "create object [テスト映像] layer=0 frame=10");
}

TEST_F(SectionCommands, CreateObjectOfAnUnknownNameThrowsAndLeavesNothing)
{
    // The exception must not leave a half-made object on the layer or in the focus.
    EXPECT_THROW(EditCommand::createObject(L"無い効果", 0, 0, {}), std::exception);
    EXPECT_TRUE(spans(0).empty());
    EXPECT_FALSE(scene().getFocusObject());
}

TEST_F(SectionCommands, SceneFromFileNamesAndSizesTheScene)
{
    TestSupport::TempFolder folder;
    std::vector<Edit::EditService::SceneValues> proposals;
    // Stands in for the scene dialog: it records the values the command proposes and declines
    // them, so that only the proposals are tested here.
    edit.setDialogs([&](const std::wstring&, Edit::EditService::SceneValues& values) {
        proposals.push_back(values);
        return false;
    });
    const std::filesystem::path svg = folder.path() / "figure.v1.svg";
    // The stream is a temporary and is closed at the end of this statement, so the file is
    // complete before the command reads it.
    std::ofstream(svg)
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10"/></svg>)";
    EditCommand::createSceneFromFile(svg.wstring());
    ASSERT_EQ(proposals.size(), 1u);
    // Only the last extension is removed, so a dot inside the name is kept.
    EXPECT_EQ(proposals[0].name, L"figure.v1");
    // The size written in the SVG, 10 x 10, is not used: a figure is proposed at 256 x 256.
    EXPECT_EQ(proposals[0].width, 256);
    EXPECT_EQ(proposals[0].height, 256);

    // Sets the media information that the host reports. The path below need not exist, as size,
    // frame rate and audio rate come from here.
    host.mediaFile = Effect::MediaFileInfo{true, true, 640, 360, 24000, 1001, 48000, 10};
    EditCommand::createSceneFromFile(L"/any/folder/clip.txt");
    ASSERT_EQ(proposals.size(), 2u);
    EXPECT_EQ(proposals[1].name, L"clip");
    EXPECT_EQ(proposals[1].width, 640);
    EXPECT_EQ(proposals[1].rate, 24000);
    EXPECT_EQ(proposals[1].scale, 1001);
    EXPECT_EQ(proposals[1].audioRate, 48000);
    // Declined: no scene and no object.
    EXPECT_EQ(edit.getProject().getSceneCount(), 1u);
    EXPECT_TRUE(spans(0).empty());
}

TEST_F(SectionCommands, AcceptedSceneFromFileGetsTheInputObjectAtItsStart)
{
    TestSupport::TempFolder folder;
    // Accepts the proposed values unchanged.
    edit.setDialogs([](const std::wstring&, Edit::EditService::SceneValues&) { return true; });
    const std::filesystem::path svg = folder.path() / "mark.svg";
    std::ofstream(svg)
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10"/></svg>)";
    EditCommand::createSceneFromFile(svg.wstring());
    ASSERT_EQ(edit.getProject().getSceneCount(), 2u);
    // The new scene has become the current one, so scene() below means the new scene and no longer
    // the first.
    EXPECT_NE(edit.getCurrentSceneId(), 0);
    EXPECT_EQ(scene().getName(), L"mark");
    EXPECT_EQ(scene().getFrameWidth(), 256);
    ASSERT_THAT(spans(0).size(), 1u);
    EXPECT_EQ(spans(0).front().first, 0);
    const auto& made = scene().getFocusObject();
    ASSERT_TRUE(made);
    EXPECT_STREQ(made->effects.front()->name, L"図形");
}

// A reader that claims ".mp4" and opens one two-second 30 fps clip with
// sound: enough for the drop to tell the file's kind and the video input to
// fit its object.
class FakeMp4Reader : public Plugin::InputPlugin {
public:
    // The filter text holds zero characters between its parts, so its length is passed explicitly.
    // Without the count the string would end at the first zero and lose the "*.mp4" pattern.
    FakeMp4Reader() : InputPlugin(L"FakeMp4", std::wstring(L"Mp4File (*.mp4)\0*.mp4\0", 22), kVideo | kAudio) {}
    std::shared_ptr<Plugin::InputFile> open(const std::wstring& path, std::int32_t) override
    {
        // Any other path gives null although its extension is claimed. This lets a test tell a
        // known file type apart from a file that can be opened.
        if (path != L"/any/folder/clip.mp4")
            return nullptr;
        auto file = std::make_shared<Plugin::InputFile>();
        file->streamFlags = Plugin::InputFile::kVideo | Plugin::InputFile::kAudio;
        // Picture and sound agree on two seconds: 60 frames at 30/1 and 96000 samples at 48000 per
        // second.
        file->frameCount = 60;
        file->rate = 30;
        file->scale = 1;
        file->width = 320;
        file->height = 240;
        file->sampleCount = 96000;
        file->sampleRate = 48000;
        file->channelCount = 2;
        return file;
    }
};

TEST_F(SectionCommands, DroppedMovieFileBecomesASceneWithTheVideoInput)
{
    Plugin::InputService input;
    input.registerReader(std::make_shared<FakeMp4Reader>());
    // Called after the reader is registered, so that the list of known extensions takes in ".mp4".
    input.updateExtTypeList();
    std::vector<Edit::EditService::SceneValues> proposals;
    bool accept = true;
    edit.setDialogs([&](const std::wstring&, Edit::EditService::SceneValues& values) {
        proposals.push_back(values);
        return accept;
    });
    // The host reports valid media information for both paths below, so the refusal of the first
    // can only come from the reader that does not open it.
    host.mediaFile = Effect::MediaFileInfo{true, true, 320, 240, 30, 1, 48000, 2};

    // An unreadable file of the same kind is refused before any proposal.
    EditCommand::createSceneFromFile(L"/any/folder/other.mp4");
    EXPECT_TRUE(proposals.empty());
    EXPECT_EQ(edit.getProject().getSceneCount(), 1u);
    EXPECT_TRUE(logged(System::Log::Type::error, "このファイルには対応していません"));

    EditCommand::createSceneFromFile(L"/any/folder/clip.mp4");
    ASSERT_EQ(proposals.size(), 1u);
    EXPECT_EQ(proposals[0].name, L"clip");
    ASSERT_EQ(edit.getProject().getSceneCount(), 2u);
    const auto& made = scene().getFocusObject();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->effects.front()->name, std::wstring(L"動画ファイル"));
    // Item event 2 handed the path over and fitted the object to the clip.
    const auto* file = static_cast<Effect::EffectItemFile*>(made->effects.front()->findItem(L"ファイル"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path, L"/any/folder/clip.mp4");
    // Both ends count towards the length, and it equals the frame count given by the reader. The
    // 81 frames of an object without a file would show that the fitting did not happen.
    EXPECT_EQ(made->end - made->start + 1, 60);
}

TEST_F(SectionCommands, UnreadableOrUnstorableFilesAreRefused)
{
    int asked = 0;
    edit.setDialogs([&](const std::wstring&, Edit::EditService::SceneValues&) {
        ++asked;
        return true;
    });
    // Without media information from the host the first file cannot be read. The information set
    // afterwards is valid, so the other two are refused for their paths: one contains a line
    // break, the other has an unknown extension.
    host.mediaFile.reset();
    EditCommand::createSceneFromFile(L"/tmp/unreadable.txt");
    host.mediaFile = Effect::MediaFileInfo{true, false, 64, 64, 30, 1, 0, 1};
    EditCommand::createSceneFromFile(L"/tmp/line\nbreak.txt");
    EditCommand::createSceneFromFile(L"/tmp/unknown.xyz");
    EXPECT_EQ(asked, 0);
    int errors = 0;
    for (const auto& line : log.lines())
        if (line.message.find("このファイルには対応していません") != std::string::npos)
            ++errors;
    // Each refused file gives one message, and the scene dialog is not reached for any of them.
    EXPECT_EQ(errors, 3);
}

// ---- groups, enable, lock ----

TEST_F(SectionCommands, GroupNeedsTwoSelectedAndUngroupAlwaysLogs)
{
    const auto a = createObject(0, 0, 9);
    const auto b = createObject(1, 0, 9);
    select(a);
    const std::size_t before = undoSteps();
    // With a single object selected the command returns without a group, an undo step or a log
    // line. The list below starts with the call for two objects.
    EditCommand::setGroup();
    EXPECT_FALSE(a->group);
    select(b);
    EditCommand::setGroup();
    ASSERT_TRUE(a->group);
    EXPECT_EQ(a->group, b->group);
    EXPECT_EQ(undoSteps(), before + 1);

    scene().selection.clear();
    // Ungrouping with nothing selected is logged but makes no undo step.
    EditCommand::clearGroup();
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_THAT(commandLines(), ElementsAre("set group object num=2", "clear group object"));
    select(b);
    // Only the selected object leaves the group. The other keeps its group, so undo can bring both
    // together again.
    EditCommand::clearGroup();
    EXPECT_FALSE(b->group);
    EXPECT_TRUE(a->group);
    undo.undo();
    EXPECT_EQ(a->group, b->group);
}

TEST_F(SectionCommands, DisableSwitchesAFilterChainWholeAndANormalObjectByItsInput)
{
    const auto normal = createObject(0, 0, 9);
    std::shared_ptr<Edit::Object> filter;
    {
        Edit::UpdateSection scope(edit);
        // The undo step is opened before the object is made, and the creation is recorded once the
        // chain is complete, so the object with its second effect is one step.
        scope.beginUndo();
        filter = scene().createObjectByEffect(ModelTest::kVideoFilter, 1, 0, 9);
        Edit::EffectManager::addEffectByName(*filter, ModelTest::kAnyFilter, filter->effects.back());
        undo.pushObjectCreate(filter);
        scope.updateLayer = true;
    }
    // Both chains need a second effect, as otherwise the different treatment below could not be
    // seen.
    ASSERT_GE(filter->effects.size(), 2u);
    ASSERT_GE(normal->effects.size(), 2u);
    EditCommand::setEnableObject({normal, filter}, false);
    // The normal object is switched by its first effect alone, and the effects behind it keep
    // their own state. The filter object has all its effects switched.
    EXPECT_TRUE(normal->effects[0]->disable);
    EXPECT_FALSE(normal->effects[1]->disable);
    for (const auto& effect : filter->effects)
        EXPECT_TRUE(effect->disable);
    EXPECT_THAT(commandLines(), ElementsAre("set enable effect num=2 enable=0"));
    undo.undo();
    EXPECT_FALSE(normal->effects[0]->disable);

    // Unlike enabling, locking marks all the effects of a normal object too.
    EditCommand::setLockObject({normal}, true);
    for (const auto& effect : normal->effects)
        EXPECT_TRUE(effect->lock);
}

// A mouse target without behaviour of its own. The tests only set its Ctrl state, which the toggle
// commands read.
struct ClickTarget : Window::WindowMouse {};

TEST_F(SectionCommands, CtrlClickOnATargetAppliesToAllTargets)
{
    const auto a = createObject(0, 0, 9);
    const auto b = createObject(1, 0, 9);
    const auto other = createObject(2, 0, 9);
    select(a);
    select(b);
    ClickTarget click;
    click.ctrlKey = true;
    // The click is on a, but with Ctrl down and a among the selected objects the new state goes to
    // b as well.
    EditCommand::toggleEnableObject(a, false, &click);
    EXPECT_TRUE(a->effects[0]->disable);
    EXPECT_TRUE(b->effects[0]->disable);
    // Ctrl on an object outside the targets: that object alone.
    EditCommand::toggleLockObject(other, true, &click);
    EXPECT_TRUE(other->effects[0]->lock);
    EXPECT_FALSE(a->effects[0]->lock);
    // Without Ctrl: the clicked object alone.
    click.ctrlKey = false;
    // Both objects are still selected. Only the clicked one is enabled again, and a stays
    // disabled.
    EditCommand::toggleEnableObject(b, true, &click);
    EXPECT_FALSE(b->effects[0]->disable);
    EXPECT_TRUE(a->effects[0]->disable);
}

TEST_F(SectionCommands, LayerRangeReachesDownToTheHighestSelectedLayer)
{
    std::vector<std::shared_ptr<Edit::Object>> controls;
    {
        Edit::UpdateSection scope(edit);
        scope.beginUndo();
        // Both controls are recorded under the one beginUndo above, so together they are one step.
        for (std::int32_t layer : {1, 3}) {
            controls.push_back(scene().createObjectByEffect(ModelTest::kCameraControl, layer, 0, 9));
            undo.pushObjectCreate(controls.back());
        }
        scope.updateLayer = true;
    }
    const auto low = createObject(7, 0, 9);
    for (const auto& control : controls)
        select(control);
    // No control itself, but its layer 7 is the highest number selected and so sets how far the
    // ranges reach.
    select(low);
    EditCommand::adjustLayerRange();
    ASSERT_TRUE(controls[0]->effects.front()->getLayerRange());
    // The range counts the layers below the control: 7 - 1 = 6 for the first and 7 - 3 = 4 for the
    // second.
    EXPECT_EQ(controls[0]->effects.front()->getLayerRange()->value, 6);
    EXPECT_EQ(controls[1]->effects.front()->getLayerRange()->value, 4);
    undo.undo();
    EXPECT_NE(controls[0]->effects.front()->getLayerRange()->value, 6);
}

// ---- movements ----

inline const wchar_t* const kPairInput = L"テスト座標";

// An input whose X and Y form one number group.
class PairInput : public Effect::EffectBase {
public:
    PairInput() : EffectBase(kPairInput, Effect::EffectType::Input, 1) { objectClass = 1; }
    // Makes a fresh instance instead of copying this one, so that the group of each instance
    // points at its own X and Y.
    std::shared_ptr<EffectBase> create() override { return std::make_shared<PairInput>(); }
    // Each item is handed the inherited list as it is constructed, so the order of these
    // declarations matters. The group takes the addresses of x and y and comes after them.
    Effect::EffectItemNumber x{items, L"X", 0, -1000, 1000, 1};
    Effect::EffectItemNumber y{items, L"Y", 0, -1000, 1000, 1};
    Effect::EffectItemNumberGroup group{items, L"Group", {&x, &y}};
};

class MovementCommands : public SectionCommands {
protected:
    // The effect has to be registered before an object can be created by its name. The object is
    // then recorded as one undo step.
    MovementCommands()
    {
        registry.registry.registerEffect<PairInput>();
        Edit::UpdateSection scope(edit);
        scope.beginUndo();
        object = scene().createObjectByEffect(kPairInput, 0, 0, 99);
        undo.pushObjectCreate(object);
        scope.updateLayer = true;
        // Null if the first effect is not of this type, which is why the tests check the pointer
        // before using it.
        input = dynamic_cast<PairInput*>(object->effects.front().get());
    }
    // Removes the handler set by the number dialog test, whose lambda refers to locals of that
    // test. Doing it here also covers a test that ends early at a failed assertion.
    ~MovementCommands() override { Dialog::InputNumberDialog::setHandler({}); }

    std::shared_ptr<Edit::Object> object;
    PairInput* input = nullptr;
};

TEST_F(MovementCommands, SettingsGoToEveryMemberOnlyWhileLinked)
{
    ASSERT_TRUE(input);
    // The group starts out linked, so a setting made on X reaches Y as well.
    EditCommand::setMovementSettings(object, input->x, {7.0});
    EXPECT_THAT(input->x.movementParams, ElementsAre(7.0));
    EXPECT_THAT(input->y.movementParams, ElementsAre(7.0));
    // Once unlinked, Y keeps the 7 it already had while X alone takes the 9.
    input->group.linked = false;
    EditCommand::setMovementSettings(object, input->x, {9.0});
    EXPECT_THAT(input->x.movementParams, ElementsAre(9.0));
    EXPECT_THAT(input->y.movementParams, ElementsAre(7.0));
    EXPECT_THAT(commandLines(),
                ElementsAre("set movement settings layer=0 frame=0", "set movement settings layer=0 frame=0"));
    undo.undo();
    EXPECT_THAT(input->x.movementParams, ElementsAre(7.0));
}

TEST_F(MovementCommands, ValueDialogReplacesTheFirstSetting)
{
    ASSERT_TRUE(input);
    input->x.movement = Effect::findMovement(L"ランダム移動");
    ASSERT_TRUE(input->x.movement);
    // Keeps the edit to X alone, as Y still has its own movement.
    input->group.linked = false;
    std::vector<std::wstring> titles;
    std::vector<double> starts;
    std::optional<double> entered;
    Dialog::InputNumberDialog::setHandler([&](Dialog::InputNumberDialog& dialog) {
        titles.push_back(dialog.title);
        starts.push_back(dialog.value);
        EXPECT_EQ(dialog.label, L"設定値");
        if (!entered)
            return false;
        dialog.value = *entered;
        return true;
    });
    // Nothing has been entered yet, so the handler cancels. The command is neither logged nor
    // applied.
    EditCommand::showMovementValueDialog(object, input->x);
    EXPECT_TRUE(commandLines().empty());
    entered = 42.0;
    EditCommand::showMovementValueDialog(object, input->x);
    EXPECT_THAT(titles, ElementsAre(L"ランダム移動", L"ランダム移動"));
    // No parameters were set here, so the 15 comes from the movement itself. It appears both times
    // because the cancelled call stored nothing.
    EXPECT_THAT(starts, ElementsAre(15.0, 15.0));
    ASSERT_FALSE(input->x.movementParams.empty());
    EXPECT_EQ(input->x.movementParams.front(), 42.0);
}

TEST_F(MovementCommands, LinkingCopiesTheClickedMovementUnlinkingLeavesSiblings)
{
    ASSERT_TRUE(input);
    {
        Edit::UpdateSection scope(edit);
        // Gives the object a point in the middle, so a number item needs three values: one each
        // for the start, the point and the end. The copy to Y is checked for this count further
        // down.
        object->addSection(50, nullptr);
    }
    // Kept to show that unlinking leaves Y alone, and that undoing the later link restores its
    // former movement.
    const Effect::MovementBase* const own = input->y.movement;
    input->x.movement = Effect::findMovement(L"直線移動");
    ASSERT_NE(input->x.movement, own);
    input->x.timeCurve = {0.25, 0.75};
    EditCommand::toggleMovementGroup(object, input->group, input->x);
    EXPECT_FALSE(input->group.linked);
    EXPECT_EQ(input->y.movement, own);
    // X is the item that was clicked, so its movement and time curve replace those of Y. The
    // direction matters: Y had a different movement before.
    EditCommand::toggleMovementGroup(object, input->group, input->x);
    EXPECT_TRUE(input->group.linked);
    EXPECT_EQ(input->y.movement, input->x.movement);
    EXPECT_THAT(input->y.timeCurve, ElementsAre(0.25, 0.75));
    EXPECT_EQ(input->y.values.size(), 3u);
    EXPECT_THAT(commandLines(), ElementsAre("toggle move group layer=0 frame=0", "toggle move group layer=0 frame=0"));
    // Takes back the second toggle only, so the group is unlinked again as it was after the first.
    undo.undo();
    EXPECT_FALSE(input->group.linked);
    EXPECT_EQ(input->y.movement, own);
}

// ---- cursor moves ----

TEST_F(SectionCommands, SectionPointMovesOfTheFocusObject)
{
    // The stops are frame 10, the points at 40 and 70, and the last frame 109.
    const auto object = createWithSections(0, 10, 109, {30, 60});
    // Has neither the focus nor a share in the result: its start at 0 and its end at 300 must not
    // become stops.
    createObject(1, 0, 300);
    focus(object);
    struct Case {
        bool next;
        std::int32_t cursor;
        std::int32_t expected;
    };
    // From between two stops the cursor goes to the nearest one in the given direction, such as 45
    // to 70. Outside the object it goes to the nearer end in either direction: "next" from 200
    // leads back to 109, and "previous" from 0 leads forward to 10.
    const Case cases[] = {
        {true, 0, 10},     {true, 10, 40},   {true, 45, 70},  {true, 70, 109}, {true, 109, 109}, {true, 200, 109},
        {false, 200, 109}, {false, 109, 70}, {false, 70, 40}, {false, 41, 40}, {false, 10, 10},  {false, 0, 10},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.cursor) + (test.next ? " next" : " prev"));
        scene().cursorFrame = test.cursor;
        if (test.next)
            edit.moveNextSectionFrame();
        else
            edit.movePrevSectionFrame();
        EXPECT_EQ(scene().cursorFrame, test.expected);
    }
}

TEST_F(SectionCommands, MoveFrameDialogStartsAtTheCursorAndSetsIt)
{
    createObject(0, 0, 99);
    scene().cursorFrame = 7;
    answer = 50;
    edit.showMoveFrameDialog();
    EXPECT_THAT(dialogTitles, ElementsAre(L"指定時間に移動"));
    EXPECT_THAT(dialogStarts, ElementsAre(7));
    EXPECT_EQ(scene().cursorFrame, 50);
    // Cancelling the dialog leaves the cursor where the first call put it.
    answer.reset();
    edit.showMoveFrameDialog();
    EXPECT_EQ(scene().cursorFrame, 50);
}

TEST_F(SectionCommands, DisplayAidsLogAndLeaveNoUndoStep)
{
    // These marks only change the display, so they stay out of the undo history, but they are
    // logged like edits.
    const std::size_t before = undoSteps();
    EditCommand::setGridXY(true);
    EditCommand::setCameraGrid(false);
    EditCommand::setCameraFreeView(true);
    EditCommand::setVisibleClippingObjectView(false);
    EXPECT_EQ(undoSteps(), before);
    EXPECT_THAT(commandLines(), ElementsAre("set xy grid enable=1", "set camera grid enable=0",
                                            "set camera free view enable=1", "set visible clipping object enable=0"));
}

// ---- the saved project ----

TEST_F(SectionCommands, SavedProjectShowsTheInsertedFramesAndUndoRestoresTheFile)
{
    TestSupport::TempFolder folder;
    // The saved frame list holds the start, each point and the end, here 90,95,110. The object
    // starts before frame 100, so none of the three may move, not even the end at 110.
    createWithSections(0, 90, 110, {5});
    createWithSections(0, 120, 159, {10, 20});
    createObject(2, 100, 109);
    createObject(3, 0, 99);
    // Reads the bytes without newline conversion, so the comparison below is exact: undo has to
    // restore the saved file to the last byte.
    const auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto before = folder.path() / "before.vop2";
    const auto after = folder.path() / "after.vop2";
    const auto undone = folder.path() / "undone.vop2";
    edit.getProject().saveIniFile(before.wstring());
    answer = 10;
    EditCommand::insertNullFrame(100);
    edit.getProject().saveIniFile(after.wstring());
    undo.undo();
    edit.getProject().saveIniFile(undone.wstring());
    EXPECT_EQ(read(before), read(undone));

    // Collects the frame list of each section that has one from both files, checks that the same
    // sections exist in both, and prints the old list followed by the set of distances its frames
    // moved. One number after the colon means that all frames of an object moved alike.
    const std::string script = R"(
import configparser, sys
paths = sys.stdin.read().split()
def frames(path):
    parser = configparser.ConfigParser(strict=False, interpolation=None, delimiters=('=',))
    parser.optionxform = str
    with open(path, 'rb') as f:
        parser.read_string(f.read().decode('utf-8'))
    return {s: [int(v) for v in parser[s]['frame'].split(',')] for s in parser.sections() if 'frame' in parser[s]}
a, b = frames(paths[0]), frames(paths[1])
assert a.keys() == b.keys(), (a, b)
out = []
for key in sorted(a, key=lambda k: a[k]):
    shift = {b[key][i] - a[key][i] for i in range(len(a[key]))}
    out.append('%s:%s' % (','.join(map(str, a[key])), ','.join(map(str, sorted(shift)))))
print(' '.join(out))
)";
    const std::string output = TestSupport::runPython(script, before.string() + " " + after.string());
    // The object that starts exactly at frame 100 moves, and the one from 120 moves with its two
    // points and its end by the same 10 frames.
    EXPECT_EQ(output, "0,99:0 90,95,110:0 100,109:10 120,130,140,159:10\n");
}

TEST_F(SectionCommands, SpaceEvenlyDividesTheLengthInSixtyFourBitsAsOneStep)
{
    auto object = createWithSections(0, 0, 99, {10, 11, 90});
    const std::size_t before = undoSteps();
    EditCommand::changeSectionSpaceEvenly(object);
    // Three points divide the 100 frames into four sections of 25. The number of points stays the
    // same and only their places change.
    EXPECT_THAT(object->sectionOffsets, ElementsAre(25, 50, 75));
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_THAT(commandLines(), testing::Contains("change section space evenly"));
    undo.undo();
    EXPECT_THAT(object->sectionOffsets, ElementsAre(10, 11, 90));

    // 2,000,000,000 frames, two boundaries: 2 × the length overflows 32 bits.
    auto longObject = createWithSections(1, 0, 1999999999, {5, 6});
    EditCommand::changeSectionSpaceEvenly(longObject);
    // The length is multiplied by the index before it is divided by 3. Dividing first would lose
    // the remainder twice and put the second point at 1333333332.
    EXPECT_THAT(longObject->sectionOffsets, ElementsAre(666666666, 1333333333));
    // Odd lengths round each boundary down: 7 frames, three sections.
    auto shortObject = createWithSections(2, 100, 106, {1, 2});
    EditCommand::changeSectionSpaceEvenly(shortObject);
    // 7 / 3 rounds down to 2 and 14 / 3 to 4. The results are offsets, so the start at frame 100
    // plays no part in them.
    EXPECT_THAT(shortObject->sectionOffsets, ElementsAre(2, 4));
}

} // namespace
} // namespace UndoTest
