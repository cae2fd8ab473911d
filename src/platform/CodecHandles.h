#pragma once

// Private to the platform layer's codec sources: owners of the FFmpeg objects
// they make, so each is freed on every path.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace Platform::CodecHandles {

struct ContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ParserDeleter {
    void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
};
struct ResamplerDeleter {
    void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};

using Context = std::unique_ptr<AVCodecContext, ContextDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Parser = std::unique_ptr<AVCodecParserContext, ParserDeleter>;
using Resampler = std::unique_ptr<SwrContext, ResamplerDeleter>;

// The decoder of a codec id for one kind of stream, with a fresh context, a
// packet and the frame received into; false when the library has no such
// decoder or runs out of memory.
inline bool makeDecoder(int nativeId, AVMediaType type, Context& context, Packet& packet, Frame& frame)
{
    const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(nativeId));
    if (codec == nullptr || codec->type != type)
        return false;
    context.reset(avcodec_alloc_context3(codec));
    packet.reset(av_packet_alloc());
    frame.reset(av_frame_alloc());
    return context && packet && frame;
}

} // namespace Platform::CodecHandles
