#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Platform {

// The description of a compressed audio stream as an AVI or WAV file's wave
// format record gives it.
struct AudioStreamFormat {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSecond = 0;
    std::uint32_t averageBytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    // The codec-specific bytes behind the record; copied by open.
    const std::uint8_t* extraBytes = nullptr;
    std::size_t extraSize = 0;
};

struct AudioDecodeResult {
    // Compressed bytes taken from the source: always whole blocks.
    std::size_t consumedBytes = 0;
    // 16-bit interleaved bytes written to the start of the destination.
    std::size_t producedBytes = 0;
    // 0, or the codec library's (negative) error code of the block that failed;
    // that block (for tiny blocks, the group sent with it) counts as consumed.
    int error = 0;
};

// One compressed audio stream decoded to 16-bit interleaved PCM with the
// stream's own channel count and rate. The decoder is found by the WAVE
// format tag through CodecCatalog; libswresample turns its samples into
// 16-bit interleaved ones.
class AudioStreamDecoder {
public:
    AudioStreamDecoder();
    ~AudioStreamDecoder();
    AudioStreamDecoder(const AudioStreamDecoder&) = delete;
    AudioStreamDecoder& operator=(const AudioStreamDecoder&) = delete;

    // Opens the decoder of the format tag. False when the tag has no decoder,
    // the decoder is not an audio one or it refuses the format. Logs nothing.
    bool open(const AudioStreamFormat& format);
    void close();
    bool isOpen() const;

    // Decodes the whole blocks at the start of source, only as many as the
    // destination has room for. Codecs whose frames do not follow the blocks
    // (MPEG audio, AC-3...) go through the codec library's frame splitter,
    // which takes every byte and keeps a partial frame for the next call. Samples of a block whose size the codec
    // library cannot tell in advance and that do not fit are held back and
    // come first at the next call (which then consumes nothing new until
    // they are out).
    AudioDecodeResult decode(const std::uint8_t* source, std::size_t sourceBytes, std::uint8_t* destination,
                             std::size_t destinationBytes);

    // Forgets held-back samples and the decoder's running state: the stream
    // goes on somewhere else.
    void reset();

    // The codec library's text for an error code.
    static std::string errorText(int error);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Platform
