// The camera's lights, the material and camera-option filters and the
// camera scripts without a GPU: the light records against a numpy
// transcription of the turns, the kind bytes and items, the script
// interface's "camera_param", and camera scripts run by a fake engine in the
// opening call of a camera scope.
#include "effect/object/CameraControl.h"
#include "effect/object/CameraLight.h"
#include "effect/object/CameraLightAmbient.h"
#include "effect/object/CameraLightBloom.h"
#include "effect/object/CameraOption.h"
#include "effect/object/CameraScript.h"
#include "effect/object/MaterialSetting.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "plugin/script/ScriptService.h"
#include "render/RenderObject.h"
#include "render/RenderVideoWorker.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include "ScriptTestEngine.h"
#include "support/LogCapture.h"
#include "support/PythonOracle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace CameraLightCpu {
namespace {

using Effect::CameraControl;
using Effect::CameraLight;
using Effect::CameraLightAmbient;
using Effect::CameraView;

// Copies the bytes out with memcpy instead of casting the pointer, so alignment and aliasing rules
// do not matter. T must be trivially copyable, and the caller has to keep offset + sizeof(T)
// inside the record; nothing is checked here.
template <typename T>
T valueAt(const void* record, std::size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const char*>(record) + offset, sizeof value);
    return value;
}

// ---- light records ---------------------------------------------------------

TEST(CameraLight, DirectionsAgreeWithTheTurnsOfTheRowVectorMatrices)
{
    // The rows go from no turn through one axis at a time to mixed signs and angles past a full
    // circle: 400 and 725 degrees must act like 40 and 5.
    const std::vector<std::array<float, 3>> angles = {{0, 0, 0},
                                                      {90, 0, 0},
                                                      {0, 90, 0},
                                                      {0, 0, 90},
                                                      {-30, 45, 0},
                                                      {30, -120, 15},
                                                      {400, 725, -90},
                                                      {-3600, 3600, 33.33f},
                                                      {12.34f, 56.78f, 90.12f}};
    // Flat list of latitude, longitude and tilt, because the script reshapes its input to rows of
    // three.
    std::vector<float> input;
    for (const auto& a : angles)
        input.insert(input.end(), a.begin(), a.end());
    // The turns written out as the matrices are (rows of the row-vector
    // convention), in double, with the light's own degree factor; the angle
    // in radians is a float, as the light keeps it (at 3600 degrees that
    // rounding alone moves the direction by more than 1e-6).
    const std::string oracle = R"(
import sys, numpy as np
v = np.array([float(t) for t in sys.stdin.read().split()]).reshape(-1, 3)
k = np.float32(0.017453292)
f = np.float32
def rx(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[1,0,0,0],[0,c,s,0],[0,-s,c,0],[0,0,0,1]])
def ry(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[c,0,-s,0],[0,1,0,0],[s,0,c,0],[0,0,0,1]])
def rz(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[c,s,0,0],[-s,c,0,0],[0,0,1,0],[0,0,0,1]])
out = []
for lat, lon, tilt in v:
    d = (np.array([0, 0, -1, 1.0]) @ rx(float(-f(lat) * k)) @ ry(float(-f(lon) * k))
         @ rz(float(f(tilt) * k)))
    d = d[:3] / np.linalg.norm(d[:3])
    out += list(d)
print(' '.join(repr(float(x)) for x in out))
)";
    const std::vector<float> expected =
        TestSupport::parseFloats(TestSupport::runPython(oracle, TestSupport::floatText(input)));
    // Fatal on purpose: the loop below indexes expected[i * 3 + c], so a short answer from the
    // script would be read past its end.
    ASSERT_EQ(expected.size(), angles.size() * 3);
    for (std::size_t i = 0; i < angles.size(); ++i) {
        const auto d = CameraLight::direction(angles[i][0], angles[i][1], angles[i][2]);
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(d[c], expected[i * 3 + c], 1e-6) << "angles " << i << " component " << c;
    }
    // The named cases: latitude 90 points down the y axis, longitude 90
    // along +x, the tilt alone turns (0, 0, -1) about itself.
    const auto down = CameraLight::direction(90, 0, 0);
    // The start vector (0, 0, -1) picks out minus the third row of the x turn. At -90 degrees that
    // row is (0, 1, 0), which gives (0, -1, 0).
    EXPECT_NEAR(down[0], 0, 1e-6);
    EXPECT_NEAR(down[1], -1, 1e-6);
    EXPECT_NEAR(down[2], 0, 1e-6);
    const auto side = CameraLight::direction(0, 90, 0);
    // Same reasoning with the y turn: its third row at -90 degrees is (-1, 0, 0), and the minus
    // sign makes it +x.
    EXPECT_NEAR(side[0], 1, 1e-6);
    EXPECT_NEAR(side[2], 0, 1e-6);
    // Exact comparison is possible because a turn about z only mixes x and y, which are both zero
    // here. A zero with a minus sign still compares equal.
    EXPECT_EQ(CameraLight::direction(0, 0, 77), (std::array<float, 3>{0, 0, -1}));
}

// Reads the record by raw byte offset and not by member name, so a reordered or padded member
// fails here even though everything still compiles.
TEST(CameraLight, RecordsHoldTypeDirectionScaledColourAndAmbientFactorAtTheirOffsets)
{
    // k is brightness / 100 and multiplies the colour; ambientFactor is 1 - k held at zero.
    // Brightness 50 gives 0.5 and 0.5, while 200 gives k = 2 and a factor of 0 where the plain
    // difference would be -1.
    struct Case {
        double brightness;
        float k;
        float ambientFactor;
    };
    const Media::ColorF colour{1.0f, 0.5f, 0.25f, 1.0f};
    for (const Case& c : {Case{0, 0, 1}, Case{50, 0.5f, 0.5f}, Case{100, 1, 0}, Case{200, 2, 0}}) {
        SCOPED_TRACE(c.brightness);
        // Latitude 90 puts the whole direction into y, so the -1 expected at offset 8 also shows
        // up swapped components.
        const Effect::CameraLightData record = CameraLight::makeRecord(90, 0, 0, c.brightness, colour);
        static_assert(sizeof record == 32);
        // The first word tells the two kinds of light apart: 1 for the directional record, 0 for
        // the ambient one further down.
        EXPECT_EQ(valueAt<std::int32_t>(&record, 0), 1);
        EXPECT_NEAR(valueAt<float>(&record, 4), 0, 1e-6);
        EXPECT_NEAR(valueAt<float>(&record, 8), -1, 1e-6);
        EXPECT_NEAR(valueAt<float>(&record, 12), 0, 1e-6);
        // The scaled colour is not limited to 1: at brightness 200 the red component is 2.
        EXPECT_FLOAT_EQ(valueAt<float>(&record, 16), 1.0f * c.k);
        EXPECT_FLOAT_EQ(valueAt<float>(&record, 20), 0.5f * c.k);
        EXPECT_FLOAT_EQ(valueAt<float>(&record, 24), 0.25f * c.k);
        // Never negative, whatever the brightness.
        EXPECT_EQ(valueAt<float>(&record, 28), c.ambientFactor);
    }
    // Brightness 150 scales by 1.5, so the colour (1, 0.5, 0.25) becomes (1.5, 0.75, 0.375).
    const Effect::CameraLightData ambient = CameraLightAmbient::makeRecord(150, colour);
    EXPECT_EQ(valueAt<std::int32_t>(&ambient, 0), 0);
    // The ambient record has the same layout, and the direction and factor slots it has no use for
    // must hold zero, not leftovers.
    for (std::size_t offset : {4u, 8u, 12u, 28u})
        EXPECT_EQ(valueAt<float>(&ambient, offset), 0.0f) << offset;
    EXPECT_FLOAT_EQ(valueAt<float>(&ambient, 16), 1.5f);
    EXPECT_FLOAT_EQ(valueAt<float>(&ambient, 20), 0.75f);
    EXPECT_FLOAT_EQ(valueAt<float>(&ambient, 24), 0.375f);
}

// Keeps the order of effect.items, so comparing the result checks the order of the items as well
// as their names. The names are copied and stay valid after the effect is gone.
std::vector<std::wstring> itemNames(const Effect::EffectBase& effect)
{
    std::vector<std::wstring> names;
    for (const Effect::EffectItem* item : effect.items)
        names.push_back(item->name);
    return names;
}

TEST(CameraLight, KindBytesCategoriesAndItems)
{
    // media is compared with both the media and the objectClass byte of the effect. section holds
    // only the item lines, with the default values in their saved number format.
    struct Case {
        std::shared_ptr<Effect::EffectBase> effect;
        const wchar_t* name;
        std::uint8_t media;
        std::vector<std::wstring> items;
        std::string section;
    };
    const Case cases[] = {
        {std::make_shared<CameraLight>(),
         L"並行光源(カメラ制御)",
         4,
         {L"緯度", L"経度", L"傾き", L"明るさ", L"色"},
         "緯度=0.00\r\n経度=0.00\r\n傾き=0.00\r\n明るさ=50.00\r\n色=ffffff\r\n"},
        {std::make_shared<CameraLightAmbient>(),
         L"環境光(カメラ制御)",
         4,
         {L"明るさ", L"色"},
         "明るさ=50.00\r\n色=ffffff\r\n"},
        {std::make_shared<Effect::CameraLightBloom>(),
         L"ライトブルーム(カメラ制御)",
         4,
         {L"強さ", L"拡散"},
         "強さ=100.0\r\n拡散=400\r\n"},
        {std::make_shared<Effect::MaterialSetting>(), L"材質設定(カメラ制御)", 1, {L"光沢度"}, "光沢度=70\r\n"},
        {std::make_shared<Effect::CameraOption>(),
         L"カメラ制御オプション",
         1,
         {L"オブジェクトの向き", L"裏面を表示しない"},
         "オブジェクトの向き=標準\r\n裏面を表示しない=0\r\n"},
    };
    for (const Case& c : cases) {
        // The trace needs narrow text, hence the conversion to UTF-8.
        SCOPED_TRACE(System::toUtf8String(c.name));
        EXPECT_EQ(std::wstring(c.effect->name), c.name);
        EXPECT_EQ(c.effect->type, 3);
        EXPECT_EQ(c.effect->media, c.media);
        EXPECT_EQ(c.effect->objectClass, c.media);
        EXPECT_EQ(std::wstring(c.effect->category), L"カメラ制御");
        EXPECT_EQ(itemNames(*c.effect), c.items);
        // A substring match, because the full section starts with the effect's name line.
        EXPECT_THAT(c.effect->makeIniSectionText(), testing::HasSubstr(c.section));
        // typeid of the dereferenced pointer gives the dynamic type, so a class that inherits
        // create() from a sibling or a base and returns that type is caught.
        auto made = c.effect->create();
        EXPECT_EQ(typeid(*made), typeid(*c.effect));
    }
    // A script effect gets its name from the constructor and has a category of its own, so it does
    // not fit the table above.
    Effect::CameraScript script(L"揺れ");
    EXPECT_EQ(script.type, 3);
    EXPECT_EQ(script.media, 4);
    EXPECT_EQ(std::wstring(script.category), L"カメラ効果");
}

// The select stores the choice's name: "カメラの方を向く" reads back as 3,
// and a stored number that is no choice is refused.
TEST(CameraOption, OrientationIsStoredByNameAndHoldsThree)
{
    Effect::CameraOption option;
    option.orientation.fromString("カメラの方を向く");
    EXPECT_EQ(option.orientation.value, 3);
    EXPECT_EQ(option.orientation.toString(), "カメラの方を向く");
    option.orientation.fromString("標準");
    EXPECT_EQ(option.orientation.value, 0);
    // The choices' values are not consecutive: 0 and 3 exist, 1 does not. A value must therefore
    // not be used as a position in the list.
    EXPECT_FALSE(option.orientation.list->hasValue(1));
}

TEST(CameraOption, FiltersSetTheViewFieldsAndPassTheImageThrough)
{
    Render::RenderObject object;
    // 0.7 matches the material item's default of 70, so an object without a material filter looks
    // like one with an untouched filter.
    EXPECT_EQ(object.shine, 0.7f);
    Effect::MaterialSetting first, last;
    first.shine.setValue(30, 0);
    last.shine.setValue(45, 0);
    // The filter writes to the render object only and hands its image argument back, so null in
    // gives null out.
    EXPECT_EQ(first.filterVideo(object, nullptr), nullptr);
    // The item is a percentage and the object holds a fraction: 30 becomes 0.3.
    EXPECT_EQ(object.shine, 0.3f);
    last.filterVideo(object, nullptr);
    EXPECT_EQ(object.shine, 0.45f) << "the last material in the chain wins";

    Effect::CameraOption option;
    // With untouched items the option still writes its two fields, here both as 0.
    option.filterVideo(object, nullptr);
    EXPECT_EQ(object.orientation, 0);
    EXPECT_EQ(object.cullBackFaces, 0);
    option.orientation.value = 3;
    option.hideBackFaces.value = true;
    option.filterVideo(object, nullptr);
    EXPECT_EQ(object.orientation, 3);
    EXPECT_EQ(object.cullBackFaces, 1);
}

// ---- camera_param ----------------------------------------------------------

class PlainCamera : public CameraControl {
public:
    // Returns the test's own type, so a camera made from this one keeps the empty hooks below.
    std::shared_ptr<EffectBase> create() override { return std::make_shared<PlainCamera>(); }

protected:
    // Both hooks do nothing, which lets controlVideo() run in these tests without a GPU.
    void lightScope(Render::RenderObject&, const std::array<CornerVector, 4>&) override {}
    void resolveScope(Render::RenderObject&) override {}
};

TEST(CameraParam, ReadsAndWritesTheCurrentCameraWithTheUpVectorTurned)
{
    PlainCamera camera;
    // Nearly all fields get a value of their own, so two keys exchanged in the index table cannot
    // go unnoticed.
    camera.currentCamera.eye = {1, 2, 3, 1};
    camera.currentCamera.target = {4, 5, 6, 1};
    camera.currentCamera.up = {0, 1, 0, 0};
    camera.currentCamera.tilt = 7;
    camera.currentCamera.focal = 900;
    const CameraControl::CameraParam read = camera.getCameraParam();
    // The up vector is handed out negated: the stored (0, 1, 0) is read as uy = -1.
    const std::vector<std::pair<const char*, double>> expected = {{"x", 1},  {"y", 2},   {"z", 3},  {"d", 900},
                                                                  {"tx", 4}, {"ty", 5},  {"tz", 6}, {"rz", 7},
                                                                  {"ux", 0}, {"uy", -1}, {"uz", 0}};
    for (const auto& [key, value] : expected) {
        const int index = CameraControl::cameraParamIndex(key);
        // Fatal, because an index of -1 converted to std::size_t would read far outside the array.
        ASSERT_GE(index, 0) << key;
        EXPECT_EQ(read[static_cast<std::size_t>(index)], value) << key;
    }
    // An unknown key is answered with -1, not with an exception; callers have to test for it
    // before indexing.
    EXPECT_EQ(CameraControl::cameraParamIndex("fov"), -1);

    // Writing back what was read changes nothing.
    const CameraView before = camera.currentCamera;
    // Writing negates the up vector a second time, and a float survives the trip through double
    // unchanged, so exact equality can be asked for.
    camera.setCameraParam(read);
    EXPECT_EQ(camera.currentCamera, before);

    CameraControl::CameraParam turned = read;
    // The written up vector (1, 0, 0) has to arrive in the camera as (-1, 0, 0), with the fourth
    // component still 0.
    turned[static_cast<std::size_t>(CameraControl::cameraParamIndex("ux"))] = 1;
    turned[static_cast<std::size_t>(CameraControl::cameraParamIndex("uy"))] = 0;
    camera.setCameraParam(turned);
    EXPECT_EQ(camera.currentCamera.up, (CameraView::Vector{-1, -0.0f, -0.0f, 0}));
}

// A table without an up vector (written as zeros) or with values that are no
// finite number would make every matrix of the scope NaN: those fields keep
// their values.
TEST(CameraParam, ZeroUpAndNonFiniteFieldsKeepTheCamera)
{
    PlainCamera camera;
    const CameraView before = camera.currentCamera;
    // All zeros, so the up vector is the zero vector this test is about. Indices 0, 3, 4 and 5 are
    // x, d, tx and ty.
    CameraControl::CameraParam param{};
    param[0] = 5;
    param[3] = std::numeric_limits<double>::quiet_NaN();
    param[4] = std::numeric_limits<double>::infinity();
    // Finite as a double but beyond the range of float. Testing only the double for finiteness
    // would let an infinity into the camera.
    param[5] = 1e300;
    camera.setCameraParam(param);
    // Fields are judged one by one: x is taken although other values of the same table are
    // refused.
    EXPECT_EQ(camera.currentCamera.eye[0], 5.0f);
    EXPECT_EQ(camera.currentCamera.focal, before.focal);
    EXPECT_EQ(camera.currentCamera.target[0], before.target[0]);
    EXPECT_EQ(camera.currentCamera.target[1], before.target[1]);
    EXPECT_EQ(camera.currentCamera.up, before.up);
}

TEST(CameraParam, OutsideACameraScopeThereIsNoCameraControl)
{
    // A fresh render object has no camera object set, which is the first way to be outside a
    // scope.
    Render::RenderObject object;
    EXPECT_THROW(
        {
            try {
                CameraControl::scopeCameraControl(object);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "no camera control");
                // Passed on so that the EXPECT_THROW around it still sees the exception;
                // swallowing it here would make the test fail.
                throw;
            }
        },
        std::runtime_error);
    // A camera object whose first effect is no camera control.
    object.cameraObject = std::make_shared<Edit::Object>();
    object.cameraObject->effects.push_back(std::make_shared<Effect::MaterialSetting>());
    EXPECT_THROW(CameraControl::scopeCameraControl(object), std::runtime_error);
}

// ---- camera scripts ----------------------------------------------------------

using ScriptTest::Answer;
using ScriptTest::FakeEngine;

// What a script does through "camera_param": reads the table, changes fields
// and writes it back.
std::function<void(Plugin::ScriptPluginInstance&)> changeCamera(std::function<void(CameraControl::CameraParam&)> change)
{
    // The change is captured by value and outlives the call that made it. Whatever it captures by
    // reference itself, such as a test's local vector, must live until the script has run.
    return [change](Plugin::ScriptPluginInstance& run) {
        // Throws when the run has no camera scope, and that exception then counts as the script's
        // own failure.
        CameraControl& camera = CameraControl::scopeCameraControl(run.getRenderVideoTarget());
        // A copy: changes reach the camera only through setCameraParam() below.
        CameraControl::CameraParam param = camera.getCameraParam();
        change(param);
        camera.setCameraParam(param);
    };
}

// Gives a reference into param, so it can be assigned to. The key must be a known one, since the
// -1 for an unknown key is not caught here.
double& field(CameraControl::CameraParam& param, const char* key)
{
    return param[static_cast<std::size_t>(CameraControl::cameraParamIndex(key))];
}

// A 1920 × 1080 scene with a camera on layer 1 whose chain holds the camera
// scripts under test; the scripts run on a fake engine.
class CameraScriptTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The engine stays shared with the fixture, so a test can add or remove answers after it
        // is registered.
        service.registerPlugin(engine);
        scene.setFrameSize(1920, 1080);
        object->start = 0;
        object->end = 99;
        object->layerIndex = 0;
        // The camera has to be the first effect, because scopeCameraControl() looks for it there;
        // addScript() appends behind it.
        object->effects = {camera};
        scene.addObject(object);
    }

    // The text is given to a prototype, and the effect put into the chain comes from its create(),
    // so the copy must carry the script with it. The text doubles as the key into engine->answers
    // and is what engine->texts records.
    std::shared_ptr<Effect::CameraScript> addScript(const wchar_t* name, const std::string& text)
    {
        auto prototype = std::make_shared<Effect::CameraScript>(name);
        prototype->createResource();
        prototype->setScriptText({name, text}, {}, nullptr, nullptr);
        // The static cast relies on create() returning a CameraScript, as the base class's return
        // type no longer says so.
        auto script = std::static_pointer_cast<Effect::CameraScript>(prototype->create());
        object->effects.push_back(script);
        return script;
    }

    // The result points at the fixture's scene, object and worker and must not outlive the test.
    Render::RenderObject context(std::int32_t frame = 0)
    {
        Render::RenderObject made;
        made.scene = &scene;
        made.frame = frame;
        made.time = frame;
        made.setCurrentObject(object.get());
        made.videoWorker = &worker;
        return made;
    }

    // Opens the scope, which runs the scripts. The resulting camera and matrices stay in `camera`,
    // where the tests read them after this call.
    Render::RenderObject open(std::int32_t frame = 0)
    {
        Render::RenderObject made = context(frame);
        camera->controlVideo(made);
        return made;
    }

    // Clip-space x of a point at (x, 0, 0) divided by w: its screen offset.
    float screenX(float x) const
    {
        const auto clip = Media::transform({x, 0, 0, 1}, camera->viewProjectionMatrix);
        return clip[0] / clip[3];
    }

    std::vector<std::string> warnings(const TestSupport::LogCapture& log, const char* function) const
    {
        // Both the type and the function must match, so warnings logged from elsewhere do not
        // disturb the counts. Types are told apart by address.
        std::vector<std::string> found;
        for (const auto& line : log.lines())
            if (line.type == &System::Log::Type::warning && line.function == function)
                found.push_back(line.message);
        return found;
    }

    Plugin::ScriptService service;
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    Edit::Scene scene{0};
    // The same instance that sits in object->effects, so its state after open() can be inspected
    // directly.
    std::shared_ptr<PlainCamera> camera = std::make_shared<PlainCamera>();
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>();
    Render::RenderVideoWorker worker;
};

TEST_F(CameraScriptTest, FocalDistanceSetByAScriptScalesThatFrameOnly)
{
    addScript(L"ズーム", "zoom");
    open();
    // With focal 1024, distance 1024 and width 1920 this is 2 * 1024 / 1920 * 100 / 1024, about
    // 0.104; the halved focal distance gives about 0.052.
    const float plain = screenX(100);
    engine->answers["zoom"].action = changeCamera([](auto& param) { field(param, "d") = 512; });
    open();
    EXPECT_EQ(camera->currentCamera.focal, 512.0f);
    // An object at z = 0 (1024 from the eye) is drawn at half its size.
    EXPECT_NEAR(screenX(100), plain * 0.5f, 1e-6f);
    // The next frame starts from the items again.
    engine->answers.erase("zoom");
    open(1);
    EXPECT_EQ(camera->currentCamera.focal, 1024.0f);
    EXPECT_NEAR(screenX(100), plain, 1e-6f);
    // One entry for each opening: the script is run even while the engine has no answer prepared
    // for it.
    EXPECT_EQ(engine->texts, (std::vector<std::string>{"zoom", "zoom", "zoom"}));
}

TEST_F(CameraScriptTest, ScriptsRunInChainOrderAndTheSecondSeesTheFirstsChange)
{
    addScript(L"一", "first");
    addScript(L"二", "second");
    std::vector<double> seen;
    engine->answers["first"].action = changeCamera([](auto& param) { field(param, "x") = 300; });
    // Reads x before changing it. Seeing 300 proves that the first script's write had already
    // reached the camera, and adding 1 keeps both changes visible in the final 301.
    engine->answers["second"].action = changeCamera([&](auto& param) {
        seen.push_back(field(param, "x"));
        field(param, "x") += 1;
    });
    open();
    EXPECT_EQ(engine->texts, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(seen, std::vector<double>{300});
    EXPECT_EQ(camera->currentCamera.eye[0], 301.0f);
    EXPECT_EQ(camera->viewRecord.eye[0], 301.0f) << "the matrix is built from the scripts' camera";
}

TEST_F(CameraScriptTest, AFailingScriptIsLoggedAndTheFrameUsesTheItemsCamera)
{
    addScript(L"壊れ", "broken");
    addScript(L"後", "after");
    engine->answers["broken"].action = [](Plugin::ScriptPluginInstance& run) {
        // The write is complete before the exception is thrown, so the camera really has been
        // changed and must be put back.
        changeCamera([](auto& param) { field(param, "z") = -9999; })(run);
        throw std::runtime_error("attempt to index a nil value");
    };
    TestSupport::LogCapture log;
    open();
    EXPECT_EQ(warnings(log, "Effect::CameraScript::preInputVideo"),
              std::vector<std::string>{"script exception: attempt to index a nil value"});
    EXPECT_EQ(engine->texts, (std::vector<std::string>{"broken", "after"})) << "the frame goes on";
    // What the script wrote before it failed is undone.
    EXPECT_EQ(camera->currentCamera.eye[2], -1024.0f);
    // A fresh context, so the comparison camera is computed from the items alone, without running
    // a script.
    Render::RenderObject items = context();
    EXPECT_EQ(camera->viewRecord, camera->makeCurrentCamera(items));
}

TEST_F(CameraScriptTest, ScriptWithoutAnEngineOrOutsideACameraScopeLogsTheError)
{
    auto script = addScript(L"外", "outside");
    engine->answers["outside"].action = changeCamera([](auto&) {});
    TestSupport::LogCapture log;
    // This object has no camera object, so the script's lookup throws "no camera control". Calling
    // prepareVideo() directly avoids open(), which would supply one.
    Render::RenderObject plain;
    script->prepareVideo(plain);
    EXPECT_EQ(warnings(log, "Effect::CameraScript::preInputVideo"),
              std::vector<std::string>{"script exception: no camera control"});

    // Emptied so that the count below covers the second script only.
    log.clear();
    // Never given a text or an engine, unlike the scripts that addScript() makes.
    Effect::CameraScript lone(L"孤");
    lone.prepareVideo(plain);
    const auto lines = warnings(log, "Effect::CameraScript::preInputVideo");
    // Fatal, because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], testing::StartsWith("script exception: not found script plugin."));
}

TEST_F(CameraScriptTest, ExceptionNotDerivedFromTheStandardOnePassesOn)
{
    addScript(L"異", "odd");
    // An int is not a std::exception, so the handler that logs script failures does not take it
    // and it travels through controlVideo() to the caller.
    engine->answers["odd"].action = [](Plugin::ScriptPluginInstance&) { throw 42; };
    EXPECT_THROW(open(), int);
}

} // namespace
} // namespace CameraLightCpu
