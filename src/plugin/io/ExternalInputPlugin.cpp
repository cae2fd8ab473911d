#include "plugin/io/ExternalInputPlugin.h"

#include "plugin/io/FilterPlugin.h"
#include "plugin/io/GuardedCall.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <algorithm>
#include <cstring>

namespace Plugin {

namespace {

constexpr const char* kInputLoadPlace = "Plugin::ExternalInputPlugin::ExternalInputPlugin";
constexpr const char* kInputInitializePlace = "Plugin::ExternalInputPlugin::initializeExternalInputPlugin";
constexpr const char* kInputOpenPlace = "Plugin::ExternalInputPlugin::ExternalInputFile::open";

constexpr std::uint32_t fourcc(const char (&code)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])) << 24;
}

// The pixel format recorded for the frames a plug-in writes; 0 refuses them.
std::uint32_t pixelFormatOf(const BITMAPINFOHEADER& header)
{
    if (header.biCompression == 0)
        return header.biBitCount == 24 ? 88u : (header.biBitCount == 32 ? 87u : 0u);
    if (header.biCompression == fourcc("YUY2"))
        return 107;
    if (header.biCompression == fourcc("PA64"))
        return 11;
    if (header.biCompression == fourcc("HF64"))
        return 10;
    if (header.biCompression == fourcc("YC48"))
        return 13;
    return 0;
}

} // namespace

ExternalInputPlugin::ExternalInputPlugin(const std::wstring& path)
{
    module_.load(path, kInputLoadPlace);
    const void* table = module_.fetchTable("GetInputPluginTable", "(INPUT_PLUGIN_TABLE*(*)())proc", kInputLoadPlace);
    initializeExternalInputPlugin(static_cast<const INPUT_PLUGIN_TABLE*>(table));
}

ExternalInputPlugin::ExternalInputPlugin(const INPUT_PLUGIN_TABLE* table)
{
    initializeExternalInputPlugin(table);
}

ExternalInputPlugin::~ExternalInputPlugin() = default;

void ExternalInputPlugin::initializeExternalInputPlugin(const INPUT_PLUGIN_TABLE* table)
{
    // Until the table's texts are known to be readable the plug-in is named
    // by its path (empty for a table given without a library).
    const std::wstring path = module_.getPath();
    guardedCall([this, table] { std::memcpy(&table_, table, sizeof table_); }, "memcpy", kInputInitializePlace, &path);
    name_ = readPluginText(table_.name, "INPUT_PLUGIN_TABLE.name", kInputInitializePlace, path);
    fileFilter_ = readPluginFilter(table_.filter, "INPUT_PLUGIN_TABLE.filter", kInputInitializePlace, path);
    information_ = readPluginText(table_.information, "INPUT_PLUGIN_TABLE.information", kInputInitializePlace, path);
    if (table_.func_open == nullptr || table_.func_close == nullptr || table_.func_info_get == nullptr)
        throw System::makeException(kInputInitializePlace, "invalid plugin table",
                                    "INPUT_PLUGIN_TABLE function is null");

    typeFlags_ = static_cast<std::uint32_t>(table_.flag) & (kVideo | kAudio);
    if (table_.func_config != nullptr)
        typeFlags_ |= kHasSetting;
    System::Log::verbose(kInputInitializePlace, "[%s] INPUT_PLUGIN_TABLE.flag=%d video=%d audio=%d",
                         System::toUtf8String(name_).c_str(), table_.flag, (table_.flag & 1) != 0 ? 1 : 0,
                         (table_.flag & 2) != 0 ? 1 : 0);
}

std::unique_lock<std::mutex> ExternalInputPlugin::lock()
{
    if ((table_.flag & INPUT_PLUGIN_FLAG_CONCURRENT) != 0)
        return {};
    return std::unique_lock(mutex_);
}

std::shared_ptr<InputFile> ExternalInputPlugin::open(const std::wstring& path, std::int32_t track)
{
    auto file = std::make_shared<ExternalInputFile>(*this);
    if (!file->open(path, track))
        return nullptr;
    return file;
}

void ExternalInputPlugin::showSetting(void* parentWindow)
{
    if (table_.func_config == nullptr)
        return;
    auto guard = lock();
    auto config = table_.func_config;
    void* module = module_.getHandle();
    guardedCall([config, parentWindow, module] { return config(parentWindow, module); }, "table.func_config",
                "Plugin::ExternalInputPlugin::showSetting", &information_);
}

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
        if (pixelFormat == 0)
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
        if (formatTag != 1 && formatTag != 3)
            return false;
    }
    if ((info.flag & INPUT_INFO_FLAG_TIME_TO_FRAME) != 0)
        streamFlags |= kTimeToFrame;

    const auto streamCount = [&](bool present, std::int32_t tracks) {
        return !present ? 0 : (multiTrack ? tracks : 1);
    };
    System::Log::verbose(kInputOpenPlace, "[%s] INPUT_INFO.flag=%d video=%d audio=%d multitrack=%d time2frame=%d",
                         System::toUtf8String(plugin_.name_).c_str(), info.flag, streamCount(hasVideo(), videoTracks),
                         streamCount(hasAudio(), audioTracks), multiTrack ? 1 : 0,
                         (info.flag & INPUT_INFO_FLAG_TIME_TO_FRAME) != 0 ? 1 : 0);
    return true;
}

ExternalInputPlugin::ExternalInputFile::~ExternalInputFile()
{
    if (handle_ == nullptr)
        return;
    // A fault while closing is logged by the guard and dropped: a file goes
    // from destructors that cannot report it.
    try {
        auto guard = plugin_.lock();
        const auto close = plugin_.table_.func_close;
        INPUT_HANDLE handle = handle_;
        guardedCall([close, handle] { return close(handle); }, "table.func_close",
                    "Plugin::ExternalInputPlugin::ExternalInputFile::~ExternalInputFile", &plugin_.information_);
    } catch (const std::exception&) {
    }
}

} // namespace Plugin
