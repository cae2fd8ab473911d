#include "main/StartUp.h"

#include "cache/CacheService.h"
#include "component/EditComponent.h"
#include "component/EffectColorSettingComponent.h"
#include "component/EffectTextSettingComponent.h"
#include "component/EffectTimeSettingComponent.h"
#include "component/ExplorerComponent.h"
#include "component/LogComponent.h"
#include "component/ObjectListComponent.h"
#include "component/PreviewEditComponent.h"
#include "component/SceneListComponent.h"
#include "component/SettingComponent.h"
#include "component/StatusComponent.h"
#include "dialog/ErrorDialog.h"
#include "dialog/SaveFileDialog.h"
#include "edit/EditService.h"
#include "edit/SceneDialog.h"
#include "edit/UpdateSection.h"
#include "effect/EffectItemSelect.h"
#include "effect/registry/EffectService.h"
#include "event/EventService.h"
#include "main/Logger.h"
#include "main/ProgramEffectHost.h"
#include "main/ServiceHolder.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/FontDefine.h"
#include "media/ImageService.h"
#include "media/XAudio2Service.h"
#include "menu/EditMenu.h"
#include "menu/FileMenu.h"
#include "menu/MainMenuBlock.h"
#include "plugin/io/FilterPluginService.h"
#include "plugin/io/InputService.h"
#include "plugin/io/ModuleTrustList.h"
#include "plugin/io/OutputService.h"
#include "plugin/io/PluginHostTable.h"
#include "plugin/script/ScriptService.h"
#include "render/RenderService.h"
#include "resource/ResourceService.h"
#include "setting/SettingService.h"
#include "setting/SettingValue.h"
#include "system/Clipboard.h"
#include "system/Exception.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/Process.h"
#include "system/StringHelper.h"
#include "translate/TranslateService.h"
#include "undo/UndoService.h"
#include "window/Shortcut.h"
#include "window/WindowClient.h"
#include "window/WindowMouseService.h"
#include "window/WindowService.h"

#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Main {

namespace {

// The place the failures of the platform initialisations name.
constexpr const char* kEntryPlace = "wWinMain";

void trace(const StartUp::Hooks& hooks, const std::string& line)
{
    if (hooks.trace)
        hooks.trace(line);
}

// A platform initialisation that has no counterpart here: succeeds unless
// the hooks make it fail.
std::int32_t platformCall(const StartUp::Hooks& hooks, const char* call)
{
    trace(hooks, std::string("initialize ") + call);
    return hooks.platformResult ? hooks.platformResult(call) : 0;
}

void initializePlatform(const StartUp::Hooks& hooks, const char* call)
{
    const std::int32_t result = platformCall(hooks, call);
    if (result < 0)
        throw System::makeHResultException(call, kEntryPlace, result);
}

// The player's timer runs on the main loop's wait handles; its cursor is
// the mouse service's working-in-background entry while it plays. The
// renderer knows neither the window nor the loop, so start-up hands both
// over.
void installPlayerHooks(Render::MoviePlayer& player, Window::WindowService& window)
{
    Render::MoviePlayer::Hooks hooks;
    // The id the player removes the handle by is the handle plus 1 (0 means
    // none to the player).
    hooks.addWaitHandle = [&window](int handle, std::function<void()> callback) {
        window.addWaitHandle(handle, std::move(callback));
        return static_cast<std::uint64_t>(handle) + 1;
    };
    hooks.removeWaitHandle = [&window](std::uint64_t id) { window.removeWaitHandle(static_cast<int>(id - 1)); };
    // The player's cursors are the mouse service's arrow and "working in
    // background" entries, made both the default and the current one.
    hooks.getDefaultCursor = [] {
        Window::WindowMouseService* mouse = Window::WindowMouseService::current();
        return mouse != nullptr &&
                       mouse->isCursor(mouse->defaultCursor, Window::WindowMouseService::CursorWorkingInBackground)
                   ? Render::MoviePlayer::Cursor::AppStarting
                   : Render::MoviePlayer::Cursor::Arrow;
    };
    hooks.setCursor = [](Render::MoviePlayer::Cursor cursor) {
        Window::WindowMouseService* mouse = Window::WindowMouseService::current();
        if (mouse == nullptr)
            return;
        const Window::WindowMouseService::CursorIndex entry =
            cursor == Render::MoviePlayer::Cursor::AppStarting ? Window::WindowMouseService::CursorWorkingInBackground
                                                               : Window::WindowMouseService::CursorArrow;
        mouse->setDefaultCursor(entry);
        mouse->setCurrentCursor(entry);
    };
    player.setHooks(std::move(hooks));
}

void stopPlayback()
{
    if (Render::RenderService* render = Render::RenderService::current())
        render->getPlayer().stop(false);
}

// What a language switch refreshes besides the tables. The services are
// looked up when a switch happens, so a step whose service is gone (or not
// made yet) does nothing.
Translate::TranslateService::LanguageUpdateHooks makeLanguageUpdateHooks()
{
    Translate::TranslateService::LanguageUpdateHooks hooks;
    hooks.deleteMenuItems = [] {
        if (Window::WindowService* window = Window::WindowService::current())
            Window::WindowMenu::DeleteMenuItem(*window);
    };
    hooks.removeMenuCommands = [] {
        if (Window::Shortcut* shortcut = Window::Shortcut::current())
            shortcut->removeCommands([](const Window::Shortcut::Command& command) { return command.menu != nullptr; });
    };
    hooks.clearMenuRegistries = [] {
        if (Window::WindowService* window = Window::WindowService::current())
            window->clearMenuHandlers();
    };
    hooks.rebuildMainMenus = [] {
        if (Menu::MainMenuBlock* menus = Menu::MainMenuBlock::current())
            menus->rebuild();
        if (Window::WindowService* window = Window::WindowService::current())
            window->updateTitles();
    };
    hooks.drawMenuBar = [] {
        if (Window::WindowService* window = Window::WindowService::current())
            window->drawMenuBar();
    };
    hooks.paintAll = [] {
        if (Window::WindowService* window = Window::WindowService::current())
            window->paintAll();
    };
    hooks.refreshEditScope = [](const Translate::TranslateService::EditRefreshFlags& flags) {
        Edit::EditService* edit = Edit::EditService::current();
        if (edit == nullptr)
            return;
        Edit::UpdateSection scope(*edit);
        for (std::size_t index = 0; index < flags.size(); ++index) {
            if (flags[index])
                scope.setFlag(index);
        }
    };
    hooks.windowServiceExists = [] { return Window::WindowService::current() != nullptr; };
    hooks.stopPlayback = &stopPlayback;
    return hooks;
}

// The error and exception boxes: owned by the main window while it exists
// (playback stopped first), translated through the Message table.
void installErrorDialogHooks()
{
    Dialog::ErrorDialogHooks hooks;
    hooks.mainWindowExists = [] { return Window::WindowService::current() != nullptr; };
    hooks.stopPlayback = &stopPlayback;
    hooks.translateMessage = &Translate::TranslateService::translateMessage;
    Dialog::setErrorDialogHooks(std::move(hooks));
}

// A handler installed through a static setter for as long as the run lasts;
// the empty handler is set again when the scope ends.
template <typename Handler>
class InstalledHandler {
public:
    InstalledHandler(void (*setter)(Handler), Handler handler) : setter_(setter) { setter_(std::move(handler)); }
    ~InstalledHandler() { setter_({}); }
    InstalledHandler(const InstalledHandler&) = delete;
    InstalledHandler& operator=(const InstalledHandler&) = delete;

private:
    void (*setter_)(Handler);
};

// The explorer panes, owned in one ordered list rather than by holders;
// released from the first to the last.
class ExplorerList {
public:
    explicit ExplorerList(const StartUp::Hooks& hooks) : hooks_(hooks) {}
    ~ExplorerList()
    {
        for (std::unique_ptr<Component::ExplorerComponent>& pane : panes_) {
            const std::string row = rowName(pane->getIndex());
            pane.reset();
            trace(hooks_, "release " + row);
        }
    }
    ExplorerList(const ExplorerList&) = delete;
    ExplorerList& operator=(const ExplorerList&) = delete;

    // What the panes' going writes, done now.
    void saveSettings()
    {
        for (std::unique_ptr<Component::ExplorerComponent>& pane : panes_)
            pane->saveSettings();
    }

    void append(std::int32_t index)
    {
        const std::string row = rowName(index);
        if (hooks_.beforeMake)
            hooks_.beforeMake(row);
        panes_.push_back(std::make_unique<Component::ExplorerComponent>(index));
        trace(hooks_, "make " + row);
    }

private:
    static std::string rowName(std::int32_t index) { return "Component::ExplorerComponent:" + std::to_string(index); }

    const StartUp::Hooks& hooks_;
    std::vector<std::unique_ptr<Component::ExplorerComponent>> panes_;
};

// Ends the process when the shutdown outlasts its bound. Work that nobody
// wants any more can keep the end of the run waiting for minutes: a single
// GPU pass of a frame already abandoned, the clear of a huge texture, a Lua
// state of gigabytes being closed. The watchdog starts counting when the main
// loop has ended; the shutdown writes every setting first and says so. When
// the rest of it (stopping playback and the render threads, the release) has
// not ended within the bound, one line is logged and the process ends at once
// with the status the run would have had, since everything worth keeping is
// on disk already. It never ends the process before the settings are
// written, and an ordinary end disarms it long before the bound.
class ShutdownWatchdog {
public:
    explicit ShutdownWatchdog(const StartUp::Hooks& hooks) : hooks_(hooks) {}
    ~ShutdownWatchdog() { disarm(); }
    ShutdownWatchdog(const ShutdownWatchdog&) = delete;
    ShutdownWatchdog& operator=(const ShutdownWatchdog&) = delete;

    void start()
    {
        const auto deadline = std::chrono::steady_clock::now() + StartUp::kShutdownBound;
        thread_ = std::thread([this, deadline] {
            std::unique_lock lock(mutex_);
            if (changed_.wait_until(lock, deadline, [this] { return disarmed_; }))
                return;
            changed_.wait(lock, [this] { return disarmed_ || written_; });
            if (disarmed_)
                return;
            const int status = status_;
            lock.unlock();
            System::Log::warn("Main::StartUp::run", "%s",
                              fmt::format("the end of the run did not finish within {} ms: the process ends now "
                                          "with status {}, its settings written",
                                          StartUp::kShutdownBound.count(), status)
                                  .c_str());
            if (hooks_.endProcess) {
                hooks_.endProcess(status);
                return;
            }
            // No destructor, no handler and no stream flush that could wait
            // on the work left: the log's lines are written unbuffered.
            std::_Exit(status);
        });
    }

    // Every setting is on disk: from now on the process may be ended, with
    // the status the run will have.
    void settingsWritten(int status)
    {
        {
            std::lock_guard lock(mutex_);
            written_ = true;
            status_ = status;
        }
        changed_.notify_all();
    }

    void disarm()
    {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard lock(mutex_);
            disarmed_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

private:
    const StartUp::Hooks& hooks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool written_ = false;
    int status_ = 0;
    bool disarmed_ = false;
    std::thread thread_;
};

// Start-up after the setting service, the main loop, the steps after it and
// the release of everything but the setting service. Every holder is a local
// object here, so leaving this function, normally or by an exception,
// releases in reverse order.
void runAfterSetting(const std::vector<std::string>& arguments, const StartUp::Hooks& hooks,
                     Setting::SettingService& setting, ShutdownWatchdog& watchdog)
{
    // A wrong value is logged inside and never stops start-up.
    trace(hooks, "thread priority");
    System::Process::SetThreadPriority("MainThreadPriority");

    ServiceHolder<Main::Logger> logger(hooks, "Main::Logger");
    ServiceHolder<Translate::TranslateService> translate(hooks, "Translate::TranslateService");
    translate->setLanguageUpdateHooks(makeLanguageUpdateHooks());
    ServiceHolder<Plugin::ModuleTrustList> trustList(hooks, "Plugin::ModuleTrustList");
    ServiceHolder<Media::ImageService> image(hooks, "Media::ImageService");
    ServiceHolder<Media::Direct2DService> direct2D(hooks, "Media::Direct2DService");
    ServiceHolder<Media::Direct3DService> direct3D(hooks, "Media::Direct3DService");
    ServiceHolder<Media::XAudio2Service> audio(hooks, "Media::XAudio2Service");
    ServiceHolder<Resource::ResourceService> resource(hooks, "Resource::ResourceService");
    ServiceHolder<Event::EventService> hub(hooks, "Event::EventService");
    // Command 6 of the event hub puts a rendered image on the clipboard.
    const InstalledHandler<Event::ClipboardImageHandler> clipboardImageHandler(
        &Event::EventService::setClipboardImageHandler,
        [](const Media::ImageBuffer& image) { System::Clipboard::setImage(image); });
    ServiceHolder<Window::Shortcut> shortcut(hooks, "Window::Shortcut");
    ServiceHolder<Window::WindowMouseService> mouse(hooks, "Window::WindowMouseService");
    ServiceHolder<Window::WindowService> window(hooks, "Window::WindowService");
    installErrorDialogHooks();

    trace(hooks, "progress Initializing...");
    window->setProgress(L"Initializing...", nullptr, 0.0f);

    ServiceHolder<Plugin::InputService> input(hooks, "Plugin::InputService", trustList.get(),
                                              Setting::SettingServiceSystem::getMainIni());
    ServiceHolder<Plugin::OutputService> output(hooks, "Plugin::OutputService", trustList.get(),
                                                Setting::SettingServiceSystem::getMainIni());
    // An export's completion balloon shows through the window's tray icon.
    Plugin::OutputService::Hooks outputHooks;
    outputHooks.notifyComplete = [](const std::wstring& text) { Window::WindowService::showExportBalloon(text); };
    Plugin::OutputService::setHooks(std::move(outputHooks));
    ServiceHolder<Plugin::ScriptService> script(hooks, "Plugin::ScriptService");
    script->registerPlugin<Plugin::LuaScript>();
    script->registerPlugin<Plugin::LuaJitScript>();

    ServiceHolder<Plugin::FilterPluginService> filterPlugin(hooks, "Plugin::FilterPluginService", trustList.get());
    filterPlugin->registerPlugins(L"%Plugin%/*.vof2");

    ServiceHolder<Plugin::PluginHostTable> hostTable(hooks, "Plugin::PluginHostTable", trustList.get());
    ServiceHolder<Cache::CacheService> cache(hooks, "Cache::CacheService");
    // The font items' shared list, before the registry makes the text
    // effects: the installed families by name, the style's default family
    // as the default value.
    Effect::EffectItemFontSelect::buildFontList(direct2D->fontManager, Setting::DefaultFamily.get());
    ServiceHolder<Effect::EffectService> effect(hooks, "Effect::EffectService");
    // "キャッシュを破棄" enrols the script files again, so a script edited on
    // disk takes effect at once.
    Effect::EffectService* effects = effect.get();
    const InstalledHandler<Menu::EditMenu::ScriptReload> scriptReload(&Menu::EditMenu::setScriptReload,
                                                                      [effects] { effects->registerScriptEffects(); });
    ServiceHolder<Undo::UndoService> undo(hooks, "Undo::UndoService");
    ServiceHolder<Edit::EditService> edit(hooks, "Edit::EditService");
    // New projects, new scenes and scene settings are asked in the scene
    // dialog; save as in the save dialog.
    edit->setDialogs(&Edit::showSceneValuesDialog);
    edit->setSaveFileDialog(&Dialog::saveProjectFileDialog);
    {
        std::vector<std::wstring> commandLine;
        for (const std::string& argument : arguments)
            commandLine.push_back(System::toWideString(argument));
        edit->setCommandLine(std::move(commandLine));
    }
    ServiceHolder<Render::RenderService> render(hooks, "Render::RenderService");
    installPlayerHooks(render->getPlayer(), *window);

    ServiceHolder<Component::EditComponent> timeline(hooks, "Component::EditComponent");
    ServiceHolder<Component::StatusComponent> status(hooks, "Component::StatusComponent");
    ServiceHolder<Component::SettingComponent> settingWindow(hooks, "Component::SettingComponent");
    ServiceHolder<Component::PreviewEditComponent> preview(hooks, "Component::PreviewEditComponent");
    ServiceHolder<Component::EffectColorSettingComponent> colorEditor(hooks, "Component::EffectColorSettingComponent");
    ServiceHolder<Component::EffectTimeSettingComponent> timeEditor(hooks, "Component::EffectTimeSettingComponent");
    ServiceHolder<Component::EffectTextSettingComponent> textEditor(hooks, "Component::EffectTextSettingComponent");
    ServiceHolder<Component::SceneListComponent> sceneList(hooks, "Component::SceneListComponent");
    ServiceHolder<Component::ObjectListComponent> objectList(hooks, "Component::ObjectListComponent");
    // Effects and edit scopes reach the panes and services above them
    // through the host from here until shutdown.
    Main::ProgramEffectHost effectHost(&render->getPlayer());

    // A missing value gives one explorer; text that is no integer throws.
    ExplorerList explorers(hooks);
    const std::int32_t explorerCount = setting.layout.getValueRef("ExplorerWindowNum").toIntDefault(1);
    for (std::int32_t index = 0; index < explorerCount; ++index)
        explorers.append(index);

    ServiceHolder<Component::LogComponent> logPane(hooks, "Component::LogComponent");
    ServiceHolder<Menu::MainMenuBlock> menus(hooks, "Menu::MainMenuBlock");
    // "プロジェクトを開く" asks for the project file in the open dialog, from
    // the current project's path.
    const InstalledHandler<Menu::FileMenu::OpenFileDialog> openProjectDialog(
        &Menu::FileMenu::setOpenFileDialog,
        [](const std::wstring& initialPath, const std::wstring& filter, std::wstring& chosenPath) {
            chosenPath = initialPath;
            return Dialog::openFileDialog(chosenPath, filter);
        });

    trace(hooks, "save trust list");
    trustList->save();

    // The panes laid out and drawn with the background, footer and bars.
    trace(hooks, "layout");
    window->redraw();

    trace(hooks, "progress ");
    window->setProgress(L"", nullptr, 0.0f);

    trace(hooks, "startup callbacks");
    hub->fire<Event::EventService::StartUp>();

    if (hooks.beforeLoop)
        hooks.beforeLoop();

    trace(hooks, "loop");
    try {
        window->processMessage();
    } catch (const std::exception& exception) {
        trace(hooks, "loop handler");
        edit->applicationException(exception);
    }

    // After the loop: the background work stops before anything is released,
    // within the watchdog's bound. The frames still rendering are abandoned
    // first: a script that never ends would otherwise keep its worker, and
    // so every wait and join below, from ever ending.
    trace(hooks, "start shutdown watchdog");
    watchdog.start();
    trace(hooks, "abandon render frames");
    render->abandonFramesForGood();
    trace(hooks, "stop waveform cache");
    cache->getWaveformCache().stop();
    trace(hooks, "exit callbacks");
    hub->fire<Event::EventService::Exit>();
    // Every setting the release would write reaches the disk now, while the
    // owners still live; the release writes the same values again. From then
    // on the watchdog may end the process.
    trace(hooks, "write settings");
    int runStatus = 0;
    explorers.saveSettings();
    edit->saveFileHistories();
    try {
        setting.saveMainIniNow();
    } catch (const std::exception&) {
        // Logged where it was built; the write at the end tries again and
        // reports it. Should the end be cut short, the run fails as it
        // would have.
        runStatus = 1;
    }
    watchdog.settingsWritten(runStatus);
    trace(hooks, "stop playback");
    render->getPlayer().stop(false);
    // Each producer before the worker it feeds.
    for (Worker::WorkerThread* thread :
         {&render->getVideoWorker().getThread(), &render->getVideoWorker().getObjectThread(),
          &render->getAudioWorker().getThread(), &render->getAudioWorker().getObjectThread()}) {
        thread->stop();
        trace(hooks, "stop " + thread->getName());
    }
}

// The whole run from the setting service on. The setting service is made
// first and released last; the main ini is written once everything else has
// put its values into it, so a failure to write it reaches the outer handler
// like any other failure instead of being dropped at destruction.
void runServices(const std::vector<std::string>& arguments, const StartUp::Hooks& hooks)
{
    ServiceHolder<Setting::SettingService> setting(hooks, "Setting::SettingService");
    {
        // Disarmed once everything but the setting service is released, also
        // when an exception leaves the run.
        ShutdownWatchdog watchdog(hooks);
        runAfterSetting(arguments, hooks, *setting, watchdog);
    }
    trace(hooks, "write main ini");
    setting->saveMainIni();
}

} // namespace

int StartUp::run(const std::vector<std::string>& arguments, const Hooks& hooks)
{
    int status = 0;
    try {
        initializePlatform(hooks, "CoInitializeEx");
        initializePlatform(hooks, "OleInitialize");
        // Its result is not looked at.
        platformCall(hooks, "SetProcessDpiAwarenessContext");
        runServices(arguments, hooks);
    } catch (const std::exception& exception) {
        // Everything made so far is released by now. The text goes to
        // standard error first, so it is seen from a terminal and kept in a
        // session log even while the box waits; the run then counts as failed.
        trace(hooks, "exception dialog");
        fmt::print(stderr, "{}\n{}\n", Dialog::exceptionTitle(), exception.what());
        std::fflush(stderr);
        Dialog::showException(exception);
        status = 1;
    }
    trace(hooks, "uninitialize OleUninitialize");
    trace(hooks, "uninitialize CoUninitialize");
    return status;
}

} // namespace Main
