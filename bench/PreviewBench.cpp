// The road of a preview frame at 1920 × 1080: the read-back of the rendered
// frame into the pane's 8-bit copy (on the video worker), the picture made
// from the copy (main thread), and its paint into an 800 × 450 rectangle of
// the window's back buffer, reduced to fit (area average) and at 100 %
// (nearest neighbour). Each checks one pixel of its result.
#include "component/PreviewControl.h"

#include "media/Direct3DService.h"
#include "media/LockedImageBuffer.h"
#include "media/RenderBuffer.h"
#include "platform/Draw2D.h"
#include "resource/ResourceService.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

struct GpuServices {
    GpuServices()
    {
        direct3D = std::make_unique<Media::Direct3DService>();
        resources = std::make_unique<Resource::ResourceService>();
    }
    std::unique_ptr<Media::Direct3DService> direct3D;
    std::unique_ptr<Resource::ResourceService> resources;
};

GpuServices& gpu()
{
    static GpuServices services;
    return services;
}

// A 1080p copy of a solid premultiplied colour (200, 100, 50, 255).
void fillCopy(Media::LockedImageBuffer& copy)
{
    std::lock_guard lock(copy.mutex);
    copy.image.allocate(1920, 1080);
    for (std::uint32_t y = 0; y < 1080; ++y) {
        std::uint8_t* row = copy.image.pixels.getData() + static_cast<std::size_t>(y) * copy.image.pitch;
        for (std::uint32_t x = 0; x < 1920; ++x) {
            row[x * 4] = 200;
            row[x * 4 + 1] = 100;
            row[x * 4 + 2] = 50;
            row[x * 4 + 3] = 255;
        }
    }
}

void BM_PreviewFrameCopy1080p(benchmark::State& state)
{
    gpu();
    Media::RenderBuffer frame;
    {
        Media::Direct3DService::Lock lock(*gpu().direct3D->device);
        frame.createTexture2D(1920, 1080);
    }
    Media::LockedImageBuffer copy;
    for (auto _ : state)
        copy.copyFromRenderBuffer(frame);
    if (copy.image.width != 1920 || copy.image.height != 1080)
        throw std::runtime_error("frame not copied");
}
BENCHMARK(BM_PreviewFrameCopy1080p)->Unit(benchmark::kMillisecond);

void BM_PreviewPictureMake1080p(benchmark::State& state)
{
    gpu();
    Media::LockedImageBuffer copy;
    fillCopy(copy);
    std::shared_ptr<Platform::Bitmap> picture;
    for (auto _ : state)
        picture = Component::PreviewControl::makePicture(copy);
    if (!picture || picture->pixel(1919, 1079) != 0xFF3264C8u)
        throw std::runtime_error("picture not made");
}
BENCHMARK(BM_PreviewPictureMake1080p)->Unit(benchmark::kMillisecond);

// One paint of the picture into 800 × 450 of a 1000 × 600 back buffer:
// fit (area-averaged, reduced once per picture and size) or 100 % (nearest,
// clipped to the rectangle). With a new picture each time (arg 1) the
// reduction runs every paint, as when a frame arrives; with the same
// picture (arg 0) only the draw, as an anchor repaint.
void paintInto(benchmark::State& state, Platform::Interpolation interpolation, bool fit)
{
    gpu();
    Media::LockedImageBuffer copy;
    fillCopy(copy);
    const bool newPicture = state.range(0) != 0;
    std::shared_ptr<Platform::Bitmap> picture = Component::PreviewControl::makePicture(copy);
    Platform::ImageDrawTarget window(1000, 600, Platform::ImageFormat::Rgba8Premultiplied);
    const Platform::RectF clip{100, 50, 900, 500};
    const Platform::RectF destination = fit ? clip : Platform::RectF{-460, -265, 1460, 815};
    for (auto _ : state) {
        if (newPicture) {
            state.PauseTiming();
            picture = Component::PreviewControl::makePicture(copy);
            state.ResumeTiming();
        }
        window.beginDraw();
        window.pushAxisAlignedClip(clip);
        window.drawBitmap(*picture, destination, 1.0f, interpolation);
        window.popAxisAlignedClip();
        window.endDraw();
    }
    const std::uint8_t* p = window.bits() + 300 * window.stride() + 500 * 4;
    if (p[0] != 200 || p[1] != 100 || p[2] != 50 || p[3] != 255)
        throw std::runtime_error("picture not painted");
}

void BM_PreviewPaintFit(benchmark::State& state)
{
    paintInto(state, Platform::Interpolation::AreaAverage, true);
}
BENCHMARK(BM_PreviewPaintFit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PreviewPaint100(benchmark::State& state)
{
    paintInto(state, Platform::Interpolation::NearestNeighbor, false);
}
BENCHMARK(BM_PreviewPaint100)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
