#include "plugin/io/AviFileInput.h"

#include "media/AudioBlockBuffer.h"
#include "media/Direct3DService.h"
#include "media/ImageBuffer.h"
#include "media/InterleavedAudioBlock.h"
#include "plugin/io/ReaderBytes.h"
#include "system/Exception.h"
#include "system/Log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Plugin {

using Media::RiffFile;
using ReaderBytes::readU16;
using ReaderBytes::readU32;
using ReaderBytes::readU64;

namespace {

constexpr const char* kParsePlace = "Plugin::AviFileInput::FileParse::open";
constexpr std::uint32_t kStreamHeaderBytes = 56;
// A frame side beyond this is refused: no picture of the editor is larger.
constexpr std::int64_t kMaxSide = 16384;
// Index entries are read in batches of this many bytes.
constexpr std::uint32_t kIndexBatchBytes = 1 << 16;
// Decoded pictures kept for a stream with delta frames.
constexpr std::size_t kCachedPictures = 4;
// The leading pictures of a key frame not yet counted, and of one whose run
// cannot start at it.
constexpr std::int8_t kLeadingUnknown = -1;
constexpr std::int8_t kLeadingUnusable = -2;
// At most this many pictures shown before a key frame's own are counted.
constexpr std::size_t kMaxLeadingPictures = 16;

// Stream n's two-character number as the low 16 bits of a chunk id.
std::uint16_t streamNumber(int n)
{
    return static_cast<std::uint16_t>('0' | (('0' + n) & 0xFF) << 8);
}

std::uint32_t upperFourcc(std::uint32_t code)
{
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        std::uint32_t byte = (code >> shift) & 0xFF;
        if (byte >= 'a' && byte <= 'z')
            byte -= 'a' - 'A';
        result |= byte << shift;
    }
    return result;
}

// Reads a chunk's whole data into buffer.
void readChunk(System::File& file, const RiffFile::Chunk& chunk, System::DataBuffer& buffer)
{
    buffer.allocMemory(chunk.size);
    file.seek(chunk.start);
    if (chunk.size > 0)
        file.readBlock(buffer.getData(), chunk.size);
}

} // namespace

bool AviFileInput::isSameFourcc(std::uint32_t a, std::uint32_t b)
{
    const auto normal = [](std::uint32_t code) {
        code = upperFourcc(code);
        if (code == RiffFile::fourcc("DIB ") || code == Media::makeFourCC('\0', 'D', 'I', 'B'))
            return 0u;
        return code;
    };
    return normal(a) == normal(b);
}

AviFileInput::~AviFileInput()
{
    // The decompressors end their conversions and close before the handles.
    videoDecompressor_.reset();
    audioDecompressor_.reset();
}

// ---------------------------------------------------------------------------
// Opening

void AviFileInput::FileParse::open(const std::wstring& path, AviFileInput& input)
{
    file.open(path, System::File::Read);
    fileSize = file.getSize();
    if (!RiffFile::getRiffChunk(file, RiffFile::fourcc("AVI "), riff))
        throw System::makeException(kParsePlace, "AVI chunk not found.", nullptr);
    Media::RiffFile::Chunk cursor = riff.rewound();
    if (!RiffFile::findChunk(file, RiffFile::fourcc("hdrl"), cursor, hdrl))
        throw System::makeException(kParsePlace, "hdrl chunk not found.", nullptr);
    Media::RiffFile::Chunk odml;
    cursor = hdrl.rewound();
    openDml = RiffFile::findChunk(file, RiffFile::fourcc("odml"), cursor, odml);

    cursor = hdrl.rewound();
    Media::RiffFile::Chunk strl;
    for (int n = 0; RiffFile::findChunk(file, RiffFile::fourcc("strl"), cursor, strl); ++n) {
        Media::RiffFile::Chunk inner = strl.rewound();
        Media::RiffFile::Chunk strh;
        if (!RiffFile::findChunk(file, RiffFile::fourcc("strh"), inner, strh) || strh.size < kStreamHeaderBytes)
            continue;
        std::uint8_t header[kStreamHeaderBytes];
        file.seek(strh.start);
        file.readBlock(header, kStreamHeaderBytes);
        const std::uint32_t type = readU32(header);
        if (isSameFourcc(type, RiffFile::fourcc("vids")))
            getVideoStreamHeader(input, strl, header, n);
        else if (isSameFourcc(type, RiffFile::fourcc("auds")))
            getAudioStreamHeader(input, strl, header, n);
    }

    if (!standardIndexOffsets.empty()) {
        readOpenDmlIndexes(input);
    } else {
        cursor = riff.rewound();
        if (!RiffFile::findChunk(file, RiffFile::fourcc("movi"), cursor, movi))
            throw System::makeException(kParsePlace, "movi chunk not found.", nullptr);
        cursor = riff.rewound();
        if (RiffFile::findChunk(file, RiffFile::fourcc("idx1"), cursor, idx1))
            readOldIndex(input);
        else
            scanMovi(input);
    }

    if (input.hasVideo() && static_cast<std::uint64_t>(input.frameCount) > input.videoIndex_.size()) {
        System::Log::info("Plugin::AviFileInput::FileParse::open", "invalid video frame num info.");
        input.frameCount = static_cast<std::int32_t>(input.videoIndex_.size());
    }
    if (input.hasAudio() && input.audioBlockAlign_ != 0) {
        input.audioBlocksInIndex_ = audioTotal_ / input.audioBlockAlign_;
        if (static_cast<std::int64_t>(input.headerLength_) > input.audioBlocksInIndex_)
            System::Log::info("Plugin::AviFileInput::FileParse::open", "invalid audio sample num info.");
    }
}

void AviFileInput::FileParse::getVideoStreamHeader(AviFileInput& input, const Media::RiffFile::Chunk& strl,
                                                   const std::uint8_t* strh, int streamIndex)
{
    Media::RiffFile::Chunk cursor = strl.rewound();
    Media::RiffFile::Chunk strf;
    if (!RiffFile::findChunk(file, RiffFile::fourcc("strf"), cursor, strf))
        return;
    if (strf.size >= 65536) {
        System::Log::info("Plugin::AviFileInput::FileParse::getVideoStreamHeader", "invalid stream format size.");
        return;
    }
    if (strf.size < Media::VideoDecompressor::kBitmapHeaderBytes)
        return;
    System::DataBuffer format;
    readChunk(file, strf, format);
    const std::int64_t biWidth = static_cast<std::int32_t>(readU32(format.getData() + 4));
    const std::int64_t biHeight = static_cast<std::int32_t>(readU32(format.getData() + 8));
    const std::uint32_t scale = readU32(strh + 20);
    const std::uint32_t rate = readU32(strh + 24);
    const std::uint32_t length = readU32(strh + 32);
    // A stream without a frame rate cannot place its frames, and a picture of
    // no or absurd size cannot be allocated: such a stream gives no video.
    const std::int64_t absHeight = biHeight < 0 ? -biHeight : biHeight;
    if (rate == 0 || scale == 0 || rate > INT32_MAX || scale > INT32_MAX || biWidth <= 0 || biWidth > kMaxSide ||
        absHeight == 0 || absHeight > kMaxSide)
        return;

    // The stream that gives a format is the one whose chunks are read.
    videoStream = streamNumber(streamIndex);
    input.videoFormat_.allocMemory(format.getSize());
    std::memcpy(input.videoFormat_.getData(), format.getData(), format.getSize());
    input.width = static_cast<std::int32_t>(biWidth);
    input.height = static_cast<std::int32_t>(absHeight);
    input.rate = static_cast<std::int32_t>(rate);
    input.scale = static_cast<std::int32_t>(scale);
    input.frameCount = static_cast<std::int32_t>(std::min<std::uint32_t>(length, INT32_MAX));
    std::uint32_t handler = readU32(strh + 4);
    if (handler == 0) {
        const std::uint32_t compression = readU32(format.getData() + 16);
        handler = isSameFourcc(compression, 0) ? 0 : compression;
    }
    input.handler_ = handler;
    input.streamFlags |= kVideo;
    if (openDml)
        expectedVideoEntries += readSuperIndex(strl);
}

void AviFileInput::FileParse::getAudioStreamHeader(AviFileInput& input, const Media::RiffFile::Chunk& strl,
                                                   const std::uint8_t* strh, int streamIndex)
{
    Media::RiffFile::Chunk cursor = strl.rewound();
    Media::RiffFile::Chunk strf;
    if (!RiffFile::findChunk(file, RiffFile::fourcc("strf"), cursor, strf))
        return;
    if (strf.size >= 65536) {
        System::Log::info("Plugin::AviFileInput::FileParse::getAudioStreamHeader", "invalid stream format size.");
        return;
    }
    System::DataBuffer format;
    readChunk(file, strf, format);
    Media::WaveFormat wave;
    if (!ReaderBytes::readWaveFormat(format, wave))
        return;
    const std::uint32_t scale = readU32(strh + 20);
    const std::uint32_t rate = readU32(strh + 24);
    const std::uint32_t length = readU32(strh + 32);
    const std::uint32_t sampleSize = readU32(strh + 44);
    // Variable-rate audio (sample size 0) is not offered; a stream without a
    // rate cannot place its blocks.
    if (sampleSize == 0 || rate == 0 || scale == 0 || wave.samplesPerSec == 0)
        return;
    const std::uint32_t blockAlign = wave.blockAlign != 0 ? wave.blockAlign : wave.channels * wave.bitsPerSample / 8;
    if (blockAlign == 0)
        return;

    audioStream = streamNumber(streamIndex);
    input.audioFormat_.allocMemory(format.getSize());
    std::memcpy(input.audioFormat_.getData(), format.getData(), format.getSize());
    input.wave_ = wave;
    input.bitsPerSample = wave.bitsPerSample;
    input.sampleRate = wave.samplesPerSec;
    input.channelCount = wave.channels;
    input.formatTag = wave.formatTag;
    if (static_cast<std::uint64_t>(rate) == static_cast<std::uint64_t>(scale) * wave.samplesPerSec)
        input.sampleCount = length;
    else
        input.sampleCount = static_cast<std::int64_t>(static_cast<double>(length) / rate * scale * wave.samplesPerSec);
    input.audioBlockAlign_ = blockAlign;
    input.headerRate_ = rate;
    input.headerScale_ = scale;
    input.headerLength_ = length;
    input.streamFlags |= kAudio;
    if (openDml)
        expectedAudioEntries += readSuperIndex(strl);
}

std::uint64_t AviFileInput::FileParse::readSuperIndex(const Media::RiffFile::Chunk& strl)
{
    Media::RiffFile::Chunk cursor = strl.rewound();
    Media::RiffFile::Chunk indx;
    if (!RiffFile::findChunk(file, RiffFile::fourcc("indx"), cursor, indx) || indx.size < 24)
        return 0;
    std::uint8_t header[24];
    file.seek(indx.start);
    file.readBlock(header, 24);
    // Only the entries the chunk really holds are read.
    const std::uint32_t entries = std::min<std::uint32_t>(readU32(header + 4), (indx.size - 24) / 16);
    std::uint64_t expected = 0;
    std::uint8_t entry[16];
    for (std::uint32_t i = 0; i < entries; ++i) {
        file.readBlock(entry, 16);
        const std::uint64_t offset = readU64(entry);
        const std::uint32_t size = readU32(entry + 8);
        if (offset >= fileSize)
            continue;
        standardIndexOffsets.push_back(static_cast<std::int64_t>(offset));
        // Only a reservation hint: an entry smaller than its header adds none.
        if (size > 24)
            expected += (size - 24) / 8;
    }
    return expected;
}

void AviFileInput::FileParse::addVideoEntry(AviFileInput& input, std::int64_t offset, std::uint32_t size,
                                            std::uint8_t delta)
{
    // Data beyond the end of the file (a truncated file) is not indexed.
    if (offset < 0 || static_cast<std::uint64_t>(offset) + size > fileSize)
        return;
    input.videoIndex_.push_back({offset, size, delta});
}

void AviFileInput::FileParse::addAudioEntry(AviFileInput& input, std::int64_t offset, std::uint32_t size)
{
    if (offset < 0 || static_cast<std::uint64_t>(offset) + size > fileSize)
        return;
    input.audioIndex_.push_back({audioTotal_, offset, size});
    audioTotal_ += size;
}

void AviFileInput::FileParse::readOpenDmlIndexes(AviFileInput& input)
{
    // Every entry takes 8 bytes of the file, so the file's size bounds any
    // reservation whatever the headers claim.
    const std::uint64_t bound = fileSize / 8;
    if (input.hasVideo())
        input.videoIndex_.reserve(std::min(expectedVideoEntries, bound));
    if (input.hasAudio())
        input.audioIndex_.reserve(std::min(expectedAudioEntries, bound));
    std::vector<std::uint8_t> batch;
    for (const std::int64_t indexOffset : standardIndexOffsets) {
        std::uint8_t header[32];
        if (static_cast<std::uint64_t>(indexOffset) + 32 > fileSize)
            continue;
        file.seek(indexOffset);
        file.readBlock(header, 32);
        const std::uint32_t chunkSize = readU32(header + 4);
        const std::uint16_t number = static_cast<std::uint16_t>(readU32(header + 16) & 0xFFFF);
        const std::uint64_t base = readU64(header + 20);
        const bool video = input.hasVideo() && number == videoStream;
        const bool audio = input.hasAudio() && number == audioStream;
        if (!video && !audio)
            continue;
        // Entries beyond the chunk or the file are not read.
        const std::uint64_t room = std::min<std::uint64_t>(chunkSize < 24 ? 0 : chunkSize - 24,
                                                           fileSize - static_cast<std::uint64_t>(indexOffset) - 32);
        std::uint64_t entries = std::min<std::uint64_t>(readU32(header + 12), room / 8);
        while (entries > 0) {
            const std::uint32_t count =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(entries, kIndexBatchBytes / 8));
            batch.resize(static_cast<std::size_t>(count) * 8);
            file.readBlock(batch.data(), count * 8);
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint8_t* entry = batch.data() + static_cast<std::size_t>(i) * 8;
                const std::int64_t offset = static_cast<std::int64_t>(base + readU32(entry));
                const std::uint32_t size = readU32(entry + 4);
                if (video)
                    addVideoEntry(input, offset, size & 0x7FFFFFFF, static_cast<std::uint8_t>(size >> 31));
                else
                    addAudioEntry(input, offset, size & 0x7FFFFFFF);
            }
            entries -= count;
        }
    }
}

void AviFileInput::FileParse::readOldIndex(AviFileInput& input)
{
    const std::uint32_t entryCount = idx1.size / 16;
    if (input.hasVideo())
        input.videoIndex_.reserve(std::min<std::uint32_t>(static_cast<std::uint32_t>(input.frameCount), entryCount));
    if (input.hasAudio())
        input.audioIndex_.reserve(
            entryCount -
            std::min<std::uint32_t>(static_cast<std::uint32_t>(std::max(input.frameCount, 0)), entryCount));
    std::vector<std::uint8_t> batch;
    std::int64_t base = 0;
    file.seek(idx1.start);
    for (std::uint32_t done = 0; done < entryCount;) {
        const std::uint32_t count = std::min(entryCount - done, kIndexBatchBytes / 16);
        batch.resize(static_cast<std::size_t>(count) * 16);
        file.readBlock(batch.data(), count * 16);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* entry = batch.data() + static_cast<std::size_t>(i) * 16;
            const std::uint32_t id = readU32(entry);
            const std::uint32_t flags = readU32(entry + 4);
            const std::uint32_t offset = readU32(entry + 8);
            const std::uint32_t size = readU32(entry + 12);
            if (done + i == 0) {
                // Offsets are relative to the "movi" list type, or absolute.
                base = offset < movi.start ? movi.start + 4 : 8;
            }
            const std::uint16_t number = static_cast<std::uint16_t>(id & 0xFFFF);
            if (input.hasVideo() && number == videoStream)
                addVideoEntry(input, base + offset, size, (flags & 0x10) != 0 ? 0 : 1);
            else if (input.hasAudio() && number == audioStream)
                addAudioEntry(input, base + offset, size);
        }
        done += count;
    }
}

void AviFileInput::FileParse::scanMovi(AviFileInput& input)
{
    if (input.hasVideo())
        input.videoIndex_.reserve(std::min<std::uint64_t>(static_cast<std::uint64_t>(input.frameCount), movi.size / 8));
    if (input.hasAudio())
        input.audioIndex_.reserve(std::min<std::uint64_t>(static_cast<std::uint64_t>(input.frameCount), movi.size / 8));
    const std::uint32_t videoDb = videoStream | static_cast<std::uint32_t>(RiffFile::fourcc("00db") & 0xFFFF0000);
    const std::uint32_t videoDc = videoStream | static_cast<std::uint32_t>(RiffFile::fourcc("00dc") & 0xFFFF0000);
    const std::uint32_t audioWb = audioStream | static_cast<std::uint32_t>(RiffFile::fourcc("00wb") & 0xFFFF0000);
    const std::int64_t end = std::min<std::int64_t>(movi.end(), static_cast<std::int64_t>(fileSize));
    std::int64_t position = movi.start;
    while (position + 8 <= end) {
        std::uint8_t header[8];
        file.seek(position);
        file.readBlock(header, 8);
        const std::uint32_t id = readU32(header);
        const std::uint32_t size = readU32(header + 4);
        const std::int64_t dataEnd = position + 8 + static_cast<std::int64_t>(size);
        if (dataEnd > end)
            break; // damaged: nothing behind it can be trusted
        if (input.hasVideo() && isSameFourcc(id, videoDb))
            addVideoEntry(input, position + 8, size, 0);
        else if (input.hasVideo() && isSameFourcc(id, videoDc))
            addVideoEntry(input, position + 8, size, 1);
        else if (input.hasAudio() && isSameFourcc(id, audioWb))
            addAudioEntry(input, position + 8, size);
        position = dataEnd + (dataEnd & 1);
    }
}

bool AviFileInput::open(const std::wstring& path)
{
    try {
        {
            FileParse parse;
            parse.open(path, *this);
        }
        if (hasVideo() && (frameCount == 0 || !openVideoDecoder()))
            streamFlags &= ~kVideo;
        if (hasAudio() && !openAudio())
            streamFlags &= ~kAudio;
        if (hasVideo())
            videoFile_.open(path, System::File::Read);
        if (hasAudio())
            audioFile_.open(path, System::File::Read);
    } catch (const std::exception&) {
        // Already logged where it was built; the file cannot be read.
        streamFlags = 0;
    }
    if (!hasVideo() && !hasAudio()) {
        videoFile_.close();
        audioFile_.close();
        videoDecompressor_.reset();
        audioDecompressor_.reset();
        return false;
    }
    return true;
}

bool AviFileInput::openVideoDecoder()
{
    if (videoFormat_.getSize() < Media::VideoDecompressor::kBitmapHeaderBytes)
        return false;
    const std::uint8_t* format = videoFormat_.getData();
    const auto biHeight = static_cast<std::int32_t>(readU32(format + 8));
    const std::uint16_t bitCount = readU16(format + 14);
    const std::uint32_t compression = readU32(format + 16);

    const bool uncompressed = isSameFourcc(handler_, 0);
    if (uncompressed || isSameFourcc(handler_, Media::kFourCCYUY2) || isSameFourcc(handler_, Media::kFourCCPA64) ||
        isSameFourcc(handler_, Media::kFourCCHF64)) {
        outputHeader_ = Media::BitmapInfoHeader{};
        outputHeader_.biWidth = width;
        outputHeader_.biHeight = height;
        outputHeader_.biBitCount = bitCount;
        outputHeader_.biCompression = uncompressed ? 0 : upperFourcc(handler_);
        const std::uint64_t rowBytes = (static_cast<std::uint64_t>(bitCount / 8) * width + 3) / 4 * 4;
        outputHeader_.biSizeImage = static_cast<std::uint32_t>(rowBytes * height);
        // Uncompressed RGB with a negative height is stored top-down.
        topDown_ = uncompressed && biHeight < 0;
        if (uncompressed && bitCount == 32)
            pixelFormat = 87;
        else if (uncompressed && bitCount == 24)
            pixelFormat = 88;
        else if (outputHeader_.biCompression == Media::kFourCCYUY2 && bitCount == 16)
            pixelFormat = 107;
        else if (outputHeader_.biCompression == Media::kFourCCPA64 && bitCount == 64)
            pixelFormat = 11;
        else if (outputHeader_.biCompression == Media::kFourCCHF64 && bitCount == 64)
            pixelFormat = 10;
        else
            return false;
        return outputHeader_.biSizeImage > 0;
    }

    auto decompressor = std::make_unique<Media::VideoDecompressor>();
    decompressor->format.allocMemory(videoFormat_.getSize());
    std::memcpy(decompressor->format.getData(), format, videoFormat_.getSize());
    // The codec of the handler first, then that of the format's compression.
    std::uint8_t* formatCompression = decompressor->format.getData() + 16;
    for (int shift = 0; shift < 32; shift += 8)
        formatCompression[shift / 8] = static_cast<std::uint8_t>(handler_ >> shift);
    if (!decompressor->openCodec()) {
        std::memcpy(formatCompression, format + 16, 4);
        if (compression == handler_ || !decompressor->openCodec())
            return false;
    }
    if (decompressor->begin(Media::VideoDecompressor::kCompressionYuy2, 16))
        pixelFormat = 107;
    else if (decompressor->begin(Media::VideoDecompressor::kCompressionRgb, 32))
        pixelFormat = 87;
    else if (decompressor->begin(Media::VideoDecompressor::kCompressionRgb, 24))
        pixelFormat = 88;
    else
        return false;
    // A picture the decoder writes top-down is turned upright.
    topDown_ = pixelFormat != 107 && decompressor->destinationHeader.height < 0;
    videoDecompressor_ = std::move(decompressor);

    // Streams of key frames only keep the last picture (a frame read again);
    // the others a few, as a step back costs a seek and a run of decoding.
    const bool deltaFrames = std::any_of(videoIndex_.begin(), videoIndex_.end(),
                                         [](const VideoIndexEntry& entry) { return entry.delta != 0; });
    pictureCacheSize_ = deltaFrames ? kCachedPictures : 1;
    if (std::any_of(videoIndex_.begin(), videoIndex_.end(),
                    [](const VideoIndexEntry& entry) { return entry.size == 0; })) {
        emptyChunksBefore_.resize(videoIndex_.size());
        std::int32_t empty = 0;
        for (std::size_t chunk = 0; chunk < videoIndex_.size(); ++chunk) {
            emptyChunksBefore_[chunk] = empty;
            empty += videoIndex_[chunk].size == 0 ? 1 : 0;
        }
    }
    return true;
}

bool AviFileInput::openAudio()
{
    if (sampleCount <= 0)
        return false;
    if (wave_.channels != 1 && wave_.channels != 2) {
        System::Log::info("Plugin::AviFileInput::open", "unsupported audio channel count. (%d)",
                          static_cast<int>(wave_.channels));
        return false;
    }
    if (wave_.samplesPerSec == 0 || wave_.samplesPerSec > ReaderBytes::kMaxSampleRate)
        return false;
    Media::WaveFormat output = wave_;
    if (wave_.formatTag != Media::WaveFormat::formatPcm && wave_.formatTag != Media::WaveFormat::formatIeeeFloat) {
        auto decompressor = std::make_unique<Media::AudioDecompressor>();
        decompressor->format.allocMemory(audioFormat_.getSize());
        std::memcpy(decompressor->format.getData(), audioFormat_.getData(), audioFormat_.getSize());
        if (!decompressor->initialize())
            return false;
        output = decompressor->destinationFormat;
        audioDecompressor_ = std::move(decompressor);
    }
    const bool usable = (output.formatTag == Media::WaveFormat::formatPcm &&
                         (output.bitsPerSample == 16 || output.bitsPerSample == 24)) ||
                        (output.formatTag == Media::WaveFormat::formatIeeeFloat && output.bitsPerSample == 32);
    // One second of the output must fit a block buffer.
    if (!usable || output.samplesPerSec == 0 || output.samplesPerSec > ReaderBytes::kMaxSampleRate) {
        audioDecompressor_.reset();
        return false;
    }
    formatTag = output.formatTag;
    bitsPerSample = output.bitsPerSample;
    channelCount = output.channels;
    sampleRate = output.samplesPerSec;
    wave_ = output;
    return true;
}

// ---------------------------------------------------------------------------
// Video

std::int32_t AviFileInput::keyFrameAtOrBefore(std::int32_t frame) const
{
    while (frame > 0 && videoIndex_[static_cast<std::size_t>(frame)].delta != 0)
        --frame;
    return frame;
}

std::shared_ptr<Media::ImageBuffer> AviFileInput::makeImage(const Media::BitmapInfoHeader& header, const void* bits,
                                                            bool topDown) const
{
    auto image =
        Media::ImageBuffer::create(pixelFormat, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    image->convertFrom(header, bits);
    if (topDown) {
        // The conversion takes RGB rows as bottom-up: swap them back.
        std::vector<std::uint8_t> row(image->pitch);
        for (std::uint32_t top = 0, bottom = image->height - 1; top < bottom; ++top, --bottom) {
            std::memcpy(row.data(), image->getRow(top), image->pitch);
            std::memcpy(image->getRow(top), image->getRow(bottom), image->pitch);
            std::memcpy(image->getRow(bottom), row.data(), image->pitch);
        }
    }
    return image;
}

std::shared_ptr<Media::ImageBuffer> AviFileInput::readVideo(std::int32_t frame)
{
    if (!videoFile_.isOpen() || frameCount <= 0)
        return nullptr;
    std::lock_guard lock(videoMutex_);
    const std::int32_t target = std::clamp(frame, 0, frameCount - 1);

    if (!videoDecompressor_) {
        // Every stored frame is a whole picture. A zero-size chunk (a dropped
        // frame) shows the frame before it.
        std::int32_t source = target;
        while (source > 0 && videoIndex_[static_cast<std::size_t>(source)].size == 0)
            --source;
        const VideoIndexEntry& entry = videoIndex_[static_cast<std::size_t>(source)];
        // A chunk shorter than the picture would leave part of it undefined.
        if (entry.size == 0 || entry.size < outputHeader_.biSizeImage)
            return nullptr;
        lastDecodedFrame_ = target;
        videoReadBuffer_.allocMemory(outputHeader_.biSizeImage);
        videoFile_.seek(entry.offset);
        videoFile_.readBlock(videoReadBuffer_.getData(), outputHeader_.biSizeImage);
        return makeImage(outputHeader_, videoReadBuffer_.getData(), topDown_);
    }

    const Picture picture = pictureOf(target);
    if (!picture)
        return nullptr;
    const Media::VideoDecompressor::BitmapHeader& decoded = videoDecompressor_->destinationHeader;
    if (pixelFormat == Media::DxgiFormat::YUY2 && decoded.compression == Media::VideoDecompressor::kCompressionYuy2 &&
        decoded.width == width && std::abs(decoded.height) == height) {
        // The image's own rows take the picture: no copy through the
        // decompressor's buffer, which then never grows to a picture's size.
        auto image = Media::ImageBuffer::create(pixelFormat, static_cast<std::uint32_t>(width),
                                                static_cast<std::uint32_t>(height));
        writtenPicture_.reset();
        if (!videoDecompressor_->writePictureTo(picture, image->pixels.getData(), image->pitch))
            return nullptr;
        const std::uint64_t rowBytes = image->getRowBytes();
        if (image->pitch > rowBytes)
            for (std::uint32_t row = 0; row < image->height; ++row)
                std::memset(image->getRow(row) + rowBytes, 0, image->pitch - rowBytes);
        lastDecodedFrame_ = target;
        return image;
    }
    if (picture != writtenPicture_) {
        writtenPicture_.reset();
        if (!videoDecompressor_->writePicture(picture))
            return nullptr;
        writtenPicture_ = picture;
    }
    lastDecodedFrame_ = target;
    Media::BitmapInfoHeader header;
    header.biWidth = decoded.width;
    header.biHeight = decoded.height < 0 ? -decoded.height : decoded.height;
    header.biBitCount = decoded.bitCount;
    header.biCompression = decoded.compression;
    header.biSizeImage = decoded.sizeImage;
    return makeImage(header, videoDecompressor_->destinationBuffer.getData(), topDown_);
}

AviFileInput::Picture AviFileInput::pictureOf(std::int32_t frame)
{
    // Learning that the stream reorders restarts the read once: reordering_
    // never goes back.
    while (true) {
        bool restart = false;
        Picture picture = decodeUntil(frame, restart);
        if (!restart)
            return picture;
    }
}

AviFileInput::Picture AviFileInput::decodeUntil(std::int32_t frame, bool& restart)
{
    const auto sizeOf = [this](std::int32_t chunk) { return videoIndex_[static_cast<std::size_t>(chunk)].size; };
    // The display frame whose picture is wanted. While chunks are frames, a
    // zero-size chunk (a dropped frame) shows the picture before it.
    std::int32_t wanted = frame;
    if (!reordering_) {
        while (wanted > 0 && sizeOf(wanted) == 0)
            --wanted;
        if (sizeOf(wanted) == 0)
            return nullptr;
    }
    if (Picture cached = cachedPicture(wanted))
        return cached;

    // Counting starts at the key frame at or before the wanted frame (its
    // first picture is shown there or earlier); with reordering the decoder
    // starts one key frame before it, as the pictures shown before the key
    // frame's own may refer to the frames before it. With a codec that drops
    // just those when started at the key frame, once a run has counted them
    // a run starts at the key frame itself, and its picture comes out first.
    // A wanted frame among them is then counted from the key frame before.
    // Going on from the last read is chosen when it feeds no chunk that the
    // new run would not.
    std::int32_t key = keyFrameAtOrBefore(wanted);
    std::int32_t start = key;
    bool direct = false;
    if (reordering_ && key > 0) {
        const std::int8_t leading = videoDecompressor_->dropsOnlyLeadingPictures()
                                        ? leadingPictures_[static_cast<std::size_t>(key)]
                                        : kLeadingUnusable;
        const std::int32_t keyBefore = keyFrameAtOrBefore(key - 1);
        start = keyBefore;
        if (leading >= 0 && wanted >= firstDisplayFrom(key) + leading) {
            direct = true;
            start = key;
        } else if (leading >= 0 && (keyBefore == 0 || leadingPictures_[static_cast<std::size_t>(keyBefore)] >= 0)) {
            key = keyBefore;
            direct = keyBefore > 0;
        }
    }
    const bool onward = running_ && lastDisplay_ >= 0 && wanted > lastDisplay_ && lastFedChunk_ + 1 >= start;
    if (!onward)
        startRun(start, key, direct);

    // Learns that the stream reorders. Nothing taken in a run from the
    // first chunk has to be counted again: the run goes on counting.
    const auto learnReordering = [&]() {
        reordering_ = true;
        pictureCache_.clear();
        leadingPictures_.assign(videoIndex_.size(), kLeadingUnknown);
        if (runStart_ == 0 && anchorChunk_ == 0 && lastDisplay_ < 0)
            return false;
        running_ = false;
        restart = true;
        return true;
    };

    while (true) {
        while (Picture picture = videoDecompressor_->receivePicture()) {
            // The chunk that held the picture; a picture the codec lost it
            // for is only counted.
            const std::int64_t tag = Media::VideoDecompressor::getTag(picture);
            const bool tagged = tag >= 0 && tag <= INT32_MAX;
            if (!reordering_ && tagged && tag < highestTag_ && learnReordering())
                return nullptr;
            if (tagged)
                highestTag_ = std::max(highestTag_, tag);
            if (directRun_ && tagged) {
                // A run started at its key frame must give the key frame's
                // picture first and none of those shown before it. When the
                // decoder gives them after all, this key frame is reached
                // from the one before from now on.
                const std::int8_t leading = leadingPictures_[static_cast<std::size_t>(anchorChunk_)];
                const bool first = nextDisplay_ < 0;
                if ((first && tag != anchorChunk_) || (tag > anchorChunk_ && tag <= anchorChunk_ + leading)) {
                    leadingPictures_[static_cast<std::size_t>(anchorChunk_)] = kLeadingUnusable;
                    running_ = false;
                    restart = true;
                    return nullptr;
                }
            }
            std::int32_t display = 0;
            if (!reordering_ && tagged) {
                display = static_cast<std::int32_t>(tag);
            } else if (reordering_ && nextDisplay_ >= 0) {
                display = nextDisplay_;
            } else if (reordering_ && tagged && tag >= anchorChunk_) {
                display = firstDisplayFrom(anchorChunk_);
                if (directRun_)
                    display += leadingPictures_[static_cast<std::size_t>(anchorChunk_)];
            } else {
                continue; // before the key frame counted from: its place is unknown
            }
            if (reordering_) {
                nextDisplay_ = display + 1;
                if (tagged) {
                    learnLeadingPictures(static_cast<std::int32_t>(tag), display);
                    if (recentTags_.size() >= kMaxLeadingPictures)
                        recentTags_.erase(recentTags_.begin());
                    recentTags_.push_back({display, tag});
                }
            }
            const Picture before = lastTaken_;
            lastTaken_ = picture;
            lastDisplay_ = display;
            keepPicture(display, picture);
            if (display == wanted)
                return picture;
            if (display > wanted) {
                // Only when chunks are frames: the wanted chunk gave no
                // picture (a not-coded frame), so the one before it shows.
                const Picture shown = before ? before : picture;
                keepPicture(wanted, shown);
                return shown;
            }
        }
        if (!feedNextChunk()) {
            // Nothing more comes out: the frames after the last picture show
            // it.
            return lastTaken_;
        }
        if (!reordering_ && videoDecompressor_->getReorderDelay() > 0 && learnReordering())
            return nullptr;
        if (reordering_ && wanted != frame) {
            // Learnt without a restart: every frame is now a picture of its own.
            wanted = frame;
            if (Picture cached = cachedPicture(wanted))
                return cached;
        }
    }
}

void AviFileInput::startRun(std::int32_t start, std::int32_t key, bool direct)
{
    videoDecompressor_->flush();
    running_ = true;
    runStart_ = start;
    anchorChunk_ = key;
    directRun_ = direct;
    recentTags_.clear();
    lastFedChunk_ = start - 1;
    streamEnded_ = false;
    highestTag_ = -1;
    nextDisplay_ = -1;
    lastDisplay_ = -1;
    lastTaken_.reset();
}

bool AviFileInput::feedNextChunk()
{
    if (streamEnded_)
        return false;
    const auto count = static_cast<std::int32_t>(std::min<std::size_t>(videoIndex_.size(), INT32_MAX));
    std::int32_t next = lastFedChunk_ + 1;
    while (next < count && videoIndex_[static_cast<std::size_t>(next)].size == 0)
        ++next;
    if (next >= count) {
        // The pictures the decoder still holds come out after the end.
        videoDecompressor_->sendFrame(nullptr, 0, false, -1);
        streamEnded_ = true;
        lastFedChunk_ = count;
        return true;
    }
    const VideoIndexEntry& entry = videoIndex_[static_cast<std::size_t>(next)];
    videoReadBuffer_.allocMemory(entry.size);
    videoFile_.seek(entry.offset);
    videoFile_.readBlock(videoReadBuffer_.getData(), entry.size);
    // A chunk the decoder refuses is passed over; the pictures around it
    // still come out.
    videoDecompressor_->sendFrame(videoReadBuffer_.getData(), entry.size, entry.delta != 0, next);
    ++decodedChunks_;
    lastFedChunk_ = next;
    return true;
}

void AviFileInput::learnLeadingPictures(std::int32_t chunk, std::int32_t display)
{
    const auto index = static_cast<std::size_t>(chunk);
    if (chunk <= 0 || index >= leadingPictures_.size() || videoIndex_[index].delta != 0 ||
        leadingPictures_[index] != kLeadingUnknown)
        return;
    std::int8_t& learnt = leadingPictures_[index];
    const std::int32_t leading = display - firstDisplayFrom(chunk);
    if (leading < 0 || leading > static_cast<std::int32_t>(kMaxLeadingPictures)) {
        learnt = kLeadingUnusable;
        return;
    }
    // The pictures shown just before the key frame's must be those of the
    // chunks right after it, so a run started at it knows them by their
    // chunks. Learnt only when this run took them all.
    std::int32_t taken = 0;
    for (const auto& [shown, tag] : recentTags_) {
        if (shown < display - leading || shown >= display)
            continue;
        if (tag <= chunk || tag > chunk + leading) {
            learnt = kLeadingUnusable;
            return;
        }
        ++taken;
    }
    if (taken == leading)
        learnt = static_cast<std::int8_t>(leading);
}

std::int32_t AviFileInput::firstDisplayFrom(std::int32_t key) const
{
    return emptyChunksBefore_.empty() ? key : key - emptyChunksBefore_[static_cast<std::size_t>(key)];
}

AviFileInput::Picture AviFileInput::cachedPicture(std::int32_t display) const
{
    for (const CachedPicture& cached : pictureCache_)
        if (cached.display == display)
            return cached.picture;
    return nullptr;
}

void AviFileInput::keepPicture(std::int32_t display, const Picture& picture)
{
    std::erase_if(pictureCache_, [display](const CachedPicture& cached) { return cached.display == display; });
    if (pictureCache_.size() >= pictureCacheSize_)
        pictureCache_.erase(pictureCache_.begin());
    pictureCache_.push_back({display, picture});
}

// ---------------------------------------------------------------------------
// Audio

std::shared_ptr<Media::AudioBlockBuffer> AviFileInput::readAudio(std::int32_t block)
{
    if (!audioFile_.isOpen())
        return nullptr;
    std::lock_guard lock(audioMutex_);
    Media::InterleavedAudioBlock data;
    data.describe(wave_);
    const std::uint32_t blockBytes = wave_.bitsPerSample / 8 * wave_.channels * wave_.samplesPerSec;
    data.bytes.allocMemory(blockBytes);
    std::memset(data.bytes.getData(), 0, blockBytes);
    std::uint8_t* out = data.bytes.getData();
    std::uint32_t written = 0;

    const std::int64_t blockPosition =
        static_cast<std::int64_t>(headerRate_ / headerScale_) * audioBlockAlign_ * static_cast<std::int64_t>(block);
    Media::AudioDecompressor* decompressor = audioDecompressor_.get();
    std::int64_t offset = 0;
    const auto takeDecoded = [&] {
        const std::uint32_t take = std::min(blockBytes - written, decompressor->outputBytes);
        std::memcpy(out + written,
                    decompressor->destinationBuffer.getData() + decompressor->producedBytes - decompressor->outputBytes,
                    take);
        decompressor->outputBytes -= take;
        written += take;
    };
    if (decompressor == nullptr || block != lastAudioBlock_ + 1) {
        const auto found = std::lower_bound(
            audioIndex_.begin(), audioIndex_.end(), blockPosition,
            [](const AudioIndexEntry& entry, std::int64_t position) { return entry.streamPosition < position; });
        audioEntry_ = found == audioIndex_.begin() ? 0 : static_cast<std::size_t>(found - audioIndex_.begin()) - 1;
        offset = audioEntry_ < audioIndex_.size() ? blockPosition - audioIndex_[audioEntry_].streamPosition : 0;
        if (decompressor != nullptr) {
            decompressor->dropSourceData();
            decompressor->outputBytes = 0;
        }
    } else {
        takeDecoded();
    }
    lastAudioBlock_ = block;

    while (written < blockBytes && audioEntry_ < audioIndex_.size()) {
        const AudioIndexEntry& entry = audioIndex_[audioEntry_++];
        // A block at or past the end of the index reads nothing: silence.
        const std::uint32_t available =
            offset < 0 || offset >= entry.size ? 0 : static_cast<std::uint32_t>(entry.size - offset);
        if (decompressor == nullptr) {
            const std::uint32_t count = std::min(blockBytes - written, available);
            if (count > 0) {
                audioFile_.seek(entry.offset + offset);
                audioFile_.readBlock(out + written, count);
                written += count;
            }
        } else {
            System::DataBuffer& source = decompressor->sourceBuffer;
            if (available > source.getSize() || decompressor->sourceLength > source.getSize() - available)
                throw System::makeException("Media::AudioDecompressor::insertSourceData", "not enough source buffer.",
                                            nullptr);
            if (available > 0) {
                audioFile_.seek(entry.offset + offset);
                audioFile_.readBlock(source.getData() + decompressor->sourceLength, available);
                decompressor->sourceLength += available;
            }
            decompressor->decode();
            takeDecoded();
        }
        offset = 0;
    }
    return std::make_shared<Media::AudioBlockBuffer>(data);
}

} // namespace Plugin
