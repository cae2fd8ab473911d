#include "platform/AudioStreamDecoder.h"

#include "platform/CodecCatalog.h"
#include "platform/CodecHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace Platform {

namespace {

// Blocks smaller than this go to the decoder in groups of about
// kGroupedPacketBytes: codecs with tiny blocks (µ-law's block is one sample
// frame) would otherwise pay the per-packet cost per sample. Larger blocks go
// one to a packet, so a block the decoder refuses is the only one lost.
constexpr std::size_t kSmallBlockBytes = 256;
constexpr std::size_t kGroupedPacketBytes = 4096;

} // namespace

struct AudioStreamDecoder::Impl {
    CodecHandles::Context context;
    CodecHandles::Packet packet;
    // Frames are received into this one: the decoder clears it on "try again".
    CodecHandles::Frame frame;
    CodecHandles::Resampler resampler;
    // The stream's frame splitter, for codecs whose frames are not whole
    // blocks (MPEG audio, AC-3...); null for block codecs.
    CodecHandles::Parser parser;
    // The input the resampler was set up for.
    int resamplerFormat = -1;
    int resamplerRate = 0;
    AVChannelLayout resamplerLayout{};

    int channels = 0;
    std::size_t blockAlign = 1;
    // Output bytes of one block, when the codec library can tell it from the
    // block size alone; else 0.
    std::size_t outputBytesPerBlock = 0;

    std::vector<std::uint8_t> converted;
    // Decoded bytes that did not fit the destination of the last call.
    std::vector<std::uint8_t> heldBack;

    ~Impl() { av_channel_layout_uninit(&resamplerLayout); }

    // Decodes one packet; its samples go to the destination behind `produced`
    // and, where they do not fit, to the held-back bytes. 0 or an error code.
    int decodePacket(const std::uint8_t* data, std::size_t bytes, std::uint8_t* destination,
                     std::size_t destinationBytes, std::size_t& produced)
    {
        // Decoders may read past the end: the packet gets zeroed padding.
        if (const int error = av_new_packet(packet.get(), static_cast<int>(bytes)); error < 0)
            return error;
        std::memcpy(packet->data, data, bytes);
        const int sent = avcodec_send_packet(context.get(), packet.get());
        av_packet_unref(packet.get());
        if (sent < 0)
            return sent;
        // One packet may give several frames (a packet of several blocks).
        for (;;) {
            const int received = avcodec_receive_frame(context.get(), frame.get());
            if (received == AVERROR(EAGAIN))
                return 0;
            if (received < 0)
                return received;
            const int convertedResult = convertFrame();
            av_frame_unref(frame.get());
            if (convertedResult < 0)
                return convertedResult;
            const std::size_t fitting = std::min(destinationBytes - produced, converted.size());
            std::memcpy(destination + produced, converted.data(), fitting);
            produced += fitting;
            heldBack.insert(heldBack.end(), converted.begin() + static_cast<std::ptrdiff_t>(fitting), converted.end());
        }
    }

    // Converts the received frame to 16-bit interleaved bytes in `converted`.
    int convertFrame()
    {
        const AVFrame& input = *frame;
        if (!resampler || resamplerFormat != input.format || resamplerRate != input.sample_rate ||
            av_channel_layout_compare(&resamplerLayout, &input.ch_layout) != 0) {
            AVChannelLayout outputLayout{};
            av_channel_layout_default(&outputLayout, channels);
            SwrContext* made = nullptr;
            // This library version takes the input layout as non-const; it only reads it.
            auto* inputLayout = const_cast<AVChannelLayout*>(&input.ch_layout);
            int result = swr_alloc_set_opts2(&made, &outputLayout, AV_SAMPLE_FMT_S16, input.sample_rate, inputLayout,
                                             static_cast<AVSampleFormat>(input.format), input.sample_rate, 0, nullptr);
            av_channel_layout_uninit(&outputLayout);
            if (result < 0)
                return result;
            resampler.reset(made);
            if ((result = swr_init(made)) < 0) {
                resampler.reset();
                return result;
            }
            resamplerFormat = input.format;
            resamplerRate = input.sample_rate;
            av_channel_layout_uninit(&resamplerLayout);
            av_channel_layout_copy(&resamplerLayout, &input.ch_layout);
        }
        // Same rate in and out: the resampler holds nothing back.
        const int capacity = swr_get_out_samples(resampler.get(), input.nb_samples);
        if (capacity < 0)
            return capacity;
        converted.resize(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(channels) * 2);
        std::uint8_t* outputs[] = {converted.data()};
        const int samples = swr_convert(resampler.get(), outputs, capacity,
                                        const_cast<const std::uint8_t**>(input.extended_data), input.nb_samples);
        if (samples < 0)
            return samples;
        converted.resize(static_cast<std::size_t>(samples) * static_cast<std::size_t>(channels) * 2);
        return 0;
    }
};

AudioStreamDecoder::AudioStreamDecoder() = default;
AudioStreamDecoder::~AudioStreamDecoder() = default;

bool AudioStreamDecoder::open(const AudioStreamFormat& format)
{
    close();
    if (format.channels == 0 || format.samplesPerSecond == 0 || format.samplesPerSecond > INT32_MAX)
        return false;
    const std::optional<DecoderInfo> info = CodecCatalog::findByFormatTag(format.formatTag, format.bitsPerSample);
    if (!info)
        return false;
    auto impl = std::make_unique<Impl>();
    if (!CodecHandles::makeDecoder(info->nativeId, AVMEDIA_TYPE_AUDIO, impl->context, impl->packet, impl->frame))
        return false;

    AVCodecContext& context = *impl->context;
    context.codec_tag = format.formatTag;
    context.sample_rate = static_cast<int>(format.samplesPerSecond);
    av_channel_layout_default(&context.ch_layout, format.channels);
    context.block_align = format.blockAlign;
    context.bits_per_coded_sample = format.bitsPerSample;
    context.bit_rate = static_cast<std::int64_t>(format.averageBytesPerSecond) * 8;
    context.thread_count = 1;
    if (format.extraSize > 0 && format.extraBytes != nullptr) {
        if (format.extraSize > static_cast<std::size_t>(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE)
            return false;
        context.extradata = static_cast<std::uint8_t*>(av_mallocz(format.extraSize + AV_INPUT_BUFFER_PADDING_SIZE));
        if (context.extradata == nullptr)
            return false;
        std::memcpy(context.extradata, format.extraBytes, format.extraSize);
        context.extradata_size = static_cast<int>(format.extraSize);
    }
    if (avcodec_open2(&context, context.codec, nullptr) < 0)
        return false;

    impl->parser.reset(av_parser_init(context.codec_id));
    impl->channels = format.channels;
    impl->blockAlign = std::max<std::size_t>(1, format.blockAlign);
    const int samplesPerBlock = av_get_audio_frame_duration(&context, static_cast<int>(impl->blockAlign));
    if (samplesPerBlock > 0)
        impl->outputBytesPerBlock = static_cast<std::size_t>(samplesPerBlock) * format.channels * 2;
    impl_ = std::move(impl);
    return true;
}

void AudioStreamDecoder::close()
{
    impl_.reset();
}

bool AudioStreamDecoder::isOpen() const
{
    return impl_ != nullptr;
}

void AudioStreamDecoder::reset()
{
    if (!impl_)
        return;
    impl_->heldBack.clear();
    avcodec_flush_buffers(impl_->context.get());
    if (impl_->parser)
        impl_->parser.reset(av_parser_init(impl_->context->codec_id));
}

AudioDecodeResult AudioStreamDecoder::decode(const std::uint8_t* source, std::size_t sourceBytes,
                                             std::uint8_t* destination, std::size_t destinationBytes)
{
    AudioDecodeResult result;
    if (!impl_)
        return result;
    Impl& impl = *impl_;

    // Samples held back by the last call come first.
    if (!impl.heldBack.empty()) {
        const std::size_t count = std::min(impl.heldBack.size(), destinationBytes);
        std::memcpy(destination, impl.heldBack.data(), count);
        impl.heldBack.erase(impl.heldBack.begin(), impl.heldBack.begin() + static_cast<std::ptrdiff_t>(count));
        result.producedBytes = count;
        if (!impl.heldBack.empty())
            return result;
    }

    if (source == nullptr)
        return result;

    if (impl.parser) {
        // The parser finds the frames itself and keeps a partial one: every
        // byte it is given counts as consumed.
        while (result.consumedBytes < sourceBytes && result.producedBytes < destinationBytes) {
            std::uint8_t* frameData = nullptr;
            int frameBytes = 0;
            const std::size_t remaining = std::min<std::size_t>(sourceBytes - result.consumedBytes, INT32_MAX);
            const int used = av_parser_parse2(impl.parser.get(), impl.context.get(), &frameData, &frameBytes,
                                              source + result.consumedBytes, static_cast<int>(remaining),
                                              AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used < 0) {
                result.error = used;
                return result;
            }
            result.consumedBytes += static_cast<std::size_t>(used);
            if (frameBytes > 0) {
                if (const int error = impl.decodePacket(frameData, static_cast<std::size_t>(frameBytes), destination,
                                                        destinationBytes, result.producedBytes);
                    error < 0) {
                    result.error = error;
                    return result;
                }
            } else if (used == 0) {
                break;
            }
        }
        return result;
    }

    std::size_t blocks = sourceBytes / impl.blockAlign;
    if (impl.outputBytesPerBlock > 0)
        blocks = std::min(blocks, (destinationBytes - result.producedBytes) / impl.outputBytesPerBlock);
    const std::size_t blocksPerPacket =
        impl.blockAlign >= kSmallBlockBytes ? 1 : std::max<std::size_t>(1, kGroupedPacketBytes / impl.blockAlign);

    while (blocks > 0 && result.producedBytes < destinationBytes) {
        const std::size_t count = std::min(blocks, blocksPerPacket);
        const std::size_t bytes = count * impl.blockAlign;
        const int error = impl.decodePacket(source + result.consumedBytes, bytes, destination, destinationBytes,
                                            result.producedBytes);
        result.consumedBytes += bytes;
        blocks -= count;
        if (error < 0) {
            result.error = error;
            return result;
        }
    }
    return result;
}

std::string AudioStreamDecoder::errorText(int error)
{
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(error, text.data(), text.size());
    return text.data();
}

} // namespace Platform
