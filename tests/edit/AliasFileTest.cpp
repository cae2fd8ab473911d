// Alias files: the three writers' forms, the overwrite question, and putting
// object and effect aliases back on the timeline.

#include "dialog/AliasDialog.h"
#include "edit/EditCommand.h"
#include "edit/ObjectBlock.h"
#include "platform/MessageBox.h"
#include "system/FileName.h"
#include "undo/UndoFixture.h"

#include "support/LogCapture.h"
#include "support/NamedFileKinds.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace UndoTest {
namespace {

using Edit::EditCommand;
using ::testing::ElementsAre;
using Span = std::pair<std::int32_t, std::int32_t>;

// Saves aliases to a temporary data folder and loads them back onto the scene through EditCommand,
// with no window shown. The fixture stands in for the user: the name dialog takes its answers from
// a queue, the message box returns a preset answer, and both record what they were asked. Saving
// tests compare the raw file text; loading tests compare the start and end frames left on a layer,
// and find failures in the captured log. The presenter, the message sink and the file variables
// outlive a single fixture, so the destructor resets them.
class AliasFiles : public UndoFixture {
protected:
    AliasFiles()
    {
        // The alias folder is made first, then file variables are pointed at the temporary root,
        // so saving and loading stay inside it.
        folder.makeFolder("data/Alias");
        System::FileName::initializeVariableList(folder.wstr());
        Dialog::AliasDialog::setPresenter(
            [this](const std::wstring& caption, const std::vector<std::wstring>&, Dialog::AliasDialog::Answer& answer) {
                captions.push_back(caption);
                // No name left means the user cancelled. A test that queues nothing therefore
                // tests the cancel path.
                if (names.empty())
                    return false;
                answer.name = names.front();
                // Each answer is used once, so a dialog that asks again gets the next name, and
                // one that asks too often is cancelled.
                names.erase(names.begin());
                return true;
            });
        Platform::MessageBox::setSink([this](const Platform::MessageBox::Request& request) {
            questions.push_back(request.text);
            // Read when the question is asked, so a test can change the answer after the fixture
            // has been built.
            return confirmAnswer;
        });
    }
    ~AliasFiles() override
    {
        // The presenter and the sink hold this fixture's pointer, so they must be gone before its
        // members are destroyed.
        Dialog::AliasDialog::setPresenter(nullptr);
        Platform::MessageBox::setSink(nullptr);
        System::FileName::clearVariableList();
    }

    // Reads in binary so the tests can compare the "\r\n" line ends as written. A file that does
    // not exist gives an empty string, not an error.
    std::string aliasText(const std::string& file)
    {
        std::ifstream in(folder.path() / "data/Alias" / file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::wstring writeAlias(const std::string& file, const std::string& text)
    {
        return folder.write("data/Alias/" + file, text).wstring();
    }
    // Lists the inclusive start and end frames of the objects whose own layerIndex matches, sorted
    // by start and then end, so the results do not depend on the order in which objects were
    // added.
    std::vector<Span> spans(std::int32_t layer)
    {
        std::vector<Span> result;
        for (const auto& object : scene().getLayerObjects(layer))
            if (object->layerIndex == layer)
                result.emplace_back(object->start, object->end);
        std::sort(result.begin(), result.end());
        return result;
    }
    // Searches everything logged since the last clear. A test that loads several files must clear
    // the log before each one, or an earlier failure would count for a later file.
    bool loadFailed()
    {
        for (const auto& line : log.lines())
            if (line.function == "Dialog::postError" && line.message == "エイリアスの読み込みに失敗しました")
                return true;
        return false;
    }

    TestSupport::TempFolder folder;
    TestSupport::LogCapture log;
    // Answers for the name dialog, used from the front; when empty, the dialog is cancelled.
    std::vector<std::wstring> names;
    std::vector<std::wstring> captions;
    std::vector<std::string> questions;
    int confirmAnswer = Platform::MessageBox::kAnswerOk;
};

constexpr const char* kVideoInputName = "テスト映像";

TEST_F(AliasFiles, OneSelectedObjectWritesObjectSectionWithFrameAndNoLayer)
{
    const auto object = createObject(2, 10, 40);
    scene().selection.pushSelectObject(object);
    names = {L"one"};
    EditCommand::saveObjectAlias();
    const std::string text = aliasText("one.object");
    // rfind with position 0 can match at the start alone, so this means "begins with": the section
    // and its frame must open the file.
    EXPECT_EQ(text.rfind("[Object]\r\nframe=10,40\r\n", 0), 0u) << text;
    EXPECT_EQ(text.find("layer="), std::string::npos);
    EXPECT_NE(text.find("[Object.0]\r\neffect.name="), std::string::npos);
    EXPECT_THAT(captions, ElementsAre(L"オブジェクト"));
}

TEST_F(AliasFiles, TwoSelectedObjectsWriteNumberedSectionsWithLayer)
{
    scene().selection.pushSelectObject(createObject(2, 10, 40));
    scene().selection.pushSelectObject(createObject(4, 50, 60));
    names = {L"two"};
    EditCommand::saveObjectAlias();
    const std::string text = aliasText("two.object");
    // With several objects the sections are numbered and the layer is written as it is, 2 and 4,
    // not relative to the first object. The effect sections add a second number: "[1.0]" is the
    // first effect of object 1.
    EXPECT_EQ(text.rfind("[0]\r\nlayer=2\r\nframe=10,40\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("[1]\r\nlayer=4\r\nframe=50,60\r\n"), std::string::npos);
    EXPECT_NE(text.find("[0.0]"), std::string::npos);
    EXPECT_NE(text.find("[1.0]"), std::string::npos);
    EXPECT_EQ(text.find("[Object]"), std::string::npos);
}

TEST_F(AliasFiles, SettingWindowAliasHasNoFrameAndOverwriteCancelAsksNameAgain)
{
    const auto object = createObject(0, 0, 10);
    writeAlias("taken.object", "old");
    // "taken" collides and the overwrite is refused, so the name is asked for again and "fresh" is
    // used. That makes one question but two captions, and the old file keeps its text.
    names = {L"taken", L"fresh"};
    confirmAnswer = Platform::MessageBox::kAnswerCancel;
    EditCommand::saveFocusObjectAlias(*object);
    EXPECT_THAT(questions, ElementsAre("同名のエイリアスが存在しています\n上書きしますか？"));
    EXPECT_THAT(captions, ElementsAre(L"全体", L"全体"));
    EXPECT_EQ(aliasText("taken.object"), "old");
    const std::string text = aliasText("fresh.object");
    EXPECT_EQ(text.rfind("[Object]\r\n[Object.0]\r\n", 0), 0u) << text;
    EXPECT_EQ(text.find("frame="), std::string::npos);
}

TEST_F(AliasFiles, CancelledNameDialogWritesNothing)
{
    scene().selection.pushSelectObject(createObject(0, 0, 10));
    // The name queue is empty, so the dialog is cancelled at its first question, before a file is
    // made.
    EditCommand::saveObjectAlias();
    EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "data/Alias"));
}

TEST_F(AliasFiles, SavedObjectAliasDropsBackWithItsLength)
{
    // With both flags at their defaults the "Object" section holds no key;
    // the effect sections after it still make it an object.
    for (const std::uint8_t camera : {1, 0}) {
        const auto object = createObject(0, 0, 10);
        object->camera = camera;
        const std::wstring name = camera ? L"defaults" : L"nocamera";
        names = {name};
        EditCommand::saveFocusObjectAlias(*object);
        // The saved file has no frame key, so the new length comes from the zoom and not from the
        // saved 0 to 10. At this zoom it is 81 frames, 100 to 180 with both ends counted.
        scene().zoom.set(10000);
        // Camera 1 goes to layer 4 and camera 0 to layer 3, so the second drop finds its layer
        // empty.
        const std::int32_t layer = 3 + camera;
        EditCommand::loadObjectAlias((folder.path() / "data/Alias" / (name + L".object")).wstring(), layer, 100);
        EXPECT_THAT(spans(layer), ElementsAre(Span{100, 180})) << int(camera);
        // The dropped object takes the focus, which gives the test a way to reach it and check
        // that its camera flag survived the round trip.
        ASSERT_TRUE(scene().getFocusObject());
        EXPECT_EQ(scene().getFocusObject()->start, 100);
        EXPECT_EQ(scene().getFocusObject()->camera, camera);
        EXPECT_FALSE(loadFailed());
    }
}

// Builds the smallest alias of one object: the frame list, if one is given, and a single effect.
// An empty frame leaves the key out altogether.
std::string objectAlias(const std::string& frame)
{
    return "[Object]\r\n" + (frame.empty() ? std::string() : "frame=" + frame + "\r\n") +
           "[Object.0]\r\neffect.name=" + kVideoInputName + "\r\n";
}

// Only the length of the stored frames matters, and the drop frame sets the start: "0,10" dropped
// at 20 gives 20 to 30. Equal frames still give a second frame, so "100,100" at 5 becomes 5 to 6.
// Dropping at 20 inside 10 to 30 moves the start to 31; a length of 50 would end at 81, but the
// next object starts at 40, so the end is cut to 39.
TEST_F(AliasFiles, OneObjectAliasPlacement)
{
    struct Case {
        const char* frame;
        std::int32_t dropFrame;
        std::vector<Span> existing;
        Span expected;
    };
    const Case cases[] = {
        {"100,100", 5, {}, {5, 6}},
        {"0,10", 20, {}, {20, 30}},
        // Inside an object: after it, cut before the next.
        {"0,50", 20, {{10, 30}, {40, 90}}, {31, 39}},
        {"0,5", 12, {{10, 30}}, {31, 36}},
    };
    std::int32_t layer = 0;
    for (const Case& c : cases) {
        for (const Span& span : c.existing)
            createObject(layer, span.first, span.second);
        // The same file is rewritten for each case, while each case has a layer of its own, so
        // objects from earlier cases cannot push the new one aside.
        const std::wstring path = writeAlias("case.object", objectAlias(c.frame));
        EditCommand::loadObjectAlias(path, layer, c.dropFrame);
        std::vector<Span> expected = c.existing;
        expected.push_back(c.expected);
        // The new span can fall between existing ones, as 31 to 39 does between 10 to 30 and 40 to
        // 90, so the expected list needs the same order as spans gives.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(spans(layer), expected) << c.frame << " at " << c.dropFrame;
        ++layer;
    }
}

TEST_F(AliasFiles, FrameListMiddlePartsBecomeSectionPoints)
{
    const std::wstring path = writeAlias("points.object", objectAlias("10,15,30"));
    EditCommand::loadObjectAlias(path, 0, 100);
    ASSERT_EQ(scene().getLayerObjects(0).size(), 1u);
    // The whole list is shifted by the distance from its first frame to the drop frame: 90 here,
    // so 10, 15, 30 become 100, 105, 120 and the middle point keeps its place.
    EXPECT_THAT(scene().getLayerObjects(0).front()->getFrameList(), ElementsAre(100, 105, 120));
}

TEST_F(AliasFiles, EffectAliasMakesDefaultLengthObjectAndEffectsGoAfterInReverseOrder)
{
    const std::string filter = "テスト映像フィルタ";
    const std::wstring path =
        writeAlias("chain.effect", "[Effect.0]\r\neffect.name=" + filter +
                                       "\r\nX=1\r\n[Effect.1]\r\neffect.name=" + filter + "\r\nX=2\r\n");
    const auto object = createObject(0, 0, 100);
    // The object already has effects of its own, so positions are counted from this size and not
    // from 0.
    const auto first = object->effects.size();
    EditCommand::loadEffectAlias(object, path, nullptr, false);
    ASSERT_EQ(object->effects.size(), first + 2);
    EXPECT_NE(object->effects[first]->makeIniSectionText().find("X=1"), std::string::npos);

    // After one effect: both stand right after it, the later file entry first.
    const auto after = object->effects[first];
    // With X=1 as the anchor, the chain from there on becomes X=1, new X=2, new X=1, old X=2. With
    // no anchor, as above, the first entry of the file comes first.
    EditCommand::loadEffectAlias(object, path, after, false);
    ASSERT_EQ(object->effects.size(), first + 4);
    EXPECT_NE(object->effects[first + 1]->makeIniSectionText().find("X=2"), std::string::npos);
    EXPECT_NE(object->effects[first + 2]->makeIniSectionText().find("X=1"), std::string::npos);

    scene().zoom.set(10000);
    // An effect alias dropped on an empty layer makes its own object, with the length that follows
    // from the zoom: 200 to 280, again 81 frames.
    EditCommand::loadObjectAlias(path, 5, 200);
    EXPECT_THAT(spans(5), ElementsAre(Span{200, 280}));
}

// The effect a menu puts the alias beside is a slot of the object's own
// chain, which the alias grows (here from its full capacity, so every slot
// moves): the effects still land right after it, and replace removes that
// effect and no other.
TEST_F(AliasFiles, EffectAliasBesideASlotOfTheGrowingChain)
{
    const std::string filter = "テスト映像フィルタ";
    const std::wstring path =
        writeAlias("pair.effect", "[Effect.0]\r\neffect.name=" + filter +
                                      "\r\nX=1\r\n[Effect.1]\r\neffect.name=" + filter + "\r\nX=2\r\n");
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        const auto object = createObject(replace ? 1 : 0, 0, 100);
        EditCommand::loadEffectAlias(object, path, nullptr, false);
        auto& chain = object->effects;
        // Asks for the spare capacity to be dropped, so that adding effects has to move the chain
        // to new storage.
        chain.shrink_to_fit();
        // A copy of the shared pointers keeps the old effects alive and comparable after the chain
        // has moved or dropped one.
        const std::vector<std::shared_ptr<Effect::EffectBase>> before = chain;
        const std::size_t at = before.size() - 2; // the alias's first filter

        // The argument names the slot inside the chain itself, not a separate copy. Passing
        // before[at] here would no longer test an anchor that moves during the load.
        EditCommand::loadEffectAlias(object, path, chain[at], replace);
        // Two effects are added, and replacing takes the anchor away again, for a net gain of one.
        ASSERT_EQ(chain.size(), before.size() + (replace ? 1 : 2));
        // Walks the chain from the anchor's old position. Keeping it gives old X=1, new X=2, new
        // X=1, old X=2; replacing gives the same without the first.
        std::size_t next = at;
        if (!replace) {
            EXPECT_EQ(chain[next++], before[at]);
        }
        EXPECT_NE(chain[next++]->makeIniSectionText().find("X=2"), std::string::npos);
        EXPECT_NE(chain[next++]->makeIniSectionText().find("X=1"), std::string::npos);
        EXPECT_EQ(chain[next], before[at + 1]);
        // Compared by pointer, so the newly loaded X=1 effect is not mistaken for the old one with
        // the same text.
        EXPECT_EQ(std::count(chain.begin(), chain.end(), before[at]), replace ? 0 : 1);
    }
}

// Covers the ways an alias can be unusable: no effect section, an unknown effect name, frame
// points out of order (20 before 10), and a numbered object with no frame or with a negative
// layer. A missing frame is an error for numbered objects, whereas a lone "[Object]" section can
// do without it.
TEST_F(AliasFiles, BrokenAliasesPostLoadErrorAndLeaveNoObject)
{
    const std::pair<const char*, std::string> cases[] = {
        {"empty.object", "[Object]\r\n"},
        {"noeffect.object", "[Object]\r\nframe=0,10\r\n"},
        {"noeffect.effect", "[Other]\r\na=1\r\n"},
        {"unknown.effect", "[Effect.0]\r\neffect.name=ない\r\n"},
        {"badpoint.object", objectAlias("0,20,10")},
        {"noframe.object", "[0]\r\nlayer=1\r\n[0.0]\r\neffect.name=テスト映像\r\n"},
        {"badlayer.object", "[0]\r\nlayer=-1\r\nframe=0,10\r\n[0.0]\r\neffect.name=テスト映像\r\n"},
    };
    for (const auto& [file, text] : cases) {
        log.clear();
        EditCommand::loadObjectAlias(writeAlias(file, text), 1, 0);
        EXPECT_TRUE(loadFailed()) << file;
        EXPECT_TRUE(spans(1).empty()) << file;
    }
}

// An alias file that cannot be read (a name that stands for no file of
// data) fails like a broken one, from the alias menu as from a drop: the
// load error shows, and nothing is made and no undo step is taken.
TEST_F(AliasFiles, AnAliasThatCannotBeReadPostsTheLoadErrorAndChangesNothing)
{
    // The history is dereferenced in the loop, so the test stops here if there is none.
    ASSERT_NE(undo.getHistory(), nullptr);
    for (const char* name : {"kept.object", "kept.effect"}) {
        for (const TestSupport::NamedFileKind& kind :
             TestSupport::makeNotRegularFiles(folder.path() / "unreadable" / name, name)) {
            SCOPED_TRACE(std::string(name) + " as " + kind.kind);
            log.clear();
            // Counted anew before each load, so the check below finds a step added by this very
            // file.
            const std::size_t steps = undo.getHistory()->groups.size();
            EditCommand::loadObjectAlias(kind.path.wstring(), 1, 0);
            EXPECT_TRUE(loadFailed());
            EXPECT_TRUE(spans(1).empty());
            EXPECT_EQ(undo.getHistory()->groups.size(), steps);
        }
    }
}

TEST_F(AliasFiles, AliasWithoutItsFirstSectionSaysWhatIsMissing)
{
    const std::pair<const char*, std::string> cases[] = {
        {"empty.object", "[Object]\r\n"},
        {"later.object", "[Object]\r\n[Object.1]\r\neffect.name=テスト映像\r\n"},
        {"later.effect", "[Effect.1]\r\neffect.name=テスト映像フィルタ\r\n"},
    };
    // Matched to the cases by index, so both arrays must keep the same order and length. Effect
    // numbers have to start at 0: a file with just "[Object.1]" gives the same message as one with
    // no effect at all.
    const char* const messages[] = {"no object section.", "no object section.", "no effect defined."};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        log.clear();
        EditCommand::loadObjectAlias(writeAlias(cases[i].first, cases[i].second), 1, 0);
        EXPECT_TRUE(loadFailed()) << cases[i].first;
        EXPECT_TRUE(spans(1).empty()) << cases[i].first;
        bool said = false;
        for (const auto& line : log.lines())
            said |= line.message.find(messages[i]) != std::string::npos;
        EXPECT_TRUE(said) << cases[i].first;
    }

    // Added to an object, the effect alias changes nothing there either.
    const auto object = createObject(2, 0, 50);
    // Copies the chain's pointers; the comparison at the end therefore fails if an effect was
    // added, removed, swapped or moved.
    const auto chain = object->effects;
    log.clear();
    // Uses the file that the last pass of the loop above left in the alias folder.
    EditCommand::loadEffectAlias(object, (folder.path() / "data/Alias/later.effect").wstring(), nullptr, false);
    EXPECT_TRUE(loadFailed());
    EXPECT_EQ(object->effects, chain);
}

TEST_F(AliasFiles, SeveralObjectAliasPastesBlockAtLayerAndFrame)
{
    const std::wstring path = writeAlias("block.object",
                                         "[0]\r\nlayer=3\r\nframe=10,20\r\n[0.0]\r\neffect.name=テスト映像\r\n"
                                         "[1]\r\nlayer=4\r\nframe=15,40\r\n[1.0]\r\neffect.name=テスト映像\r\n");
    // The block moves as a whole: layer 3 lands on layer 0 and frame 10 on 100, a shift of -3
    // layers and +90 frames. The second object, on layer 4 from 15 to 40, therefore goes to layer
    // 1 from 105 to 130.
    EditCommand::loadObjectAlias(path, 0, 100);
    EXPECT_THAT(spans(0), ElementsAre(Span{100, 110}));
    EXPECT_THAT(spans(1), ElementsAre(Span{105, 130}));
}

} // namespace
} // namespace UndoTest
