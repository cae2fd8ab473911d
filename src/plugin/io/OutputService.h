#pragma once

// The media output service: owns every writer that can export the current
// scene to a file (the AVI writer, then the PNG, JPEG and numbered-sequence
// writers, then trusted output plug-ins), lists them for the File menu and
// runs one export at a time:
//   1. main thread: the writer's save dialog makes the OutputFile;
//   2. "OutputFileWorker" runs its save, pulling frames and audio through the
//      service's two prefetch caches;
//   3. meanwhile the main window is locked (export mode), the footer shows
//      the progress every 500 ms, and closing the window or Esc asks whether
//      to abort;
//   4. the task ends with command 7; outputFileEnd waits for the workers,
//      unlocks the window and logs the outcome.
//
// save's outcome (true, false or an exception) travels with the file to
// command 7: only a save that returned true ends "export file complete"; a
// failed one ends "export file failed" (after the exception box when it
// threw), without balloon or sound.
//
// The window lock is the window service's input switch; the progress goes
// to its footer. The completion balloon reaches the window through a hook
// that start-up installs (setHooks; tests also catch the progress there);
// the service plays the completion sound ("OutputCompleteSoundFile") itself,
// on an audio device of its own. Trusted output plug-in libraries become
// writers after the four built-in ones.
//
// One service exists at a time; while it does, current() reaches it.

#include "plugin/io/OutputFile.h"
#include "plugin/io/OutputPlugin.h"
#include "plugin/io/PluginTables.h"
#include "system/Timer.h"
#include "window/WindowService.h"
#include "worker/WorkerThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace System {
class IniFile;
}

namespace Plugin {

class ModuleTrustList;

class OutputService {
public:
    enum class Outcome : std::int32_t { None = 0, Complete = 1, Cancel = 2, Failed = 3 };

    // Sees each main-window message while the window is locked; true
    // consumes it.
    using MessageFilter = Window::WindowService::MessageFilter;

    // What the window provides besides its lock; each may be empty.
    struct Hooks {
        // The footer's progress: title, text and ratio; an empty title clears it.
        std::function<void(const std::wstring& title, const std::wstring& text, float ratio)> showProgress;
        // The completion balloon with its text (not yet translated).
        std::function<void(const std::wstring& text)> notifyComplete;
    };

    // Window messages the lock and the export filter know.
    static constexpr std::uint32_t kMessageClose = 0x0010;
    static constexpr std::uint32_t kMessageKeyDown = 0x0100;
    static constexpr std::uint32_t kMessageCommand = 0x0111;
    static constexpr std::uintptr_t kKeyEscape = 0x1B;
    // The progress refresh period.
    static constexpr std::uint32_t kProgressIntervalMs = 500;

    // Registers the built-in writers with their sections in ini (null:
    // defaults, not written back), then checks every "%Plugin%/*.voo2"
    // against trustList (null: none). renderer null: the render service's
    // workers. Installs command 7's handler. Throws when an output service
    // exists already.
    explicit OutputService(ModuleTrustList* trustList = nullptr, System::IniFile* ini = nullptr,
                           std::shared_ptr<ExportRenderer> renderer = nullptr);
    // Stops the caches, releases the current export, stops the worker, then
    // releases the writers.
    ~OutputService();
    OutputService(const OutputService&) = delete;
    OutputService& operator=(const OutputService&) = delete;

    // The output service that exists now, or null.
    static OutputService* current();
    static void setHooks(Hooks hooks);

    // Registration: logs INFO "register output plugin [%s]", appends the
    // writer, gives it the next registration index and loads its section. A
    // failure shows "failed to register output plugin. [%s]\n\n%s" and
    // registration goes on.
    void registerWriter(std::shared_ptr<OutputPlugin> writer);
    // A trusted output plug-in library, or an output plug-in's function
    // table (the plug-in host table's second function forwards it here),
    // registered as a writer; a library or table that fails shows the
    // registration's failure box and is not listed.
    void registerPlugin(const std::wstring& path);
    void registerPlugin(const OUTPUT_PLUGIN_TABLE* pluginTable);
    const std::vector<std::shared_ptr<OutputPlugin>>& getPlugins() const { return plugins_; }

    // Starts an export with writer index (File menu; main thread). Throws
    // "not found output plugin." for a bad index; does nothing while an
    // export runs or when the writer's dialog is cancelled.
    void outputFile(std::int32_t index);
    // The headless export: the writer's file for path without dialogs, the
    // export run to its end (the main loop pumped until command 7 is
    // handled). None when nothing was started.
    Outcome exportFile(std::int32_t index, const std::wstring& path);
    // Command 7: finishes the current export (main thread).
    void outputFileEnd();
    // Aborts the current export, as the answer OK to the question asked on
    // Esc or on closing the window does: sets its abort flag, so the writer
    // stops at its next frame, and abandons the frames rendered for it until
    // it has ended (a frame whose script never ends would keep the writer
    // waiting for good). Nothing happens without an export or when it is
    // aborted already.
    void abortExport();

    // Locks (false) or unlocks (true) the main window's input
    // (Window::WindowService::inputEnabled); filter sees every message first
    // while locked (Window::WindowService::messageFilter).
    void setExportMode(bool enabled, MessageFilter filter);
    bool isExportModeEnabled() const { return Window::WindowService::inputEnabled; }

    bool isExporting() const { return static_cast<bool>(current_); }
    const std::shared_ptr<OutputFile>& getCurrentFile() const { return current_; }
    Outcome getLastOutcome() const { return lastOutcome_; }
    ExportSupply& getSupply() { return supply_; }
    Worker::WorkerThread& getThread() { return thread_; }
    bool isProgressTimerSet() const { return progressTimer_.getId() != 0; }

    // Shows the footer's progress through the hooks or the window service.
    static void showProgressText(const std::wstring& title, const std::wstring& text, float ratio);

    // Whether an export runs now (it has a current export). Set and cleared
    // on the main thread with the current export; read without a lock by
    // background work that must not compete with it (the waveform loader),
    // hence atomic. Tests set it alone.
    bool hasCurrentExport() const { return currentExport_.load(); }
    void setCurrentExport(bool running) { currentExport_.store(running); }

private:
    // An output plug-in's writer as make builds it; a failure to build shows
    // the registration's failure box with the plug-in writer's class name.
    void registerPluginWriter(const std::function<std::shared_ptr<OutputPlugin>()>& make);
    // Steps 4 to 9 of starting, shared by outputFile and exportFile.
    void startExport(std::shared_ptr<OutputFile> file);
    // Esc and WM_CLOSE during an export: asks once per press whether to
    // abort. Consumes nothing: the lock swallows both afterwards.
    bool exportFilter(std::uint32_t message, std::uintptr_t wParam);
    void notifyComplete();

    ModuleTrustList* trustList_;
    System::IniFile* ini_;
    std::int32_t registrationCount_ = 0;
    std::vector<std::shared_ptr<OutputPlugin>> plugins_;
    ExportSupply supply_;
    Worker::WorkerThread thread_{"OutputFileWorker"};
    std::shared_ptr<OutputFile> current_;
    System::Timer progressTimer_;
    Outcome lastOutcome_ = Outcome::None;
    std::atomic<bool> currentExport_{false};
    // Whether abortExport holds the renderer's abandoning, which the end of
    // the export gives back.
    std::atomic<bool> abandoning_{false};
};

} // namespace Plugin
