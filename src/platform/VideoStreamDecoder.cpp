#include "platform/VideoStreamDecoder.h"

#include "platform/CodecCatalog.h"
#include "platform/CodecHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>

namespace Platform {

namespace {

AVPixelFormat toPixelFormat(VideoPictureFormat format)
{
    switch (format) {
    case VideoPictureFormat::Yuy2:
        return AV_PIX_FMT_YUYV422;
    case VideoPictureFormat::Bgra32:
        return AV_PIX_FMT_BGRA;
    case VideoPictureFormat::Bgr24:
        return AV_PIX_FMT_BGR24;
    }
    return AV_PIX_FMT_NONE;
}

// The marker the raw video decoder reads at the end of its extra bytes to turn
// bottom-up rows of uncompressed RGB the right way up.
constexpr char kBottomUpMarker[] = "BottomUp";

constexpr int kScaleFlags = SWS_BICUBIC;

// swscale's vector converters write pixels in groups and leave the tail of a
// row unwritten when the row has no room for a whole group: a picture whose
// pitch lacks that room is converted into a roomy scratch picture first.
constexpr int kPixelGroup = 32;

int bytesPerPixel(VideoPictureFormat format)
{
    switch (format) {
    case VideoPictureFormat::Yuy2:
        return 2;
    case VideoPictureFormat::Bgra32:
        return 4;
    case VideoPictureFormat::Bgr24:
        return 3;
    }
    return 4;
}

// The bytes of one row of the picture; a YUY2 pair holds two pixels.
std::size_t pictureRowBytes(VideoPictureFormat format, int width)
{
    if (format == VideoPictureFormat::Yuy2)
        return static_cast<std::size_t>(width + 1) / 2 * 4;
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel(format));
}

// The JPEG formats are the plain ones at full range. swscale takes the range
// as a separate setting (and warns about the JPEG names).
AVPixelFormat withoutJpegRange(AVPixelFormat format, bool& fullRange)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        fullRange = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        fullRange = true;
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        fullRange = true;
        return AV_PIX_FMT_YUV411P;
    default:
        return format;
    }
}

} // namespace

// The scaler's key and the scratch owner are members of the decoder's state,
// so they live in a named namespace.
namespace VideoScaling {

// What a scaler is made for.
struct ScalerKey {
    int width = 0;
    int height = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    bool fullRange = false;
    int outputWidth = 0;
    int outputHeight = 0;
    AVPixelFormat outputFormat = AV_PIX_FMT_NONE;

    bool operator==(const ScalerKey&) const = default;
};

// The ranges are set before the scaler is initialised: it picks its
// converter then (a range change afterwards would not reach an unscaled
// YUV-to-YUY2 copy). RGB out is full range, YUY2 out limited.
SwsContext* makeScaler(const ScalerKey& key)
{
    SwsContext* scaler = sws_alloc_context();
    if (scaler == nullptr)
        return nullptr;
    av_opt_set_int(scaler, "srcw", key.width, 0);
    av_opt_set_int(scaler, "srch", key.height, 0);
    av_opt_set_int(scaler, "src_format", key.format, 0);
    av_opt_set_int(scaler, "src_range", key.fullRange ? 1 : 0, 0);
    av_opt_set_int(scaler, "dstw", key.outputWidth, 0);
    av_opt_set_int(scaler, "dsth", key.outputHeight, 0);
    av_opt_set_int(scaler, "dst_format", key.outputFormat, 0);
    av_opt_set_int(scaler, "dst_range", key.outputFormat == AV_PIX_FMT_YUYV422 ? 0 : 1, 0);
    av_opt_set_int(scaler, "sws_flags", kScaleFlags, 0);
    if (sws_init_context(scaler, nullptr, nullptr) < 0) {
        sws_freeContext(scaler);
        return nullptr;
    }
    return scaler;
}

struct ScratchDeleter {
    void operator()(std::uint8_t* bytes) const { av_free(bytes); }
};

} // namespace VideoScaling

using VideoScaling::makeScaler;
using VideoScaling::ScalerKey;
using VideoScaling::ScratchDeleter;

struct BitstreamFilterDeleter {
    void operator()(AVBSFContext* filter) const { av_bsf_free(&filter); }
};

struct VideoPicture::Held {
    CodecHandles::Frame frame;
};

VideoPicture::VideoPicture(std::unique_ptr<Held> held, std::int64_t tag) : held_(std::move(held)), tag_(tag) {}
VideoPicture::~VideoPicture() = default;

struct VideoStreamDecoder::Impl {
    CodecHandles::Context context;
    CodecHandles::Packet packet;
    // Frames are received into this one: the decoder clears it on "try again".
    CodecHandles::Frame frame;
    // The B-frame unpacking of MPEG-4 part 2 streams; none for other codecs.
    std::unique_ptr<AVBSFContext, BitstreamFilterDeleter> unpack;
    // Packets out of the filter that the decoder has not taken yet (it takes
    // none while a picture waits to be received), and the end of the stream
    // once they are in.
    std::deque<CodecHandles::Packet> waiting;
    bool endWaiting = false;
    bool endSent = false;
    // Kept while the frames and the target keep their sizes and formats.
    SwsContext* scaler = nullptr;
    ScalerKey scalerKey;
    std::unique_ptr<std::uint8_t, ScratchDeleter> scratch;
    std::size_t scratchBytes = 0;

    ~Impl() { sws_freeContext(scaler); }

    // Hands waiting packets, then the end of the stream, to the decoder until
    // it wants no more. False when it refused a packet (which is dropped).
    bool feedDecoder()
    {
        bool accepted = true;
        while (!waiting.empty()) {
            const int sent = avcodec_send_packet(context.get(), waiting.front().get());
            if (sent == AVERROR(EAGAIN))
                return accepted;
            accepted &= sent >= 0;
            waiting.pop_front();
        }
        if (endWaiting && !endSent) {
            const int sent = avcodec_send_packet(context.get(), nullptr);
            if (sent != AVERROR(EAGAIN))
                endSent = true;
        }
        return accepted;
    }

    // Moves what the filter gives into the waiting packets.
    bool takeFiltered()
    {
        while (true) {
            CodecHandles::Packet out(av_packet_alloc());
            if (!out)
                return false;
            const int got = av_bsf_receive_packet(unpack.get(), out.get());
            if (got == AVERROR_EOF) {
                endWaiting = true;
                return true;
            }
            if (got < 0)
                return got == AVERROR(EAGAIN);
            waiting.push_back(std::move(out));
        }
    }
};

namespace {

// The B-frame unpacking filter for the opened context's stream, with the
// codec bytes it sees as the decoder will see them; empty when the library
// lacks it or it refuses the stream (the decoder then unpacks by itself).
std::unique_ptr<AVBSFContext, BitstreamFilterDeleter> makeUnpackFilter(const AVCodecContext& context)
{
    const AVBitStreamFilter* filter = av_bsf_get_by_name("mpeg4_unpack_bframes");
    AVBSFContext* made = nullptr;
    if (filter == nullptr || av_bsf_alloc(filter, &made) < 0)
        return nullptr;
    std::unique_ptr<AVBSFContext, BitstreamFilterDeleter> unpack(made);
    if (avcodec_parameters_from_context(unpack->par_in, &context) < 0 || av_bsf_init(unpack.get()) < 0)
        return nullptr;
    return unpack;
}

} // namespace

VideoStreamDecoder::VideoStreamDecoder() = default;
VideoStreamDecoder::~VideoStreamDecoder() = default;

bool VideoStreamDecoder::open(const VideoStreamFormat& format)
{
    close();
    const std::int64_t width = format.width;
    const std::int64_t height = std::llabs(format.height);
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
        return false;
    const std::optional<DecoderInfo> info = CodecCatalog::findByFourcc(format.compression);
    if (!info)
        return false;
    auto impl = std::make_unique<Impl>();
    if (!CodecHandles::makeDecoder(info->nativeId, AVMEDIA_TYPE_VIDEO, impl->context, impl->packet, impl->frame))
        return false;

    AVCodecContext& context = *impl->context;
    context.codec_tag = format.compression;
    context.width = static_cast<int>(width);
    context.height = static_cast<int>(height);
    context.bits_per_coded_sample = format.bitCount;
    // Decoding on the calling thread: a picture comes out as soon as the
    // frames it needs are in, held back only to put B-frames in order.
    context.thread_count = 1;

    const std::size_t extraSize = format.extraBytes != nullptr ? format.extraSize : 0;
    const bool markBottomUp = format.compression == 0 && format.height > 0;
    const std::size_t allSize = extraSize + (markBottomUp ? sizeof(kBottomUpMarker) : 0);
    if (allSize > 0) {
        if (allSize > 1u << 30)
            return false;
        context.extradata = static_cast<std::uint8_t*>(av_mallocz(allSize + AV_INPUT_BUFFER_PADDING_SIZE));
        if (context.extradata == nullptr)
            return false;
        if (extraSize > 0)
            std::memcpy(context.extradata, format.extraBytes, extraSize);
        if (markBottomUp)
            std::memcpy(context.extradata + extraSize, kBottomUpMarker, sizeof(kBottomUpMarker));
        context.extradata_size = static_cast<int>(allSize);
    }
    if (context.codec_id == AV_CODEC_ID_MPEG4) {
        impl->unpack = makeUnpackFilter(context);
        // The filter marks the stream's codec bytes as no longer packed: the
        // decoder takes them as the filter gives them.
        const AVCodecParameters* unpacked = impl->unpack ? impl->unpack->par_out : nullptr;
        if (unpacked != nullptr && unpacked->extradata_size > 0 && unpacked->extradata != nullptr &&
            unpacked->extradata_size == context.extradata_size)
            std::memcpy(context.extradata, unpacked->extradata, static_cast<std::size_t>(context.extradata_size));
    }
    if (avcodec_open2(&context, context.codec, nullptr) < 0)
        return false;
    impl_ = std::move(impl);
    return true;
}

void VideoStreamDecoder::close()
{
    impl_.reset();
}

bool VideoStreamDecoder::isOpen() const
{
    return impl_ != nullptr;
}

bool VideoStreamDecoder::decode(const std::uint8_t* data, std::size_t sizeBytes, bool keyFrame,
                                const VideoPictureTarget& target)
{
    if (data == nullptr || sizeBytes == 0 || target.pixels == nullptr || target.width <= 0 || target.height <= 0)
        return false;
    std::int64_t tag = 0;
    return send(data, sizeBytes, keyFrame, 0) && receive(target, tag);
}

bool VideoStreamDecoder::send(const std::uint8_t* data, std::size_t sizeBytes, bool keyFrame, std::int64_t tag)
{
    if (!impl_ || sizeBytes > static_cast<std::size_t>(INT32_MAX))
        return false;
    Impl& impl = *impl_;
    if (impl.endWaiting)
        return false; // nothing follows the end of the stream until a flush
    AVPacket* packet = nullptr;
    if (data != nullptr && sizeBytes > 0) {
        // Decoders read a few bytes past the end: the packet gets zeroed
        // padding.
        packet = impl.packet.get();
        if (av_new_packet(packet, static_cast<int>(sizeBytes)) < 0)
            return false;
        std::memcpy(packet->data, data, sizeBytes);
        if (keyFrame)
            packet->flags |= AV_PKT_FLAG_KEY;
        packet->pts = tag;
        packet->dts = tag;
    }
    // With no data this is the end of the stream: the decoder gives up what
    // it holds back once the waiting packets are in.
    if (impl.unpack) {
        const int sent = av_bsf_send_packet(impl.unpack.get(), packet);
        if (packet != nullptr)
            av_packet_unref(packet);
        if (sent < 0 || !impl.takeFiltered())
            return false;
    } else if (packet != nullptr) {
        CodecHandles::Packet waiting(av_packet_alloc());
        if (!waiting) {
            av_packet_unref(packet);
            return false;
        }
        av_packet_move_ref(waiting.get(), packet);
        impl.waiting.push_back(std::move(waiting));
    } else {
        impl.endWaiting = true;
    }
    return impl.feedDecoder();
}

void VideoStreamDecoder::flush()
{
    if (!impl_)
        return;
    Impl& impl = *impl_;
    avcodec_flush_buffers(impl.context.get());
    if (impl.unpack)
        av_bsf_flush(impl.unpack.get());
    impl.waiting.clear();
    impl.endWaiting = false;
    impl.endSent = false;
}

int VideoStreamDecoder::reorderDelay() const
{
    return impl_ ? impl_->context->has_b_frames : 0;
}

bool VideoStreamDecoder::dropsOnlyLeadingPictures() const
{
    return impl_ && impl_->context->codec_id == AV_CODEC_ID_MPEG4;
}

std::shared_ptr<const VideoPicture> VideoStreamDecoder::receivePicture()
{
    if (!impl_)
        return nullptr;
    Impl& impl = *impl_;
    while (true) {
        AVFrame* frame = impl.frame.get();
        const int got = avcodec_receive_frame(impl.context.get(), frame);
        if (got >= 0) {
            auto held = std::make_unique<VideoPicture::Held>();
            held->frame.reset(av_frame_alloc());
            if (!held->frame) {
                av_frame_unref(frame);
                return nullptr;
            }
            av_frame_move_ref(held->frame.get(), frame);
            const AVFrame& picture = *held->frame;
            const std::int64_t tag = picture.pts != AV_NOPTS_VALUE ? picture.pts : picture.pkt_dts;
            return std::shared_ptr<const VideoPicture>(new VideoPicture(std::move(held), tag));
        }
        // The decoder wants more: hand in what waits, if anything does.
        const bool more = !impl.waiting.empty() || (impl.endWaiting && !impl.endSent);
        if (got != AVERROR(EAGAIN) || !more)
            return nullptr;
        const std::size_t waitingBefore = impl.waiting.size();
        const bool endBefore = impl.endSent;
        impl.feedDecoder();
        if (impl.waiting.size() == waitingBefore && impl.endSent == endBefore)
            return nullptr;
    }
}

bool VideoStreamDecoder::receive(const VideoPictureTarget& target, std::int64_t& tag)
{
    if (!impl_ || target.pixels == nullptr || target.width <= 0 || target.height <= 0)
        return false;
    const std::shared_ptr<const VideoPicture> picture = receivePicture();
    if (!picture)
        return false;
    tag = picture->getTag();
    return write(*picture, target);
}

bool VideoStreamDecoder::write(const VideoPicture& picture, const VideoPictureTarget& target)
{
    if (!impl_ || !picture.held_ || !picture.held_->frame || target.pixels == nullptr || target.width <= 0 ||
        target.height <= 0)
        return false;
    Impl& impl = *impl_;
    const AVFrame* frame = picture.held_->frame.get();

    const AVPixelFormat outputFormat = toPixelFormat(target.format);
    bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat inputFormat = withoutJpegRange(static_cast<AVPixelFormat>(frame->format), fullRange);
    const ScalerKey key{frame->width, frame->height, inputFormat, fullRange, target.width, target.height, outputFormat};
    if (impl.scaler == nullptr || !(impl.scalerKey == key)) {
        sws_freeContext(impl.scaler);
        impl.scaler = makeScaler(key);
        impl.scalerKey = key;
    }
    if (impl.scaler == nullptr)
        return false;
    const int height = target.height;
    const std::size_t rowBytes = pictureRowBytes(target.format, target.width);
    const std::size_t roomyPitch = static_cast<std::size_t>((target.width + kPixelGroup - 1) / kPixelGroup) *
                                   kPixelGroup * static_cast<std::size_t>(bytesPerPixel(target.format));
    int written = 0;
    if (target.pitch >= roomyPitch && target.pitch <= INT32_MAX) {
        // A bottom-up picture is written from its last row in memory upwards.
        std::uint8_t* rows[4] = {target.pixels, nullptr, nullptr, nullptr};
        int pitches[4] = {static_cast<int>(target.pitch), 0, 0, 0};
        if (target.bottomUp) {
            rows[0] = target.pixels + (static_cast<std::size_t>(height) - 1) * target.pitch;
            pitches[0] = -pitches[0];
        }
        written = sws_scale(impl.scaler, frame->data, frame->linesize, 0, frame->height, rows, pitches);
    } else if (target.pitch >= rowBytes) {
        const std::size_t scratchBytes = roomyPitch * static_cast<std::size_t>(height);
        if (impl.scratchBytes < scratchBytes) {
            impl.scratch.reset(static_cast<std::uint8_t*>(av_malloc(scratchBytes)));
            impl.scratchBytes = impl.scratch ? scratchBytes : 0;
        }
        if (impl.scratch) {
            std::uint8_t* rows[4] = {impl.scratch.get(), nullptr, nullptr, nullptr};
            int pitches[4] = {static_cast<int>(roomyPitch), 0, 0, 0};
            written = sws_scale(impl.scaler, frame->data, frame->linesize, 0, frame->height, rows, pitches);
            for (int row = 0; row < height && written == height; ++row) {
                const int stored = target.bottomUp ? height - 1 - row : row;
                std::memcpy(target.pixels + static_cast<std::size_t>(stored) * target.pitch,
                            impl.scratch.get() + static_cast<std::size_t>(row) * roomyPitch, rowBytes);
            }
        }
    }
    return written == height;
}

} // namespace Platform
