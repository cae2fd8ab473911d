// A saved project of an image file and a figure, loaded through the
// registry and rendered by the video section with the standard drawing
// output and the caches, with two preceding-object inputs after them; the
// frame is read back; and a picture that fills the frame, then the
// preceding-object input. The images are made by ImageMagick at test time.
// Also the refresh the sequence flag asks of the open edit scope.

#include "cache/CacheService.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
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
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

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
    // objects: the scene's objects in the project file's form.
    explicit ProjectRender(const std::string& objects)
    {
        const std::string project = (folder.path() / "inputs.vop2").string();
        {
            std::ofstream file(project, std::ios::binary);
            file << "[project]\r\nfile=" << project << "\r\ndisplay.scene=0\r\n"
                 << "[scene.0]\r\nscene=0\r\nname=Root\r\nvideo.width=8\r\nvideo.height=8\r\nvideo.rate=30\r\n"
                    "video.scale=1\r\naudio.rate=44100\r\ncursor.frame=0\r\ndisplay.frame=0\r\ndisplay.layer=0\r\n"
                    "display.zoom=10000\r\ndisplay.order=0\r\n"
                 << objects;
        }
        loaded = edit.loadProject(folder.wstr() + L"/inputs.vop2", false, true);
        scene = edit.getProject().getScene(0);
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
