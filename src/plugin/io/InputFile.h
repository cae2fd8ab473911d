#pragma once

// An opened media file as every reader returns it: the description of its
// video and audio streams, and the three operations the input effects and
// caches read media through: one video frame, one second of audio, and the
// frame shown at a time.

#include <cstdint>
#include <memory>

namespace Media {
class AudioBlockBuffer;
class ImageBuffer;
} // namespace Media

namespace Plugin {

class InputPlugin;

class InputFile {
public:
    // Stream flags.
    static constexpr std::uint32_t kVideo = 1;
    static constexpr std::uint32_t kAudio = 2;
    static constexpr std::uint32_t kMultiTrack = 4;
    static constexpr std::uint32_t kTimeToFrame = 8;

    InputFile() = default;
    virtual ~InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // A new image of the frame in the file's pixel format, or null. The base
    // throws "not implement.".
    virtual std::shared_ptr<Media::ImageBuffer> readVideo(std::int32_t frame);
    // One second of audio, samples block × sample rate up to (block + 1) ×
    // sample rate − 1, or null. The base throws "not implement.".
    virtual std::shared_ptr<Media::AudioBlockBuffer> readAudio(std::int32_t block);
    // The frame shown at the time: rate × seconds / scale rounded half away
    // from zero, clamped to 0 .. frame count − 1.
    virtual std::int32_t timeToFrame(double seconds);

    bool hasVideo() const { return (streamFlags & kVideo) != 0; }
    bool hasAudio() const { return (streamFlags & kAudio) != 0; }

    InputPlugin* reader = nullptr; // the reader that opened the file (set by the input service)
    std::uint32_t streamFlags = 0;
    std::int32_t frameCount = 0;
    std::uint32_t pixelFormat = 0; // DXGI format number of the frames
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t rate = 0;
    std::int32_t scale = 0;
    std::int32_t videoTrackCount = 0;
    std::int64_t sampleCount = 0;
    std::uint32_t formatTag = 0; // 1 integer PCM, 3 IEEE float
    std::uint32_t bitsPerSample = 0;
    std::uint32_t channelCount = 0;
    std::uint32_t sampleRate = 0;
    std::int32_t audioTrackCount = 0;
};

} // namespace Plugin
