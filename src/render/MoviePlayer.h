#pragma once

// The movie player: plays the current scene in real time. It paces playback
// requests (kind 2) to the video and audio render workers, keeps a short list
// of rendered frames and shows each when its time comes (hub list 6 with
// (2, frame)), feeds the rendered audio to the audio output, and measures the
// audio level for the level meter.
//
// All pacing runs on the main thread from a 12 ms periodic timer whose handle
// the main loop waits on. The workers deliver frames and audio blocks on
// their own threads into lists guarded by the frame and audio mutexes; the
// timer callback takes them out. The level mutex guards the level list, the
// current level, the peak states and the RMS windows.
//
// The player reaches the render workers, the audio output, the clock, the
// main loop's wait handles and the window's cursor through small interfaces
// (Workers, Voice, Clock, Hooks): the render service gives it the real ones,
// start-up installs the main-loop and cursor hooks, tests give fakes. The
// renderer never includes the window folders.

#include "system/AlignedBuffer.h"
#include "system/Config.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Anchor {
class AnchorList;
}
namespace Edit {
class EditService;
class Scene;
} // namespace Edit
namespace Event {
class EventService;
}
namespace Media {
class AudioBuffer;
class LockedImageBuffer;
class RenderBuffer;
class XAudio2Service;
} // namespace Media
namespace Sync {
class Timer;
}
namespace System {
class IniFile;
}

namespace Render {

class RenderAudioWorker;
class RenderVideoWorker;

// Empty mix-in of the classes that use the player.
class MoviePlayerInstance {};

class MoviePlayer {
public:
    static constexpr std::uint32_t kTimerIntervalMs = 12;
    // Pre-roll: how long the clock waits for the prefetch at most.
    static constexpr double kPreRollFullBuffer = 600.0;
    static constexpr double kPreRoll = 0.333;
    // A frame this close to its time is waited for by spinning.
    static constexpr double kSpinWindow = 0.016;
    // Playback ends this long after the end frame's time.
    static constexpr double kEndMargin = 0.05;
    static constexpr int kMaxPerTick = 4;
    static constexpr float kLevelFloor = -60.0f;
    static constexpr float kLevelCeiling = 60.0f;

    using FrameCallback =
        std::function<void(std::int32_t frame, Media::RenderBuffer& frameBuffer, Anchor::AnchorList& anchors)>;
    using AudioCallback = std::function<void(std::int32_t frame, Media::AudioBuffer& audio)>;

    // The playback clock's counter.
    class Clock {
    public:
        virtual ~Clock() = default;
        virtual std::int64_t counter() = 0;
        // Counts per second.
        virtual std::int64_t frequency() = 0;
        // One processor pause while spinning on the counter.
        virtual void pause() = 0;
    };
    // steady_clock in nanoseconds.
    static std::shared_ptr<Clock> makeSteadyClock();

    // The two render workers as the player uses them: playback requests, the
    // number of queued (not started) tasks, dropping the queued playback
    // tasks and waiting for the rest, and the video worker's playback frame.
    class Workers {
    public:
        virtual ~Workers() = default;
        virtual void requestFrame(std::int32_t frame, FrameCallback callback) = 0;
        virtual std::size_t getVideoTaskCount() = 0;
        virtual void cancelVideo() = 0;
        virtual void setPlaybackFrame(std::int32_t frame) = 0;
        virtual void requestAudio(std::int32_t frame, AudioCallback callback) = 0;
        virtual std::size_t getAudioTaskCount() = 0;
        virtual void cancelAudio() = 0;
    };
    static std::shared_ptr<Workers> makeRenderWorkers(RenderVideoWorker& video, RenderAudioWorker& audio);

    // The audio output's voice.
    class Voice {
    public:
        virtual ~Voice() = default;
        // Opens the voice at the rate; a failure leaves none.
        virtual void create(std::uint32_t samplingRate) = 0;
        virtual bool exists() = 0;
        virtual void setVolume(std::int32_t percent) = 0;
        virtual void start() = 0;
        virtual void stop() = 0;
        // Drops every queued block.
        virtual void clear() = 0;
        // Frees the blocks played whole; returns the blocks still queued.
        virtual std::uint32_t releasePlayed() = 0;
        virtual std::size_t getQueuedCount() = 0;
        virtual std::uint64_t getQueuedBytes() = 0;
        // Queues one block of interleaved float stereo; kept until played.
        virtual void submit(System::AlignedBuffer block) = 0;
    };
    // The voice of the audio output service (none: a voice that never exists).
    static std::shared_ptr<Voice> makeVoice(Media::XAudio2Service* service);

    // The cursors the player sets on the window.
    enum class Cursor { Arrow, AppStarting };

    // What start-up installs; each may be empty.
    struct Hooks {
        // Registers a handle with the main loop; the callback runs on the main
        // thread each time it is signalled, after the loop has read (reset)
        // the handle. Returns an id for removal, never 0.
        std::function<std::uint64_t(int handle, std::function<void()> callback)> addWaitHandle;
        std::function<void(std::uint64_t id)> removeWaitHandle;
        // The mouse service's default cursor, and making a cursor the default
        // and current one and applying it.
        std::function<Cursor()> getDefaultCursor;
        std::function<void(Cursor)> setCursor;
    };

    struct Services {
        Edit::EditService* edit = nullptr;
        Event::EventService* hub = nullptr;
        // The main ini ("Player" section); null: defaults, not written back.
        System::IniFile* ini = nullptr;
        std::shared_ptr<Workers> workers;
        std::shared_ptr<Voice> voice;
        std::shared_ptr<Clock> clock;
        // Copies a rendered frame into an entry's image; empty: the GPU
        // read-back (LockedImageBuffer::copyFromRenderBuffer).
        std::function<void(Media::LockedImageBuffer& image, const Media::RenderBuffer& frame)> copyFrame;
    };

    // One channel of a level record, in dB from -60 to 60: the player's
    // falling peak, windowed RMS and held peak and -60 in the fourth value;
    // the preview's block peak, block RMS, the peak again and the RMS again.
    struct ChannelLevel {
        float peak = kLevelFloor; // the falling peak
        float rms = kLevelFloor;
        float heldPeak = kLevelFloor;
        float fourth = kLevelFloor;
    };
    // The record the level meter shows, 36 bytes: {frame, left[4], right[4]}.
    struct LevelRecord {
        std::int32_t frame = 0;
        ChannelLevel left;
        ChannelLevel right;
    };
    static_assert(sizeof(ChannelLevel) == 16 && sizeof(LevelRecord) == 36);

    // 20 × log10(linear) clamped to [-60, 60]; -60 for 0 and below.
    static float toDecibels(float linear);
    // The largest sample (starting from 0, sign kept) and the RMS of each
    // channel of a block; the second channel of a mono block is its first.
    static void measureBlock(const Media::AudioBuffer& audio, float peak[2], float rms[2]);
    struct PeakState {
        float heldPeak = kLevelFloor;
        float fallingPeak = kLevelFloor;
        float fallPerBlock = 0.0f;
        std::int32_t heldFrame = 0;
        std::int32_t holdFrames = 1;
    };
    struct RmsWindow {
        std::int32_t writeIndex = 0;
        std::int32_t length = 1;
        std::vector<float> squares;
    };
    struct PlayFrame {
        std::int32_t frame = 0;
        std::unique_ptr<Media::LockedImageBuffer> image;
    };
    struct PlayAudioBlock {
        std::int32_t frame = 0;
        // Interleaved float stereo; size = samples × 8 bytes.
        System::AlignedBuffer samples;
    };

    // The render service's player: the edit service, hub and audio output
    // that exist now, the main ini of the setting service.
    MoviePlayer(RenderVideoWorker& video, RenderAudioWorker& audio);
    explicit MoviePlayer(Services services);
    // stop(false), then writes the "Player" section back.
    ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // Starts playback at the cursor frame; nothing while playing.
    void play(bool waitForFullBuffer);
    // Ends playback; nothing when idle. backToStart: the cursor returns to
    // where playback began, else it goes to the last frame shown.
    void stop(bool backToStart);
    bool isPlaying() const;
    // Stores "Volume" clamped to [0, 100] and sets it on the voice when one
    // exists, so that a change reaches playback at once.
    void setVolume(std::int32_t percent);

    // Installs the main-loop and cursor hooks (start-up).
    void setHooks(Hooks hooks);

    // The timer callback: video tick, audio feed, end of range.
    void onTimer();
    void tickVideo();
    void tickAudio();
    void feedAudio();
    void startClockWhenIdle();
    // The workers' callbacks (kind-2 requests).
    void onVideoFrame(std::int32_t frame, Media::RenderBuffer& frameBuffer, Anchor::AnchorList& anchors);
    void onAudioBlock(std::int32_t frame, Media::AudioBuffer& audio);

    // The playback clock in seconds, and setting it.
    double getClock();
    void setClock(double seconds);

    // The frame list and the level state for the list-6 callbacks (the
    // preview pane): the frame list's front entry is the frame being shown
    // while they run (the frame mutex is held then: do not take it).
    const std::deque<PlayFrame>& getFrameList() const { return frames_; }
    std::mutex& getLevelMutex() { return levelMutex_; }
    std::deque<LevelRecord>& getLevelList() { return levels_; }
    LevelRecord& getCurrentLevel() { return currentLevel_; }

    // Counts under the list mutexes (tests, diagnostics).
    std::size_t getFrameCount();
    std::size_t getAudioCount();

    // Playback range and pacing values of the current playback.
    std::int32_t getStartFrame() const { return startFrame_; }
    std::int32_t getEndFrame() const { return endFrame_; }
    double getStartTime() const { return startTime_; }
    double getEndTime() const { return endTime_; }
    std::int32_t getVideoDepth() const { return videoDepth_; }
    std::int32_t getAudioDepth() const { return audioDepth_; }
    std::int32_t getNextVideoFrame() const { return nextVideoFrame_; }
    std::int32_t getNextAudioFrame() const { return nextAudioFrame_; }
    const PeakState& getPeakState(int channel) const { return peaks_[channel]; }
    const RmsWindow& getRmsWindow(int channel) const { return rms_[channel]; }

    // "Player" section.
    std::int32_t volume = 100;
    std::int32_t bufferTime = 500;
    std::int32_t visibleLevelMeter = 1;
    std::int32_t levelMeterOnlyPlayback = 0;
    std::int32_t levelMeterThresholdRed = -3;
    std::int32_t levelMeterThresholdYellow = -20;

private:
    Edit::Scene* getScene() const;
    double frameTime(std::int32_t frame) const;
    void prepareLevels();
    void resetLevels();
    void measureLevel(std::int32_t frame, const Media::AudioBuffer& audio);
    float updateRms(RmsWindow& window, float rms);
    void subscribe();

    Services services_;
    Hooks hooks_;
    std::shared_ptr<Edit::Scene> scene_;
    System::Config config_{"Player"};
    System::Config::Int volumeParameter_{config_, "Volume", &volume, 100};
    System::Config::Int bufferTimeParameter_{config_, "BufferTime", &bufferTime, 500};
    System::Config::Int visibleLevelMeterParameter_{config_, "VisibleLevelMeter", &visibleLevelMeter, 1};
    System::Config::Int levelMeterOnlyPlaybackParameter_{config_, "LevelMeterOnlyPlayback", &levelMeterOnlyPlayback, 0};
    System::Config::Int levelMeterThresholdRedParameter_{config_, "LevelMeterThresholdRed", &levelMeterThresholdRed,
                                                         -3};
    System::Config::Int levelMeterThresholdYellowParameter_{config_, "LevelMeterThresholdYellow",
                                                            &levelMeterThresholdYellow, -20};
    std::unique_ptr<System::Config::Binding> binding_;

    std::mutex frameMutex_;
    std::mutex audioMutex_;
    std::mutex levelMutex_;

    std::int32_t nextVideoFrame_ = 0;
    std::int32_t nextAudioFrame_ = 0;
    std::int32_t startFrame_ = 0;
    std::int32_t endFrame_ = 0;
    // Written by the main thread; the audio worker's callback reads none.
    double startTime_ = 0.0;
    double endTime_ = 0.0;
    std::int32_t videoDepth_ = 2;
    std::int32_t audioDepth_ = 2;
    // The scene's rate and scale, kept at play for the worker callbacks.
    std::atomic<std::int32_t> rate_{30};
    std::atomic<std::int32_t> scale_{1};

    // The clock: base counter and frequency; the base is read by the video
    // worker's callback while the main thread may move it.
    std::atomic<std::int64_t> clockBase_{0};
    std::int64_t clockFrequency_ = 1;

    std::unique_ptr<Sync::Timer> timer_;
    std::uint64_t waitHandleId_ = 0;
    bool voiceStarted_ = false;

    std::deque<PlayFrame> frames_;
    std::deque<PlayAudioBlock> audio_;
    std::deque<LevelRecord> levels_;
    LevelRecord currentLevel_;
    PeakState peaks_[2];
    RmsWindow rms_[2];
    // Cleared on destruction: the hub listeners outlive the player.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace Render
