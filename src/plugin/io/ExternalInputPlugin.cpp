/*
 * Adapts an input plug-in's function table to the program's reader interface. Construction copies
 * and checks the table once; opening then gets a handle from the plug-in, picks tracks and turns
 * the reported formats into the fields that later reads size their buffers from. Reads let the
 * plug-in fill a leased buffer and convert the result into the host's image or audio block. File
 * objects keep the plug-in by reference and need its table and lock even in their destructor, so
 * the plug-in object must outlive them.
 */
#include "plugin/io/ExternalInputPlugin.h"

#include "cache/CacheService.h"
#include "media/AudioBlockBuffer.h"
#include "media/BitmapInfoHeader.h"
#include "media/ImageBuffer.h"
#include "media/InterleavedAudioBlock.h"
#include "plugin/io/FilterPlugin.h"
#include "plugin/io/GuardedCall.h"
#include "plugin/io/ReaderBytes.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Plugin {

namespace {

constexpr const char* kInputLoadPlace = "Plugin::ExternalInputPlugin::ExternalInputPlugin";
constexpr const char* kInputInitializePlace = "Plugin::ExternalInputPlugin::initializeExternalInputPlugin";
constexpr const char* kInputOpenPlace = "Plugin::ExternalInputPlugin::ExternalInputFile::open";
constexpr const char* kInputReadVideoPlace = "Plugin::ExternalInputPlugin::ExternalInputFile::readVideo";
constexpr const char* kInputReadAudioPlace = "Plugin::ExternalInputPlugin::ExternalInputFile::readAudio";

// The largest frame side the host takes from a plug-in, as from the AVI
// reader: a larger or negative one would size buffers from a plug-in's word.
constexpr std::int32_t kMaxFrameSide = 16384;

using ScratchBuffer = Cache::CacheService::ScratchBuffer;

// The pixel format recorded for the frames a plug-in writes; 0 refuses them.
std::uint32_t pixelFormatOf(const BITMAPINFOHEADER& header)
{
    // Uncompressed frames are told apart by bit count alone: 24 gives 88 and 32 gives 87. Any
    // other depth, such as 8 or 16, gives 0, and open then refuses the file.
    if (header.biCompression == 0)
        return header.biBitCount == 24 ? 88u : (header.biBitCount == 32 ? 87u : 0u);
    if (header.biCompression == Media::kFourCCYUY2)
        return 107;
    if (header.biCompression == Media::kFourCCPA64)
        return 11;
    if (header.biCompression == Media::kFourCCHF64)
        return 10;
    if (header.biCompression == Media::kFourCCYC48)
        return 13;
    return 0;
}

} // namespace

ExternalInputPlugin::ExternalInputPlugin(const std::wstring& path)
{
    module_.load(path, kInputLoadPlace);
    const void* table = module_.fetchTable("GetInputPluginTable", "(INPUT_PLUGIN_TABLE*(*)())proc", kInputLoadPlace);
    // If this throws, the destructor of the plug-in object does not run, but module_ is a finished
    // member and is still destroyed, which is what releases the library.
    initializeExternalInputPlugin(static_cast<const INPUT_PLUGIN_TABLE*>(table));
}

ExternalInputPlugin::ExternalInputPlugin(const INPUT_PLUGIN_TABLE* table)
{
    initializeExternalInputPlugin(table);
}

ExternalInputPlugin::~ExternalInputPlugin() = default;

// Works from a copy of the table, so later calls do not depend on the plug-in keeping its own
// record in place. The copy comes first because the steps after it read from table_, and it runs
// guarded because the pointer comes from the plug-in.
void ExternalInputPlugin::initializeExternalInputPlugin(const INPUT_PLUGIN_TABLE* table)
{
    // Until the table's texts are known to be readable the plug-in is named
    // by its path (empty for a table given without a library).
    const std::wstring path = module_.getPath();
    guardedCall([this, table] { std::memcpy(&table_, table, sizeof table_); }, "memcpy", kInputInitializePlace, &path);
    name_ = readPluginText(table_.name, "INPUT_PLUGIN_TABLE.name", kInputInitializePlace, path);
    fileFilter_ = readPluginFilter(table_.filter, "INPUT_PLUGIN_TABLE.filter", kInputInitializePlace, path);
    information_ = readPluginText(table_.information, "INPUT_PLUGIN_TABLE.information", kInputInitializePlace, path);
    // These three are mandatory because each file is opened, described and closed through them.
    // The read, track, time and setting functions may be null; they are tested where they are
    // used.
    if (table_.func_open == nullptr || table_.func_close == nullptr || table_.func_info_get == nullptr)
        throw System::makeException(kInputInitializePlace, "invalid plugin table",
                                    "INPUT_PLUGIN_TABLE function is null");

    // Only the stream bits are taken over here. The concurrent and multi-track bits stay in
    // table_.flag and are tested there, and the setting bit follows from the function being
    // present, not from anything the plug-in declares.
    typeFlags_ = static_cast<std::uint32_t>(table_.flag) & (kVideo | kAudio);
    if (table_.func_config != nullptr)
        typeFlags_ |= kHasSetting;
    System::Log::verbose(kInputInitializePlace, "[%s] INPUT_PLUGIN_TABLE.flag=%d video=%d audio=%d",
                         System::toUtf8String(name_).c_str(), table_.flag, (table_.flag & 1) != 0 ? 1 : 0,
                         (table_.flag & 2) != 0 ? 1 : 0);
}

std::unique_lock<std::mutex> ExternalInputPlugin::lock()
{
    // An empty unique_lock owns nothing, so callers hold the result in the same way for both kinds
    // of plug-in. The mutex is not recursive: a method that holds this guard must not call another
    // one that takes it.
    if ((table_.flag & INPUT_PLUGIN_FLAG_CONCURRENT) != 0)
        return {};
    return std::unique_lock(mutex_);
}

std::shared_ptr<InputFile> ExternalInputPlugin::open(const std::wstring& path, std::int32_t track)
{
    auto file = std::make_shared<ExternalInputFile>(*this);
    // On a refusal the file's open has already returned and let go of its guard, so the destructor
    // that runs here can take the plug-in's lock again to close a handle the plug-in did give.
    if (!file->open(path, track))
        return nullptr;
    return file;
}

void ExternalInputPlugin::showSetting(void* parentWindow)
{
    if (table_.func_config == nullptr)
        return;
    // Held until the plug-in's function returns, so reads from a plug-in that is not concurrent
    // wait for that long.
    auto guard = lock();
    auto config = table_.func_config;
    void* module = module_.getHandle();
    guardedCall([config, parentWindow, module] { return config(parentWindow, module); }, "table.func_config",
                "Plugin::ExternalInputPlugin::showSetting", &information_);
}

// One guard covers the whole sequence, so no other locked call comes between opening, choosing
// tracks and asking for the formats. A false result can leave the handle set and some fields
// filled; the object is then only fit to be destroyed, and its destructor closes the handle.
bool ExternalInputPlugin::ExternalInputFile::open(const std::wstring& path, std::int32_t track)
{
    const INPUT_PLUGIN_TABLE& table = plugin_.table_;
    const std::wstring& name = plugin_.information_;
    auto guard = plugin_.lock();

    const std::u16string path16 = System::toUtf16String(path);
    handle_ = guardedCall([&table, &path16] { return table.func_open(path16.c_str()); }, "table.func_open",
                          kInputOpenPlace, &name);
    if (handle_ == nullptr)
        return false;

    INPUT_HANDLE handle = handle_;
    // Type 0 addresses video and 1 audio. An index of -1 asks for the number of tracks; another
    // index selects that track, and the plug-in confirms by returning the same index.
    const auto setTrack = [&](std::int32_t type, std::int32_t index) {
        return guardedCall([&table, handle, type, index] { return table.func_set_track(handle, type, index); },
                           "table.func_set_track", kInputOpenPlace, &name);
    };
    std::int32_t videoTracks = 0;
    std::int32_t audioTracks = 0;
    const bool multiTrack = (table.flag & INPUT_PLUGIN_FLAG_MULTI_TRACK) != 0 && table.func_set_track != nullptr;
    if (multiTrack) {
        streamFlags |= kMultiTrack;
        videoTracks = setTrack(0, -1);
        audioTracks = setTrack(1, -1);
        if (videoTracks != 0) {
            // A track past the end falls back to the last one: with 3 video tracks and track 5,
            // index 2 is chosen. Audio is limited separately below, so with 1 audio track the same
            // request selects index 0 there.
            const std::int32_t index = std::min(videoTracks - 1, track);
            if (setTrack(0, index) != index)
                return false;
        }
        if (audioTracks != 0) {
            const std::int32_t index = std::min(audioTracks - 1, track);
            if (setTrack(1, index) != index)
                return false;
        }
        videoTrackCount = videoTracks;
        audioTrackCount = audioTracks;
    }

    // Asked for after the track choice, so the plug-in can describe the selected tracks. The
    // record starts zeroed: a format pointer the plug-in does not fill in stays null and is caught
    // below.
    INPUT_INFO info{};
    if (!guardedCall([&table, handle, &info] { return table.func_info_get(handle, &info); }, "table.func_info_get",
                     kInputOpenPlace, &name))
        return false;

    // The format records are the plug-in's memory: read inside the guard.
    if ((info.flag & INPUT_INFO_FLAG_VIDEO) != 0) {
        if (info.video_format == nullptr)
            return false;
        const BITMAPINFOHEADER header =
            guardedCall([&info] { return *info.video_format; }, "memcpy", kInputOpenPlace, &name);
        streamFlags |= kVideo;
        frameCount = info.frame_count;
        rate = info.rate;
        scale = info.scale;
        width = header.biWidth;
        height = header.biHeight;
        pixelFormat = pixelFormatOf(header);
        // The lower limits also refuse a negative height, which marks a top-down DIB. The reads
        // rely on this when they cast both sides to unsigned.
        if (pixelFormat == 0 || width < 1 || width > kMaxFrameSide || height < 1 || height > kMaxFrameSide)
            return false;
    }
    if ((info.flag & INPUT_INFO_FLAG_AUDIO) != 0) {
        if (info.audio_format == nullptr)
            return false;
        const WAVEFORMATEX format =
            guardedCall([&info] { return *info.audio_format; }, "memcpy", kInputOpenPlace, &name);
        streamFlags |= kAudio;
        sampleCount = info.sample_count;
        formatTag = format.wFormatTag;
        sampleRate = format.nSamplesPerSec;
        bitsPerSample = format.wBitsPerSample;
        channelCount = format.nChannels;
        // Only what an audio block buffer converts; one second must fit it.
        const bool usable =
            (formatTag == 1 && (bitsPerSample == 16 || bitsPerSample == 24)) || (formatTag == 3 && bitsPerSample == 32);
        // An audio stream that cannot be used refuses the whole file, even when its video was
        // accepted above. That covers 8-bit and 32-bit integer PCM, and the extensible format tag,
        // which is neither 1 nor 3.
        if (!usable || sampleRate == 0 || sampleRate > ReaderBytes::kMaxSampleRate || channelCount == 0)
            return false;
    }
    if ((info.flag & INPUT_INFO_FLAG_TIME_TO_FRAME) != 0)
        streamFlags |= kTimeToFrame;

    // For the log line only: a plug-in without track selection counts as one track for each stream
    // it reports.
    const auto streamCount = [&](bool present, std::int32_t tracks) {
        return !present ? 0 : (multiTrack ? tracks : 1);
    };
    System::Log::verbose(kInputOpenPlace, "[%s] INPUT_INFO.flag=%d video=%d audio=%d multitrack=%d time2frame=%d",
                         System::toUtf8String(plugin_.name_).c_str(), info.flag, streamCount(hasVideo(), videoTracks),
                         streamCount(hasAudio(), audioTracks), multiTrack ? 1 : 0,
                         (info.flag & INPUT_INFO_FLAG_TIME_TO_FRAME) != 0 ? 1 : 0);
    return true;
}

// The plug-in's return value is not looked at; whatever it left unwritten stays zero from the
// clearing before the call.
std::shared_ptr<Media::ImageBuffer> ExternalInputPlugin::ExternalInputFile::readVideo(std::int32_t frame)
{
    const INPUT_PLUGIN_TABLE& table = plugin_.table_;
    if (!hasVideo() || table.func_read_video == nullptr || handle_ == nullptr)
        return nullptr;
    ScratchBuffer::Lease lease(ScratchBuffer::RawVideo, ownBufferMutex_, ownBuffer_);
    System::AlignedBuffer& buffer = lease.buffer();

    // The size comes from a header the host builds for the recorded pixel format, not from the
    // size field in the plug-in's header, which open does not keep.
    const Media::BitmapInfoHeader header = Media::ImageBuffer::getBitmapInfoHeader(
        pixelFormat, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    buffer.allocMemory(header.biSizeImage);
    // Another file's pixels must not show where the plug-in writes nothing.
    std::memset(buffer.getData(), 0, header.biSizeImage);
    lease.setFormat({.width = width, .height = height, .pixelFormat = pixelFormat});

    // Held through the conversion, as the buffer is.
    auto guard = plugin_.lock();
    const auto read = table.func_read_video;
    INPUT_HANDLE handle = handle_;
    void* bits = buffer.getData();
    guardedCall([read, handle, frame, bits] { return read(handle, frame, bits); }, "table.func_read_video",
                kInputReadVideoPlace, &plugin_.information_);
    auto image =
        Media::ImageBuffer::create(pixelFormat, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    image->convertFrom(header, bits);
    return image;
}

// Block n starts at sample n × rate and holds one second: at 48000 Hz, block 2 asks for 48000
// samples from 96000. The count the plug-in returns is not looked at, so a short last block ends
// in zeros.
std::shared_ptr<Media::AudioBlockBuffer> ExternalInputPlugin::ExternalInputFile::readAudio(std::int32_t block)
{
    const INPUT_PLUGIN_TABLE& table = plugin_.table_;
    if (!hasAudio() || table.func_read_audio == nullptr || handle_ == nullptr)
        return nullptr;
    ScratchBuffer::Lease lease(ScratchBuffer::RawAudio, ownBufferMutex_, ownBuffer_);
    System::AlignedBuffer& buffer = lease.buffer();

    // One second, counted in 64 bits: a block that cannot be one buffer
    // (channels in the thousands) is not read.
    const std::uint64_t bytes = static_cast<std::uint64_t>(bitsPerSample / 8) * channelCount * sampleRate;
    // 16-bit stereo at 48000 Hz needs 2 × 2 × 48000 = 192000 bytes. For 32-bit float at 1,000,000
    // Hz, 1073 channels still fit in 32 bits and 1074 do not.
    if (bytes == 0 || bytes > UINT32_MAX)
        return nullptr;
    Media::InterleavedAudioBlock data;
    data.format = formatTag;
    data.samplingRate = sampleRate;
    data.bitsPerSample = bitsPerSample;
    data.channels = channelCount;
    // The shared bytes lend themselves to the block for this read.
    data.bytes = std::move(buffer);
    data.bytes.allocMemory(static_cast<std::uint32_t>(bytes));
    std::memset(data.bytes.getData(), 0, static_cast<std::size_t>(bytes));
    lease.setFormat({.formatTag = formatTag,
                     .channelCount = channelCount,
                     .bitsPerSample = bitsPerSample,
                     .sampleRate = sampleRate});

    std::shared_ptr<Media::AudioBlockBuffer> result;
    try {
        const std::int64_t start = static_cast<std::int64_t>(sampleRate) * block;
        // Sample numbers beyond 32 bits cannot be asked for: silence.
        std::unique_lock<std::mutex> guard;
        // At 48000 Hz block 44739 starts at 2,147,472,000 and is still read; block 44740 would
        // start at 2,147,520,000, above INT32_MAX, and stays silent. A negative block is treated
        // the same way.
        if (start >= 0 && start <= INT32_MAX) {
            // The guard is declared outside this branch so that the lock lasts until the block
            // buffer below is built.
            guard = plugin_.lock();
            const auto read = table.func_read_audio;
            INPUT_HANDLE handle = handle_;
            void* bits = data.bytes.getData();
            const auto first = static_cast<std::int32_t>(start);
            const auto count = static_cast<std::int32_t>(sampleRate);
            guardedCall([read, handle, first, count, bits] { return read(handle, first, count, bits); },
                        "table.func_read_audio", kInputReadAudioPlace, &plugin_.information_);
        }
        result = std::make_shared<Media::AudioBlockBuffer>(data);
    } catch (...) {
        // The memory was moved out of the leased buffer, so it goes back both here and on the
        // normal path. Otherwise the next user of the lease would find the buffer moved from.
        buffer = std::move(data.bytes);
        throw;
    }
    buffer = std::move(data.bytes);
    return result;
}

std::int32_t ExternalInputPlugin::ExternalInputFile::timeToFrame(double seconds)
{
    const INPUT_PLUGIN_TABLE& table = plugin_.table_;
    // The flag was reported for this file and the function belongs to the table, so both are
    // checked. If either is missing, the base class maps the time instead.
    if ((streamFlags & kTimeToFrame) == 0 || table.func_time_to_frame == nullptr || handle_ == nullptr)
        return InputFile::timeToFrame(seconds);
    auto guard = plugin_.lock();
    const auto map = table.func_time_to_frame;
    INPUT_HANDLE handle = handle_;
    return guardedCall([map, handle, seconds] { return map(handle, seconds); }, "table.func_time_to_frame",
                       "Plugin::ExternalInputPlugin::ExternalInputFile::timeToFrame", &plugin_.information_);
}

ExternalInputPlugin::ExternalInputFile::~ExternalInputFile()
{
    if (handle_ == nullptr)
        return;
    // A fault while closing is logged by the guard and dropped: a file goes
    // from destructors that cannot report it.
    try {
        // Takes the plug-in's lock, so the last reference to a file must not be dropped by a
        // thread that already holds it.
        auto guard = plugin_.lock();
        const auto close = plugin_.table_.func_close;
        INPUT_HANDLE handle = handle_;
        guardedCall([close, handle] { return close(handle); }, "table.func_close",
                    "Plugin::ExternalInputPlugin::ExternalInputFile::~ExternalInputFile", &plugin_.information_);
    } catch (const std::exception&) {
    }
}

} // namespace Plugin
