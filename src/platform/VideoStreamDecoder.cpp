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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstddef>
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

// The pitch of a row with room for the scaler's last group of pixels.
std::size_t roomyPitch(VideoPictureFormat format, int width)
{
    return static_cast<std::size_t>((width + kPixelGroup - 1) / kPixelGroup) * kPixelGroup *
           static_cast<std::size_t>(bytesPerPixel(format));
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

// Full-range 4:2:0 pictures (motion JPEG's) become limited-range YUY2 of the
// same size here rather than in the scaler: the change of range keeps the
// scaler off its plain interleaving, on its general road, which took about
// half of a decoding thread's time. The bytes are the ones that road gives
// on x86-64 (a test compares them with ffmpeg's): luma widened to 15 bits,
// moved to the limited range and rounded back; chroma widened and moved
// alike, then filtered down the rows by the scaler's bicubic filter (B = 0,
// C = 0.6) with its 16-bit arithmetic (each product's upper 16 bits, summed
// with 4 and shifted by 3), then clamped.
//
// A 4:2:0 chroma row lies midway between its two luma rows, so the chroma
// of luma row 2k lies a quarter of a chroma row above chroma row k and that
// of row 2k + 1 a quarter below. The filter's taps in 1/4096, as the scaler
// rounds them: the nearest chroma row, the next one on the same side, the
// one on the other side, the one beyond the next.
constexpr int kNearTap = 3572;
constexpr int kSameSideTap = 985;
constexpr int kOtherSideTap = -346;
constexpr int kBeyondTap = -115;

// The rows whose taps reach past the picture take the scaler's own weights,
// from a strip of this many rows at the top and at the bottom; the four
// outermost rows of each strip are the picture's.
constexpr int kEdgeStripRows = 16;
constexpr int kEdgeRows = 4;

inline std::uint8_t limitedLuma(int y)
{
    return static_cast<std::uint8_t>(((((y << 7) * 14071 + 33561947) >> 14) + 64) >> 7);
}

inline int chromaTap(int c, int weight)
{
    const int limited = ((c << 7) * 1799 + 4081085) >> 11;
    return (limited * weight) >> 16;
}

inline std::uint8_t limitedChroma(int c0, int c1, int c2, int c3)
{
    const int sum = (4 + chromaTap(c0, kNearTap) + chromaTap(c1, kSameSideTap) + chromaTap(c2, kOtherSideTap) +
                     chromaTap(c3, kBeyondTap)) >>
                    3;
    return static_cast<std::uint8_t>(std::clamp(sum, 0, 255));
}

#if defined(__SSE2__)
// The same in eight 16-bit lanes. Both formulas fit 16 bits rewritten:
// ((((y << 7) * 14071 + 33561947) >> 14) + 64) >> 7
//     = (109 y + 2048 + ((119 y + 52) >> 7) + 64) >> 7,
// ((c << 7) * 1799 + 4081085) >> 11 = 112 c + ((7 c + 31883) >> 4)
// (the constants' fractions never carry into the floor of an integer).
inline __m128i limitedLuma8(__m128i y)
{
    const __m128i part = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(y, _mm_set1_epi16(119)), _mm_set1_epi16(52)), 7);
    const __m128i whole = _mm_add_epi16(_mm_mullo_epi16(y, _mm_set1_epi16(109)), _mm_set1_epi16(2048 + 64));
    return _mm_srli_epi16(_mm_add_epi16(whole, part), 7);
}

inline __m128i chromaTap8(__m128i c, int weight)
{
    const __m128i part = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(c, _mm_set1_epi16(7)), _mm_set1_epi16(31883)), 4);
    const __m128i limited = _mm_add_epi16(_mm_mullo_epi16(c, _mm_set1_epi16(112)), part);
    return _mm_mulhi_epi16(limited, _mm_set1_epi16(static_cast<short>(weight)));
}

// Sixteen chroma bytes from sixteen of each of the four rows.
inline __m128i limitedChroma16(const std::uint8_t* c0, const std::uint8_t* c1, const std::uint8_t* c2,
                               const std::uint8_t* c3)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i rows[4] = {
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(c0)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(c1)),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(c2)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(c3))};
    const int weights[4] = {kNearTap, kSameSideTap, kOtherSideTap, kBeyondTap};
    __m128i low = _mm_set1_epi16(4);
    __m128i high = low;
    for (int j = 0; j < 4; ++j) {
        low = _mm_add_epi16(low, chromaTap8(_mm_unpacklo_epi8(rows[j], zero), weights[j]));
        high = _mm_add_epi16(high, chromaTap8(_mm_unpackhi_epi8(rows[j], zero), weights[j]));
    }
    // The arithmetic shift keeps the sign; the packing clamps to 0 .. 255.
    return _mm_packus_epi16(_mm_srai_epi16(low, 3), _mm_srai_epi16(high, 3));
}

inline __m128i limitedLuma16(const std::uint8_t* luma)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma));
    return _mm_packus_epi16(limitedLuma8(_mm_unpacklo_epi8(bytes, zero)), limitedLuma8(_mm_unpackhi_epi8(bytes, zero)));
}
#endif

// One YUY2 row of pairs pixel pairs from its luma row and the four chroma
// rows of each plane, nearest first.
void limitedYuy2Row(const std::uint8_t* luma, const std::uint8_t* const u[4], const std::uint8_t* const v[4], int pairs,
                    std::uint8_t* out)
{
    int i = 0;
#if defined(__SSE2__)
    // Sixteen pairs a step: Y0 U Y1 V is the luma bytes interleaved with
    // the chroma bytes interleaved.
    for (; i + 16 <= pairs; i += 16) {
        const __m128i us = limitedChroma16(u[0] + i, u[1] + i, u[2] + i, u[3] + i);
        const __m128i vs = limitedChroma16(v[0] + i, v[1] + i, v[2] + i, v[3] + i);
        const __m128i firstLuma = limitedLuma16(luma + 2 * i);
        const __m128i secondLuma = limitedLuma16(luma + 2 * i + 16);
        const __m128i firstChroma = _mm_unpacklo_epi8(us, vs);
        const __m128i secondChroma = _mm_unpackhi_epi8(us, vs);
        auto* to = reinterpret_cast<__m128i*>(out + 4 * i);
        _mm_storeu_si128(to, _mm_unpacklo_epi8(firstLuma, firstChroma));
        _mm_storeu_si128(to + 1, _mm_unpackhi_epi8(firstLuma, firstChroma));
        _mm_storeu_si128(to + 2, _mm_unpacklo_epi8(secondLuma, secondChroma));
        _mm_storeu_si128(to + 3, _mm_unpackhi_epi8(secondLuma, secondChroma));
    }
#endif
    for (; i < pairs; ++i) {
        out[4 * i] = limitedLuma(luma[2 * i]);
        out[4 * i + 1] = limitedChroma(u[0][i], u[1][i], u[2][i], u[3][i]);
        out[4 * i + 2] = limitedLuma(luma[2 * i + 1]);
        out[4 * i + 3] = limitedChroma(v[0][i], v[1][i], v[2][i], v[3][i]);
    }
}

// Rows first .. end - 1 of the picture, whose four chroma rows all lie
// inside it (rows kEdgeRows .. height - kEdgeRows - 1).
void limitedYuy2Rows(const AVFrame& frame, int first, int end, std::uint8_t* pixels, std::size_t pitch)
{
    const auto row = [&frame](int plane, int index) {
        return frame.data[plane] + static_cast<std::ptrdiff_t>(index) * frame.linesize[plane];
    };
    for (int y = first; y < end; ++y) {
        const int k = y >> 1;
        const int side = (y & 1) != 0 ? 1 : -1;
        const int near = k;
        const int sameSide = k + side;
        const int otherSide = k - side;
        const int beyond = k + 2 * side;
        const std::uint8_t* const u[4] = {row(1, near), row(1, sameSide), row(1, otherSide), row(1, beyond)};
        const std::uint8_t* const v[4] = {row(2, near), row(2, sameSide), row(2, otherSide), row(2, beyond)};
        limitedYuy2Row(row(0, y), u, v, frame.width / 2, pixels + static_cast<std::size_t>(y) * pitch);
    }
}

} // namespace VideoScaling

using VideoScaling::kEdgeRows;
using VideoScaling::kEdgeStripRows;
using VideoScaling::limitedYuy2Rows;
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
    // The scaler of the edge strips of a full-range 4:2:0 picture.
    SwsContext* edgeScaler = nullptr;
    ScalerKey edgeScalerKey;
    std::unique_ptr<std::uint8_t, ScratchDeleter> scratch;
    std::size_t scratchBytes = 0;

    ~Impl()
    {
        sws_freeContext(scaler);
        sws_freeContext(edgeScaler);
    }

    // The scaler held for key, made anew when the held one was made for
    // another; null when none could be made.
    static SwsContext* scalerFor(SwsContext*& held, ScalerKey& heldKey, const ScalerKey& key)
    {
        if (held == nullptr || !(heldKey == key)) {
            sws_freeContext(held);
            held = makeScaler(key);
            heldKey = key;
        }
        return held;
    }

    // A scratch picture of at least bytes; null when none could be had.
    std::uint8_t* scratchOf(std::size_t bytes)
    {
        if (scratchBytes < bytes) {
            scratch.reset(static_cast<std::uint8_t*>(av_malloc(bytes)));
            scratchBytes = scratch ? bytes : 0;
        }
        return scratch.get();
    }

    bool writeLimitedYuy2(const AVFrame& frame, const VideoPictureTarget& target);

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
    if (target.format == VideoPictureFormat::Yuy2 && inputFormat == AV_PIX_FMT_YUV420P && fullRange &&
        target.width == frame->width && target.height == frame->height && target.width % 2 == 0 &&
        target.height % 2 == 0 && target.height >= kEdgeStripRows && !target.bottomUp &&
        target.pitch >= pictureRowBytes(target.format, target.width))
        return impl.writeLimitedYuy2(*frame, target);
    const ScalerKey key{frame->width, frame->height, inputFormat, fullRange, target.width, target.height, outputFormat};
    SwsContext* scaler = Impl::scalerFor(impl.scaler, impl.scalerKey, key);
    if (scaler == nullptr)
        return false;
    const int height = target.height;
    const std::size_t rowBytes = pictureRowBytes(target.format, target.width);
    const std::size_t roomy = roomyPitch(target.format, target.width);
    int written = 0;
    if (target.pitch >= roomy && target.pitch <= INT32_MAX) {
        // A bottom-up picture is written from its last row in memory upwards.
        std::uint8_t* rows[4] = {target.pixels, nullptr, nullptr, nullptr};
        int pitches[4] = {static_cast<int>(target.pitch), 0, 0, 0};
        if (target.bottomUp) {
            rows[0] = target.pixels + (static_cast<std::size_t>(height) - 1) * target.pitch;
            pitches[0] = -pitches[0];
        }
        written = sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, rows, pitches);
    } else if (target.pitch >= rowBytes) {
        if (std::uint8_t* scratch = impl.scratchOf(roomy * static_cast<std::size_t>(height))) {
            std::uint8_t* rows[4] = {scratch, nullptr, nullptr, nullptr};
            int pitches[4] = {static_cast<int>(roomy), 0, 0, 0};
            written = sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, rows, pitches);
            for (int row = 0; row < height && written == height; ++row) {
                const int stored = target.bottomUp ? height - 1 - row : row;
                std::memcpy(target.pixels + static_cast<std::size_t>(stored) * target.pitch,
                            scratch + static_cast<std::size_t>(row) * roomy, rowBytes);
            }
        }
    }
    return written == height;
}

bool VideoStreamDecoder::Impl::writeLimitedYuy2(const AVFrame& frame, const VideoPictureTarget& target)
{
    const ScalerKey key{frame.width, kEdgeStripRows, AV_PIX_FMT_YUV420P, true,
                        frame.width, kEdgeStripRows, AV_PIX_FMT_YUYV422};
    SwsContext* scaler = scalerFor(edgeScaler, edgeScalerKey, key);
    const std::size_t rowBytes = pictureRowBytes(target.format, target.width);
    // Roomy rows, so that the scaler writes every pixel of the strip.
    const std::size_t stripPitch = roomyPitch(target.format, target.width);
    std::uint8_t* strip = scratchOf(stripPitch * kEdgeStripRows);
    if (scaler == nullptr || strip == nullptr)
        return false;
    // The top strip, then the bottom one: the picture's last rows and the
    // chroma rows under them.
    const int height = frame.height;
    for (const bool bottom : {false, true}) {
        const int lumaRow = bottom ? height - kEdgeStripRows : 0;
        const std::uint8_t* planes[4] = {frame.data[0] + static_cast<std::ptrdiff_t>(lumaRow) * frame.linesize[0],
                                         frame.data[1] + static_cast<std::ptrdiff_t>(lumaRow / 2) * frame.linesize[1],
                                         frame.data[2] + static_cast<std::ptrdiff_t>(lumaRow / 2) * frame.linesize[2],
                                         nullptr};
        std::uint8_t* rows[4] = {strip, nullptr, nullptr, nullptr};
        int pitches[4] = {static_cast<int>(stripPitch), 0, 0, 0};
        if (sws_scale(scaler, planes, frame.linesize, 0, kEdgeStripRows, rows, pitches) != kEdgeStripRows)
            return false;
        const int firstKept = bottom ? kEdgeStripRows - kEdgeRows : 0;
        for (int row = 0; row < kEdgeRows; ++row)
            std::memcpy(target.pixels + static_cast<std::size_t>(lumaRow + firstKept + row) * target.pitch,
                        strip + static_cast<std::size_t>(firstKept + row) * stripPitch, rowBytes);
    }
    limitedYuy2Rows(frame, kEdgeRows, height - kEdgeRows, target.pixels, target.pitch);
    return true;
}

} // namespace Platform
