/*
 * Writes an export as an AVI file of uncompressed video and PCM sound, and holds the plug-in side
 * that asks for a path and keeps the chosen formats. save() drives the export: writeHeaders() lays
 * down headers with reserved space, the loop appends one video and one audio chunk per frame and
 * notes both in index_, and closeRiffChunk() turns index_ into indexes and patches the final
 * counts into the headers. Once a RIFF chunk reaches riffLimit_, changeRiffChunk() closes it and
 * goes on in an "AVIX" one, which makes the file OpenDML. position_ is the append position the
 * sizes and offsets are computed from.
 */
#include "plugin/io/AviFileSave.h"

#include "cache/CacheService.h"
#include "media/BitmapInfoHeader.h"
#include "system/Exception.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace Plugin {

namespace {

using Media::makeFourCC;

constexpr std::uint32_t kRiff = makeFourCC('R', 'I', 'F', 'F');
constexpr std::uint32_t kList = makeFourCC('L', 'I', 'S', 'T');
constexpr std::uint32_t kJunk = makeFourCC('J', 'U', 'N', 'K');
constexpr std::uint32_t kIndx = makeFourCC('i', 'n', 'd', 'x');
constexpr std::uint32_t kVideoChunk = makeFourCC('0', '0', 'd', 'b');
constexpr std::uint32_t kAudioChunk = makeFourCC('0', '1', 'w', 'b');

constexpr std::uint32_t kAvihSize = 56;
// The frame rectangle at the end of the header is stored as four 32-bit values, which gives 64
// bytes rather than the 56 of the form with 16-bit values.
constexpr std::uint32_t kStrhSize = 64;
// A 24-byte header and 16 bytes for each RIFF chunk: 24 + 16 * 100 = 1624, so 100 entries fit and
// kMaxRiffChunks must not exceed that.
constexpr std::uint32_t kSuperIndexSize = 1624;
// The list type (4), the "dmlh" chunk header (8) and its 248 bytes of data.
constexpr std::uint32_t kOdmlSize = 260;
constexpr std::uint32_t kAlignment = 2048;

// Little-endian fields into a header image.
void putAvi16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value)
{
    // The vector must already reach past the field: indexing neither grows it nor checks the
    // position.
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
void putAvi32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void putAvi64(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

const std::uint8_t* aviZeroBytes(std::uint32_t& available)
{
    // One block shared by all callers and never written to; longer runs of zeros are made by
    // writing it repeatedly.
    static const std::vector<std::uint8_t> zeros(64 * 1024, 0);
    available = static_cast<std::uint32_t>(zeros.size());
    return zeros.data();
}

} // namespace

// ---- the writer ----

AviFileSave::AviFileSave() : OutputPlugin(L"AVIファイル出力", {{L"AVI File (*.avi)", L"*.avi"}}, 5) {}

AviFileSave::~AviFileSave()
{
    // Released first and explicitly, while the configuration, the parameters and the strings they
    // point to still exist, whatever order the members are declared in.
    binding_.reset();
}

std::shared_ptr<OutputFile> AviFileSave::createFile()
{
    std::wstring path;
    if (!Dialog::saveFileDialog(makeSaveRequest(true, true), path))
        return nullptr;
    return createFileForPath(path);
}

std::shared_ptr<OutputFile> AviFileSave::createFileForPath(const std::wstring& path)
{
    // The file object turns both names into format numbers when it is constructed, so a later
    // change in the settings does not touch an export already created.
    return std::make_shared<AviFileSaveFile>(path, videoType, audioType);
}

void AviFileSave::showSetting()
{
    Dialog::AviFileSaveDialog dialog;
    dialog.title = name_;
    dialog.owner = panelWindow;
    dialog.videoType = videoType;
    dialog.audioType = audioType;
    // The dialog edits its own copies; the plug-in's types change only when it is accepted.
    if (dialog.show()) {
        videoType = dialog.videoType;
        audioType = dialog.audioType;
    }
}

std::wstring AviFileSave::getSettingText()
{
    return L"Video: " + videoType + L" / Audio: " + audioType;
}

void AviFileSave::loadConfig(const std::string& section, System::IniFile* ini)
{
    // Taken down in the reverse order of the set-up below: the binding and the parameters were
    // built on the old configuration object, so they must go before it is replaced.
    binding_.reset();
    videoTypeParameter_.reset();
    audioTypeParameter_.reset();
    section_ = section;
    config_ = std::make_unique<System::Config>(section_.c_str());
    videoTypeParameter_ = std::make_unique<System::Config::String>(*config_, "VideoType", &videoType, L"RGB24bit");
    audioTypeParameter_ = std::make_unique<System::Config::String>(*config_, "AudioType", &audioType, L"PCM16bit");
    if (ini != nullptr)
        binding_ = std::make_unique<System::Config::Binding>(*config_, ini);
}

// ---- the running export ----

std::uint32_t AviFileSaveFile::videoFormatOf(const std::wstring& videoType)
{
    if (videoType == L"RGBA32bit")
        return 87;
    if (videoType == L"YUY2")
        return 107;
    if (videoType == L"RGBA64bit(PA64)")
        return 11;
    if (videoType == L"RGBA64bit(HF64)")
        return 10;
    // "RGB24bit" and any name not known here end up at this format.
    return 88;
}

std::uint32_t AviFileSaveFile::audioFormatOf(const std::wstring& audioType)
{
    // These are the format tags of the WAVE header, 3 for float and 1 for integer PCM. The
    // constructor derives the sample width and block size from them: 32 bits and 8 bytes, or 16
    // bits and 4 bytes, for a stereo sample.
    return audioType == L"PCM(float)32bit" ? 3 : 1;
}

AviFileSaveFile::AviFileSaveFile(std::wstring path, const std::wstring& videoType, const std::wstring& audioType,
                                 ExportSupply* supply, std::uint64_t riffLimit)
    : OutputFile(std::move(path), true, supply),
      videoFormat_(videoFormatOf(videoType)),
      audioFormatTag_(audioFormatOf(audioType)),
      audioBits_(audioFormatTag_ == 3 ? 32 : 16),
      audioBlockAlign_(audioFormatTag_ == 3 ? 8 : 4),
      riffLimit_(riffLimit)
{
}

AviFileSaveFile::~AviFileSaveFile() = default;

void AviFileSaveFile::writeBytes(const void* data, std::uint32_t size)
{
    // Everything appended must come through here, since chunk sizes and index offsets are taken
    // from position_ and not asked of the file.
    file_.write(data, size);
    position_ += size;
}

void AviFileSaveFile::writeZeros(std::uint32_t size)
{
    std::uint32_t available = 0;
    const std::uint8_t* zeros = aviZeroBytes(available);
    while (size > 0) {
        const std::uint32_t n = std::min(size, available);
        writeBytes(zeros, n);
        size -= n;
    }
}

void AviFileSaveFile::writeU16(std::uint16_t value)
{
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    writeBytes(bytes, 2);
}

void AviFileSaveFile::writeU32(std::uint32_t value)
{
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    writeBytes(bytes, 4);
}

void AviFileSaveFile::writeU64(std::uint64_t value)
{
    writeU32(static_cast<std::uint32_t>(value));
    writeU32(static_cast<std::uint32_t>(value >> 32));
}

std::int64_t AviFileSaveFile::openChunk(std::uint32_t fourCC)
{
    writeU32(fourCC);
    // A placeholder for the size, which closeChunk() fills in. The position returned is that of
    // the data, so the size field lies 4 bytes before it.
    writeU32(0);
    return position_;
}

std::int64_t AviFileSaveFile::openList(std::uint32_t listCode, std::uint32_t listType)
{
    // The position is taken before the list type is written, because a list's size counts those 4
    // bytes as well.
    const std::int64_t data = openChunk(listCode);
    writeU32(listType);
    return data;
}

void AviFileSaveFile::closeChunk(std::int64_t dataStart)
{
    // Covers everything appended since the chunk was opened, so nested chunks must be closed from
    // the inside out. The size field has 32 bits, which is why a RIFF chunk has to end well before
    // 4 GiB.
    const auto size = static_cast<std::uint32_t>(position_ - dataStart);
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(size >> (8 * i));
    rewrite(dataStart - 4, bytes, 4);
    // The pad byte is not counted in the size.
    if ((size & 1) != 0)
        writeZeros(1);
}

void AviFileSaveFile::writeChunk(std::uint32_t fourCC, const void* data, std::uint32_t size)
{
    writeU32(fourCC);
    writeU32(size);
    if (size > 0)
        writeBytes(data, size);
    // Chunks start on even positions: 5 bytes of data are stored with size 5 and followed by one
    // zero, which only the enclosing list counts.
    if ((size & 1) != 0)
        writeZeros(1);
}

void AviFileSaveFile::rewrite(std::int64_t position, const void* data, std::uint32_t size)
{
    file_.seek(position);
    file_.write(data, size);
    // Back to the end of the file, so that the next writeBytes() appends; position_ itself is left
    // alone.
    file_.seek(position_);
}

void AviFileSaveFile::writeAlignmentJunk()
{
    // The first chunk of the 'movi' list that follows (8 bytes of this
    // chunk's header and 12 of the list's) starts on a 2048-byte boundary;
    // a junk that would be empty holds a whole 2048 bytes instead.
    const auto size = static_cast<std::uint32_t>(kAlignment - ((position_ + 20) % kAlignment));
    // At position 5000, (5000 + 20) % 2048 is 924 and the size becomes 1124; 5000 + 8 + 1124 + 12
    // is then 6144, three times 2048.
    writeU32(kJunk);
    writeU32(size);
    writeZeros(size);
}

std::vector<std::uint8_t> AviFileSaveFile::makeAvih() const
{
    std::vector<std::uint8_t> bytes(kAvihSize, 0);
    // Microseconds per frame, truncated (30000/1001 stores 33366).
    putAvi32(bytes, 0, static_cast<std::uint32_t>(static_cast<double>(videoScale) * 1000000.0 / videoRate));
    putAvi32(bytes, 12, 0x810);
    // Frames of the first RIFF chunk; set when it closes.
    putAvi32(bytes, 16, closedRiffs_ == 0 ? videoFrames_ : 0);
    putAvi32(bytes, 24, 2);
    putAvi32(bytes, 32, static_cast<std::uint32_t>(frameWidth));
    putAvi32(bytes, 36, static_cast<std::uint32_t>(frameHeight));
    return bytes;
}

std::vector<std::uint8_t> AviFileSaveFile::makeStrh(std::int32_t stream) const
{
    std::vector<std::uint8_t> bytes(kStrhSize, 0);
    if (stream == 0) {
        // Only the compression code is used from this header, so a size of 1 x 1 will do.
        const Media::BitmapInfoHeader header = Media::ImageBuffer::getBitmapInfoHeader(videoFormat_, 1, 1);
        putAvi32(bytes, 0, makeFourCC('v', 'i', 'd', 's'));
        putAvi32(bytes, 4, header.biCompression);
        putAvi32(bytes, 20, static_cast<std::uint32_t>(videoScale));
        putAvi32(bytes, 24, static_cast<std::uint32_t>(videoRate));
        putAvi32(bytes, 32, videoFrames_);
        putAvi32(bytes, 36, maxVideoChunk_);
        putAvi32(bytes, 56, static_cast<std::uint32_t>(frameWidth));
        putAvi32(bytes, 60, static_cast<std::uint32_t>(frameHeight));
    } else {
        putAvi32(bytes, 0, makeFourCC('a', 'u', 'd', 's'));
        putAvi32(bytes, 4, audioFormatTag_);
        // Rate divided by scale gives samples per second: 16-bit stereo at 48000 Hz stores 4 and
        // 192000. The length below is therefore counted in samples, not in bytes or chunks.
        putAvi32(bytes, 20, audioBlockAlign_);
        putAvi32(bytes, 24, audioBlockAlign_ * static_cast<std::uint32_t>(samplingRate));
        putAvi32(bytes, 32, audioSamples_);
        putAvi32(bytes, 36, maxAudioChunk_);
        putAvi32(bytes, 44, audioBlockAlign_);
    }
    return bytes;
}

std::vector<std::uint8_t> AviFileSaveFile::makeSuperIndex(std::int32_t stream) const
{
    std::vector<std::uint8_t> bytes(kSuperIndexSize, 0);
    const std::vector<SuperIndexEntry>& entries = superIndex_[stream];
    putAvi16(bytes, 0, 4);
    bytes[2] = 0; // index subtype
    bytes[3] = 0; // index of indexes
    putAvi32(bytes, 4, static_cast<std::uint32_t>(entries.size()));
    putAvi32(bytes, 8, stream == 0 ? kVideoChunk : kAudioChunk);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = 24 + 16 * i;
        putAvi64(bytes, at, entries[i].offset);
        putAvi32(bytes, at + 8, entries[i].size);
        putAvi32(bytes, at + 12, entries[i].duration);
    }
    return bytes;
}

void AviFileSaveFile::writeHeaders()
{
    // Start of the RIFF header itself, 8 bytes before riffData_; save() measures the chunk's
    // length from here.
    riffStart_ = position_;
    riffData_ = openList(kRiff, makeFourCC('A', 'V', 'I', ' '));
    hdrlData_ = openList(kList, makeFourCC('h', 'd', 'r', 'l'));

    writeU32(makeFourCC('a', 'v', 'i', 'h'));
    writeU32(kAvihSize);
    avihData_ = position_;
    // The counts are still zero here; rewriteHeaders() stores the real ones at the positions
    // remembered in this method.
    const std::vector<std::uint8_t> avih = makeAvih();
    writeBytes(avih.data(), kAvihSize);

    // Video stream.
    std::int64_t strl = openList(kList, makeFourCC('s', 't', 'r', 'l'));
    writeU32(makeFourCC('s', 't', 'r', 'h'));
    writeU32(kStrhSize);
    strhData_[0] = position_;
    std::vector<std::uint8_t> strh = makeStrh(0);
    writeBytes(strh.data(), kStrhSize);
    const Media::BitmapInfoHeader format = Media::ImageBuffer::getBitmapInfoHeader(
        videoFormat_, static_cast<std::uint32_t>(frameWidth), static_cast<std::uint32_t>(frameHeight));
    writeChunk(makeFourCC('s', 't', 'r', 'f'), &format, sizeof(format));
    // Room for the super index, kept as a junk chunk that readers skip. If the file outgrows one
    // RIFF chunk, only the code is changed to "indx" and the data filled in, so nothing behind it
    // has to move.
    indxHeader_[0] = position_;
    writeU32(kJunk);
    writeU32(kSuperIndexSize);
    writeZeros(kSuperIndexSize);
    closeChunk(strl);

    // Audio stream.
    strl = openList(kList, makeFourCC('s', 't', 'r', 'l'));
    writeU32(makeFourCC('s', 't', 'r', 'h'));
    writeU32(kStrhSize);
    strhData_[1] = position_;
    strh = makeStrh(1);
    writeBytes(strh.data(), kStrhSize);
    // The last two bytes, the size of extra format data, stay zero.
    std::vector<std::uint8_t> wave(18, 0);
    putAvi16(wave, 0, static_cast<std::uint16_t>(audioFormatTag_));
    putAvi16(wave, 2, static_cast<std::uint16_t>(audioChannels_));
    putAvi32(wave, 4, static_cast<std::uint32_t>(samplingRate));
    putAvi32(wave, 8, audioBlockAlign_ * static_cast<std::uint32_t>(samplingRate));
    putAvi16(wave, 12, static_cast<std::uint16_t>(audioBlockAlign_));
    putAvi16(wave, 14, static_cast<std::uint16_t>(audioBits_));
    writeChunk(makeFourCC('s', 't', 'r', 'f'), wave.data(), 18);
    indxHeader_[1] = position_;
    writeU32(kJunk);
    writeU32(kSuperIndexSize);
    writeZeros(kSuperIndexSize);
    closeChunk(strl);

    // Reserved in the same way for the "odml" list, which holds the frame count of the whole file.
    odmlHeader_ = position_;
    writeU32(kJunk);
    writeU32(kOdmlSize);
    writeZeros(kOdmlSize);
    closeChunk(hdrlData_);

    writeAlignmentJunk();
    moviData_ = openList(kList, makeFourCC('m', 'o', 'v', 'i'));
    // Position of the "movi" code, from which the index offsets are counted; the first chunk
    // follows 4 bytes later.
    moviType_ = moviData_;
}

void AviFileSaveFile::writeVideoFrame(const Media::ImageBuffer& image)
{
    const Media::BitmapInfoHeader header =
        Media::ImageBuffer::getBitmapInfoHeader(image.format, image.width, image.height);
    const std::uint32_t size = header.biSizeImage;
    auto writeDib = [&](System::AlignedBuffer& buffer) {
        if (buffer.getCapacity() < size)
            buffer.allocMemory(size);
        image.convertTo(header, buffer.getData());
        // Noted before the chunk is written, since position_ must still be the start of its
        // header.
        index_.push_back({position_, size, 0, 0});
        maxVideoChunk_ = std::max(maxVideoChunk_, size);
        ++videoFrames_;
        writeChunk(kVideoChunk, buffer.getData(), size);
    };
    // The cache service's export buffer is shared with the output plug-in
    // callbacks: used under its mutex.
    if (auto* shared = Cache::CacheService::ScratchBuffer::current(Cache::CacheService::ScratchBuffer::ExportVideo)) {
        // Held until the chunk is written, not just during the conversion, because the file is
        // written straight from the shared buffer.
        std::lock_guard lock(shared->mutex);
        writeDib(shared->buffer);
    } else {
        writeDib(ownConversionBuffer_);
    }
}

bool AviFileSaveFile::save()
{
    // One frame and its sound ahead: they render while this frame is
    // converted and written.
    setVideoBufferSize(kExportDepth);
    setAudioBufferSize(kExportDepth);
    file_.open(path, System::File::Write);
    writeHeaders();
    // Two entries for each frame, one for picture and one for sound.
    index_.reserve(static_cast<std::size_t>(std::max(0, lastFrame)) * 2 + 2);

    // A frame or block the renderer did not deliver (an aborted export's,
    // or one it could not make) ends the writing there: the file is closed
    // readable with the frames before it, and an export that was not
    // aborted fails, since picture and sound would drift apart past a gap.
    bool complete = true;
    // An abort seen here simply ends the loop and leaves complete set; the file is closed in the
    // normal way below.
    for (std::int32_t i = 0; i < frameCount && !abort.load(); ++i) {
        done = i;
        total = frameCount;
        const std::shared_ptr<Media::ImageBuffer> image = getVideoFrame(firstFrame + i, videoFormat_, true);
        const std::shared_ptr<Media::RawAudioBuffer> block =
            image ? getAudioBlock(firstFrame + i, audioFormatTag_) : nullptr;
        // Checked before either is written, so that picture and sound always stop at the same
        // frame.
        if (!image || !block) {
            complete = false;
            break;
        }
        writeVideoFrame(*image);
        const std::uint32_t size = block->samples * block->blockSize;
        index_.push_back({position_, size, 1, 0});
        maxAudioChunk_ = std::max(maxAudioChunk_, size);
        audioSamples_ += block->samples;
        writeChunk(kAudioChunk, block->bytes.getData(), size);
        // Tested only after a whole frame with its sound, so a pair is never split between RIFF
        // chunks. A chunk can thus pass the limit by one pair and its indexes, and riffLimit_ must
        // leave room for that below 4 GiB.
        if (static_cast<std::uint64_t>(position_ - riffStart_) >= riffLimit_)
            changeRiffChunk();
    }
    closeRiffChunk();
    file_.close();
    return complete;
}

void AviFileSaveFile::closeRiffChunk()
{
    const bool firstRiff = closedRiffs_ == 0;
    // Set only by changeRiffChunk(), before its first call of this method. A file that stays below
    // the limit remains a plain AVI with "idx1" alone, and its reserved chunks stay junk.
    if (avi2_) {
        if (firstRiff) {
            const std::uint32_t indx = kIndx;
            rewrite(indxHeader_[0], &indx, 4);
            rewrite(indxHeader_[1], &indx, 4);
        }
        // The standard indexes lie inside the "movi" list, so they must be written before it is
        // closed. The durations cover this RIFF chunk only, in frames and in samples.
        writeStandardIndex(0, videoFrames_ - riffStartFrames_);
        writeStandardIndex(1, audioSamples_ - riffStartSamples_);
    }
    closeChunk(moviData_);

    if (firstRiff) {
        const std::int64_t idx1 = openChunk(makeFourCC('i', 'd', 'x', '1'));
        std::vector<std::uint8_t> entries(index_.size() * 16);
        for (std::size_t i = 0; i < index_.size(); ++i) {
            const IndexEntry& entry = index_[i];
            putAvi32(entries, 16 * i, entry.stream == 0 ? kVideoChunk : kAudioChunk);
            putAvi32(entries, 16 * i + 4, 0x10);
            // Relative to the "movi" code and pointing at the chunk's header, so the first chunk
            // of the list gets 4.
            putAvi32(entries, 16 * i + 8, static_cast<std::uint32_t>(entry.position - moviType_));
            putAvi32(entries, 16 * i + 12, entry.size);
        }
        if (!entries.empty())
            writeBytes(entries.data(), static_cast<std::uint32_t>(entries.size()));
        closeChunk(idx1);
    }
    closeChunk(riffData_);
    // Comes last, while closedRiffs_ is still 0 for the first RIFF chunk: makeAvih() gives the
    // frame count only then.
    rewriteHeaders(firstRiff);
}

void AviFileSaveFile::rewriteHeaders(bool firstRiff)
{
    if (firstRiff) {
        const std::vector<std::uint8_t> avih = makeAvih();
        rewrite(avihData_, avih.data(), kAvihSize);
    }
    if (avi2_) {
        if (firstRiff) {
            const std::uint32_t list = kList;
            rewrite(odmlHeader_, &list, 4);
        }
        std::vector<std::uint8_t> odml(kOdmlSize, 0);
        putAvi32(odml, 0, makeFourCC('o', 'd', 'm', 'l'));
        putAvi32(odml, 4, makeFourCC('d', 'm', 'l', 'h'));
        putAvi32(odml, 8, kOdmlSize - 12);
        // The total so far, raised with each RIFF chunk closed, while the main header keeps the
        // count of the first one.
        putAvi32(odml, 12, videoFrames_);
        rewrite(odmlHeader_ + 8, odml.data(), kOdmlSize);
    }
    for (std::int32_t stream = 0; stream < 2; ++stream) {
        const std::vector<std::uint8_t> strh = makeStrh(stream);
        rewrite(strhData_[stream], strh.data(), kStrhSize);
    }
}

void AviFileSaveFile::changeRiffChunk()
{
    // Must be set before the close, which otherwise would write no standard indexes for the RIFF
    // chunk that ends here.
    avi2_ = true;
    closeRiffChunk();
    ++closedRiffs_;
    riffStart_ = position_;
    // The totals run on over the whole file; these marks let the next close work out its own
    // share. index_ starts afresh for the same reason.
    riffStartFrames_ = videoFrames_;
    riffStartSamples_ = audioSamples_;
    index_.clear();
    // Checked after the close, so the RIFF chunk just ended already has its indexes and sizes in
    // the file.
    if (closedRiffs_ >= kMaxRiffChunks)
        throw System::makeException("Plugin::AviFileSaveFile::changeRiffChunk", "exceeded super index entry max.",
                                    nullptr);
    // Further RIFF chunks carry no headers and no "idx1", just the alignment junk and a "movi"
    // list.
    riffData_ = openList(kRiff, makeFourCC('A', 'V', 'I', 'X'));
    writeAlignmentJunk();
    moviData_ = openList(kList, makeFourCC('m', 'o', 'v', 'i'));
    moviType_ = moviData_;
}

void AviFileSaveFile::writeStandardIndex(std::int32_t stream, std::uint32_t duration)
{
    std::vector<const IndexEntry*> entries;
    for (const IndexEntry& entry : index_) {
        if (entry.stream == stream)
            entries.push_back(&entry);
    }
    const auto count = static_cast<std::uint32_t>(entries.size());
    // Recorded before the index is written, because the entry needs the position of its header.
    // For 10 frames the size is 24 + 8 * 10 = 104.
    superIndex_[stream].push_back({static_cast<std::uint64_t>(position_), 24 + 8 * count, duration});
    const std::vector<std::uint8_t> super = makeSuperIndex(stream);
    rewrite(indxHeader_[stream] + 8, super.data(), kSuperIndexSize);

    const std::int64_t chunk = openChunk(stream == 0 ? makeFourCC('i', 'x', '0', '0') : makeFourCC('i', 'x', '0', '1'));
    // The position of the list's first chunk. Offsets relative to it fit into 32 bits even where
    // the file itself has passed 4 GiB; the first chunk's data is at offset 8.
    const std::uint64_t baseOffset = static_cast<std::uint64_t>(moviType_) + 4;
    std::vector<std::uint8_t> bytes(24 + 8 * static_cast<std::size_t>(count), 0);
    putAvi16(bytes, 0, 2);
    bytes[2] = 0; // index subtype
    bytes[3] = 1; // index of chunks
    putAvi32(bytes, 4, count);
    putAvi32(bytes, 8, stream == 0 ? kVideoChunk : kAudioChunk);
    putAvi64(bytes, 12, baseOffset);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Offsets point at the chunk's data; the top bit of the size would
        // mark a non-key frame and is never set.
        putAvi32(bytes, 24 + 8 * i,
                 static_cast<std::uint32_t>(entries[i]->position + 8 - static_cast<std::int64_t>(baseOffset)));
        putAvi32(bytes, 28 + 8 * i, entries[i]->size);
    }
    writeBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    closeChunk(chunk);
}

} // namespace Plugin
