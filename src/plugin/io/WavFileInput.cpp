// The WAV reader's file object: RIFF "WAVE" files.

#include "media/AudioBlockBuffer.h"
#include "media/InterleavedAudioBlock.h"
#include "media/RiffFile.h"
#include "plugin/io/BuiltInReaders.h"
#include "plugin/io/ReaderBytes.h"
#include "system/Exception.h"
#include "system/Log.h"

#include <algorithm>
#include <cstring>

namespace Plugin {

using Media::RiffFile;
using ReaderBytes::readU16;
using ReaderBytes::readU32;

namespace {

constexpr const char* kParsePlace = "Plugin::WaveFileReader::WavFileInput::FileParse::open";
constexpr std::uint16_t kMsAdpcm = 0x0002;
constexpr std::uint16_t kImaAdpcm = 0x0011;

} // namespace

WaveFileReader::WavFileInput::~WavFileInput()
{
    decompressor_.reset();
}

void WaveFileReader::WavFileInput::FileParse::open(const std::wstring& path, WavFileInput& input)
{
    System::File file;
    file.open(path, System::File::Read);
    RiffFile::Chunk riff;
    if (!RiffFile::getRiffChunk(file, RiffFile::fourcc("WAVE"), riff))
        throw System::makeException(kParsePlace, "WAVE chunk not found.", nullptr);
    RiffFile::Chunk cursor = riff.rewound();
    RiffFile::Chunk fmt;
    if (!RiffFile::findChunk(file, RiffFile::fourcc("fmt "), cursor, fmt))
        throw System::makeException(kParsePlace, "fmt chunk not found.", nullptr);
    if (fmt.size >= 65536) {
        System::Log::info(kParsePlace, "invalid wav fmt size.");
        return;
    }
    input.format_.allocMemory(fmt.size);
    file.seek(fmt.start);
    if (fmt.size > 0)
        file.readBlock(input.format_.getData(), fmt.size);

    // "data" may come before "fmt ": it is searched from the start again.
    // A "data" chunk that claims more than the file holds (an interrupted
    // recording, or a file written to a pipe, whose sizes stay placeholders
    // such as 0xFFFFFFFF) is cut to the samples that are there.
    cursor = riff.rewound();
    RiffFile::Chunk data;
    if (!RiffFile::findChunk(file, RiffFile::fourcc("data"), cursor, data, RiffFile::Overrun::CutWanted))
        throw System::makeException(kParsePlace, "data chunk not found.", nullptr);
    std::uint8_t claimed[4];
    file.seek(data.start - 4);
    file.readBlock(claimed, 4);
    const bool dataCut = readU32(claimed) != data.size;
    input.dataOffset_ = data.start;
    input.dataSize_ = data.size;

    // Compressed formats name their length in samples in "fact".
    cursor = riff.rewound();
    RiffFile::Chunk fact;
    if (RiffFile::findChunk(file, RiffFile::fourcc("fact"), cursor, fact) && fact.size >= 4) {
        std::uint8_t length[4];
        file.seek(fact.start);
        file.readBlock(length, 4);
        input.factSamples_ = readU32(length);
    }

    Media::WaveFormat& wave = input.wave_;
    if (!ReaderBytes::readWaveFormat(input.format_, wave))
        return; // a record too short to describe anything: no audio
    input.bitsPerSample = wave.bitsPerSample;
    input.sampleRate = wave.samplesPerSec;
    input.channelCount = wave.channels;
    input.formatTag = wave.formatTag;
    const std::uint32_t frameBytes = static_cast<std::uint32_t>(wave.channels) * wave.bitsPerSample / 8;
    input.blockAlign_ = wave.blockAlign != 0 ? wave.blockAlign : frameBytes;
    input.bytesPerSecond_ = wave.avgBytesPerSec != 0 ? wave.avgBytesPerSec : frameBytes * wave.samplesPerSec;
    if (input.blockAlign_ == 0 || input.bytesPerSecond_ == 0)
        return;
    // Cut data ends in whole blocks: a sample frame (or compressed block)
    // broken off by the end of the file is not played.
    if (dataCut)
        input.dataSize_ -= input.dataSize_ % input.blockAlign_;
    const bool plain =
        wave.formatTag == Media::WaveFormat::formatPcm || wave.formatTag == Media::WaveFormat::formatIeeeFloat;
    if ((wave.formatTag == kMsAdpcm || wave.formatTag == kImaAdpcm) && wave.extraSize >= 2 &&
        input.format_.getSize() >= 20)
        input.samplesPerBlock_ = readU16(input.format_.getData() + 18);

    if (static_cast<std::uint64_t>(input.bytesPerSecond_) ==
        static_cast<std::uint64_t>(input.blockAlign_) * wave.samplesPerSec) {
        input.sampleCount = input.dataSize_ / input.blockAlign_;
    } else if (!plain && input.factSamples_ >= 0) {
        input.sampleCount = input.factSamples_;
        // The length stated for the whole recording, of which only the
        // blocks that are there can play.
        if (dataCut && input.samplesPerBlock_ > 0)
            input.sampleCount = std::min<std::int64_t>(
                input.sampleCount,
                static_cast<std::int64_t>(input.dataSize_ / input.blockAlign_) * input.samplesPerBlock_);
    } else if (!plain && input.samplesPerBlock_ > 0) {
        input.sampleCount = static_cast<std::int64_t>(input.dataSize_ / input.blockAlign_) * input.samplesPerBlock_;
    } else {
        // The data's duration at the stated byte rate.
        input.sampleCount = static_cast<std::int64_t>(static_cast<double>(input.dataSize_) * wave.samplesPerSec /
                                                      input.bytesPerSecond_);
    }
    input.streamFlags |= kAudio;
}

bool WaveFileReader::WavFileInput::open(const std::wstring& path)
{
    try {
        FileParse::open(path, *this);
        if (hasAudio() && sampleCount <= 0)
            streamFlags &= ~kAudio;
        if (hasAudio() && wave_.channels != 1 && wave_.channels != 2) {
            System::Log::info("Plugin::WaveFileReader::WavFileInput::open", "unsupported audio channel count. (%d)",
                              static_cast<int>(wave_.channels));
            streamFlags &= ~kAudio;
        }
        if (!hasAudio())
            return false;
        if (wave_.samplesPerSec == 0 || wave_.samplesPerSec > ReaderBytes::kMaxSampleRate) {
            streamFlags &= ~kAudio;
            return false;
        }
        output_ = wave_;
        if (wave_.formatTag != Media::WaveFormat::formatPcm && wave_.formatTag != Media::WaveFormat::formatIeeeFloat) {
            auto decompressor = std::make_unique<Media::AudioDecompressor>();
            decompressor->format.allocMemory(format_.getSize());
            std::memcpy(decompressor->format.getData(), format_.getData(), format_.getSize());
            if (!decompressor->initialize())
                return false;
            output_ = decompressor->destinationFormat;
            decompressor_ = std::move(decompressor);
        }
        const bool usable = (output_.formatTag == Media::WaveFormat::formatPcm &&
                             (output_.bitsPerSample == 16 || output_.bitsPerSample == 24)) ||
                            (output_.formatTag == Media::WaveFormat::formatIeeeFloat && output_.bitsPerSample == 32);
        // One second of the output must fit a block buffer.
        if (!usable || output_.samplesPerSec == 0 || output_.samplesPerSec > ReaderBytes::kMaxSampleRate) {
            streamFlags &= ~kAudio;
            return false;
        }
        formatTag = output_.formatTag;
        bitsPerSample = output_.bitsPerSample;
        channelCount = output_.channels;
        sampleRate = output_.samplesPerSec;
        file_.open(path, System::File::Read);
        return true;
    } catch (const std::exception&) {
        // Logged where it was built.
        streamFlags = 0;
        return false;
    }
}

std::shared_ptr<Media::AudioBlockBuffer> WaveFileReader::WavFileInput::readAudio(std::int32_t block)
{
    if (!file_.isOpen())
        return nullptr;
    std::lock_guard lock(mutex_);
    Media::InterleavedAudioBlock data;
    data.describe(output_);
    const std::uint32_t blockBytes = output_.bitsPerSample / 8 * output_.channels * output_.samplesPerSec;
    data.bytes.allocMemory(blockBytes);
    std::memset(data.bytes.getData(), 0, blockBytes);
    std::uint8_t* out = data.bytes.getData();
    const std::int64_t firstSample = static_cast<std::int64_t>(block) * output_.samplesPerSec;

    if (!decompressor_) {
        // Whole sample frames from the block's first one; the rest is silence.
        const std::int64_t start = firstSample * blockAlign_;
        if (block >= 0 && start < dataSize_) {
            const auto count = static_cast<std::uint32_t>(
                std::min<std::int64_t>(blockBytes, static_cast<std::int64_t>(dataSize_) - start));
            file_.seek(dataOffset_ + start);
            file_.readBlock(out, count);
        }
        return std::make_shared<Media::AudioBlockBuffer>(data);
    }

    Media::AudioDecompressor& decompressor = *decompressor_;
    std::uint32_t written = 0;
    // Decoded bytes before the block's first sample that are still to be
    // dropped (a seek starts at the beginning of a compressed block).
    std::uint64_t skipBytes = 0;
    const auto takeDecoded = [&] {
        const std::uint32_t skipped =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(skipBytes, decompressor.outputBytes));
        decompressor.outputBytes -= skipped;
        skipBytes -= skipped;
        const std::uint32_t take = std::min(blockBytes - written, decompressor.outputBytes);
        std::memcpy(out + written,
                    decompressor.destinationBuffer.getData() + decompressor.producedBytes - decompressor.outputBytes,
                    take);
        decompressor.outputBytes -= take;
        written += take;
    };
    if (block == lastBlock_ + 1) {
        takeDecoded();
    } else {
        decompressor.dropSourceData();
        decompressor.outputBytes = 0;
        if (block < 0) {
            sourcePosition_ = dataSize_;
        } else if (samplesPerBlock_ > 0) {
            const std::int64_t compressedBlock = firstSample / samplesPerBlock_;
            const std::int64_t start = compressedBlock * blockAlign_;
            sourcePosition_ = static_cast<std::uint32_t>(std::min<std::int64_t>(start, dataSize_));
            skipBytes =
                static_cast<std::uint64_t>(firstSample - compressedBlock * samplesPerBlock_) * output_.blockAlign;
        } else {
            // Without a block size in samples the byte rate places the block,
            // at the start of a compressed block.
            const std::int64_t start = static_cast<std::int64_t>(bytesPerSecond_) * block / blockAlign_ * blockAlign_;
            sourcePosition_ = static_cast<std::uint32_t>(std::min<std::int64_t>(start, dataSize_));
        }
    }
    lastBlock_ = block;

    System::DataBuffer& source = decompressor.sourceBuffer;
    while (written < blockBytes) {
        // Spans of about one second of the stored data, in whole blocks, no
        // larger than the room left in the source buffer.
        const std::uint32_t room = source.getSize() - std::min(decompressor.sourceLength, source.getSize());
        std::uint32_t span = std::max<std::uint32_t>(bytesPerSecond_, 4096);
        span = std::min(span, room);
        if (span >= blockAlign_)
            span -= span % blockAlign_;
        span = std::min(span, dataSize_ - sourcePosition_);
        if (span == 0)
            break;
        file_.seek(dataOffset_ + sourcePosition_);
        file_.readBlock(source.getData() + decompressor.sourceLength, span);
        decompressor.sourceLength += span;
        sourcePosition_ += span;
        decompressor.decode();
        takeDecoded();
    }
    // What is left of the stored data after the last span goes through at
    // the next block; the end of the data is silence.
    return std::make_shared<Media::AudioBlockBuffer>(data);
}

} // namespace Plugin
