/*
 * Builds project models in memory, saves them as INI text and loads such text back, comparing
 * bytes, model values, logged lines and thrown messages. Most tests of malformed input go through
 * the fixture: a section text is put together from small helpers, written to a temporary file,
 * loaded into a cleared project, and the resulting scenes are inspected. Failures show up in two
 * ways: an exception that ends the load, or one posted error after which the remaining objects are
 * still there. The save tests compare whole files and also list the folder, since a failed save
 * must leave neither a changed file nor a leftover. The effects defined here have to be registered
 * before an object that uses them is created or loaded, which the fixture's constructor does.
 */
#include "ModelTestEffects.h"
#include "edit/EffectManager.h"
#include "edit/LayerObjectManager.h"
#include "edit/Project.h"
#include "edit/Scene.h"
#include "effect/EffectItemFile.h"
#include "effect/registry/EffectService.h"
#include "platform/MessageBox.h"
#include "support/LogCapture.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"
#include "system/StringHelper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using TestSupport::LogCapture;
using TestSupport::TempFolder;
using TestSupport::thrownText;

// Ties the registered type to the objects that use it: the constructor of FileInput hands this
// name to its base, and the tests create their objects by the same name.
inline const wchar_t* const kFileInput = L"テスト画像ファイル";

// An input with a file item, so file references can be repaired.
class FileInput : public Effect::EffectBase {
public:
    FileInput() : EffectBase(kFileInput, Effect::EffectType::Input, 1) { objectClass = 1; }
    // Gives a new effect with its initial item values, not a copy of this one, so a path set on
    // one object's effect does not appear in the next one created.
    std::shared_ptr<EffectBase> create() override { return std::make_shared<FileInput>(); }
    // The list handed to the items belongs to the base class, which is constructed before these
    // members, so it is ready when they are initialised. The members are initialised in the order
    // they are declared: file, then X.
    Effect::EffectItemFile file{items, L"file", Effect::EffectItemFile::kAllFileFilter, L""};
    Effect::EffectItemNumber x{items, L"X", 0, 0, 1000, 1};
};

// A filter whose item cannot give its text: a save that fails half-way.
class BrokenItem : public Effect::EffectItemFile {
public:
    using EffectItemFile::EffectItemFile;
    // The exception leaves from the middle of writing the effect's items, so the save is stopped
    // by the model rather than by the disk. The interrupted-save test looks for this exact text to
    // know that the failure came from here.
    std::string toString() const override { throw std::runtime_error("item text failed"); }
};
inline const wchar_t* const kBrokenFilter = L"テスト壊れたフィルタ";
class BrokenFilter : public Effect::EffectBase {
public:
    BrokenFilter() : EffectBase(kBrokenFilter, Effect::EffectType::Filter, 1) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<BrokenFilter>(); }
    // Its throwing toString makes an object with this filter impossible to write. Creating the
    // effect and adding it to an object still work, so the failure waits until the save.
    BrokenItem item{items, L"broken", Effect::EffectItemFile::kAllFileFilter, L""};
};

// Binary mode and stream-buffer iterators keep every byte, including CR, LF and spaces, so results
// can be compared byte for byte. A file that cannot be opened gives an empty string and no error,
// so a comparison against non-empty text also fails when the file is gone.
std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lists the direct entries by name, folders included, without descending into them. Sorting is
// needed because a directory iterator promises no order, and the callers compare the result with a
// fixed list.
std::vector<std::string> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ProjectFileTest : public ::testing::Test {
protected:
    // The registry member is already constructed when this body runs. Registering here means a
    // test body can create or load objects with these effects at once; an object naming an
    // unregistered effect would be dropped by the load.
    ProjectFileTest()
    {
        registry.registry.registerEffect<FileInput>();
        registry.registry.registerEffect<BrokenFilter>();
    }

    // A video input object with its output.
    std::shared_ptr<Edit::Object> addVideo(Edit::Scene& scene, std::int32_t layer, std::int32_t start, std::int32_t end)
    {
        return scene.createObjectByEffect(ModelTest::kVideoInput, layer, start, end);
    }

    // Loads text as a project file into a fresh project.
    void loadText(Edit::Project& project, const std::string& text)
    {
        // The same file name is used on every call, so a later text replaces the earlier one in
        // the test's folder.
        const auto file = folder.write("load.vop2", text);
        // Clearing first lets one test load several texts into the same project without scenes or
        // objects of the previous load being mistaken for new ones. An exception from the load
        // passes through to the caller, and the project then keeps whatever had been read up to
        // that point, which the tests inspect.
        project.clear();
        project.loadIniFile(file.wstring());
    }

    // The number of times the failed-objects error was posted (without a
    // main loop, a posted error is logged by the poster).
    static std::size_t postedFailures(const LogCapture& log)
    {
        // Counts exact matches of both the poster and the message, so the detailed reasons logged
        // for single objects are not counted. The capture must exist before the load starts, and a
        // new one for each load makes the count begin at zero.
        std::size_t count = 0;
        for (const auto& line : log.lines())
            if (line.function == "Dialog::postError" && line.message == "一部のオブジェクトの読み込みに失敗しました")
                ++count;
        return count;
    }

    // The test framework constructs the fixture anew for each test, so registered effects and
    // files do not carry over from one test to the next.
    ModelTest::TestRegistry registry;
    TempFolder folder;
};

// A scene section with every required key, and extra lines.
std::string sceneSection(const std::string& extra = {})
{
    // The extra lines land behind the required keys, so they can add a key such as display.zoom
    // but cannot replace video.width=640, because the earlier of two equal keys wins. Each extra
    // line must bring its own CR LF, since further sections are appended directly behind it.
    return "[scene.0]\r\nscene=0\r\nvideo.width=640\r\nvideo.height=480\r\nvideo.rate=30\r\nvideo.scale=1\r\n" + extra;
}

// For object "0" this gives the sections [0.0] and [0.1]: the video input with X at 5, then its
// output. The object's own section, with layer and frame, has to be placed in front by the caller.
std::string videoEffects(const std::string& object)
{
    return "[" + object + ".0]\r\neffect.name=テスト映像\r\nX=5\r\n[" + object + ".1]\r\neffect.name=標準描画\r\n";
}

// Compares the whole file with a literal text, so a changed key order, default value or number
// format shows up here. The bodies of the effect sections are taken from the effects themselves;
// of those, this test fixes just the first line by its own text.
TEST_F(ProjectFileTest, TheExampleProjectIsWrittenKeyByKeyInUtf8WithCrLf)
{
    Edit::Project project;
    auto& scene = *project.getOrCreateScene(0);
    const auto object = addVideo(scene, 0, 0, 99);
    // Adds a section point between the ends, so the object that spans frames 0 to 99 is written as
    // frame=0,30,99.
    object->addSection(30, nullptr);
    scene.rebuildLayers();
    ASSERT_EQ(object->effects.size(), 2u);
    const auto file = folder.path() / "example.vop2";
    // The file= line is filled from this member and not from the name passed to the save, so both
    // have to be set to the same path for the expected text below to hold.
    project.path = file.wstring();

    project.saveIniFile(file.wstring());

    const std::string expected = "[project]\r\nfile=" + file.string() +
                                 "\r\n"
                                 "display.scene=0\r\n"
                                 "[scene.0]\r\n"
                                 "scene=0\r\nname=Root\r\n"
                                 "video.width=1920\r\nvideo.height=1080\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
                                 "audio.rate=44100\r\ncursor.frame=0\r\n"
                                 "display.frame=0\r\ndisplay.layer=0\r\ndisplay.zoom=10000\r\ndisplay.order=0\r\n"
                                 "display.camera=\r\n"
                                 "display.grid.x=16,-16\r\ndisplay.grid.y=16,-16\r\n"
                                 "display.grid.width=200\r\ndisplay.grid.height=200\r\n"
                                 "display.grid.step=200.000000\r\ndisplay.grid.range=10000.000000\r\n"
                                 "display.tempo.bpm=120.000000\r\ndisplay.tempo.beat=4\r\n"
                                 "display.tempo.offset=0.000000\r\n"
                                 "[0]\r\nlayer=0\r\nframe=0,30,99\r\n"
                                 "[0.0]\r\n" +
                                 object->effects[0]->makeIniSectionText() + "[0.1]\r\n" +
                                 object->effects[1]->makeIniSectionText();
    const std::string written = readBytes(file);
    EXPECT_EQ(written, expected);
    EXPECT_THAT(written, HasSubstr("[0.0]\r\neffect.name=テスト映像\r\n"));
    EXPECT_THAT(written, HasSubstr("[0.1]\r\neffect.name=標準描画\r\n"));
    // No byte-order mark; every line break is CR LF.
    EXPECT_NE(written.substr(0, 3), "\xEF\xBB\xBF");
    // Checks the pairing from both sides: an LF without a CR before it fails, and so does a CR
    // without an LF after it. The bounds tests also turn an LF as the first byte or a CR as the
    // last byte into a failure instead of an access outside the string.
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '\n') {
            EXPECT_TRUE(i > 0 && written[i - 1] == '\r') << i;
        }
        if (written[i] == '\r') {
            EXPECT_TRUE(i + 1 < written.size() && written[i + 1] == '\n') << i;
        }
    }
    // Nothing but the project is left in the folder.
    EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{"example.vop2"});
}

// Two scenes, groups across layers and scenes, layer settings (one below the
// last used layer), flags, a focus object, Japanese names, every movement.
void buildRichProject(Edit::Project& project, Effect::EffectService& registry, const std::wstring& path)
{
    project.path = path;
    auto& root = *project.getOrCreateScene(0);
    // The id 3 leaves a gap after scene 0. Scene sections are numbered without gaps, because the
    // reader stops at the first absent number, so this scene goes into [scene.1] with scene=3. A
    // reader or writer that mixed up the section number and the id would be noticed.
    auto& other = *project.getOrCreateScene(3);
    other.setName(L"第二シーン");
    other.setFrameSize(1280, 720);
    // 30000 / 1001 is about 29.97 frames a second, a rate that needs both numbers to survive the
    // file.
    other.setVideoRate(30000, 1001);
    other.audioRate = 48000;
    other.cursorFrame = 42;
    other.displayFrame = 10;
    other.displayLayer = 2;
    other.zoom.set(7500);
    // The fractional values chosen in this scene, such as 12.5, 50.25, 140.5 and 0.125, have exact
    // binary forms and few decimals. They therefore pass through text without rounding, and the
    // reading test may compare floats for equality.
    other.cameraView.eye[0] = 12.5f;
    other.cameraView.target[2] = -30.0f;
    other.gridX = {8, -8, 4};
    // An empty list differs from an absent key: the reader gives an absent grid key 16,-16. The
    // writer therefore has to put down the key with nothing behind it for the list to come back
    // empty.
    other.gridY = {};
    other.gridStep = 50.25f;
    other.tempoBeatPerMinute = 140.5f;
    other.tempoBeatTime = 3;
    other.tempoOffsetTime = 0.125f;
    project.currentSceneId = 3;

    root.getLayerSlot(0).layer->name = L"背景";
    root.getLayerSlot(1).layer->lock = 1;
    // No object reaches this layer, as the ones placed below end at layer 5. Its settings survive
    // only if the writer looks at layers beyond the last one with objects.
    root.getLayerSlot(7).layer->hide = 1;
    root.getLayerSlot(7).layer->name = L"下の層";
    other.getLayerSlot(2).layer->name = L"シーン3の層";

    std::vector<std::wstring> movements;
    for (const auto& [name, define] : registry.getMovements())
        movements.push_back(name);
    // Puts the movements into a fixed order, so the layer, start frame and group of each object do
    // not depend on the order in which the registry lists them.
    std::sort(movements.begin(), movements.end());

    auto group = std::make_shared<Edit::Group>();
    std::int32_t start = 0;
    for (std::size_t i = 0; i < movements.size(); ++i) {
        // Layers repeat after three objects while the start moves on by 60 each time, so no two of
        // them overlap: index 0 takes layer 0 at frames 0 to 59, index 1 layer 1 at 60 to 119, and
        // index 3 is back on layer 0 at 180 to 239.
        const auto object =
            root.createObjectByEffect(ModelTest::kVideoInput, static_cast<std::int32_t>(i % 3), start, start + 59);
        object->addSection(start + 20, nullptr);
        auto* x = dynamic_cast<Effect::EffectItemNumber*>(object->effects[0]->findItem(L"X"));
        // The section point makes three points in all, its start, the point 20 frames later and
        // its end, so three values come first: 10, 500 and 990. The movement's name and a number
        // for its flags follow.
        x->fromString("10,500,990," + System::toUtf8String(movements[i]) + ",0");
        if (i % 2 == 0)
            object->joinGroup(group);
        if (i == 1) {
            object->camera = 0;
            object->clipping = 1;
            root.setFocusObject(object);
        }
        start += 60;
    }
    // These two objects go on layers 4 and 5, clear of the three layers the movement objects
    // share. One carries a disabled filter behind the input; the other is a single frame long,
    // starting and ending at 100, and has a path with Japanese characters and a space.
    const auto filtered = root.createObjectByEffect(ModelTest::kVideoInput, 4, 0, 9);
    Edit::EffectManager::addEffectByName(*filtered, ModelTest::kVideoFilter, nullptr);
    filtered->effects.back()->disable = true;
    const auto file = root.createObjectByEffect(kFileInput, 5, 100, 100);
    dynamic_cast<FileInput&>(*file->effects[0]).file.setFilePath(L"/メディア/画像 1.png");

    // A second group, in the other scene, must stay apart from the first one after a load. That
    // holds only if group numbers are handed out across the whole file and not started again for
    // each scene.
    auto otherGroup = std::make_shared<Edit::Group>();
    const auto a = other.createObjectByEffect(ModelTest::kVideoInput, 0, 5, 15);
    const auto b = other.createObjectByEffect(ModelTest::kAudioInput, 3, 0, 30);
    a->joinGroup(otherGroup);
    b->joinGroup(otherGroup);
    other.createObjectByEffect(ModelTest::kSceneChange, 1, 0, 100);
    root.rebuildLayers();
    other.rebuildLayers();
}

// Equal bytes after save, load and save show that nothing the writer puts down is lost or altered
// by the reader. That alone would miss a value the writer leaves out, which is why selected
// members of the loaded model are compared as well.
TEST_F(ProjectFileTest, SaveLoadSaveIsByteIdenticalForARichProject)
{
    Edit::Project project;
    const auto first = folder.path() / "first.vop2";
    buildRichProject(project, registry.registry, first.wstring());
    project.saveIniFile(first.wstring());
    const std::string firstBytes = readBytes(first);
    // The section number counts the written layers and the layer key holds the real index: layers
    // 0, 1 and 7 become layer.0, layer.1 and layer.2. Stopping here when this fails keeps the
    // comparison below from passing on a file without the layer settings.
    ASSERT_THAT(firstBytes, HasSubstr("[layer.2]\r\nlayer=7\r\nname=下の層\r\nhide=1\r\n"));

    Edit::Project loaded;
    loaded.loadIniFile(first.wstring());
    const auto second = folder.path() / "second.vop2";
    loaded.saveIniFile(second.wstring());
    // The two files have different names but must still match, since the file= line repeats the
    // path read from the first file and does not take the name of the second.
    EXPECT_EQ(readBytes(second), firstBytes);

    // The model read back holds what was saved.
    EXPECT_EQ(loaded.currentSceneId, 3);
    const auto root = loaded.getScene(0);
    const auto other = loaded.getScene(3);
    ASSERT_TRUE(root && other);
    EXPECT_EQ(other->getName(), L"第二シーン");
    EXPECT_EQ(other->getVideoRate(), 30000);
    EXPECT_EQ(other->getVideoScale(), 1001);
    EXPECT_EQ(other->zoom.get(), 7500);
    EXPECT_EQ(other->cameraView.eye[0], 12.5f);
    EXPECT_EQ(other->cameraView.target[2], -30.0f);
    EXPECT_EQ(other->gridX, (std::vector<std::int32_t>{8, -8, 4}));
    EXPECT_TRUE(other->gridY.empty());
    EXPECT_EQ(root->getLayer(7).layer->name, L"下の層");
    EXPECT_EQ(root->getLayer(1).layer->lock, 1);
    ASSERT_TRUE(root->getFocusObject());
    EXPECT_EQ(root->getFocusObject()->camera, 0);
    EXPECT_EQ(root->getFocusObject()->clipping, 1);
    // Grouped members of scene 0 share one group, those of scene 3 another.
    const auto& first0 = root->getLayer(0).objects.front();
    // Index 0 of the movement objects is on layer 0 and grouped, and so is the video object of
    // scene 3. This makes the front object of layer 0 a group member in both scenes.
    const auto& first3 = other->getLayer(0).objects.front();
    ASSERT_TRUE(first0->group && first3->group);
    EXPECT_NE(first0->group, first3->group);
    EXPECT_EQ(first3->group, other->getLayer(3).objects.front()->group);
}

TEST_F(ProjectFileTest, PythonConfigparserReadsASavedProjectWithTheListedKeys)
{
    Edit::Project project;
    const auto file = folder.path() / "checked.vop2";
    buildRichProject(project, registry.registry, file.wstring());
    project.saveIniFile(file.wstring());

    // The parser is set up to take the text literally: only = separates key and value, so a colon
    // may stand in either; a percent sign in a value is not expanded; the case of key names is
    // kept; and repeated sections or keys do not stop it. Line ends and the absence of a
    // byte-order mark are checked on the raw bytes first, because parsing would hide them.
    const std::string script = R"(
import configparser, re, sys
path = sys.stdin.read().strip()
parser = configparser.ConfigParser(strict=False, interpolation=None, delimiters=('=',))
parser.optionxform = str
with open(path, 'rb') as f:
    raw = f.read()
assert not raw.startswith(b'\xef\xbb\xbf')
assert b'\n' not in raw.replace(b'\r\n', b'')
parser.read_string(raw.decode('utf-8'))
need = {
    'project': ['file', 'display.scene'],
    'scene': ['scene', 'video.width', 'video.height', 'video.rate', 'video.scale', 'audio.rate', 'cursor.frame',
              'display.frame', 'display.layer', 'display.zoom', 'display.order', 'display.camera',
              'display.grid.x', 'display.grid.y', 'display.grid.width', 'display.grid.height',
              'display.grid.step', 'display.grid.range', 'display.tempo.bpm', 'display.tempo.beat',
              'display.tempo.offset'],
    'layer': ['layer'],
    'object': ['layer', 'frame'],
    'effect': ['effect.name'],
}
kinds = {}
for name in parser.sections():
    if name == 'project': kind = 'project'
    elif re.fullmatch(r'scene\.\d+', name): kind = 'scene'
    elif re.fullmatch(r'layer\.\d+', name): kind = 'layer'
    elif re.fullmatch(r'\d+', name): kind = 'object'
    elif re.fullmatch(r'\d+\.\d+', name): kind = 'effect'
    else: print('unknown section', name); continue
    kinds[kind] = kinds.get(kind, 0) + 1
    for key in need[kind]:
        if not parser.has_option(name, key):
            print('missing', name, key)
print('counts', sorted(kinds.items()))
)";
    // The counts are printed as the last step. A failed assertion or parse error in the script
    // would leave them out, so the checks for the counts also fail when the script stops early,
    // where the two negative checks alone would pass.
    const std::string output = TestSupport::runPython(script, file.string());
    EXPECT_THAT(output, ::testing::Not(HasSubstr("missing")));
    EXPECT_THAT(output, ::testing::Not(HasSubstr("unknown")));
    EXPECT_THAT(output, HasSubstr("('project', 1)"));
    EXPECT_THAT(output, HasSubstr("('scene', 2)"));
    // Four layer sections: layers 0, 1 and 7 of scene 0 and layer 2 of scene 3. Layers that hold
    // objects but have default settings get none.
    EXPECT_THAT(output, HasSubstr("('layer', 4)"));
}

TEST_F(ProjectFileTest, FrameListsAreCheckedAndABadObjectIsDroppedAlone)
{
    ModelTest::QuietLog quiet;
    struct Case {
        const char* frame;
        const char* error; // null: the object loads
        std::vector<std::int32_t> points;
    };
    // A list needs at least two numbers. Two may be equal, as in 10,10 for a single frame, but
    // three or more must rise strictly, so 0,0,99 is refused. Blanks in front of a number and
    // characters behind it are tolerated: " 5,7x,9" reads as 5, 7, 9. A part that does not begin
    // with a number fails the object here, whereas a grid list such as 16,x,8 merely ends before
    // it.
    const Case cases[] = {
        {"10,10", nullptr, {10, 10}},
        {"0,30,99", nullptr, {0, 30, 99}},
        {" 5,7x,9", nullptr, {5, 7, 9}},
        {"10", "not enough frame number list.", {}},
        {"", "not enough frame number list.", {}},
        {"20,10", "invalid frame number list.", {}},
        {"0,0,99", "invalid frame number list.", {}},
        {"0,99,99", "invalid frame number list.", {}},
        {"0,50,30,99", "invalid frame number list.", {}},
        {"0,30,30,99", "invalid frame number list.", {}},
        {"0,x,99", "ini file parameter invalid format(int)", {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.frame);
        // The object under test comes first and a good one follows on another layer, so the check
        // on layer 0 proves that reading went on past the failure. The gap-free numbers 0 and 1
        // matter, because objects behind a gap are not read.
        const std::string text = sceneSection() + "[0]\r\nlayer=2\r\nframe=" + each.frame + "\r\n" + videoEffects("0") +
                                 "[1]\r\nlayer=0\r\nframe=0,9\r\n" + videoEffects("1");
        Edit::Project project;
        LogCapture log;
        loadText(project, text);
        const auto scene = project.getScene(0);
        EXPECT_EQ(scene->getLayer(0).objects.size(), 1u) << "the good object stays";
        const auto& layer = scene->getLayer(2).objects;
        if (!each.error) {
            ASSERT_EQ(layer.size(), 1u);
            EXPECT_EQ(layer.front()->getFrameList(), each.points);
            EXPECT_EQ(postedFailures(log), 0u);
            continue;
        }
        // Three things must hold together for a refused list: no partly built object stays in the
        // layer, the user is told exactly once, and the precise reason can be found in the log.
        EXPECT_TRUE(layer.empty());
        EXPECT_EQ(postedFailures(log), 1u);
        bool reported = false;
        for (const auto& line : log.lines())
            reported = reported || line.message.find(each.error) != std::string::npos;
        EXPECT_TRUE(reported) << each.error;
    }
}

TEST_F(ProjectFileTest, ManyFailedObjectsPostTheErrorOnceAndLeaveNothingBehind)
{
    ModelTest::QuietLog quiet;
    // Objects 0 and 1 have a layer just outside 0 to 9999, 2 names an unknown effect, 3 has no
    // effect, 4 has a malformed flag and 5 has no layer. Only 6 loads; 8 is passed over because
    // there is no 7. Objects 2 and 3 carry the same group number as 6, so a failed object that had
    // already joined would be seen in the member count.
    const std::string text = sceneSection() + "[0]\r\nlayer=-1\r\nframe=0,9\r\n" + videoEffects("0") +
                             "[1]\r\nlayer=10000\r\nframe=0,9\r\n" + videoEffects("1") +
                             "[2]\r\nlayer=0\r\nframe=0,9\r\ngroup=1\r\n[2.0]\r\neffect.name=無い効果\r\n" +
                             "[3]\r\nlayer=0\r\nframe=20,29\r\ngroup=1\r\n" + // no effect section
                             "[4]\r\nlayer=0\r\nframe=40,49\r\nfocus=x\r\n" + videoEffects("4") +
                             "[5]\r\nframe=60,69\r\n" + videoEffects("5") + // no layer
                             "[6]\r\nlayer=1\r\nframe=0,9\r\ngroup=1\r\n" + videoEffects("6") +
                             "[8]\r\nlayer=1\r\nframe=50,59\r\n" + videoEffects("8"); // after a gap: not read
    Edit::Project project;
    LogCapture log;
    loadText(project, text);
    const auto scene = project.getScene(0);
    EXPECT_TRUE(scene->getLayer(0).objects.empty());
    ASSERT_EQ(scene->getLayer(1).objects.size(), 1u);
    // Slots 0 and 1 are the two that objects with a valid layer refer to. A range check made after
    // growing the list would leave some ten thousand slots for object 1.
    EXPECT_EQ(scene->getLayers().size(), 2u) << "no slot grown for a rejected layer";
    // Only the loaded member is left in the group.
    const auto& kept = scene->getLayer(1).objects.front();
    ASSERT_TRUE(kept->group);
    EXPECT_EQ(kept->group->getMembers().size(), 1u);
    EXPECT_FALSE(scene->getFocusObject());
    // Six objects failed, yet one message is posted for the whole load, so the user does not have
    // to close a box for each of them.
    EXPECT_EQ(postedFailures(log), 1u);
}

TEST_F(ProjectFileTest, SceneKeysReadWithTheirDefaults)
{
    Edit::Project project;
    // Mixes keys left out, empty values and values that cannot be used. The section numbers 0, 1
    // and 3 differ from the scene ids 0, 5 and 9 to show which of the two the project goes by. The
    // object refers to scene 4, which has no section at all.
    loadText(project, sceneSection("name=\r\ndisplay.grid.x=16,x,8\r\ndisplay.zoom=123\r\ndisplay.camera=\r\n") +
                          "[scene.1]\r\nscene=5\r\nname=五\r\nvideo.width=1\r\nvideo.height=1\r\nvideo.rate=1\r\n"
                          "video.scale=1\r\ndisplay.camera=1,2,3\r\n"
                          "[scene.3]\r\nscene=9\r\nvideo.width=1\r\nvideo.height=1\r\nvideo.rate=1\r\nvideo.scale=1\r\n"
                          "[layer.0]\r\nlayer=3\r\nscene=5\r\nname=層\r\nlock=2\r\n"
                          "[0]\r\nlayer=0\r\nscene=4\r\nframe=0,9\r\nfocus=1\r\n" +
                          videoEffects("0"));
    const auto root = project.getScene(0);
    EXPECT_EQ(root->getName(), L"Root");
    // A file without audio.rate is read as 48000, while a newly created scene is written with
    // 44100. The reader's default is thus a value of its own and not what a new scene happens to
    // hold.
    EXPECT_EQ(root->audioRate, 48000);
    // The list stops at the x, so 16 is kept and the 8 behind it is dropped. The y grid has no key
    // and gets the full default pair.
    EXPECT_EQ(root->gridX, std::vector<std::int32_t>{16});
    EXPECT_EQ(root->gridY, (std::vector<std::int32_t>{16, -16}));
    // The number 123 is well formed but is not taken as a zoom value; the scene ends up at 10000
    // and the load goes on.
    EXPECT_EQ(root->zoom.get(), 10000);
    EXPECT_TRUE(root->cameraView.isDefault());
    EXPECT_EQ(root->getFrameWidth(), 640);
    // Without a display.order key the order is the scene's id, so the root gets 0 and scene 5 gets
    // 5.
    EXPECT_EQ(root->displayOrder, 0);
    const auto five = project.getScene(5);
    ASSERT_TRUE(five);
    EXPECT_EQ(five->getName(), L"五");
    EXPECT_EQ(five->displayOrder, 5);
    EXPECT_TRUE(five->cameraView.isDefault()) << "three parts are ignored";
    EXPECT_EQ(five->getLayer(3).layer->name, L"層");
    // The file says lock=2, and the flag is stored as 1: a non-zero number is brought down to a
    // plain on.
    EXPECT_EQ(five->getLayer(3).layer->lock, 1);
    EXPECT_FALSE(project.getScene(9)) << "scene.2 is missing, so scene.3 is not read";
    // An object of a scene without a section makes that scene.
    const auto four = project.getScene(4);
    ASSERT_TRUE(four);
    EXPECT_EQ(four->getLayer(0).objects.size(), 1u);
    EXPECT_EQ(four->getFocusObject(), four->getLayer(0).objects.front());
}

TEST_F(ProjectFileTest, FreeViewIsReadFromItsSixNumbersAndABadNumberEndsTheLoad)
{
    ModelTest::QuietLog quiet;
    Edit::Project project;
    loadText(project, sceneSection("display.camera= 10,+20,-1000,1,2,3.5\r\n"));
    const auto scene = project.getScene(0);
    // The six numbers fill the first three parts of eye and then of target; the fourth part of
    // each stays 1. A blank in front and a plus sign are accepted.
    EXPECT_EQ(scene->cameraView.eye, (Effect::CameraView::Vector{10, 20, -1000, 1}));
    EXPECT_EQ(scene->cameraView.target, (Effect::CameraView::Vector{1, 2, 3.5f, 1}));

    // With six parts the value is taken as a view, so the x is an error that ends the load. That
    // is unlike the value of three parts in the test above, which is ignored. Scene sections are
    // read before object sections, so the valid object behind it does not appear.
    const std::string bad = thrownText([&] {
        loadText(project, sceneSection("display.camera=1,2,x,4,5,6\r\n") + "[0]\r\nlayer=0\r\nframe=0,9\r\n" +
                              videoEffects("0"));
    });
    EXPECT_THAT(bad, HasSubstr("invalid stof argument"));
    EXPECT_TRUE(project.getScene(0)->getLayer(0).objects.empty()) << "the load ended";
}

TEST_F(ProjectFileTest, AMissingOrNonPositiveSizeOrRateEndsTheLoad)
{
    ModelTest::QuietLog quiet;
    const std::string keys[] = {"video.width", "video.height", "video.rate", "video.scale"};
    // Writes all four keys with the value 7 except the one under test, which is replaced by the
    // given text. An empty replacement leaves the key out, and "video.rate=0" with its line end
    // gives it a bad value. The object at the end is valid by itself, so its absence shows that
    // the load ended.
    const auto sceneWithout = [&](const std::string& key, const std::string& replacement) {
        std::string text = "[scene.0]\r\nscene=0\r\n";
        for (const auto& each : keys)
            text += each == key ? replacement : each + "=7\r\n";
        return text + "[0]\r\nlayer=0\r\nframe=0,9\r\n" + videoEffects("0");
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key);
        Edit::Project project;
        const std::string missing = thrownText([&] { loadText(project, sceneWithout(key, "")); });
        EXPECT_THAT(missing, HasSubstr("ini file parameter undefined."));
        EXPECT_THAT(missing, HasSubstr(" section=scene.0 key=" + key));
        EXPECT_TRUE(project.getScene(0)->getLayer(0).objects.empty()) << "the load ended";
        // Zero is the nearest refused value, -1 the first negative one, and -2147483648 the lowest
        // a 32-bit integer holds. All of them parse as integers, so the error is about the value
        // and not the format.
        for (const char* bad : {"0", "-1", "-2147483648"}) {
            const std::string text =
                thrownText([&] { loadText(project, sceneWithout(key, key + "=" + bad + "\r\n")); });
            EXPECT_THAT(text, HasSubstr("ini file parameter invalid.")) << bad;
            EXPECT_THAT(text, HasSubstr(" section=scene.0 key=" + key)) << bad;
        }
    }
    Edit::Project project;
    // This key may be left out, unlike the four above, but a zero that is given is still refused
    // and not replaced by the default.
    const std::string audio = thrownText([&] { loadText(project, sceneSection("audio.rate=0\r\n")); });
    EXPECT_THAT(audio, HasSubstr(" section=scene.0 key=audio.rate"));
    // Whatever ended the load, the root scene is there and current.
    project.clear();
    project.currentSceneId = 0;
    // The file selects scene 77 and begins its section, then fails at the absent height. Scene 0
    // is not named anywhere in the file, so the checks below show that the load itself makes a
    // root scene and leaves a current id that can be looked up.
    const std::string noScene = thrownText(
        [&] { loadText(project, "[project]\r\ndisplay.scene=77\r\n[scene.0]\r\nscene=77\r\nvideo.width=1\r\n"); });
    EXPECT_THAT(noScene, HasSubstr("key=video.height"));
    EXPECT_TRUE(project.getScene(0));
    EXPECT_TRUE(project.getScene(project.currentSceneId));
}

// A frame side the renderer cannot make, or a sampling or frame rate the
// scene dialog refuses, ends the load like the other invalid scene values;
// the largest values the dialog takes, the frame rates stored files hold and
// the tiny frames they hold are read. A frame rate is rate / scale: the
// dialog takes 0.001 to 1000 frames a second.
TEST_F(ProjectFileTest, ASizeOrSamplingRateBeyondTheSceneDialogsRangeEndsTheLoad)
{
    ModelTest::QuietLog quiet;
    struct Case {
        // The keys given other values than 30.
        std::vector<std::pair<const char*, const char*>> values;
        bool read;
    };
    // Each limit appears with its first refused neighbour. For frame rates the quotient counts:
    // 30000 / 30 is 1000 and passes, while 30001 / 30 is just above and fails. At the top,
    // 2147483647 / 2147484 is about 999.9998 and passes, but over 2147483 it is about 1000.0003
    // and fails. A product such as 2147484 * 1000 no longer fits 32 bits, so a comparison by
    // multiplying needs a wider type.
    const Case cases[] = {
        {{{"video.width", "16384"}}, true},
        {{{"video.width", "1"}}, true},
        {{{"video.width", "16385"}}, false},
        {{{"video.width", "100000"}}, false},
        {{{"video.width", "2147483647"}}, false},
        {{{"video.height", "16384"}}, true},
        {{{"video.height", "16385"}}, false},
        {{{"video.height", "2147483647"}}, false},
        {{{"audio.rate", "3072000"}}, true},
        {{{"audio.rate", "1"}}, true},
        {{{"audio.rate", "3072001"}}, false},
        {{{"audio.rate", "2147483647"}}, false},
        {{{"video.rate", "30000"}, {"video.scale", "1001"}}, true},
        {{{"video.rate", "24000"}, {"video.scale", "1001"}}, true},
        {{{"video.rate", "24"}, {"video.scale", "1"}}, true},
        {{{"video.rate", "60"}, {"video.scale", "1"}}, true},
        {{{"video.rate", "1"}, {"video.scale", "1"}}, true},
        {{{"video.rate", "1000"}, {"video.scale", "1"}}, true},
        {{{"video.rate", "30000"}}, true}, // 1000 a second
        {{{"video.rate", "1"}, {"video.scale", "1000"}}, true},
        {{{"video.scale", "30000"}}, true}, // 0.001 a second
        {{{"video.rate", "2147483647"}, {"video.scale", "2147484"}}, true},
        {{{"video.rate", "2147483647"}, {"video.scale", "1"}}, false},
        {{{"video.rate", "1001"}, {"video.scale", "1"}}, false},
        {{{"video.rate", "30001"}}, false},
        {{{"video.rate", "1"}, {"video.scale", "1001"}}, false},
        {{{"video.scale", "30001"}}, false},
        {{{"video.rate", "1"}, {"video.scale", "2147483647"}}, false},
        {{{"video.rate", "2147483647"}, {"video.scale", "2147483"}}, false},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const auto& [key, value] : c.values)
            trace += std::string(key) + "=" + value + " ";
        SCOPED_TRACE(trace);
        std::string text = "[scene.0]\r\nscene=0\r\n";
        for (const char* key : {"video.width", "video.height", "video.rate", "video.scale", "audio.rate"}) {
            std::string value = "30";
            // Every key starts at 30 and is replaced when the case names it. A case that gives
            // just video.rate=30001 is therefore judged against a scale of 30.
            for (const auto& [given, givenValue] : c.values)
                if (std::string(given) == key)
                    value = givenValue;
            text += std::string(key) + "=" + value + "\r\n";
        }
        text += "[0]\r\nlayer=0\r\nframe=0,9\r\n" + videoEffects("0");
        Edit::Project project;
        const std::string thrown = thrownText([&] { loadText(project, text); });
        const auto scene = project.getScene(0);
        ASSERT_TRUE(scene);
        if (c.read) {
            EXPECT_EQ(thrown, "(nothing thrown)");
            for (const auto& [given, value] : c.values) {
                const std::string key = given;
                EXPECT_EQ(key == "video.width"    ? scene->getFrameWidth()
                          : key == "video.height" ? scene->getFrameHeight()
                          : key == "video.rate"   ? scene->getVideoRate()
                          : key == "video.scale"  ? scene->getVideoScale()
                                                  : scene->audioRate,
                          std::stoi(value))
                    << key;
            }
            // The accepted values must not merely be stored; the sections behind the scene have to
            // be read as well.
            EXPECT_EQ(scene->getLayer(0).objects.size(), 1u);
        } else {
            // A frame rate is noted with its rate key.
            const std::string key =
                std::string(c.values.front().first) == "video.scale" ? "video.rate" : c.values.front().first;
            // The rate and scale are judged as a pair and reported under video.rate. Cases that
            // start with the scale key therefore look for the rate key in the message.
            EXPECT_THAT(thrown, HasSubstr("ini file parameter invalid."));
            EXPECT_THAT(thrown, HasSubstr(" section=scene.0 key=" + key));
            EXPECT_TRUE(scene->getLayer(0).objects.empty()) << "the load ended";
        }
    }
}

// A layer section whose layer the model cannot hold drops that section
// alone, with a warning naming it, as a bad object section drops only its
// object; the sections after it are still read. A layer that is no number
// still ends the load, as any malformed required key does.
TEST_F(ProjectFileTest, ALayerSectionOutOfRangeIsSkippedAloneWithAWarning)
{
    LogCapture log;
    Edit::Project project;
    // Valid layers run from 0 to 9999, so 9999 is taken and 10000 is not. Good and bad sections
    // alternate, which shows that a skipped one does not end the numbering. The first bad one also
    // names scene 5, so the layer has to be checked before its scene is created.
    loadText(project, sceneSection() +
                          "[layer.0]\r\nlayer=-1\r\nscene=5\r\nname=負\r\n"
                          "[layer.1]\r\nlayer=10000\r\nname=大\r\n"
                          "[layer.2]\r\nlayer=9999\r\nname=最後\r\n"
                          "[layer.3]\r\nlayer=-2147483648\r\n"
                          "[layer.4]\r\nlayer=3\r\nname=三\r\nhide=1\r\n"
                          "[0]\r\nlayer=0\r\nframe=0,9\r\n" +
                          videoEffects("0"));
    const auto root = project.getScene(0);
    EXPECT_EQ(root->getLayer(9999).layer->name, L"最後");
    EXPECT_EQ(root->getLayer(3).layer->name, L"三");
    EXPECT_EQ(root->getLayer(3).layer->hide, 1);
    EXPECT_EQ(root->getLayer(0).objects.size(), 1u);
    EXPECT_FALSE(project.getScene(5)) << "a skipped section makes no scene";
    // Collects only warnings logged by the load itself. The log type is told by the address of its
    // type object, and the order of the lines is kept, so the three entries can be matched to
    // sections 0, 1 and 3.
    std::vector<std::string> warned;
    for (const auto& line : log.lines())
        if (line.type == &System::Log::Type::warning && line.function == "Edit::Project::loadIniFile")
            warned.push_back(line.message);
    ASSERT_EQ(warned.size(), 3u);
    EXPECT_THAT(warned[0], HasSubstr("layer=-1 section=layer.0 key=layer"));
    EXPECT_THAT(warned[1], HasSubstr("layer=10000 section=layer.1 key=layer"));
    EXPECT_THAT(warned[2], HasSubstr("section=layer.3 key=layer"));
    EXPECT_EQ(postedFailures(log), 0u);

    // What was read saves and reads back the same.
    const auto first = folder.path() / "first.vop2";
    // The skipped sections are gone from the model, so the kept layers are written under new
    // section numbers. The second save must still equal the first, including the layer at the
    // upper limit.
    project.saveIniFile(first.wstring());
    Edit::Project again;
    again.loadIniFile(first.wstring());
    const auto second = folder.path() / "second.vop2";
    again.saveIniFile(second.wstring());
    EXPECT_EQ(readBytes(second), readBytes(first));

    const std::string text =
        thrownText([&] { loadText(project, sceneSection() + "[layer.0]\r\nlayer=x\r\n[layer.1]\r\nlayer=2\r\n"); });
    EXPECT_THAT(text, HasSubstr("ini file parameter invalid format(int) or undefined."));
    EXPECT_THAT(text, HasSubstr(" section=layer.0 key=layer"));
}

// A malformed value fails with the text of the getter its key is read with:
// "or undefined" only for a key without a default. Keys of the project,
// scene and layer sections end the load; keys of an object or effect
// section drop that object.
TEST_F(ProjectFileTest, MalformedValuesFailWithTheTextOfTheirGetter)
{
    // These strings have to be declared before the table and outlive it, because its entries hold
    // references to them and not copies.
    const std::string intRequired = "ini file parameter invalid format(int) or undefined.";
    const std::string intDefault = "ini file parameter invalid format(int).";
    const std::string floatDefault = "ini file parameter invalid format(float).";
    struct Case {
        const char* section; // where the line goes: project, scene, layer, object or effect
        const char* line;
        const std::string& message;
        const char* key;
    };
    // Besides plain letters, the table holds numbers too large for their type: 99999999999 for an
    // integer and 1e99 for a float fail with the format text. An empty value for a required key,
    // as in layer=, fails like a malformed one.
    const Case cases[] = {
        {"project", "display.scene=x", intDefault, "display.scene"},
        {"scene", "scene=x", intRequired, "scene"},
        {"scene", "video.width=x", intRequired, "video.width"},
        {"scene", "video.scale=x", intRequired, "video.scale"},
        {"scene", "audio.rate=abc", intDefault, "audio.rate"},
        {"scene", "audio.rate=99999999999", intDefault, "audio.rate"},
        {"scene", "cursor.frame=x", intDefault, "cursor.frame"},
        {"scene", "display.frame=x", intDefault, "display.frame"},
        {"scene", "display.layer=x", intDefault, "display.layer"},
        {"scene", "display.zoom=x", intDefault, "display.zoom"},
        {"scene", "display.order=x", intDefault, "display.order"},
        {"scene", "display.grid.width=x", intDefault, "display.grid.width"},
        {"scene", "display.grid.height=x", intDefault, "display.grid.height"},
        {"scene", "display.grid.step=x", floatDefault, "display.grid.step"},
        {"scene", "display.grid.range=1e99", floatDefault, "display.grid.range"},
        {"scene", "display.tempo.bpm=x", floatDefault, "display.tempo.bpm"},
        {"scene", "display.tempo.beat=x", intDefault, "display.tempo.beat"},
        {"scene", "display.tempo.offset=x", floatDefault, "display.tempo.offset"},
        {"layer", "layer=", intRequired, "layer"},
        {"layer", "scene=x", intDefault, "scene"},
        {"layer", "lock=x", intDefault, "lock"},
        {"layer", "hide=x", intDefault, "hide"},
        {"object", "scene=x", intDefault, "scene"},
        {"object", "focus=x", intDefault, "focus"},
        {"object", "camera=x", intDefault, "camera"},
        {"object", "clipping=x", intDefault, "clipping"},
        {"object", "group=x", intDefault, "group"},
        {"effect", "effect.disable=x", intDefault, "effect.disable"},
        {"effect", "display.hide=x", intDefault, "display.hide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string where = c.section;
        // Gives the line for the one section the case names and an empty string for the others, so
        // every case uses the same text with a single line added.
        const auto lineIn = [&](const char* section) {
            return where == section ? std::string(c.line) + "\r\n" : std::string();
        };
        // The line comes first in its section: of a repeated key the first
        // one counts.
        const std::string text = "[project]\r\n" + lineIn("project") + "file=\r\n[scene.0]\r\n" + lineIn("scene") +
                                 sceneSection().substr(std::string("[scene.0]\r\n").size()) + "[layer.0]\r\n" +
                                 lineIn("layer") + "layer=1\r\nname=n\r\n[0]\r\n" + lineIn("object") +
                                 "layer=0\r\nframe=0,9\r\n[0.0]\r\n" + lineIn("effect") +
                                 "effect.name=テスト映像\r\n[0.1]\r\neffect.name=標準描画\r\n";
        LogCapture log;
        Edit::Project project;
        const std::string thrown = thrownText([&] { loadText(project, text); });
        const bool endsTheLoad = where == "project" || where == "scene" || where == "layer";
        if (endsTheLoad) {
            // The newline is compared along with the message, so a longer text that merely begins
            // the same way does not pass. This keeps the required and the default wording apart.
            EXPECT_EQ(thrown.substr(0, c.message.size() + 1), c.message + "\n");
            EXPECT_THAT(thrown, HasSubstr(std::string(" key=") + c.key));
        } else {
            EXPECT_EQ(thrown, "(nothing thrown)");
            EXPECT_TRUE(project.getScene(0)->getLayer(0).objects.empty()) << "the object is dropped";
            EXPECT_EQ(postedFailures(log), 1u);
        }
        // The failure is logged where it was built, with the same text.
        bool logged = false;
        // Searching backwards from position 0 makes rfind a test for the start of the message. The
        // key is looked for separately, as other details stand between the two.
        for (const auto& line : log.lines())
            logged |= line.function == "Exception" && line.message.rfind(c.message + " in ", 0) == 0 &&
                      line.message.find(std::string(" key=") + c.key) != std::string::npos;
        EXPECT_TRUE(logged);
    }
}

// The flags of a number item are written unsigned; a file with them signed
// (older writers) or unsigned loads the same item, and a loaded project saves
// the same bytes twice. Values beyond the stored integers load clamped.
TEST_F(ProjectFileTest, NumberItemTextsReadBackToTheSameItemAfterASave)
{
    ModelTest::QuietLog quiet;
    // The last number holds 32 bits: -1 comes back as 4294967295 and -2 as 4294967294. Values are
    // limited to the item's range of 0 to 1000, so 3e9, infinity and 2147483648, one above the
    // largest signed 32-bit integer, become 1000, while -3e9 becomes 0. Not-a-number also becomes
    // 0.
    struct Case {
        const char* read;
        const char* written;
    };
    // X of the test input: 0 .. 1000 in steps of 1.
    for (const Case& c : {Case{"1,2,直線移動,-1", "1,2,直線移動,4294967295"},
                          Case{"1,2,直線移動,4294967295", "1,2,直線移動,4294967295"},
                          Case{"1,2,直線移動,-2", "1,2,直線移動,4294967294"}, Case{"3e9", "1000"},
                          Case{"2147483648,5,直線移動,0", "1000,5,直線移動,0"}, Case{"-3e9", "0"}, Case{"inf", "1000"},
                          Case{"nan", "0"}, Case{"inf,nan,直線移動,0", "1000,0,直線移動,0"}}) {
        SCOPED_TRACE(c.read);
        Edit::Project project;
        loadText(project, sceneSection() + "[0]\r\nlayer=0\r\nframe=0,9\r\n[0.0]\r\neffect.name=テスト映像\r\nX=" +
                              c.read + "\r\n[0.1]\r\neffect.name=標準描画\r\n");
        const auto first = folder.path() / "first.vop2";
        project.saveIniFile(first.wstring());
        const std::string firstBytes = readBytes(first);
        // The line breaks on both sides make this match a whole line. Otherwise an expected "0"
        // could be found as the beginning of a longer value.
        EXPECT_THAT(firstBytes, HasSubstr(std::string("\r\nX=") + c.written + "\r\n"));

        Edit::Project again;
        again.loadIniFile(first.wstring());
        const auto second = folder.path() / "second.vop2";
        again.saveIniFile(second.wstring());
        // The first save may rewrite the text it was given, but its result has to be a fixed
        // point: reading and saving it again changes nothing.
        EXPECT_EQ(readBytes(second), firstBytes);
    }
}

TEST_F(ProjectFileTest, AnUnreadableOrMissingFileThrowsAndLeavesARootScene)
{
    ModelTest::QuietLog quiet;
    Edit::Project project;
    // The project was empty before this load, so the root scene checked next was made by the
    // failed load and is not left over.
    EXPECT_THAT(thrownText([&] { project.loadIniFile((folder.path() / "none.vop2").wstring()); }),
                HasSubstr("failed to open file."));
    EXPECT_TRUE(project.getScene(0));
    // A file with neither "project" nor "scene.0" is no project: an empty
    // file, a text.
    for (const char* text : {"", "note\nline 2\n"}) {
        // Having exactly one scene shows that a refused file adds none of its own, while the
        // project still has the root scene that other code can work with.
        EXPECT_THAT(thrownText([&] { loadText(project, text); }), HasSubstr("not a project file.")) << text;
        EXPECT_EQ(project.getSceneCount(), 1u);
        EXPECT_TRUE(project.getScene(0));
    }
}

TEST_F(ProjectFileTest, LineBreaksInNamesNeverReachTheFile)
{
    Edit::Project project;
    auto& scene = *project.getOrCreateScene(0);
    // Written as it is, this name would end its own line and open an object section [0] with a
    // layer key. A CR LF pair becomes one space, as do a single LF and a single CR, so the text
    // stays on the name line.
    scene.setName(L"a\r\n[0]\nlayer=5");
    scene.getLayerSlot(0).layer->name = L"x\rkey=1";
    project.path = L"/p\n[scene.9]";
    const auto file = folder.path() / "breaks.vop2";
    project.saveIniFile(file.wstring());
    const std::string written = readBytes(file);
    EXPECT_THAT(written, HasSubstr("\r\nname=a [0] layer=5\r\n"));
    EXPECT_THAT(written, HasSubstr("\r\nname=x key=1\r\n"));
    EXPECT_THAT(written, HasSubstr("file=/p [scene.9]\r\n"));

    Edit::Project loaded;
    // Reads the result back to show that the bracketed parts are taken as text: no object comes
    // from the scene's name and no further scene from the path.
    loaded.loadIniFile(file.wstring());
    EXPECT_EQ(loaded.getSceneCount(), 1u);
    EXPECT_TRUE(loaded.getScene(0)->getLayer(0).objects.empty());
}

// Saves over an existing file while the file size limit stops the write:
// the old file stays whole and no temporary file is left.
TEST_F(ProjectFileTest, AFailedWriteLeavesTheOldFileWhole)
{
    ModelTest::QuietLog quiet;
    Edit::Project project;
    buildRichProject(project, registry.registry, L"/x.vop2");
    // Must be written before the limit is lowered, since the limit applies to every file this
    // process writes.
    const auto file = folder.write("keep.vop2", "[project]\r\nfile=old\r\n");

    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // A write beyond the limit raises this signal, which by default ends the process. When it is
    // ignored, the write fails with an error instead, and the save can report it.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Starts from the old values and lowers only the soft limit to 64 bytes, far less than this
    // project's text. The hard limit stays, because a process without privileges could not raise
    // it again afterwards.
    struct rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The exception is caught and kept as text so that the limit and the signal handler are put
    // back before anything is checked. If it escaped here, the later tests in this process would
    // run with the small limit.
    const std::string text = thrownText([&] { project.saveIniFile(file.wstring()); });
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_NE(text, "(nothing thrown)");
    EXPECT_EQ(readBytes(file), "[project]\r\nfile=old\r\n");
    // Just the old file may remain: whatever the save had begun to write has to be removed when
    // the write fails.
    EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{"keep.vop2"});
}

TEST_F(ProjectFileTest, ASaveInterruptedAfterStartingLeavesTheOldFileWhole)
{
    ModelTest::QuietLog quiet;
    Edit::Project project;
    auto& scene = *project.getOrCreateScene(0);
    addVideo(scene, 0, 0, 9);
    // The object that cannot be written is the second one, on the layer behind a good object, so
    // the failure does not come with the first thing the writer meets.
    const auto broken = addVideo(scene, 1, 0, 9);
    Edit::EffectManager::addEffectByName(*broken, kBrokenFilter, nullptr);
    scene.rebuildLayers();
    const auto file = folder.write("keep.vop2", "old");
    EXPECT_THAT(thrownText([&] { project.saveIniFile(file.wstring()); }), HasSubstr("item text failed"));
    // The target still holds its old text, so it is not opened for overwriting before the whole
    // project has been turned into text and written.
    EXPECT_EQ(readBytes(file), "old");
    EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{"keep.vop2"});
}

TEST_F(ProjectFileTest, ASaveIntoAReadOnlyFolderFailsAndKeepsTheFile)
{
    ModelTest::QuietLog quiet;
    const auto locked = folder.makeFolder("locked");
    const auto file = folder.write("locked/keep.vop2", "old");
    // Takes away the right to create entries in the folder but leaves it readable and searchable,
    // so the file inside can be compared afterwards. The file's own permissions are not changed;
    // the refusal comes from the folder, as saving has to create a new file next to the old one.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // The destructor gives the rights back on every way out, including the skip and a failed
    // check, so the temporary folder can be emptied when the fixture is destroyed.
    struct Restore {
        std::filesystem::path path;
        ~Restore() { std::filesystem::permissions(path, std::filesystem::perms::owner_all); }
    } restore{locked};
    // Some users, such as the superuser, are not bound by the permission bits. The save would
    // succeed for them, so the test has nothing to show and is skipped.
    if (::access(locked.c_str(), W_OK) == 0)
        GTEST_SKIP() << "this user may write into read-only folders";

    Edit::Project project;
    addVideo(*project.getOrCreateScene(0), 0, 0, 9);
    EXPECT_THAT(thrownText([&] { project.saveIniFile(file.wstring()); }), HasSubstr("failed to open file."));
    EXPECT_EQ(readBytes(file), "old");
}

TEST_F(ProjectFileTest, AMovedProjectRepointsMissingFilesAfterOneConfirmation)
{
    const auto oldFolder = folder.makeFolder("old");
    const auto newFolder = folder.makeFolder("new");
    const auto existing = folder.write("old/there.png", "x");
    const std::wstring oldRoot = oldFolder.wstring() + L"/";
    const std::wstring newRoot = newFolder.wstring() + L"/";
    // One path for each decision: gone from the old project folder, gone from a folder below it,
    // still present in the old folder, and gone but outside it. The first two are to be changed
    // when the user agrees.
    const std::wstring paths[] = {oldRoot + L"a.png", oldRoot + L"sub/b.png", existing.wstring(), L"/elsewhere/c.png"};

    for (const bool answerOk : {true, false}) {
        SCOPED_TRACE(answerOk);
        Edit::Project project;
        project.path = oldRoot + L"project.vop2";
        auto& scene = *project.getOrCreateScene(0);
        std::vector<FileInput*> inputs;
        for (std::int32_t i = 0; i < 4; ++i) {
            const auto object = scene.createObjectByEffect(kFileInput, i, 0, 9);
            auto& input = dynamic_cast<FileInput&>(*object->effects[0]);
            input.file.setFilePath(paths[i]);
            // These are plain pointers to effects owned by the scene's objects. They remain valid
            // because the project lives until the end of the loop body and no object is removed.
            inputs.push_back(&input);
        }
        scene.rebuildLayers();

        std::vector<Platform::MessageBox::Request> boxes;
        // Stands in for the user: records each box and gives the answer of this round. The
        // function refers to local variables, so it has to be taken out again before they go out
        // of scope, and that happens ahead of the first check that could leave the test early.
        Platform::MessageBox::setSink([&](const Platform::MessageBox::Request& request) {
            boxes.push_back(request);
            return answerOk ? Platform::MessageBox::kAnswerOk : Platform::MessageBox::kAnswerCancel;
        });
        LogCapture log;
        // The project's own path still points into the old folder while the new one is passed in;
        // the two folders are compared to find what has moved. One box covers both paths to be
        // changed.
        project.updateEffectItemFilePath(newRoot + L"project.vop2");
        Platform::MessageBox::setSink(nullptr);

        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_THAT(boxes[0].text, HasSubstr("プロジェクトファイルのパスが変更されています。"));
        EXPECT_EQ(boxes[0].style & 0xFFu, 0x31u);
        std::vector<std::string> updates;
        for (const auto& line : log.lines())
            if (line.function == "Edit::Project::updateEffectItemFilePath")
                updates.push_back(line.message);
        if (answerOk) {
            // No a.png was created in the new folder, yet the path is changed. Being absent at the
            // old place is what counts, and the part behind the old folder, such as sub/b.png, is
            // kept.
            EXPECT_EQ(inputs[0]->file.path, newRoot + L"a.png");
            EXPECT_EQ(inputs[1]->file.path, newRoot + L"sub/b.png");
            ASSERT_EQ(updates.size(), 2u);
            EXPECT_EQ(updates[0], "update file path [" + System::toUtf8String(oldRoot) + "a.png] -> [" +
                                      System::toUtf8String(newRoot) + "a.png]");
        } else {
            EXPECT_EQ(inputs[0]->file.path, paths[0]);
            EXPECT_EQ(inputs[1]->file.path, paths[1]);
            EXPECT_TRUE(updates.empty());
        }
        EXPECT_EQ(inputs[2]->file.path, paths[2]) << "an existing file stays";
        EXPECT_EQ(inputs[3]->file.path, paths[3]) << "a file outside the old folder stays";
    }
}

TEST_F(ProjectFileTest, ALaterInputSectionLeavesAWholeChainThatReadsBack)
{
    Edit::Project project;
    // The third effect section names an audio input after a complete video chain. It does not join
    // that chain but replaces it, so the object ends with the audio input and an audio output that
    // the text does not mention.
    loadText(project, sceneSection() + "[0]\r\nlayer=0\r\nframe=0,9\r\n" + videoEffects("0") +
                          "[0.2]\r\neffect.name=テスト音声\r\nX=7\r\n");
    const auto& objects = project.getScene(0)->getLayer(0).objects;
    ASSERT_EQ(objects.size(), 1u);
    std::vector<std::wstring> names;
    for (const auto& effect : objects.front()->effects)
        names.push_back(effect->name);
    EXPECT_EQ(names, (std::vector<std::wstring>{ModelTest::kAudioInput, ModelTest::kAudioOutput}));

    const auto first = folder.path() / "chain1.vop2";
    const auto second = folder.path() / "chain2.vop2";
    project.saveIniFile(first.wstring());
    Edit::Project again;
    again.loadIniFile(first.wstring());
    ASSERT_EQ(again.getScene(0)->getLayer(0).objects.size(), 1u);
    again.saveIniFile(second.wstring());
    // The replaced chain is written as an ordinary one of two effects, so a second pass through
    // the file finds nothing left to correct.
    EXPECT_EQ(readBytes(second), readBytes(first));
}

TEST_F(ProjectFileTest, GroupNumbersOfOneLoadJoinAcrossScenes)
{
    Edit::Project project;
    // The number 7 stands in two scenes and means one group for the whole load, while group=0
    // means no group. Scene 4 has no section here and comes into being through the object placed
    // in it.
    loadText(project, sceneSection() + "[0]\r\nlayer=0\r\nframe=0,9\r\ngroup=7\r\n" + videoEffects("0") +
                          "[1]\r\nlayer=2\r\nscene=4\r\nframe=0,9\r\ngroup=7\r\n" + videoEffects("1") +
                          "[2]\r\nlayer=1\r\nframe=0,9\r\ngroup=0\r\n" + videoEffects("2"));
    const auto a = project.getScene(0)->getLayer(0).objects.front();
    const auto b = project.getScene(4)->getLayer(2).objects.front();
    ASSERT_TRUE(a->group);
    EXPECT_EQ(a->group, b->group);
    EXPECT_FALSE(project.getScene(0)->getLayer(1).objects.front()->group);

    // Written back, the group is numbered 1.
    const auto file = folder.path() / "groups.vop2";
    project.saveIniFile(file.wstring());
    const std::string written = readBytes(file);
    // Numbers in the file serve only to tell groups apart: the writer numbers them itself, so the
    // 7 read becomes 1. An object outside a group gets no group line, not group=0.
    EXPECT_THAT(written, HasSubstr("frame=0,9\r\ngroup=1\r\n[0.0]"));
    EXPECT_THAT(written, ::testing::Not(HasSubstr("group=7")));
    EXPECT_THAT(written, ::testing::Not(HasSubstr("group=0")));
}

TEST(EditParseIntList, ConvertsFromTheLeftAndStopsAtTheFirstNonNumber)
{
    struct Case {
        const wchar_t* text;
        std::vector<std::int32_t> values;
    };
    // Each part is read as far as it is a number, so 12px gives 12. An empty part, as in 1,,2, or
    // one too large for 32 bits ends the list, and what was read before it is kept. The lowest
    // integer is written as a subtraction because 2147483648 by itself does not fit an int.
    const Case cases[] = {
        {L"16,-16", {16, -16}}, {L"16,x,8", {16}},   {L" 3 , 4", {3, 4}},
        {L"12px,5", {12, 5}},   {L"", {}},           {L"1,,2", {1}},
        {L"+7", {7}},           {L"9999999999", {}}, {L"-2147483648", {-2147483647 - 1}},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(Edit::parseIntList(each.text), each.values) << System::toUtf8String(each.text);
        // What the list gives back is what makeIntListText writes.
        EXPECT_EQ(Edit::parseIntList(System::toWideString(Edit::makeIntListText(each.values))), each.values);
    }
    // The writer puts no blank behind the comma and gives an empty text for an empty list, which
    // the reader turns back into an empty list.
    EXPECT_EQ(Edit::makeIntListText({16, -16}), "16,-16");
    EXPECT_EQ(Edit::makeIntListText({}), "");
}

} // namespace
