/*
 * Keeps the list of writers and runs one export at a time. The chosen writer makes an OutputFile,
 * which startExport stores in current_ before it locks the window's input and queues save on the
 * worker thread. When save ends, that thread posts a command that brings control back to
 * outputFileEnd, which drains the renderer, unlocks the window, records the outcome and clears
 * current_. An abort sets a flag on the file and holds the renderer in its abandoning state until
 * that same end step releases it.
 */
#include "plugin/io/OutputService.h"

#include "dialog/ErrorDialog.h"
#include "edit/EditService.h"
#include "event/EventService.h"
#include "platform/MainDispatcher.h"
#include "platform/MessageBox.h"
#include "platform/SoundFile.h"
#include "plugin/io/AviFileSave.h"
#include "plugin/io/ExternalOutputPlugin.h"
#include "plugin/io/JpgFileSave.h"
#include "plugin/io/ModuleTrustList.h"
#include "plugin/io/PngFileSave.h"
#include "plugin/io/SequentialFileSave.h"
#include "system/Exception.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/StringHelper.h"
#include "window/WindowService.h"

#include <cxxabi.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <typeinfo>

namespace Plugin {

namespace {

// The one live service: the constructor claims this slot and the destructor gives it back.
std::atomic<OutputService*> currentOutputService{nullptr};

// Built on first use and held outside the service, so hooks can be set before a service exists and
// stay for the next one.
OutputService::Hooks& outputHooks()
{
    static OutputService::Hooks value;
    return value;
}

constexpr const char* kOutputRegisterPlace = "Plugin::OutputService::registerPlugin";

// The demangled text is allocated with malloc and must go back through free, which accepts the
// null of a failed call. On failure the raw type name is used; otherwise the result reads like
// "class Plugin::AviFileSave".
std::string writerClassName(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
    std::free(demangled);
    return "class " + name;
}

} // namespace

OutputService::OutputService(ModuleTrustList* trustList, System::IniFile* ini, std::shared_ptr<ExportRenderer> renderer)
    : trustList_(trustList), ini_(ini), supply_(std::move(renderer))
{
    OutputService* expected = nullptr;
    // Claimed before any writer is registered. If another service holds the slot, the constructor
    // throws, so this object's destructor does not run and the other service keeps its place.
    if (!currentOutputService.compare_exchange_strong(expected, this))
        throw System::makeException("Plugin::OutputService::OutputService", "output service already exists", nullptr);

    // The built-in writers come before the modules found on disk, so their positions in the list
    // do not depend on what the plug-in folder holds.
    registerWriter(std::make_shared<AviFileSave>());
    registerWriter(std::make_shared<PngFileSave>());
    registerWriter(std::make_shared<JpgFileSave>());
    registerWriter(std::make_shared<SequentialFileSave>());

    // A null trust list skips the folder search altogether; otherwise a module is loaded only
    // after checkPluginFile has accepted its path.
    if (trustList_ != nullptr) {
        std::wstring pattern = L"%Plugin%/*.voo2";
        System::FileName::expandVariable(pattern);
        const std::wstring folder = System::FileName::getDirectory(pattern);
        for (const System::FileEntry& file : System::File::findFiles(pattern, folder.c_str())) {
            if (trustList_->checkPluginFile(file.path))
                registerPlugin(file.path);
        }
    }

    // Only command 7: the clipboard's command 6 belongs to start-up.
    Event::EventService::setOutputFileEndHandler([] {
        // Looked up when the command arrives instead of captured, so a command handled after the
        // service has gone finds null.
        if (OutputService* service = OutputService::current())
            service->outputFileEnd();
    });
}

OutputService::~OutputService()
{
    // Unhooked first, so that no end command enters outputFileEnd while the members are being
    // taken down.
    Event::EventService::setOutputFileEndHandler({});
    supply_.frameCache.stop();
    supply_.audioCache.stop();
    // Raised before the thread is stopped: a save still running can see it, and frames that fail
    // to arrive from here on are not logged as missing.
    if (current_)
        current_->abort = true;
    thread_.stop();
    // Releases the hold of an aborted export that never reached outputFileEnd; the exchange keeps
    // it from being released twice.
    if (abandoning_.exchange(false))
        supply_.renderer->endAbandon();
    current_.reset();
    setCurrentExport(false);
    // The window is never left locked by a service that is gone.
    setExportMode(true, nullptr);
    // Dropping a writer saves its bound "order", so an ini given to the constructor must still be
    // alive here.
    plugins_.clear();
    OutputService* expected = this;
    currentOutputService.compare_exchange_strong(expected, nullptr);
}

OutputService* OutputService::current()
{
    return currentOutputService.load();
}

void OutputService::setHooks(Hooks value)
{
    outputHooks() = std::move(value);
}

void OutputService::registerWriter(std::shared_ptr<OutputPlugin> writer)
{
    if (!writer)
        return;
    try {
        System::Log::infoW(kOutputRegisterPlace, L"register output plugin [%ls]", writer->getName().c_str());
        // The position taken here is the index that outputFile and exportFile expect.
        plugins_.push_back(writer);
        writer->configure(registrationCount_++, ini_);
    } catch (const std::runtime_error& exception) {
        Dialog::showError("failed to register output plugin. [%s]\n\n%s", writerClassName(typeid(*writer)).c_str(),
                          exception.what());
    }
}

// Takes a factory and not a finished writer so that the construction happens inside the try: a
// module that fails to load is reported and the constructor's search goes on with the next file.
// The message names ExternalOutputPlugin by type because there is no object to ask.
void OutputService::registerPluginWriter(const std::function<std::shared_ptr<OutputPlugin>()>& make)
{
    std::shared_ptr<OutputPlugin> writer;
    try {
        writer = make();
    } catch (const std::exception& exception) {
        Dialog::showError("failed to register output plugin. [%s]\n\n%s",
                          writerClassName(typeid(ExternalOutputPlugin)).c_str(), exception.what());
        return;
    }
    registerWriter(std::move(writer));
}

void OutputService::registerPlugin(const std::wstring& path)
{
    // Capturing the path by reference is enough, since the factory is called before
    // registerPluginWriter returns.
    registerPluginWriter([&path] { return std::make_shared<ExternalOutputPlugin>(path); });
}

void OutputService::registerPlugin(const OUTPUT_PLUGIN_TABLE* pluginTable)
{
    registerPluginWriter([pluginTable] { return std::make_shared<ExternalOutputPlugin>(pluginTable); });
}

void OutputService::outputFile(std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= plugins_.size())
        throw System::makeException("Plugin::OutputService::outputFile", "not found output plugin.", nullptr);
    // A running export makes the request a silent no-op, as does a writer that returns no file.
    if (current_)
        return;
    std::shared_ptr<OutputFile> file = plugins_[static_cast<std::size_t>(index)]->createFile();
    if (!file)
        return;
    startExport(std::move(file));
}

// Returns only when the export has ended. None means that nothing was started, because an export
// was already running or the writer refused the path.
OutputService::Outcome OutputService::exportFile(std::int32_t index, const std::wstring& path)
{
    if (index < 0 || static_cast<std::size_t>(index) >= plugins_.size())
        throw System::makeException("Plugin::OutputService::outputFile", "not found output plugin.", nullptr);
    if (current_)
        return Outcome::None;
    std::shared_ptr<OutputFile> file = plugins_[static_cast<std::size_t>(index)]->createFileForPath(path);
    if (!file)
        return Outcome::None;
    // Cleared so that the outcome of an earlier export cannot be returned for this one.
    lastOutcome_ = Outcome::None;
    startExport(file);
    if (Platform::MainDispatcher::isMainThread()) {
        // Command 7 ends the export on this loop.
        while (current_ == file) {
            // Handling events may run outputFileEnd, so current_ is compared again before
            // sleeping. The comparison is with this file and not with null, because an event could
            // also start another export.
            Platform::MainDispatcher::processEvents();
            if (current_ == file)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } else {
        // No main loop to take command 7: the caller's thread ends it.
        thread_.waitTasks();
        // The wait above ends once save has returned and the command was posted; if that command
        // has been handled meanwhile, current_ has already moved on.
        if (current_ == file)
            outputFileEnd();
    }
    return lastOutcome_;
}

// Expects a file and no running export; both callers check this first.
void OutputService::startExport(std::shared_ptr<OutputFile> file)
{
    System::Log::infoW("Plugin::OutputService::outputFile", L"export file start : %ls", file->path.c_str());
    current_ = std::move(file);
    setCurrentExport(true);
    // Set before the first showProgress, which subtracts it from the current time to get the
    // elapsed milliseconds.
    current_->startTime = OutputFile::nowMs();
    setExportMode(false, [this](Window::WindowHandle, std::uint32_t message, std::uintptr_t wParam, std::intptr_t) {
        return exportFilter(message, wParam);
    });
    current_->showProgress();
    if (Platform::MainDispatcher::isMainThread()) {
        progressTimer_.set(kProgressIntervalMs, [this] {
            if (current_)
                current_->showProgress();
        });
    }
    // Queued last, so that the first progress shows the export before any of
    // its work ("0.00% (0/0)"); command 7, which ends it, is handled on this
    // thread, so it cannot overtake the steps above.
    thread_.pushTask(0, [file = current_] {
        OutputFile::Result result = OutputFile::Result::Failed;
        try {
            // A file that lacks a frame the renderer never delivered is no
            // success, whatever the writer made of the gap.
            const bool saved = file->save();
            result = saved && !file->isFrameMissing() ? OutputFile::Result::Succeeded : OutputFile::Result::Failed;
        } catch (const std::exception& exception) {
            // Failed and Threw both end as Outcome::Failed; the difference is that a thrown
            // exception also gets its own box.
            result = OutputFile::Result::Threw;
            Dialog::postException(exception);
        }
        // Stored before the command is posted, because outputFileEnd picks the outcome from it.
        file->result = result;
        Event::EventService::postEventCommand(Event::EventCommandType::OutputFileEnd, 0);
    });
}

// Reacts to closing the window and to the Escape key by asking whether to abort. It returns false
// on every path, whatever the answer.
bool OutputService::exportFilter(std::uint32_t message, std::uintptr_t wParam)
{
    if (message != kMessageClose && !(message == kMessageKeyDown && wParam == kKeyEscape))
        return false;
    // Held across the box: the export may end (command 7) inside its loop,
    // and only the export that was asked about may be aborted.
    std::shared_ptr<OutputFile> file = current_;
    // An export already aborted is not asked about again while it winds down.
    if (!file || file->abort)
        return false;
    const int answer = Dialog::showQuestion(L"ファイル出力を中断しますか？",
                                            Platform::MessageBox::kOkCancel | Platform::MessageBox::kIconWarning);
    if (answer == Platform::MessageBox::kAnswerOk && current_ == file)
        abortExport();
    return false;
}

// Does not wait for the export to stop: it raises the flag and starts the abandoning, and the end
// arrives through the usual command. A second call returns at the exchange, so the renderer is
// held once per export.
void OutputService::abortExport()
{
    const std::shared_ptr<OutputFile> file = current_;
    if (!file || file->abort.exchange(true))
        return;
    if (!abandoning_.exchange(true))
        supply_.renderer->beginAbandon();
}

void OutputService::setExportMode(bool enabled, MessageFilter filter)
{
    // With input already in the wanted state nothing changes, not even the filter, so the
    // destructor can ask for input again after a normal end.
    if (enabled == Window::WindowService::inputEnabled)
        return;
    Window::WindowService::inputEnabled = enabled;
    Window::WindowService::messageFilter = std::move(filter);
    // The five top-level menus are greyed while input is off.
    if (Window::WindowService* window = Window::WindowService::current()) {
        window->setTopMenusEnabled(enabled);
        window->drawMenuBar();
    }
}

void OutputService::outputFileEnd()
{
    // Reached when the end was already handled, as when exportFile finished it on the caller's
    // thread.
    if (!current_)
        return;
    std::shared_ptr<OutputFile> file = current_;
    // The command is posted from inside the task, so the task may still be in its last steps when
    // this runs.
    thread_.waitTasks();
    // Comes before endAbandon, so the wait inside it still has an aborted export's frames dropped
    // instead of rendered to the end.
    supply_.clearCaches(ExportRenderer::WaitAt::End);
    // What was rendered for an aborted export has been dropped by now.
    if (abandoning_.exchange(false))
        supply_.renderer->endAbandon();

    try {
        progressTimer_.clear();
    } catch (const std::exception&) {
        // Logged where it was built; the export still ends.
    }
    // The empty title is what tells showProgressText to clear the window's progress.
    showProgressText(L"", L"", 0.0f);
    setExportMode(true, nullptr);

    const char* text = "export file complete";
    // The abort flag outranks the result: an export cancelled during its last frame counts as
    // cancelled even if save returned true, and no completion notice follows.
    if (file->abort) {
        lastOutcome_ = Outcome::Cancel;
        text = "export file cancel";
    } else if (file->result.load() != OutputFile::Result::Succeeded) {
        // A save that returned false or threw (its exception box was posted
        // before this command) is no success.
        lastOutcome_ = Outcome::Failed;
        text = "export file failed";
    } else {
        lastOutcome_ = Outcome::Complete;
        if (file->notify)
            notifyComplete();
    }
    System::Log::info("Plugin::OutputService::outputFileEnd", "%s", text);
    // Cleared after lastOutcome_ is set, because exportFile's loop takes the change of current_ as
    // the end and then reads the outcome.
    current_.reset();
    setCurrentExport(false);
}

// Runs the hook first and then plays the sound, so a failing sound does not take back the notice.
// Exceptions stop here and the export stays Complete.
void OutputService::notifyComplete()
{
    try {
        if (outputHooks().notifyComplete)
            outputHooks().notifyComplete(L"ファイル出力が完了しました");
        std::wstring soundFile;
        if (Edit::EditService* edit = Edit::EditService::current())
            soundFile = edit->getOptions().outputCompleteSoundFile;
        // An empty setting means no sound, which is not an error.
        if (!soundFile.empty()) {
            std::string error;
            if (!Platform::SoundFile::play(System::toUtf8String(soundFile), error))
                throw System::makeException("Plugin::OutputService::outputFileEnd", "PlaySound() failed.",
                                            error.c_str());
        }
    } catch (const std::exception&) {
        // Notification failures never reach the user; the builder logged it.
    }
}

void OutputService::showProgressText(const std::wstring& title, const std::wstring& text, float ratio)
{
    // An installed hook replaces the window's display entirely and also receives the empty title
    // that marks the end.
    if (outputHooks().showProgress) {
        outputHooks().showProgress(title, text, ratio);
        return;
    }
    if (Window::WindowService* window = Window::WindowService::current()) {
        if (title.empty())
            window->setProgress(L"", nullptr, 0.0f);
        else
            window->setProgress(title.c_str(), text.c_str(), ratio);
    }
}

} // namespace Plugin
