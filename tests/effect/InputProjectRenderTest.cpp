// A saved project of an image file and a figure, loaded through the
// registry and rendered by the video section with the standard drawing
// output and the caches, with two preceding-object inputs after them; the
// frame is read back; and a picture that fills the frame, then the
// preceding-object input. The images are made by ImageMagick at test time.
// Saved projects rendered through the render worker: a figure whose SVG file
// cannot be read is left out of the frame, which goes on; a frame-buffer
// input as a clipping object copies the mask; a scene size or sampling rate
// beyond the scene dialog's is refused at load; objects whose files are
// FIFOs, devices or folders are left out of the frame; texts placed far
// beyond what a texture holds render without pictures of the largest size.
// Also the refresh the sequence flag asks of the open edit scope.

#include "cache/CacheService.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemSelect.h"
#include "effect/object/ImageLoad.h"
#include "effect/registry/EffectService.h"
#include "media/Direct2DService.h"
#include "media/ImageService.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "plugin/io/InputService.h"
#include "render/RenderSection.h"
#include "render/RenderVideoWorker.h"
#include "render/ResourceCache.h"
#include "setting/SettingService.h"

#include "setting/SettingTestEnvironment.h"
#include "support/GpuServices.h"
#include "support/LogCapture.h"
#include "support/NamedFileKinds.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Section = Render::RenderWorkerBase::RenderSection;

// Hands on a green picture of the incoming image's size: the filtered
// picture differs from the drawn input.
class GreenFilter final : public Effect::EffectBase {
public:
    GreenFilter() : EffectBase(L"緑", Effect::EffectType::Filter, Effect::EffectMedia::Video) {}
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject&,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override
    {
        const std::uint32_t texels = image->getWidth() * image->getHeight();
        std::vector<float> green;
        for (std::uint32_t i = 0; i < texels; ++i)
            green.insert(green.end(), {0, 1, 0, 1});
        auto made = std::make_unique<Media::ResourceBuffer>(image->getWidth(), image->getHeight());
        made->texture->upload(green.data(), Platform::GpuPixelLayout::Float);
        return made;
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<GreenFilter>(); }
};

// The services a project render needs, the project's scene, and an 8 x 8
// frame rendered by the video section and read back.
class ProjectRender {
public:
    static constexpr const char* kEightByEight =
        "video.width=8\r\nvideo.height=8\r\nvideo.rate=30\r\nvideo.scale=1\r\naudio.rate=44100\r\n";

    // objects: the scene's objects in the project file's form; sizeAndRates:
    // the scene's size and rate keys.
    explicit ProjectRender(const std::string& objects, const std::string& sizeAndRates = kEightByEight)
    {
        const std::string project = (folder.path() / "inputs.vop2").string();
        {
            std::ofstream file(project, std::ios::binary);
            file << "[project]\r\nfile=" << project << "\r\ndisplay.scene=0\r\n"
                 << "[scene.0]\r\nscene=0\r\nname=Root\r\n"
                 << sizeAndRates
                 << "cursor.frame=0\r\ndisplay.frame=0\r\ndisplay.layer=0\r\n"
                    "display.zoom=10000\r\ndisplay.order=0\r\n"
                 << objects;
        }
        loaded = edit.loadProject(folder.wstr() + L"/inputs.vop2", false, true);
        scene = edit.getProject().getScene(0);
    }

    // What the frame callback of a request saw.
    struct Requested {
        bool calledBack = false;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<float> rgba; // read back when asked for
    };
    // Frame 0 of the current scene as an export request to the render
    // worker: the frame task under the edit lock, the section, the object
    // worker, the callback.
    Requested requestFrame(bool readBack = true)
    {
        Requested requested;
        worker.requestRenderingFrame(Render::RenderTaskType::Export, 0,
                                     [&](std::int32_t, Media::RenderBuffer& drawn, Anchor::AnchorList&) {
                                         requested.calledBack = true;
                                         requested.width = drawn.width;
                                         requested.height = drawn.height;
                                         if (readBack && drawn.texture) {
                                             Media::Direct3DService::Lock lock(*drawn.service->device);
                                             requested.rgba = drawn.texture->readFloat();
                                         }
                                     });
        worker.getThread().waitTasks();
        return requested;
    }

    std::vector<float> renderFrame()
    {
        {
            Section section(worker, *scene, 0, frame, &temporary, nullptr, 0, Render::RenderVideoWorker::kAllLayers,
                            false);
        }
        worker.getObjectThread().waitTasks();
        Media::Direct3DService::Lock lock(*gpu.direct3D->device);
        return frame.texture->readFloat();
    }

    // 'r' red, 'b' blue, 'g' green, '.' transparent; row 0 first.
    static void expectFrame(const std::vector<float>& rgba, const std::array<const char*, 8>& rows)
    {
        ASSERT_EQ(rgba.size(), 8u * 8u * 4u);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const float* texel = &rgba[static_cast<std::size_t>((y * 8 + x) * 4)];
                std::array<float, 4> expected{};
                switch (rows[static_cast<std::size_t>(y)][x]) {
                case 'r':
                    expected = {1, 0, 0, 1};
                    break;
                case 'b':
                    expected = {0, 0, 1, 1};
                    break;
                case 'g':
                    expected = {0, 1, 0, 1};
                    break;
                default:
                    expected = {0, 0, 0, 0};
                    break;
                }
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(texel[c], expected[static_cast<std::size_t>(c)], 2e-3f)
                        << "x " << x << " y " << y << " channel " << c;
            }
    }

    // A picture made by ImageMagick in the project's folder.
    static std::string makePicture(const TestSupport::TempFolder& folder, const std::string& name,
                                   const std::string& arguments)
    {
        const std::string picture = (folder.path() / name).string();
        EXPECT_EQ(std::system(("/usr/bin/convert " + arguments + " 'PNG32:" + picture + "'").c_str()), 0);
        return picture;
    }

    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    Setting::SettingService settings{metrics};
    TestSupport::GpuServices gpu;
    Media::Direct2DService direct2D;
    Media::ImageService images;
    Plugin::InputService input;
    Cache::CacheService caches;
    Effect::EffectService registry;
    Edit::EditService edit;
    TestSupport::TempFolder folder;
    bool loaded = false;
    std::shared_ptr<Edit::Scene> scene;
    Render::RenderVideoWorker worker{gpu.direct3D.get(), &edit};
    Media::RenderBuffer frame;
    Render::ResourceCache temporary{1u << 24};
};

TEST(InputProjectRender, ImageAndFigureProjectRendersThroughSectionOutputsAndCaches)
{
    TestSupport::TempFolder pictures;
    const std::string picture = ProjectRender::makePicture(pictures, "red.png", "-size 4x4 xc:'rgb(255,0,0)'");
    ProjectRender render(
        // A red 4 x 4 picture in the middle.
        "[0]\r\nlayer=0\r\nframe=0,9\r\n[0.0]\r\neffect.name=画像ファイル\r\nファイル=" + picture +
        "\r\n[0.1]\r\neffect.name=標準描画\r\n"
        // A blue 2 x 2 square in the middle of it.
        "[1]\r\nlayer=1\r\nframe=0,9\r\n[1.0]\r\neffect.name=図形\r\n図形の種類=四角形\r\nサイズ=2\r\n"
        "色=0000ff\r\n[1.1]\r\neffect.name=標準描画\r\n"
        // The square again, moved to the left edge, then to the top.
        "[2]\r\nlayer=2\r\nframe=0,9\r\n[2.0]\r\neffect.name=直前オブジェクト\r\n[2.1]\r\n"
        "effect.name=標準描画\r\nX=-3\r\n"
        "[3]\r\nlayer=3\r\nframe=0,9\r\n[3.0]\r\neffect.name=直前オブジェクト\r\n[3.1]\r\n"
        "effect.name=標準描画\r\nY=-3\r\n");
    ASSERT_TRUE(render.loaded);
    const std::shared_ptr<Edit::Scene>& scene = render.scene;
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->getFrameWidth(), 8);
    auto renderFrame = [&] { return render.renderFrame(); };
    auto expectFrame = &ProjectRender::expectFrame;

    expectFrame(renderFrame(),
                {"...bb...", "...bb...", "..rrrr..", "bbrbbr..", "bbrbbr..", "..rrrr..", "........", "........"});

    // With a filter on the square's object, the preceding-object inputs
    // show the filtered picture.
    const auto& square = scene->getObjectAt(1, 0);
    ASSERT_NE(square, nullptr);
    square->effects.push_back(std::make_shared<GreenFilter>());
    expectFrame(renderFrame(),
                {"...gg...", "...gg...", "..rrrr..", "ggrggr..", "ggrggr..", "..rrrr..", "........", "........"});
}

// A picture that fills the empty frame texel for texel gives the frame its
// own texture instead of a copy; the preceding-object input after it still
// gets the whole picture. The second render draws the picture the cache
// kept, which stays the cache's: it is copied.
TEST(InputProjectRender, APictureThatFillsTheEmptyFrameStaysWholeForThePrecedingObjectInput)
{
    TestSupport::TempFolder pictures;
    const std::string picture = ProjectRender::makePicture(pictures, "halves.png",
                                                           "-size 8x8 xc:'rgb(255,0,0)' -fill 'rgb(0,0,255)' "
                                                           "-draw 'rectangle 4,0,7,7'");
    ProjectRender render(
        // Red on the left half, blue on the right, over the whole frame.
        "[0]\r\nlayer=0\r\nframe=0,9\r\n[0.0]\r\neffect.name=画像ファイル\r\nファイル=" + picture +
        "\r\n[0.1]\r\neffect.name=標準描画\r\n"
        // The picture again, moved right by half: its red half over the blue.
        "[1]\r\nlayer=1\r\nframe=0,9\r\n[1.0]\r\neffect.name=直前オブジェクト\r\n[1.1]\r\n"
        "effect.name=標準描画\r\nX=4\r\n");
    ASSERT_TRUE(render.loaded);
    ASSERT_NE(render.scene, nullptr);
    for (const char* pass : {"picture made", "picture kept by the cache"}) {
        SCOPED_TRACE(pass);
        ProjectRender::expectFrame(render.renderFrame(), {"rrrrrrrr", "rrrrrrrr", "rrrrrrrr", "rrrrrrrr", "rrrrrrrr",
                                                          "rrrrrrrr", "rrrrrrrr", "rrrrrrrr"});
    }
}

// ---- what one object's failure leaves of the frame ----

// A task that failed on a render worker: its exception goes on to the main
// thread, which backs the project up and ends the editor.
std::vector<std::string> workerExceptions(const TestSupport::LogCapture& log)
{
    return log.messagesBy("Worker::WorkerThread::processTask");
}

// Objects left out of a frame because their render failed.
std::vector<std::string> objectsNotDrawn(const TestSupport::LogCapture& log)
{
    return log.messagesBy("Render::RenderObject::renderObject");
}

const std::string kBlueFrame =
    "[0]\r\nlayer=0\r\nframe=0,9\r\n[0.0]\r\neffect.name=図形\r\n図形の種類=四角形\r\n"
    "サイズ=8\r\n色=0000ff\r\n[0.1]\r\neffect.name=標準描画\r\n";

// A figure whose SVG file is gone (a moved project), empty or a folder is
// left out of the frame like a missing picture, with a line naming it; the
// frame is called back with everything else drawn, a readable SVG after it
// included, and nothing reaches the main thread. The same on the next frame.
TEST(InputProjectRender, AFigureWhoseSvgCannotBeReadIsLeftOutAndTheFrameGoesOn)
{
    TestSupport::TempFolder files;
    const std::string readable =
        files
            .write(
                "readable.svg",
                "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' height='10'/></svg>")
            .string();
    const std::pair<const char*, std::string> unreadable[] = {
        {"missing", (files.path() / "moved.svg").string()},
        {"empty", files.write("empty.svg", "").string()},
        {"a folder", files.makeFolder("folder.svg").string()},
    };
    for (const auto& [what, path] : unreadable) {
        SCOPED_TRACE(what);
        TestSupport::LogCapture log;
        ProjectRender render(kBlueFrame +
                             // The unreadable file, 4 x 4 in red.
                             "[1]\r\nlayer=1\r\nframe=0,9\r\n[1.0]\r\neffect.name=図形\r\n図形の種類=" + path +
                             "\r\nサイズ=4\r\n色=ff0000\r\n[1.1]\r\neffect.name=標準描画\r\n"
                             // The readable one, 2 x 2 in red.
                             "[2]\r\nlayer=2\r\nframe=0,9\r\n[2.0]\r\neffect.name=図形\r\n図形の種類=" +
                             readable + "\r\nサイズ=2\r\n色=ff0000\r\n[2.1]\r\neffect.name=標準描画\r\n");
        ASSERT_TRUE(render.loaded);
        for (int pass = 1; pass <= 2; ++pass) {
            SCOPED_TRACE(pass);
            const ProjectRender::Requested frame = render.requestFrame();
            ASSERT_TRUE(frame.calledBack);
            ProjectRender::expectFrame(frame.rgba, {"bbbbbbbb", "bbbbbbbb", "bbbbbbbb", "bbbrrbbb", "bbbrrbbb",
                                                    "bbbbbbbb", "bbbbbbbb", "bbbbbbbb"});
            EXPECT_THAT(workerExceptions(log), testing::IsEmpty());
            const std::vector<std::string> notDrawn = objectsNotDrawn(log);
            ASSERT_EQ(notDrawn.size(), static_cast<std::size_t>(pass));
            EXPECT_THAT(notDrawn.back(), testing::StartsWith("object not drawn [図形] scene=0 layer=1 frame=0\n"));
            EXPECT_THAT(notDrawn.back(), testing::HasSubstr("Media::SvgDocument::SvgDocument()"));
        }
    }
}

// A frame-buffer input drawn as a clipping object copies the clipping mask
// it draws into (its frame while the scope is open): with the alpha kept,
// the mask's coverage so far, which it adds again moved 2 to the right; with
// the alpha dropped, an opaque picture that covers everything from column 2.
// The red square over the whole frame after it shows where the mask covers.
TEST(InputProjectRender, AFrameBufferClippingObjectCopiesTheMaskItDrawsInto)
{
    struct Case {
        const char* keepAlpha;
        std::array<const char*, 8> rows;
    };
    const Case cases[] = {
        {"1", {"bbbbbbbb", "bbbbbbbb", "bbbbbbbb", "bbbrrrrb", "bbbrrrrb", "bbbbbbbb", "bbbbbbbb", "bbbbbbbb"}},
        {"0", {"bbrrrrrr", "bbrrrrrr", "bbrrrrrr", "bbrrrrrr", "bbrrrrrr", "bbrrrrrr", "bbrrrrrr", "bbrrrrrr"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keepAlpha);
        TestSupport::LogCapture log;
        ProjectRender render(kBlueFrame +
                             // A 2 x 2 clipping square in the middle.
                             "[1]\r\nlayer=1\r\nframe=0,9\r\nclipping=1\r\n[1.0]\r\neffect.name=図形\r\n"
                             "図形の種類=四角形\r\nサイズ=2\r\n[1.1]\r\neffect.name=標準描画\r\n"
                             // The frame buffer as a clipping object.
                             "[2]\r\nlayer=2\r\nframe=0,9\r\nclipping=1\r\n[2.0]\r\neffect.name=フレームバッファ\r\n"
                             "アルファチャンネルを維持=" +
                             std::string(c.keepAlpha) +
                             "\r\n[2.1]\r\neffect.name=標準描画\r\nX=2\r\n"
                             // Red over the whole frame.
                             "[3]\r\nlayer=3\r\nframe=0,9\r\n[3.0]\r\neffect.name=図形\r\n図形の種類=四角形\r\n"
                             "サイズ=8\r\n色=ff0000\r\n[3.1]\r\neffect.name=標準描画\r\n");
        ASSERT_TRUE(render.loaded);
        ASSERT_EQ(render.scene->getLayer(2).objects.size(), 1u);
        const ProjectRender::Requested frame = render.requestFrame();
        ASSERT_TRUE(frame.calledBack);
        ProjectRender::expectFrame(frame.rgba, c.rows);
        EXPECT_THAT(workerExceptions(log), testing::IsEmpty());
        EXPECT_THAT(objectsNotDrawn(log), testing::IsEmpty());
    }
}

// A frame side beyond the largest texture the renderer makes, or a sampling
// or frame rate beyond the scene dialog's, is refused at load with the load
// error; the scene keeps a size and rates the renderer and the player take,
// and its frames render. The largest side and the ends of the frame rates
// are read and rendered.
TEST(InputProjectRender, ASceneSizeOrSamplingRateBeyondTheSceneDialogsIsRefusedAtLoad)
{
    const char* const refused[] = {
        "video.width=16385\r\nvideo.height=240\r\nvideo.rate=30\r\nvideo.scale=1\r\n",
        "video.width=100000\r\nvideo.height=240\r\nvideo.rate=30\r\nvideo.scale=1\r\n",
        "video.width=2147483647\r\nvideo.height=240\r\nvideo.rate=30\r\nvideo.scale=1\r\n",
        "video.width=30000\r\nvideo.height=30000\r\nvideo.rate=30\r\nvideo.scale=1\r\n",
        "video.width=8\r\nvideo.height=8\r\nvideo.rate=30\r\nvideo.scale=1\r\naudio.rate=2147483647\r\n",
        // Frame rates beyond the dialog's 0.001 to 1000 a second.
        "video.width=8\r\nvideo.height=8\r\nvideo.rate=2147483647\r\nvideo.scale=1\r\n",
        "video.width=8\r\nvideo.height=8\r\nvideo.rate=1001\r\nvideo.scale=1\r\n",
        "video.width=8\r\nvideo.height=8\r\nvideo.rate=1\r\nvideo.scale=2147483647\r\n",
    };
    for (const char* keys : refused) {
        SCOPED_TRACE(keys);
        TestSupport::LogCapture log;
        ProjectRender render(kBlueFrame, keys);
        EXPECT_THAT(log.messagesBy("Dialog::postError"), testing::ElementsAre("プロジェクトの読み込みに失敗しました"));
        ASSERT_NE(render.scene, nullptr);
        EXPECT_LE(render.scene->getFrameWidth(), 16384);
        EXPECT_LE(render.scene->getFrameHeight(), 16384);
        EXPECT_LE(render.scene->audioRate, 3072000);
        EXPECT_TRUE(Edit::isFrameRateInDialogRange(render.scene->getVideoRate(), render.scene->getVideoScale()))
            << render.scene->getVideoRate() << "/" << render.scene->getVideoScale();
        EXPECT_TRUE(render.scene->getLayer(0).objects.empty()) << "the load ended";
        const ProjectRender::Requested frame = render.requestFrame(false);
        EXPECT_TRUE(frame.calledBack);
        EXPECT_EQ(frame.width, static_cast<std::uint32_t>(render.scene->getFrameWidth()));
        EXPECT_THAT(workerExceptions(log), testing::IsEmpty());
    }

    // The ends of the dialog's frame rates are read and rendered.
    for (const char* rate : {"video.rate=1000\r\nvideo.scale=1\r\n", "video.rate=1\r\nvideo.scale=1000\r\n"}) {
        SCOPED_TRACE(rate);
        TestSupport::LogCapture each;
        ProjectRender render(kBlueFrame, std::string("video.width=8\r\nvideo.height=8\r\n") + rate);
        EXPECT_THAT(each.messagesBy("Dialog::postError"), testing::IsEmpty());
        EXPECT_EQ(render.scene->getLayer(0).objects.size(), 1u);
        EXPECT_TRUE(render.requestFrame(false).calledBack);
        EXPECT_THAT(workerExceptions(each), testing::IsEmpty());
    }

    TestSupport::LogCapture log;
    ProjectRender widest(kBlueFrame,
                         "video.width=16384\r\nvideo.height=1\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
                         "audio.rate=3072000\r\n");
    EXPECT_THAT(log.messagesBy("Dialog::postError"), testing::IsEmpty());
    ASSERT_EQ(widest.scene->getFrameWidth(), 16384);
    const ProjectRender::Requested frame = widest.requestFrame();
    ASSERT_TRUE(frame.calledBack);
    EXPECT_EQ(frame.width, 16384u);
    EXPECT_EQ(frame.height, 1u);
    ASSERT_EQ(frame.rgba.size(), 16384u * 4u);
    // The blue 8 x 8 square in the middle of the one row.
    for (std::size_t x : {8187u, 8188u, 8195u, 8196u})
        EXPECT_NEAR(frame.rgba[x * 4 + 2], x >= 8188u && x <= 8195u ? 1.0f : 0.0f, 2e-3f) << x;
    EXPECT_THAT(workerExceptions(log), testing::IsEmpty());
}

// Objects whose files are no files of data (a FIFO, a link to /dev/zero)
// are not drawn, as if their files were missing, and the frame with the
// rest of the project is rendered at once.
TEST(InputProjectRender, ObjectsNamingWhatIsNoFileAreNotDrawnAndTheRestIs)
{
    TestSupport::TempFolder names;
    std::string objects;
    int object = 0;
    auto add = [&](const std::string& input) {
        const std::string number = std::to_string(object);
        objects += "[" + number + "]\r\nlayer=" + number + "\r\nframe=0,9\r\n[" + number + ".0]\r\n" + input + "[" +
                   number + ".1]\r\neffect.name=標準描画\r\n";
        ++object;
    };
    for (const char* name : {"picture.png", "figure.svg", "model.obj"}) {
        for (const TestSupport::NamedFileKind& kind : TestSupport::makeNotRegularFiles(names.path(), name)) {
            if (kind.kind == "a link to /dev/urandom")
                continue; // as the link to /dev/zero
            const std::string path = kind.path.string();
            if (std::string(name) == "picture.png")
                add("effect.name=画像ファイル\r\nファイル=" + path + "\r\n");
            else if (std::string(name) == "figure.svg")
                add("effect.name=図形\r\n図形の種類=" + path + "\r\nサイズ=8\r\n");
            else
                add("effect.name=モデルファイル\r\nファイル=" + path + "\r\n");
        }
    }
    // A blue 2 x 2 square in the middle, above them all.
    add("effect.name=図形\r\n図形の種類=四角形\r\nサイズ=2\r\n色=0000ff\r\n");
    ProjectRender render(objects);
    ASSERT_TRUE(render.loaded);
    ASSERT_NE(render.scene, nullptr);
    std::vector<float> frame;
    TestSupport::expectReturnsPromptlyInLittleMemory("the project's frame", [&] { frame = render.renderFrame(); });
    ProjectRender::expectFrame(
        frame, {"........", "........", "........", "...bb...", "...bb...", "........", "........", "........"});
}

// Texts whose position tag puts a character a hundred million pixels away
// from the block's start: the block is far too large for a texture, which
// would hold only its first 16384 × 16384 pixels. The frame renders without
// a picture of that size (2 GB in the working format, with its drawing
// surface): the picture holds only the characters there, drawn where the
// texture's part of the block would have put them. Centred text shows that
// part 8192 pixels left of and above the object's position.
TEST(InputProjectRender, ATextPlacedFarAwayRendersWithoutAPictureOfTheLargestSize)
{
    if (std::getenv("FONTCONFIG_FILE") == nullptr)
        ::setenv("FONTCONFIG_FILE", (TestSupport::sourceDir() / "fonts.conf").c_str(), 1);
    // The list the other text tests of this program build: the first one made
    // stays.
    Effect::EffectItemFontSelect::buildFontList({L"DejaVu Sans", L"IPAGothic"}, L"DejaVu Sans");
    struct Case {
        const char* text;
        const char* moved; // the output's position
        bool drawn;        // a character shows in the frame
    };
    for (const Case& c :
         {Case{"<p-99999999,99999999>A", "", false}, Case{"<p99999999,99999999>A", "", false},
          Case{"<p-99999999,-99999999>█", "X=8188\r\nY=8188\r\n", true},
          Case{"█<p99999999,99999999>A", "X=8188\r\nY=8188\r\n", true}, Case{"█<p99999999,99999999>A", "", false}}) {
        SCOPED_TRACE(std::string(c.text) + " " + c.moved);
        ProjectRender render(
            "[0]\r\nlayer=0\r\nframe=0,9\r\n[0.0]\r\neffect.name=テキスト\r\nサイズ=8\r\n"
            "文字色=ff0000\r\n文字揃え=中央揃え[中]\r\nテキスト=" +
            std::string(c.text) + "\r\n[0.1]\r\neffect.name=標準描画\r\n" + c.moved);
        ASSERT_TRUE(render.loaded);
        TestSupport::resetPeakMemory();
        const std::uint64_t before = TestSupport::processMemoryBytes("VmHWM");
        const std::vector<float> frame = render.renderFrame();
        ASSERT_LT(TestSupport::processMemoryBytes("VmHWM") - before, 256ull << 20) << "bytes more at the peak";
        float red = 0.0f;
        for (std::size_t i = 0; i < frame.size(); i += 4)
            red = std::max(red, frame[i]);
        EXPECT_EQ(red > 0.5f, c.drawn) << "most red in the frame: " << red;
    }
}

} // namespace

namespace {

TEST(InputProjectRender, SequenceFlagChangeRefreshesLayersEffectsSectionsAndState)
{
    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    Setting::SettingService settings(metrics);
    Edit::EditService edit;
    Effect::ImageLoad image;
    Edit::UpdateSection scope(edit);
    Effect::ItemEvent changed;
    changed.type = 1;
    changed.scope = &scope;
    changed.value = reinterpret_cast<std::intptr_t>(static_cast<Effect::EffectItem*>(&image.sequence));
    EXPECT_TRUE(image.itemEvent(changed));
    EXPECT_TRUE(scope.updateLayer);
    EXPECT_TRUE(scope.updateEffect);
    EXPECT_TRUE(scope.updateSection);
    EXPECT_TRUE(scope.updateEffectState);
    EXPECT_FALSE(scope.notifyScene);
}

} // namespace
