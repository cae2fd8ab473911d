#pragma once

// A reader backed by an input plug-in library ("*.voi2"), or by an
// INPUT_PLUGIN_TABLE handed to the host table's registration slot. Every call
// into the table goes through the fault guard; unless the plug-in declares
// itself thread-safe (flag 16) the calls are serialised by its own mutex.
// Frames and audio blocks are read into the cache service's shared scratch
// buffers (a buffer of the file's own without a cache service), zeroed
// first, so a plug-in that writes nothing gives black or silence.
//
// Lock order: the input service, then the scratch buffer, then the plug-in
// mutex (none with flag 16).

#include "plugin/io/InputFile.h"
#include "plugin/io/InputPlugin.h"
#include "plugin/io/PluginModule.h"
#include "plugin/io/PluginTables.h"

#include "system/AlignedBuffer.h"

#include <mutex>

namespace Plugin {

class ExternalInputPlugin : public InputPlugin {
public:
    // Loads the library at path ("GetInputPluginTable") and takes its table.
    // Throws the program's exception on any failure (the library is then
    // released again).
    explicit ExternalInputPlugin(const std::wstring& path);
    // Takes a table given without a library.
    explicit ExternalInputPlugin(const INPUT_PLUGIN_TABLE* table);
    ~ExternalInputPlugin() override;

    std::shared_ptr<InputFile> open(const std::wstring& path, std::int32_t track) override;
    void showSetting(void* parentWindow) override;

    const INPUT_PLUGIN_TABLE& getTable() const { return table_; }

    // One file opened by the plug-in; closes its handle when it goes.
    class ExternalInputFile : public InputFile {
    public:
        explicit ExternalInputFile(ExternalInputPlugin& plugin) : plugin_(plugin) {}
        ~ExternalInputFile() override;
        // The open sequence; false when the plug-in refused the file or
        // described frames or sound the host cannot hold (a side outside
        // 1 … 16384, a sample rate of 0 or above 1,000,000, no channels).
        bool open(const std::wstring& path, std::int32_t track);

        // The frame as the plug-in writes it into a DIB of the file's
        // format (the frame index passed unchanged); null when the table
        // has no video read.
        std::shared_ptr<Media::ImageBuffer> readVideo(std::int32_t frame) override;
        // One second of samples from rate × block; a block starting beyond
        // 32-bit sample numbers is silent without a call.
        std::shared_ptr<Media::AudioBlockBuffer> readAudio(std::int32_t block) override;
        // The plug-in's answer when it maps time to frames, unchanged.
        std::int32_t timeToFrame(double seconds) override;

    private:
        ExternalInputPlugin& plugin_;
        INPUT_HANDLE handle_ = nullptr;
        // Used when no cache service publishes the shared buffers.
        std::mutex ownBufferMutex_;
        System::AlignedBuffer ownBuffer_;
    };

private:
    void initializeExternalInputPlugin(const INPUT_PLUGIN_TABLE* table);
    // Takes the plug-in's mutex unless it is thread-safe.
    std::unique_lock<std::mutex> lock();

    PluginModule module_{"Plugin::ExternalInputPlugin::~ExternalInputPlugin"};
    INPUT_PLUGIN_TABLE table_{};
    std::mutex mutex_;
};

} // namespace Plugin
