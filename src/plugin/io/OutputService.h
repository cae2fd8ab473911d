#pragma once

// The media output service: exports projects through the built-in writers and
// the output plug-ins. So far it keeps the output plug-in tables handed to
// it; the writers, the export thread and its prefetch follow with the export.
//
// One service exists at a time; while it does, current() reaches it.

#include <atomic>
#include <vector>

namespace Plugin {

class OutputService {
public:
    // Throws when an output service exists already.
    OutputService();
    ~OutputService();
    OutputService(const OutputService&) = delete;
    OutputService& operator=(const OutputService&) = delete;

    // The output service that exists now, or null.
    static OutputService* current();

    // Takes an output plug-in's function table (the plug-in host table's
    // second function forwards it here). So far the tables are only kept.
    void registerPlugin(const void* pluginTable);
    const std::vector<const void*>& getPluginTables() const { return pluginTables_; }

    // Whether an export runs now (it has a current export). Set and cleared
    // on the main thread by the export; read without a lock by background
    // work that must not compete with it (the waveform loader), hence
    // atomic.
    bool hasCurrentExport() const { return currentExport_.load(); }
    void setCurrentExport(bool running) { currentExport_.store(running); }

private:
    std::vector<const void*> pluginTables_;
    std::atomic<bool> currentExport_{false};
};

} // namespace Plugin
