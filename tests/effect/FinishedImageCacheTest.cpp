// The finished image of a still and its filters, kept in the GPU-memory
// cache: a saved project of a 4 x 4 picture (made by ImageMagick at test
// time) loaded through the registry and rendered by the video section.
// Frames drawn from the kept image must equal frames made afresh, and the
// filters run again whenever their description changes or one of them
// cannot describe its image.

#include "cache/CacheService.h"
#include "cache/VramCache.h"
#include "edit/EditService.h"
#include "edit/EffectManager.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/EffectItem.h"
#include "effect/EffectItemSelect.h"
#include "effect/filter/BasicMove.h"
#include "effect/object/MovieLoad.h"
#include "effect/registry/EffectService.h"
#include "media/Direct2DService.h"
#include "media/ImageService.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "platform/GpuDevice.h"
#include "plugin/io/InputService.h"
#include "render/RenderSection.h"
#include "render/RenderVideoWorker.h"
#include "render/ResourceCache.h"
#include "setting/SettingService.h"
#include "system/StringHelper.h"

#include "setting/SettingTestEnvironment.h"
#include "support/GpuServices.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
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

// The services a frame is rendered with, a project of one scene written and
// loaded, and the render of one frame with the uploads it made.
class RenderFixture : public ::testing::Test {
protected:
    // Writes and loads a project of one scene, width x height, followed by
    // the object sections given.
    void loadProject(const char* name, std::int32_t width, std::int32_t height, const std::string& objects)
    {
        const std::string project = (folder.path() / name).string();
        {
            std::ofstream file(project, std::ios::binary);
            file << "[project]\r\nfile=" << project << "\r\ndisplay.scene=0\r\n"
                 << "[scene.0]\r\nscene=0\r\nname=Root\r\nvideo.width=" << width << "\r\nvideo.height=" << height
                 << "\r\nvideo.rate=30\r\nvideo.scale=1\r\naudio.rate=44100\r\ncursor.frame=0\r\n"
                    "display.frame=0\r\ndisplay.layer=0\r\ndisplay.zoom=10000\r\ndisplay.order=0\r\n"
                 << objects;
        }
        ASSERT_TRUE(edit.loadProject(System::toWideString(project), false, true));
        scene = edit.getProject().getScene(0);
        ASSERT_NE(scene, nullptr);
    }

    struct Rendered {
        std::vector<float> texels;
        std::uint64_t uploads;
    };
    Rendered render(std::int32_t index)
    {
        Platform::GpuDevice::resetCounters();
        {
            Section section(worker, *scene, index, frame, &temporary, nullptr, 0, Render::RenderVideoWorker::kAllLayers,
                            false);
        }
        worker.getObjectThread().waitTasks();
        const std::uint64_t uploads = Platform::GpuDevice::getCounters().uploads;
        Media::Direct3DService::Lock lock(*gpu.direct3D->device);
        return {frame.texture->readFloat(), uploads};
    }

    // The entries the GPU-memory cache keeps under index: finished images,
    // or what an output drew from one (kDrawnIndex).
    std::size_t keptCount(std::int32_t index)
    {
        std::size_t count = 0;
        // A predicate that keeps everything, to count.
        caches.getVramCache().getStore().removeIf([&](const Cache::ImageCacheKey& key) {
            if (key.index == index)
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
    Render::RenderVideoWorker worker{gpu.direct3D.get(), &edit};
    Media::RenderBuffer frame;
    Render::ResourceCache temporary{1u << 24};
};

class FinishedImageCacheTest : public RenderFixture {
protected:
    void SetUp() override
    {
        const std::string picture = (folder.path() / "red.png").string();
        ASSERT_EQ(std::system(("/usr/bin/convert -size 4x4 xc:'rgb(255,0,0)' 'PNG32:" + picture + "'").c_str()), 0);
        // The picture blurred by 1 at frame 0 growing to 2 at frame 9, drawn
        // half transparent.
        loadProject("still.vop2", 8, 8,
                    "[0]\r\nlayer=0\r\nframe=0,9\r\n[0.0]\r\neffect.name=画像ファイル\r\nファイル=" + picture +
                        "\r\n[0.1]\r\neffect.name=ぼかし\r\n範囲=1,2,直線移動,0\r\n[0.2]\r\neffect.name=標準描画\r\n"
                        "透明度=50\r\n");
        if (HasFatalFailure())
            return;
        object = scene->getObjectAt(0, 0);
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(object->effects.size(), 3u);
    }

    std::vector<float> renderFrame(std::int32_t index) { return render(index).texels; }

    std::size_t finishedCount() { return keptCount(Cache::VramCache::kFilteredIndex); }

    std::shared_ptr<Edit::Object> object;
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

// The kept image is drawn from where the cache keeps it: a frame drawn from
// it copies no texture (it was cloned for every frame), and is the frame made
// afresh.
TEST_F(FinishedImageCacheTest, KeptImageIsDrawnWithoutACopy)
{
    const std::vector<float> first = renderFrame(0);
    ASSERT_EQ(finishedCount(), 1u);
    for (int again = 0; again < 2; ++again) {
        Platform::GpuDevice::resetCounters();
        EXPECT_EQ(renderFrame(0), first);
        const Platform::GpuCounters counters = Platform::GpuDevice::getCounters();
        EXPECT_EQ(counters.copies, 0u) << "render " << again + 2;
        EXPECT_EQ(counters.uploads, 0u) << "render " << again + 2;
    }
    // The stored image is still there and still the finished one.
    EXPECT_EQ(finishedCount(), 1u);
    caches.getVramCache().setCacheSize(0);
    EXPECT_EQ(renderFrame(0), first);
}

// A kept still drawn scaled gives the same texels on every frame: what the
// draw made is kept once the still is drawn at the same placement again, and
// laid over the later frames, which stay bit for bit the frames drawn afresh.
// A still whose scale or opacity changes from frame to frame, or that blends
// otherwise, keeps nothing of its draws, nor does one drawn in place.
TEST_F(FinishedImageCacheTest, WhatAScaledStillDrewIsKeptWhileItsPlacementStays)
{
    const auto output = std::find_if(object->effects.begin(), object->effects.end(),
                                     [](const auto& effect) { return std::wstring_view(effect->name) == L"標準描画"; });
    ASSERT_NE(output, object->effects.end());
    auto set = [&](const wchar_t* item, const std::string& value) {
        Effect::EffectItem* found = (*output)->findItem(item);
        ASSERT_NE(found, nullptr);
        found->fromString(value);
    };
    struct Case {
        const char* what;
        // Sets the output's items before the render-th render.
        std::function<void(int render)> place;
        std::size_t drawnKept;
    };
    const std::vector<Case> cases = {
        {"scaled up", [&](int) { set(L"拡大率", "150"); }, 1},
        {"scaled down, less transparent",
         [&](int) {
             set(L"拡大率", "75.5");
             set(L"透明度", "30");
         },
         1},
        {"in place", [](int) {}, 0},
        {"scaled anew every frame", [&](int render) { set(L"拡大率", std::to_string(150 + render)); }, 0},
        {"fading",
         [&](int render) {
             set(L"拡大率", "150");
             set(L"透明度", std::to_string(10 * render));
         },
         0},
        {"added",
         [&](int) {
             set(L"拡大率", "150");
             set(L"合成モード", "加算");
         },
         0},
    };
    constexpr int kRenders = 5;
    auto& vram = caches.getVramCache();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set(L"拡大率", "100");
        set(L"透明度", "50");
        set(L"合成モード", "通常");
        vram.setCacheSize(0);
        vram.setCacheSize(384);
        std::vector<std::vector<float>> frames;
        for (int render = 0; render < kRenders; ++render) {
            c.place(render);
            frames.push_back(renderFrame(0));
        }
        EXPECT_EQ(keptCount(Cache::VramCache::kDrawnIndex), c.drawnKept);
        vram.setCacheSize(0);
        for (int render = 0; render < kRenders; ++render) {
            c.place(render);
            EXPECT_EQ(frames[static_cast<std::size_t>(render)], renderFrame(0)) << "render " << render;
        }
    }
    vram.setCacheSize(384);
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

// 座標 changes only where the object is drawn: it never describes itself, so
// the finished image is not kept and the filter runs on every frame.
TEST_F(FinishedImageCacheTest, AStillUnderThePositionFilterMovesOnEveryFrame)
{
    std::shared_ptr<Effect::EffectBase> effect = registry.createEffect(L"座標");
    auto move = std::dynamic_pointer_cast<Effect::BasicMove>(effect);
    ASSERT_NE(move, nullptr);
    object->effects.insert(object->effects.begin() + 2, effect);
    // The red in the frame's left and right halves.
    const auto halves = [](const std::vector<float>& texels) {
        std::pair<float, float> red{0, 0};
        for (std::size_t y = 0; y < 8; ++y)
            for (std::size_t x = 0; x < 8; ++x)
                (x < 4 ? red.first : red.second) += texels[(y * 8 + x) * 4];
        return red;
    };
    move->x.setValue(-2, 0);
    const std::vector<float> left = renderFrame(0);
    EXPECT_EQ(renderFrame(0), left);
    move->x.setValue(2, 0);
    const std::vector<float> right = renderFrame(0);
    EXPECT_EQ(finishedCount(), 0u);
    EXPECT_GT(halves(left).first, halves(left).second);
    EXPECT_LT(halves(right).first, halves(right).second);
    // Four pixels apart: the one picture drawn at two places.
    for (std::size_t y = 0; y < 8; ++y)
        for (std::size_t x = 4; x < 8; ++x)
            for (std::size_t c = 0; c < 4; ++c)
                EXPECT_NEAR(right[(y * 8 + x) * 4 + c], left[(y * 8 + x - 4) * 4 + c], 2e-3f) << x << "," << y;
}

// Texts and figures describe themselves: an unchanged one is kept as a
// finished image after the frames that made it, gives the frame a fresh one
// gives, and is made again when any of its settings changes.
class FinishedTextTest : public RenderFixture {
protected:
    static void SetUpTestSuite()
    {
        if (std::getenv("FONTCONFIG_FILE") == nullptr)
            ::setenv("FONTCONFIG_FILE", (TestSupport::sourceDir() / "fonts.conf").c_str(), 1);
        Effect::EffectItemFontSelect::buildFontList({L"DejaVu Sans", L"IPAGothic"}, L"DejaVu Sans");
    }

    void SetUp() override { loadProject("text.vop2", 96, 48, ""); }

    // An input object with the standard output over frames start to
    // start + 9, its input set item by item from text forms.
    std::shared_ptr<Edit::Object> place(const wchar_t* input, std::int32_t layer,
                                        const std::vector<std::pair<const wchar_t*, std::string>>& items,
                                        std::int32_t start = 0)
    {
        std::shared_ptr<Edit::Object> object = scene->createObjectByEffect(input, layer, start, start + 9);
        Edit::EffectManager::addEffectByName(*object, L"標準描画", nullptr);
        for (const auto& [name, value] : items)
            set(*object, name, value);
        scene->rebuildLayers();
        return object;
    }

    static void set(Edit::Object& object, const wchar_t* item, const std::string& value)
    {
        Effect::EffectItem* found = object.effects.front()->findItem(item);
        ASSERT_NE(found, nullptr);
        found->fromString(value);
    }

    Rendered renderFrame(std::int32_t index) { return render(index); }

    // The frame made with the cache off, as every frame was made before.
    std::vector<float> freshFrame(std::int32_t index)
    {
        auto& vram = caches.getVramCache();
        vram.setCacheSize(0);
        std::vector<float> texels = renderFrame(index).texels;
        vram.setCacheSize(384);
        return texels;
    }
};

TEST_F(FinishedTextTest, AnUnchangedTextIsKeptAndEveryChangeOfItsSettingsMakesItAgain)
{
    std::shared_ptr<Edit::Object> text = place(L"テキスト", 0,
                                               {{L"テキスト", "Ag\n参"},
                                                {L"サイズ", "20"},
                                                {L"文字色", "ff8000"},
                                                {L"影・縁色", "0000ff"},
                                                {L"文字装飾", "縁取り文字"},
                                                {L"文字揃え", "中央揃え[中]"}});
    // Made twice (the first time its pivot becomes known, the second time it
    // is described and stored), then kept: no more drawing and no upload.
    const Rendered first = renderFrame(0);
    const Rendered second = renderFrame(1);
    const Rendered kept = renderFrame(2);
    EXPECT_GT(first.uploads, 0u);
    EXPECT_GT(second.uploads, 0u);
    EXPECT_EQ(kept.uploads, 0u);
    EXPECT_EQ(kept.texels, first.texels);
    const std::vector<float> base = freshFrame(2);
    EXPECT_EQ(kept.texels, base);
    float ink = 0;
    for (std::size_t i = 3; i < base.size(); i += 4)
        ink += base[i];
    EXPECT_GT(ink, 20.0f);

    struct Change {
        const wchar_t* item;
        std::string value;
        std::string original;
    };
    const std::vector<Change> changes = {
        {L"テキスト", "Ag\n参!", "Ag\n参"},
        {L"サイズ", "22", "20"},
        {L"字間", "3", "0"},
        {L"行間", "4", "0"},
        {L"フォント", "IPAGothic", "DejaVu Sans"},
        {L"文字色", "ff8001", "ff8000"},
        {L"影・縁色", "0000fe", "0000ff"},
        {L"文字装飾", "縁取り文字(太)", "縁取り文字"},
        {L"文字揃え", "右寄せ[中]", "中央揃え[中]"},
        {L"B", "1", "0"},
        {L"I", "1", "0"},
    };
    // Until kept again: made once more when its pivot is not known, then
    // stored, then drawn from the store without an upload.
    auto keep = [&](std::int32_t index) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const Rendered rendered = renderFrame(index);
            if (rendered.uploads == 0)
                return rendered;
        }
        ADD_FAILURE() << "never kept";
        return renderFrame(index);
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(testing::Message() << System::toUtf8String(change.item) << " " << change.value);
        EXPECT_EQ(keep(3).texels, base);
        set(*text, change.item, change.value);
        // The kept image no longer serves: made at the new settings.
        const Rendered changed = renderFrame(3);
        EXPECT_GT(changed.uploads, 0u);
        EXPECT_NE(changed.texels, base);
        EXPECT_EQ(keep(3).texels, changed.texels);
        EXPECT_EQ(freshFrame(3), changed.texels);
        set(*text, change.item, change.original);
    }
}

TEST_F(FinishedTextTest, TextsThatChangeWithTimeAreMadeEveryFrame)
{
    struct Case {
        const char* what;
        std::vector<std::pair<const wchar_t*, std::string>> items;
    };
    // Small and centred, so that every character lies inside the frame.
    const std::pair<const wchar_t*, std::string> centred{L"文字揃え", "中央揃え[中]"};
    const std::vector<Case> cases = {
        {"a moving size", {{L"テキスト", "Ag"}, {L"サイズ", "10,20,直線移動,0"}, centred}},
        {"a display speed", {{L"テキスト", "Agxy"}, {L"サイズ", "16"}, {L"表示速度", "20"}, centred}},
        {"a wait tag", {{L"テキスト", "Ag<w0.1>xy"}, {L"サイズ", "16"}, centred}},
        {"a rate tag", {{L"テキスト", "A<r20>gxy"}, {L"サイズ", "16"}, centred}},
    };
    // Each case in ten frames of its own.
    std::int32_t start = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place(L"テキスト", 0, c.items, start);
        std::vector<std::vector<float>> frames;
        for (std::int32_t index = start; index < start + 6; ++index) {
            const Rendered rendered = renderFrame(index);
            EXPECT_GT(rendered.uploads, 0u) << "frame " << index;
            frames.push_back(rendered.texels);
        }
        for (std::int32_t index = start; index < start + 6; ++index)
            EXPECT_EQ(frames[static_cast<std::size_t>(index - start)], freshFrame(index)) << "frame " << index;
        EXPECT_NE(frames.front(), frames.back());
        start += 10;
    }
}

TEST_F(FinishedTextTest, AnUnchangedFigureIsKeptAndMadeAgainWhenItChanges)
{
    const std::string svg = (folder.path() / "square.svg").string();
    {
        std::ofstream file(svg);
        file << "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                "<rect x='1' y='1' width='8' height='8' fill='black'/></svg>";
    }
    std::shared_ptr<Edit::Object> figure =
        place(L"図形", 0, {{L"図形の種類", svg}, {L"サイズ", "30"}, {L"色", "20c040"}});
    const Rendered made = renderFrame(0);
    EXPECT_GT(made.uploads, 0u);
    const Rendered kept = renderFrame(1);
    EXPECT_EQ(kept.uploads, 0u);
    EXPECT_EQ(kept.texels, made.texels);
    EXPECT_EQ(kept.texels, freshFrame(1));
    for (auto [item, value] : {std::pair{L"サイズ", "31"}, {L"色", "20c041"}, {L"縦横比", "10"}}) {
        SCOPED_TRACE(value);
        set(*figure, item, value);
        const Rendered changed = renderFrame(2);
        EXPECT_GT(changed.uploads, 0u);
        EXPECT_NE(changed.texels, made.texels);
        EXPECT_EQ(changed.texels, freshFrame(2));
    }
}

// A video frame is converted afresh while each frame is drawn once (a
// forward export keeps nothing), and kept once the same frame, with the same
// YUV choices, is drawn again.
TEST_F(FinishedTextTest, AVideoFrameIsKeptOnlyOnceItIsDrawnAgain)
{
    const std::string movie = (folder.path() / "bars.avi").string();
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=96x48:rate=30:duration=1 "
                           "-c:v rawvideo -pix_fmt yuyv422 '" +
                           movie + "'")
                              .c_str()),
              0);
    std::shared_ptr<Edit::Object> clip = place(L"動画ファイル", 0, {{L"ファイル", movie}});
    auto finishedCount = [&] { return keptCount(Cache::VramCache::kFilteredIndex); };

    std::vector<Rendered> forward;
    for (std::int32_t index = 0; index < 4; ++index) {
        forward.push_back(renderFrame(index));
        EXPECT_GT(forward.back().uploads, 0u) << index;
    }
    EXPECT_EQ(finishedCount(), 0u) << "frames drawn once are not kept";
    EXPECT_NE(forward[1].texels, forward[2].texels);

    const Rendered again = renderFrame(2);
    EXPECT_GT(again.uploads, 0u);
    EXPECT_EQ(finishedCount(), 1u);
    const Rendered kept = renderFrame(2);
    EXPECT_EQ(kept.uploads, 0u);
    EXPECT_EQ(kept.texels, forward[2].texels);
    EXPECT_EQ(kept.texels, freshFrame(2));
    // Another frame is no kept one.
    EXPECT_EQ(renderFrame(3).texels, forward[3].texels);

    // Full range converts the same frame to other colours: made afresh.
    static_cast<Effect::MovieLoad&>(*clip->effects.front()).setYuvRange(1);
    const Rendered full = renderFrame(2);
    EXPECT_GT(full.uploads, 0u);
    EXPECT_NE(full.texels, forward[2].texels);
    EXPECT_EQ(full.texels, freshFrame(2));
}

} // namespace
