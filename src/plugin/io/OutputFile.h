#pragma once

// One running export. A writer's createFile makes it on the main thread for
// the chosen path; its save runs on "OutputFileWorker". The base fixes what
// is exported (the frame range and the sample range of the current scene),
// carries the abort flag and the progress record, and hands every writer
// its pictures and sound the same way: whole frames in a requested pixel
// format, audio blocks of one video frame each, or any run of samples.
//
// Frames and blocks come from the export renderer (the render service's
// workers, export requests that are never dropped) through two prefetch
// caches keyed by frame number, so the next frames can render while the
// writer encodes the current one. The writer's thread makes the requests
// itself (they return at once) and the renderer's delivery completes the
// cache's load of the frame, so the frames looked ahead render back to back.
// Each cache entry counts 1 towards the cache's limit: the limit is a number
// of frames or of one-frame blocks.
//
// Threads: getVideoFrame, getAudioBlock and readAudio run on the writer's
// thread, and so do the requests; the renderer's deliveries come on its own
// threads. abort, done and total are atomics read and written without a
// lock.

#include "edit/EditInstance.h"
#include "media/ImageBuffer.h"
#include "media/RawAudioBuffer.h"
#include "system/PreLoadCache.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Plugin {

// A frame number as a prefetch-cache key.
struct ExportFrameKey {
    std::int32_t frame = 0;
    bool operator==(const ExportFrameKey& other) const { return frame == other.frame; }
    struct Hash {
        std::size_t operator()(const ExportFrameKey& key) const { return std::hash<std::int32_t>()(key.frame); }
    };
};

using ExportFrameCache = System::PreLoadCache<ExportFrameKey, Media::ImageBuffer>;
using ExportAudioCache = System::PreLoadCache<ExportFrameKey, Media::RawAudioBuffer>;

// Where an export's frames and audio blocks come from. A request returns at
// once; its delivery runs later on the renderer's thread (or never, when the
// renderer makes nothing). A wait returns when every request made before it
// has been delivered or dropped. A wait comes before an export starts and
// after it has ended; a frame that holds it up for long is abandoned (its
// request is dropped) when the wait no longer wants it: the preview's and
// the player's frames at the start, and at the end the export's own frames
// still rendering too. A copy's frame to the clipboard is waited for (see
// Render::RenderWorkerBase::waitTasksAbandoningStale).
class ExportRenderer {
public:
    using FrameDelivery = std::function<void(std::shared_ptr<Media::ImageBuffer> image)>;
    using AudioDelivery = std::function<void(std::shared_ptr<Media::RawAudioBuffer> block)>;
    // Whether a wait comes at the start of an export or at its end.
    enum class WaitAt : std::int32_t { Start = 0, End = 1 };

    virtual ~ExportRenderer() = default;
    // Frame in DXGI format (88, 87, 107, 11, 10 or 13); alphaFlag asks for
    // straight colour where the format has alpha.
    virtual void requestFrame(std::int32_t frame, std::uint32_t format, bool alphaFlag, FrameDelivery deliver) = 0;
    virtual void waitFrames(WaitAt at) = 0;
    // The samples of one video frame, 2 channels, format tag 1 (16-bit PCM)
    // or 3 (32-bit float).
    virtual void requestAudio(std::int32_t frame, std::uint32_t formatTag, AudioDelivery deliver) = 0;
    virtual void waitAudio(WaitAt at) = 0;
    // From beginAbandon to the matching endAbandon (holds nest), the export's
    // frames and blocks being rendered now and every one that starts are
    // abandoned: their requests are dropped. Held while a cancelled export
    // ends, so a frame whose script never ends cannot keep it from ending.
    virtual void beginAbandon() {}
    virtual void endAbandon() {}
};

// The renderer and the two caches one export pulls through; the output
// service owns one and reuses it for every export.
struct ExportSupply {
    ExportSupply();
    // A null renderer takes the render service's.
    explicit ExportSupply(std::shared_ptr<ExportRenderer> renderer);
    // Waits for the renderer's deliveries, which go into the caches.
    ~ExportSupply();
    ExportSupply(const ExportSupply&) = delete;
    ExportSupply& operator=(const ExportSupply&) = delete;

    // Waits for the renderer's deliveries and each loader thread to drain
    // (settling every pending load), then drops every cached buffer; at is
    // where the export stands (ExportRenderer).
    void clearCaches(ExportRenderer::WaitAt at);

    std::shared_ptr<ExportRenderer> renderer;
    ExportFrameCache frameCache{0};
    ExportAudioCache audioCache{0};
};

// The renderer of the render service that exists when a request is made:
// export requests to its video worker, the finished frame converted to the
// requested format on the worker's thread.
std::shared_ptr<ExportRenderer> makeRenderServiceExportRenderer();

class OutputFile : public Edit::EditInstance {
public:
    // How save ended: reported with the end of the export.
    enum class Result : std::int32_t { Running = 0, Succeeded = 1, Failed = 2, Threw = 3 };

    // Takes the current scene's range and rates, empties both caches of
    // supply (null: the output service's) and sets both depths to 1. Throws
    // "no current scene." without an edit service or scene, and "output
    // service not found." without a supply.
    OutputFile(std::wstring path, bool notify, ExportSupply* supply = nullptr);
    virtual ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes the whole file; runs on "OutputFileWorker".
    virtual bool save() = 0;

    // The prefetch depth of the AVI and numbered-sequence writers: one frame
    // (and its sound) rendered ahead while the writer writes the current
    // one, two kept.
    static constexpr std::int32_t kExportDepth = 2;
    // Prefetch depths: n, or 1 for 0. The cache keeps max(n, 1) entries.
    void setVideoBufferSize(std::int32_t n);
    void setAudioBufferSize(std::int32_t n);

    // The frame clamped to 0 .. lastFrame, after queuing it and depth / 2
    // frames ahead (cut at lastFrame); empty when the renderer delivered
    // nothing, which, unless the export was aborted, is logged and marks the
    // file as missing a frame.
    std::shared_ptr<Media::ImageBuffer> getVideoFrame(std::int32_t frame, std::uint32_t format, bool alphaFlag);
    // The samples of one video frame in formatTag (1 or 3), 2 channels;
    // empty as a frame is.
    std::shared_ptr<Media::RawAudioBuffer> getAudioBlock(std::int32_t frame, std::uint32_t formatTag);
    // Whether a frame or a block the writer asked for never arrived in an
    // export that was not aborted: the file lacks it, so the export fails
    // whatever save returns.
    bool isFrameMissing() const { return frameMissing_.load(); }
    // count sample frames from the absolute sample start of the scene; fewer
    // when the scene ends first (the buffer is cut to what was written).
    void readAudio(Media::RawAudioBuffer& buffer, std::int64_t start, std::int32_t count, std::uint32_t formatTag);

    // The progress text for the record now, shown in the footer.
    void showProgress();
    // "%3.2f%% (%d/%d)", with " | RemainingTime %s (%1.2ffps)" from 15000 ms
    // and 15 frames on.
    static std::wstring formatProgress(std::int32_t done, std::int32_t total, std::int64_t elapsedMs);
    // The ratio done / total, 0 for no total.
    float getProgressRatio() const;

    // The first sample of a frame: the nearest integer to
    // samplingRate × frame × scale ÷ rate, halves away from zero.
    static std::int64_t frameToSample(std::int64_t frame, std::int32_t samplingRate, std::int32_t rate,
                                      std::int32_t scale);
    std::int64_t frameToSample(std::int64_t frame) const
    {
        return frameToSample(frame, samplingRate, videoRate, videoScale);
    }

    // Milliseconds of the steady clock.
    static std::int64_t nowMs();

    const std::wstring path;
    std::int32_t firstFrame = 0;
    std::int32_t frameCount = 0;
    std::int64_t firstSample = 0;
    std::int64_t sampleCount = 0;
    std::atomic<bool> abort{false};
    const bool notify;
    std::atomic<std::int32_t> done{0};
    std::atomic<std::int32_t> total{0};
    std::atomic<std::int64_t> startTime{0};
    std::int32_t lastFrame = 0;
    std::int32_t videoBufferSize = 1;
    std::int32_t audioBufferSize = 1;

    // The scene as it was when the file was made.
    std::int32_t frameWidth = 0;
    std::int32_t frameHeight = 0;
    std::int32_t videoRate = 30;
    std::int32_t videoScale = 1;
    std::int32_t samplingRate = 48000;
    std::int32_t cursorFrame = 0;

    // Set on "OutputFileWorker" before the end of the export is posted.
    std::atomic<Result> result{Result::Running};

protected:
    ExportSupply& getSupply() { return *supply_; }

private:
    // Marks the file as missing what the renderer did not deliver (what,
    // frame; logged from place), unless the export was aborted, whose
    // frames are dropped.
    void noteMissing(const char* place, const char* what, std::int32_t frame);

    ExportSupply* supply_;
    std::atomic<bool> frameMissing_{false};
};

} // namespace Plugin
