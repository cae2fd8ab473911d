// Scene utilities: the configured frame-rate list, the scene tool tip text,
// scene duplication and the selection operations.

#include "dialog/InputStringDialog.h"
#include "edit/Scene.h"
#include "undo/UndoFixture.h"

#include "setting/SettingService.h"
#include "setting/SettingTestEnvironment.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"
#include "system/IniFile.h"
#include "window/ToolTips.h"
#include "window/WindowMouse.h"
#include "window/WindowMouseService.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace UndoTest {
namespace {

using ::testing::ElementsAre;

// A "[FrameRate]" list read from text.
class FrameRateList {
public:
    // Writes the entries under a "[FrameRate]" header into a temporary system.conf and loads that
    // file, so a test passes only the lines of the section. An empty string gives a section
    // without entries.
    explicit FrameRateList(const std::string& entries)
    {
        const auto path = folder.write("system.conf", "[FrameRate]\n" + entries);
        ini.loadFile(path.wstring());
    }
    System::IniFile::SectionRef section() const { return ini.getSection("FrameRate"); }

private:
    // Declared before the ini, so it is constructed first and destroyed last. The file it holds
    // exists for as long as the loaded ini does.
    TestSupport::TempFolder folder;
    System::IniFile ini;
};

TEST(FrameRateValues, LabelsComeFromTheFirstMatchingEntryInFileOrder)
{
    // The "bad" line has the ratio looked for but a label that is no number, so it must be passed
    // over. The quotient 30000/1001 is 29.97002997..., so an exact 29.97 can only come from a
    // label.
    const FrameRateList list("bad=30000/1001\n29.97=30000/1001\n29.970=30000/1001\n24=x\n24.0=24\n");
    EXPECT_EQ(Edit::getFrameRateValue(30000, 1001, list.section()), 29.97);
    EXPECT_EQ(Edit::getFrameRateValue(24, 1, list.section()), 24.0);
    // No entry has this ratio, so the result is the plain quotient 25 / 2.
    EXPECT_EQ(Edit::getFrameRateValue(25, 2, list.section()), 12.5);
    std::int32_t rate = 0;
    std::int32_t scale = 0;
    // The same list also works in the other direction: the label 29.97 gives back its ratio
    // 30000/1001, not the decimal fraction 2997/100.
    Edit::setFrameRateValue(rate, scale, 29.97, list.section());
    EXPECT_EQ(rate, 30000);
    EXPECT_EQ(scale, 1001);
}

TEST(FrameRateValues, WithoutAnEntryTheValueBecomesADecimalFraction)
{
    const FrameRateList empty("");
    // A mix of values with three, two, one and no decimals, so scales of 1000, 100, 10 and 1 all
    // occur: 59.94 becomes 5994/100, 0.5 becomes 5/10 and 25 stays 25/1.
    const std::vector<double> values = {23.976, 29.97, 25, 59.94, 0.5, 120};
    std::string input;
    for (double value : values)
        input += std::to_string(value) + "\n"; // "%f": six decimals
    // The pair as Python's exact fractions give it: the decimal text of
    // the value over the smallest power of ten that makes it whole.
    const std::string expected = TestSupport::runPython(R"(
import sys
from fractions import Fraction
for line in sys.stdin:
    value = Fraction(line.strip())
    scale = 1
    while (value * scale).denominator != 1:
        scale *= 10
    print(int(value * scale), scale)
)",
                                                        input);
    // Built in the form Python prints, one "rate scale" line per value, so that a single
    // comparison covers the whole list.
    std::string actual;
    for (double value : values) {
        std::int32_t rate = 0;
        std::int32_t scale = 0;
        Edit::setFrameRateValue(rate, scale, value, empty.section());
        actual += std::to_string(rate) + " " + std::to_string(scale) + "\n";
    }
    EXPECT_EQ(actual, expected);
    // A literal check beside the one against Python: 23.976 needs a scale of 1000 to become whole,
    // and the pair is not reduced to 2997/125.
    EXPECT_EQ(actual.substr(0, actual.find('\n')), "23976 1000");
}

TEST(FrameRateValues, NonFiniteOrHugeValuesGiveNoRate)
{
    const FrameRateList empty("");
    // 1e12 is finite, but even with a scale of 1 it does not fit the 32-bit rate.
    for (double value : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1e12}) {
        // Starts from a value that is not a valid answer, so the test fails if the call returns
        // without writing its outputs. The expected 0/1 keeps the scale usable as a divisor.
        std::int32_t rate = -5;
        std::int32_t scale = -5;
        Edit::setFrameRateValue(rate, scale, value, empty.section());
        EXPECT_EQ(rate, 0);
        EXPECT_EQ(scale, 1);
    }
}

TEST(FrameRateValues, DecimalTextMatchesPrintfThenTrimmed)
{
    // The values reach each branch of the trimming: 30000/1001 gives "29.97003", 30 loses its
    // point along with its zeros, 0.0001 keeps its inner zeros, and 1e-7 rounds to "0.000000" and
    // ends as "0".
    const std::vector<double> values = {30000.0 / 1001, 29.97, 30, 48, 44.1, 0.0001, 1e-7};
    std::string input;
    // Seventeen significant digits are enough to restore a double exactly, so Python formats the
    // very same value as the C++ side.
    for (double value : values)
        input += fmt::format("{:.17g}\n", value);
    const std::string expected = TestSupport::runPython(R"(
import sys
for line in sys.stdin:
    text = '%f' % float(line)
    if '.' in text:
        text = text.rstrip('0').rstrip('.')
    print(text)
)",
                                                        input);
    std::string actual;
    for (double value : values)
        actual += Edit::makeDecimalText(value) + "\n";
    EXPECT_EQ(actual, expected);
}

TEST(IntList, PartsAreReadUpToTheFirstBadOne)
{
    EXPECT_THAT(Edit::parseIntList(L"16,-16"), ElementsAre(16, -16));
    // Reading stops at "x": the valid 3 behind it is dropped as well, not moved up to the second
    // place.
    EXPECT_THAT(Edit::parseIntList(L"1,x,3"), ElementsAre(1));
    EXPECT_THAT(Edit::parseIntList(L""), ElementsAre());
    EXPECT_EQ(Edit::makeIntListText({16, -16, 0}), "16,-16,0");
}

class SceneInformation : public ::testing::Test {
protected:
    // Replaces the body of the "[FrameRate]" section in the installed system.conf, then builds a
    // scene at 30000/1001 and returns its tip text. The rest of the file is kept, so the other
    // settings stay as installed.
    std::wstring informationText(const std::string& frameRates)
    {
        std::string conf = SettingTest::SettingEnvironment::readFile(environment.install / "system.conf");
        const std::size_t at = conf.find("[FrameRate]");
        // The section ends at the next line that begins with "[". When there is none, it is the
        // last section and nothing follows the new entries.
        const std::size_t next = conf.find("\n[", at + 1);
        conf = conf.substr(0, at) + "[FrameRate]\n" + frameRates + (next == std::string::npos ? "" : conf.substr(next));
        environment.writeShipped("system.conf", conf);
        // Created only after the file was rewritten, so that it works with the new list, and kept
        // alive until the text has been made.
        Setting::SettingService setting(metrics);
        Edit::Scene scene(1);
        scene.setName(L"S");
        scene.setVideoRate(30000, 1001);
        scene.audioRate = 48000;
        return scene.getInformationText();
    }
    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
};

TEST_F(SceneInformation, FrameRateLabelComesFromTheConfiguredList)
{
    EXPECT_EQ(informationText("29.97=30000/1001\n"),
              L"S\nTotalTime: 00:00:00\nVideo: 1920 x 1080 / 29.97fps\nAudio: 48khz\n");
    // Without an entry the quotient 29.97002997... is rounded to six decimals, 29.970030, and then
    // trimmed to 29.97003.
    EXPECT_EQ(informationText(""), L"S\nTotalTime: 00:00:00\nVideo: 1920 x 1080 / 29.97003fps\nAudio: 48khz\n");
}

TEST_F(SceneInformation, ToolTipShowsTheTextUntilTheMouseMoves)
{
    Setting::SettingService setting(metrics);
    Edit::Scene scene(2);
    scene.setName(L"Long");
    scene.audioRate = 44100;
    scene.showInformationToolTip();
    const Window::ToolTips::Tip& tip = Window::ToolTips::current();
    EXPECT_TRUE(tip.visible);
    // Size and frame rate were not set here, so these are the values a new scene starts with.
    // 44100 Hz is shown as 44.1khz.
    EXPECT_EQ(tip.text, L"Long\nTotalTime: 00:00:00\nVideo: 1920 x 1080 / 30fps\nAudio: 44.1khz\n");
    EXPECT_EQ(tip.timeout, -1);
    Window::ToolTips::hideOnMouseMove();
    EXPECT_FALSE(Window::ToolTips::current().visible);
}

class SceneUtilities : public UndoFixture {};

TEST_F(SceneUtilities, DuplicateCopiesObjectsAndGroupsButNotTheSelection)
{
    // Two grouped objects, of which only one is selected and focused. The copy has to rebuild the
    // group while leaving selection and focus behind.
    const auto a = createObject(0, 0, 9);
    const auto b = createObject(2, 5, 20);
    auto group = std::make_shared<Edit::Group>();
    a->joinGroup(group);
    b->joinGroup(group);
    scene().selection.pushSelectObject(a);
    scene().setFocusObject(a);
    scene().cursorFrame = 7;
    scene().setVideoRate(24, 1);
    std::vector<std::wstring> titles;
    // Answers the name dialog with "Copy" and accepts it. The handler refers to locals of this
    // test, so it has to be removed again before they go out of scope.
    Dialog::InputStringDialog::setHandler([&](Dialog::InputStringDialog& dialog) {
        titles.push_back(dialog.title);
        dialog.text = L"Copy";
        return true;
    });
    // A second scene already follows the original, so the copy has to be put between them: it
    // takes display order 1 and scene 1 moves on to 2.
    edit.getProject().getOrCreateScene(1);
    edit.duplicateScene(0);
    Dialog::InputStringDialog::setHandler({});
    EXPECT_THAT(titles, ElementsAre(L"シーンを複製"));
    const auto copy = edit.getProject().findSceneByName(L"Copy");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->displayOrder, 1);
    EXPECT_EQ(edit.getProject().getScene(1)->displayOrder, 2);
    EXPECT_EQ(copy->cursorFrame, 7);
    EXPECT_EQ(copy->getVideoRate(), 24);
    EXPECT_TRUE(copy->selection.objects.empty());
    EXPECT_FALSE(copy->getFocusObject());
    EXPECT_EQ(scene().selection.objects.size(), 1u);
    const auto& copyA = copy->getObjectAt(0, 0);
    // Frame 10 lies inside the span 5 to 20: the lookup finds an object by any frame it covers,
    // not only by its start.
    const auto& copyB = copy->getObjectAt(2, 10);
    ASSERT_TRUE(copyA && copyB);
    EXPECT_NE(copyA, a);
    // The copies share one group with each other, but it is a new one. If they kept the original
    // group, the objects of both scenes would be tied together.
    EXPECT_TRUE(copyA->group);
    EXPECT_EQ(copyA->group, copyB->group);
    EXPECT_NE(copyA->group, group);
    // The original was selected when it was copied, so its mark has to be reset in the copy.
    EXPECT_EQ(copyA->selected, 0);
    EXPECT_EQ(edit.getCurrentSceneId(), 0);
}

TEST_F(SceneUtilities, AddingAGroupSkipsMembersOnLockedLayers)
{
    const auto a = createObject(0, 0, 9);
    const auto b = createObject(1, 0, 9);
    const auto c = createObject(2, 0, 9);
    auto group = std::make_shared<Edit::Group>();
    for (const auto& each : {a, b, c})
        each->joinGroup(group);
    // Locks the layer of b alone. Adding a then brings in its group without b, which leaves a and
    // c, and the highest layer is that of c.
    scene().getLayerSlot(1).layer->lock = 1;
    Edit::Selection& selection = scene().selection;
    EXPECT_TRUE(selection.addSelectObject(a));
    EXPECT_EQ(selection.objects.size(), 2u);
    EXPECT_TRUE(selection.isSelected(*c));
    EXPECT_FALSE(selection.isSelected(*b));
    EXPECT_EQ(selection.highestLayer, 2);
    // The object is selected already, so nothing is added and the result is false.
    EXPECT_FALSE(selection.addSelectObject(a));
    // Pushing an object that is already selected records it as the one hit again.
    selection.pushSelectObject(c);
    EXPECT_EQ(selection.reHitObject, c.get());
    // Clearing also resets the marks kept in the objects and the highest layer, not just the list.
    selection.clear();
    EXPECT_TRUE(selection.objects.empty());
    EXPECT_EQ(a->selected, 0);
    EXPECT_EQ(selection.highestLayer, 0);
}

TEST_F(SceneUtilities, AnObjectOnALockedLayerIsNoChange)
{
    const auto a = createObject(1, 0, 9);
    scene().getLayerSlot(1).layer->lock = 1;
    EXPECT_FALSE(scene().selection.addSelectObject(a));
    EXPECT_TRUE(scene().selection.objects.empty());
}

// The selection calls hold the mouse service's key capture: on Ctrl once
// something was selected or a selection is kept with Ctrl, in click-away
// mode while another target has the keyboard focus; only then does a
// selection end.
TEST_F(SceneUtilities, SelectionCallsTakeTheKeyCaptureThatEndsTheSelection)
{
    // Has to exist while the selection calls below run, as they set their key capture in it.
    Window::WindowMouseService mouse;
    Window::WindowMouse area(nullptr, 201);
    Window::WindowMouse field(nullptr, 201);
    int calls = 0;
    hub.add<Event::EventService::SelectionChanged>([&calls] { ++calls; });
    const auto a = createObject(0, 0, 9);
    const auto b = createObject(1, 0, 9);
    const auto c = createObject(2, 0, 9);
    scene().getLayerSlot(1).layer->lock = 1;

    edit.selectObject(&area, b, true); // locked: nothing joins
    EXPECT_EQ(mouse.keyHoldTarget, nullptr);
    EXPECT_EQ(calls, 0);
    edit.selectObject(&area, a, true);
    EXPECT_EQ(mouse.keyHoldTarget, &area);
    EXPECT_EQ(mouse.keyHoldKey, 17);
    EXPECT_EQ(calls, 1);
    // The event is still sent, but the first capture stays with its target: field does not take it
    // over from area.
    edit.selectObject(&field, c, false); // a capture is set already
    EXPECT_EQ(mouse.keyHoldTarget, &area);
    EXPECT_EQ(calls, 2);

    mouse.keyHoldTarget = nullptr; // the capture ended with Ctrl still held
    area.ctrlKey = true;
    // With Ctrl down the call keeps a and c selected and takes the capture anew.
    edit.clearSelectObject(&area);
    EXPECT_EQ(scene().selection.objects.size(), 2u);
    EXPECT_EQ(mouse.keyHoldTarget, &area);
    EXPECT_EQ(mouse.keyHoldKey, 17);

    mouse.keyHoldTarget = nullptr;
    area.ctrlKey = false;
    mouse.focusTarget = &field;
    edit.clearSelectObject(&area);
    EXPECT_EQ(scene().selection.objects.size(), 2u);
    EXPECT_EQ(mouse.keyHoldTarget, &area);
    EXPECT_EQ(mouse.keyHoldKey, Window::WindowMouseService::kKeyHoldFocus);
    // The focus held by the target itself keeps nothing.
    mouse.keyHoldTarget = nullptr;
    mouse.focusTarget = &area;
    edit.clearSelectObject(&area);
    EXPECT_TRUE(scene().selection.objects.empty());
    EXPECT_EQ(a->selected, 0);
    // Only the clear that really ended the selection sent an event. The two that kept it left the
    // count at 2, and clearing an empty selection below sends none either.
    EXPECT_EQ(calls, 3);
    edit.clearSelectObject(&area);
    EXPECT_EQ(calls, 3);
}

TEST_F(SceneUtilities, SameEffectListTakesTheSameSlotOfTheOtherSelectedObjects)
{
    const auto a = createObject(0, 0, 9);
    const auto b = createObject(1, 0, 9);
    const auto movieLike = scene().createObjectByEffect(ModelTest::kAudioInput, 2, 0, 9);
    // The object was made directly in the scene, without an update scope, so the layers are
    // rebuilt by hand.
    scene().rebuildLayers();
    Edit::Selection& selection = scene().selection;
    EXPECT_TRUE(selection.getSameEffectList(*a, *a->effects[0]).empty()) << "nothing selected";
    for (const auto& each : {a, b, movieLike})
        selection.pushSelectObject(each);
    // The object passed in is left out of its own result, and the audio input is skipped because
    // its first slot holds a different effect.
    EXPECT_THAT(selection.getSameEffectList(*a, *a->effects[0]), ElementsAre(b->effects[0]));
    EXPECT_THAT(selection.getSameEffectList(*a, *b->effects[0]), ElementsAre()) << "not in a's chain";
    // With a selection the condition is tried on the selected objects. One match is enough, and no
    // further object has to be passed.
    EXPECT_TRUE(selection.checkSelectObject(nullptr, [&](const Edit::Object& o) { return &o == b.get(); }));
    selection.clear();
    // With nothing selected the condition is tried on the object passed in. Without such an object
    // the result is false, even for a condition that accepts everything.
    EXPECT_TRUE(selection.checkSelectObject(a, [](const Edit::Object& o) { return o.start == 0; }));
    EXPECT_FALSE(selection.checkSelectObject(nullptr, [](const Edit::Object&) { return true; }));
    EXPECT_EQ(Edit::findEffectIndex(a->effects, [](const Effect::EffectBase& e) { return e.type == 2; }), 1);
    EXPECT_EQ(Edit::findEffectIndex(a->effects, [](const Effect::EffectBase& e) { return e.type == 4; }), -1);
}

} // namespace
} // namespace UndoTest
