#pragma once

// A reader backed by an input plug-in library ("*.voi2"), or by an
// INPUT_PLUGIN_TABLE handed to the host table's registration slot. Every call
// into the table goes through the fault guard; unless the plug-in declares
// itself thread-safe (flag 16) the calls are serialised by its own mutex.
// So far a file is opened and described; frame and audio reads follow with
// the readers' read interface.

#include "plugin/io/InputFile.h"
#include "plugin/io/InputPlugin.h"
#include "plugin/io/PluginModule.h"
#include "plugin/io/PluginTables.h"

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
        // The open sequence; false when the plug-in refused the file.
        bool open(const std::wstring& path, std::int32_t track);

    private:
        ExternalInputPlugin& plugin_;
        INPUT_HANDLE handle_ = nullptr;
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
