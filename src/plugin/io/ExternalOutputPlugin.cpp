/*
 * Runs an export through an output plug-in's function table. The plug-in object copies and checks
 * the table and creates file objects; their save describes the export in a record and passes
 * control to the plug-in, which pulls frames and samples through static callbacks. The callbacks
 * get no context argument, so they find their export through one process-wide pointer that is set
 * only while save runs. Data callbacks fetch their data first and then copy it into a leased
 * buffer whose address they return.
 */
#include "plugin/io/ExternalOutputPlugin.h"

#include "cache/CacheService.h"
#include "dialog/SaveFileDialog.h"
#include "media/BitmapInfoHeader.h"
#include "media/ImageBuffer.h"
#include "media/RawAudioBuffer.h"
#include "platform/DialogWindow.h"
#include "plugin/io/FilterPlugin.h"
#include "plugin/io/GuardedCall.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <atomic>
#include <cstring>

namespace Plugin {

namespace {

constexpr const char* kOutputLoadPlace = "Plugin::ExternalOutputPlugin::ExternalOutputPlugin";
constexpr const char* kOutputInitializePlace = "Plugin::ExternalOutputPlugin::initializeExternalOutputPlugin";
constexpr const char* kGetVideoPlace = "Plugin::ExternalOutputFile::getVideo";
constexpr const char* kGetAudioPlace = "Plugin::ExternalOutputFile::getAudio";

using ScratchBuffer = Cache::CacheService::ScratchBuffer;

// The export whose save runs now, for the callbacks.
std::atomic<ExternalOutputFile*> currentPluginExport{nullptr};

// Clears the current export when save returns, however it returns.
class CurrentExportScope {
public:
    // Saves must not overlap: this replaces whichever export was current, and the destructor
    // resets the pointer to null, not to an earlier value.
    explicit CurrentExportScope(ExternalOutputFile* file) { currentPluginExport.store(file); }
    ~CurrentExportScope() { currentPluginExport.store(nullptr); }
    // A copy's destructor would clear the pointer while the save is still running.
    CurrentExportScope(const CurrentExportScope&) = delete;
    CurrentExportScope& operator=(const CurrentExportScope&) = delete;
};

// The pixel format a plug-in's video format code asks for; 0 refuses it.
std::uint32_t exportPixelFormatOf(std::uint32_t code)
{
    // Code 0 selects 88, the same format the input side records for uncompressed 24-bit frames.
    if (code == 0)
        return 88;
    if (code == Media::kFourCCYUY2)
        return 107;
    if (code == Media::kFourCCPA64)
        return 11;
    if (code == Media::kFourCCHF64)
        return 10;
    if (code == Media::kFourCCYC48)
        return 13;
    return 0;
}

// The filter text's pairs (each text NUL-ended, the list ended by an empty
// text) as the writer's filter; a description without patterns is dropped.
OutputPlugin::Filter filterPairs(const std::wstring& text)
{
    const std::vector<std::wstring> entries = System::FileName::getFilterEntries(text);
    OutputPlugin::Filter pairs;
    // Five entries give two pairs: i takes 0 and 2, and at 4 the test 5 < 5 ends the loop. Adding
    // to i, instead of subtracting from the unsigned size, keeps an empty list from wrapping
    // around.
    for (std::size_t i = 0; i + 1 < entries.size(); i += 2)
        pairs.emplace_back(entries[i], entries[i + 1]);
    return pairs;
}

} // namespace

// The base class starts with an empty name, no filter and no flags, because these are known only
// once the table has been read; the initialization below fills them in.
ExternalOutputPlugin::ExternalOutputPlugin(const std::wstring& path) : OutputPlugin(std::wstring(), {}, 0)
{
    module_.load(path, kOutputLoadPlace);
    const void* table =
        module_.fetchTable("GetOutputPluginTable", "(OUTPUT_PLUGIN_TABLE * (*)())proc", kOutputLoadPlace);
    initializeExternalOutputPlugin(static_cast<const OUTPUT_PLUGIN_TABLE*>(table));
}

ExternalOutputPlugin::ExternalOutputPlugin(const OUTPUT_PLUGIN_TABLE* table) : OutputPlugin(std::wstring(), {}, 0)
{
    initializeExternalOutputPlugin(table);
}

ExternalOutputPlugin::~ExternalOutputPlugin() = default;

// Copies the table under the guard before anything reads from it, then takes the texts and flags
// from the copy. A throw leaves the constructor, so no plug-in object exists without an output
// function.
void ExternalOutputPlugin::initializeExternalOutputPlugin(const OUTPUT_PLUGIN_TABLE* table)
{
    const std::wstring path = module_.getPath();
    guardedCall([this, table] { std::memcpy(&table_, table, sizeof table_); }, "memcpy", kOutputInitializePlace, &path);
    name_ = readPluginText(table_.name, "OUTPUT_PLUGIN_TABLE.name", kOutputInitializePlace, path);
    filter_ = filterPairs(readPluginFilter(table_.filter, "OUTPUT_PLUGIN_TABLE.filter", kOutputInitializePlace, path));
    information_ = readPluginText(table_.information, "OUTPUT_PLUGIN_TABLE.information", kOutputInitializePlace, path);
    if (table_.func_output == nullptr)
        throw System::makeException(kOutputInitializePlace, "invalid plugin table",
                                    "OUTPUT_PLUGIN_TABLE.func_output is null");
    // Only the two low bits are taken from the plug-in; the setting flag is added when the table
    // has a function to call for it.
    flags_ = static_cast<std::uint32_t>(table_.flag) & 3u;
    if (table_.func_config != nullptr)
        flags_ |= kFlagHasSetting;
}

std::shared_ptr<OutputFile> ExternalOutputPlugin::createFile()
{
    // A false result from the dialog gives no file, so callers must expect null here. The variant
    // for a given path shows no dialog, and passes false where this one passes true for notify.
    std::wstring path;
    if (!Dialog::saveFileDialog(makeSaveRequest(true, true), path))
        return nullptr;
    return std::make_shared<ExternalOutputFile>(path, true, *this);
}

std::shared_ptr<OutputFile> ExternalOutputPlugin::createFileForPath(const std::wstring& path)
{
    return std::make_shared<ExternalOutputFile>(path, false, *this);
}

void ExternalOutputPlugin::showSetting()
{
    if (table_.func_config == nullptr)
        return;
    const auto config = table_.func_config;
    void* window = reinterpret_cast<void*>(Platform::DialogWindow::nativeWindowOf(panelWindow));
    void* module = module_.getHandle();
    guardedCall([config, window, module] { return config(window, module); }, "table.func_config",
                "Plugin::ExternalOutputPlugin::showSetting", &information_);
}

std::wstring ExternalOutputPlugin::getSettingText()
{
    if (table_.func_get_config_text == nullptr)
        return {};
    const auto text = table_.func_get_config_text;
    constexpr const char* place = "Plugin::ExternalOutputPlugin::getSettingText";
    // The guard covers only the call that returns the pointer. The characters behind it are
    // plug-in memory too, so they are read separately through readPluginText.
    const char16_t* answer = guardedCall([text] { return text(); }, "table.func_get_config_text", place, &information_);
    if (answer == nullptr)
        return {};
    return readPluginText(answer, "func_get_config_text", place, information_);
}

ExternalOutputFile::ExternalOutputFile(std::wstring path, bool notify, const ExternalOutputPlugin& plugin,
                                       ExportSupply* supply)
    : OutputFile(std::move(path), notify, supply), plugin_(plugin)
{
}

// Returns the plug-in's own result. The path text and the record are locals, so the pointers
// handed over are valid only until the output function returns; an exception on the way out still
// clears the current export.
bool ExternalOutputFile::save()
{
    CurrentExportScope current(this);
    // Starting sizes, set before the plug-in gets control; it can replace them through
    // setPrefetchSize.
    setVideoBufferSize(4);
    setAudioBufferSize(4);

    const std::u16string savePath = System::toUtf16String(path);
    OUTPUT_INFO info{};
    info.flag = 3;
    info.width = frameWidth;
    info.height = frameHeight;
    info.rate = videoRate;
    info.scale = videoScale;
    info.frame_count = frameCount;
    info.audio_rate = samplingRate;
    info.audio_channels = 2;
    info.audio_sample_count = static_cast<std::int32_t>(static_cast<std::uint32_t>(sampleCount));
    info.save_file = savePath.c_str();
    info.func_get_video = &ExternalOutputFile::getVideo;
    info.func_get_audio = &ExternalOutputFile::getAudio;
    info.func_is_abort = &ExternalOutputFile::isAbort;
    info.func_set_progress = &ExternalOutputFile::setProgress;
    info.func_set_prefetch_size = &ExternalOutputFile::setPrefetchSize;

    const auto output = plugin_.getTable().func_output;
    OUTPUT_INFO* record = &info;
    return guardedCall([output, record] { return output(record); }, "table.func_output",
                       "Plugin::ExternalOutputFile::save", &plugin_.getInformation());
}

// Frame numbers count from the start of the export: with firstFrame 100, a request for 5 renders
// 105. The result points into a buffer that the next call uses again, so the plug-in has to be
// done with one frame before it asks for another.
void* ExternalOutputFile::getVideo(std::int32_t frame, std::uint32_t format)
{
    ExternalOutputFile* file = currentPluginExport.load();
    if (file == nullptr)
        return nullptr;
    const auto width = static_cast<std::uint32_t>(file->frameWidth);
    const auto height = static_cast<std::uint32_t>(file->frameHeight);
    // The frame is got before the shared buffer is locked: a render never
    // waits on an export callback.
    const std::uint32_t pixelFormat = exportPixelFormatOf(format);
    std::shared_ptr<Media::ImageBuffer> image;
    try {
        // Thrown only to be caught below: building the exception writes the log entry, and the
        // empty image then leads to the zeroed buffer.
        if (pixelFormat == 0)
            throw System::makeException(kGetVideoPlace, "invalid video format.", nullptr);
        image = file->getVideoFrame(file->firstFrame + frame, pixelFormat, true);
        if (!image)
            throw System::makeException(kGetVideoPlace, "getVideo() failed.", nullptr);
    } catch (...) {
        // Logged where it was built: the frame comes out black.
        image.reset();
    }

    ScratchBuffer::Lease lease(ScratchBuffer::ExportVideo, file->ownVideoMutex_, file->ownVideo_);
    System::AlignedBuffer& buffer = lease.buffer();
    try {
        // A refused code has no size of its own: W × H × 8, the largest.
        std::uint64_t bytes = static_cast<std::uint64_t>(width) * height * 8;
        Media::BitmapInfoHeader header;
        if (pixelFormat != 0) {
            header = Media::ImageBuffer::getBitmapInfoHeader(pixelFormat, width, height);
            bytes = header.biSizeImage;
        }
        // A refused code at 1920 × 1080 gives 16,588,800 bytes. A size beyond 32 bits would be cut
        // short by the cast for allocMemory, so the plug-in gets null instead of a buffer that is
        // too small.
        if (bytes > UINT32_MAX)
            return nullptr;
        buffer.allocMemory(static_cast<std::uint32_t>(bytes));
        if (image) {
            try {
                image->convertTo(header, buffer.getData());
                return buffer.getData();
            } catch (...) {
                // Logged where it was built: black.
            }
        }
        // Reached for a refused code, a frame that could not be got and a failed conversion.
        // Clearing the whole buffer also wipes what a conversion wrote before it failed.
        std::memset(buffer.getData(), 0, static_cast<std::size_t>(bytes));
        return buffer.getData();
    } catch (...) {
        return nullptr;
    }
}

// Positions count from the start of the export: with firstSample 48000, a start of 96000 reads
// from 144000. As with frames, the returned address is in a buffer that the next call uses again.
void* ExternalOutputFile::getAudio(std::int32_t start, std::int32_t length, std::int32_t* read, std::uint32_t format)
{
    // The plug-in may pass null when it does not want the count.
    const auto answer = [read](std::int32_t count) {
        if (read != nullptr)
            *read = count;
    };
    ExternalOutputFile* file = currentPluginExport.load();
    if (file == nullptr) {
        answer(0);
        return nullptr;
    }
    // Read first, then copied under the shared buffer's mutex: a render
    // never waits on an export callback.
    Media::RawAudioBuffer samples;
    try {
        if (format != 1 && format != 3)
            throw System::makeException(kGetAudioPlace, "invalid audio format.", nullptr);
        file->readAudio(samples, file->firstSample + start, length, format);
    } catch (...) {
        // Logged where it was built: nothing is delivered.
        samples.samples = 0;
    }

    ScratchBuffer::Lease lease(ScratchBuffer::ExportAudio, file->ownAudioMutex_, file->ownAudio_);
    System::AlignedBuffer& buffer = lease.buffer();
    try {
        // 48000 samples with a block size of 4 make 192000 bytes. After a failed read the sample
        // count is 0, so nothing is copied and 0 is reported.
        const std::uint32_t bytes = samples.samples * samples.blockSize;
        buffer.allocMemory(bytes);
        if (bytes != 0)
            std::memcpy(buffer.getData(), samples.bytes.getData(), bytes);
        // Reports the samples that were actually read, which need not be the length asked for.
        answer(static_cast<std::int32_t>(samples.samples));
    } catch (...) {
        answer(0);
    }
    return buffer.getData();
}

bool ExternalOutputFile::isAbort()
{
    ExternalOutputFile* file = currentPluginExport.load();
    // Without a running export the answer is true, so a plug-in that asks outside a save is told
    // to stop.
    return file == nullptr || file->abort.load();
}

void ExternalOutputFile::setProgress(std::int32_t done, std::int32_t total)
{
    // Progress reported outside a save is dropped.
    if (ExternalOutputFile* file = currentPluginExport.load()) {
        file->done = done;
        file->total = total;
    }
}

void ExternalOutputFile::setPrefetchSize(std::int32_t video, std::int32_t audio)
{
    ExternalOutputFile* file = currentPluginExport.load();
    if (file == nullptr)
        return;
    try {
        // Both sizes share one try block: if setting the video size throws, the audio size keeps
        // its earlier value.
        file->setVideoBufferSize(video);
        file->setAudioBufferSize(audio);
    } catch (...) {
        // Nothing may unwind into the library.
    }
}

} // namespace Plugin
