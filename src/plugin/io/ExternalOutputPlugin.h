#pragma once

// A writer backed by an output plug-in library ("*.voo2"), or by an
// OUTPUT_PLUGIN_TABLE handed to the host table's registration slot. Its
// export hands the library an OUTPUT_INFO record with five host callbacks
// through which the library pulls frames and samples, asks for the abort
// flag, reports progress and sets the prefetch depths. Every call into the
// library goes through the fault guard.
//
// The callbacks find the running export through one process-wide pointer,
// set while its save runs (one export at a time); a callback made after the
// save returned gets no video, no samples and abort true. They run on
// "OutputFileWorker" inside the guarded func_output and never let an
// exception unwind through the library's frames.

#include "plugin/io/OutputPlugin.h"
#include "plugin/io/PluginModule.h"
#include "plugin/io/PluginTables.h"
#include "system/AlignedBuffer.h"

#include <mutex>

namespace Plugin {

class ExternalOutputPlugin : public OutputPlugin {
public:
    // Loads the library at path ("GetOutputPluginTable") and takes its
    // table. Throws the program's exception on any failure (the library is
    // then released again).
    explicit ExternalOutputPlugin(const std::wstring& path);
    // Takes a table given without a library.
    explicit ExternalOutputPlugin(const OUTPUT_PLUGIN_TABLE* table);
    ~ExternalOutputPlugin() override;

    // The save dialog (the settings panel when func_config exists), then the
    // export for the chosen path.
    std::shared_ptr<OutputFile> createFile() override;
    std::shared_ptr<OutputFile> createFileForPath(const std::wstring& path) override;
    // func_config with the settings panel's window (0 without one); nothing
    // without func_config.
    void showSetting() override;
    // What func_get_config_text answers; empty without it.
    std::wstring getSettingText() override;

    const OUTPUT_PLUGIN_TABLE& getTable() const { return table_; }

private:
    void initializeExternalOutputPlugin(const OUTPUT_PLUGIN_TABLE* table);

    PluginModule module_{"Plugin::ExternalOutputPlugin::~ExternalOutputPlugin"};
    OUTPUT_PLUGIN_TABLE table_{};
};

class ExternalOutputFile : public OutputFile {
public:
    ExternalOutputFile(std::wstring path, bool notify, const ExternalOutputPlugin& plugin,
                       ExportSupply* supply = nullptr);

    // Both prefetch depths 4, then func_output with the export's record.
    bool save() override;

    // The callbacks whose addresses go into OUTPUT_INFO.
    // The frame (from the export's first) in format 0 (24-bit bottom-up),
    // "YUY2", "PA64", "HF64" or "YC48", in the shared export buffer until the
    // next call; black on any failure, a zeroed W × H × 8 buffer for a code
    // it does not know.
    static void* getVideo(std::int32_t frame, std::uint32_t format);
    // length sample frames from the export's first sample + start, 16-bit
    // (1) or float (3) stereo; *read takes how many came (fewer at the end,
    // 0 on failure).
    static void* getAudio(std::int32_t start, std::int32_t length, std::int32_t* read, std::uint32_t format);
    static bool isAbort();
    static void setProgress(std::int32_t done, std::int32_t total);
    static void setPrefetchSize(std::int32_t video, std::int32_t audio);

private:
    const ExternalOutputPlugin& plugin_;
    // Used when no cache service publishes the shared export buffers.
    std::mutex ownVideoMutex_;
    System::AlignedBuffer ownVideo_;
    std::mutex ownAudioMutex_;
    System::AlignedBuffer ownAudio_;
};

} // namespace Plugin
