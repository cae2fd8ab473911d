#pragma once

// Turns a compressed audio stream of an AVI or WAV file (any format other than
// integer PCM and IEEE float) into 16-bit interleaved PCM with the stream's
// channel count and rate. A reader fills `format` with the stream's wave
// format record, calls initialize, pours compressed bytes into the source
// buffer (insertSourceData, or directly behind `sourceLength`), calls decode
// and takes `producedBytes` of PCM from the start of the destination buffer.
// Block codecs (ADPCM, µ-law...) convert only whole source blocks; the
// unconsumed rest moves to the start of the source buffer. Codecs with frames
// of their own (MPEG audio) take every byte and keep a partial frame inside
// until the next decode. One reader uses it on one thread at a time.

#include "media/WaveFormat.h"
#include "system/DataBuffer.h"

#include <cstdint>
#include <memory>

namespace Platform {
class AudioStreamDecoder;
}

namespace Media {

class AudioDecompressor {
public:
    AudioDecompressor();
    ~AudioDecompressor();
    AudioDecompressor(const AudioDecompressor&) = delete;
    AudioDecompressor& operator=(const AudioDecompressor&) = delete;

    // Fills the destination format, sizes both buffers to two seconds of PCM
    // and opens the codec of the source format tag. False without a format,
    // for PCM (1) and IEEE float (3), and when no codec takes the stream;
    // nothing is logged and decode then does nothing.
    bool initialize();

    // Appends compressed bytes behind those already in the source buffer.
    // Throws "not enough source buffer." when they do not fit.
    void insertSourceData(const std::uint8_t* bytes, std::uint32_t count);

    // Converts the whole blocks of the source buffer (for framed codecs, all
    // of it), as much as the destination buffer holds. Throws "acmStreamConvert failed." (note
    // "MMRESULT = <codec error>") when the codec fails; the failing block is
    // dropped.
    void decode();

    // Drops the compressed bytes not yet converted, and whatever the codec
    // holds back: the reader continues at another place of the stream.
    void dropSourceData();

    // True when initialize succeeded.
    bool isPrepared() const { return prepared_; }

    // The stream's wave format record with its codec-specific bytes.
    System::DataBuffer format;
    // 16-bit PCM, the source's channels and rate.
    WaveFormat destinationFormat;
    System::DataBuffer sourceBuffer;
    System::DataBuffer destinationBuffer;
    // Compressed bytes waiting at the start of the source buffer.
    std::uint32_t sourceLength = 0;
    // PCM bytes the last decode wrote at the start of the destination buffer.
    std::uint32_t producedBytes = 0;
    // PCM bytes of the last decode not yet taken: a reader takes
    // min(outputBytes, wanted) from offset producedBytes - outputBytes and
    // subtracts what it took.
    std::uint32_t outputBytes = 0;

private:
    std::unique_ptr<Platform::AudioStreamDecoder> decoder_;
    bool prepared_ = false;
};

} // namespace Media
