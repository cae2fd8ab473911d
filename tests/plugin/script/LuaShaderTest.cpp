// The script shaders on the two real Lua engines and the headless GPU: the
// shader blocks of a script text (names, first block wins, the scan's end at
// an empty body or a failed compile, checked against glslangValidator),
// obj.pixelshader (blend modes against a numpy transcription of the blend
// table, constants and their packing, row order, samplers, a buffer read and
// written in one pass) and obj.computeshader (group counts, several targets,
// scalar images, counts that dispatch nothing), the buffer lists and their
// errors, #include beside the script, and globals, integer images and an
// image atomic against the same shaders with a cbuffer or a float target. Values come back as the text of
// error(..., 0) or as the object's texels.

#include "ScriptObjectFixture.h"

#include "plugin/script/LuaInstance.h"
#include "plugin/script/ScriptService.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemNumber.h"
#include "effect/ScriptEffect.h"
#include "effect/ScriptMovement.h"
#include "effect/SectionPosition.h"
#include "render/RenderObject.h"
#include "render/ResourceCache.h"
#include "system/Log.h"

#include "support/GpuServices.h"
#include "support/LogCapture.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using testing::HasSubstr;
using testing::StartsWith;

constexpr const char* kCreateShaderList = "Effect::ScriptEffect::CommonResource::createShaderList";

// Blocks the tests share: a colour from the constants, the constants
// spilled into pixels, a mixed cbuffer, positions, a sampled edge, a
// one-pixel shift, and compute marks.
constexpr const char* kCommonBlocks = R"(
--[[pixelshader@solid:
cbuffer colour : register(b0) { float4 value; };
float4 solid(float4 p : SV_Position) : SV_Target { return value; }
]]
--[[pixelshader@spill:
cbuffer numbers : register(b0) { float4 v[3]; };
float4 spill(float4 p : SV_Position) : SV_Target { return v[(uint)p.x]; }
]]
--[[pixelshader@packed:
cbuffer packing : register(b0) { float a; float3 b; };
float4 packed(float4 p : SV_Position) : SV_Target { return float4(b, a); }
]]
--[[pixelshader@where:
float4 where(float4 p : SV_Position, float2 uv : TEXCOORD0) : SV_Target { return float4(p.xy / 8, uv); }
]]
--[[pixelshader@edge:
Texture2D image : register(t0);
SamplerState smooth : register(s0);
float4 edge(float4 p : SV_Position, float2 uv : TEXCOORD0) : SV_Target { return image.Sample(smooth, uv + float2(2, 0)); }
]]
--[[pixelshader@shift:
Texture2D image : register(t0);
float4 shift(float4 p : SV_Position) : SV_Target
{
    int x = (int)p.x - 1;
    if (x < 0)
        return float4(0, 0, 0, 0);
    return image.Load(int3(x, (int)p.y, 0));
}
]]
--[[computeshader@slide:
Texture2D<float4> before : register(t0);
RWTexture2D<float4> after : register(u0);
[numthreads(1, 1, 1)]
void slide(uint3 id : SV_DispatchThreadID)
{
    after[id.xy] = id.x == 0 ? float4(0, 0, 0, 0) : before.Load(int3(id.x - 1, id.y, 0));
}
]]
--[[computeshader@mark:
RWTexture2D<float4> image : register(u0);
[numthreads(1, 1, 1)]
void mark(uint3 group : SV_GroupID) { image[uint2(group.x, 0)] = float4(group.x / 16.0, 0, 0, 1); }
]]
--[[computeshader@both:
RWTexture2D<float4> first : register(u0);
RWTexture2D<float4> second : register(u1);
[numthreads(1, 1, 1)]
void both(uint3 id : SV_DispatchThreadID) { first[id.xy] = float4(1, 0, 0, 1); second[id.xy] = float4(0, 0, 1, 1); }
]]
--[[computeshader@scalar:
RWTexture2D<float> level : register(u0);
[numthreads(1, 1, 1)]
void scalar(uint3 id : SV_DispatchThreadID) { level[id.xy] = 0.5; }
]]
)";

std::vector<std::string> shaderWarnLines(const TestSupport::LogCapture& log, const std::string& function)
{
    std::vector<std::string> lines;
    for (const auto& line : log.lines())
        if (line.type == &System::Log::Type::warning && line.function == function)
            lines.push_back(line.message);
    return lines;
}

// Whether glslangValidator's HLSL front end compiles the body with that
// entry for the stage ("frag" or "comp").
bool glslangCompilesBlock(const std::string& body, const std::string& entry, const char* stage)
{
    TestSupport::TempFolder folder;
    const auto file = folder.write("block.hlsl", body);
    const std::string command = std::string("glslangValidator -D -V -S ") + stage + " -e " + entry + " '" +
                                file.string() + "' -o /dev/null > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Makes folder the working folder while it lives.
class WorkingFolderScope {
public:
    explicit WorkingFolderScope(const std::filesystem::path& folder) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolderScope() { std::filesystem::current_path(previous_); }
    WorkingFolderScope(const WorkingFolderScope&) = delete;
    WorkingFolderScope& operator=(const WorkingFolderScope&) = delete;

private:
    std::filesystem::path previous_;
};

class LuaShader : public ScriptTest::ScriptSceneTest {
protected:
    // The script whose shader blocks the runs use, from a folder.
    void useScript(const std::string& text, const std::wstring& folder = L"/nonexistent")
    {
        effect.setScriptText({L"shaders", text}, folder, nullptr, GetParam().c_str());
    }

    // One effect run on image (which it hands back), the script after kOut,
    // its text without the script position.
    Outcome run(const std::string& script, std::unique_ptr<Media::ResourceBuffer> image = nullptr)
    {
        Outcome outcome = runEffect(effect, render, ScriptTest::kOut + script, std::move(image));
        outcome.text = withoutPosition(outcome.text);
        return outcome;
    }

    // A Lua error without the script position Lua puts before it.
    static std::string withoutPosition(const std::string& text)
    {
        if (!text.starts_with("[string \""))
            return text;
        const auto end = text.find("\"]:");
        const auto colon = end == std::string::npos ? end : text.find(": ", end + 3);
        return colon == std::string::npos ? text : text.substr(colon + 2);
    }

    static std::unique_ptr<Media::ResourceBuffer> blank(std::uint32_t width, std::uint32_t height)
    {
        return makeBuffer(width, height, filled(width * height, {0, 0, 0, 0}));
    }

    static std::vector<float> texels(const Media::ResourceBuffer& image) { return image.texture->readFloat(); }

    // A tempbuffer of one colour in the request's cache.
    std::shared_ptr<Media::ResourceBuffer> storeTempbuffer(std::uint32_t width, std::uint32_t height,
                                                           const std::vector<float>& pixels)
    {
        std::shared_ptr<Media::ResourceBuffer> buffer = makeBuffer(width, height, pixels);
        cache.insert("tempbuffer", buffer, static_cast<std::uint64_t>(width) * height);
        return buffer;
    }

    ScriptTest::ScriptProbe effect{L"shaders"};
};

INSTANTIATE_TEST_SUITE_P(Engines, LuaShader, testing::Values("lua", "luaJIT"));

TEST_P(LuaShader, BlocksAreNamedAndScannedUntilTheFirstFailure)
{
    struct Block {
        const char* header; // the opening line
        const char* name;   // entry and block name
        const char* stage;  // glslangValidator's stage
        const char* body;
        bool compiles;
    };
    const Block blocks[] = {
        {"--[[pixelshader@blur:", "blur", "frag",
         "float4 blur(float4 p : SV_Position) : SV_Target { return float4(0, 1, 0, 1); }\n", true},
        {"--[[pixelshader:", "pixelshader", "frag",
         "float4 pixelshader(float4 p : SV_Position) : SV_Target { return float4(0, 0, 1, 1); }\n", true},
        // A second block of a name is compiled but not used.
        {"--[[pixelshader@ blur :", "blur", "frag",
         "float4 blur(float4 p : SV_Position) : SV_Target { return float4(1, 1, 1, 1); }\n", true},
        {"--[[computeshader@fill:", "fill", "comp",
         "RWTexture2D<float4> image : register(u0);\n"
         "[numthreads(1, 1, 1)] void fill(uint3 id : SV_DispatchThreadID) { image[id.xy] = float4(1, 0, 1, 1); }\n",
         true},
        {"--[[pixelshader@broken:", "broken", "frag",
         "float4 broken(float4 p : SV_Position) : SV_Target { return missing; }\n", false},
        {"--[[pixelshader@later:", "later", "frag", "float4 later(float4 p : SV_Position) : SV_Target { return 1; }\n",
         true},
    };
    std::string text = "-- a script with shaders\r\nlocal unused = 1\r\n";
    for (const Block& block : blocks) {
        text += std::string(block.header) + "\n" + block.body + "]]\n";
        EXPECT_EQ(glslangCompilesBlock(block.body, block.name, block.stage), block.compiles) << block.name;
    }
    useScript(text);

    TestSupport::LogCapture log;
    struct Case {
        const char* call;
        const char* error;
        std::vector<float> pixel;
    };
    const std::vector<float> none = {0, 0, 0, 0};
    const Case cases[] = {
        {"obj.pixelshader('blur', 'object', nil)", "", {0, 1, 0, 1}},
        {"obj.pixelshader('pixelshader', 'object', nil)", "", {0, 0, 1, 1}},
        {"obj.computeshader('fill', 'object', nil)", "", {1, 0, 1, 1}},
        // Another kind, the failed block and the blocks after it.
        {"obj.pixelshader('fill', 'object', nil)", "invalid shader name", none},
        {"obj.computeshader('blur', 'object', nil)", "invalid shader name", none},
        {"obj.pixelshader('broken', 'object', nil)", "invalid shader name", none},
        {"obj.pixelshader('later', 'object', nil)", "invalid shader name", none},
        {"obj.pixelshader('Blur', 'object', nil)", "invalid shader name", none},
    };
    for (const Case& each : cases) {
        auto outcome = run(each.call, blank(1, 1));
        EXPECT_EQ(outcome.text, each.error) << each.call;
        TestSupport::expectHalfNear(texels(*outcome.image), each.pixel);
    }
    // One warning for the whole table, however often it is looked up.
    const auto warnings = shaderWarnLines(log, kCreateShaderList);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0], StartsWith("script shader load faild [shaders]\nD3DCompile() failed"));
    EXPECT_THAT(warnings[0], HasSubstr("/nonexistent/shaders.broken"));
}

TEST_P(LuaShader, AnEmptyBodyEndsTheScanWithoutAWarning)
{
    useScript(
        "--[[pixelshader@first:\r\n"
        "float4 first(float4 p : SV_Position) : SV_Target { return float4(0, 1, 0, 1); }\r\n]]\r\n"
        "--[[pixelshader@empty:]]\r\n"
        "--[[pixelshader@second:\r\n"
        "float4 second(float4 p : SV_Position) : SV_Target { return float4(0, 1, 0, 1); }\r\n]]\r\n");
    TestSupport::LogCapture log;
    EXPECT_EQ(run("obj.pixelshader('first', 'object', nil)", blank(1, 1)).text, "");
    EXPECT_EQ(run("obj.pixelshader('empty', 'object', nil)", blank(1, 1)).text, "invalid shader name");
    EXPECT_EQ(run("obj.pixelshader('second', 'object', nil)", blank(1, 1)).text, "invalid shader name");
    EXPECT_TRUE(shaderWarnLines(log, kCreateShaderList).empty());
}

TEST_P(LuaShader, BlendModesFollowTheBlendTable)
{
    useScript(kCommonBlocks);
    // Source and destination exact in half floats; premultiplied.
    const std::vector<float> source = {0.375f, 0.125f, 0.0625f, 0.5f};
    const std::vector<float> destination = {0.25f, 0.5f, 0.75f, 0.875f};
    const std::string oracle =
        "import sys\n"
        "import numpy as np\n"
        "v = np.array(sys.stdin.read().split(), dtype=np.float32)\n"
        "S, D = v[:4], v[4:8]\n"
        "one = np.float32(1)\n"
        "copy = S\n"
        "draw = S + D * (one - S[3])\n"
        "mask = D * S[3]\n"
        "add = np.append(S[:3] + D[:3], S[3] + D[3] * (one - S[3]))\n"
        "for r in (copy, draw, mask, add):\n"
        "    print(' '.join(repr(float(x)) for x in r))\n";
    std::vector<float> both = source;
    both.insert(both.end(), destination.begin(), destination.end());
    const std::vector<float> expected =
        TestSupport::parseFloats(TestSupport::runPython(oracle, TestSupport::floatText(both)));
    ASSERT_EQ(expected.size(), 16u);

    const std::string constants = "{0.375, 0.125, 0.0625, 0.5}";
    const char* modes[] = {"copy", "draw", "mask", "add"};
    for (std::size_t i = 0; i < std::size(modes); ++i) {
        auto outcome =
            run(std::string("obj.pixelshader('solid', 'object', nil, ") + constants + ", '" + modes[i] + "')",
                makeBuffer(2, 2, filled(4, destination)));
        EXPECT_EQ(outcome.text, "") << modes[i];
        const std::vector<float> want(expected.begin() + static_cast<std::ptrdiff_t>(i * 4),
                                      expected.begin() + static_cast<std::ptrdiff_t>(i * 4 + 4));
        TestSupport::expectHalfNear(texels(*outcome.image), filled(4, want));
    }
    // Without a blend argument the output replaces the target.
    auto plainCall =
        run("obj.pixelshader('solid', 'object', nil, " + constants + ")", makeBuffer(2, 2, filled(4, destination)));
    TestSupport::expectHalfNear(texels(*plainCall.image), filled(4, source));
    // Names are exact; nothing is drawn.
    auto refused = run("obj.pixelshader('solid', 'object', nil, " + constants + ", 'Copy')",
                       makeBuffer(2, 2, filled(4, destination)));
    EXPECT_EQ(refused.text, "invalid shader blend mode");
    TestSupport::expectHalfNear(texels(*refused.image), filled(4, destination));
}

TEST_P(LuaShader, ConstantsArePaddedWithZerosAndNeverLeakIntoTheNextCall)
{
    useScript(kCommonBlocks);
    // Five floats fill eight; the rest of the three vectors reads zeros.
    auto five = run("obj.pixelshader('spill', 'object', nil, {1, 2, 3, 4, 5})", blank(3, 1));
    EXPECT_EQ(five.text, "");
    TestSupport::expectHalfNear(texels(*five.image), {1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0});
    // HLSL packing: a float then a float3 in one vector.
    auto packed = run("obj.pixelshader('packed', 'object', nil, {1, 2, 3, 4})", blank(1, 1));
    TestSupport::expectHalfNear(texels(*packed.image), {2, 3, 4, 1});
    // A call without constants after one with twelve reads zeros.
    auto after =
        run("obj.pixelshader('spill', 'object', nil, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}) "
            "obj.pixelshader('spill', 'object', nil)",
            blank(3, 1));
    EXPECT_EQ(after.text, "");
    TestSupport::expectHalfNear(texels(*after.image), filled(3, {0, 0, 0, 0}));
    // A value that is no table is refused before anything is read.
    for (const char* call :
         {"obj.pixelshader('solid', 'object', nil, 5)", "obj.computeshader('mark', 'object', nil, 'x')"}) {
        auto refused = run(call, blank(1, 1));
        EXPECT_THAT(refused.text, HasSubstr("table expected")) << call;
        TestSupport::expectHalfNear(texels(*refused.image), {0, 0, 0, 0});
    }
}

TEST_P(LuaShader, QuadRowsSamplersAndAPassThatReadsItsOwnTarget)
{
    useScript(kCommonBlocks);
    // Row 0 on top: SV_Position and the texture coordinate of texel centres.
    auto where = run("obj.pixelshader('where', 'object', nil)", blank(2, 2));
    TestSupport::expectHalfNear(texels(*where.image), {0.0625f, 0.0625f, 0.25f, 0.25f, 0.1875f, 0.0625f, 0.75f, 0.25f,
                                                       0.0625f, 0.1875f, 0.25f, 0.75f, 0.1875f, 0.1875f, 0.75f, 0.75f});

    // A sampler left at s0 by an earlier pass (border: transparent outside)
    // is not what the script's shader reads through: linear and clamped,
    // the far right column answers.
    direct3D().bindPixelSampler0(resources().samplerStateList[0].createResource());
    storeTempbuffer(2, 1, {1, 0, 0, 1, 0, 1, 0, 1});
    auto edge = run("obj.pixelshader('edge', 'object', 'tempbuffer')", blank(2, 1));
    EXPECT_EQ(edge.text, "");
    TestSupport::expectHalfNear(texels(*edge.image), {0, 1, 0, 1, 0, 1, 0, 1});

    // The object read and written in one pass, and in one dispatch: both
    // read it as it was before, so nothing smears.
    const std::vector<float> row = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1};
    const std::vector<float> shifted = {0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    auto pass = run("obj.pixelshader('shift', 'object', 'object')", makeBuffer(4, 1, row));
    EXPECT_EQ(pass.text, "");
    TestSupport::expectHalfNear(texels(*pass.image), shifted);
    auto dispatch = run("obj.computeshader('slide', 'object', 'object', nil, 4)", makeBuffer(4, 1, row));
    EXPECT_EQ(dispatch.text, "");
    TestSupport::expectHalfNear(texels(*dispatch.image), shifted);
    // The same through the frame.
    auto frame = makeFrame(4, 1, row);
    render.frameBuffer = frame.get();
    EXPECT_EQ(run("obj.pixelshader('shift', 'framebuffer', 'framebuffer')").text, "");
    TestSupport::expectHalfNear(frame->texture->readFloat(), shifted);
    render.frameBuffer = nullptr;

    // The pixel read copy of a target is dropped: later reads see the pass.
    auto read =
        run("local before = obj.getpixel(0, 0) "
            "obj.pixelshader('solid', 'object', nil, {1, 0, 0, 1}) local c1, a1 = obj.getpixel(0, 0) "
            "obj.computeshader('mark', 'object', nil, nil, 1) out(before, c1, a1, obj.getpixel(0, 0))",
            makeBuffer(1, 1, {0, 1, 0, 1}));
    EXPECT_EQ(read.text, "65280,16711680,1,0,1");
}

TEST_P(LuaShader, ComputeShadersRunTheGroupsAsked)
{
    useScript(kCommonBlocks);
    // Eight groups along x mark pixels 0 to 7 only.
    auto marked = run("obj.computeshader('mark', 'object', nil, nil, 8)", blank(16, 1));
    EXPECT_EQ(marked.text, "");
    std::vector<float> expected(16 * 4, 0.0f);
    for (int x = 0; x < 8; ++x) {
        expected[static_cast<std::size_t>(x) * 4] = static_cast<float>(x) / 16.0f;
        expected[static_cast<std::size_t>(x) * 4 + 3] = 1.0f;
    }
    TestSupport::expectHalfNear(texels(*marked.image), expected);

    // Two targets at u0 and u1; a table of names.
    auto temp = storeTempbuffer(2, 2, filled(4, {0, 0, 0, 0}));
    auto both = run("obj.computeshader('both', {'object', 'tempbuffer'}, nil, nil, 2, 2)", blank(2, 2));
    EXPECT_EQ(both.text, "");
    TestSupport::expectHalfNear(texels(*both.image), filled(4, {1, 0, 0, 1}));
    TestSupport::expectHalfNear(texels(*temp), filled(4, {0, 0, 1, 1}));

    // An image declared with one float channel writes the work texture too.
    auto scalar = run("obj.computeshader('scalar', 'object', nil, nil, 2)", blank(2, 1));
    EXPECT_EQ(scalar.text, "");
    const auto levels = texels(*scalar.image);
    EXPECT_NEAR(levels[0], 0.5f, TestSupport::halfStep(0.5f));
    EXPECT_NEAR(levels[4], 0.5f, TestSupport::halfStep(0.5f));

    // Counts below 1 or beyond the device's limit dispatch nothing and leave
    // no error for the next pass.
    for (const char* counts : {"0", "-1", "1, 0", "1, 1, -4294967295", "4294967297", "1, 100000000"}) {
        auto skipped = run(std::string("obj.computeshader('mark', 'object', nil, nil, ") + counts +
                               ") obj.pixelshader('solid', 'tempbuffer', nil, {0, 1, 0, 1})",
                           blank(2, 1));
        EXPECT_EQ(skipped.text, "") << counts;
        TestSupport::expectHalfNear(texels(*skipped.image), filled(2, {0, 0, 0, 0}));
        TestSupport::expectHalfNear(texels(*temp), filled(4, {0, 1, 0, 1}));
        const float clear[4] = {0, 0, 0, 0};
        temp->clearColor(clear);
    }
}

TEST_P(LuaShader, BufferListsAndTheirErrors)
{
    useScript(kCommonBlocks);
    const std::string red = "{1, 0, 0, 1}";
    TestSupport::LogCapture log;
    // Only the object exists: the table resolves to it alone.
    auto one = run("obj.pixelshader('solid', {'object', 'tempbuffer'}, nil, " + red + ")", blank(1, 1));
    EXPECT_EQ(one.text, "");
    TestSupport::expectHalfNear(texels(*one.image), {1, 0, 0, 1});
    EXPECT_THAT(scriptLines(log), testing::ElementsAre("invalid buffer type. name=tempbuffer"));

    auto temp = storeTempbuffer(1, 1, {0, 0, 0, 0});
    struct Case {
        const char* call;
        const char* error;
        const char* logged; // "" for no SCRIPT line
    };
    const Case cases[] = {
        {"obj.pixelshader('solid', {'object', 'tempbuffer'}, nil, {1, 0, 0, 1})", "invalid shader output parameter",
         ""},
        {"obj.pixelshader('solid', 'cache:none', nil, {1, 0, 0, 1})", "invalid shader output parameter",
         "invalid buffer type. name=cache:none"},
        {"obj.pixelshader('solid', nil, nil, {1, 0, 0, 1})", "invalid shader output parameter", ""},
        {"obj.computeshader('mark', {}, nil)", "invalid shader output parameter", ""},
        {"obj.pixelshader('solid', {true}, nil)", "invalid shader output parameter",
         "invalid buffer type. name=unknown"},
    };
    for (const Case& each : cases) {
        log.clear();
        auto outcome = run(each.call, blank(1, 1));
        EXPECT_EQ(outcome.text, each.error) << each.call;
        TestSupport::expectHalfNear(texels(*outcome.image), {0, 0, 0, 0});
        // Besides the failing run's report.
        std::vector<std::string> bufferLines;
        for (const auto& line : scriptLines(log))
            if (line.starts_with("invalid buffer type"))
                bufferLines.push_back(line);
        if (*each.logged)
            EXPECT_THAT(bufferLines, testing::ElementsAre(each.logged)) << each.call;
        else
            EXPECT_THAT(bufferLines, testing::IsEmpty()) << each.call;
    }
    // The resources argument must be passed, if only as nil.
    EXPECT_THAT(run("obj.pixelshader('solid', 'tempbuffer')", blank(1, 1)).text, HasSubstr("bad argument #3"));
    TestSupport::expectHalfNear(texels(*temp), {0, 0, 0, 0});

    // A movement run has no effect.
    Effect::EffectItem::ItemList items;
    Effect::EffectItemNumber item(items, L"X", 0, 0, 100, 1);
    Effect::SectionPosition position;
    Effect::ScriptMovement movement(L"move", "obj.pixelshader('solid', 'object', nil) return 1");
    movement.engineName = GetParam();
    log.clear();
    EXPECT_EQ(movement.getValue(item, position, render), 0.0);
    bool warned = false;
    for (const auto& line : log.lines())
        warned |= line.message.rfind("script exception: not effect script.", 0) == 0;
    EXPECT_TRUE(warned);
}

TEST_P(LuaShader, IncludesResolveBesideTheScriptAndANewSourceCompilesAgain)
{
    TestSupport::TempFolder scriptFolder;
    TestSupport::TempFolder workFolder;
    scriptFolder.write("common.hlsli", "float4 tint() { return float4(0, 1, 0, 1); }\n");
    workFolder.write("common.hlsli", "float4 tint() { return float4(1, 0, 0, 1); }\n");
    workFolder.write("only.hlsli", "float4 other() { return float4(1, 1, 1, 1); }\n");
    WorkingFolderScope working(workFolder.path());

    const std::string tinted =
        "--[[pixelshader@tinted:\n#include \"common.hlsli\"\n"
        "float4 tinted(float4 p : SV_Position) : SV_Target { return tint(); }\n]]\n";
    useScript(tinted +
                  "--[[pixelshader@stray:\n#include \"only.hlsli\"\n"
                  "float4 stray(float4 p : SV_Position) : SV_Target { return other(); }\n]]\n",
              scriptFolder.wstr());
    TestSupport::LogCapture log;
    auto beside = run("obj.pixelshader('tinted', 'object', nil)", blank(1, 1));
    EXPECT_EQ(beside.text, "");
    TestSupport::expectHalfNear(texels(*beside.image), {0, 1, 0, 1});
    EXPECT_EQ(run("obj.pixelshader('stray', 'object', nil)", blank(1, 1)).text, "invalid shader name");
    const auto warnings = shaderWarnLines(log, kCreateShaderList);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0], HasSubstr("only.hlsli"));

    // A reload with a changed block: the next call compiles and uses it.
    effect.setScriptSource({L"shaders",
                            "--[[pixelshader@tinted:\n"
                            "float4 tinted(float4 p : SV_Position) : SV_Target { return 0.5; }\n]]\n"});
    auto reloaded = run("obj.pixelshader('tinted', 'object', nil)", blank(1, 1));
    EXPECT_EQ(reloaded.text, "");
    TestSupport::expectHalfNear(texels(*reloaded.image), {0.5f, 0.5f, 0.5f, 0.5f});
}

// Pairs of blocks that compute the same thing: each first one in a form the
// compiler once got wrong (globals outside a cbuffer, integer images, an
// image atomic), each second one written with an explicit cbuffer or a
// float target.
constexpr const char* kFormPairs = R"(
--[[pixelshader@globalTint:
Texture2D image : register(t0);
SamplerState smooth : register(s0);
float4 tint;
float gain;
float4 globalTint(float4 p : SV_Position, float2 uv : TEXCOORD0) : SV_Target
{
    return image.Sample(smooth, uv) * tint * gain;
}
]]
--[[pixelshader@bufferTint:
Texture2D image : register(t0);
SamplerState smooth : register(s0);
cbuffer values : register(b0) { float4 tint; float gain; };
float4 bufferTint(float4 p : SV_Position, float2 uv : TEXCOORD0) : SV_Target
{
    return image.Sample(smooth, uv) * tint * gain;
}
]]
--[[computeshader@globalFill:
RWTexture2D<float4> image : register(u0);
float4 tint;
[numthreads(1, 1, 1)]
void globalFill(uint3 id : SV_DispatchThreadID) { image[id.xy] = tint * (id.x + 1); }
]]
--[[computeshader@bufferFill:
RWTexture2D<float4> image : register(u0);
cbuffer values : register(b0) { float4 tint; };
[numthreads(1, 1, 1)]
void bufferFill(uint3 id : SV_DispatchThreadID) { image[id.xy] = tint * (id.x + 1); }
]]
--[[computeshader@uintTwice:
RWTexture2D<uint> image : register(u0);
[numthreads(1, 1, 1)]
void uintTwice(uint3 id : SV_DispatchThreadID) { image[id.xy] = image[id.xy] * 2 + id.x; }
]]
--[[computeshader@floatTwice:
RWTexture2D<float4> image : register(u0);
[numthreads(1, 1, 1)]
void floatTwice(uint3 id : SV_DispatchThreadID)
{
    float4 value = image[id.xy];
    value.r = value.r * 2 + id.x;
    image[id.xy] = value;
}
]]
--[[computeshader@intNegate:
RWTexture2D<int> image : register(u0);
[numthreads(1, 1, 1)]
void intNegate(uint3 id : SV_DispatchThreadID) { image[id.xy] = -image[id.xy] - 2; }
]]
--[[computeshader@floatNegate:
RWTexture2D<float4> image : register(u0);
[numthreads(1, 1, 1)]
void floatNegate(uint3 id : SV_DispatchThreadID)
{
    float4 value = image[id.xy];
    value.r = -value.r - 2;
    image[id.xy] = value;
}
]]
--[[computeshader@uint4Scale:
RWTexture2D<uint4> image : register(u0);
[numthreads(1, 1, 1)]
void uint4Scale(uint3 id : SV_DispatchThreadID) { image[id.xy] = image[id.xy] * uint4(2, 3, 4, 1) + id.x; }
]]
--[[computeshader@float4Scale:
RWTexture2D<float4> image : register(u0);
[numthreads(1, 1, 1)]
void float4Scale(uint3 id : SV_DispatchThreadID) { image[id.xy] = image[id.xy] * float4(2, 3, 4, 1) + id.x; }
]]
--[[computeshader@atomicSum:
RWTexture2D<uint> image : register(u0);
[numthreads(4, 1, 1)]
void atomicSum(uint3 id : SV_DispatchThreadID) { InterlockedAdd(image[uint2(0, 0)], id.x + 1); }
]]
--[[computeshader@plainSum:
RWTexture2D<float4> image : register(u0);
[numthreads(1, 1, 1)]
void plainSum(uint3 id : SV_DispatchThreadID)
{
    if (id.x != 0)
        return;
    float4 value = image[uint2(0, 0)];
    value.r += 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8;
    image[uint2(0, 0)] = value;
}
]]
)";

TEST_P(LuaShader, GlobalsIntegerImagesAndAtomicsComputeAsTheirExplicitForms)
{
    useScript(kFormPairs);
    TestSupport::LogCapture log;
    // Two pixels: red 3 and 4 (integers a half float holds exactly), the
    // other channels kept or scaled.
    const std::vector<float> start = {3, 5, 7, 1, 4, 6, 8, 1};
    struct Pair {
        const char* form;
        const char* explicitForm;
        const char* arguments; // after the name
        std::vector<float> expected;
    };
    const Pair pairs[] = {
        // The script's constants reach globals beside a texture and sampler,
        // and beside an image.
        {"globalTint", "bufferTint", "'object', 'object', {0.5, 0.25, 1, 0.5, 2}", {3, 2.5, 14, 1, 4, 3, 16, 1}},
        {"globalFill", "bufferFill", "'object', nil, {1, 2, 3, 4}, 2", {1, 2, 3, 4, 2, 4, 6, 8}},
        // One integer channel: the image is the red channel, the others stay.
        {"uintTwice", "floatTwice", "'object', nil, nil, 2", {6, 5, 7, 1, 9, 6, 8, 1}},
        {"intNegate", "floatNegate", "'object', nil, nil, 2", {-5, 5, 7, 1, -6, 6, 8, 1}},
        {"uint4Scale", "float4Scale", "'object', nil, nil, 2", {6, 15, 28, 1, 9, 19, 33, 2}},
        // Eight threads add 1 to 8 to one pixel at once.
        {"atomicSum", "plainSum", "'object', nil, nil, 2", {39, 5, 7, 1, 4, 6, 8, 1}},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.form);
        const std::string stage = std::string(pair.form).find("Tint") != std::string::npos ? "pixel" : "compute";
        const auto call = [&](const char* name) {
            return "obj." + stage + "shader('" + name + "', " + pair.arguments + ")";
        };
        auto form = run(call(pair.form), makeBuffer(2, 1, start));
        auto explicitForm = run(call(pair.explicitForm), makeBuffer(2, 1, start));
        EXPECT_EQ(form.text, "");
        EXPECT_EQ(explicitForm.text, "");
        TestSupport::expectHalfNear(texels(*explicitForm.image), pair.expected);
        TestSupport::expectHalfNear(texels(*form.image), pair.expected);
    }
    EXPECT_THAT(shaderWarnLines(log, kCreateShaderList), testing::IsEmpty());
}

} // namespace
