/*
 * Turns a codec id, a video fourcc or a WAVE format tag into an AVCodecID and asks libavcodec
 * whether it has a decoder for it. A lookup that finds a codec goes through describeDecoder, so a
 * known tag without a decoder gives the same empty result as an unknown tag. The DecoderInfo
 * carries the AVCodecID as a plain int, which decodeFrameSize casts back to find the decoder
 * again. decodeFrameSize then runs one packet through a fresh context and throws at the first step
 * that fails.
 */
#include "platform/CodecCatalog.h"
#include "platform/CodecHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <fmt/format.h>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Platform {

namespace {

// The one place this file builds its failures, so the throw sites switch to the
// system's exception builders in one step.
[[noreturn]] void throwCodecCallFailed(const char* call, const char* place, const std::string& detail)
{
    throw std::runtime_error(fmt::format("{}: {} failed: {}", place, call, detail));
}

std::string errorText(int code)
{
    // av_strerror writes a generic text even for a code it does not know, so its result need not
    // be checked.
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(code, text.data(), text.size());
    return text.data();
}

struct CodecPair {
    CodecId id;
    AVCodecID native;
};

// Read in both directions: findByCodecId goes from id to native, toCodecId from native to id.
// Other has no row, which is why asking for it finds nothing.
constexpr std::array<CodecPair, 9> codecPairs{{
    {CodecId::MJpeg, AV_CODEC_ID_MJPEG},
    {CodecId::PcmU8, AV_CODEC_ID_PCM_U8},
    {CodecId::PcmS16Le, AV_CODEC_ID_PCM_S16LE},
    {CodecId::PcmS24Le, AV_CODEC_ID_PCM_S24LE},
    {CodecId::PcmS32Le, AV_CODEC_ID_PCM_S32LE},
    {CodecId::PcmF32Le, AV_CODEC_ID_PCM_F32LE},
    {CodecId::PcmF64Le, AV_CODEC_ID_PCM_F64LE},
    {CodecId::AdpcmMs, AV_CODEC_ID_ADPCM_MS},
    {CodecId::AdpcmImaWav, AV_CODEC_ID_ADPCM_IMA_WAV},
}};

CodecId toCodecId(AVCodecID native)
{
    for (const CodecPair& pair : codecPairs) {
        if (pair.native == native)
            return pair.id;
    }
    return CodecId::Other;
}

std::optional<DecoderInfo> describeDecoder(AVCodecID native)
{
    // av_codec_get_id and pcmBySampleWidth both report "no codec" as AV_CODEC_ID_NONE; here that
    // becomes an empty result.
    if (native == AV_CODEC_ID_NONE)
        return std::nullopt;
    const AVCodec* codec = avcodec_find_decoder(native);
    if (codec == nullptr)
        return std::nullopt;
    // A codec without a row in codecPairs is still described, with id Other; nativeId is then what
    // tells it apart.
    return DecoderInfo{toCodecId(native), static_cast<int>(native), codec->name};
}

// The WAV demuxer's rule: the table gives 16-bit PCM and 32-bit float for the
// plain tags; the sample width, rounded up to whole bytes, picks the real one.
AVCodecID pcmBySampleWidth(AVCodecID tableId, int bitsPerSample)
{
    if (bitsPerSample <= 0)
        return tableId;
    // Rounding up: 12 bits give (12 + 7) / 8 = 2 bytes, 20 bits give 3.
    const int bytes = (bitsPerSample + 7) / 8;
    if (tableId == AV_CODEC_ID_PCM_S16LE) {
        switch (bytes) {
        case 1:
            return AV_CODEC_ID_PCM_U8;
        case 2:
            return AV_CODEC_ID_PCM_S16LE;
        case 3:
            return AV_CODEC_ID_PCM_S24LE;
        case 4:
            return AV_CODEC_ID_PCM_S32LE;
        default:
            // A width with no PCM codec, such as 40 bits (5 bytes), ends as an empty lookup
            // instead of the table's 16-bit default.
            return AV_CODEC_ID_NONE;
        }
    }
    if (tableId == AV_CODEC_ID_PCM_F32LE) {
        switch (bytes) {
        case 4:
            return AV_CODEC_ID_PCM_F32LE;
        case 8:
            return AV_CODEC_ID_PCM_F64LE;
        default:
            return AV_CODEC_ID_NONE;
        }
    }
    // Other formats, ADPCM among them, keep the table's codec whatever the sample width.
    return tableId;
}

} // namespace

std::optional<DecoderInfo> CodecCatalog::findByCodecId(CodecId id)
{
    for (const CodecPair& pair : codecPairs) {
        if (pair.id == id)
            return describeDecoder(pair.native);
    }
    return std::nullopt;
}

std::optional<DecoderInfo> CodecCatalog::findByFourcc(std::string_view fourcc)
{
    if (fourcc.size() != 4)
        return std::nullopt;
    // RIFF stores the four characters in file order: the first is the low byte.
    std::uint32_t value = 0;
    // "MJPG" (4D 4A 50 47) becomes 0x47504A4D. The cast to unsigned char keeps bytes from 0x80 up
    // from sign-extending over the higher ones.
    for (std::size_t index = 0; index < 4; ++index)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(fourcc[index])) << (8 * index);
    return findByFourcc(value);
}

std::optional<DecoderInfo> CodecCatalog::findByFourcc(std::uint32_t fourcc)
{
    // av_codec_get_id walks a list of tables that must end with a null pointer.
    const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
    return describeDecoder(av_codec_get_id(tables, fourcc));
}

std::optional<DecoderInfo> CodecCatalog::findByFormatTag(std::uint16_t formatTag, int bitsPerSample)
{
    const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
    // Tag 1 with 24 bits: the table says PCM_S16LE, 3 bytes make it PCM_S24LE.
    return describeDecoder(pcmBySampleWidth(av_codec_get_id(tables, formatTag), bitsPerSample));
}

VideoFrameSize CodecCatalog::decodeFrameSize(const DecoderInfo& decoder, const std::uint8_t* data,
                                             std::size_t sizeBytes)
{
    constexpr const char* place = "Platform::CodecCatalog::decodeFrameSize";
    const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(decoder.nativeId));
    if (codec == nullptr || codec->type != AVMEDIA_TYPE_VIDEO)
        throwCodecCallFailed("avcodec_find_decoder", place, fmt::format("no video decoder \"{}\"", decoder.name));
    // av_new_packet takes an int, so the size is bounded before the cast below.
    if (data == nullptr || sizeBytes == 0 || sizeBytes > static_cast<std::size_t>(INT32_MAX))
        throwCodecCallFailed("avcodec_send_packet", place, "no frame data");

    CodecHandles::Context context(avcodec_alloc_context3(codec));
    CodecHandles::Packet packet(av_packet_alloc());
    CodecHandles::Frame frame(av_frame_alloc());
    if (!context || !packet || !frame)
        throwCodecCallFailed("avcodec_alloc_context3", place, "out of memory");

    // Nothing from the container is set on the context, so the size has to come from the frame
    // data itself.
    if (const int result = avcodec_open2(context.get(), codec, nullptr); result < 0)
        throwCodecCallFailed("avcodec_open2", place, errorText(result));

    // Decoders read a few bytes past the end: the packet gets zeroed padding.
    if (const int result = av_new_packet(packet.get(), static_cast<int>(sizeBytes)); result < 0)
        throwCodecCallFailed("av_new_packet", place, errorText(result));
    // Just sizeBytes are copied, which leaves the padding behind them zeroed.
    std::memcpy(packet->data, data, sizeBytes);
    packet->flags |= AV_PKT_FLAG_KEY;

    if (const int result = avcodec_send_packet(context.get(), packet.get()); result < 0)
        throwCodecCallFailed("avcodec_send_packet", place, errorText(result));
    // Draining hands out a frame a decoder with delay still holds.
    if (const int result = avcodec_send_packet(context.get(), nullptr); result < 0)
        throwCodecCallFailed("avcodec_send_packet", place, errorText(result));
    // A decoder that accepted the data but made no picture returns a negative code here too, so
    // that also throws.
    if (const int result = avcodec_receive_frame(context.get(), frame.get()); result < 0)
        throwCodecCallFailed("avcodec_receive_frame", place, errorText(result));

    return VideoFrameSize{frame->width, frame->height};
}

} // namespace Platform
