#include "media/XAudio2Service.h"

#include "media/ResultCode.h"
#include "media/WaveFormat.h"
#include "platform/AudioDevice.h"
#include "system/Exception.h"
#include "system/Log.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>
#include <vector>

namespace Media {

namespace {

std::atomic<XAudio2Service*> currentXAudio2Service{nullptr};

constexpr const char* createPlayerPlace = "Media::XAudio2Service::createPlayer";

// The frames the device plays: float stereo.
constexpr std::size_t frameBytes = 2 * sizeof(float);

// A failed device call as the system's exception; the device's own reason
// goes to the log first (INFO, so a missing device stays one WARN line).
[[noreturn]] void throwDeviceFailure(const char* call, const char* place, const std::exception& failure)
{
    System::Log::info(place, "%s", failure.what());
    throw System::makeHResultException(call, place, resultFail);
}

// The device lock while there is an audio system; without one no audio
// thread runs and nothing needs locking.
class QueueLock {
public:
    explicit QueueLock(const std::unique_ptr<Platform::AudioDevice>& device)
    {
        if (device)
            lock_.emplace(*device);
    }

private:
    std::optional<Platform::AudioDevice::Lock> lock_;
};

} // namespace

XAudio2Service::XAudio2Service()
{
    XAudio2Service* expected = nullptr;
    if (!currentXAudio2Service.compare_exchange_strong(expected, this))
        throw System::makeException("Media::XAudio2Service::XAudio2Service", "audio output service already exists",
                                    nullptr);
}

XAudio2Service::~XAudio2Service()
{
    // Stop, clear the queue and close the device, then the audio system goes
    // with device_ and the queue with the object. A failure to stop is
    // logged: it must not escape the destructor and end the program.
    try {
        release();
    } catch (const std::exception& failure) {
        System::Log::warn("Media::XAudio2Service::~XAudio2Service", "%s", failure.what());
    }
    device_.reset();
    XAudio2Service* expected = this;
    currentXAudio2Service.compare_exchange_strong(expected, nullptr);
}

XAudio2Service* XAudio2Service::current()
{
    return currentXAudio2Service.load();
}

bool XAudio2Service::hasPlayer() const
{
    return device_ && device_->isOpen();
}

void XAudio2Service::initialize()
{
    auto device = std::make_unique<Platform::AudioDevice>(
        [this](float* samples, std::size_t frameCount) { return pullFrames(samples, frameCount); });
    try {
        device->initialize();
    } catch (const std::exception& failure) {
        throwDeviceFailure("XAudio2Create", "Media::XAudio2Service::initialize", failure);
    }
    device_ = std::move(device);
}

void XAudio2Service::createPlayer(std::uint32_t samplingRate)
{
    try {
        if (!device_)
            initialize();

        if (hasPlayer()) {
            if (samplingRate == samplingRate_)
                return;
            // The device cannot change its rate in place: it is opened again,
            // paused, and resumed when the service was playing.
            try {
                device_->open(static_cast<int>(samplingRate));
                if (playing_)
                    device_->setPaused(false);
            } catch (const std::exception& failure) {
                throwDeviceFailure("sourceVoice->SetSourceSampleRate", createPlayerPlace, failure);
            }
            samplingRate_ = samplingRate;
            return;
        }

        try {
            device_->open(static_cast<int>(samplingRate));
        } catch (const std::exception& failure) {
            throwDeviceFailure("xaudio2->CreateMasteringVoice", createPlayerPlace, failure);
        }
        // The device must take the frames as the blocks hold them.
        const WaveFormat voiceFormat = WaveFormat::ieeeFloat(2, samplingRate);
        const Platform::AudioFormat& obtained = device_->format();
        if (!obtained.floatSamples || obtained.channels != voiceFormat.channels ||
            obtained.bitsPerSample != voiceFormat.bitsPerSample ||
            obtained.sampleRate != static_cast<int>(voiceFormat.samplesPerSec)) {
            throw System::makeHResultException("xaudio2->CreateSourceVoice", createPlayerPlace, resultInvalidArgument);
        }
        {
            Platform::AudioDevice::Lock lock(*device_);
            gain_ = 1.0f;
        }
        samplingRate_ = samplingRate;
    } catch (const std::exception&) {
        System::Log::warn(createPlayerPlace, "audio player initialize failed.");
        release();
    }
}

void XAudio2Service::release()
{
    stop();
    clearBuffer();
    if (device_)
        device_->close();
    playing_ = false;
    samplingRate_ = 0;
}

void XAudio2Service::play()
{
    if (!hasPlayer() || playing_)
        return;
    playing_ = true;
    System::Log::info("Media::XAudio2Service::play", "start audio player");
    try {
        device_->setPaused(false);
    } catch (const std::exception& failure) {
        throwDeviceFailure("sourceVoice->Start", "Media::XAudio2Service::play", failure);
    }
}

void XAudio2Service::stop()
{
    if (!hasPlayer() || !playing_)
        return;
    playing_ = false;
    System::Log::info("Media::XAudio2Service::stop", "stop audio player");
    try {
        device_->setPaused(true);
    } catch (const std::exception& failure) {
        throwDeviceFailure("sourceVoice->Stop", "Media::XAudio2Service::stop", failure);
    }
}

void XAudio2Service::setVolume(std::int32_t percent)
{
    if (!hasPlayer())
        return;
    Platform::AudioDevice::Lock lock(*device_);
    gain_ = static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f;
}

void XAudio2Service::submitBuffer(System::AlignedBuffer block)
{
    releasePlayedBuffers();
    pushBuffer(std::move(block));
}

void XAudio2Service::pushBuffer(System::AlignedBuffer block)
{
    const std::uint32_t size = block.getSize();
    {
        // The audio thread reads the queue: appending changes its index.
        QueueLock lock(device_);
        queuedBlocks_.push_back(std::move(block));
    }
    queuedBytes_ += size;
}

std::uint32_t XAudio2Service::releasePlayedBuffers()
{
    if (!hasPlayer()) {
        clearBuffer();
        return 0;
    }
    // The played blocks leave the queue under the lock and are freed after it.
    std::vector<System::AlignedBuffer> played;
    std::size_t stillHeld = 0;
    {
        Platform::AudioDevice::Lock lock(*device_);
        for (; playedBlocks_ > 0; --playedBlocks_) {
            queuedBytes_ -= queuedBlocks_.front().getSize();
            played.push_back(std::move(queuedBlocks_.front()));
            queuedBlocks_.pop_front();
        }
        stillHeld = queuedBlocks_.size();
    }
    return static_cast<std::uint32_t>(stillHeld);
}

void XAudio2Service::clearBuffer()
{
    std::deque<System::AlignedBuffer> dropped;
    {
        QueueLock lock(device_);
        dropped.swap(queuedBlocks_);
        playedBlocks_ = 0;
        framesReadOfNextBlock_ = 0;
    }
    queuedBytes_ = 0;
}

std::size_t XAudio2Service::pullFrames(float* samples, std::size_t frameCount)
{
    std::size_t written = 0;
    while (written < frameCount && playedBlocks_ < queuedBlocks_.size()) {
        const System::AlignedBuffer& block = queuedBlocks_[playedBlocks_];
        const std::size_t blockFrames = block.getSize() / frameBytes;
        const std::size_t take = std::min(frameCount - written, blockFrames - framesReadOfNextBlock_);
        const auto* source = reinterpret_cast<const float*>(block.getData()) + 2 * framesReadOfNextBlock_;
        float* target = samples + 2 * written;
        for (std::size_t i = 0; i < 2 * take; ++i)
            target[i] = source[i] * gain_;
        written += take;
        framesReadOfNextBlock_ += take;
        // A block counts as played once its last frame is read (an empty
        // block at once).
        if (framesReadOfNextBlock_ >= blockFrames) {
            ++playedBlocks_;
            framesReadOfNextBlock_ = 0;
        }
    }
    return written;
}

} // namespace Media
