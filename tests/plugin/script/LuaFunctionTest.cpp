// The everyday script functions on the two real Lua engines: the bit
// functions, colour packing, rand, rotation, text and log output,
// obj.getinfo, obj.interpolation, obj.getpoint and obj.getvalue. Every
// value comes back through error(..., 0) as text; pure arithmetic is
// checked against an independent Python transcription.

#include "plugin/script/LuaInstance.h"
#include "plugin/script/LuaUtilityFunctions.h"
#include "plugin/script/ScriptService.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/ScriptEffect.h"
#include "effect/ScriptMovement.h"
#include "effect/SectionPosition.h"
#include "effect/object/TextInput.h"
#include "plugin/io/OutputService.h"
#include "render/RenderObject.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include "support/LogCapture.h"
#include "support/PythonOracle.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <sstream>

namespace {

using testing::AllOf;
using testing::EndsWith;
using testing::StartsWith;

// The text of what the action threw, "" when it ran through.
std::string thrownBy(const std::function<void()>& action)
{
    // A run that raises its results always yields text starting with "=", even when there are
    // none, so "" stays free to mean that the script ran to its end.
    const std::string text = TestSupport::thrownText(action);
    return text == "(nothing thrown)" ? std::string() : text;
}

// The expressions of a comma-separated list, split where no bracket or
// quote is open.
std::vector<std::string> splitExpressions(const std::string& list)
{
    // Walks the list once, tracking the open quote and the bracket depth. In "RGB(1, 2), 'a,b'"
    // the first comma is at depth 1 and the last is inside a quote, so the parts are "RGB(1, 2)"
    // and " 'a,b'". The leading blank stays, which Lua ignores.
    std::vector<std::string> parts;
    std::string part;
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const char c = list[i];
        if (quote) {
            // An escape is copied as a pair, so an escaped quote inside a Lua string does not end
            // the string.
            if (c == '\\' && i + 1 < list.size()) {
                part += c;
                part += list[++i];
                continue;
            }
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(' || c == '{' || c == '[') {
            ++depth;
        } else if (c == ')' || c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 0) {
            // The separating comma is dropped here; every other character reaches the append
            // below.
            parts.push_back(part);
            part.clear();
            continue;
        }
        part += c;
    }
    // No comma follows the last part, so it is added here. An empty list gives no parts, and the
    // resulting script raises a bare "=".
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

// Lua that raises every result of every expression of the list as one
// text: "=" then the results joined by ",", numbers written with 17
// significant digits. Each expression is called on its own, so all its
// results count.
std::string resultsOf(const std::string& list)
{
    // The count from select('#') includes nil results, which tostring then writes as "nil". 17
    // significant digits are enough to restore a double exactly, so tests can compare numbers as
    // text. One call per expression also keeps a list of hundreds of expressions within Lua's
    // limit on the arguments of a single call.
    std::string lua =
        "local t = {} local function add(...) for i = 1, select('#', ...) do "
        "local v = select(i, ...) t[#t + 1] = type(v) == 'number' and string.format('%.17g', v) "
        "or tostring(v) end end\n";
    for (const std::string& expression : splitExpressions(list))
        lua += "add(" + expression + ")\n";
    // Level 0 keeps Lua from putting a position before the text. The leading "=" tells results
    // from the message of a real error.
    return lua + "error('=' .. table.concat(t, ','), 0)";
}

// A run's error text without the position Lua puts before an error that a
// function raised for the line calling it.
std::string withoutPosition(const std::string& text)
{
    // Turns text such as [string "x"]:3: bad argument into "bad argument". Text of another shape,
    // results starting with "=" included, is returned as it is.
    if (text.rfind("[string \"", 0) != 0)
        return text;
    const std::size_t close = text.find("\"]:");
    if (close == std::string::npos)
        return text;
    // Steps over the three characters just found, to the first digit of the line number. The loop
    // below may stop at the end of the text, where the comparison is still valid and simply fails.
    std::size_t at = close + 3;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        ++at;
    return text.compare(at, 2, ": ") == 0 ? text.substr(at + 2) : text;
}

// Reads the "=a,b" form back into doubles; a bare "=" gives an empty vector. An error message in
// place of numbers makes std::stod throw, so the test fails there instead of comparing nonsense.
std::vector<double> numbersOf(const std::string& text)
{
    std::vector<double> numbers;
    std::stringstream stream(text.substr(text.rfind('=', 0) == 0 ? 1 : 0));
    std::string part;
    while (std::getline(stream, part, ','))
        numbers.push_back(std::stod(part));
    return numbers;
}

// The effect whose script the runs belong to. It carries the script's name, path, engine and
// parameters and is not placed in the object, and the tests do not call create, so that returns
// null.
struct FunctionProbe : Effect::ScriptEffect {
    FunctionProbe() : ScriptEffect(L"probe", Effect::EffectType::Filter, Effect::EffectMedia::Video) {}
    std::shared_ptr<EffectBase> create() override { return nullptr; }
};

// An input that shows video and an output whose placement the test sets.
struct ViewInput : Effect::EffectBase {
    // The media argument lets the layer test build inputs with sound and picture or with sound
    // alone.
    explicit ViewInput(std::uint8_t media = Effect::EffectMedia::Video)
        : EffectBase(L"view input", Effect::EffectType::Input, media)
    {
    }
    std::shared_ptr<EffectBase> create() override { return nullptr; }
};

// Answers with the view as it stands at the moment of the call, whatever render object is passed,
// so a test can change a field between two evaluations and see the new value.
struct ViewOutput : Effect::EffectBase {
    ViewOutput() : EffectBase(L"view output", Effect::EffectType::Output, Effect::EffectMedia::Video) {}
    std::shared_ptr<EffectBase> create() override { return nullptr; }
    Effect::OutputView getOutputView(Render::RenderObject&) override { return view; }
    Effect::OutputView view;
};

// As the first effect of an object it stands for an object without an input: a filter object, or a
// layer with nothing to show.
struct FilterOnly : Effect::EffectBase {
    FilterOnly() : EffectBase(L"filter", Effect::EffectType::Filter, Effect::EffectMedia::Video) {}
    std::shared_ptr<EffectBase> create() override { return nullptr; }
};

// The test parameter is an engine name, so each test body runs once per engine against the same
// expectations. SetUp builds one scene, object and render state; tests change those fields and
// then call eval or evalMovement, which read them as they are at that moment.
class LuaFunctions : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // Both engines are registered for every test; engine() picks one by the test parameter, so
        // it must not be called before this.
        service.registerPlugin<Plugin::LuaScript>();
        service.registerPlugin<Plugin::LuaJitScript>();
        scene.setVideoRate(30, 1);
        scene.setFrameSize(640, 360);
        // Frames 4 to 33 are 30 frames, both ends included. The render frame 10 set below is
        // therefore 6 frames into the object, or 6/30 s at this rate.
        object->start = 4;
        object->end = 33;
        render.scene = &scene;
        render.object = object.get();
        render.frame = 10;
        // Counted in frames from the start of the scene, like render.frame, but able to hold a
        // fraction: 19.5 is half a frame after frame 19.
        render.time = 10.0;
        render.layerIndex = 2;
        // These arguments come back in later checks: the name as the function of a log line, the
        // path as the result of obj.getinfo('script_path'). The last one names the engine.
        effect.setScriptText({L"関数", ""}, L"/scripts/関数", nullptr, GetParam().c_str());
    }

    // The cast relies on both registered plugins being Lua engines, and the dereference on the
    // test parameter being one of their names.
    Plugin::LuaBase& engine() { return static_cast<Plugin::LuaBase&>(*service.findScriptPlugin(GetParam().c_str())); }

    // The results of a Lua expression in an effect run ("=a,b"), or the
    // error text the run raised.
    std::string eval(const std::string& expression)
    {
        // A new instance is made for each call. Tests that read or set something on the instance
        // itself, such as messageText or sceneChangeProgress, create their own instead.
        auto instance = engine().createEffectInstance(effect, &render);
        return withoutPosition(thrownBy([&] { instance->executeEffect(resultsOf(expression)); }));
    }
    // The same in a movement run of item.
    std::string evalMovement(const std::string& expression, const Effect::EffectItemNumber& item,
                             const Effect::SectionPosition& position = {})
    {
        // Declared before the instance, so the instance is destroyed first and never outlives the
        // movement it was made for.
        Effect::ScriptMovement movement(L"動き", "");
        auto instance = engine().createMovementInstance(movement, item, position, render);
        return withoutPosition(thrownBy([&] { instance->executeMovement(resultsOf(expression)); }));
    }

    // The order of these fields matters on teardown: the render state holds the addresses of the
    // scene and the object, is declared after them and so is destroyed before them.
    Plugin::ScriptService service;
    Edit::Scene scene{1};
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>();
    Render::RenderObject render;
    FunctionProbe effect;
};

// GetPoint and GetValue are suites of their own with the same parameter and need their own
// instantiation below, or their tests would not run.
INSTANTIATE_TEST_SUITE_P(Engines, LuaFunctions, testing::Values("lua", "luaJIT"));

// ---- bit functions ---------------------------------------------------------

// ---- float arrays -----------------------------------------------------------

// A script function that hands the floats of its first argument back.
int floatsOfFirstArgument(Lua::lua_State* state)
{
    return Plugin::LuaInstance::callProtected(
        state,
        [](Lua::lua_State* s, int) {
            // Reads the first argument as the engine's own functions would. A refused value raises
            // a Lua error from here, so nothing is pushed in that case.
            const std::vector<float> values = Plugin::getLuaFloatArray(s, 1);
            for (const float value : values)
                Plugin::LuaInstance::activeModule()->lua_pushnumber(s, value);
            // The count tells Lua how many of the pushed values are results, so an empty array
            // comes back as no result at all, not as nil.
            return static_cast<int>(values.size());
        },
        0);
}

TEST_P(LuaFunctions, FloatArraysReadTablesAndRefuseEveryOtherValue)
{
    // One instance serves all the cases, because the function is registered as a global in the
    // state of this instance. eval() would make another instance, so it is not used here.
    auto instance = engine().createEffectInstance(effect, &render);
    const Plugin::LuaModule& lua = engine().module();
    Lua::lua_State* state = static_cast<Plugin::LuaInstance&>(*instance).getState();
    // Pushes the function with no upvalues; the next call pops it again while storing it, so the
    // stack is left as it was found.
    lua.lua_pushcclosure(state, &floatsOfFirstArgument, 0);
    lua.lua_setfield(state, Lua::kGlobalsIndex, "floats");

    // An expected text starting with "*" is compared by its ending alone, for messages in which
    // the argument number differs between the engines.
    struct Case {
        const char* expression;
        const char* expected;
    };
    for (const Case& c : {
             Case{"floats(nil)", "="},
             Case{"floats()", "="},
             // The array part in order, then the other keys; numeric text
             // passes the number check.
             Case{"floats({1, 2.5, '3', [10] = 4})", "=1,2.5,3,4"},
             // Each value is rounded to single precision.
             Case{"floats({0.1, 1e40, -1e40})", "=0.10000000149011612,inf,-inf"},
             // A number walked as a table would read foreign memory.
             Case{"floats(5)", "bad argument #1 to 'floats' (table expected, got number)"},
             Case{"floats('1,2')", "bad argument #1 to 'floats' (table expected, got string)"},
             Case{"floats(true)", "bad argument #1 to 'floats' (table expected, got boolean)"},
             // The value's stack slot is named as each engine counts it
             // (Lua 5.1 relative, LuaJIT absolute).
             Case{"floats({1, {}})", "* to 'floats' (number expected, got table)"},
             Case{"floats({1, 'x'})", "* to 'floats' (number expected, got string)"},
         }) {
        const std::string text = withoutPosition(thrownBy([&] { instance->executeEffect(resultsOf(c.expression)); }));
        // The "*" is skipped by the + 1, so the remainder, such as " to 'floats' (number expected,
        // got table)", must end the message, and the start is checked separately.
        if (c.expected[0] == '*')
            EXPECT_THAT(text, AllOf(StartsWith("bad argument #"), EndsWith(c.expected + 1))) << c.expression;
        else
            EXPECT_EQ(text, c.expected) << c.expression;
    }
}

TEST_P(LuaFunctions, BitFunctionsWorkOnTheLow32BitsAsPythonSays)
{
    // Values around the edges of 32 bits: the largest and smallest signed ones, all bits set, and
    // 2^32, whose low 32 bits are 0. Wider ones must lose their upper part, as 0x123456789A
    // becomes 0x3456789A, and 2^52 is still exact as a Lua number.
    const long long values[] = {0,
                                1,
                                -1,
                                255,
                                -256,
                                0x7FFFFFFF,
                                -2147483648LL,
                                4294967295LL,
                                4294967296LL,
                                0x123456789ALL,
                                -0x123456789ALL,
                                1LL << 52,
                                0x5A5A5A5A};
    std::string lua;
    std::string input;
    for (long long a : values)
        for (long long b : values) {
            // Three expressions per pair against one input line: the oracle prints OR, AND and XOR
            // in this same order, which the plain text comparison depends on.
            lua += fmt::format("OR({0}, {1}), AND({0}, {1}), XOR({0}, {1}), ", a, b);
            input += fmt::format("{} {}\n", a, b);
        }
    // Closes the list after its trailing comma; the oracle adds a matching 0 to its output.
    lua += "0";
    // Python integers have no fixed width, so each result is masked to 32 bits. The mask also
    // makes the expectation unsigned: OR(-1, 0) is 4294967295, whereas SHIFT gives signed results.
    const std::string expected = TestSupport::runPython(R"(
import sys
out = []
for line in sys.stdin:
    a, b = map(int, line.split())
    out += [(a | b) & 0xFFFFFFFF, (a & b) & 0xFFFFFFFF, (a ^ b) & 0xFFFFFFFF]
print("=" + ",".join(map(str, out + [0])), end="")
)",
                                                        input);
    EXPECT_EQ(eval(lua), expected);

    // SHIFT: left by n mod 32 in 32 bits, right by (-n) mod 64 keeping the
    // sign of the low 32 bits.
    EXPECT_EQ(eval("OR(-1, 0), SHIFT(1, 31), SHIFT(-8, -1), SHIFT(1, 33), SHIFT(256, -40)"),
              "=4294967295,-2147483648,-4,2,0");
    // Counts on both sides of 32 and 64, where the two directions differ. Left by 33 is left by 1,
    // while right by 33 leaves just the sign, 0 or -1. Right by 64 changes nothing, and right by
    // 65 is right by 1.
    const long long counts[] = {0, 1, 5, 31, 32, 33, 63, 64, 100, -1, -5, -31, -32, -33, -63, -64, -65, -100};
    lua.clear();
    input.clear();
    for (long long a : values)
        for (long long n : counts) {
            lua += fmt::format("SHIFT({}, {}), ", a, n);
            input += fmt::format("{} {}\n", a, n);
        }
    lua += "0";
    // Python's >> keeps the sign of a negative number, so the value is brought to signed 32 bits
    // before a right shift. A left shift is wrapped again afterwards, since Python would let it
    // grow.
    const std::string shifted = TestSupport::runPython(R"(
import sys
def s32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v >= 1 << 31 else v
out = []
for line in sys.stdin:
    a, n = map(int, line.split())
    out.append(s32(s32(a) << (n % 32)) if n >= 0 else s32(a) >> ((-n) % 64))
print("=" + ",".join(map(str, out + [0])), end="")
)",
                                                       input);
    EXPECT_EQ(eval(lua), shifted);
    EXPECT_THAT(eval("OR('x', 1)"), testing::HasSubstr("bad argument #1 to 'OR'"));
}

// ---- colours ---------------------------------------------------------------

TEST_P(LuaFunctions, RgbUnpacksClampsAndFadesOverTheObjectsLife)
{
    // Three arguments pack and one unpacks. 300 and -5 are clamped to 255 and 0, giving 0xFF0080,
    // and 0x123456 comes apart into 0x12, 0x34 and 0x56, which are 18, 52 and 86.
    EXPECT_EQ(eval("RGB(300, -5, 128) == 0xFF0080, RGB(0x123456)"), "=true,18,52,86");
    // In -1 every bit is set, so each of the three bytes reads 255.
    EXPECT_EQ(eval("RGB(-1)"), "=255,255,255");
    // Extra arguments are ignored: four and five take the three-argument
    // form.
    EXPECT_EQ(eval("RGB(1, 2, 3, 99), RGB(1, 2, 3, 99, 99)"), "=66051,66051");
    // Frames 0..9 at frame 5: half way, 127.5 rounds away from zero.
    object->start = 0;
    // The life counts both end frames: 9 - 0 + 1 = 10, so time 5 is exactly one half. Dividing by
    // 9 would give 141.67 per channel instead of 127.5 and fail the check.
    object->end = 9;
    render.frame = 5;
    render.time = 5.0;
    EXPECT_EQ(eval("RGB(0, 0, 0, 255, 255, 255)"), fmt::format("={}", 0x808080));
    // Not clamped over the life: before the start the fade runs backwards
    // and the channels are clamped.
    render.time = -10.0;
    // The fraction is -10 / 10 = -1. Red becomes 0 - 255 = -255 and is clamped to 0, green 100 +
    // 100 = 200 (0xC8), blue 255 + 255 = 510 and is clamped to 255. render.frame is still 5, so
    // this also shows that the fade follows render.time.
    EXPECT_EQ(eval("RGB(0, 100, 255, 255, 0, 0)"), fmt::format("={}", 0x00C8FF));
    // Integers are read the way Lua reads them: 1.5 is 1.
    EXPECT_EQ(eval("RGB(1.5)"), "=0,0,1");
    // Text that is no number is an argument error, unlike a fraction, which is cut to an integer.
    EXPECT_THAT(eval("RGB('a', 1, 2)"), testing::HasSubstr("bad argument #1 to 'RGB'"));
}

TEST_P(LuaFunctions, HsvConvertsAsColorsysWithinOneStep)
{
    EXPECT_EQ(eval("HSV(0, 100, 100) == 0xFF0000, HSV(0xFF0000)"), "=true,0,100,100");
    // Beyond ordinary colours these hold hues outside one turn (720 is 0, -60 is 300) and a
    // saturation and a brightness of 150, whose channels leave the 0 to 255 range and must be
    // clamped.
    const double colours[][3] = {{0, 0, 0},           {0, 0, 100},     {120, 100, 100}, {240, 50, 50},
                                 {30, 75, 90},        {359.9, 10, 5},  {720, 100, 100}, {-60, 100, 100},
                                 {200.5, 33.3, 66.6}, {300, 100, 0.4}, {45, 150, 100},  {90, 100, 150}};
    std::string lua;
    std::string input;
    for (const auto& c : colours) {
        lua += fmt::format("HSV({}, {}, {}), ", c[0], c[1], c[2]);
        input += fmt::format("{} {} {}\n", c[0], c[1], c[2]);
    }
    // The Python text below repeats this list. Both must hold the same values in the same order,
    // or the results are compared with the wrong colour.
    const int packed[] = {0x000000, 0xFFFFFF, 0x00FF00, 0x4080C0, 0x123456, 0xFEDCBA, 0x808080, 0x0000FF, 0xFF00FF};
    for (int c : packed)
        lua += fmt::format("HSV({}), ", c);
    lua += "0";
    // Prints three numbers per colour, first the channels of the packed colours, then hue,
    // saturation and value of the unpacked ones. byte() multiplies in single precision and rounds
    // halves away from zero before clamping.
    const std::string oracle = TestSupport::runPython(R"(
import sys, colorsys, math
import numpy as np
def byte(c):
    v = float(np.float32(c) * np.float32(255))
    v = math.floor(abs(v) + 0.5) * (1 if v >= 0 else -1)
    return min(max(int(v), 0), 255)
for line in sys.stdin:
    h, s, v = map(float, line.split())
    h = (h / 360.0) % 1.0
    r, g, b = colorsys.hsv_to_rgb(h, s / 100.0, v / 100.0)
    print(byte(r), byte(g), byte(b))
for c in (0x000000, 0xFFFFFF, 0x00FF00, 0x4080C0, 0x123456, 0xFEDCBA, 0x808080, 0x0000FF, 0xFF00FF):
    h, s, v = colorsys.rgb_to_hsv((c >> 16) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0)
    print(h * 360, s * 100, v * 100)
)",
                                                      input);
    const std::vector<double> got = numbersOf(eval(lua));
    std::vector<double> expected;
    std::stringstream stream(oracle);
    for (double value; stream >> value;)
        expected.push_back(value);
    const std::size_t colourCount = std::size(colours);
    ASSERT_EQ(expected.size(), 3 * colourCount + 3 * std::size(packed)) << oracle;
    // The two sides have different shapes: a packed colour is one number from the script but three
    // from the oracle. With 12 colours and 9 packed values that is 12 + 27 + 1 = 40 here, the last
    // being the closing 0, against 36 + 27 = 63 there.
    ASSERT_EQ(got.size(), colourCount + 3 * std::size(packed) + 1);
    for (std::size_t i = 0; i < colourCount; ++i) {
        const auto c = static_cast<long long>(got[i]);
        // Takes the packed result apart so that each channel is compared alone. The tolerance of
        // one step lets a value close to a half round the other way.
        const double channels[] = {static_cast<double>((c >> 16) & 255), static_cast<double>((c >> 8) & 255),
                                   static_cast<double>(c & 255)};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(channels[k], expected[3 * i + static_cast<std::size_t>(k)], 1.0)
                << "colour " << i << " channel " << k;
    }
    // Skips the colours on both sides, one number each in the script's results and three each in
    // the oracle's.
    for (std::size_t i = 0; i < 3 * std::size(packed); ++i)
        EXPECT_NEAR(got[colourCount + i], expected[3 * colourCount + i], 1e-3) << "packed value " << i;

    // The six-argument form mixes in HSV over the object's life.
    object->start = 0;
    object->end = 9;
    render.time = 5.0;
    // Half way between hue 0 and 240 is 120, pure green. Mixing the red and the blue as RGB would
    // give a purple instead.
    EXPECT_EQ(eval("HSV(0, 100, 100, 240, 100, 100)"), fmt::format("={}", 0x00FF00));
}

// ---- rand ------------------------------------------------------------------

// The hash, transcribed from its description.
constexpr const char* kRandOracle = R"(
import sys
M = (1 << 64) - 1
def rand(lo, hi, s, f):
    lo, hi = min(lo, hi), max(lo, hi)
    x = s & M; f &= M
    h = (x * 135829 + f * 97553) & M
    h = ((((h << 17) & M) ^ h ^ 0x137BD137BD137BD1) + x) & M
    h = (((h >> 19) ^ h ^ 0x37BD137BD137BD13) + f) & M
    h = ((((h << 41) & M) ^ h ^ 0x7BD137BD137BD137) + x) & M
    h = (((h >> 47) ^ h ^ 0xBD137BD137BD137B) + f) & M
    h = (h * 97555 - (h // 135829) * 135829) & M
    h = ((h << 17) & M) ^ h ^ 0x137BD137BD137BD1
    h = (h >> 19) ^ h ^ 0x37BD137BD137BD13
    h = ((h << 41) & M) ^ h ^ 0x7BD137BD137BD137
    h = (h >> 47) ^ h ^ 0xBD137BD137BD137B
    return lo + h % (hi - lo + 1)
def s32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v >= 1 << 31 else v
out = []
for line in sys.stdin:
    lo, hi, layer, index, extra, seed, frame = map(int, line.split())
    s = s32(s32(layer * 1913) ^ s32(index * 757) ^ extra)
    if seed != 1 << 40:  # 2^40 marks a call without a seed argument
        s = s32(-seed) if seed < 0 else s32(s + seed)
    out.append(rand(lo, hi, s, frame))
print("=" + ",".join(map(str, out)), end="")
)";

TEST_P(LuaFunctions, RandIsTheSeededHashOfLayerPartSeedAndFrame)
{
    // Fixed results that do not come from the oracle, so a mistake shared by the hash and its
    // transcription would still show. A negative seed leaves the object out, which is why no
    // render state is set up here.
    EXPECT_EQ(eval("rand(0, 99, -5, 0), rand(0, 99, -5, 1), rand(0, 99, -5, 2), rand(0, 99, -5, 3), "
                   "obj.rand(0, 99, -5, 4)"),
              "=10,51,57,60,32");

    struct Context {
        std::int32_t layer, index, frame, frameOffset;
    };
    // The fourth context has a frame offset, so its current frame counts as 100000 - 3 = 99997.
    // The last has a negative frame, which the hash takes modulo 2^64.
    const Context contexts[] = {{0, 0, 0, 0}, {2, 0, 10, 0}, {7, 3, 123, 0}, {9999, 41, 100000, 3}, {1, 2, -5, 0}};
    // Includes bounds in the wrong order, which are swapped, a range of one value, and the full
    // signed 32-bit range.
    const std::pair<long long, long long> ranges[] = {
        {0, 99}, {5, 1}, {-100, 100}, {0, 0}, {-2147483648LL, 2147483647LL}};
    // No seed argument (marked 2^40), negative, zero and positive seeds.
    const long long seeds[] = {1LL << 40, -7, 0, 12345, -2147483647LL};
    const long long frames[] = {-1, 0, 1, 77};
    std::string input;
    for (const Context& context : contexts) {
        render.layerIndex = context.layer;
        render.characterIndex = context.index;
        render.frame = context.frame;
        render.frameOffset = context.frameOffset;
        std::string lua;
        for (const auto& [lo, hi] : ranges)
            for (long long seed : seeds) {
                // The mark lies outside the 32-bit range, so it cannot be mistaken for a seed that
                // is really passed.
                const bool noSeed = seed == 1LL << 40;
                lua += noSeed ? fmt::format("rand({}, {}), ", lo, hi) : fmt::format("rand({}, {}, {}), ", lo, hi, seed);
                // Without a frame argument the hash uses the current frame less the frame offset,
                // worked out here because the oracle takes the finished frame. The 0 before the
                // seed is the item hash, which plays a part in movement runs.
                input += fmt::format("{} {} {} {} 0 {} {}\n", lo, hi, context.layer, context.index, seed,
                                     context.frame - context.frameOffset);
                // The frame is the fourth argument, so it cannot be given with the seed simply
                // left off; the nil case is checked further down.
                if (noSeed)
                    continue;
                for (long long frame : frames) {
                    // A given frame goes into the hash unchanged; the frame offset is not
                    // subtracted from it.
                    lua += fmt::format("rand({}, {}, {}, {}), ", lo, hi, seed, frame);
                    input += fmt::format("{} {} {} {} 0 {} {}\n", lo, hi, context.layer, context.index, seed, frame);
                }
            }
        // Cuts the last ", " instead of closing the list with a 0, since this oracle prints
        // nothing but the random numbers.
        lua.resize(lua.size() - 2);
        const std::string got = eval(lua);
        const std::string expected = TestSupport::runPython(kRandOracle, input);
        EXPECT_EQ(got, expected) << "layer " << context.layer << " part " << context.index;
        // The oracle runs once per context, so its input must start empty again; otherwise the
        // lines of earlier contexts would be answered too.
        input.clear();
    }

    // The whole 32-bit range: the width is 2^32, which a 32-bit width would
    // turn into a division by zero.
    render.layerIndex = 0;
    render.characterIndex = 0;
    render.frameOffset = 0;
    // The second call gives the bounds in reverse and still has to match the oracle's ordered
    // range.
    const std::string full = eval("rand(-2147483648, 2147483647, 3, 9), rand(2147483647, -2147483648, -3, 9)");
    EXPECT_EQ(full, TestSupport::runPython(kRandOracle,
                                           "-2147483648 2147483647 0 0 0 3 9\n"
                                           "-2147483648 2147483647 0 0 0 -3 9\n"));
    for (const double value : numbersOf(eval("rand(5, 1), rand(5, 1, 2), rand(5, 1, -2, 8)")))
        EXPECT_TRUE(value >= 1 && value <= 5) << value;
    // A nil seed or frame counts as left out.
    EXPECT_EQ(
        eval("rand(0, 1000000, nil, 4) == rand(0, 1000000, 0, 4), rand(0, 1000000, 7, nil) == rand(0, 1000000, 7)"),
        "=true,true");
    EXPECT_THAT(eval("rand(0, 10, 'x')"), testing::HasSubstr("bad argument #3 to 'rand'"));
    // A negative seed does not depend on the object.
    const std::string first = eval("rand(0, 1000000, -42, 3)");
    render.layerIndex = 5;
    render.characterIndex = 9;
    // Layer and part have changed since the first call, and the result must not.
    EXPECT_EQ(eval("rand(0, 1000000, -42, 3)"), first);
    EXPECT_NE(eval("rand(0, 1000000, 42, 3)"), eval("rand(0, 1000000, 43, 3)"));

    // In a movement run the moved item's hash joins the seed.
    Effect::EffectItem::ItemList items;
    // The item is built on the list, so the list is declared first and outlives it.
    Effect::EffectItemNumber item(items, L"X", 0, 0, 100, 1);
    render.layerIndex = 3;
    render.frame = 20;
    const std::string moved = evalMovement("rand(0, 2000000000), rand(0, 2000000000, 11)", item);
    // characterIndex is still 9 from above, yet the oracle is given part 0: the part is expected
    // to play no role in a movement run. The item's hash goes in as the extra term, once without a
    // seed and once with seed 11, both at frame 20.
    EXPECT_EQ(moved, TestSupport::runPython(kRandOracle,
                                            fmt::format("0 2000000000 3 0 {0} {1} 20\n0 2000000000 3 0 {0} 11 20\n",
                                                        static_cast<std::int32_t>(item.getHash()), 1LL << 40)));
}

// ---- rotation, text, log and program facts -----------------------------------

TEST_P(LuaFunctions, RotationTurnsAndScalesFourPoints)
{
    // Eight coordinates, then the scale and the angle in degrees. A quarter turn at scale 2 takes
    // (1, 0) to (0, 2) and (0, 1) to (-2, 0). The comparison has a tolerance because the cosine of
    // 90 degrees does not come out as exactly 0.
    const std::vector<double> got = numbersOf(eval("rotation(1, 0, 0, 1, -1, 0, 0, -1, 2, 90)"));
    const double expected[] = {0, 2, -2, 0, 0, -2, 2, 0};
    ASSERT_EQ(got.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-6) << i;
    // An angle with neither sine nor cosine 0 or 1, which would show a swapped term or a wrong
    // sign. The point (3, 4) goes to about (0.299, 2.482).
    const std::vector<double> turned = numbersOf(eval("rotation(3, 4, 0, 0, 0, 0, 0, 0, 0.5, 30)"));
    ASSERT_EQ(turned.size(), 8u);
    const double a = 30 * M_PI / 180;
    EXPECT_NEAR(turned[0], 0.5 * (3 * std::cos(a) - 4 * std::sin(a)), 1e-5);
    EXPECT_NEAR(turned[1], 0.5 * (3 * std::sin(a) + 4 * std::cos(a)), 1e-5);
    // Nine arguments, like the eleven in the next check, give no results and no error: the
    // function answers to exactly ten.
    EXPECT_EQ(eval("rotation(1, 0, 0, 1, -1, 0, 0, -1, 2)"), "=");
    EXPECT_EQ(eval("rotation(1, 0, 0, 1, -1, 0, 0, -1, 2, 90, 1)"), "=");
    EXPECT_THAT(eval("rotation(1, 0, 0, 1, -1, 0, 0, -1, 2, 'x')"), testing::HasSubstr("bad argument #10"));
}

TEST_P(LuaFunctions, MesAndDebugPrintTakeAnyBytes)
{
    auto instance = engine().createEffectInstance(effect, &render);
    EXPECT_EQ(thrownBy([&] { instance->executeEffect("mes('a') obj.mes('日本') mes('\\255x')"); }), "");
    // The texts of all three calls are joined in order. Lua reads \255 as the byte 0xFF, which
    // cannot occur in UTF-8 and becomes the replacement character U+FFFD.
    EXPECT_EQ(instance->messageText, L"a日本\uFFFDx");
    // Released by hand: the assignment below builds the new instance before it drops the old one,
    // so without this both would be alive for a moment.
    instance.reset();

    TestSupport::LogCapture log;
    instance = engine().createEffectInstance(effect, &render);
    // The two bytes C0 80 form no valid UTF-8 sequence, and each is replaced on its own, hence two
    // replacement characters after the "b".
    EXPECT_EQ(thrownBy([&] { instance->executeEffect("debug_print('x') debug_print('b\\192\\128')"); }), "");
    std::vector<std::pair<std::string, std::string>> lines;
    // Lines of other types may be logged during the run as well, so only script lines are kept.
    // The type is told by its address.
    for (const auto& line : log.lines())
        if (line.type == &System::Log::Type::script)
            lines.emplace_back(line.function, line.message);
    const std::vector<std::pair<std::string, std::string>> expected = {{"関数", "x"},
                                                                       {"関数", "b\xEF\xBF\xBD\xEF\xBF\xBD"}};
    EXPECT_EQ(lines, expected);
    EXPECT_THAT(eval("mes({})"), testing::HasSubstr("bad argument #1 to 'mes'"));
}

TEST_P(LuaFunctions, TextObjectsShowWhatMesWrote)
{
    // The engine of a text object's chunks does not depend on the test parameter, so a second run
    // would merely repeat the first.
    if (GetParam() != Plugin::ScriptService::kDefaultEngine)
        GTEST_SKIP() << "text objects run their chunks on the default engine";
    Effect::TextInput text;
    text.createResource();
    // What a chunk writes with mes takes the chunk's place in the text, and the <?= form inserts
    // the value of its expression. RGB(1, 2, 3) is 0x010203, or 66051.
    EXPECT_EQ(text.expandScripts(L"a<?mes('x')?>b<?=RGB(1, 2, 3)?>", &render), L"axb66051");
}

TEST_P(LuaFunctions, GetinfoTellsTheProgramsFacts)
{
    // 'image_max' returns two numbers, which is why two names give three results.
    EXPECT_EQ(eval("obj.getinfo('version'), obj.getinfo('image_max')"), "=2001400,16384,16384");
    // The folder given to setScriptText comes back with a slash at its end.
    EXPECT_EQ(eval("obj.getinfo('script_path')"), "=/scripts/関数/");
    EXPECT_EQ(eval("obj.getinfo('saving')"), "=false");
    {
        // The service lives in this block alone. The check before it shows that 'saving' is false,
        // not an error, when the test has made no service yet.
        Plugin::OutputService output;
        output.setCurrentExport(true);
        EXPECT_EQ(eval("obj.getinfo('saving')"), "=true");
        output.setCurrentExport(false);
        EXPECT_EQ(eval("obj.getinfo('saving')"), "=false");
    }
    const std::vector<double> clock = numbersOf(eval("obj.getinfo('clock'), obj.getinfo('script_time')"));
    ASSERT_EQ(clock.size(), 2u);
    EXPECT_GE(clock[1], 0.0);
    // Timings vary from run to run, so there are just wide bounds here, and for the clock the
    // check that it does not run backwards.
    EXPECT_LT(clock[1], 60000.0);
    const std::vector<double> later = numbersOf(eval("obj.getinfo('clock')"));
    ASSERT_EQ(later.size(), 1u);
    EXPECT_GE(later[0], clock[0]);
    EXPECT_EQ(eval("obj.getinfo('foo')"), "invalid get info name");
    // The names are case-sensitive.
    EXPECT_EQ(eval("obj.getinfo('Version')"), "invalid get info name");
    // Facts need no render object: a movement run asks too.
    Effect::EffectItem::ItemList items;
    Effect::EffectItemNumber item(items, L"X", 0, 0, 100, 1);
    EXPECT_EQ(evalMovement("obj.getinfo('version')", item), "=2001400");
}

// ---- interpolation ---------------------------------------------------------

TEST_P(LuaFunctions, InterpolationFollowsTheCurveInOneTwoAndThreeDimensions)
{
    // The first argument is the position, then come four points. With the outer points equal to
    // their neighbours the curve is symmetric, so it passes through 0.5 at the middle.
    EXPECT_EQ(eval("obj.interpolation(0.5, 0, 0, 1, 1)"), "=0.5");
    // Equal middle points give that point for every t.
    EXPECT_EQ(eval("obj.interpolation(0.3, 9, 4, 4, -2), obj.interpolation(-3, 1, 2, 5, 6, 5, 6, 0, 0)"), "=4,5,6");

    // The number of values picks the dimension: below 8 one, below 12 two, otherwise three. The
    // last form has 14 values, and the two beyond the fourth point must be ignored.
    const char* forms[] = {"0, 10, 30, 35", "1, 2, 4, 7, 5, -1, 9, 3", "0, 0, 0, 1, 2, 3, 4, 0, 1, 5, 5, 5",
                           "-3, 2, 1, 1, 1, 8, 8, 9, 0, 0, 0, 1, 2, 3"};
    // Positions outside 0 to 1 are included because the curve is continued there, not held at its
    // ends.
    const double times[] = {-0.5, 0, 0.3, 1, 1.5};
    std::string lua;
    std::string input;
    for (const char* form : forms)
        for (double t : times) {
            lua += fmt::format("obj.interpolation({}, {}), ", t, form);
            input += fmt::format("{} {}\n", t, form);
        }
    lua += "0";
    // The curve is a cubic Bézier from the second point to the third. Its inner control points a
    // and b are weighted by the distances to the neighbouring points. Coinciding middle points are
    // handled first, since the weights could otherwise divide by zero.
    const std::string oracle = TestSupport::runPython(R"(
import sys
import numpy as np
for line in sys.stdin:
    values = [float(v) for v in line.replace(",", " ").split()]
    t, rest = values[0], values[1:]
    n = len(rest)
    d = 1 if n < 8 else 2 if n < 12 else 3
    p = [np.array(rest[i * d:(i + 1) * d]) for i in range(4)]
    d01, d12, d23 = (np.linalg.norm(p[1] - p[0]), np.linalg.norm(p[2] - p[1]), np.linalg.norm(p[3] - p[2]))
    if d12 == 0:
        r = p[1]
    else:
        a = p[1] + ((p[2] - p[1]) * d01 + (p[1] - p[0]) * d12) / (2 * (d01 + d12))
        b = p[2] - ((p[3] - p[2]) * d12 + (p[2] - p[1]) * d23) / (2 * (d12 + d23))
        r = (1 - t) ** 3 * p[1] + 3 * (1 - t) ** 2 * t * a + 3 * (1 - t) * t * t * b + t ** 3 * p[2]
    print(" ".join(repr(float(v)) for v in r))
)",
                                                      input);
    std::vector<double> expected;
    std::stringstream stream(oracle);
    for (double value; stream >> value;)
        expected.push_back(value);
    const std::vector<double> got = numbersOf(eval(lua));
    // Five positions with 1, 2, 3 and 3 coordinates make 45 numbers, plus the closing 0 on the
    // script's side.
    ASSERT_EQ(got.size(), expected.size() + 1) << oracle;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-12) << i;
    // Missing coordinates of the chosen form are argument errors.
    EXPECT_THAT(eval("obj.interpolation(0.5, 0, 0, 1)"), testing::HasSubstr("bad argument #5"));
    // Ten arguments take the two-dimensional form; the tenth is not read.
    EXPECT_EQ(eval("obj.interpolation(0.5, 0, 0, 1, 1, 2, 2, 3, 3, nil)"), "=1.5,1.5");
}

// ---- getpoint --------------------------------------------------------------

struct TestMovement : Effect::MovementBase {
    // The test chooses just the default settings and the time control flag; the other constructor
    // values are fixed.
    TestMovement(std::vector<double> settings, std::uint8_t timeControl)
        : MovementBase(L"test", -1, 0, 0, 0, 1, 1, timeControl, std::move(settings))
    {
    }
};

// Three tracks with distinct values, so a result shows which track and which point it came from: X
// holds 1, 2, 3, Y holds 4, 5, 6 and Z holds 7, 8, 9.
class GetPoint : public LuaFunctions {
protected:
    GetPoint()
    {
        // Points are stored as integers in units of the track's step: at step 0.1 a stored 10
        // reads as 1.
        x.values = {10, 20, 30};
        y.values = {40, 50, 60};
        z.values = {70, 80, 90};
    }
    // Declared before the tracks, which are constructed on it and destroyed before it.
    Effect::EffectItem::ItemList items;
    Effect::EffectItemNumber x{items, L"X", 0, -1000, 1000, 0.1};
    Effect::EffectItemNumber y{items, L"Y", 0, -1000, 1000, 0.1};
    Effect::EffectItemNumber z{items, L"Z", 0, -1000, 1000, 0.1};
};

INSTANTIATE_TEST_SUITE_P(Engines, GetPoint, testing::Values("lua", "luaJIT"));

// The arguments are the point, an offset from the moved track within its group, and a count. A
// point below 0 becomes the first and one past the end the last, so getpoint(7) on three points
// gives the third.
TEST_P(GetPoint, PointValuesClampTheIndexAndWalkTheLinkedGroup)
{
    // Stored integers over the denominator 10.
    EXPECT_EQ(
        evalMovement("obj.getpoint(-1), obj.getpoint(0), obj.getpoint(1), obj.getpoint(7), obj.getpoint('num')", x),
        "=1,1,2,3,3");
    // Without a group the item stands for every member.
    EXPECT_EQ(evalMovement("obj.getpoint(1, 1, 3), obj.getpoint('link')", x), "=2,2,2,0,1");

    Effect::EffectItemNumberGroup group(items, L"XYZ", {&x, &y, &z});
    // Point 1 of three tracks, starting one after X: Y gives 5, Z gives 8, and the walk wraps
    // round to X with 2.
    EXPECT_EQ(evalMovement("obj.getpoint(1, 1, 3)", x), "=5,8,2");
    // The walk starts at the moved track, not at the first of the group, and 'link' gives the
    // track's place counted from 0 and the group's size: Y is 1 of 3.
    EXPECT_EQ(evalMovement("obj.getpoint(0, 0, 3), obj.getpoint('link')", y), "=4,7,1,1,3");
    // A negative sum is read as an unsigned 64-bit number: -1 is 2^64 - 1,
    // which is 0 modulo 3 (x), not 2 (z); -2 gives z, not y.
    EXPECT_EQ(evalMovement("obj.getpoint(2, -1)", x), "=3");
    EXPECT_EQ(evalMovement("obj.getpoint(2, -2)", x), "=9");
    // A count of 0 gives no results, not one nil.
    EXPECT_EQ(evalMovement("obj.getpoint(0, 0, 0)", x), "=");
    // A member with other flags stands aside; so does an unlinked group.
    z.flags = Effect::EffectItemNumber::accelerate;
    // With Z out, the group is X and Y, so the third value wraps round to X again.
    EXPECT_EQ(evalMovement("obj.getpoint(0, 0, 3)", x), "=1,4,1");
    // The offset of 1 now leads back to X itself, and 'link' reports place 0 in a group of 1.
    group.linked = false;
    EXPECT_EQ(evalMovement("obj.getpoint(0, 1), obj.getpoint('link')", x), "=1,0,1");

    // A large count is given room on the stack, and a count beyond Lua's
    // stack raises an error instead of overrunning it.
    const std::string many = evalMovement("select('#', obj.getpoint(0, 0, 5000))", x);
    EXPECT_EQ(many, "=5000");
    EXPECT_EQ(evalMovement("obj.getpoint(0, 0, 100000)", x), "stack overflow");
    // This count does not fit into 32 bits, so it must be refused before it is narrowed to an int.
    EXPECT_EQ(evalMovement("obj.getpoint(0, 0, 1e12)", x), "stack overflow");

    // With no points there is nothing to clamp the index to, so even point 0 is an error.
    x.values.clear();
    EXPECT_THAT(evalMovement("obj.getpoint(0)", x), StartsWith("item value index out of range."));
}

TEST_P(GetPoint, NamedTargetsDescribeTheMovementAndItsTimes)
{
    // Object 4..33 with boundaries at 10 and 20 (frames 14 and 24), at 30/1.
    object->sectionOffsets = {10, 20};
    // Two boundaries make three sections, so four points cover the start, both boundaries and the
    // end.
    x.values = {10, 20, 30, 40};
    x.flags = Effect::EffectItemNumber::decelerate;
    // At time 19.5 the object is 15.5 frames old, which lies in the section from 10 to 20: section
    // 1 plus 5.5 / 10, the index 1.55.
    render.frame = 19;
    render.time = 19.5;
    EXPECT_EQ(evalMovement("obj.getpoint('index'), obj.getpoint('framerate'), obj.getpoint('accelerate'), "
                           "obj.getpoint('decelerate')",
                           x),
              "=1.55,30,false,true");
    const std::vector<double> times =
        numbersOf(evalMovement("obj.getpoint('time'), obj.getpoint('time', -1), obj.getpoint('time', 0), "
                               "obj.getpoint('time', 1), obj.getpoint('time', 2), obj.getpoint('time', 3), "
                               "obj.getpoint('time', 99)",
                               x));
    // The current time comes first, then the points in call order. Points -1 and 0 are the start,
    // 1 and 2 the boundaries, and 3 and 99 the object's last frame, 33 - 4 = 29.
    const double expected[] = {15.5 / 30, 0, 0, 10.0 / 30, 20.0 / 30, 29.0 / 30, 29.0 / 30};
    ASSERT_EQ(times.size(), std::size(expected));
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_DOUBLE_EQ(times[i], expected[i]) << i;
    // More points than boundaries: the frame after the end.
    x.values = {10, 20, 30, 40, 50};
    EXPECT_EQ(numbersOf(evalMovement("obj.getpoint('time', 3)", x)), std::vector<double>{30.0 / 30});
    scene.setVideoRate(30000, 1001);
    EXPECT_EQ(numbersOf(evalMovement("obj.getpoint('time', 99), obj.getpoint('framerate')", x)),
              (std::vector<double>{29.0 * 1001 / 30000, 30000.0 / 1001}));

    // The first setting, or the movement's defaults.
    EXPECT_EQ(evalMovement("obj.getpoint('param')", x), "no set param");
    // The track keeps the address of the movement given to setMovement, so these locals have to
    // stay alive for the evaluations that follow.
    TestMovement withSettings({2.5, 7}, 0);
    x.setMovement(&withSettings);
    // The points are set again after the movement, so the checks do not depend on what setMovement
    // leaves in them.
    x.values = {10, 20, 30, 40};
    EXPECT_EQ(evalMovement("obj.getpoint('param')", x), "=2.5");
    // The track's own settings come before the movement's defaults: -4 is read, not 2.5.
    x.movementParams = {-4, 1};
    EXPECT_EQ(evalMovement("obj.getpoint('param')", x), "=-4");

    // timecontrol: the target section's ratio through the item's curve.
    Effect::SectionPosition target;
    // The ratio runs over the 29 frames from the object's first to its last. The movement has no
    // time control yet, so one half gives 14.5 frames, uncurved.
    target.objectRatio = 0.5;
    scene.setVideoRate(30, 1);
    EXPECT_EQ(evalMovement("obj.getpoint('timecontrol', 'time')", x, target), fmt::format("={:.17g}", 0.5 * 29 / 30));
    TestMovement timed({}, 1);
    x.setMovement(&timed);
    x.values = {10, 20, 30, 40};
    x.timeCurve = {0.9, 0.0, 0.0, 0.0};
    // The expectation uses the track's own easing, so the test checks that getpoint applies the
    // curve, not the shape of the curve.
    const double eased = x.applyEasing(0.5);
    // If the curve left 0.5 in place, the checks below would also pass with the easing ignored.
    ASSERT_GT(std::fabs(eased - 0.5), 0.01) << "the curve bends time";
    const std::vector<double> control =
        numbersOf(evalMovement("obj.getpoint('timecontrol', 'time'), obj.getpoint('timecontrol', 'index')", x, target));
    ASSERT_EQ(control.size(), 2u);
    EXPECT_DOUBLE_EQ(control[0], eased * 29 / 30);
    // Frame 4 + eased * 29 within the sections 4..14, 14..24, 24..33.
    const double frame = eased * 29;
    // The first two sections are 10 frames long and the last is 9, from 20 to 29. An offset of
    // 24.5, for instance, is 2 + 4.5 / 9 = 2.5.
    const double index = frame < 10 ? frame / 10 : frame < 20 ? 1 + (frame - 10) / 10 : 2 + (frame - 20) / 9;
    EXPECT_NEAR(control[1], index, 1e-12);
    EXPECT_EQ(evalMovement("obj.getpoint('timecontrol', 'x')", x, target), "invalid get point timecontrol option");
    EXPECT_THAT(evalMovement("obj.getpoint('timecontrol', {})", x, target), testing::HasSubstr("bad argument #2"));
    EXPECT_EQ(evalMovement("obj.getpoint('nothing')", x), "invalid get point target");

    // An effect run has no movement, before any argument is read.
    EXPECT_THAT(eval("obj.getpoint()"), StartsWith("not movement script."));
}

// ---- getvalue --------------------------------------------------------------

class GetValue : public LuaFunctions {
protected:
    // Adds to the base fixture what obj.getvalue looks up: effects with a placement, a place in
    // the scene, an object chain and a track parameter.
    void SetUp() override
    {
        // Has to come first, as it sets up the object's frames and the render state that the lines
        // below build on.
        LuaFunctions::SetUp();
        // The script's object: a video input and an output on layer 3
        // (index 2), frames 4..33, boundaries at 10 and 20.
        object->layerIndex = 2;
        object->effects = {std::make_shared<ViewInput>(), output};
        object->sectionOffsets = {10, 20};
        // Makes the object reachable by targets that name a layer, such as 'layer3.x'.
        scene.addObject(object);
        // The chain is what plain placement targets go through; a test that drops it gets the
        // default placement.
        render.objectChain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{object});
        auto& items = effect.items;
        // The target 0, as a number or as text, reads the parameter "track0". It is the sole one
        // here, so target 1 is unknown.
        effect.parameterMap["track0"] = std::make_unique<Effect::EffectItemNumber>(items, L"X", 0.1, -1000, 1000, 0.01);
    }

    // Layers are counted from 0 here but from 1 in scripts: index 4 is reached as 'layer5'.
    std::shared_ptr<Edit::Object> addObject(std::int32_t layer, std::int32_t start, std::int32_t end,
                                            std::vector<std::shared_ptr<Effect::EffectBase>> effects)
    {
        auto added = std::make_shared<Edit::Object>();
        added->layerIndex = layer;
        added->start = start;
        added->end = end;
        added->effects = std::move(effects);
        scene.addObject(added);
        return added;
    }

    // Kept as a field so that tests can change the placement after SetUp has put the output into
    // the object.
    std::shared_ptr<ViewOutput> output = std::make_shared<ViewOutput>();
};

INSTANTIATE_TEST_SUITE_P(Engines, GetValue, testing::Values("lua", "luaJIT"));

TEST_P(GetValue, TrackParametersAndTimesAtOtherMoments)
{
    // 0.1 is no float: the value comes back in single precision.
    EXPECT_EQ(eval("obj.getvalue(0), obj.getvalue('0')"), fmt::format("={0:.17g},{0:.17g}", double(0.1f)));
    EXPECT_EQ(eval("obj.getvalue(1)"), "invalid get value target");
    // Frame 10 in an object starting at frame 4, in seconds at 30 frames per second.
    EXPECT_EQ(eval("obj.getvalue('time')"), fmt::format("={:.17g}", 6.0 / 30));
    // Boundary 2 lies at offset 20 (20/30 s); beyond the last boundary the
    // object's last frame (29/30 s); point 0 adds nothing, -1 the last.
    const std::vector<double> times =
        numbersOf(eval("obj.getvalue('time', 1.5), obj.getvalue('time', 1.5, 2), obj.getvalue('time', 1.5, 3), "
                       "obj.getvalue('time', 1.5, 0), obj.getvalue('time', 1.5, -1), obj.getvalue('time', 1.5, 1)"));
    // The point's time is added to the given 1.5 s: nothing for 0, 10/30 for 1, 20/30 for 2, and
    // 29/30 for both 3 and -1.
    const double expected[] = {1.5, 1.5 + 20.0 / 30, 1.5 + 29.0 / 30, 1.5, 1.5 + 29.0 / 30, 1.5 + 10.0 / 30};
    ASSERT_EQ(times.size(), std::size(expected));
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(times[i], expected[i], 1e-12) << i;
    EXPECT_THAT(eval("obj.getvalue('time', 'x')"), testing::HasSubstr("bad argument #2"));
    // A point is read as Lua reads integers: 1.5 is point 1.
    EXPECT_EQ(eval("obj.getvalue('time', 1, 1.5)"), fmt::format("={:.17g}", 1 + 10.0 / 30));
    EXPECT_THAT(eval("obj.getvalue('time', 1, 'x')"), testing::HasSubstr("bad argument #3"));
    EXPECT_THAT(eval("obj.getvalue({})"), testing::HasSubstr("bad argument #1"));
}

TEST_P(GetValue, APositionBeforeTheStartTruncatesTowardZero)
{
    // An object starting at frame 0 at 30/1 whose track is the frame it is
    // evaluated at.
    struct FrameMovement : Effect::MovementBase {
        FrameMovement() : MovementBase(L"frame", -1, 0, 0, 0, 1, 1, 0) {}
        // Returns the frame it is evaluated at, so the value of the track tells which frame
        // obj.getvalue worked out from the time in seconds.
        double getValue(const Effect::EffectItemNumber&, const Effect::SectionPosition&,
                        const Render::RenderObject& context) const override
        {
            return context.frame;
        }
    } frameMovement;
    object->start = 0;
    object->end = 100;
    object->sectionOffsets.clear();
    render.frame = 5;
    render.time = 5.0;
    effect.parameterMap["track0"]->to<Effect::EffectItemNumber>().setMovement(&frameMovement);
    // -1/60 s is half a frame before the start: frame 0 (truncated, not
    // floored to -1), while "time" keeps the fraction.
    const std::vector<double> got =
        numbersOf(eval("obj.getvalue('time', -1/60), obj.getvalue(0, -1/60), obj.getvalue(0, -1/30), "
                       "obj.getvalue(0, 1.99/30), obj.getvalue(0), obj.getvalue('time')"));
    // Times in seconds are multiplied by the rate of 30: -1/60 is frame -0.5 and becomes 0, -1/30
    // is -1, and 1.99/30 is 1.99 and becomes 1.
    ASSERT_EQ(got.size(), 6u);
    EXPECT_NEAR(got[0], -1.0 / 60, 1e-15);
    EXPECT_EQ(got[1], 0.0);
    EXPECT_EQ(got[2], -1.0);
    EXPECT_EQ(got[3], 1.0);
    // Without a time the script's own moment.
    EXPECT_EQ(got[4], 5.0);
    EXPECT_NEAR(got[5], 5.0 / 30, 1e-15);
}

TEST_P(GetValue, PlacementsComeFromTheOutputView)
{
    // Fields left alone keep their defaults: scaleY is 1 in the first check, against a scaleX of
    // 2.
    output->view.positionX = 12.5f;
    output->view.positionY = -3;
    output->view.rotationZ = 45;
    output->view.centerX = 0.1f;
    output->view.alpha = 0.25f;
    output->view.scaleX = 2;
    // The zoom is the largest scale times 100. The aspect is negative when X is the larger scale,
    // 1/2 - 1 = -0.5, and positive when Y is.
    EXPECT_EQ(eval("obj.getvalue('x'), obj.getvalue('y'), obj.getvalue('rz'), obj.getvalue('alpha'), "
                   "obj.getvalue('zoom'), obj.getvalue('aspect')"),
              "=12.5,-3,45,0.25,200,-0.5");
    // The view holds floats, so the script sees the nearest float to 0.1 widened to a double.
    EXPECT_EQ(eval("obj.getvalue('cx')"), fmt::format("={:.17g}", double(0.1f)));
    output->view.scaleX = 1;
    output->view.scaleY = 2;
    EXPECT_EQ(eval("obj.getvalue('zoom'), obj.getvalue('aspect')"), "=200,0.5");
    // The larger of the two scales is now 0, so a ratio to it has no value; the aspect is expected
    // to be 0.
    output->view.scaleX = -1;
    output->view.scaleY = 0;
    EXPECT_EQ(eval("obj.getvalue('aspect')"), "=0");
    EXPECT_EQ(eval("obj.getvalue('X')"), "invalid get value target");

    // A script in a filter object reads the object the filter acts on.
    auto filter = addObject(3, 0, 40, {std::make_shared<FilterOnly>()});
    // The script now runs in the filter object, while the chain still starts with the object the
    // filter acts on.
    render.object = filter.get();
    render.objectChain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{object, filter});
    output->view.positionX = 77;
    // The time shows whose start counts: 10 - 4 gives 6/30, where the filter's own start at frame
    // 0 would give 10/30.
    EXPECT_EQ(eval("obj.getvalue('x'), obj.getvalue('time')"), fmt::format("=77,{:.17g}", 6.0 / 30));
    // Without a chain a control's view is the default one.
    render.objectChain.reset();
    EXPECT_EQ(eval("obj.getvalue('x'), obj.getvalue('zoom'), obj.getvalue('alpha')"), "=0,100,1");
}

TEST_P(GetValue, LayerTargetsReadTheVideoObjectOnThatLayer)
{
    // One output is shared by all the objects added here, so a layer that should be passed over
    // but is not would answer 5 instead of nothing.
    auto other = std::make_shared<ViewOutput>();
    other->view.positionX = 5;
    other->view.scaleZ = 3;
    // Indices 4 to 8 are layers 5 to 9 in the script. Just the first is meant to answer; each of
    // the others fails a single condition.
    addObject(4, 0, 100, {std::make_shared<ViewInput>(Effect::EffectMedia::VideoAudio), other});
    addObject(5, 0, 100, {std::make_shared<ViewInput>(Effect::EffectMedia::Audio), other});
    addObject(6, 0, 100, {std::make_shared<FilterOnly>(), other});
    auto disabled = std::make_shared<ViewInput>();
    disabled->disable = true;
    addObject(7, 0, 100, {disabled, other});
    addObject(8, 0, 100, {std::make_shared<ViewInput>(), other});
    scene.setLayerHidden(8, true);

    // Blanks around the number and a plus sign are accepted. The zoom of 300 comes from scaleZ,
    // the largest of the three scales.
    EXPECT_EQ(eval("obj.getvalue('layer5.x'), obj.getvalue('layer 5 .zoom'), obj.getvalue('layer+5.x')"), "=5,300,5");
    EXPECT_EQ(eval("obj.getvalue('layer5.time', 1)"), "=1");
    // The script's own layer.
    output->view.positionX = 9;
    EXPECT_EQ(eval("obj.getvalue('layer3.x')"), "=9");
    // Nothing: layer 0, beyond the scene or the largest layer, an empty
    // layer, audio only, no input first, a disabled input, a hidden layer.
    for (const char* target : {"layer0.x", "layer-1.x", "layer10001.x", "layer2147483647.x", "layer2.x", "layer6.x",
                               "layer7.x", "layer8.x", "layer9.x"})
        EXPECT_EQ(eval(fmt::format("obj.getvalue('{}')", target)), "=") << target;
    // Unreadable numbers are logged.
    TestSupport::LogCapture log;
    // The last number is too large for 32 bits and counts as unreadable, unlike 2147483647 above,
    // which is read and just names no layer. The capture starts after that loop, so its targets
    // are not counted.
    for (const char* target : {"layerabc.x", "layer.x", "layer99999999999.x"})
        EXPECT_EQ(eval(fmt::format("obj.getvalue('{}')", target)), "=") << target;
    // One line is expected for each of the three targets, under the script's name.
    int logged = 0;
    for (const auto& line : log.lines())
        logged += line.type == &System::Log::Type::script && line.function == "関数" &&
                  line.message == "invalid layer parameter";
    EXPECT_EQ(logged, 3);
    // A layer target needs a placement or "time" after the point.
    EXPECT_EQ(eval("obj.getvalue('layer3')"), "invalid get value target");
    // Track numbers work for the script's own effect but not behind a layer.
    EXPECT_EQ(eval("obj.getvalue('layer3.0')"), "invalid get value target");
    EXPECT_EQ(eval("obj.getvalue('layer3.')"), "invalid get value target");
}

TEST_P(GetValue, SceneChangeProgressAndRunsWithoutARenderObject)
{
    // Made by hand because the progress is set on the instance itself. 0.375 is 3/8, exact in a
    // float, so its text is exact too; the further arguments 5 and 2 have no effect.
    auto instance = engine().createEffectInstance(effect, &render);
    instance->sceneChangeProgress = 0.375f;
    EXPECT_EQ(thrownBy([&] { instance->executeEffect(resultsOf("obj.getvalue('scenechange', 5, 2)")); }), "=0.375");
    instance.reset();
    Effect::EffectItem::ItemList items;
    Effect::EffectItemNumber item(items, L"X", 0, 0, 100, 1);
    EXPECT_THAT(evalMovement("obj.getvalue('x')", item), StartsWith("not effect script."));
    EXPECT_THAT(evalMovement("obj.getvalue('scenechange')", item), StartsWith("not effect script."));
    // The script's own render object is left as it was.
    EXPECT_EQ(eval("obj.getvalue('time', 3, 2), obj.getvalue('layer3.x', 9), obj.time"),
              fmt::format("={:.17g},0,{:.17g}", 3 + 20.0 / 30, 6.0 / 30));
    // Evaluating at other times and on another target must not leave its frame or object behind in
    // the render state, which the script goes on using; obj.time at the end of the same run checks
    // this from the inside.
    EXPECT_EQ(render.frame, 10);
    EXPECT_EQ(render.object, object.get());
}

} // namespace
