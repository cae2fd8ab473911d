// obj.load and setfont on the two real Lua engines and the headless GPU:
// planes and the placement reset, pictures beside the script written by
// PIL, the kind chosen from a bare argument, figures and their errors,
// movie frames checked against the ffmpeg command line, regions of the
// frame and of the tempbuffer, another layer's input picture, the preceding
// object's image, and text in the script font against Media::TextDraw's own
// drawing.

#include "plugin/script/ScriptObjectFixture.h"

#include "plugin/script/ScriptBuffer.h"

#include "media/TextDraw.h"
#include "plugin/io/InputFile.h"
#include "plugin/io/InputPlugin.h"
#include "render/RenderVideoWorker.h"

#include "support/PythonOracle.h"

#include <gmock/gmock.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace {

using ScriptTest::ScriptObject;
using testing::HasSubstr;

// Runs short Lua snippets through the inherited run, which takes an optional starting image and
// gives back the text passed to out, or the error message, together with the object's image
// afterwards. Each test compares that pair with an expectation made apart from obj.load: known
// pixels cut by region, bytes from Python or ffmpeg, or a direct TextDraw drawing. Frame, buffers,
// layers and readers are set on the fixture's render, cache, scene and input before the run that
// needs them. Many runs start from a small white image: a null image afterwards means the call
// cleared it, the old width means the call left it alone.
class LuaLoad : public ScriptObject {
protected:
    // A width × height image of one premultiplied colour.
    static std::unique_ptr<Media::ResourceBuffer> plain(std::uint32_t width, std::uint32_t height,
                                                        std::vector<float> rgba)
    {
        return makeBuffer(width, height, filled(width * height, std::move(rgba)));
    }

    // Texels that differ from texel to texel, alpha included: (x / w, y / h,
    // 0.25, 0.5 + x / (4 w)), premultiplied enough for a copy to show.
    static std::vector<float> pattern(std::uint32_t width, std::uint32_t height)
    {
        std::vector<float> rgba;
        // Rows from the top with x running fastest, the order that region cuts from when it is
        // given the row width.
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const float fx = static_cast<float>(x) / static_cast<float>(width);
                const float fy = static_cast<float>(y) / static_cast<float>(height);
                // Colour stays below alpha, as premultiplied texels need: red and green end under
                // 0.5 while alpha starts at 0.5. In a 6 × 4 pattern the texel at (3, 2) has fx =
                // fy = 0.5 and becomes (0.25, 0.25, 0.25, 0.625). A copy taken one texel off
                // differs in red or green.
                rgba.insert(rgba.end(), {fx * 0.5f, fy * 0.5f, 0.25f, 0.5f + fx / 4.0f});
            }
        return rgba;
    }

    // 8-bit straight RGBA bytes as working floats (alpha 255 in these files).
    static std::vector<float> floatsOf(const std::string& bytes)
    {
        std::vector<float> rgba;
        // Read as unsigned: where char is signed, byte 255 would otherwise arrive as -1 and give a
        // small negative number instead of 1.0.
        for (unsigned char byte : bytes)
            rgba.push_back(static_cast<float>(byte) / 255.0f);
        return rgba;
    }

    // Binary mode keeps every byte as written, with no newline translation. A file that can't be
    // opened gives an empty string rather than an error, so the caller has to check the size.
    static std::string readFile(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
};

// Every TEST_P of this fixture runs twice; in the test names the suffix /0 is lua and /1 is
// luaJIT.
INSTANTIATE_TEST_SUITE_P(Engines, LuaLoad, testing::Values("lua", "luaJIT"));

TEST_P(LuaLoad, PlaneReplacesTheImageAndResetsThePlacementWithinTheRun)
{
    // The placement is changed and read back inside one script, so the reset has to show at once
    // in obj and not just from the next run on. Zoom and alpha go back to 1, the others to 0.
    const auto moved =
        run("obj.ox = 5 obj.oy = 6 obj.rx = 30 obj.cx = 7 obj.zoom = 2 obj.alpha = 0.5 "
            "obj.load('plane', 10, 10, 0xff0000) "
            "out(obj.ox, obj.oy, obj.rx, obj.cx, obj.zoom, obj.alpha, obj.w, obj.h)");
    EXPECT_EQ(moved.text, "0,0,0,0,1,1,10,10");
    EXPECT_EQ(texels(moved.image.get()), filled(100, {1, 0, 0, 1}));
    // The render object must agree after the run: neither the offset of 5 nor the zoom of 2 set
    // before the load may survive in it.
    EXPECT_EQ(render.positionX, 0.0f);
    EXPECT_EQ(render.scaleX, 1.0f);

    struct Case {
        const char* call;
        const char* sizes;        // obj.w, obj.h after the call
        std::vector<float> texel; // every texel; empty: no image
    };
    // Without a colour the plane is fully transparent; with one it is opaque, 0x336699 giving
    // 51/255, 102/255 and 153/255, which is 0.2, 0.4 and 0.6. A side of zero or less leaves no
    // image, and then both sizes read 0, even the one that was given as 100 or 5.
    const Case cases[] = {
        {"obj.load('plane', 3, 2)", "3,2", {0, 0, 0, 0}},
        {"obj.load('plane', 2, 1, 0x336699)", "2,1", {0.2f, 0.4f, 0.6f, 1}},
        {"obj.load('plane', 0, 100)", "0,0", {}},
        {"obj.load('plane', 5, -1, 0xffffff)", "0,0", {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.call);
        // The run starts with a 4 × 4 image, so a null result proves that the call removed it.
        const auto outcome = run(std::string(each.call) + " out(obj.w, obj.h)", plain(4, 4, {1, 1, 1, 1}));
        EXPECT_EQ(outcome.text, each.sizes);
        if (each.texel.empty()) {
            EXPECT_EQ(outcome.image, nullptr);
            continue;
        }
        ASSERT_NE(outcome.image, nullptr);
        // Compared with a tolerance because 0.2, 0.4 and 0.6 have no exact binary form.
        TestSupport::expectHalfNear(texels(outcome.image.get()),
                                    filled(outcome.image->getWidth() * outcome.image->getHeight(), each.texel));
    }
    // The kind counts as the first argument and the width as the second, so the missing height is
    // reported as #3.
    EXPECT_THAT(run("obj.load('plane', 10)").text, HasSubstr("bad argument #3"));
}

TEST_P(LuaLoad, PicturesBesideTheScriptAndTheKindChosenFromABareArgument)
{
    // Two 3 × 2 pictures, the second in a sub-folder; PIL gives back the
    // bytes it wrote.
    const std::string bytes = TestSupport::runPython(R"(import sys
from PIL import Image
folder = sys.stdin.read().strip()
import os
os.makedirs(folder + '/sub', exist_ok=True)
for name, seed in (('a.png', 10), ('sub/a.png', 90)):
    image = Image.new('RGBA', (3, 2))
    image.putdata([((seed + 40 * i) % 256, (seed * 3 + 25 * i) % 256, (200 - 30 * i) % 256, 255) for i in range(6)])
    image.save(folder + '/' + name)
    sys.stdout.write(Image.open(folder + '/' + name).convert('RGBA').tobytes().hex())
)",
                                                     folder.str());
    // Two pictures, two hex digits for each byte, and 3 × 2 texels of 4 bytes: 96 characters. A
    // Python run that failed or printed something else stops the test here.
    ASSERT_EQ(bytes.size(), 2u * 2 * 24);
    // Turns each pair of hex digits into one byte: the output starts with "0a", the red value 10
    // of the first texel of a.png. Values above 127 may turn negative in a char; floatsOf undoes
    // that.
    const auto unhex = [](const std::string& hex) {
        std::string raw;
        for (std::size_t i = 0; i < hex.size(); i += 2)
            raw.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return raw;
    };
    // The Python loop prints a.png first, so its 24 bytes are the first 48 digits and sub/a.png is
    // the rest. The different seeds make a picture taken from the wrong folder show.
    const std::vector<float> top = floatsOf(unhex(bytes.substr(0, 48)));
    const std::vector<float> sub = floatsOf(unhex(bytes.substr(48)));

    struct Case {
        std::string call;
        // A reference, so top and sub must outlive the table.
        const std::vector<float>& expected;
    };
    // Four backslashes here are two in the Lua source and one in the string Lua passes on, so
    // these cases also check that a single backslash works as a folder separator. The last case
    // gives a full path instead of one relative to the script.
    const Case cases[] = {
        {"obj.load('a.png')", top},
        {"obj.load('image', 'a.png')", top},
        {"obj.load('image', 'sub\\\\a.png')", sub},
        {"obj.load('sub\\\\a.png')", sub},
        {"obj.load('image', '" + folder.str() + "/sub/a.png')", sub},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.call);
        const auto outcome = run(each.call + " out(obj.w, obj.h)");
        EXPECT_EQ(outcome.text, "3,2");
        TestSupport::expectHalfNear(texels(outcome.image.get()), each.expected);
    }

    // A missing picture clears the image without an error.
    const auto missing = run("obj.load('image', 'none.png') out(obj.w)", plain(2, 2, {1, 1, 1, 1}));
    EXPECT_EQ(missing.text, "0");
    EXPECT_EQ(missing.image, nullptr);
    // A word that names no file and no figure is text; a figure name a figure.
    EXPECT_EQ(run("obj.load('hello') out(obj.w > 20, obj.h > 10)").text, "true,true");
    // The bare name leaves colour and size to their defaults, white and 100; the texel at (50, 50)
    // stands for the fill.
    const auto square = run("obj.load('四角形') out(obj.w, obj.h)");
    EXPECT_EQ(square.text, "100,100");
    TestSupport::expectHalfNear(region(texels(square.image.get()), 100, 50, 50, 1, 1), {1, 1, 1, 1});
}

TEST_P(LuaLoad, FiguresTheirFileErrorsAndSizeZero)
{
    const std::string svg = folder
                                .write("red.svg",
                                       "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                                       "<rect width='10' height='10' fill='#ff0000'/></svg>")
                                .string();
    const std::string text = folder.write("x.svg", "not a figure\n").string();
    struct Case {
        std::string call;
        const char* raised; // "": ran through and printed sizes
        const char* sizes;
    };
    // After the kind come name, colour and size. Size 0 is no error and just leaves sizes of 0,
    // and an SVG named on its own gets the default size of 100. A bare path to a missing .svg
    // raises the figure error instead of being drawn as text like 'hello' in the test above, and
    // an existing file that holds no SVG has a message of its own.
    const Case cases[] = {
        {"obj.load('figure', '円', 0x00ff00, 20)", "", "20,20"},
        {"obj.load('figure', '" + svg + "', 0x0000ff, 16)", "", "16,16"},
        {"obj.load('" + svg + "')", "", "100,100"},
        {"obj.load('figure', '四角形', 0xffffff, 0)", "", "0,0"},
        {"obj.load('figure', '" + folder.str() + "/missing.svg')", "figure not exist", ""},
        {"obj.load('" + folder.str() + "/missing.svg')", "figure not exist", ""},
        {"obj.load('figure', '" + text + "')", "not supported figure file", ""},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.call);
        const auto outcome = run(each.call + " out(obj.w, obj.h)", plain(2, 2, {1, 1, 1, 1}));
        if (*each.raised) {
            EXPECT_THAT(outcome.text, HasSubstr(each.raised));
            // The error leaves the image as it was.
            ASSERT_NE(outcome.image, nullptr);
            EXPECT_EQ(outcome.image->getWidth(), 2u);
        } else {
            EXPECT_EQ(outcome.text, each.sizes);
        }
    }
    // The monochrome SVG takes the colour asked for: its centre is blue.
    const auto blue = run("obj.load('figure', '" + svg + "', 0x0000ff, 16)");
    TestSupport::expectHalfNear(region(texels(blue.image.get()), 16, 8, 8, 1, 1), {0, 0, 1, 1});
}

// A reader of "*.zero" files whose video reports a rate of 0.
class ZeroRateReader : public Plugin::InputPlugin {
public:
    // The filter text holds a NUL after the label and another after the pattern. The length of 25
    // (17 + 1 + 6 + 1) keeps both; without it the string would end at the first NUL and lose
    // "*.zero".
    ZeroRateReader() : InputPlugin(L"ZeroRate", std::wstring(L"ZeroFile (*.zero)\0*.zero\0", 25), kVideo) {}
    // The path is ignored, so the test can load a clip that doesn't exist on disk.
    std::shared_ptr<Plugin::InputFile> open(const std::wstring&, std::int32_t) override
    {
        auto file = std::make_shared<Silent>();
        file->streamFlags = Plugin::InputFile::kVideo;
        file->frameCount = 10;
        // A length in seconds divides the frame count by the rate; with 10 frames and a rate of 0
        // the script must get 0, not infinity.
        file->rate = 0;
        file->scale = 1;
        file->width = 4;
        file->height = 4;
        return file;
    }

private:
    struct Silent : Plugin::InputFile {
        // No picture is needed, since the test reads just the length that the load returns.
        std::shared_ptr<Media::ImageBuffer> readVideo(std::int32_t) override { return nullptr; }
    };
};

TEST_P(LuaLoad, MovieFramesMatchFfmpegAndTheLengthItsFrameCount)
{
    const std::string movie = (folder.path() / "f.avi").string();
    // Two seconds at 30 frames a second make 60 frames. Raw bgr24 video loses nothing, so a
    // decoded frame can be held against ffmpeg's own output.
    ASSERT_TRUE(
        ScriptTest::runTool("ffmpeg -y -f lavfi -i testsrc=size=16x12:rate=30:duration=2 -c:v rawvideo "
                            "-pix_fmt bgr24 '" +
                            movie + "'"));
    const std::string reference = (folder.path() / "frame.rgba").string();
    // Seeking to 1 second picks frame 30, the moment that every movie call below asks for.
    ASSERT_TRUE(ScriptTest::runTool("ffmpeg -y -ss 1 -i '" + movie + "' -frames:v 1 -f rawvideo -pix_fmt rgba '" +
                                    reference + "'"));
    const std::vector<float> frame30 = floatsOf(readFile(reference));
    // 768 floats make one 16 × 12 frame; an empty or unreadable reference file fails here.
    ASSERT_EQ(frame30.size(), 16u * 12 * 4);
    // The frames are counted by decoding, 60 / 30 = 2. The format %.14g is the one Lua 5.1 prints
    // numbers with, so the text can be compared directly with what out gives.
    const std::string counted = TestSupport::runPython(
        "import subprocess, sys\n"
        "out = subprocess.run(['ffprobe', '-v', 'error', '-count_frames', '-select_streams', 'v:0', '-show_entries',"
        " 'stream=nb_read_frames', '-of', 'csv=p=0', sys.stdin.read().strip()], capture_output=True, text=True)\n"
        "print('%.14g' % (int(out.stdout.strip()) / 30))\n",
        movie);
    const std::string length = counted.substr(0, counted.find('\n'));
    EXPECT_EQ(length, "2");

    // obj.time is 1 second at frame 30.
    render.frame = 30;
    render.time = 30.0;
    // Three ways to the same frame: the time given, the time left out and taken from obj.time, and
    // a bare file name, where the time moves up to the second argument.
    for (const std::string call :
         {"obj.load('movie', 'f.avi', 1.0)", "obj.load('movie', 'f.avi')", "obj.load('f.avi', 1, 7)"}) {
        SCOPED_TRACE(call);
        const auto outcome = run("out(" + call + ", obj.w, obj.h)");
        EXPECT_EQ(outcome.text, length + ",16,12");
        TestSupport::expectHalfNear(texels(outcome.image.get()), frame30);
    }
    // select('#') counts the returned values: an empty name returns nothing at all, not nil or 0.
    // The missing file on the next line does return 0, and it clears the image.
    EXPECT_EQ(run("out(select('#', obj.load('movie', '')))", plain(2, 2, {1, 1, 1, 1})).text, "0");
    const auto missing = run("out(obj.load('movie', 'none.avi', 0), obj.w)", plain(2, 2, {1, 1, 1, 1}));
    EXPECT_EQ(missing.text, "0,0");

    // The reader is registered before the extension list is updated, so that the list can include
    // .zero by the time the script loads such a file.
    input.registerReader(std::make_shared<ZeroRateReader>());
    input.updateExtTypeList();
    EXPECT_EQ(run("out(obj.load('movie', '/any/clip.zero', 0))").text, "0");
}

TEST_P(LuaLoad, RegionsOfTheFrameAndTheTempbufferAreClampedCopies)
{
    const std::vector<float> framePixels = pattern(kFrameWidth, kFrameHeight);
    auto frame = makeFrame(kFrameWidth, kFrameHeight, framePixels);
    // A plain pointer: frame keeps ownership and has to live until the last run that reads the
    // framebuffer.
    render.frameBuffer = frame.get();
    // The expectation is what the texture holds after the upload, not framePixels, so rounding to
    // the texture's format can't break the exact comparison below.
    const std::vector<float> frameTexels = frame->texture->readFloat();
    struct Case {
        const char* call;
        std::uint32_t x, y, width, height;
    };
    // A negative corner moves to 0 and the size stays, so -50 with 100 gives a full 100 and not
    // the 50 that overlap. At the far edges the size is cut: the frame is 128 × 112, so from (100,
    // 90) there remain 28 × 22. Without a region the whole frame is copied, with or without the
    // flag.
    const Case cases[] = {
        {"obj.load('framebuffer', -50, -50, 100, 100)", 0, 0, 100, 100},
        {"obj.load('framebuffer', 0, 0, 100, 100, true)", 0, 0, 100, 100},
        {"obj.load('framebuffer', 0, 0, 100, 100)", 0, 0, 100, 100},
        {"obj.load('framebuffer', 100, 90, 50, 50)", 100, 90, 28, 22},
        {"obj.load('framebuffer', true)", 0, 0, kFrameWidth, kFrameHeight},
        {"obj.load('framebuffer')", 0, 0, kFrameWidth, kFrameHeight},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.call);
        const auto outcome = run(std::string(each.call) + " out(obj.w, obj.h)");
        EXPECT_EQ(outcome.text, std::to_string(each.width) + "," + std::to_string(each.height));
        // Alpha and all, as the frame holds it.
        EXPECT_EQ(texels(outcome.image.get()),
                  region(frameTexels, kFrameWidth, each.x, each.y, each.width, each.height));
    }
    {
        TestSupport::LogCapture log;
        // Column 128 is one past the last, so nothing remains after clamping. That is logged and
        // not raised: the text stays empty and the 2 × 2 image survives.
        const auto outside = run("obj.load('framebuffer', 128, 0, 10, 10)", plain(2, 2, {1, 1, 1, 1}));
        EXPECT_EQ(outside.text, "");
        ASSERT_NE(outside.image, nullptr);
        EXPECT_EQ(outside.image->getWidth(), 2u);
        EXPECT_EQ(scriptLines(log), std::vector<std::string>{"invalid framebuffer range"});
    }

    // This must come before the buffer is created below, as the error depends on the cache having
    // no tempbuffer yet.
    EXPECT_THAT(run("obj.load('tempbuffer')").text, HasSubstr("tempbuffer not exist"));
    const std::vector<float> tempPixels = pattern(6, 4);
    auto temp = Plugin::getCacheBuffer(cache, "tempbuffer", 6, 4);
    temp->texture->upload(tempPixels.data(), Platform::GpuPixelLayout::Float);
    const std::vector<float> tempTexels = temp->texture->readFloat();
    const Case tempCases[] = {
        {"obj.load('tempbuffer')", 0, 0, 6, 4},
        {"obj.load('tempbuffer', 2, 1, 3, 2)", 2, 1, 3, 2},
        {"obj.load('tempbuffer', -1, -1, 100, 100)", 0, 0, 6, 4},
    };
    for (const Case& each : tempCases) {
        SCOPED_TRACE(each.call);
        // An object image of another size and one of the same size.
        for (std::uint32_t side : {1u, each.width}) {
            const auto outcome =
                run(std::string(each.call) + " out(obj.w, obj.h)", plain(side, each.height, {1, 1, 1, 1}));
            EXPECT_EQ(outcome.text, std::to_string(each.width) + "," + std::to_string(each.height));
            EXPECT_EQ(texels(outcome.image.get()), region(tempTexels, 6, each.x, each.y, each.width, each.height));
        }
    }
    // A region can't be given in part: once x is there, y is required and is argument #3 after the
    // kind and x.
    EXPECT_THAT(run("obj.load('tempbuffer', 10)").text, HasSubstr("bad argument #3"));
    TestSupport::LogCapture log;
    // x = 6 is just past the last column of the 6 texel wide buffer, so the region is empty and is
    // handled like the framebuffer's.
    const auto empty = run("obj.load('tempbuffer', 6, 0, 3, 3)", plain(2, 2, {1, 1, 1, 1}));
    EXPECT_EQ(empty.text, "");
    ASSERT_NE(empty.image, nullptr);
    EXPECT_EQ(empty.image->getWidth(), 2u);
    EXPECT_EQ(scriptLines(log), std::vector<std::string>{"invalid tempbuffer range"});
}

// An input that draws a 4 × 2 green picture and moves its own placement.
struct LayerInput : Effect::EffectBase {
    LayerInput() : EffectBase(L"layer input", Effect::EffectType::Input, Effect::EffectMedia::Video) {}
    std::shared_ptr<EffectBase> create() override { return nullptr; }
    std::unique_ptr<Media::ResourceBuffer> inputVideo(Render::RenderObject& object) override
    {
        // Marks on the object passed in. If the layer were drawn with the calling script's own
        // object, obj.ox and obj.alpha would no longer read 0 and 1 there.
        object.positionX = 99.0f;
        object.alpha = 0.25f;
        auto image = std::make_unique<Media::ResourceBuffer>(4, 2);
        const float green[4] = {0, 1, 0, 1};
        image->clearColor(green);
        return image;
    }
};

// A filter that widens the picture by one texel and paints it blue.
struct WideningFilter : Effect::EffectBase {
    WideningFilter() : EffectBase(L"widen", Effect::EffectType::Filter, Effect::EffectMedia::Video) {}
    std::shared_ptr<EffectBase> create() override { return nullptr; }
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject&,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override
    {
        // Each pass adds one texel of width, so the final width tells how many filters ran, and
        // the blue tells that at least one did.
        auto wider = std::make_unique<Media::ResourceBuffer>(image->getWidth() + 1, image->getHeight());
        const float blue[4] = {0, 0, 1, 1};
        wider->clearColor(blue);
        return wider;
    }
};

TEST_P(LuaLoad, LayerGivesTheInputPictureWithItsOwnFiltersAndBeforeTheLastImageOnce)
{
    // Layers count from 0 here and from 1 in the script, so this object is layer 3 for obj.load.
    // Two of its three filters are enabled: 4 + 1 + 1 = 6 texels wide when filters are asked for.
    auto& shown = scene.createObject(2, 0, 90);
    auto disabledFilter = std::make_shared<WideningFilter>();
    disabledFilter->disable = true;
    shown->effects = {std::make_shared<LayerInput>(), std::make_shared<WideningFilter>(), disabledFilter,
                      std::make_shared<WideningFilter>()};
    // Layer 1 for the script: an object is there, but its only input is disabled, so it has no
    // picture to give.
    auto& off = scene.createObject(0, 0, 90);
    auto disabledInput = std::make_shared<LayerInput>();
    disabledInput->disable = true;
    off->effects = {disabledInput};
    // Done once both objects have been created, before any script looks a layer up.
    scene.rebuildLayers();

    struct Case {
        const char* call;
        const char* sizes;
        std::vector<float> texel; // empty: no image
    };
    // Filters run only when the flag is true. Numbers outside the layers, a layer without an
    // object and a layer with a disabled input all end alike, with no image and no error.
    const Case cases[] = {
        {"obj.load('layer', 3)", "4,2", {0, 1, 0, 1}}, {"obj.load('layer', 3, true)", "6,2", {0, 0, 1, 1}},
        {"obj.load('layer', 0)", "0,0", {}},           {"obj.load('layer', 2)", "0,0", {}},
        {"obj.load('layer', 1)", "0,0", {}},           {"obj.load('layer', 4)", "0,0", {}},
        {"obj.load('layer', -3, true)", "0,0", {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.call);
        const auto outcome =
            run(std::string(each.call) + " out(obj.w, obj.h, obj.ox, obj.alpha)", plain(2, 2, {1, 1, 1, 1}));
        // The other object's placement stays with it.
        EXPECT_EQ(outcome.text, std::string(each.sizes) + ",0,1");
        if (each.texel.empty()) {
            EXPECT_EQ(outcome.image, nullptr);
            continue;
        }
        ASSERT_NE(outcome.image, nullptr);
        EXPECT_EQ(texels(outcome.image.get()),
                  filled(outcome.image->getWidth() * outcome.image->getHeight(), each.texel));
    }
    // Index 2 is again the script's layer 3; once hidden it gives no picture although its object
    // is unchanged.
    scene.setLayerHidden(2, true);
    EXPECT_EQ(run("obj.load('layer', 3) out(obj.w)").text, "0");

    Render::RenderVideoWorker worker;
    // The first load takes this image out of the worker and the second finds none, which clears
    // the object's image. The script keeps the first sizes in locals because the second load
    // overwrites obj.w and obj.h.
    worker.lastObjectImage = plain(5, 3, {1, 0, 0, 1});
    render.videoWorker = &worker;
    const auto before = run("obj.load('before') local w, h = obj.w, obj.h obj.load('before') out(w, h, obj.w)");
    EXPECT_EQ(before.text, "5,3,0");
    EXPECT_EQ(before.image, nullptr);
}

TEST_P(LuaLoad, TextIsDrawnInTheScriptFontWhichEveryRunResets)
{
    // The decoration types: outline as a fraction of the size, shadow, round
    // joins.
    struct Decoration {
        float border;
        float shadow;
        bool round;
    };
    // Indexed by the decoration type, 0 to 6.
    const Decoration decorations[] = {{0, 0, true},      {0, 1, true},      {0, 0.5f, true},   {0.15f, 0, true},
                                      {0.075f, 0, true}, {0.225f, 0, true}, {0.075f, 0, false}};
    const Media::ColorF white{1, 1, 1, 1};
    const Media::ColorF black{0, 0, 0, 1};
    struct Case {
        std::string script;
        const wchar_t* text;
        const wchar_t* family;
        float size;
        int type;
        Media::ColorF color1;
        Media::ColorF color2;
        double speed = 0;
        double seconds = 0;
    };
    // In order: each run starts from the default font, so the second draws
    // at 40 again.
    const Case cases[] = {
        {"setfont('', 30) obj.load('text', 'A')", L"A", L"", 30, 0, white, black},
        {"obj.load('text', 'A')", L"A", L"", 40, 0, white, black},
        {"setfont('DejaVu Sans', 24, 3, 0xff0000, 0x0000ff) obj.load('text', 'Ag')",
         L"Ag",
         L"DejaVu Sans",
         24,
         3,
         {1, 0, 0, 1},
         {0, 0, 1, 1}},
        {"obj.setfont('DejaVu Sans', 20, 6, 0x00ff00) obj.load('Hi')",
         L"Hi",
         L"DejaVu Sans",
         20,
         6,
         {0, 1, 0, 1},
         black},
        {"setfont('DejaVu Sans', 20, 1) setfont('DejaVu Sans', 22) obj.load('text', 'x')", L"x", L"DejaVu Sans", 22, 1,
         white, black},
        {"setfont('DejaVu Sans', 20, 99) obj.load('text', 'AB', 1, 0.5)", L"AB", L"DejaVu Sans", 20, 6, white, black, 1,
         0.5},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.script);
        // type is the one expected to take effect, not always the one in the script: 99 ends up as
        // 6, the last entry, and a second setfont without a type keeps the 1 set by the call
        // before it.
        const Decoration& decoration = decorations[each.type];
        // The constructor takes seconds before speed, while obj.load takes speed first: in the
        // last case speed is 1 and the time 0.5.
        Media::TextDraw draw(each.text, each.family, each.size, decoration.border, decoration.shadow, decoration.round,
                             false, false, false, 0.0f, 0.0f, 0.0f, each.seconds, each.speed, each.color1, each.color2);
        // The lines are laid out first, since the width, height and margins read below size the
        // buffer that draw then fills.
        draw.drawLines(nullptr);
        // Rounded up so that a fractional extent still gets a whole texel; the script's picture
        // must have the same size.
        const auto width = static_cast<std::uint32_t>(std::ceil(draw.width + draw.marginLeft + draw.marginRight));
        const auto height = static_cast<std::uint32_t>(std::ceil(draw.height + draw.marginTop + draw.marginBottom));
        Media::ResourceBuffer expected(width, height);
        const float transparent[4] = {0, 0, 0, 0};
        expected.clearColor(transparent);
        draw.draw(expected);

        const auto outcome = run(each.script + " out(obj.w, obj.h)");
        EXPECT_EQ(outcome.text, std::to_string(width) + "," + std::to_string(height));
        // Exact equality works because TextDraw makes the expected picture too. The test therefore
        // checks which font, size, decoration, colours and timing reach it, not the shapes of the
        // letters.
        EXPECT_EQ(texels(outcome.image.get()), texels(&expected));
    }
    // No extent: the image stays.
    EXPECT_EQ(run("obj.load('text', '') out(obj.w)", plain(2, 2, {1, 1, 1, 1})).text, "2");
    // A line far too long for a texture: the picture holds the character
    // that a texture's first pixels would show, at its line's height; with
    // none there the object has no image.
    const auto square = run("obj.load('text', '█') out(obj.w, obj.h)");
    const auto line = run("obj.load('text', '█A') out(obj.h)");
    const auto far = run("obj.load('text', '█<p99999999,0>A') out(obj.w, obj.h)");
    // The part before the comma is obj.w; an error message instead of sizes makes stoi throw and
    // fails the test.
    const auto farWidth = std::stoi(far.text.substr(0, far.text.find(',')));
    EXPECT_GE(farWidth, std::stoi(square.text.substr(0, square.text.find(','))));
    EXPECT_LE(farWidth, 200) << "not the 16384 pixels a texture could hold";
    EXPECT_EQ(far.text.substr(far.text.find(',') + 1), line.text);
    // Moved far in both directions, the text leaves no character in the first pixels, so the 2 × 2
    // image is cleared, unlike with the empty text above, which keeps it.
    EXPECT_EQ(run("obj.load('text', '<p99999999,99999999>A') out(obj.w)", plain(2, 2, {1, 1, 1, 1})).text, "0");
    // The size is required whenever a font is named; type and colours may be left out.
    EXPECT_THAT(run("setfont('x')").text, HasSubstr("bad argument #2"));
}

} // namespace
