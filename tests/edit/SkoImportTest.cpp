// Legacy object files ("sko"): the header, object and effect sections, chains
// joined into section points, the effect-name and track-value conversions,
// and the failures that skip one object or the whole scene. The files are
// written in code page 932 by Python, not by the reader's own converter.

#include "edit/EditService.h"
#include "edit/ModelTestEffects.h"
#include "edit/ProjectConvert.h"
#include "effect/RecordingEffectHost.h"
#include "event/EventService.h"
#include "setting/SettingService.h"
#include "setting/SettingTestEnvironment.h"
#include "support/LogCapture.h"
#include "support/PythonOracle.h"
#include "system/StringHelper.h"
#include "undo/UndoService.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Edit::ProjectConvert;
using ::testing::ElementsAre;

// Where one object ended up in the scene, in the scene's own zero-based layers and frames. The end
// frame is inclusive, so an object written as 1 to 30 in the file reads back as 0 to 29. The
// defaulted equality lets ElementsAre compare whole placements.
struct Placed {
    std::int32_t layer;
    std::int32_t start;
    std::int32_t end;
    bool operator==(const Placed&) const = default;
};

// GoogleTest builds a new fixture for each test, so settings and scenes do not carry over between
// tests. Within one test they do, which is why the table-driven tests clear the log between cases.
class SkoImport : public ::testing::Test {
protected:
    SkoImport()
    {
        // The conversions look these entries up by number: movement 1 and custom object type 3.
        // Numbers without an entry here stay unmapped unless a test adds them.
        setting.effectIni.getValueRef("OldScript.trackmode", "1").text = "直線移動";
        setting.effectIni.getValueRef("OldScript.カスタムオブジェクト", "3").text = "テスト映像";
    }

    // The text as Python encodes it in code page 932, written to name.
    std::wstring writeSko(const std::string& name, const std::string& text)
    {
        // Both ends use the binary buffers, so the \r\n line ends pass through Python unchanged. A
        // character that code page 932 lacks makes the encode step raise an error instead of being
        // replaced.
        const std::string bytes = TestSupport::runPython(
            "import sys\nsys.stdout.buffer.write(sys.stdin.buffer.read().decode('utf-8').encode('cp932'))\n", text);
        return folder.write(name, bytes).wstring();
    }

    // The section is left open at the end: keys appended directly after this text, such as
    // audio_rate, still belong to it until the next bracketed line.
    static std::string header() { return "[skorva]\r\nwidth=640\r\nheight=480\r\nrate=30\r\nscale=1\r\n"; }
    // One object section with a video input whose "X" is the track value.
    static std::string object(int number, int layer, int start, int end, const std::string& track = "0",
                              const std::string& extra = "")
    {
        // The number names two sections, "[0]" for the object and "[0.0]" for its first effect.
        // The extra text goes in before the second one, so keys such as chain, group or camera
        // land in the object section.
        const std::string name = std::to_string(number);
        return "[" + name + "]\r\nlayer=" + std::to_string(layer) + "\r\nstart=" + std::to_string(start) +
               "\r\nend=" + std::to_string(end) + "\r\n" + extra + "[" + name +
               ".0]\r\n_name=テスト映像\r\nX=" + track + "\r\n";
    }

    // Lists the current scene's objects and leaves out those with a negative layer index. The
    // result is sorted by layer and then start, so expectations do not depend on the order in
    // which the scene stores objects.
    std::vector<Placed> placed() const
    {
        std::vector<Placed> result;
        for (const auto& slot : edit.getCurrentScene()->getLayers())
            for (const auto& object : slot->objects)
                if (object->layerIndex >= 0)
                    result.push_back({object->layerIndex, object->start, object->end});
        std::sort(result.begin(), result.end(), [](const Placed& a, const Placed& b) {
            return std::tie(a.layer, a.start) < std::tie(b.layer, b.start);
        });
        return result;
    }
    // Takes the zero-based layer, so layer=1 in a file is 0 here. An empty layer gives null, and
    // otherwise the result is the first object in stored order.
    std::shared_ptr<Edit::Object> firstObject(std::int32_t layer) const
    {
        const auto& objects = edit.getCurrentScene()->getLayerObjects(layer);
        return objects.empty() ? nullptr : objects.front();
    }
    // The layer must hold an object with at least one effect. If "X" is absent or is not a number
    // item, the cast gives null and the list comes back empty, so the caller's expectation fails
    // with a readable message.
    std::vector<std::int32_t> xValues(std::int32_t layer) const
    {
        const auto object = firstObject(layer);
        auto* x = dynamic_cast<Effect::EffectItemNumber*>(object->effects.front()->findItem(L"X"));
        return x ? x->values : std::vector<std::int32_t>{};
    }
    // Searches the whole captured log for an exact match of the error text. A message from an
    // earlier case would also count, so loops must clear the log before each import.
    bool posted(const std::string& message) const
    {
        for (const auto& line : log.lines())
            if (line.function == "Dialog::postError" && line.message == message)
                return true;
        return false;
    }

    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    // Built from metrics, which therefore has to be declared above it: members are initialised in
    // declaration order.
    Setting::SettingService setting{metrics};
    TestSupport::LogCapture log;
    TestSupport::TempFolder folder;
    ModelTest::TestRegistry registry;
    EffectTest::RecordingEffectHost host;
    Event::EventService hub;
    Undo::UndoService undo;
    Edit::EditService edit;
};

TEST_F(SkoImport, HeaderAndNumberedSectionsBecomeANewCurrentScene)
{
    // Section 2 is missing, so section 3 is never read.
    const std::wstring path = writeSko("old-work.sko",
                                       "[skorva]\r\nwidth=640\r\nheight=360\r\nrate=24000\r\nscale=1001\r\n"
                                       "audio_rate=22050\r\nother=1\r\n" +
                                           object(0, 1, 1, 30) + object(1, 3, 5, 9) + object(3, 2, 1, 5));
    ASSERT_TRUE(edit.createSceneFromSko(path));
    const auto& scene = *edit.getCurrentScene();
    // Scene 0 is there before the import, so the new scene takes id 1.
    EXPECT_EQ(scene.getId(), 1);
    EXPECT_EQ(scene.getName(), L"old-work");
    EXPECT_EQ(scene.getFrameWidth(), 640);
    EXPECT_EQ(scene.getFrameHeight(), 360);
    EXPECT_EQ(scene.getVideoRate(), 24000);
    EXPECT_EQ(scene.getVideoScale(), 1001);
    EXPECT_EQ(scene.audioRate, 22050);
    // Layers and frames counted from 1 in the file, from 0 here.
    EXPECT_THAT(placed(), ElementsAre(Placed{0, 0, 29}, Placed{2, 4, 8}));
    // The latest end counts, not that of the last object read: object 0 ends at file frame 30,
    // which is 29 here, while object 1 ends at 8.
    EXPECT_EQ(scene.getLastEndFrame(), 29);
    // Stopping at the gap in the numbering is the normal end of the list and does not count as a
    // failed object.
    EXPECT_FALSE(posted("一部のオブジェクトの読み込みに失敗しました"));
    bool logged = false;
    for (const auto& line : log.lines())
        logged |= line.message == "set current scnene [old-work](1)";
    EXPECT_TRUE(logged);
}

// Both keys are optional. The header has no audio_rate, and only object 0 writes camera, so object
// 1 shows that the default is 1.
TEST_F(SkoImport, MissingAudioRateIs48000AndCameraFlagIsRead)
{
    const std::wstring path =
        writeSko("a.sko", header() + object(0, 1, 1, 10, "0", "camera=0\r\n") + object(1, 2, 1, 10));
    ASSERT_TRUE(edit.createSceneFromSko(path));
    EXPECT_EQ(edit.getCurrentScene()->audioRate, 48000);
    EXPECT_EQ(firstObject(0)->camera, 0);
    EXPECT_EQ(firstObject(1)->camera, 1);
}

TEST_F(SkoImport, BrokenFilesDeleteTheNewSceneAndPostTheLoadError)
{
    // The cases with a complete object show that a good object does not rescue a bad header. The
    // limits are tested one step outside: 16385 is one past the widest frame, 3072001 one past the
    // highest sampling rate, 1001/1 is just over 1000 frames a second, and 1/1001 is about
    // 0.000999, just under 0.001.
    const std::pair<const char*, std::string> cases[] = {
        {"noheader.sko", object(0, 1, 1, 10)},
        {"nowidth.sko", "[skorva]\r\nheight=480\r\nrate=30\r\nscale=1\r\n" + object(0, 1, 1, 10)},
        {"zerowidth.sko", "[skorva]\r\nwidth=0\r\nheight=480\r\nrate=30\r\nscale=1\r\n"},
        {"zeroscale.sko", "[skorva]\r\nwidth=640\r\nheight=480\r\nrate=30\r\nscale=0\r\n"},
        {"negativeaudio.sko", header() + "audio_rate=-1\r\n"},
        {"textrate.sko", "[skorva]\r\nwidth=640\r\nheight=480\r\nrate=x\r\nscale=1\r\n"},
        // Beyond the largest frame the renderer makes and the scene dialog's
        // sampling rates.
        {"widewidth.sko", "[skorva]\r\nwidth=16385\r\nheight=480\r\nrate=30\r\nscale=1\r\n"},
        {"hugeheight.sko", "[skorva]\r\nwidth=640\r\nheight=2147483647\r\nrate=30\r\nscale=1\r\n"},
        {"fastaudio.sko", header() + "audio_rate=3072001\r\n"},
        // Frame rates beyond the scene dialog's 0.001 to 1000 a second.
        {"fastrate.sko", "[skorva]\r\nwidth=640\r\nheight=480\r\nrate=2147483647\r\nscale=1\r\n"},
        {"justpast1000.sko", "[skorva]\r\nwidth=640\r\nheight=480\r\nrate=1001\r\nscale=1\r\n"},
        {"slowrate.sko", "[skorva]\r\nwidth=640\r\nheight=480\r\nrate=1\r\nscale=1001\r\n"},
        {"hugescale.sko", "[skorva]\r\nwidth=640\r\nheight=480\r\nrate=1\r\nscale=2147483647\r\n"},
    };
    for (const auto& [file, text] : cases) {
        log.clear();
        EXPECT_FALSE(edit.createSceneFromSko(writeSko(file, text))) << file;
        EXPECT_TRUE(posted("シーンの読み込みに失敗しました")) << file;
        // A failed import must leave scene 0 current and remove the scene it had started, so that
        // id 1 looks up as null again.
        EXPECT_EQ(edit.getCurrentSceneId(), 0) << file;
        EXPECT_EQ(edit.getProject().getScene(1), nullptr) << file;
    }
    // A file that cannot be opened ends the same way as one with a bad header: false, the same
    // message and no new scene.
    log.clear();
    EXPECT_FALSE(edit.createSceneFromSko((folder.path() / "missing.sko").wstring()));
    EXPECT_TRUE(posted("シーンの読み込みに失敗しました"));
    EXPECT_EQ(edit.getProject().getScene(1), nullptr);
}

// The limits are inclusive. The values here are the last accepted ones, and the test above uses
// the next value up for the width and the sampling rate.
TEST_F(SkoImport, TheLargestSizeAndSamplingRateTheSceneDialogTakesAreRead)
{
    ASSERT_TRUE(edit.createSceneFromSko(writeSko("largest.sko",
                                                 "[skorva]\r\nwidth=16384\r\nheight=16384\r\nrate=30\r\nscale=1\r\n"
                                                 "audio_rate=3072000\r\n")));
    const auto& scene = *edit.getCurrentScene();
    EXPECT_EQ(scene.getFrameWidth(), 16384);
    EXPECT_EQ(scene.getFrameHeight(), 16384);
    EXPECT_EQ(scene.audioRate, 3072000);

    // The frame rates files hold, and the ends of the dialog's range.
    const std::pair<std::int32_t, std::int32_t> rates[] = {{30000, 1001}, {24, 1},   {60, 1},
                                                           {1, 1},        {1000, 1}, {1, 1000}};
    // Each import makes another scene current, so the loop asks for the current scene again and
    // does not use the reference taken above. The pairs 1000/1 and 1/1000 are exactly 1000 and
    // 0.001 frames a second.
    for (const auto& [rate, scale] : rates) {
        SCOPED_TRACE(std::to_string(rate) + "/" + std::to_string(scale));
        ASSERT_TRUE(edit.createSceneFromSko(
            writeSko("rate.sko", "[skorva]\r\nwidth=64\r\nheight=64\r\nrate=" + std::to_string(rate) +
                                     "\r\nscale=" + std::to_string(scale) + "\r\n")));
        EXPECT_EQ(edit.getCurrentScene()->getVideoRate(), rate);
        EXPECT_EQ(edit.getCurrentScene()->getVideoScale(), scale);
    }
}

// A malformed header value fails with the text of its getter: "or
// undefined" only for a key without a default.
TEST_F(SkoImport, MalformedHeaderValuesFailWithTheTextOfTheirGetter)
{
    struct Case {
        const char* file;
        std::string text;
        const char* message;
    };
    // 4294967296 is 2 to the power 32 and would become 0 if cut to 32 bits. It has to be reported
    // as a format error instead. audio_rate has a default and rate has none, hence the two
    // wordings.
    const Case cases[] = {
        {"audiotext.sko", header() + "audio_rate=abc\r\n", "ini file parameter invalid format(int). in "},
        {"audiohuge.sko", header() + "audio_rate=4294967296\r\n", "ini file parameter invalid format(int). in "},
        {"ratetext.sko", "[skorva]\r\nwidth=640\r\nheight=480\r\nrate=x\r\nscale=1\r\n",
         "ini file parameter invalid format(int) or undefined. in "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        log.clear();
        EXPECT_FALSE(edit.createSceneFromSko(writeSko(c.file, c.text)));
        EXPECT_TRUE(posted("シーンの読み込みに失敗しました"));
        bool logged = false;
        // The rfind call with position 0 is a prefix test. Whatever the message adds after "in "
        // is not compared.
        for (const auto& line : log.lines())
            logged |= line.function == "Exception" && line.message.rfind(c.message, 0) == 0;
        EXPECT_TRUE(logged);
    }
    // A key with nothing after the equals sign is treated like a missing key, so it takes the
    // default of 48000 and does not fail as "abc" does.
    ASSERT_TRUE(edit.createSceneFromSko(writeSko("audioempty.sko", header() + "audio_rate=\r\n")));
    EXPECT_EQ(edit.getCurrentScene()->audioRate, 48000);
}

TEST_F(SkoImport, BrokenObjectSectionsAreSkippedAndTheRestImported)
{
    // A filter effect in first place with no overlay key in the object section.
    // FilterObjectsNeedOverlay uses the same section with overlay=1 and expects it to load.
    const std::string filter = "[0]\r\nlayer=1\r\nstart=1\r\nend=10\r\n[0.0]\r\n_name=テスト映像フィルタ\r\n";
    struct Case {
        const char* what;
        std::string section;
    };
    // Each broken section is number 0 and is followed by a good object 1. As the file counts from
    // 1, layer 0 and start 0 would become -1 in the scene. In "no effect section" only [0.1]
    // exists, and effects have to begin at [0.0].
    const Case cases[] = {
        {"filter first without overlay", filter},
        {"layer 0", object(0, 0, 1, 10)},
        {"layer past the model", object(0, 10001, 1, 10)},
        {"start 0", object(0, 1, 0, 10)},
        {"start after end", object(0, 1, 11, 10)},
        {"no end", "[0]\r\nlayer=1\r\nstart=1\r\n[0.0]\r\n_name=テスト映像\r\n"},
        {"no effect section", "[0]\r\nlayer=1\r\nstart=1\r\nend=10\r\n[0.1]\r\n_name=テスト映像\r\n"},
        {"unknown effect", "[0]\r\nlayer=1\r\nstart=1\r\nend=10\r\n[0.0]\r\n_name=ない\r\n"},
        {"no _name", "[0]\r\nlayer=1\r\nstart=1\r\nend=10\r\n[0.0]\r\nX=1\r\n"},
    };
    for (const Case& c : cases) {
        log.clear();
        edit.updateScene(0);
        // Losing an object does not fail the import: the call still returns true, and the loss is
        // reported by a message of its own. Only the good object on layer 5 remains, as layer 4
        // with frames 0 to 9.
        ASSERT_TRUE(edit.createSceneFromSko(writeSko("part.sko", header() + c.section + object(1, 5, 1, 10))))
            << c.what;
        EXPECT_TRUE(posted("一部のオブジェクトの読み込みに失敗しました")) << c.what;
        // The broken object leaves nothing behind: no half-made object stays.
        EXPECT_THAT(placed(), ElementsAre(Placed{4, 0, 9})) << c.what;
    }
}

TEST_F(SkoImport, FilterObjectsNeedOverlay)
{
    const std::string text = header() +
                             "[0]\r\nlayer=1\r\nstart=1\r\nend=10\r\noverlay=1\r\n[0.0]\r\n"
                             "_name=テスト映像フィルタ\r\n";
    ASSERT_TRUE(edit.createSceneFromSko(writeSko("overlay.sko", text)));
    EXPECT_THAT(placed(), ElementsAre(Placed{0, 0, 9}));
    EXPECT_FALSE(posted("一部のオブジェクトの読み込みに失敗しました"));
}

TEST_F(SkoImport, ChainedObjectRightAfterItsPredecessorBecomesASectionPoint)
{
    // The first object ends at file frame 10 and the second starts at 11 on the same layer. That
    // adjacency, together with chain=1, is what allows the join.
    const std::wstring path = writeSko(
        "chain.sko", header() + object(0, 1, 1, 10, "10,20,1") + object(1, 1, 11, 30, "30,40,1", "chain=1\r\n"));
    ASSERT_TRUE(edit.createSceneFromSko(path));
    EXPECT_THAT(placed(), ElementsAre(Placed{0, 0, 29}));
    // The list holds the start, the section point and the last frame. The point is the second
    // object's start, 11 in the file and 10 here.
    EXPECT_THAT(firstObject(0)->getFrameList(), ElementsAre(0, 10, 29));
    // The join takes the first object's end value; the end takes the second's.
    EXPECT_THAT(xValues(0), ElementsAre(10, 20, 40));
}

TEST_F(SkoImport, ChainThatDoesNotContinueItsPredecessorStaysAnObject)
{
    // Each case breaks one condition of the join: the start is 12 where 11 would follow on, the
    // layer differs, or there is nothing to join to.
    const std::pair<const char*, std::string> cases[] = {
        {"one frame gap", object(0, 1, 1, 10, "10,20,1") + object(1, 1, 12, 30, "30,40,1", "chain=1\r\n")},
        {"other layer", object(0, 1, 1, 10, "10,20,1") + object(1, 2, 11, 30, "30,40,1", "chain=1\r\n")},
        {"no predecessor", object(0, 1, 11, 30, "30,40,1", "chain=1\r\n")},
    };
    for (const auto& [what, text] : cases) {
        edit.updateScene(0);
        ASSERT_TRUE(edit.createSceneFromSko(writeSko("gap.sko", header() + text))) << what;
        for (const auto& object : placed())
            EXPECT_THAT(firstObject(object.layer)->sectionOffsets, ElementsAre()) << what;
        // A chain that cannot join is not an error. The object is kept as it is and no message is
        // posted.
        EXPECT_FALSE(posted("一部のオブジェクトの読み込みに失敗しました")) << what;
    }
    // The current scene is still the one from the last case, whose single object runs from 11 to
    // 30 in the file.
    EXPECT_THAT(placed(), ElementsAre(Placed{0, 10, 29}));
}

// Object 1 is merged before object 2 is looked at, so object 2 has to continue the merged object,
// which by then ends at file frame 20. The start values 3 and 5 are dropped at the joins, leaving
// 1, then the end values 2, 4 and 6.
TEST_F(SkoImport, ChainsJoinIntoTheLastUnjoinedObject)
{
    const std::wstring path =
        writeSko("three.sko", header() + object(0, 1, 1, 10, "1,2,1") + object(1, 1, 11, 20, "3,4,1", "chain=1\r\n") +
                                  object(2, 1, 21, 30, "5,6,1", "chain=1\r\n"));
    ASSERT_TRUE(edit.createSceneFromSko(path));
    EXPECT_THAT(placed(), ElementsAre(Placed{0, 0, 29}));
    EXPECT_THAT(firstObject(0)->getFrameList(), ElementsAre(0, 10, 20, 29));
    EXPECT_THAT(xValues(0), ElementsAre(1, 2, 4, 6));
}

// Objects with the same non-zero number share one group object, which the pointer comparison
// checks. The number 0 means no group.
TEST_F(SkoImport, GroupNumbersOfTheFileFormGroups)
{
    const std::wstring path =
        writeSko("groups.sko", header() + object(0, 1, 1, 10, "0", "group=7\r\n") +
                                   object(1, 2, 1, 10, "0", "group=7\r\n") + object(2, 3, 1, 10, "0", "group=0\r\n"));
    ASSERT_TRUE(edit.createSceneFromSko(path));
    ASSERT_NE(firstObject(0)->group, nullptr);
    EXPECT_EQ(firstObject(0)->group, firstObject(1)->group);
    EXPECT_EQ(firstObject(0)->group->getMembers().size(), 2u);
    EXPECT_EQ(firstObject(2)->group, nullptr);
}

TEST_F(SkoImport, SceneNameIsTheFileNameWithoutItsExtensionOnOneLine)
{
    // Both slash and backslash end the folder part, and only the last extension is removed, so
    // clip.v1.sko keeps ".v1". A carriage return and a line feed turn into one space each, which
    // gives "two  lines" its two spaces.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"/a/b/作品.sko", L"作品"}, {L"C:\\old\\clip.v1.sko", L"clip.v1"},
        {L"/a/noext", L"noext"},     {L"/a/two\r\nlines.sko", L"two  lines"},
        {L"/a/.sko", L""},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(ProjectConvert::sceneNameFromPath(path), name) << System::toUtf8String(path);
}

// With nothing left before the extension, the scene falls back to the default name for its id,
// which is 1 here.
TEST_F(SkoImport, EmptyBaseNameGivesTheDefaultSceneName)
{
    ASSERT_TRUE(edit.createSceneFromSko(writeSko(".sko", header())));
    EXPECT_EQ(edit.getCurrentScene()->getName(), Edit::Scene::getDefaultName(1));
}

TEST_F(SkoImport, TrackValuesBecomeTheNumberItemTextForm)
{
    setting.effectIni.getValueRef("OldScript.trackmode", "2").text = "補間移動";
    // A value with fewer than three fields passes through unchanged. In the third field, 64 and 32
    // are flags on top of the movement number: 65 is 64+1 and gives flag 1, 33 is 32+1 and gives
    // 2, and 97 has both and gives 3. A table entry wins over a name after @, so 2@曲線 keeps the
    // table's name while 15@曲線 uses its own. A fourth field follows a bar, a fifth is dropped, and
    // the unmapped 7 leaves the name blank.
    const std::pair<const char*, const char*> cases[] = {
        {"12.5", "12.5"},
        {"1,2", "1,2"},
        {"0.0,100.0,1", "0.0,100.0,直線移動,0"},
        {"0,1,65", "0,1,直線移動,1"},
        {"0,1,33", "0,1,直線移動,2"},
        {"0,1,97", "0,1,直線移動,3"},
        {"0,1, 2 ", "0,1,補間移動,0"},
        {"0,1,15@曲線", "0,1,曲線,0"},
        {"0,1,2@曲線", "0,1,補間移動,0"},
        {"0,1,1,30", "0,1,直線移動,0|30"},
        {"0,1,1,30,99", "0,1,直線移動,0|30"},
        {"0,1,7", "0,1,,0"},
    };
    for (const auto& [legacy, converted] : cases)
        EXPECT_EQ(ProjectConvert::convertSkoTrackValue(legacy), converted) << legacy;

    // This entry lists movement 1, which adds 4 to its flags: 65 gave 1 above and gives 1+4=5 now.
    // Movement 2 is not listed and stays at 0.
    setting.effectIni.getValueRef("OldScript.trackmode", "SingleSection").text = "1";
    EXPECT_EQ(ProjectConvert::convertSkoTrackValue("0,1,65"), "0,1,直線移動,5");
    EXPECT_EQ(ProjectConvert::convertSkoTrackValue("0,1,2"), "0,1,補間移動,0");
}

TEST_F(SkoImport, TrackValueWithoutAMovementNumberThrows)
{
    // A third field is present in each case, so the conversion tries to read a number from it. The
    // texts are those of std::stoi in Microsoft's standard library and are compared in full.
    // 99999999999 is a number but does not fit an int.
    const std::pair<const char*, const char*> cases[] = {
        {"0,1,", "invalid stoi argument"},
        {"0,1,@name", "invalid stoi argument"},
        {"0,1,x", "invalid stoi argument"},
        {"0,1,99999999999", "stoi argument out of range"},
    };
    for (const auto& [legacy, message] : cases) {
        try {
            ProjectConvert::convertSkoTrackValue(legacy);
            // Reached only when nothing was thrown. It records a failure and lets the remaining
            // cases run.
            ADD_FAILURE() << legacy;
        } catch (const std::exception& exception) {
            EXPECT_STREQ(exception.what(), message) << legacy;
        }
    }
}

TEST_F(SkoImport, ScriptContainersAreNamedByTheirScriptOrTheirNumber)
{
    // Section a is resolved through its type 3, which the fixture maps for custom objects. Section
    // b is named by its name key and needs no type. Section c has the same type 3, but the table
    // is kept per container, so the custom object entry does not apply. Section d is an ordinary
    // effect, so its type is ignored.
    System::IniFile ini;
    ini.getValueRef("a", "_name").text = "カスタムオブジェクト";
    ini.getValueRef("a", "name").text = "";
    ini.getValueRef("a", "type").text = "3";
    ini.getValueRef("b", "_name").text = "カスタムオブジェクト";
    ini.getValueRef("b", "name").text = "星";
    ini.getValueRef("c", "_name").text = "カメラ効果";
    ini.getValueRef("c", "type").text = "3";
    ini.getValueRef("d", "_name").text = "ぼかし";
    ini.getValueRef("d", "type").text = "3";
    EXPECT_EQ(ProjectConvert::convertSkoEffectName(ini.getSection("a")), L"テスト映像");
    EXPECT_EQ(ProjectConvert::convertSkoEffectName(ini.getSection("b")), L"星");
    EXPECT_EQ(ProjectConvert::convertSkoEffectName(ini.getSection("c")), L""); // no table entry
    EXPECT_EQ(ProjectConvert::convertSkoEffectName(ini.getSection("d")), L"ぼかし");
    // With neither a name nor a type there is nothing to look up, and the conversion throws
    // instead of returning a blank name.
    ini.getValueRef("e", "_name").text = "アニメーション効果";
    EXPECT_THROW(ProjectConvert::convertSkoEffectName(ini.getSection("e")), std::exception); // no "type"
}

// Runs the name mapping and the track conversion through a whole import. The container of type 3
// must become the mapped effect, and "5,6,1" must arrive in its "X" as the start value 5 and the
// end value 6.
TEST_F(SkoImport, ScriptContainerSectionImportsAsTheMappedEffect)
{
    const std::string text = header() +
                             "[0]\r\nlayer=1\r\nstart=1\r\nend=10\r\n[0.0]\r\n_name=カスタムオブジェクト\r\n"
                             "name=\r\ntype=3\r\nX=5,6,1\r\n";
    ASSERT_TRUE(edit.createSceneFromSko(writeSko("custom.sko", text)));
    ASSERT_NE(firstObject(0), nullptr);
    EXPECT_EQ(std::wstring(firstObject(0)->effects.front()->name), L"テスト映像");
    EXPECT_THAT(xValues(0), ElementsAre(5, 6));
}

} // namespace
