// The finished image of a still and its filters, kept in the GPU-memory
// cache: a saved project of a 4 x 4 picture (made by ImageMagick at test
// time) loaded through the registry and rendered by the video section.
// Frames drawn from the kept image must equal frames made afresh, and the
// filters run again whenever their description changes or one of them
// cannot describe its image.

#include "cache/CacheService.h"
#include "cache/VramCache.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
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

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Section = Render::RenderWorkerBase::RenderSection;

// Counts its runs and hands on a green picture of the incoming size; it
// describes itself by its tint number unless told not to.
class CountingFilter final : public Effect::EffectBase {
public:
    CountingFilter() : EffectBase(L"数える", Effect::EffectType::Filter, Effect::EffectMedia::Video) {}
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject&,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override
    {
        ++runs;
        const std::uint32_t texels = image->getWidth() * image->getHeight();
        std::vector<float> green;
        for (std::uint32_t i = 0; i < texels; ++i)
            green.insert(green.end(), {0, green_, 0, 1});
        auto made = std::make_unique<Media::ResourceBuffer>(image->getWidth(), image->getHeight());
        made->texture->upload(green.data(), Platform::GpuPixelLayout::Float);
        return made;
    }
    bool describeVideo(Render::RenderObject&, std::wstring& key) override
    {
        key += L"数える" + std::to_wstring(static_cast<int>(green_ * 4));
        return describes;
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<CountingFilter>(); }
    void setGreen(float green) { green_ = green; }
    float getGreen() const { return green_; }

    int runs = 0;
    bool describes = true;

private:
    float green_ = 1.0f;
};

class FinishedImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string picture = (folder.path() / "red.png").string();
        ASSERT_EQ(std::system(("/usr/bin/convert -size 4x4 xc:'rgb(255,0,0)' 'PNG32:" + picture + "'").c_str()), 0);
        const std::string project = (folder.path() / "still.vop2").string();
        {
            std::ofstream file(project, std::ios::binary);
            file << "[project]\r\nfile=" << project << "\r\ndisplay.scene=0\r\n"
                 << "[scene.0]\r\nscene=0\r\nname=Root\r\nvideo.width=8\r\nvideo.height=8\r\nvideo.rate=30\r\n"
                    "video.scale=1\r\naudio.rate=44100\r\ncursor.frame=0\r\ndisplay.frame=0\r\ndisplay.layer=0\r\n"
                    "display.zoom=10000\r\ndisplay.order=0\r\n"
                 // The picture blurred by 1 at frame 0 growing to 2 at frame 9,
                 // drawn half transparent.
                 << "[0]\r\nlayer=0\r\nframe=0,9\r\n[0.0]\r\neffect.name=画像ファイル\r\nファイル=" << picture
                 << "\r\n[0.1]\r\neffect.name=ぼかし\r\n範囲=1,2,直線移動,0\r\n[0.2]\r\neffect.name=標準描画\r\n"
                    "透明度=50\r\n";
        }
        ASSERT_TRUE(edit.loadProject(folder.wstr() + L"/still.vop2", false, true));
        scene = edit.getProject().getScene(0);
        ASSERT_NE(scene, nullptr);
        object = scene->getObjectAt(0, 0);
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(object->effects.size(), 3u);
    }

    std::vector<float> renderFrame(std::int32_t index)
    {
        {
            Section section(worker, *scene, index, frame, &temporary, nullptr, 0, Render::RenderVideoWorker::kAllLayers,
                            false);
        }
        worker.getObjectThread().waitTasks();
        Media::Direct3DService::Lock lock(*gpu.direct3D->device);
        return frame.texture->readFloat();
    }

    std::size_t finishedCount()
    {
        std::size_t count = 0;
        // A predicate that keeps everything, to count the finished images.
        caches.getVramCache().getStore().removeIf([&](const Cache::ImageCacheKey& key) {
            if (key.index == Cache::VramCache::kFilteredIndex)
                ++count;
            return false;
        });
        return count;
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
    std::shared_ptr<Edit::Scene> scene;
    std::shared_ptr<Edit::Object> object;
    Render::RenderVideoWorker worker{gpu.direct3D.get(), &edit};
    Media::RenderBuffer frame;
    Render::ResourceCache temporary{1u << 24};
};

TEST_F(FinishedImageCacheTest, KeptBlurredStillDrawsTheSameFramesAsAFreshOne)
{
    // Each frame twice with the cache on (made, then kept), then without it.
    const std::vector<float> first0 = renderFrame(0);
    EXPECT_EQ(finishedCount(), 1u);
    const std::vector<float> kept0 = renderFrame(0);
    const std::vector<float> first9 = renderFrame(9);
    EXPECT_EQ(finishedCount(), 2u) << "a new blur range is a new finished image";
    const std::vector<float> kept9 = renderFrame(9);
    caches.getVramCache().setCacheSize(0);
    const std::vector<float> fresh0 = renderFrame(0);
    const std::vector<float> fresh9 = renderFrame(9);

    EXPECT_EQ(kept0, first0);
    EXPECT_EQ(kept9, first9);
    EXPECT_EQ(fresh0, first0);
    EXPECT_EQ(fresh9, first9);
    EXPECT_NE(first0, first9);
    // The blur spreads the picture: the corner texel of the frame stays
    // clear, the middle is red at half opacity.
    const std::size_t middle = (4 * 8 + 4) * 4;
    EXPECT_NEAR(first0[middle + 3], 0.5f, 2e-2f);
    EXPECT_GT(first0[middle], 0.3f);
    EXPECT_FLOAT_EQ(first0[3], 0.0f);
}

TEST_F(FinishedImageCacheTest, FiltersRunAgainOnlyWhenTheDescriptionChangesOrIsMissing)
{
    auto counting = std::make_shared<CountingFilter>();
    object->effects.insert(object->effects.begin() + 2, counting);

    struct Step {
        const char* what;
        std::function<void()> change;
        int expectedRuns; // after rendering frame 0 once more
    };
    const std::vector<Step> steps = {
        {"first frame", [] {}, 1},
        {"same frame again", [] {}, 1},
        {"another tint", [&] { counting->setGreen(0.5f); }, 2},
        {"tint as before", [&] { counting->setGreen(1.0f); }, 2},
        {"filter cannot describe", [&] { counting->describes = false; }, 3},
        {"still cannot", [] {}, 4},
        {"cache off",
         [&] {
             counting->describes = true;
             caches.getVramCache().setCacheSize(0);
         },
         5},
        {"cache off again", [] {}, 6},
    };
    for (const Step& step : steps) {
        step.change();
        const std::vector<float> texels = renderFrame(0);
        EXPECT_EQ(counting->runs, step.expectedRuns) << step.what;
        // Whether made or kept, the middle shows the filter's green.
        const std::size_t middle = (4 * 8 + 4) * 4;
        EXPECT_NEAR(texels[middle + 1], 0.5f * counting->getGreen(), 2e-2f) << step.what;
    }
}

} // namespace
