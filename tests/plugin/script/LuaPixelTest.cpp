// The pixel functions and buffer names on the two real Lua engines and the
// headless GPU: reads through the CPU copy (clamped coordinates, the three
// pixel forms, the copy kept after writes and dropped by "get"), single-pixel
// writes and copies in every blend mode, pixel blocks through "object",
// "cache:" names and the frame, and the soft failures. Expected "yc" values
// and 8-bit conversions come from a numpy transcription run by
// /usr/bin/python3; blend results from the blend table, within one
// half-float step. Values come back as the text of error(..., 0).

#include "ScriptObjectFixture.h"

#include "plugin/script/LuaInstance.h"
#include "plugin/script/ScriptBuffer.h"
#include "plugin/script/ScriptService.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemNumber.h"
#include "effect/ScriptEffect.h"
#include "effect/ScriptMovement.h"
#include "effect/SectionPosition.h"
#include "media/ImageBuffer.h"
#include "media/ImageService.h"
#include "media/ShaderResourceBuffer.h"
#include "render/RenderObject.h"
#include "render/ResourceCache.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include "support/GpuServices.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>

namespace {

using testing::HasSubstr;
using testing::StartsWith;

// The lines /usr/bin/python3 prints for a program.
std::vector<std::string> pythonLines(const std::string& program)
{
    // The order of these locals matters: they are destroyed in reverse, so pclose waits for the
    // interpreter to end before the folder holding its program goes away.
    TestSupport::TempFolder folder;
    const auto file = folder.write("program.py", program);
    // Standard error joins standard output, so a traceback comes back as ordinary lines. The exit
    // status is not looked at; callers notice a failed program by the number or content of the
    // lines.
    const std::string command = "/usr/bin/python3 '" + file.string() + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::vector<std::string> lines;
    // A failed popen gives an empty list, which the callers' checks on the lines turn into a test
    // failure.
    if (!pipe)
        return lines;
    std::string output;
    char buffer[4096];
    // Reads until fread returns 0, so output longer than the 4096-byte buffer arrives whole.
    // Splitting into lines waits until afterwards, because a chunk may end in the middle of a
    // line.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
        output.append(buffer, got);
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The 8-bit straight pixel (r, g, b, a) as premultiplied working floats.
std::vector<float> premultiplied(int r, int g, int b, int a)
{
    // Alpha scales the colour channels but not itself. For (128, 64, 32, 200) alpha is 200/255 =
    // 0.784 and red becomes 0.502 × 0.784 = 0.394.
    const float alpha = static_cast<float>(a) / 255.0f;
    return {static_cast<float>(r) / 255.0f * alpha, static_cast<float>(g) / 255.0f * alpha,
            static_cast<float>(b) / 255.0f * alpha, alpha};
}

// Fixture whose test parameter is the engine name. Tests either go through run(), which takes a
// script and an image and gives back text and image, or create an instance themselves when they
// need its Lua state, its globals or its object image between steps.
class LuaPixel : public ScriptTest::ScriptSceneTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first; after it the probe is given the engine under test, so that
        // the runs of a test go to the engine named by the parameter.
        ScriptSceneTest::SetUp();
        effect.setScriptText({L"ピクセル", ""}, {}, nullptr, GetParam().c_str());
    }

    // One effect run on image (which it hands back), the script after kOut.
    Outcome run(const std::string& script, std::unique_ptr<Media::ResourceBuffer> image = nullptr)
    {
        // The prefix supplies out(), which ends the script by raising its arguments as
        // comma-separated text. Outcome.text is therefore empty when a script finishes without
        // calling out(), and tests use that to assert that nothing was raised. The image is moved
        // in, so a caller needs a fresh one for each run.
        return runEffect(effect, render, ScriptTest::kOut + script, std::move(image));
    }

    // A width × height object image of one straight 8-bit colour.
    static std::unique_ptr<Media::ResourceBuffer> plain(std::uint32_t width, std::uint32_t height, int r, int g, int b,
                                                        int a)
    {
        // The colour is given straight and stored premultiplied, as the working format expects.
        // Reading it back as 8-bit must undo that multiplication.
        return makeBuffer(width, height, filled(width * height, premultiplied(r, g, b, a)));
    }

    // The texel (x, y) of a working-format buffer as floats.
    static std::vector<float> texel(const Media::ResourceBuffer& image, std::uint32_t x, std::uint32_t y)
    {
        // Downloads the whole texture for one texel, then indexes row by row with four floats per
        // texel: (1, 0) starts at float 4, and (0, 1) of a 4-wide image at float 16. There is no
        // bounds check, so x and y must lie inside the image.
        const auto all = image.texture->readFloat();
        const std::size_t at = (static_cast<std::size_t>(y) * image.getWidth() + x) * 4;
        return {all.begin() + static_cast<std::ptrdiff_t>(at), all.begin() + static_cast<std::ptrdiff_t>(at + 4)};
    }

    // The effect that run() executes and that the tests pass to createEffectInstance; gtest builds
    // a new fixture per test, so changes to it do not carry over.
    ScriptTest::ScriptProbe effect{L"pixels"};
};

// Runs each test below once per engine, so an expected text has to hold for both, including how
// numbers are printed.
INSTANTIATE_TEST_SUITE_P(Engines, LuaPixel, testing::Values("lua", "luaJIT"));

// Checks that reads clamp to the nearest edge pixel. In a 100 × 50 image (-5, 99999) becomes (0,
// 49) and x = 100 becomes 99, while a missing y counts as 0. The default form packs the colour
// into one number: 40 × 65536 + 50 × 256 + 60 = 2634300, followed by alpha as 1.
TEST_P(LuaPixel, ReadsClampCoordinatesIntoTheImageAndNoArgumentsGiveItsSize)
{
    // Distinct corner pixels; the rest grey.
    std::vector<float> pixels = filled(100 * 50, premultiplied(128, 128, 128, 255));
    // Overwrites the four floats of one pixel; the factor 100 is the image width and must change
    // with it. The three marked corners differ from each other and from the grey, so a result
    // shows which corner was read.
    const auto put = [&](std::uint32_t x, std::uint32_t y, std::vector<float> value) {
        std::copy(value.begin(), value.end(), pixels.begin() + static_cast<std::ptrdiff_t>((y * 100 + x) * 4));
    };
    put(0, 49, premultiplied(10, 20, 30, 255));
    put(99, 0, premultiplied(40, 50, 60, 255));
    put(99, 49, premultiplied(70, 80, 90, 255));
    struct Case {
        const char* call;
        const char* expected;
    };
    const Case cases[] = {
        {"obj.getpixel()", "100,50"},
        {"obj.getpixel(-5, 99999, 'rgb')", "10,20,30,255"},
        {"obj.getpixel(99)", "2634300,1"},
        {"obj.getpixel(4294967296 + 99, 0, 'rgb')", "40,50,60,255"},
        {"obj.getpixel(100, -4294967296, 'rgb')", "40,50,60,255"},
    };
    for (const Case& each : cases) {
        // A new buffer is built from the same floats for each case, since the run takes ownership
        // of the image it gets.
        auto outcome = run(std::string("out(") + each.call + ")", makeBuffer(100, 50, pixels));
        EXPECT_EQ(outcome.text, each.expected) << each.call;
    }
    // Without an object image there is nothing to read or size.
    EXPECT_EQ(run("out(obj.getpixel())").text, "");
    // Counts the results with select('#', ...) because the text alone cannot tell no values from
    // one empty string.
    EXPECT_EQ(run("out(select('#', obj.getpixel(0, 0)))").text, "0");
    EXPECT_EQ(run("out(select('#', obj.putpixel()))").text, "0");
}

// Both 'frm' and 'framebuffer' select the frame as the read target, and reading works here even
// though these runs have no object image. A movement script asking for the same target must fail
// instead, since it does not run as an effect.
TEST_P(LuaPixel, TheFrameAsReadTargetNeedsAnEffectRun)
{
    auto frame = makeFrame(8, 4, filled(32, premultiplied(255, 0, 0, 255)));
    // The render object gets a plain pointer, so the local frame has to outlive the runs that read
    // it.
    render.frameBuffer = frame.get();
    EXPECT_EQ(run("obj.pixeloption('get', 'frm') out(obj.getpixel())").text, "8,4");
    EXPECT_EQ(run("obj.pixeloption('get', 'framebuffer') out(obj.getpixel(3, 2))").text, "16711680,1");

    Effect::EffectItem::ItemList items;
    Effect::EffectItemNumber item(items, L"X", 0, 0, 100, 1);
    Effect::SectionPosition position;
    Effect::ScriptMovement movement(L"move", "obj.pixeloption('get', 'framebuffer') obj.getpixel() return 1");
    movement.engineName = GetParam();
    TestSupport::LogCapture log;
    // The script would return 1, so a value of 0 shows that it was stopped before its return
    // statement.
    EXPECT_EQ(movement.getValue(item, position, render), 0.0);
    bool warned = false;
    // Compares just the start of the message, so whatever follows the prefix may differ between
    // the engines.
    for (const auto& line : log.lines())
        warned |= line.message.rfind("script exception: not effect script.", 0) == 0;
    EXPECT_TRUE(warned);
}

// Compares three forms of one pixel: "yc" against the numpy lines, "rgb" as four 8-bit numbers,
// and the default as packed colour plus alpha from 0 to 1. The pixels start as premultiplied
// floats, so getting the exact bytes back also checks the division by alpha, even at an alpha as
// low as 4.
TEST_P(LuaPixel, PixelFormsMatchANumpyTranscription)
{
    // Straight 8-bit pixels read in the "yc" form, then a "yc" write.
    struct Pixel {
        int r, g, b, a;
    };
    // Covers white, the three primaries, and mixed colours with full, partial and very small
    // alpha.
    const Pixel pixels[] = {{255, 255, 255, 255}, {255, 0, 0, 255}, {0, 255, 0, 255},   {0, 0, 255, 255},
                            {128, 64, 32, 200},   {1, 2, 3, 4},     {17, 200, 99, 255}, {250, 5, 130, 77}};
    // The forward conversion works in 32-bit floats and rounds halves away from zero, unlike
    // Python's own round(). For pure red, y = 0.299 × 4096 = 1224.7 gives 1225 and cb = -0.169 ×
    // 4096 = -692.2 gives -692. The factor s in bytes8 is 255 / 4096, the inverse of k.
    std::string program =
        "import numpy as np\n"
        "f = np.float32\n"
        "def rnd(v):\n"
        "    v = float(v)\n"
        "    return int(np.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1)\n"
        "k = f(4096) / f(255)\n"
        "def yc(R, G, B, A):\n"
        "    r, g, b = f(R) * k, f(G) * k, f(B) * k\n"
        "    y = f(0.299) * r + f(0.587) * g + f(0.114) * b\n"
        "    cb = f(-0.169) * r - f(0.331) * g + f(0.5) * b\n"
        "    cr = f(0.5) * r - f(0.419) * g - f(0.081) * b\n"
        "    return [rnd(y), rnd(cb), rnd(cr), rnd(f(A) * k)]\n"
        "def bytes8(y, cb, cr, a):\n"
        "    s = 0.062255859375\n"
        "    return [rnd((y + 1.402 * cr) * s), rnd((y - 0.344 * cb - 0.714 * cr) * s),\n"
        "            rnd((y + 1.772 * cb) * s), rnd(f(a) * (f(255) / f(4096)))]\n"
        "def show(v): print(','.join(str(x) for x in v))\n";
    for (const Pixel& p : pixels)
        program += "show(yc(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," +
                   std::to_string(p.a) + "))\n";
    // Adds two lines after those of the pixels: the bytes that the "yc" write should leave, and
    // those bytes converted to "yc" again. For red, (1277 + 1.402 × 556) × 255 / 4096 = 128.03,
    // which rounds to 128.
    program += "b = bytes8(1277, -431, 556, 3213)\nshow(b)\nshow(yc(*b))\n";
    const auto expected = pythonLines(program);
    // One line per pixel plus the two for the write. If Python failed, the first line it printed
    // becomes the failure message.
    ASSERT_EQ(expected.size(), std::size(pixels) + 2) << (expected.empty() ? "" : expected[0]);
    // The figures the issue states, as a check of the transcription itself.
    EXPECT_EQ(expected[0], "4096,0,0,4096");
    EXPECT_EQ(expected[1], "1225,-692,2048,4096");
    EXPECT_EQ(expected[std::size(pixels)], "128,64,32,200");
    EXPECT_EQ(expected[std::size(pixels) + 1], "1277,-431,556,3213");

    for (std::size_t i = 0; i < std::size(pixels); ++i) {
        const Pixel& p = pixels[i];
        EXPECT_EQ(run("obj.pixeloption('type', 'yc') out(obj.getpixel(0, 0))", plain(2, 2, p.r, p.g, p.b, p.a)).text,
                  expected[i])
            << p.r << "," << p.g << "," << p.b << "," << p.a;
        // The same pixel in the other forms, and a form named for one call.
        const std::string rgb = std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b);
        // The position changes from call to call, but plain() fills the image with one colour, so
        // the expected value stays the same.
        EXPECT_EQ(run("obj.pixeloption('type', 'rgb') out(obj.getpixel(1, 1))", plain(2, 2, p.r, p.g, p.b, p.a)).text,
                  rgb + "," + std::to_string(p.a));
        EXPECT_EQ(run("out(obj.getpixel(1, 0, 'yc'))", plain(2, 2, p.r, p.g, p.b, p.a)).text, expected[i]);
        const float alpha = static_cast<float>(p.a) / 255.0f;
        // "%.14g" is how these engines turn a number into text by default. Alpha is computed as a
        // float and then widened, so the text carries the float's digits and not those of a
        // division done in double.
        char alphaText[64];
        std::snprintf(alphaText, sizeof alphaText, "%.14g", static_cast<double>(alpha));
        EXPECT_EQ(run("out(obj.getpixel(0, 1))", plain(2, 2, p.r, p.g, p.b, p.a)).text,
                  std::to_string(p.r * 65536 + p.g * 256 + p.b) + "," + alphaText);
    }

    // The block is written before anything is read, so the first read already sees it. The values
    // pass through 8 bits on the way: (1277, -431, 556, 3213) is stored as 128, 64, 32, 200, and
    // the second read derives its "yc" numbers from that pixel.
    const auto written =
        run("obj.pixeloption('type', 'yc') obj.putpixel(1, 0, 1277, -431, 556, 3213) "
            "local r, g, b, a = obj.getpixel(1, 0, 'rgb') out(r, g, b, a, obj.getpixel(1, 0))",
            plain(2, 1, 0, 0, 0, 0));
    EXPECT_EQ(written.text, expected[std::size(pixels)] + "," + expected[std::size(pixels) + 1]);
}

TEST_P(LuaPixel, AColourOverAlphaZeroReadsAtFullIntensity)
{
    // Premultiplied (0.5, 0, 0, 0) and (−0.5, 0.25, 0, 0): what an additive
    // write leaves. A positive channel reads 255, any other 0.
    auto image = makeBuffer(2, 1, {0.5f, 0, 0, 0, -0.5f, 0.25f, 0, 0});
    // The first pixel is read in the packed form, 255 × 65536 = 16711680 with alpha 0; the second
    // in the "rgb" form, where the negative red gives 0 and the small positive green gives 255.
    EXPECT_EQ(run("local c0, a0 = obj.getpixel(0, 0) out(c0, a0, obj.getpixel(1, 0, 'rgb'))", std::move(image)).text,
              "16711680,0,0,255,0,0");
}

// Pins down when a script sees its own writes. The image starts green (65280). After the red
// putpixel, (0, 0) still reads green from the copy, and so does (1, 1) after copypixel. Once "get"
// drops the copy, both read red (16711680). Red at (1, 1) also proves that copypixel takes its
// source from the live image and not from the stale copy.
TEST_P(LuaPixel, TheReadCopyStaysAfterWritesUntilGetDropsIt)
{
    const auto outcome =
        run("local c0, a0 = obj.getpixel(0, 0) "
            "obj.putpixel(0, 0, 0xFF0000, 1) local c1, a1 = obj.getpixel(0, 0) "
            "obj.copypixel(1, 1, 0, 0) local c2 = obj.getpixel(1, 1) "
            "obj.pixeloption('get', 'object') local c3, a3 = obj.getpixel(0, 0) "
            "out(c0, a0, c1, a1, c2, c3, a3, obj.getpixel(1, 1))",
            plain(2, 2, 0, 255, 0, 255));
    EXPECT_EQ(outcome.text, "65280,1,65280,1,65280,16711680,1,16711680,1");
}

TEST_P(LuaPixel, ANewImageOfTheSameSizeNeverReadsThroughTheOldCopy)
{
    // Two runs of one instance: the copy of the first image must not answer
    // for the second, even when the second takes the first one's place in
    // memory.
    auto instance = engine().createEffectInstance(effect, &render);
    instance->setObjectBuffer(plain(4, 4, 255, 0, 0, 255));
    // Kept for comparison alone; the image it points to is destroyed below, so it must not be
    // dereferenced.
    const void* firstAddress = instance->objectImage.get();
    EXPECT_EQ(failureOf([&] { instance->executeEffect(std::string(ScriptTest::kOut) + "out(obj.getpixel(2, 2))"); }),
              "16711680,1");
    // Releases the first image before the blue ones are allocated; otherwise its address could not
    // come up again.
    instance->setObjectBuffer(nullptr);
    // Blue images until one takes the freed image's address (the others are
    // kept meanwhile, so the allocator moves on).
    std::vector<std::unique_ptr<Media::ResourceBuffer>> others;
    auto second = plain(4, 4, 0, 0, 255, 255);
    // Stops after 64 images, because an allocator need not hand the address out again. The
    // expectation below has to hold either way.
    while (second.get() != firstAddress && others.size() < 64) {
        others.push_back(std::move(second));
        second = plain(4, 4, 0, 0, 255, 255);
    }
    // Notes in the test report whether the address was really reused, that is, whether this run
    // exercised the harder case.
    RecordProperty("same_address", second.get() == firstAddress ? "yes" : "no");
    instance->setObjectBuffer(std::move(second));
    EXPECT_EQ(failureOf([&] { instance->executeEffect(std::string(ScriptTest::kOut) + "out(obj.getpixel(2, 2))"); }),
              "255,1");
}

// Blend modes of putpixel and copypixel on known pixels, checked against the
// blend table.
TEST_P(LuaPixel, BlendModesFollowTheTableWithoutClamping)
{
    // The destination is already premultiplied, with alpha 0.8. The scripts pass the source as a
    // straight colour and alpha, so the expected value uses its premultiplied form.
    const std::vector<float> d = {0.2f, 0.4f, 0.6f, 0.8f};
    const std::vector<float> s = premultiplied(128, 64, 32, 128); // 0x804020, alpha 128/255
    // Mode 0 is source over destination, 1 adds, 2 subtracts, 3 multiplies, and any other number
    // replaces. For red, s is 0.252 and 1 - sa is 0.498: mode 0 gives 0.2 × 0.498 + 0.252 = 0.352,
    // mode 2 gives -0.052 and mode 3 gives 0.0996 + 0.0504 = 0.15.
    const auto expectedOf = [&](int mode) {
        std::vector<float> out(4);
        const float sa = s[3];
        for (int c = 0; c < 3; ++c) {
            switch (mode) {
            case 0:
                out[c] = d[c] * (1 - sa) + s[c];
                break;
            case 1:
                out[c] = d[c] + s[c];
                break;
            case 2:
                out[c] = d[c] - s[c];
                break;
            case 3:
                out[c] = d[c] * (1 - sa) + d[c] * s[c];
                break;
            default:
                out[c] = s[c];
            }
        }
        // Alpha is combined the same way in modes 0 to 3, also for adding and subtracting: 0.8 ×
        // 0.498 + 0.502 = 0.90. The replacing modes take the source alpha as it is.
        out[3] = mode >= 0 && mode <= 3 ? d[3] * (1 - sa) + sa : sa;
        return out;
    };
    // The source pixel sits at (0, 1) of the object image and of the frame.
    std::vector<float> pixels = filled(4 * 2, d);
    // The offset is one row of four texels with four floats each, which is the start of (0, 1).
    std::copy(s.begin(), s.end(), pixels.begin() + 4 * 4);
    auto frame = makeFrame(4, 2, pixels);
    render.frameBuffer = frame.get();
    // Besides the four table modes, -1, 4 and 9 stand for numbers outside the table, which replace
    // the pixel.
    for (int mode : {-1, 0, 1, 2, 3, 4, 9}) {
        SCOPED_TRACE(mode);
        const std::string blend = "obj.pixeloption('blend', " + std::to_string(mode) + ") ";
        const auto put = run(blend + "obj.putpixel(1, 0, 0x804020, 128 / 255)", makeBuffer(4, 2, pixels));
        ASSERT_EQ(put.text, "");
        TestSupport::expectHalfNear(texel(*put.image, 1, 0), expectedOf(mode), 2);
        const auto within = run(blend + "obj.copypixel(1, 0, 0, 1)", makeBuffer(4, 2, pixels));
        TestSupport::expectHalfNear(texel(*within.image, 1, 0), expectedOf(mode), 2);
        // Here the object image is filled with d alone, so the source colour can come from nowhere
        // but the frame. "get" moves the source of copypixel; the write still lands in the object
        // image.
        const auto fromFrame =
            run(blend + "obj.pixeloption('get', 'frm') obj.copypixel(1, 0, 0, 1)", makeBuffer(4, 2, filled(8, d)));
        // Exact equality is right here, since both copies blend the same stored source onto the
        // same stored destination.
        EXPECT_EQ(texel(*fromFrame.image, 1, 0), texel(*within.image, 1, 0));
        // Nothing else changed.
        EXPECT_EQ(texel(*put.image, 0, 0), texel(*makeBuffer(1, 1, d), 0, 0));
        EXPECT_EQ(texel(*put.image, 2, 0), texel(*put.image, 0, 0));
    }
    // Mode 2 goes below 0: no clamping.
    const auto negative = run("obj.pixeloption('blend', 2) obj.putpixel(0, 0, 0xFFFFFF, 1)", makeBuffer(4, 2, pixels));
    // White at alpha 1 subtracted from red 0.2 gives -0.8.
    EXPECT_LT(texel(*negative.image, 0, 0)[0], -0.5f);
}

// Writes differ from reads at the edges: a coordinate outside the image skips the write instead of
// moving it to the nearest pixel. An outside source for copypixel is not clamped either and counts
// as transparent black.
TEST_P(LuaPixel, WritesOutsideTheImageOrWithAlphaZeroBehaveAsTheTableSays)
{
    const std::vector<float> d = premultiplied(10, 20, 30, 255);
    // Read back from a buffer instead of taken from d, so that the comparison below is between
    // values already rounded to the storage format.
    const auto original = texel(*makeBuffer(1, 1, d), 0, 0);
    struct Case {
        const char* script;
        bool changed;      // pixel (1, 1) differs from the original
        float expected[4]; // its value when changed
    };
    // Alpha 0 depends on the blend mode. In mode 0 the formula d × (1 - 0) + 0 leaves the pixel as
    // it was, while without a blend option the pixel is replaced by white premultiplied with 0,
    // which is (0, 0, 0, 0). The two copypixel cases with an outside source split the same way.
    const Case cases[] = {
        {"obj.pixeloption('blend', 0) obj.putpixel(1, 1, 0xFFFFFF, 0)", false, {}},
        {"obj.putpixel(1, 1, 0xFFFFFF, 0)", true, {0, 0, 0, 0}},
        {"obj.putpixel(-1, 1, 0xFFFFFF, 1) obj.putpixel(1, -1, 0xFFFFFF, 1) obj.putpixel(3, 1, 0xFFFFFF, 1) "
         "obj.putpixel(1, 3, 0xFFFFFF, 1)",
         false,
         {}},
        // Coordinates beyond 32 bits stay outside instead of wrapping to 1.
        {"obj.putpixel(4294967297, 1, 0xFFFFFF, 1) obj.putpixel(1, 4294967297, 0xFFFFFF, 1) "
         "obj.copypixel(4294967297, 1, 0, 0)",
         false,
         {}},
        // A source outside the image reads (0, 0, 0, 0).
        {"obj.copypixel(1, 1, -1, 0)", true, {0, 0, 0, 0}},
        {"obj.pixeloption('blend', 0) obj.copypixel(1, 1, 7, 7)", false, {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.script);
        const auto outcome = run(each.script, makeBuffer(3, 3, filled(9, d)));
        ASSERT_EQ(outcome.text, "");
        const auto all = outcome.image->texture->readFloat();
        // Texel 4 is (1, 1) in the 3 × 3 image. The others are compared too, so a write that lands
        // on a wrong pixel is caught.
        for (std::uint32_t i = 0; i < 9; ++i) {
            const std::vector<float> value(all.begin() + i * 4, all.begin() + i * 4 + 4);
            if (i == 4 && each.changed)
                EXPECT_EQ(value, std::vector<float>(each.expected, each.expected + 4));
            else
                EXPECT_EQ(value, original) << "texel " << i;
        }
    }
}

// Sends a block from the object image into a named cache entry and reads it back in a later run.
// That works because the cache belongs to the fixture and not to one script run.
TEST_P(LuaPixel, PixelBlocksRoundTripThroughACacheEntryWithinTheRequest)
{
    // Opaque pixels of 64 different colours, then one with alpha 128.
    std::vector<float> pixels;
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            // The pixel at (5, 5) is the one translucent pixel, with colour (20, 40, 50).
            // Multiplying its x and y by different factors makes swapped axes or channels visible.
            const int r = x * 4, g = y * 8, b = (x * 7 + y * 3) % 256, a = x == 5 && y == 5 ? 128 : 255;
            const auto value = premultiplied(r, g, b, a);
            pixels.insert(pixels.end(), value.begin(), value.end());
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                     static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(a)});
        }
    // One run stores the block, a second run of the request reads it back;
    // the instance stays to hand the userdata over.
    EXPECT_EQ(run("local d, w, h = obj.getpixeldata('object') obj.putpixeldata('cache:x', d, w, h) out(w, h)",
                  makeBuffer(64, 32, pixels))
                  .text,
              "64,32");
    ASSERT_TRUE(cache.find("cache:x"));
    // The script assigns d and e without "local", so they stay reachable as globals of this
    // instance after the run has ended.
    auto instance = engine().createEffectInstance(effect, &render);
    EXPECT_EQ(failureOf([&] {
                  instance->executeEffect(std::string(ScriptTest::kOut) +
                                          "d, w, h = obj.getpixeldata('cache:x') "
                                          "e = obj.getpixeldata('cache:x', 'bgra') out(w, h)");
              }),
              "64,32");
    auto& instanceLua = static_cast<Plugin::LuaInstance&>(*instance);
    const auto& lua = engine().module();
    // Copies a global userdata out of the Lua state: getfield pushes it, its pointer and length
    // are read, and settop(-2) removes it again so the stack stays balanced. A global that is not
    // a userdata gives an empty vector, which the size checks below report.
    const auto bytesOf = [&](const char* name) {
        lua.lua_getfield(instanceLua.getState(), Lua::kGlobalsIndex, name);
        const auto* data = static_cast<const std::uint8_t*>(lua.lua_touserdata(instanceLua.getState(), -1));
        const std::size_t size = lua.lua_objlen(instanceLua.getState(), -1);
        lua.lua_settop(instanceLua.getState(), -2);
        return data ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>();
    };
    const auto readRgba = bytesOf("d");
    const auto readBgra = bytesOf("e");
    ASSERT_EQ(readRgba.size(), rgba.size());
    ASSERT_EQ(readBgra.size(), rgba.size());
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        // Opaque pixels must come back exactly. The translucent one was multiplied by alpha,
        // stored and divided again, so its bytes may be off by 1.
        const bool opaque = rgba[i + 3] == 255;
        for (std::size_t c = 0; c < 4; ++c) {
            if (opaque)
                EXPECT_EQ(readRgba[i + c], rgba[i + c]) << "byte " << i + c;
            else
                EXPECT_NEAR(readRgba[i + c], rgba[i + c], 1) << "byte " << i + c;
        }
        // "bgra" swaps the first and third bytes. The comparison is with the "rgba" block and not
        // the input, so that both sides carry the same rounding.
        EXPECT_EQ(readBgra[i], readRgba[i + 2]);
        EXPECT_EQ(readBgra[i + 1], readRgba[i + 1]);
        EXPECT_EQ(readBgra[i + 2], readRgba[i]);
        EXPECT_EQ(readBgra[i + 3], readRgba[i + 3]);
    }
}

// A block written to "object" may have other dimensions than the image: the 8 × 8 image becomes 30
// × 20, and obj.w changes from 8 to 30 within the same run. The block taken from the 64 × 32 frame
// is larger than the 30 × 20 × 4 = 2400 bytes needed, which is accepted.
TEST_P(LuaPixel, ABlockIntoTheObjectResizesItAndTheObjectFieldsFollow)
{
    auto frame = makeFrame(64, 32, filled(64 * 32, premultiplied(0, 0, 255, 255)));
    render.frameBuffer = frame.get();
    const auto outcome =
        run("local d = obj.getpixeldata('framebuffer', 'bgra') local before = obj.w "
            "obj.putpixeldata('object', d, 30, 20, 'bgra') out(before, obj.w, obj.h, obj.getpixel(29, 19))",
            plain(8, 8, 0, 0, 0, 255));
    EXPECT_EQ(outcome.text, "8,30,20,255,1");
    ASSERT_TRUE(outcome.image);
    EXPECT_EQ(outcome.image->getWidth(), 30u);
    EXPECT_EQ(outcome.image->getHeight(), 20u);

    // Into the frame at its own size; another size is refused.
    TestSupport::LogCapture log;
    EXPECT_EQ(run("local d = obj.getpixeldata('object') obj.putpixeldata('framebuffer', d, 64, 32) "
                  "obj.pixeloption('get', 'frm') out(obj.getpixel(0, 0))",
                  plain(64, 32, 0, 255, 0, 255))
                  .text,
              "65280,1");
    // The block holds more than enough bytes for 32 × 32; it is the mismatch with the 64 × 32
    // frame that gets it refused, with a log line and no return value.
    EXPECT_EQ(run("local d = obj.getpixeldata('object') out(select('#', obj.putpixeldata('framebuffer', d, 32, 32)))",
                  plain(64, 32, 0, 0, 0, 255))
                  .text,
              "0");
    // The second run's result is logged as its failure after the message.
    EXPECT_THAT(scriptLines(log), testing::ElementsAre("65280,1", "different buffer size", "0"));
}

// A block must hold at least width × height × 4 bytes. These cases check that the size is tested
// before anything is written, so neither the cache nor the object image changes on a refusal.
TEST_P(LuaPixel, AShortUserdataIsRefusedAndNothingChanges)
{
    // A userdata exactly one byte shorter than 64 × 32 × 4, made by the test.
    auto instance = engine().createEffectInstance(effect, &render);
    auto& lua = engine().module();
    auto* state = static_cast<Plugin::LuaInstance&>(*instance).getState();
    // lua_newuserdata leaves the new block on the stack and lua_setfield pops it into a global,
    // where the scripts find it by name and the collector does not free it.
    std::memset(lua.lua_newuserdata(state, 64 * 32 * 4 - 1), 0xFF, 64 * 32 * 4 - 1);
    lua.lua_setfield(state, Lua::kGlobalsIndex, "short");
    lua.lua_newuserdata(state, 64 * 32 * 4);
    lua.lua_setfield(state, Lua::kGlobalsIndex, "exact");
    lua.lua_pushlightuserdata(state, nullptr);
    lua.lua_setfield(state, Lua::kGlobalsIndex, "nothing");
    instance->setObjectBuffer(plain(4, 4, 1, 2, 3, 255));
    struct Case {
        const char* script;
        const char* raised;
    };
    // "short" has 8191 of the 8192 bytes that 64 × 32 needs. "exact" has 8192, but 64 × 33 needs
    // 8448, and 99999 × 1 limited to 16384 × 1 still needs 65536. A number or a string is turned
    // away with the same message.
    const Case cases[] = {
        {"'cache:s', short, 64, 32", "invalid userdata"},
        {"'object', short, 64, 32", "invalid userdata"},
        {"'object', 12, 1, 1", "invalid userdata"},
        {"'object', 'text', 1, 1", "invalid userdata"},
        // Beyond the side limit the block is read at 16384: far too short.
        {"'cache:s', exact, 99999, 1", "invalid userdata"},
        {"'cache:s', exact, 64, 33", "invalid userdata"},
    };
    for (const Case& each : cases) {
        // Through pcall, so the message comes without a script position.
        EXPECT_EQ(failureOf([&] {
                      instance->executeEffect(std::string("local ok, e = pcall(obj.putpixeldata, ") + each.script +
                                              ") error(e, 0)");
                  }),
                  each.raised)
            << each.script;
        EXPECT_FALSE(cache.find("cache:s")) << each.script;
        ASSERT_TRUE(instance->objectImage);
        EXPECT_EQ(instance->objectImage->getWidth(), 4u);
        // The expected texel comes from a 1 × 1 image of the same colour, so both sides have gone
        // through the same storage format.
        EXPECT_EQ(texel(*instance->objectImage, 3, 3), texel(*plain(1, 1, 1, 2, 3, 255), 0, 0));
    }
    // A light userdata without a pointer returns nothing.
    EXPECT_EQ(failureOf([&] {
                  // A null light userdata is handled apart from the cases above: nothing is
                  // raised, no values are returned and no entry is made.
                  instance->executeEffect(std::string(ScriptTest::kOut) +
                                          "out(select('#', obj.putpixeldata('cache:s', "
                                          "nothing, 1, 1)))");
              }),
              "0");
    EXPECT_FALSE(cache.find("cache:s"));
}

// Separates two kinds of failure. An unknown format or buffer name is logged and the call returns
// no values, so the script goes on; an unsupported option, a bad userdata or a missing argument
// raises an error.
TEST_P(LuaPixel, SoftFailuresLogAndReturnNothing)
{
    struct Case {
        const char* script;
        const char* logged;
    };
    // Buffer names are matched with their case, so 'Object' is unknown. A cache entry that was not
    // written and a frame that is not set give the same message as an unknown name.
    const Case cases[] = {
        {"out(select('#', obj.getpixeldata('object', 'argb')))", "invalid format type. name=argb"},
        {"local d = obj.getpixeldata('object') out(select('#', obj.putpixeldata('cache:z', d, 2, 2, 'argb')))",
         "invalid format type. name=argb"},
        {"out(select('#', obj.getpixeldata('cache:y')))", "invalid buffer type. name=cache:y"},
        {"out(select('#', obj.getpixeldata('tempbuffer')))", "invalid buffer type. name=tempbuffer"},
        {"out(select('#', obj.getpixeldata('Object')))", "invalid buffer type. name=Object"},
        {"out(select('#', obj.getpixeldata('framebuffer')))", "invalid buffer type. name=framebuffer"},
    };
    for (const Case& each : cases) {
        // A new capture per case, so that the exact list below holds just that case's lines.
        TestSupport::LogCapture log;
        EXPECT_EQ(run(each.script, plain(2, 2, 0, 0, 0, 255)).text, "0") << each.script;
        // Then the run's own report of what out() raised.
        EXPECT_THAT(scriptLines(log), testing::ElementsAre(each.logged, "0")) << each.script;
        // The bad format name must be refused before an entry for the target is created.
        EXPECT_FALSE(cache.find("cache:z"));
    }
    struct Raised {
        const char* script;
        const char* error;
    };
    // pcall returns false and the message, which out() joins with a comma.
    const Raised raised[] = {
        {"out(pcall(obj.pixeloption, 'size'))", "false,unsupported"},
        {"out(pcall(obj.pixeloption, 'size', 1))", "false,unsupported"},
        {"out(pcall(obj.putpixeldata, 'object', 5, 2, 2))", "false,invalid userdata"},
    };
    for (const Raised& each : raised)
        EXPECT_EQ(run(each.script, plain(2, 2, 0, 0, 0, 255)).text, each.error) << each.script;
    // Missing required arguments are Lua's own argument errors.
    EXPECT_THAT(run("obj.putpixel(0, 0, 0xFF0000)", plain(2, 2, 0, 0, 0, 255)).text, HasSubstr("bad argument #4"));
    EXPECT_THAT(run("obj.copypixel(0, 0, 1)", plain(2, 2, 0, 0, 0, 255)).text, HasSubstr("bad argument #4"));
}

TEST_P(LuaPixel, CacheBuffersAreSharedAndReplacedBySize)
{
    // tempbuffer written by one run is read by the next of the request.
    EXPECT_EQ(
        run("local d = obj.getpixeldata('object') obj.putpixeldata('tempbuffer', d, 2, 2)", plain(2, 2, 9, 8, 7, 255))
            .text,
        "");
    const auto first = cache.find("tempbuffer");
    ASSERT_TRUE(first);
    // Starts from a 1 × 1 image, so the stored block also has to resize the object before (1, 1)
    // exists.
    EXPECT_EQ(run("local d, w, h = obj.getpixeldata('tempbuffer') obj.putpixeldata('object', d, w, h) "
                  "out(obj.getpixel(1, 1, 'rgb'))",
                  plain(1, 1, 0, 0, 0, 0))
                  .text,
              "9,8,7,255");
    // The total counts texels: 2 × 2 = 4 here, 3 × 2 = 6 after the replacement, and 8 once the 2 ×
    // 1 picture is added. A replaced entry must therefore leave the total.
    EXPECT_EQ(cache.getTotalSize(), 4u);
    // The same size reuses the entry; another size replaces it.
    EXPECT_EQ(Plugin::getCacheBuffer(cache, "tempbuffer", 2, 2), first);
    const auto second = Plugin::getCacheBuffer(cache, "tempbuffer", 3, 2);
    EXPECT_NE(second, first);
    EXPECT_EQ(cache.find("tempbuffer"), second);
    EXPECT_EQ(cache.getTotalSize(), 6u);
    // A stored picture: straight 8-bit R, G, B, A converted into the
    // working format, read back by name.
    auto picture = Media::ImageBuffer::create(Media::DxgiFormat::R8G8B8A8_UNORM, 2, 1);
    const std::uint8_t bytes[8] = {200, 100, 50, 255, 10, 20, 30, 255};
    // Both pixels fit in the first row, so one copy fills the picture without regard to row
    // spacing.
    std::memcpy(picture->getRow(0), bytes, sizeof bytes);
    const auto stored = Plugin::storeCacheImage(cache, "cache:picture", *picture);
    ASSERT_TRUE(stored);
    EXPECT_EQ(cache.find("cache:picture"), stored);
    EXPECT_EQ(cache.getTotalSize(), 8u);
    EXPECT_EQ(run("local d, w, h = obj.getpixeldata('cache:picture') obj.putpixeldata('object', d, w, h) "
                  "out(w, h, obj.getpixel(0, 0, 'rgb'))",
                  plain(1, 1, 0, 0, 0, 0))
                  .text,
              "2,1,200,100,50,255");
    // Handles name their image: the read copy goes only with its own.
    auto instance = engine().createEffectInstance(effect, &render);
    instance->setObjectBuffer(plain(2, 2, 1, 1, 1, 255));
    // Puts a read copy in place by hand, tied to the object image through its serial. A list that
    // names just the unrelated cache buffer must leave the copy alone; when the object image is
    // added to the same list, the copy has to go.
    instance->pixelReadCopy = Media::ImageBuffer::create(Media::DxgiFormat::B8G8R8A8_UNORM, 2, 2);
    instance->pixelReadSerial = instance->objectImage->serial;
    Plugin::ShaderBufferList handles;
    Plugin::addShaderResourceBuffer(handles, second.get());
    Plugin::resetPixelReadBufferFor(*instance, handles);
    EXPECT_TRUE(instance->pixelReadCopy);
    Plugin::addShaderResourceBuffer(handles, instance->objectImage.get());
    Plugin::resetPixelReadBufferFor(*instance, handles);
    EXPECT_FALSE(instance->pixelReadCopy);
}

// Uses PIL's own decoding as the reference for the whole path from a PNG file through the image
// service and the working format to the bytes a script receives.
TEST_P(LuaPixel, APngFromPilReadsBackAsPilDecodesIt)
{
    TestSupport::TempFolder folder;
    const auto png = folder.path() / "picture.png";
    const auto raw = folder.path() / "picture.rgba";
    // Saves the picture, opens it again and dumps the decoded bytes, so the reference includes the
    // trip through PNG. Where x + y is divisible by 3 the alpha varies, for example 5 at (0, 0)
    // and 28 at (1, 2); elsewhere it is 255.
    const auto lines = pythonLines(
        "from PIL import Image\n"
        "im = Image.new('RGBA', (13, 7))\n"
        "for y in range(7):\n"
        "    for x in range(13):\n"
        "        im.putpixel((x, y), (x * 19 % 256, y * 37 % 256, (x * y * 11) % 256,"
        " 255 if (x + y) % 3 else (x * 23 + 5) % 256))\n"
        "im.save('" +
        png.string() + "')\nopen('" + raw.string() + "', 'wb').write(Image.open('" + png.string() +
        "').convert('RGBA').tobytes())\nprint('ok')\n");
    // Requires exactly one line "ok", so a missing PIL or any warning printed to standard error
    // stops the test here with its text shown.
    ASSERT_EQ(lines, std::vector<std::string>{"ok"});
    std::vector<std::uint8_t> expected(13 * 7 * 4);
    {
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(raw.c_str(), "rb"), std::fclose);
        ASSERT_TRUE(file);
        ASSERT_EQ(std::fread(expected.data(), 1, expected.size(), file.get()), expected.size());
    }
    Media::ImageService images;
    const auto picture = images.loadFromFile(png.wstring());
    ASSERT_TRUE(picture);
    auto instance = engine().createEffectInstance(effect, &render);
    instance->setObjectBuffer(Media::ResourceBuffer::createFromImageBuffer(*picture));
    // The script has no out(), so an empty text means that it ran through. d stays a global for
    // the reads below.
    EXPECT_EQ(failureOf([&] { instance->executeEffect("d, w, h = obj.getpixeldata('object')"); }), "");
    auto& lua = engine().module();
    auto* state = static_cast<Plugin::LuaInstance&>(*instance).getState();
    lua.lua_getfield(state, Lua::kGlobalsIndex, "d");
    const auto* data = static_cast<const std::uint8_t*>(lua.lua_touserdata(state, -1));
    ASSERT_EQ(lua.lua_objlen(state, -1), expected.size());
    for (std::size_t i = 0; i < expected.size(); i += 4)
        for (std::size_t c = 0; c < 4; ++c) {
            // Alpha is not multiplied by anything and must match exactly, even in translucent
            // pixels. Their colours may differ by 1 after the multiplication and division by
            // alpha.
            if (expected[i + 3] == 255 || c == 3)
                EXPECT_EQ(data[i + c], expected[i + c]) << "byte " << i + c;
            else
                EXPECT_NEAR(data[i + c], expected[i + c], 1) << "byte " << i + c;
        }
    // Pops the userdata after the last use of data, which points into its memory.
    lua.lua_settop(state, -2);
}

} // namespace
