/*
 * Plays a scene in real time by rendering ahead of a clock. Each timer tick asks the video and
 * audio workers for enough frames to keep two lists filled, shows the pictures that are due and
 * hands sound blocks to the output voice. The workers answer through callbacks on their own
 * threads, so each list has its own mutex, and the level meter a third. The scene's playing flag
 * gates both sides: ticks and callbacks return at once when it is 0. Stopping clears that flag
 * first, then drains the workers, and empties the lists last.
 */
#include "render/MoviePlayer.h"

#include "anchor/AnchorList.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "event/EventService.h"
#include "media/AudioBuffer.h"
#include "media/LockedImageBuffer.h"
#include "media/RenderBuffer.h"
#include "media/XAudio2Service.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderVideoWorker.h"
#include "setting/SettingService.h"
#include "sync/Timer.h"
#include "system/Log.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Render {

namespace {

// Nearest integer, halves away from zero.
std::int32_t nearest(double value)
{
    return static_cast<std::int32_t>(std::lround(value));
}

// Counts in nanoseconds, hence the fixed frequency of 1000000000. A steady clock does not jump
// when the system time is set, which would otherwise skip or stall frames.
class SteadyClock : public MoviePlayer::Clock {
public:
    std::int64_t counter() override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::int64_t frequency() override { return 1000000000; }
    void pause() override
    {
#if defined(__x86_64__) || defined(__i386__)
        // Tells the processor that this is a spin wait; on other architectures the loop spins
        // without the hint.
        _mm_pause();
#endif
    }
};

class RenderWorkers : public MoviePlayer::Workers {
public:
    RenderWorkers(RenderVideoWorker& video, RenderAudioWorker& audio) : video_(video), audio_(audio) {}

    // The Playback type is also the key by which cancel finds and removes these tasks.
    void requestFrame(std::int32_t frame, MoviePlayer::FrameCallback callback) override
    {
        video_.requestRenderingFrame(RenderTaskType::Playback, frame, std::move(callback));
    }
    std::size_t getVideoTaskCount() override { return video_.getThread().getTaskCount(); }
    void cancelVideo() override { cancel(video_); }
    void setPlaybackFrame(std::int32_t frame) override { video_.setPlaybackFrame(frame); }
    void requestAudio(std::int32_t frame, MoviePlayer::AudioCallback callback) override
    {
        audio_.requestRenderingAudio(RenderTaskType::Playback, frame, std::move(callback));
    }
    std::size_t getAudioTaskCount() override { return audio_.getThread().getTaskCount(); }
    void cancelAudio() override { cancel(audio_); }

private:
    // Drops the queued playback tasks and waits for the running ones. A
    // playback frame that keeps the stop waiting (a script that never ends,
    // a frame of the largest size) is abandoned, as one that holds an edit
    // up is: playback no longer wants it. So is a preview frame: it was
    // asked for before playback began, and nobody waits for it now. An
    // export's or a copy's frame is waited for.
    static void cancel(RenderWorkerBase& worker)
    {
        // Queued tasks go first, so the wait below does not have to sit through playback frames
        // that have not started.
        worker.getThread().removeTask(static_cast<std::uint32_t>(RenderTaskType::Playback));
        worker.waitTasksAbandoningStale({AbandonKind::Preview, AbandonKind::Playback}, "Render::MoviePlayer::stop",
                                        "playback waits for the frames being rendered: abandoned");
    }

    RenderVideoWorker& video_;
    RenderAudioWorker& audio_;
};

// Passes each call on to the audio service, or does nothing when there is none. Without a service
// exists() is false and the counts are 0, so the player never starts the voice or hands it a
// block, while the picture still runs.
class OutputVoice : public MoviePlayer::Voice {
public:
    explicit OutputVoice(Media::XAudio2Service* service) : service_(service) {}

    void create(std::uint32_t samplingRate) override
    {
        if (service_)
            service_->createPlayer(samplingRate);
    }
    bool exists() override { return service_ && service_->hasPlayer(); }
    void setVolume(std::int32_t percent) override
    {
        if (service_)
            service_->setVolume(percent);
    }
    void start() override
    {
        if (service_)
            service_->play();
    }
    void stop() override
    {
        if (service_)
            service_->stop();
    }
    void clear() override
    {
        if (service_)
            service_->clearBuffer();
    }
    std::uint32_t releasePlayed() override { return service_ ? service_->releasePlayedBuffers() : 0; }
    std::size_t getQueuedCount() override { return service_ ? service_->getQueuedBufferCount() : 0; }
    std::uint64_t getQueuedBytes() override { return service_ ? service_->getQueuedBytes() : 0; }
    void submit(System::AlignedBuffer block) override
    {
        if (service_)
            service_->pushBuffer(std::move(block));
    }

private:
    Media::XAudio2Service* service_;
};

} // namespace

std::shared_ptr<MoviePlayer::Clock> MoviePlayer::makeSteadyClock()
{
    return std::make_shared<SteadyClock>();
}

std::shared_ptr<MoviePlayer::Workers> MoviePlayer::makeRenderWorkers(RenderVideoWorker& video, RenderAudioWorker& audio)
{
    return std::make_shared<RenderWorkers>(video, audio);
}

std::shared_ptr<MoviePlayer::Voice> MoviePlayer::makeVoice(Media::XAudio2Service* service)
{
    return std::make_shared<OutputVoice>(service);
}

namespace {

// Leaves the clock and copyFrame empty; the constructor that takes Services fills in the defaults.
MoviePlayer::Services makeRenderServices(RenderVideoWorker& video, RenderAudioWorker& audio)
{
    MoviePlayer::Services services;
    services.edit = Edit::EditService::current();
    services.hub = Event::EventService::current();
    services.ini = Setting::SettingServiceSystem::getMainIni();
    services.workers = MoviePlayer::makeRenderWorkers(video, audio);
    services.voice = MoviePlayer::makeVoice(Media::XAudio2Service::current());
    return services;
}

} // namespace

MoviePlayer::MoviePlayer(RenderVideoWorker& video, RenderAudioWorker& audio)
    : MoviePlayer(makeRenderServices(video, audio))
{
}

// Callers may pass partly filled services. Clock, voice and copyFrame get defaults here and are
// used later without a null check, while edit, hub and workers may stay null and are tested where
// they are used.
MoviePlayer::MoviePlayer(Services services) : services_(std::move(services))
{
    if (!services_.clock)
        services_.clock = makeSteadyClock();
    if (!services_.voice)
        services_.voice = makeVoice(nullptr);
    if (!services_.copyFrame) {
        services_.copyFrame = [](Media::LockedImageBuffer& image, const Media::RenderBuffer& frame) {
            image.copyFromRenderBuffer(frame);
        };
    }
    binding_ = std::make_unique<System::Config::Binding>(config_, services_.ini);
    // At least 1, because getClock divides by it.
    clockFrequency_ = std::max<std::int64_t>(services_.clock->frequency(), 1);
    clockBase_.store(services_.clock->counter());
    timer_ = std::make_unique<Sync::Timer>();
    subscribe();
}

// Stops first, which waits for the callbacks that captured this player, and then clears the flag
// the event listeners test. An exception must not leave a destructor, so it ends here.
MoviePlayer::~MoviePlayer()
{
    try {
        stop(false);
    } catch (const std::exception&) {
        // Logged where it was built; the lists go with the player anyway.
    }
    *alive_ = false;
}

void MoviePlayer::subscribe()
{
    Event::EventService* hub = services_.hub;
    if (!hub)
        return;
    // The hub has no removal: the listeners outlive a player released before
    // the hub, so they check that it still exists.
    std::shared_ptr<bool> alive = alive_;
    // The listener holds its own reference to the flag, so the flag can still be read after the
    // player is gone; this may be touched just when it is true.
    hub->add<Event::EventService::ObjectsChanged>([this, alive](const std::shared_ptr<Edit::Object>&) {
        if (*alive)
            stop(false);
    });
    hub->add<Event::EventService::CurrentScene>([this, alive](std::int32_t) {
        if (*alive)
            stop(false);
    });
}

void MoviePlayer::setHooks(Hooks hooks)
{
    hooks_ = std::move(hooks);
}

Edit::Scene* MoviePlayer::getScene() const
{
    // The scene playback was started on: set by play on the main thread
    // while no playback callback can run (stop drained them), so the worker
    // callbacks read it without racing an edit that replaces the current
    // scene.
    return scene_.get();
}

// The clamped value is kept even when no player exists yet; play applies it after creating one.
void MoviePlayer::setVolume(std::int32_t percent)
{
    volume = std::clamp(percent, 0, 100);
    if (services_.voice->exists())
        services_.voice->setVolume(volume);
}

bool MoviePlayer::isPlaying() const
{
    const Edit::Scene* scene = getScene();
    return scene && scene->playing.load() != 0;
}

// Seconds at which a frame is due. Frame 90 at rate 30000 and scale 1001 gives 90 * 1001 / 30000 =
// 3.003.
double MoviePlayer::frameTime(std::int32_t frame) const
{
    return static_cast<double>(frame) * scale_.load() / rate_.load();
}

double MoviePlayer::getClock()
{
    return static_cast<double>(services_.clock->counter() - clockBase_.load()) / static_cast<double>(clockFrequency_);
}

// Moves the base instead of the counter. With the counter at 5000000000 and a frequency of
// 1000000000, setting 2 seconds puts the base at 3000000000, and getClock then returns 2.0.
void MoviePlayer::setClock(double seconds)
{
    clockBase_.store(services_.clock->counter() -
                     static_cast<std::int64_t>(static_cast<double>(clockFrequency_) * seconds));
}

std::size_t MoviePlayer::getFrameCount()
{
    std::lock_guard lock(frameMutex_);
    return frames_.size();
}

std::size_t MoviePlayer::getAudioCount()
{
    std::lock_guard lock(audioMutex_);
    return audio_.size();
}

// Sets up ranges, depths, levels, voice and clock before the playing flag is raised, since the
// ticks and callbacks read these once it is set. Nothing is rendered here: the first timer tick
// makes the first requests.
void MoviePlayer::play(bool waitForFullBuffer)
{
    if (isPlaying() || !services_.edit || !services_.edit->getCurrentScene())
        return;
    scene_ = services_.edit->getCurrentScene();
    Edit::Scene* scene = scene_.get();
    // isPlaying looked at the scene of the last playback. The current scene may be a different one
    // whose flag is already set, so it is tested as well.
    if (scene->playing.load() != 0)
        return;

    // Rate and scale are both divisors further on, so neither may be 0.
    const std::int32_t rate = std::max(scene->getVideoRate(), 1);
    const std::int32_t scale = std::max(scene->getVideoScale(), 1);
    rate_.store(rate);
    scale_.store(scale);
    const double framesPerSecond = static_cast<double>(rate) / scale;

    startFrame_ = scene->cursorFrame;
    endFrame_ = scene->getLastEndFrame();
    nextVideoFrame_ = startFrame_;
    nextAudioFrame_ = startFrame_;
    startTime_ = frameTime(startFrame_);
    endTime_ = frameTime(endFrame_);

    // The audio side always prefetches at least one second.
    const double buffer = std::max(bufferTime, 0) / 1000.0;
    // A buffer of 500 ms at 30 frames per second gives 15 pictures and, through the one-second
    // minimum, 30 sound blocks. A buffer of 0 still keeps 2 pictures.
    videoDepth_ = std::max(2, nearest(buffer * framesPerSecond));
    audioDepth_ = std::max(2, nearest(std::max(buffer, 1.0) * framesPerSecond));

    prepareLevels();

    voiceStarted_ = false;
    services_.voice->create(static_cast<std::uint32_t>(std::max(scene->audioRate, 1)));
    services_.voice->setVolume(std::clamp(volume, 0, 100));

    // The clock starts before the first frame's time, which gives the workers a head start.
    // startClockWhenIdle cuts the wait short when they finish early.
    setClock(startTime_ - (waitForFullBuffer ? kPreRollFullBuffer : kPreRoll));
    if (services_.workers)
        services_.workers->setPlaybackFrame(0);

    timer_->setInterval(kTimerIntervalMs);
    // The handle is registered once; a nonzero id means it is still in place. stop resets the id
    // so that the next play can register again.
    if (hooks_.addWaitHandle && waitHandleId_ == 0) {
        // The main loop resets the timer before each call: expirations missed
        // while the main thread was busy run one tick.
        waitHandleId_ = hooks_.addWaitHandle(timer_->handle(), [this] { onTimer(); });
    }

    scene->playStartFrame = startFrame_;
    scene->playing.store(1);

    if (services_.hub)
        services_.hub->fire<Event::EventService::PlaybackChanged>(true);

    if (hooks_.setCursor && (!hooks_.getDefaultCursor || hooks_.getDefaultCursor() != Cursor::AppStarting))
        hooks_.setCursor(Cursor::AppStarting);
}

// Safe to call when nothing plays: it returns unless the flag is set. Because the flag is cleared
// first, a nested call from one of the listeners fired below also returns at once.
void MoviePlayer::stop(bool backToStart)
{
    Edit::Scene* scene = getScene();
    if (!scene || scene->playing.load() == 0)
        return;
    scene->playing.store(0);

    if (waitHandleId_ != 0) {
        if (hooks_.removeWaitHandle)
            hooks_.removeWaitHandle(waitHandleId_);
        waitHandleId_ = 0;
    }
    timer_->clear();

    services_.voice->stop();
    voiceStarted_ = false;

    // Queued playback tasks go, running ones finish before the lists are
    // touched; a callback that starts now sees the cleared flag.
    if (services_.workers) {
        // No list mutex may be held here. The running callbacks need those mutexes to finish, so
        // waiting with one locked would never end.
        services_.workers->cancelVideo();
        services_.workers->cancelAudio();
    }
    {
        std::lock_guard lock(frameMutex_);
        frames_.clear();
    }
    {
        std::lock_guard lock(audioMutex_);
        audio_.clear();
    }
    resetLevels();
    services_.voice->clear();

    if (services_.hub)
        services_.hub->fire<Event::EventService::PlaybackChanged>(false);

    // playStartFrame has followed the pictures during playback, so the default leaves the scene at
    // the last frame reached; backToStart goes to cursorFrame, where play took its start from.
    if (services_.edit)
        services_.edit->setFrame(backToStart ? scene->cursorFrame : scene->playStartFrame);

    if (hooks_.setCursor && (!hooks_.getDefaultCursor || hooks_.getDefaultCursor() != Cursor::Arrow))
        hooks_.setCursor(Cursor::Arrow);
}

// One tick. The end test comes after the lists are served, and the flag is read again because
// playback may have stopped meanwhile. Setting playStartFrame to the last frame makes stop leave
// the scene there.
void MoviePlayer::onTimer()
{
    tickVideo();
    feedAudio();
    Edit::Scene* scene = getScene();
    if (scene && scene->playing.load() != 0 && getClock() > endTime_ + kEndMargin) {
        scene->playStartFrame = endFrame_;
        stop(false);
    }
}

// Ends the pre-roll early: if the clock is still before the start time and neither worker has
// tasks left, it jumps to the start time. tickVideo calls this with frameMutex_ held, so it must
// not lock it.
void MoviePlayer::startClockWhenIdle()
{
    if (getClock() >= startTime_ || !services_.workers)
        return;
    const std::size_t video = services_.workers->getVideoTaskCount();
    const std::size_t audio = services_.workers->getAudioTaskCount();
    if (video == 0 && audio == 0)
        setClock(startTime_);
}

void MoviePlayer::tickVideo()
{
    Edit::Scene* scene = getScene();
    if (!scene || scene->playing.load() == 0)
        return;

    {
        std::lock_guard lock(frameMutex_);
        // Past the last frame nothing more is requested. A short range may never fill the list to
        // its depth, so the clock has to be given its chance to start here too.
        if (nextVideoFrame_ > endFrame_) {
            startClockWhenIdle();
        } else {
            if (static_cast<std::int64_t>(frames_.size()) >= videoDepth_)
                startClockWhenIdle();
            const std::int64_t queued = services_.workers ? services_.workers->getVideoTaskCount() : 0;
            // Frames already in the worker's queue count as on their way: a depth of 15 with 6
            // ready and 4 queued asks for 5 more. A negative result skips the loop, and
            // kMaxPerTick limits the burst.
            const std::int64_t wanted = videoDepth_ - static_cast<std::int64_t>(frames_.size()) - queued;
            for (std::int64_t i = 0; i < std::min<std::int64_t>(wanted, kMaxPerTick); ++i) {
                if (services_.workers) {
                    services_.workers->requestFrame(
                        nextVideoFrame_, [this](std::int32_t frame, Media::RenderBuffer& buffer,
                                                Anchor::AnchorList& anchors) { onVideoFrame(frame, buffer, anchors); });
                }
                ++nextVideoFrame_;
                if (nextVideoFrame_ > endFrame_)
                    break;
            }
        }
    }

    // The lock is taken anew for each pass, so a worker waiting to add a frame can get in between
    // two pictures.
    for (int pass = 0; pass < kMaxPerTick; ++pass) {
        std::lock_guard lock(frameMutex_);
        if (frames_.empty())
            return;
        const std::int32_t frame = frames_.front().frame;
        const double due = frameTime(frame);
        double now = getClock();
        bool show = true;
        // Three cases. A frame further ahead than the spin window waits for a later tick, and one
        // inside the window is waited for here with the lock held, so the window bounds how long a
        // callback can be blocked. A late one is skipped if another is waiting: at 30 frames per
        // second frame 60 is due at 2.0, so at 2.05 it gives way to the next. A late frame with no
        // successor is still shown.
        if (due > now) {
            if (due > now + kSpinWindow)
                return;
            // Frame-exact display below the timer's resolution.
            while (now < due) {
                services_.clock->pause();
                now = getClock();
            }
        } else if (now > frameTime(frame + 1) && frames_.size() >= 2) {
            // Its slot has passed and another frame waits: skipped.
            show = false;
        }
        // Updated for skipped frames too, so that stop returns to where playback really was.
        scene->playStartFrame = frame;
        if (show && services_.hub)
            services_.hub->fire<Event::EventService::VideoFrameReady>(RenderTaskType::Playback, frame);
        // Removed after the event, so the frame's image still exists while the listeners run.
        frames_.pop_front();
    }
}

// Runs on a worker thread. It tells the worker how far playback has come, then stores a copy of
// the picture for tickVideo unless the frame is too late.
void MoviePlayer::onVideoFrame(std::int32_t frame, Media::RenderBuffer& frameBuffer, Anchor::AnchorList&)
{
    Edit::Scene* scene = getScene();
    if (!scene || scene->playing.load() == 0)
        return;
    std::lock_guard lock(frameMutex_);
    // The frame the clock stands at: 2.0 seconds at 30/1 is frame 60. Frame 59 is then still
    // accepted, while 58 is dropped if the list holds another.
    const std::int32_t playback = nearest(getClock() * rate_.load() / scale_.load());
    if (services_.workers)
        services_.workers->setPlaybackFrame(playback);
    // Too late: dropped, unless it would be the only frame to show.
    if (frame + 1 < playback && !frames_.empty())
        return;
    PlayFrame entry;
    entry.frame = frame;
    // The list needs an image of its own, because the entry outlives this callback.
    entry.image = std::make_unique<Media::LockedImageBuffer>();
    // A frame the copy has no memory for is not shown, as a late one is not.
    try {
        services_.copyFrame(*entry.image, frameBuffer);
    } catch (const std::exception& exception) {
        // Logged where it was built; this line names the frame.
        System::Log::error("Render::MoviePlayer::onVideoFrame", "played frame [%d] not shown\n%s", frame,
                           exception.what());
        return;
    }
    frames_.push_back(std::move(entry));
}

// Recovers from an underrun if there was one, then requests blocks up to the audio depth.
void MoviePlayer::tickAudio()
{
    Edit::Scene* scene = getScene();
    if (!scene || scene->playing.load() == 0)
        return;

    // Underrun: the voice played everything it had. It stops and the audio
    // side starts again one second later; the picture goes on.
    if (voiceStarted_) {
        const bool exists = services_.voice->exists();
        // A count of 0 is taken to mean that nothing is left to play. A voice whose player has
        // gone is handled the same way.
        if (!exists || services_.voice->releasePlayed() == 0) {
            services_.voice->stop();
            services_.voice->clear();
            voiceStarted_ = false;
            // Done before audioMutex_ is locked, since a running onAudioBlock needs that mutex to
            // finish.
            if (services_.workers)
                services_.workers->cancelAudio();
            {
                std::lock_guard lock(audioMutex_);
                audio_.clear();
                // With the clock at 10.0 and 30 frames per second the new start is 11.0 and the
                // next block requested is frame 330. The voice stays stopped until the clock gets
                // there.
                startTime_ = getClock() + 1.0;
                nextAudioFrame_ = nearest(startTime_ * rate_.load() / scale_.load());
            }
            resetLevels();
        }
    }

    std::lock_guard lock(audioMutex_);
    if (nextAudioFrame_ > endFrame_)
        return;
    const std::int64_t queued = services_.workers ? services_.workers->getAudioTaskCount() : 0;
    // Blocks already handed to the voice are not in the list, so they come on top of this depth. A
    // depth of 30 with 12 ready and 10 queued asks for 8.
    const std::int64_t wanted = audioDepth_ - static_cast<std::int64_t>(audio_.size()) - queued;
    for (std::int64_t i = 0; i < std::min<std::int64_t>(wanted, kMaxPerTick); ++i) {
        if (services_.workers) {
            services_.workers->requestAudio(
                nextAudioFrame_, [this](std::int32_t frame, Media::AudioBuffer& audio) { onAudioBlock(frame, audio); });
        }
        ++nextAudioFrame_;
        if (nextAudioFrame_ > endFrame_)
            break;
    }
}

// The order matters: tickAudio may stop the voice and move the start time, so the start test has
// to follow it.
void MoviePlayer::feedAudio()
{
    Edit::Scene* scene = getScene();
    if (!scene || scene->playing.load() == 0)
        return;
    tickAudio();

    Voice& voice = *services_.voice;
    // Blocks are submitted below even before the voice starts, so it has sound queued when the
    // clock reaches the start time.
    if (!voiceStarted_ && voice.exists() && getClock() >= startTime_) {
        voiceStarted_ = true;
        System::Log::info("Media::XAudio2Service::play", "start audio player");
        voice.start();
    }

    std::lock_guard lock(audioMutex_);
    while (!audio_.empty()) {
        if (!voice.exists())
            return;
        // Played buffers are released first, so that they do not count against the two limits.
        voice.releasePlayed();
        // When the voice is full the rest waits in the list for a later tick. There it counts
        // towards the depth, which in turn holds back new requests.
        if (voice.getQueuedCount() >= Media::XAudio2Service::maxQueuedBuffers ||
            voice.getQueuedBytes() >= Media::XAudio2Service::maxQueuedBytes)
            return;
        voice.submit(std::move(audio_.front().samples));
        audio_.pop_front();
    }
}

// Runs on a worker thread. It converts the block from separate channels to interleaved stereo
// outside the lock and holds audioMutex_ just for the append.
void MoviePlayer::onAudioBlock(std::int32_t frame, Media::AudioBuffer& audio)
{
    Edit::Scene* scene = getScene();
    if (!scene || scene->playing.load() == 0)
        return;
    // Measured before the conversion; levelMutex_ is released again before audioMutex_ is taken.
    measureLevel(frame, audio);

    PlayAudioBlock block;
    block.frame = frame;
    const std::uint32_t samples = audio.samples;
    // Two channels of 4-byte floats: 1600 samples take 12800 bytes.
    const std::uint32_t bytes = samples * 8;
    block.samples.allocMemory(bytes);
    float* out = reinterpret_cast<float*>(block.samples.getData());
    // A mono block supplies both sides.
    const float* left = audio.getChannelData(0);
    const float* right = audio.getChannelData(audio.channels >= 2 ? 1 : 0);
    for (std::uint32_t i = 0; i < samples; ++i) {
        // Left samples go to even places and right ones to odd places. A channel without data is
        // written as silence.
        out[2 * i] = left ? left[i] : 0.0f;
        out[2 * i + 1] = right ? right[i] : 0.0f;
    }
    std::lock_guard lock(audioMutex_);
    audio_.push_back(std::move(block));
}

// Turns the meter's times into counts of blocks, one block per frame. At 30 frames per second a
// peak is held for 90 blocks, falls by 2 dB per block, and the RMS window spans 12 blocks.
void MoviePlayer::prepareLevels()
{
    const double framesPerSecond = static_cast<double>(rate_.load()) / scale_.load();
    const std::int32_t fps = std::max(1, nearest(framesPerSecond));
    std::lock_guard lock(levelMutex_);
    for (int channel = 0; channel < 2; ++channel) {
        PeakState& peak = peaks_[channel];
        peak.holdFrames = std::max(1, nearest(3.0 * framesPerSecond));
        // 60 dB per second.
        peak.fallPerBlock = 60.0f / static_cast<float>(fps);
        peak.heldPeak = kLevelFloor;
        peak.fallingPeak = kLevelFloor;
        peak.heldFrame = 0;
        RmsWindow& window = rms_[channel];
        window.length = std::max(1, nearest(0.4 * framesPerSecond));
        window.writeIndex = 0;
        // The fill value applies to added entries; squares that were already there keep their
        // values.
        window.squares.resize(static_cast<std::size_t>(window.length), 0.0f);
    }
}

// Clears readings and positions but keeps hold time, fall rate and window length, so metering can
// go on after an underrun without another prepareLevels.
void MoviePlayer::resetLevels()
{
    std::lock_guard lock(levelMutex_);
    levels_.clear();
    currentLevel_.left = ChannelLevel{};
    currentLevel_.right = ChannelLevel{};
    for (int channel = 0; channel < 2; ++channel) {
        peaks_[channel].heldPeak = kLevelFloor;
        peaks_[channel].fallingPeak = kLevelFloor;
        peaks_[channel].heldFrame = 0;
        // The stored squares stay.
        rms_[channel].writeIndex = 0;
    }
}

// Keeps the squares of the last blocks in a ring and returns the root of their mean in decibels.
// Averaging squares rather than decibels gives the RMS over the whole window. With a window of 4,
// one block at 0.5 and three silent ones, the mean is 0.0625 and the root 0.25, about -12 dB.
float MoviePlayer::updateRms(RmsWindow& window, float rms)
{
    // The ring must reach the window length before it is indexed, since writeIndex runs from 0 to
    // length - 1.
    if (window.squares.size() < static_cast<std::size_t>(window.length))
        window.squares.resize(static_cast<std::size_t>(window.length), 0.0f);
    window.squares[static_cast<std::size_t>(window.writeIndex)] = rms * rms;
    window.writeIndex = (window.writeIndex + 1) % window.length;
    double sum = 0.0;
    for (std::int32_t i = 0; i < window.length; ++i)
        sum += window.squares[static_cast<std::size_t>(i)];
    // Written as a negation so that NaN also ends at the floor.
    if (!(sum > 0.0))
        return kLevelFloor;
    return toDecibels(static_cast<float>(std::sqrt(sum / window.length)));
}

float MoviePlayer::toDecibels(float linear)
{
    // The logarithm has no finite value for 0 or below, and NaN fails the comparison too, so these
    // give the floor. Otherwise 1.0 is 0 dB and 0.5 about -6 dB, before the clamp.
    if (!(linear > 0.0f))
        return kLevelFloor;
    return std::clamp(20.0f * std::log10(linear), kLevelFloor, kLevelCeiling);
}

// Gives linear values; the caller converts them to decibels. A channel without data or samples
// reports 0 for both.
void MoviePlayer::measureBlock(const Media::AudioBuffer& audio, float peakLinear[2], float rmsLinear[2])
{
    const std::uint32_t count = audio.samples;
    for (std::uint32_t channel = 0; channel < 2; ++channel) {
        peakLinear[channel] = 0.0f;
        rmsLinear[channel] = 0.0f;
        // The second channel of a mono block is its first again.
        const float* data = audio.getChannelData(audio.channels >= 2 ? channel : 0);
        if (!data || count == 0)
            continue;
        float peak = 0.0f;
        // Summed in double, so that small squares are not lost when a long block is added up.
        double sum = 0.0;
        for (std::uint32_t i = 0; i < count; ++i) {
            peak = std::max(peak, data[i]);
            sum += static_cast<double>(data[i]) * data[i];
        }
        peakLinear[channel] = peak;
        rmsLinear[channel] = sum > 0.0 ? static_cast<float>(std::sqrt(sum / count)) : 0.0f;
    }
}

// Called on the worker thread for each block. With the meter hidden it returns before any state
// moves, so no records pile up.
void MoviePlayer::measureLevel(std::int32_t frame, const Media::AudioBuffer& audio)
{
    if (visibleLevelMeter == 0)
        return;
    float peakLinear[2];
    float rmsLinear[2];
    measureBlock(audio, peakLinear, rmsLinear);

    std::lock_guard lock(levelMutex_);
    LevelRecord record;
    record.frame = frame;
    ChannelLevel* sides[2] = {&record.left, &record.right};
    for (int channel = 0; channel < 2; ++channel) {
        PeakState& state = peaks_[channel];
        const float peakDb = toDecibels(peakLinear[channel]);
        // Rises at once and falls slowly. From -10 dB with a fall of 2 per block, a block at -20
        // gives -12, while one at -6 gives -6.
        state.fallingPeak = std::max(state.fallingPeak - state.fallPerBlock, peakDb);
        // The held peak is replaced when it is beaten or its time is over. Held since frame 100
        // for 90 frames, it survives frame 190 and is renewed at 191 with the falling peak of that
        // moment.
        if (frame - state.holdFrames > state.heldFrame || state.fallingPeak > state.heldPeak) {
            state.heldPeak = state.fallingPeak;
            state.heldFrame = frame;
        }
        sides[channel]->peak = state.fallingPeak;
        sides[channel]->rms = updateRms(rms_[channel], rmsLinear[channel]);
        sides[channel]->heldPeak = state.heldPeak;
    }
    // Blocks are measured before they are heard, so each record carries its frame number.
    levels_.push_back(record);
}

} // namespace Render
