#pragma once

// The audio output: the one sound device of the process, playing interleaved
// 32-bit float stereo at the scene's sampling rate. It is made empty at
// start-up; the device is opened when playback first asks for it
// (createPlayer), and without a device the service stays silent while video
// playback goes on.
//
// The player submits owned blocks of interleaved float frames; the service
// keeps them in its queue, oldest first, and the device's audio thread reads
// them in place, counting the blocks it has played whole.
// releasePlayedBuffers frees exactly those. The volume is a gain applied as
// the device reads. Every call comes from the main thread.
//
// One service exists at a time; while it does, current() reaches it.

#include "system/AlignedBuffer.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

namespace Platform {
class AudioDevice;
}

namespace Media {

class XAudio2Service {
public:
    // The player submits new blocks only below both limits: 64 blocks, and
    // 10 seconds of 48 kHz float stereo.
    static constexpr std::size_t maxQueuedBuffers = 64;
    static constexpr std::uint32_t maxQueuedBytes = 3840000;

    // Throws when an audio output service exists already.
    XAudio2Service();
    ~XAudio2Service();
    XAudio2Service(const XAudio2Service&) = delete;
    XAudio2Service& operator=(const XAudio2Service&) = delete;

    // The audio output service that exists now, or null.
    static XAudio2Service* current();

    // Opens the device at the rate (starting the audio system on first use).
    // An open device at the same rate is kept; at another rate it is opened
    // again at the new rate, its queue and playing state kept. Never throws: a
    // failure logs WARN "audio player initialize failed." and leaves the
    // service without a device.
    void createPlayer(std::uint32_t samplingRate);
    // Stops, empties the queue and closes the device; the audio system stays.
    void release();

    // Start and stop the device when there is one; each logs its INFO line
    // once per change of state. Stopping keeps the queued blocks.
    void play();
    void stop();

    // Gain = percent clamped to [0, 100] / 100. Nothing without a device.
    void setVolume(std::int32_t percent);

    // Frees the played blocks, then queues the block of interleaved float
    // stereo frames for playback (a partial frame at its end is not played).
    void submitBuffer(System::AlignedBuffer block);
    // Queues the block; the device plays it in order after the others.
    void pushBuffer(System::AlignedBuffer block);
    // Frees the blocks the device has played whole and returns how many it
    // still holds. Without a device the whole queue is freed and 0 returned.
    std::uint32_t releasePlayedBuffers();
    // Drops every queued block, played or not. Callers stop first.
    void clearBuffer();

    std::size_t getQueuedBufferCount() const { return queuedBlocks_.size(); }
    std::uint32_t getQueuedBytes() const { return queuedBytes_; }
    bool isPlaying() const { return playing_; }
    // Whether the device is open (the player's voice exists).
    bool hasPlayer() const;
    std::uint32_t getSamplingRate() const { return samplingRate_; }
    float getVolume() const { return gain_; }

private:
    void initialize();
    // On the audio thread, under the device lock: copies queued frames × gain
    // and returns the frames written.
    std::size_t pullFrames(float* samples, std::size_t frameCount);

    std::deque<System::AlignedBuffer> queuedBlocks_;
    std::uint32_t queuedBytes_ = 0;
    bool playing_ = false;
    // The audio system, made by the first successful initialisation and kept;
    // its open device is the player.
    std::unique_ptr<Platform::AudioDevice> device_;
    std::uint32_t samplingRate_ = 0;

    // Shared with the audio thread, changed only under the device lock: the
    // blocks at the front of the queue played whole, the frames read of the
    // next one, and the gain.
    std::size_t playedBlocks_ = 0;
    std::size_t framesReadOfNextBlock_ = 0;
    float gain_ = 1.0f;
};

} // namespace Media
