// obj.copybuffer and obj.clearbuffer on the two real Lua engines and the
// headless GPU: copies between the object image, the frame, the tempbuffer
// and "cache:" images (checked texel for texel against what the source
// holds), pictures from the script's folder written by PIL, the name and
// size errors, missing sources, a named image copied onto itself, the draw
// target following a replaced tempbuffer, fills with a colour, and which
// buffers need the render object.

#include "plugin/script/ScriptObjectFixture.h"

#include "plugin/script/ScriptBuffer.h"

#include "effect/EffectItemNumber.h"
#include "effect/ScriptMovement.h"
#include "effect/SectionPosition.h"

#include "support/PythonOracle.h"

#include <gmock/gmock.h>

namespace {

using ScriptTest::ScriptObject;
using testing::HasSubstr;

// Fills images with a pattern that depends on position and seed, lets a Lua script copy or clear
// them, and reads the textures back to see which texels ended up where. SetUp gives the render a
// patterned frame and keeps its texels for comparison; named images live in the request cache,
// written by storeNamed and read by named. The cache lasts for the whole test, so an image left by
// one script is the source of a later one and the order of the steps matters. An object image
// moves into run(), so its texels are read beforehand; the outcome carries the script's text and
// the resulting image.
class LuaBuffer : public ScriptObject {
protected:
    void SetUp() override
    {
        ScriptObject::SetUp();
        frame = makeFrame(kFrameWidth, kFrameHeight, pattern(kFrameWidth, kFrameHeight, 0.0f));
        render.frameBuffer = frame.get();
        // Read back from the texture instead of kept from the upload, so that later comparisons
        // can be exact whatever precision the texture stores.
        frameTexels = frame->texture->readFloat();
    }

    // Texels that differ from texel to texel and from image to image (by
    // seed), alpha below 1.
    static std::vector<float> pattern(std::uint32_t width, std::uint32_t height, float seed)
    {
        std::vector<float> rgba;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const float fx = static_cast<float>(x) / static_cast<float>(width);
                const float fy = static_cast<float>(y) / static_cast<float>(height);
                // Red follows x, green follows y and blue the seed, so images of one size differ
                // just in blue. In a row of 4, x = 2 gives red 0.25 and alpha 0.625. Alpha starts
                // at 0.5, so for seeds up to 1 no colour exceeds it.
                rgba.insert(rgba.end(), {fx * 0.5f, fy * 0.5f, seed * 0.5f, 0.5f + fx / 4.0f});
            }
        return rgba;
    }

    static std::unique_ptr<Media::ResourceBuffer> patterned(std::uint32_t width, std::uint32_t height, float seed)
    {
        return makeBuffer(width, height, pattern(width, height, seed));
    }

    // A named image of the request cache holding a pattern; its texels.
    std::vector<float> storeNamed(const std::string& name, std::uint32_t width, std::uint32_t height, float seed)
    {
        // Asks for the image at the given size; a test may store the same name again with another
        // size.
        auto image = Plugin::getCacheBuffer(cache, name, width, height);
        const std::vector<float> pixels = pattern(width, height, seed);
        image->texture->upload(pixels.data(), Platform::GpuPixelLayout::Float);
        // Returns what the texture holds after the upload, not the floats passed in, so it can be
        // compared exactly with a later read.
        return image->texture->readFloat();
    }

    // For names that are in the cache: find() gives null for others. The pointer it returns lives
    // until texels() is done.
    std::vector<float> named(const std::string& name) { return texels(cache.find(name).get()); }

    std::unique_ptr<Media::RenderBuffer> frame;
    std::vector<float> frameTexels;
};

INSTANTIATE_TEST_SUITE_P(Engines, LuaBuffer, testing::Values("lua", "luaJIT"));

TEST_P(LuaBuffer, CopiesBetweenTheObjectTheFrameAndNamedImagesKeepEveryTexel)
{
    // Object → tempbuffer: a 200 × 100 tempbuffer equal to the object.
    auto objectImage = patterned(200, 100, 0.5f);
    // Has to come before the move into run(), which leaves objectImage empty.
    const std::vector<float> objectTexels = texels(objectImage.get());
    // A 4 × 4 tempbuffer is already there, so the copy has to replace it with one of the object's
    // size.
    storeNamed("tempbuffer", 4, 4, 0.1f);
    EXPECT_EQ(run("out(obj.copybuffer('tmp', 'obj'))", std::move(objectImage)).text, "true");
    ASSERT_NE(cache.find("tempbuffer"), nullptr);
    EXPECT_EQ(cache.find("tempbuffer")->getWidth(), 200u);
    EXPECT_EQ(named("tempbuffer"), objectTexels);

    // Frame → object: the object takes the frame's size within the run.
    const auto fromFrame = run("local w = obj.w obj.copybuffer('obj', 'frm') out(w, obj.w, obj.h)", patterned(3, 3, 0));
    // The width is 3 before the copy and 128 × 112, the frame's size, after it in the same script.
    EXPECT_EQ(fromFrame.text, "3,128,112");
    EXPECT_EQ(texels(fromFrame.image.get()), frameTexels);

    // Frame → "cache:" and tempbuffer → object and → "cache:".
    EXPECT_EQ(run("out(obj.copybuffer('cache:f', 'framebuffer'))").text, "true");
    EXPECT_EQ(named("cache:f"), frameTexels);
    // This 5 × 3 image is the source of the next two copies and also the wrongly sized one in the
    // frame check below.
    const std::vector<float> temp = storeNamed("tempbuffer", 5, 3, 0.7f);
    // The object starts without an image here, so the copy has to create one.
    const auto fromTemp = run("out(obj.copybuffer('object', 'tempbuffer'), obj.w, obj.h)");
    EXPECT_EQ(fromTemp.text, "true,5,3");
    EXPECT_EQ(texels(fromTemp.image.get()), temp);
    EXPECT_EQ(run("out(obj.copybuffer('cache:t', 'tmp'))").text, "true");
    EXPECT_EQ(named("cache:t"), temp);

    // Onto the frame: only at the frame's size.
    EXPECT_THAT(run("obj.copybuffer('framebuffer', 'obj')", patterned(200, 100, 0)).text,
                HasSubstr("different buffer size"));
    EXPECT_THAT(run("obj.copybuffer('framebuffer', 'tmp')").text, HasSubstr("different buffer size"));
    // Both refused copies left the frame as it was.
    EXPECT_EQ(frame->texture->readFloat(), frameTexels);
    auto frameSized = patterned(kFrameWidth, kFrameHeight, 0.9f);
    const std::vector<float> frameSizedTexels = texels(frameSized.get());
    EXPECT_EQ(run("out(obj.copybuffer('framebuffer', 'obj'))", std::move(frameSized)).text, "true");
    EXPECT_EQ(frame->texture->readFloat(), frameSizedTexels);
    const std::vector<float> frameTemp = storeNamed("tempbuffer", kFrameWidth, kFrameHeight, 0.3f);
    EXPECT_EQ(run("out(obj.copybuffer('framebuffer', 'tmp'))").text, "true");
    EXPECT_EQ(frame->texture->readFloat(), frameTemp);
}

TEST_P(LuaBuffer, NameErrorsMissingSourcesAndANamedImageOntoItself)
{
    struct Case {
        const char* call;
        const char* raised;
    };
    // Which names are valid depends on the side: 'obj' and 'tmp' work as target or source, 'frm'
    // is a source and not a target, and pictures can only be read. Names are case-sensitive, and
    // the object cannot be copied onto itself, nor the frame.
    const Case cases[] = {
        {"obj.copybuffer('frm', 'obj')", "invalid buffer type"},
        {"obj.copybuffer('obj', 'obj')", "invalid buffer type"},
        {"obj.copybuffer('framebuffer', 'frm')", "invalid buffer type"},
        {"obj.copybuffer('framebuffer', 'image:a.png')", "invalid buffer type"},
        {"obj.copybuffer('image:a.png', 'obj')", "invalid buffer type"},
        {"obj.copybuffer('obj', 'layer')", "invalid buffer type"},
        {"obj.copybuffer('Object', 'tmp')", "invalid buffer type"},
        {"obj.copybuffer('obj')", "bad argument #2"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.call);
        // An object image is supplied, so the errors come from the names and not from a missing
        // source.
        EXPECT_THAT(run(each.call, patterned(4, 4, 0)).text, HasSubstr(each.raised));
    }

    // Sources that do not exist give false and change nothing.
    const std::vector<float> kept = storeNamed("cache:dst", 3, 2, 0.4f);
    EXPECT_EQ(run("out(obj.copybuffer('cache:dst', 'cache:never'))").text, "false");
    EXPECT_EQ(named("cache:dst"), kept);
    // This run gets no object image, so 'obj' is a valid name with nothing behind it.
    EXPECT_EQ(run("out(obj.copybuffer('cache:dst', 'obj'))").text, "false");
    EXPECT_EQ(named("cache:dst"), kept);
    // Must stay ahead of the storeNamed call for the tempbuffer below; until then 'tmp' does not
    // exist. The object keeps its width of 2.
    EXPECT_EQ(run("out(obj.copybuffer('obj', 'tmp'), obj.w)", patterned(2, 2, 0)).text, "false,2");
    EXPECT_EQ(run("out(obj.copybuffer('obj', 'image:none.png'), obj.w)", patterned(2, 2, 0)).text, "false,2");

    // A named image onto itself: true, and the image as it was.
    const std::vector<float> temp = storeNamed("tempbuffer", 6, 5, 0.6f);
    EXPECT_EQ(run("out(obj.copybuffer('tmp', 'tmp'), obj.copybuffer('cache:dst', 'cache:dst'))").text, "true,true");
    EXPECT_EQ(named("tempbuffer"), temp);
    EXPECT_EQ(named("cache:dst"), kept);
}

TEST_P(LuaBuffer, PicturesComeFromTheScriptsFolder)
{
    // Python reads the folder from its input, writes a.png there and prints the pixels as it reads
    // them back, divided by 255: 2 × 2 texels of four channels, 16 numbers.
    const std::string bytes = TestSupport::runPython(R"(import sys
from PIL import Image
path = sys.stdin.read().strip() + '/a.png'
image = Image.new('RGBA', (2, 2))
image.putdata([(255, 0, 0, 255), (0, 128, 0, 255), (10, 20, 30, 255), (200, 100, 50, 255)])
image.save(path)
print(' '.join(str(v / 255) for v in Image.open(path).convert('RGBA').tobytes()))
)",
                                                     folder.str());
    const std::vector<float> expected = TestSupport::parseFloats(bytes);
    ASSERT_EQ(expected.size(), 16u);
    const auto loaded = run("out(obj.copybuffer('obj', 'image:a.png'), obj.w, obj.h)");
    EXPECT_EQ(loaded.text, "true,2,2");
    // Compared with a tolerance, since values such as 128/255 have no exact half-float form.
    TestSupport::expectHalfNear(texels(loaded.image.get()), expected);
    // The 7 × 7 image under this name has to give way to the 2 × 2 picture.
    storeNamed("cache:p", 7, 7, 0.2f);
    EXPECT_EQ(run("out(obj.copybuffer('cache:p', 'image:a.png'))").text, "true");
    TestSupport::expectHalfNear(named("cache:p"), expected);
}

TEST_P(LuaBuffer, ADrawTargetOnTheTempbufferFollowsTheCopiedImage)
{
    const auto old = Plugin::getCacheBuffer(cache, "tempbuffer", 4, 4);
    // Built by hand instead of through run(), because the test sets the draw target before the
    // script and looks at it afterwards.
    auto instance = engine().createEffectInstance(effect, &render);
    instance->setObjectBuffer(patterned(20, 10, 0.5f));
    instance->drawTarget = old;
    // The script hands its result out as an error. Level 0 keeps Lua from putting the source
    // position in front, so the text is exactly "true".
    EXPECT_EQ(
        TestSupport::thrownText([&] { instance->executeEffect("error(tostring(obj.copybuffer('tmp', 'obj')), 0)"); }),
        "true");
    ASSERT_NE(instance->drawTarget, nullptr);
    // The target has to be the very image the cache now holds; had it stayed on the old 4 × 4 one,
    // later drawing would miss the tempbuffer.
    EXPECT_EQ(instance->drawTarget, cache.find("tempbuffer"));
    EXPECT_EQ(instance->drawTarget->getWidth(), 20u);

    // Without a draw target none is set.
    instance->drawTarget.reset();
    // The instance still has its object image, so the same copy succeeds again.
    EXPECT_EQ(
        TestSupport::thrownText([&] { instance->executeEffect("error(tostring(obj.copybuffer('tmp', 'obj')), 0)"); }),
        "true");
    EXPECT_EQ(instance->drawTarget, nullptr);
}

TEST_P(LuaBuffer, ClearbufferFillsTheNamedImageWithTheColourOrTransparentBlack)
{
    struct Case {
        const char* call;
        std::vector<float> texel;
    };
    // A colour is written with alpha 1, so 0 means opaque black, while leaving the colour out
    // clears alpha as well. 0x336699 is 51, 102 and 153 out of 255, that is 0.2, 0.4 and 0.6.
    const Case cases[] = {
        {"obj.clearbuffer('object', 0)", {0, 0, 0, 1}},
        {"obj.clearbuffer('object')", {0, 0, 0, 0}},
        {"obj.clearbuffer('object', 0x336699)", {0.2f, 0.4f, 0.6f, 1}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.call);
        const auto outcome = run(each.call, patterned(3, 2, 0.5f));
        // The script prints nothing, so any text here would be an error message.
        EXPECT_EQ(outcome.text, "");
        TestSupport::expectHalfNear(texels(outcome.image.get()), filled(6, each.texel));
    }
    storeNamed("tempbuffer", 3, 3, 0.1f);
    storeNamed("cache:c", 2, 2, 0.1f);
    // 'cache:none' does not exist; clearing it is passed over without an error and the script goes
    // on to the frame.
    EXPECT_EQ(run("obj.clearbuffer('tempbuffer', 0xff0000) obj.clearbuffer('cache:c') "
                  "obj.clearbuffer('cache:none') obj.clearbuffer('framebuffer', 0x0000ff)")
                  .text,
              "");
    TestSupport::expectHalfNear(named("tempbuffer"), filled(9, {1, 0, 0, 1}));
    // Zero is stored exactly, so this one can be compared without a tolerance.
    EXPECT_EQ(named("cache:c"), filled(4, {0, 0, 0, 0}));
    TestSupport::expectHalfNear(frame->texture->readFloat(), filled(kFrameWidth * kFrameHeight, {0, 0, 1, 1}));
    // Without an object image nothing happens.
    EXPECT_EQ(run("obj.clearbuffer('object', 0) out(obj.w)").text, "0");

    // The short names that copybuffer takes are refused here; the targets are written out as
    // 'object', 'tempbuffer', 'framebuffer' or 'cache:' with a name.
    for (const char* call : {"obj.clearbuffer('tmp')", "obj.clearbuffer('obj')", "obj.clearbuffer('image:a.png')"})
        EXPECT_THAT(run(call).text, HasSubstr("invalid buffer type. target")) << call;
}

TEST_P(LuaBuffer, OnlyTheObjectImageIsClearedWithoutARenderObject)
{
    // A movement run has no render object: clearing "object" (there is none)
    // does nothing, the other buffers and every copy need one.
    Effect::EffectItem::ItemList items;
    Effect::EffectItemNumber item(items, L"X", 0, 0, 100, 1);
    Effect::SectionPosition position;
    struct Case {
        const char* script;
        double value;
        bool warned;
    };
    // An exception ends the script before its return, and the movement then gives 0 instead of 1;
    // the value thus shows whether the call was let through.
    const Case cases[] = {
        {"obj.clearbuffer('object', 0) return 1", 1, false},  {"obj.clearbuffer('tempbuffer') return 1", 0, true},
        {"obj.clearbuffer('framebuffer') return 1", 0, true}, {"obj.copybuffer('tmp', 'obj') return 1", 0, true},
        {"obj.load('plane', 2, 2) return 1", 0, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.script);
        Effect::ScriptMovement movement(L"move", each.script);
        movement.engineName = GetParam();
        // Has to exist before getValue runs the script, as the exception shows up as a log line
        // and is not thrown to the caller.
        TestSupport::LogCapture log;
        EXPECT_EQ(movement.getValue(item, position, render), each.value);
        bool warned = false;
        // rfind with position 0 matches at the start of the message only, so the test is for a
        // prefix; whatever text follows it does not matter.
        for (const auto& line : log.lines())
            warned |= line.message.rfind("script exception: not effect script.", 0) == 0;
        EXPECT_EQ(warned, each.warned);
    }
}

} // namespace
