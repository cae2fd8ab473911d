#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

// The stream codecs the editor names itself. Anything else a file may carry is
// still found by its fourcc or format tag and reported as Other.
enum class CodecId {
    Other,
    MJpeg,
    PcmU8,
    PcmS16Le,
    PcmS24Le,
    PcmS32Le,
    PcmF32Le,
    PcmF64Le,
    AdpcmMs,
    AdpcmImaWav,
};

// A decoder found in the codec library.
struct DecoderInfo {
    CodecId id = CodecId::Other;
    // The codec library's own number for the codec; only the platform layer
    // gives it meaning.
    int nativeId = 0;
    // The decoder's short name, e.g. "mjpeg" or "adpcm_ms".
    std::string name;
};

struct VideoFrameSize {
    int width = 0;
    int height = 0;
};

// Finds the FFmpeg decoder for a stream of an AVI or WAV file. The editor
// parses those containers itself; only the RIFF tag tables of libavformat are
// used to turn a video fourcc or a WAVE format tag into a codec. Lookups that
// find nothing return no value; decoding failures throw std::runtime_error.
class CodecCatalog {
public:
    CodecCatalog() = delete;

    // The decoder of one of our codec ids (none for Other).
    static std::optional<DecoderInfo> findByCodecId(CodecId id);

    // A video fourcc as its four bytes stand in the file ("MJPG"); letter case
    // is ignored when there is no exact match. Not four bytes: no value.
    static std::optional<DecoderInfo> findByFourcc(std::string_view fourcc);
    // The same, from the 32-bit value read little-endian from the file.
    static std::optional<DecoderInfo> findByFourcc(std::uint32_t fourcc);

    // A WAVE format tag (1 PCM, 2 ADPCM MS, 3 IEEE float, 0x11 IMA ADPCM...).
    // For PCM and IEEE float the sample width picks the codec (8-bit PCM is
    // unsigned, wider PCM signed little-endian); bitsPerSample 0 takes the
    // table's default (16-bit PCM, 32-bit float).
    static std::optional<DecoderInfo> findByFormatTag(std::uint16_t formatTag, int bitsPerSample = 0);

    // Decodes one compressed video frame on its own with the decoder and
    // returns the size of the picture, proving the decoder can read the
    // stream. Throws when the decoder refuses the data.
    static VideoFrameSize decodeFrameSize(const DecoderInfo& decoder, const std::uint8_t* data, std::size_t sizeBytes);
};

} // namespace Platform
