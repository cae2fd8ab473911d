#include "plugin/io/OutputFile.h"

#include "edit/EditService.h"
#include "edit/Scene.h"
#include "media/AudioBuffer.h"
#include "media/RenderBuffer.h"
#include "plugin/io/OutputService.h"
#include "render/RenderService.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/StringHelper.h"
#include "worker/WorkerThread.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace Plugin {

namespace {

// Bytes per sample frame of the export's two audio formats (2 channels).
void setExportAudioFormat(Media::RawAudioBuffer& buffer, std::uint32_t formatTag)
{
    const bool isFloat = formatTag == 3;
    buffer.format = isFloat ? 3 : 1;
    buffer.bitsPerSample = isFloat ? 32 : 16;
    buffer.channels = 2;
    buffer.blockSize = isFloat ? 8 : 4;
}

// Every cache entry counts 1: the limit is a number of entries.
constexpr std::uint64_t kExportEntrySize = 1;

class RenderServiceExportRenderer : public ExportRenderer {
public:
    void requestFrame(std::int32_t frame, std::uint32_t format, bool alphaFlag, FrameDelivery deliver) override
    {
        Render::RenderService* render = Render::RenderService::current();
        if (render == nullptr)
            return;
        render->getVideoWorker().requestRenderingFrame(
            Render::RenderTaskType::Export, frame,
            [format, alphaFlag, deliver = std::move(deliver), readBacks = readBacks_](
                std::int32_t, Media::RenderBuffer& frameBuffer, Anchor::AnchorList&) {
                // Converted on the render thread by a pass that writes the
                // writer's format straight into memory, so the writer only
                // copies or encodes. The render thread does not wait for
                // that pass: it goes on with the next frame while the
                // read-back thread waits for the bytes and delivers them.
                std::shared_ptr<Media::PendingImage> pending = frameBuffer.startImageBufferAs(format, alphaFlag);
                readBacks->pushTask(0, [pending, deliver] { deliver(pending->take()); });
            });
    }
    void waitFrames(WaitAt at) override
    {
        if (Render::RenderService* render = Render::RenderService::current())
            render->getVideoWorker().waitTasksAbandoningStale(
                unwantedAt(at), "Plugin::ExportSupply::clearCaches",
                "an export waits for the video frames being rendered: abandoned");
        readBacks_->waitTasks();
    }
    void requestAudio(std::int32_t frame, std::uint32_t formatTag, AudioDelivery deliver) override
    {
        Render::RenderService* render = Render::RenderService::current();
        if (render == nullptr)
            return;
        render->getAudioWorker().requestRenderingAudio(
            Render::RenderTaskType::Export, frame,
            [formatTag, deliver = std::move(deliver)](std::int32_t, Media::AudioBuffer& block) {
                auto raw = std::make_shared<Media::RawAudioBuffer>();
                setExportAudioFormat(*raw, formatTag);
                block.convertTo(*raw);
                deliver(std::move(raw));
            });
    }
    void waitAudio(WaitAt at) override
    {
        if (Render::RenderService* render = Render::RenderService::current())
            render->getAudioWorker().waitTasksAbandoningStale(
                unwantedAt(at), "Plugin::ExportSupply::clearCaches",
                "an export waits for the audio frames being rendered: abandoned");
    }
    // An aborted export abandons only its own frames.
    void beginAbandon() override
    {
        if (Render::RenderService* render = Render::RenderService::current())
            render->beginAbandonFrames({Render::AbandonKind::Export});
    }
    void endAbandon() override
    {
        if (Render::RenderService* render = Render::RenderService::current())
            render->endAbandonFrames({Render::AbandonKind::Export});
    }

private:
    // What a wait no longer wants: the preview's and the player's frames,
    // and once the export has ended its own frames still rendering.
    static Render::AbandonKinds unwantedAt(WaitAt at)
    {
        if (at == WaitAt::Start)
            return {Render::AbandonKind::Preview, Render::AbandonKind::Playback};
        return {Render::AbandonKind::Preview, Render::AbandonKind::Playback, Render::AbandonKind::Export};
    }

    // Shared with the render callbacks, which may outlive this renderer.
    std::shared_ptr<Worker::WorkerThread> readBacks_ = std::make_shared<Worker::WorkerThread>("ExportReadBack");
};

template <typename Cache>
void resetExportCache(Cache& cache)
{
    cache.getLoaderThread().waitTasks();
    cache.removeIf([](const ExportFrameKey&) { return true; });
}

template <typename Cache>
void setExportCacheDepth(Cache& cache, std::int32_t n)
{
    cache.setLimit(static_cast<std::uint64_t>(n < 2 ? 1 : n) * kExportEntrySize);
}

} // namespace

std::shared_ptr<ExportRenderer> makeRenderServiceExportRenderer()
{
    return std::make_shared<RenderServiceExportRenderer>();
}

ExportSupply::ExportSupply() : ExportSupply(makeRenderServiceExportRenderer()) {}

ExportSupply::ExportSupply(std::shared_ptr<ExportRenderer> renderer)
    : renderer(renderer ? std::move(renderer) : makeRenderServiceExportRenderer())
{
}

ExportSupply::~ExportSupply()
{
    try {
        renderer->waitFrames(ExportRenderer::WaitAt::End);
        renderer->waitAudio(ExportRenderer::WaitAt::End);
    } catch (const std::exception&) {
        // A wait on a worker that stopped meanwhile; nothing is left to deliver.
    }
}

void ExportSupply::clearCaches(ExportRenderer::WaitAt at)
{
    // Requests of an earlier export still under way deliver first, so that
    // nothing of it lands in the emptied caches.
    renderer->waitFrames(at);
    renderer->waitAudio(at);
    resetExportCache(frameCache);
    resetExportCache(audioCache);
}

OutputFile::OutputFile(std::wstring path, bool notify, ExportSupply* supply)
    : path(std::move(path)), notify(notify), supply_(supply)
{
    if (supply_ == nullptr) {
        if (OutputService* service = OutputService::current())
            supply_ = &service->getSupply();
    }
    if (supply_ == nullptr)
        throw System::makeException("Plugin::OutputFile::OutputFile", "output service not found.", nullptr);
    if (edit_ == nullptr || !edit_->getCurrentScene())
        throw System::makeException("Plugin::OutputFile::OutputFile", "no current scene.", nullptr);

    const Edit::Scene& scene = *edit_->getCurrentScene();
    lastFrame = scene.getLastEndFrame();
    frameWidth = scene.getFrameWidth();
    frameHeight = scene.getFrameHeight();
    videoRate = scene.getVideoRate();
    videoScale = scene.getVideoScale();
    samplingRate = scene.audioRate;
    cursorFrame = scene.cursorFrame;

    supply_->clearCaches(ExportRenderer::WaitAt::Start);
    setVideoBufferSize(1);
    setAudioBufferSize(1);

    if (scene.frameRangeStart >= 0 && scene.frameRangeEnd >= 0) {
        firstFrame = std::min(scene.frameRangeStart, lastFrame);
        const std::int32_t end = std::min(scene.frameRangeEnd, lastFrame);
        frameCount = end - firstFrame + 1;
    } else {
        firstFrame = 0;
        frameCount = lastFrame + 1;
    }
    firstSample = frameToSample(firstFrame);
    sampleCount = frameToSample(frameCount);
}

OutputFile::~OutputFile() = default;

std::int64_t OutputFile::frameToSample(std::int64_t frame, std::int32_t samplingRate, std::int32_t rate,
                                       std::int32_t scale)
{
    if (rate == 0)
        return 0;
    // llround rounds halves away from zero.
    return std::llround(static_cast<double>(samplingRate) * static_cast<double>(frame) * scale / rate);
}

std::int64_t OutputFile::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void OutputFile::setVideoBufferSize(std::int32_t n)
{
    videoBufferSize = n == 0 ? 1 : n;
    setExportCacheDepth(supply_->frameCache, n);
}

void OutputFile::setAudioBufferSize(std::int32_t n)
{
    audioBufferSize = n == 0 ? 1 : n;
    setExportCacheDepth(supply_->audioCache, n);
}

std::shared_ptr<Media::ImageBuffer> OutputFile::getVideoFrame(std::int32_t frame, std::uint32_t format, bool alphaFlag)
{
    ExportSupply& supply = *supply_;
    const std::int32_t f = std::clamp(frame, 0, std::max(0, lastFrame));
    const std::int32_t ahead = std::min(lastFrame, std::max(f + videoBufferSize / 2, 0));
    // The request goes to the renderer from this thread and returns at once;
    // the renderer's delivery completes the frame's load. So the frames
    // ahead are rendered one after the other while this thread writes, and
    // a frame the renderer drops completes its load empty (the Delivery goes
    // with the dropped request).
    auto produce = [&supply, format, alphaFlag](std::int32_t i) {
        return supply.frameCache.produce(ExportFrameKey{i}, [&supply, i, format, alphaFlag](
                                                                std::shared_ptr<ExportFrameCache::Delivery> delivery) {
            supply.renderer->requestFrame(i, format, alphaFlag, [delivery](std::shared_ptr<Media::ImageBuffer> image) {
                if (image)
                    delivery->deliver(std::move(image), kExportEntrySize);
            });
        });
    };
    auto load = produce(f);
    load->done.wait();
    std::shared_ptr<Media::ImageBuffer> held = load->buffer;
    if (!held)
        noteMissing("Plugin::OutputFile::getVideoFrame", "video frame", f);
    // Look ahead only once this frame is held: the cache drops the least
    // recently used entry, which is then the frame written before, never a
    // frame still to come.
    for (std::int32_t i = f + 1; i <= ahead; ++i)
        produce(i);
    return held;
}

std::shared_ptr<Media::RawAudioBuffer> OutputFile::getAudioBlock(std::int32_t frame, std::uint32_t formatTag)
{
    ExportSupply& supply = *supply_;
    const std::int32_t f = std::clamp(frame, 0, std::max(0, lastFrame));
    const std::int32_t ahead = std::min(lastFrame, std::max(f + audioBufferSize / 2, 0));
    auto produce = [&supply, formatTag](std::int32_t i) {
        return supply.audioCache.produce(
            ExportFrameKey{i}, [&supply, i, formatTag](std::shared_ptr<ExportAudioCache::Delivery> delivery) {
                supply.renderer->requestAudio(i, formatTag, [delivery](std::shared_ptr<Media::RawAudioBuffer> block) {
                    if (block)
                        delivery->deliver(std::move(block), kExportEntrySize);
                });
            });
    };
    auto load = produce(f);
    load->done.wait();
    std::shared_ptr<Media::RawAudioBuffer> held = load->buffer;
    if (!held)
        noteMissing("Plugin::OutputFile::getAudioBlock", "audio block", f);
    for (std::int32_t i = f + 1; i <= ahead; ++i)
        produce(i);
    return held;
}

void OutputFile::noteMissing(const char* place, const char* what, std::int32_t frame)
{
    if (abort.load())
        return;
    frameMissing_.store(true);
    System::Log::error(place, "%s", fmt::format("export {} [{}] not delivered", what, frame).c_str());
}

void OutputFile::readAudio(Media::RawAudioBuffer& buffer, std::int64_t start, std::int32_t count,
                           std::uint32_t formatTag)
{
    setExportAudioFormat(buffer, formatTag);
    const std::uint32_t blockSize = buffer.blockSize;
    count = std::max(count, 0);
    buffer.samples = 0;
    // The count comes from a plug-in: a size past what one buffer holds is
    // refused before anything is allocated (AlignedBuffer pads to 32 bytes).
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * blockSize;
    if (bytes > std::numeric_limits<std::uint32_t>::max() - System::AlignedBuffer::alignment)
        throw System::makeException("Plugin::OutputFile::readAudio", "audio request too large.",
                                    fmt::format("{} sample frames", count).c_str());
    buffer.bytes.allocMemory(static_cast<std::uint32_t>(bytes));
    buffer.samples = static_cast<std::uint32_t>(count);
    if (count == 0)
        return;

    const std::int64_t divisor = static_cast<std::int64_t>(samplingRate) * videoScale;
    std::int64_t f = divisor == 0 ? 0 : (static_cast<std::int64_t>(videoRate) * start) / divisor;
    std::int64_t written = 0;
    while (f <= lastFrame) {
        std::shared_ptr<Media::RawAudioBuffer> block = getAudioBlock(static_cast<std::int32_t>(f), formatTag);
        const std::int64_t blockFirst = frameToSample(f);
        const std::int64_t offset = written + start - blockFirst;
        if (block && offset >= 0 && static_cast<std::int64_t>(block->samples) > offset) {
            const std::int64_t n = std::min<std::int64_t>(count - written, block->samples - offset);
            std::memcpy(buffer.bytes.getData() + written * blockSize, block->bytes.getData() + offset * blockSize,
                        static_cast<std::size_t>(n * blockSize));
            written += n;
        }
        if (written >= count)
            return;
        ++f;
    }
    // The scene ended first: no audio is invented past its last frame.
    buffer.samples = static_cast<std::uint32_t>(written);
}

float OutputFile::getProgressRatio() const
{
    const std::int32_t t = total.load();
    return t == 0 ? 0.0f : static_cast<float>(done.load()) / static_cast<float>(t);
}

std::wstring OutputFile::formatProgress(std::int32_t done, std::int32_t total, std::int64_t elapsedMs)
{
    const float ratio = total == 0 ? 0.0f : static_cast<float>(done) / static_cast<float>(total);
    std::wstring text;
    if (elapsedMs >= 15000 && done >= 15) {
        const double remaining =
            static_cast<double>(total - done) * static_cast<double>(elapsedMs) / (static_cast<double>(done) * 1000.0);
        const float fps = static_cast<float>(static_cast<double>(done) * 1000.0 / static_cast<double>(elapsedMs));
        text = fmt::format(L"{:3.2f}% ({}/{}) | RemainingTime {} ({:1.2f}fps)", ratio * 100.0f, done, total,
                           System::formatTimeSeconds(remaining), fps);
    } else {
        text = fmt::format(L"{:3.2f}% ({}/{})", ratio * 100.0f, done, total);
    }
    if (text.size() > 255)
        text.resize(255);
    return text;
}

void OutputFile::showProgress()
{
    const std::int32_t d = done.load();
    const std::int32_t t = total.load();
    const std::wstring text = formatProgress(d, t, nowMs() - startTime.load());
    OutputService::showProgressText(L"ファイル出力中", text, getProgressRatio());
}

} // namespace Plugin
