#include "edit/EditService.h"

#include "dialog/ErrorDialog.h"
#include "dialog/FrameLengthDialog.h"
#include "dialog/InputStringDialog.h"
#include "edit/EditCommand.h"
#include "edit/ProjectConvert.h"
#include "edit/UpdateSection.h"
#include "effect/EffectHost.h"
#include "event/EventService.h"
#include "platform/CaseFolding.h"
#include "platform/MessageBox.h"
#include "setting/SettingService.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/StringHelper.h"
#include "translate/TranslateService.h"
#include "undo/UndoService.h"
#include "window/WindowMouse.h"
#include "window/WindowMouseService.h"
#include "window/WindowService.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace Edit {

namespace {

// Set by the constructor and cleared by the destructor; read from any thread.
std::atomic<EditService*> currentService{nullptr};

// While it lives, the frames of the kinds being rendered and every frame of
// them that starts are abandoned (through the effect host), up to end():
// held for every kind while a project is replaced, until the scope that
// replaces it holds the edit lock. A frame whose script never ends would
// otherwise keep the lock, and so the new project, away for good; and a
// frame of the project that goes (or of the empty project between the two)
// would only hold the new one up.
class FrameAbandonHold {
public:
    explicit FrameAbandonHold(Render::AbandonKinds kinds = Render::AbandonKinds::all())
        : host_(Effect::EffectHost::current()), kinds_(kinds)
    {
        if (host_ != nullptr)
            host_->beginAbandonFrames(kinds_);
    }
    ~FrameAbandonHold() { end(); }
    FrameAbandonHold(const FrameAbandonHold&) = delete;
    FrameAbandonHold& operator=(const FrameAbandonHold&) = delete;

    void end()
    {
        if (host_ != nullptr)
            host_->endAbandonFrames(kinds_);
        host_ = nullptr;
    }

private:
    Effect::EffectHost* host_;
    Render::AbandonKinds kinds_;
};

std::wstring getResumeFilePath()
{
    std::wstring path = L"%AppData%/resume.vop2";
    System::FileName::expandVariable(path);
    return path;
}

// Whether two paths are the same apart from case (simple case folding).
bool equalNoCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Platform::foldCase(static_cast<char32_t>(a[i])) != Platform::foldCase(static_cast<char32_t>(b[i])))
            return false;
    return true;
}

bool projectFileExists(const std::wstring& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(System::toUtf8String(path), error);
}

// An error box that names the file it is about below the (translated) text.
void showFileError(const wchar_t* text, const std::wstring& path)
{
    Dialog::showError(L"%ls\n\n%ls", Translate::TranslateService::translateMessage(text).c_str(), path.c_str());
}

} // namespace

EditService::EditService()
{
    EditService* expected = nullptr;
    if (!currentService.compare_exchange_strong(expected, this)) {
        throw System::makeException("Edit::EditService::EditService", "edit service already exists", nullptr);
    }
    registerOptions();
    // Number items read from legacy object files convert their track values
    // through the import's tables.
    Effect::EffectItemNumber::convertSkoTrackValue = &ProjectConvert::convertSkoTrackValue;
    // The registry's menu definitions create objects and change effect
    // chains through the edit commands.
    EditCommand::installMenuCommands();
    if (Event::EventService* hub = getEventService()) {
        hub->add<Event::EventService::StartUp>([this] { resumeProject(); });
        hub->add<Event::EventService::Exit>([this] { saveResumeProject(); });
    }
    // Scene 0 becomes current inside a scope that sets no flag: nothing is
    // notified, but no reader sees the switch half done.
    UpdateSection scope(*this);
    setCurrentScene(0);
    projectHistory_.load();
    backupHistory_.load();
}

void EditService::registerOptions()
{
    const struct {
        const char* key;
        std::int32_t* target;
        std::int32_t defaultValue;
    } ints[] = {
        {"EditResume", &options_.editResume, 0},
        {"AutoBackup", &options_.autoBackup, 1},
        {"AutoBackupInterval", &options_.autoBackupInterval, 5},
        {"AutoBackupFileMax", &options_.autoBackupFileMax, 10},
        {"HistoryFileMax", &options_.historyFileMax, 10},
        {"LayerObjectMoveSnap", &options_.layerObjectMoveSnap, 1},
        {"AnchorObjectMoveSnap", &options_.anchorObjectMoveSnap, 1},
        {"SingleClickFocusLayerObject", &options_.singleClickFocusLayerObject, 1},
        {"SingleClickFocusAnchorObject", &options_.singleClickFocusAnchorObject, 0},
        {"ClickLayerObjectSelectGroup", &options_.clickLayerObjectSelectGroup, 1},
        {"ClickAnchorObjectSelectGroup", &options_.clickAnchorObjectSelectGroup, 1},
        {"DisplayObjectMovePoint", &options_.displayObjectMovePoint, 1},
        {"DisplayObjectCenterAnchor", &options_.displayObjectCenterAnchor, 0},
        {"MouseHoverHideOtherAnchor", &options_.mouseHoverHideOtherAnchor, 0},
        {"AddSectionSplitByCursorFrame", &options_.addSectionSplitByCursorFrame, 0},
        {"FixedMovieTimeRange", &options_.fixedMovieTimeRange, 0},
        {"MoveFrameSelectRangeMode", &options_.moveFrameSelectRangeMode, 1},
        {"MoveFrameFollowFocusObject", &options_.moveFrameFollowFocusObject, 0},
    };
    for (const auto& each : ints)
        intParameters_.push_back(
            std::make_unique<System::Config::Int>(config_, each.key, each.target, each.defaultValue));
    const struct {
        const char* key;
        std::wstring* target;
        const wchar_t* defaultValue;
    } strings[] = {
        {"CustomMoveFrameA", &options_.customMoveFrameA, L"5f"},
        {"CustomMoveFrameB", &options_.customMoveFrameB, L"1"},
        {"CustomMoveFrameC", &options_.customMoveFrameC, L"30"},
        {"CustomMoveFrameD", &options_.customMoveFrameD, L"60"},
        {"OutputCompleteSoundFile", &options_.outputCompleteSoundFile, L""},
    };
    for (const auto& each : strings)
        stringParameters_.push_back(
            std::make_unique<System::Config::String>(config_, each.key, each.target, each.defaultValue));
    intParameters_.push_back(std::make_unique<System::Config::Int>(config_, "AltLeftClickToRightClick",
                                                                   &options_.altLeftClickToRightClick, 0));
    binding_ = std::make_unique<System::Config::Binding>(config_, Setting::SettingServiceSystem::getMainIni());
}

EditService::~EditService()
{
    backupHistory_.clearAutoBackupTimer();
    saveFileHistories();
    if (Undo::UndoService* undo = getUndoService())
        undo->setHistory(nullptr);
    currentScene_.reset();
    binding_.reset();
    Effect::EffectItemNumber::convertSkoTrackValue = nullptr;
    EditCommand::uninstallMenuCommands();
    EditService* expected = this;
    currentService.compare_exchange_strong(expected, nullptr);
}

EditService* EditService::current()
{
    return currentService.load();
}

EditService::EditLock& EditService::lockForEdit()
{
    // Timed against the system clock: a wait against the steady clock goes
    // through pthread_rwlock_clockwrlock, which the thread sanitizer does not
    // see, so it would take every access under the lock for a race.
    if (editLock_.try_lock_until(std::chrono::system_clock::now() + kStaleFrameWait))
        return editLock_;
    System::Log::info("Edit::EditService::lockForEdit", "an edit waits for the frames being rendered: abandoned");
    // The edit no longer wants the preview's and the player's frames; an
    // export's or a copy's frame it waits for.
    const FrameAbandonHold abandon({Render::AbandonKind::Preview, Render::AbandonKind::Playback});
    if (editLock_.try_lock_until(std::chrono::system_clock::now() + kCaptureFrameWait))
        return editLock_;
    // A copy still rendering after that is cancelled (its frame task tells
    // the user); an export's frame is still waited for.
    const FrameAbandonHold cancelCopies({Render::AbandonKind::Capture});
    editLock_.lock();
    return editLock_;
}

std::wstring EditService::processCommandLine() const
{
    std::wstring project;
    for (const std::wstring& argument : commandLine_) {
        // Options begin with '-'. ('/' begins every absolute path here, so
        // it does not mark an option.)
        if (argument.empty() || argument[0] == L'-')
            continue;
        std::wstring expanded = argument;
        System::FileName::expandVariable(expanded);
        if (System::FileName::getFileExtension(expanded) == L"vop2")
            project = argument;
    }
    return project;
}

void EditService::resumeProject()
{
    const std::wstring commandLineProject = processCommandLine();
    bool opened = false;
    if (!commandLineProject.empty()) {
        opened = loadProject(commandLineProject, false, true);
    } else if (options_.editResume) {
        // The resume file keeps the path the project had, so a later save
        // goes to the project's own file. Without one nothing is opened and
        // nobody is told.
        const std::wstring resume = getResumeFilePath();
        if (projectFileExists(resume))
            opened = loadProject(resume, false, false);
    }
    // Whatever start-up ends with, the panes show it: an opened project has
    // told them already.
    if (!opened)
        if (Event::EventService* hub = getEventService())
            hub->fire<Event::EventService::CurrentScene>(project_.currentSceneId);
    applyHistoryLimits();
}

void EditService::saveResumeProject()
{
    backupHistory_.clearAutoBackupTimer();
    if (options_.editResume && !applicationException_)
        saveProject(getResumeFilePath(), false);
}

void EditService::saveFileHistories()
{
    // The recent files reach the disk only at the end of the run; a failed
    // write is logged where it was built and must not stop the shutdown. The
    // line names the destructor, as it always has, also when the end of the
    // run writes the lists before it.
    for (FileHistory* history :
         {static_cast<FileHistory*>(&projectHistory_), static_cast<FileHistory*>(&backupHistory_)}) {
        try {
            history->save();
        } catch (const std::exception& exception) {
            System::Log::error("Edit::EditService::~EditService", "file history not saved: %s", exception.what());
        }
    }
}

void EditService::applyHistoryLimits()
{
    projectHistory_.setMaximum(std::clamp(options_.historyFileMax, 0, FileHistory::kDefaultMaximum));
    backupHistory_.setMaximum(std::clamp(options_.autoBackupFileMax, 0, FileHistory::kDefaultMaximum));
    projectHistory_.removeOverflow();
    backupHistory_.removeOverflow();
    backupHistory_.setAutoBackupTimer();
}

System::LocalTime EditService::now() const
{
    return clock_ ? clock_() : System::getLocalTime();
}

void EditService::createParentFolder(const std::wstring& path)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(System::toUtf8String(path)).parent_path(), error);
}

void EditService::setProgress(const wchar_t* text)
{
    if (Window::WindowService* window = Window::WindowService::current())
        window->setProgress(text, nullptr, 0.0f);
}

void EditService::clearModified()
{
    if (Undo::UndoService* undo = getUndoService())
        undo->clearModified();
}

// ---- project life cycle ----------------------------------------------------

bool EditService::confirmDiscardProject()
{
    const Undo::UndoService* undo = getUndoService();
    if (undo == nullptr || !undo->isModified())
        return true;
    return Dialog::showConfirm(L"現在の編集データは破棄されますがよろしいですか？");
}

void EditService::clearProject()
{
    // The frames still rendering the project that goes are abandoned until
    // the scope holds the edit lock.
    FrameAbandonHold abandon;
    UpdateSection scope(*this);
    abandon.end();
    clearModified();
    // Copies on the clipboard belong to the project that goes.
    clipboard_.clear();
    project_.clear();
    scope.notifyScene = true;
    scope.sceneId = 0;
    setCurrentScene(0);
    logCurrentScene("Edit::EditService::clearProject");
}

void EditService::logCurrentScene(const char* function) const
{
    // "scnene" is the log text's own spelling, kept for log readers.
    System::Log::infoW(function, L"set current scnene [%ls](%d)", currentScene_->getName().c_str(),
                       project_.currentSceneId);
}

bool EditService::createProject()
{
    if (!confirmDiscardProject())
        return false;
    SceneValues values{L"", 1920, 1080, 30, 1, 44100, false};
    Setting::SettingService* setting = Setting::SettingService::current();
    if (setting) {
        values.width = setting->projectWidth;
        values.height = setting->projectHeight;
        values.rate = setting->projectVideoRate;
        values.scale = setting->projectVideoScale;
        values.audioRate = setting->projectAudioRate;
    }
    if (!sceneDialog_ || !sceneDialog_(L"プロジェクトを新規作成", values))
        return false;

    FrameAbandonHold abandon;
    clearProject();
    System::Log::info("Edit::EditService::createProject", "create project file");
    {
        UpdateSection scope(*this);
        abandon.end();
        scope.notifyScene = true;
        scope.sceneId = 0;
        setCurrentScene(0);
        logCurrentScene("Edit::EditService::createProject");
        currentScene_->setFrameSize(values.width, values.height);
        currentScene_->setVideoRate(values.rate, values.scale);
        currentScene_->audioRate = values.audioRate;
        backupHistory_.setAutoBackupTimer();
    }
    if (setting) {
        setting->projectWidth = values.width;
        setting->projectHeight = values.height;
        setting->projectVideoRate = values.rate;
        setting->projectVideoScale = values.scale;
        setting->projectAudioRate = values.audioRate;
    }
    return true;
}

bool EditService::loadProject(const std::wstring& path, bool confirm, bool adoptPath)
{
    std::wstring expanded = path;
    System::FileName::expandVariable(expanded);
    if (!projectFileExists(expanded)) {
        showFileError(L"指定のファイルが存在しません", expanded);
        return false;
    }
    // A file that is no project at all (a text, a picture, an empty file)
    // is refused before anything changes: it would open as an empty project
    // that a save then writes over the file.
    System::IniFile ini;
    try {
        Project::readIniFile(expanded, ini);
    } catch (const std::exception&) {
        showFileError(L"プロジェクトの読み込みに失敗しました", expanded);
        return false;
    }
    // A file cut short (its last line has no line end) or holding bytes that
    // are no UTF-8 text was damaged after the writer made it: whatever it
    // lost cannot be told from what it holds, so it opens as a fragment.
    const System::IniFile::TextDamage damage = ini.getTextDamage();
    const bool damaged = damage != System::IniFile::TextDamage::None;
    if (confirm && !confirmDiscardProject())
        return false;

    FrameAbandonHold abandon;
    clearProject();
    System::Log::infoW("Edit::EditService::loadProject", L"load project file : %ls", expanded.c_str());
    if (damaged) {
        System::Log::warnW("Edit::EditService::loadProject", L"project file damaged (%ls at line %d) : %ls",
                           damage == System::IniFile::TextDamage::NotUtf8 ? L"text not UTF-8" : L"last line unended",
                           ini.getTextDamageLine(), expanded.c_str());
    }
    setProgress(L"Loading...");
    {
        UpdateSection scope(*this);
        abandon.end();
        bool complete = !damaged;
        try {
            project_.loadIniFile(ini);
        } catch (const std::exception&) {
            // What was read stays for the user to look at. A damaged file
            // has its own box below.
            if (!damaged)
                Dialog::postError(L"プロジェクトの読み込みに失敗しました");
            complete = false;
        }
        if (!complete) {
            // A fragment must never be saved over the original or over the
            // file it names: Save asks for a name.
            project_.path.clear();
        } else if (adoptPath) {
            // Moved since it was saved: item files beside the old place are
            // looked for beside the new one.
            if (FileHistory::hasFileName(project_.path) && !equalNoCase(project_.path, expanded))
                project_.updateEffectItemFilePath(expanded);
            project_.path = expanded;
        }
        scope.notifyScene = true;
        scope.sceneId = project_.currentSceneId;
        setCurrentScene(project_.currentSceneId);
        logCurrentScene("Edit::EditService::loadProject");
        setProgress(L"");
        projectHistory_.addFile(project_.path);
    }
    // Before control goes back to the user, who could otherwise save the
    // fragment believing it whole; the box names the file it is about.
    if (damaged)
        showFileError(L"プロジェクトの読み込みに失敗しました", expanded);
    return true;
}

bool EditService::saveProject(const std::wstring& path, bool quiet)
{
    System::Log::infoW("Edit::EditService::saveProject", L"save project file : %ls", path.c_str());
    if (!quiet)
        setProgress(L"Saving...");
    bool saved = true;
    try {
        project_.saveIniFile(path);
    } catch (const std::exception&) {
        Dialog::postError(L"プロジェクトの保存に失敗しました");
        saved = false;
    }
    if (quiet)
        return saved;
    setProgress(L"");
    if (saved) {
        clearModified();
        // The project's own file, not the copy written (the resume file).
        projectHistory_.addFile(project_.path);
    }
    return saved;
}

bool EditService::saveProjectAs()
{
    std::wstring chosen;
    if (!saveFileDialog_ || !saveFileDialog_(project_.path, chosen))
        return false;
    System::FileName::expandVariable(chosen);
    if (chosen != project_.path) {
        UpdateSection scope(*this);
        scope.notifyScene = true;
        scope.sceneId = project_.currentSceneId;
        project_.path = chosen;
    }
    return saveProject(chosen, false);
}

bool EditService::saveProjectOverwrite()
{
    if (FileHistory::hasFileName(project_.path))
        return saveProject(project_.path, false);
    return saveProjectAs();
}

std::wstring EditService::getLayerName(std::int32_t index) const
{
    std::wstring name;
    if (currentScene_)
        name = currentScene_->getLayer(index).layer->name;
    if (!name.empty())
        return name;
    return Translate::TranslateService::getText(Translate::TranslateService::Table::Name, std::wstring(L"Layer")) +
           std::to_wstring(static_cast<std::int64_t>(index) + 1);
}

std::wstring EditService::getSceneName(std::int32_t id) const
{
    const auto scene = project_.getScene(id);
    return scene ? scene->getName() : std::wstring();
}

void EditService::applicationException(const std::exception& exception)
{
    applicationException_ = true;
    backupHistory_.clearAutoBackupTimer();
    // The exception's text is UTF-8 already.
    const std::string message =
        std::string(exception.what()) + "\n\nプロジェクトをバックアップしてアプリケーションを終了します";
    Dialog::showException(std::runtime_error(message));

    const std::wstring backup =
        System::FileName::makeTimeStampFileName(L"%Backup%/", L"ExceptionBackup", L"vop2", now());
    System::Log::infoW("Edit::EditService::applicationException", L"exception backup : %ls", backup.c_str());
    createParentFolder(backup);
    saveProject(backup, true);

    std::error_code error;
    std::filesystem::remove(System::toUtf8String(getResumeFilePath()), error);
}

// ---- scenes ----------------------------------------------------------------

void EditService::setCurrentScene(std::int32_t id)
{
    // No preload task for the old scene may run after the switch.
    if (Effect::EffectHost* host = Effect::EffectHost::current())
        host->pauseCachePreload();
    project_.currentSceneId = id;
    currentScene_ = project_.getOrCreateScene(id);
    if (Undo::UndoService* undo = getUndoService())
        undo->setHistory(&currentScene_->undoHistory);
}

void EditService::updateScene(std::int32_t id)
{
    UpdateSection scope(*this);
    scope.notifyScene = true;
    scope.sceneId = id;
    setCurrentScene(id);
    System::Log::infoW("Edit::EditService::updateScene", L"set current scnene [%ls](%d)",
                       currentScene_->getName().c_str(), id);
}

void EditService::setDialogs(SceneDialog sceneDialog)
{
    sceneDialog_ = std::move(sceneDialog);
}

bool EditService::createNewScene()
{
    SceneValues proposal;
    proposal.name = Scene::getDefaultName(project_.getFreeSceneId());
    proposal.width = currentScene_->getFrameWidth();
    proposal.height = currentScene_->getFrameHeight();
    proposal.rate = currentScene_->getVideoRate();
    proposal.scale = currentScene_->getVideoScale();
    proposal.audioRate = currentScene_->audioRate;
    return createScene(proposal);
}

bool EditService::createScene(const SceneValues& proposal)
{
    SceneValues values = proposal;
    if (!sceneDialog_ || !sceneDialog_(L"シーンを作成", values))
        return false;
    const std::int32_t id = project_.getFreeSceneId();
    UpdateSection scope(*this);
    scope.notifyScene = true;
    scope.sceneId = id;
    setCurrentScene(id);
    currentScene_->setName(values.name.empty() ? Scene::getDefaultName(id) : values.name);
    currentScene_->setFrameSize(values.width, values.height);
    currentScene_->setVideoRate(values.rate, values.scale);
    currentScene_->audioRate = values.audioRate;
    System::Log::infoW("Edit::EditService::createScene", L"set current scnene (create) [%ls](%d)",
                       currentScene_->getName().c_str(), id);
    return true;
}

bool EditService::createSceneFromSko(const std::wstring& path)
{
    UpdateSection scope(*this);
    const std::int32_t id = project_.getFreeSceneId();
    const std::shared_ptr<Scene> scene = project_.getOrCreateScene(id);
    try {
        ProjectConvert::loadSceneFromSko(*scene, path);
    } catch (const std::exception&) {
        // Logged where it was built; the posted error tells the user.
        project_.deleteScene(id);
        Dialog::postError(L"シーンの読み込みに失敗しました");
        return false;
    }
    scope.notifyScene = true;
    scope.sceneId = id;
    setCurrentScene(id);
    System::Log::infoW("Edit::EditService::createSceneFromSko", L"set current scnene [%ls](%d)",
                       currentScene_->getName().c_str(), id);
    return true;
}

void EditService::renameScene(std::int32_t id)
{
    const std::shared_ptr<Scene> scene = project_.getScene(id);
    if (!scene)
        return;
    Dialog::InputStringDialog dialog;
    dialog.title = L"シーン名を変更";
    dialog.text = scene->getName();
    if (!dialog.show())
        return;
    const std::wstring& name = dialog.text;
    UpdateSection scope(*this);
    scope.notifyScene = true;
    scope.sceneId = project_.currentSceneId;
    scene->setName(name.empty() ? Scene::getDefaultName(id) : name);
    System::Log::infoW("Edit::EditService::renameScene", L"update scnene name [%ls](%d)", scene->getName().c_str(), id);
}

void EditService::duplicateScene(std::int32_t id)
{
    const std::shared_ptr<Scene> source = project_.getScene(id);
    if (!source)
        return;
    Dialog::InputStringDialog dialog;
    dialog.title = L"シーンを複製";
    if (!dialog.show())
        return;
    const std::wstring& name = dialog.text;
    UpdateSection scope(*this);
    scope.notifyScene = true;
    scope.sceneId = project_.currentSceneId;
    const std::shared_ptr<Scene> copy = project_.getOrCreateScene(project_.getFreeSceneId());
    // Right after the source in display order: the scenes after the source
    // move down one, those after the new one's end place move up one (both
    // tests on the old order).
    const std::int32_t sourceOrder = source->displayOrder;
    const std::int32_t newOrder = copy->displayOrder;
    for (const auto& scene : project_.getSceneList()) {
        const std::int32_t order = scene->displayOrder;
        if (order >= sourceOrder + 1)
            ++scene->displayOrder;
        if (order >= newOrder)
            --scene->displayOrder;
    }
    copy->displayOrder = sourceOrder + 1;
    // An empty name stands for the default one, as when renaming.
    copy->setName(name.empty() ? Scene::getDefaultName(copy->getId()) : name);
    copy->copyFrom(*source);
    System::Log::infoW("Edit::EditService::duplicateScene", L"duplicate scnene [%ls]", copy->getName().c_str());
}

void EditService::settingScene(std::int32_t id)
{
    const std::shared_ptr<Scene> scene = project_.getScene(id);
    if (!scene)
        return;
    SceneValues values{scene->getName(),      scene->getFrameWidth(), scene->getFrameHeight(),
                       scene->getVideoRate(), scene->getVideoScale(), scene->audioRate};
    if (!sceneDialog_ || !sceneDialog_(L"シーンの設定", values))
        return;
    UpdateSection scope(*this);
    scope.notifyScene = true;
    scope.sceneId = project_.currentSceneId;
    scene->setName(values.name.empty() ? Scene::getDefaultName(id) : values.name);
    scene->setFrameSize(values.width, values.height);
    scene->setVideoRate(values.rate, values.scale);
    scene->audioRate = values.audioRate;
    System::Log::infoW("Edit::EditService::settingScene", L"update scnene setting [%ls](%d)", scene->getName().c_str(),
                       id);
}

namespace {

bool holdsObjects(const Scene& scene)
{
    for (const auto& slot : scene.getLayers())
        for (const auto& object : slot->objects)
            if (object->layerIndex >= 0)
                return true;
    return false;
}

} // namespace

void EditService::deleteScene(std::int32_t id)
{
    if (id == 0)
        return;
    const std::shared_ptr<Scene> target = project_.getScene(id);
    if (!target)
        return;
    const bool current = id == project_.currentSceneId;
    // The scene being deleted is the one whose contents would be lost (the
    // deletion is not undoable), so it is the one whose contents decide
    // whether to ask.
    if (holdsObjects(*target)) {
        const wchar_t* question = current ? L"現在のシーンを削除しますか？" : L"シーンを削除しますか？";
        const int answer =
            Dialog::showQuestion(question, Platform::MessageBox::kOkCancel | Platform::MessageBox::kIconWarning);
        if (answer != Platform::MessageBox::kAnswerOk)
            return;
    }
    // "scnene" is the log text's own spelling, kept for log readers.
    System::Log::info("Edit::EditService::deleteScene", "delete scnene (%d)", id);
    UpdateSection scope(*this);
    scope.notifyScene = true;
    if (current) {
        scope.sceneId = 0;
        setCurrentScene(0);
        System::Log::infoW("Edit::EditService::deleteScene", L"set current scnene [%ls](%d)",
                           currentScene_->getName().c_str(), 0);
    } else {
        scope.sceneId = project_.currentSceneId;
    }
    project_.deleteScene(id);
}

// ---- cursor, focus and selection ------------------------------------------

void EditService::setFrame(std::int32_t frame)
{
    Scene& scene = *currentScene_;
    const std::int32_t last = scene.getLastEndFrame();
    scene.cursorFrame = frame > last ? last : std::max(frame, 0);
    Event::EventService* hub = getEventService();
    if (hub)
        hub->fire<Event::EventService::CursorFrame>(scene.cursorFrame);

    if (!options_.moveFrameFollowFocusObject)
        return;
    const std::shared_ptr<Object> focus = scene.getFocusObject();
    if (!focus || (focus->start <= scene.cursorFrame && scene.cursorFrame <= focus->end))
        return;
    const std::shared_ptr<Object>& next = scene.getObjectAt(focus->layerIndex, scene.cursorFrame);
    if (!next || next == focus)
        return;
    scene.setFocusObject(next);
    if (hub)
        hub->fire<Event::EventService::FocusObject>(scene.getFocusObject());
}

void EditService::notifyFrameRange()
{
    if (Event::EventService* hub = getEventService())
        hub->fire<Event::EventService::SelectRange>(currentScene_->frameRangeStart, currentScene_->frameRangeEnd);
}

void EditService::moveFrameByText(const std::wstring& text, std::int32_t direction)
{
    // The accepted forms: digits, digits "f", digits "." digits.
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= L'0' && text[digits] <= L'9')
        ++digits;
    if (digits == 0)
        return;
    const std::wstring rest = text.substr(digits);
    const bool frames = rest == L"f";
    if (!frames && !rest.empty()) {
        if (rest.size() < 2 || rest[0] != L'.')
            return;
        for (std::size_t i = 1; i < rest.size(); ++i)
            if (rest[i] < L'0' || rest[i] > L'9')
                return;
    }
    const std::string narrow = System::toUtf8String(frames ? text.substr(0, digits) : text);

    std::int64_t amount = 0;
    if (frames) {
        std::int32_t count = 0;
        const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), count);
        if (error != std::errc() || end != narrow.data() + narrow.size()) {
            // A huge custom setting must not end the program: the cursor
            // stays where it is.
            System::Log::error("Edit::EditService::moveFrameByText", "stoi argument out of range. [%s]",
                               narrow.c_str());
            return;
        }
        amount = count;
    } else {
        double seconds = 0.0;
        std::from_chars(narrow.data(), narrow.data() + narrow.size(), seconds);
        const double scaled = std::round(seconds * currentScene_->getVideoRate() / currentScene_->getVideoScale());
        if (!(scaled >= std::numeric_limits<std::int32_t>::min() &&
              scaled <= std::numeric_limits<std::int32_t>::max())) {
            System::Log::error("Edit::EditService::moveFrameByText", "frame count out of range. [%s]", narrow.c_str());
            return;
        }
        amount = static_cast<std::int64_t>(scaled);
    }
    const std::int64_t target = static_cast<std::int64_t>(currentScene_->cursorFrame) + direction * amount;
    setFrame(static_cast<std::int32_t>(std::clamp<std::int64_t>(target, std::numeric_limits<std::int32_t>::min(),
                                                                std::numeric_limits<std::int32_t>::max())));
}

void EditService::setFocusObject(const std::shared_ptr<Object>& object)
{
    if (currentScene_->getFocusObject() == object)
        return;
    currentScene_->setFocusObject(object);
    if (Event::EventService* hub = getEventService())
        hub->fire<Event::EventService::FocusObject>(currentScene_->getFocusObject());
}

bool EditService::addSelectObject(const std::shared_ptr<Object>& object, bool notify)
{
    Selection& selection = currentScene_->selection;
    if (!object || std::find(selection.objects.begin(), selection.objects.end(), object) != selection.objects.end())
        return false;
    if (!currentScene_->getLayer(object->layerIndex).layer->lock) {
        if (object->layerRange)
            selection.hasLayerRangeObject = 1;
        selection.highestLayer = std::max(selection.highestLayer, object->layerIndex);
        selection.reHitObject = nullptr;
        object->selected = 1;
        selection.objects.push_back(object);
    }
    if (notify) {
        if (Event::EventService* hub = getEventService())
            hub->fire<Event::EventService::SelectionChanged>();
    }
    return true;
}

namespace {

// The mouse service the control entered (or the one that exists now).
Window::WindowMouseService* mouseServiceOf(const Window::WindowMouse* control)
{
    if (control != nullptr && control->mouseService != nullptr)
        return control->mouseService;
    return Window::WindowMouseService::current();
}

// The control becomes the mouse service's key-capture target for key, only
// when no capture is set: the capture's end (the key going up, or for the
// click-away mode the focus changing) reaches it through procKeyRelease.
void holdKey(Window::WindowMouse* control, std::int32_t key)
{
    Window::WindowMouseService* mouse = mouseServiceOf(control);
    if (control == nullptr || mouse == nullptr || mouse->keyHoldTarget != nullptr)
        return;
    mouse->keyHoldTarget = control;
    mouse->keyHoldKey = key;
}

constexpr std::int32_t kKeyControl = 17;

} // namespace

void EditService::selectObject(Window::WindowMouse* control, const std::shared_ptr<Object>& object, bool withGroup)
{
    if (!object)
        return;
    bool added = false;
    if (withGroup) {
        added = currentScene_->selection.addSelectObject(object);
        if (added)
            if (Event::EventService* hub = getEventService())
                hub->fire<Event::EventService::SelectionChanged>();
    } else {
        added = addSelectObject(object, true);
    }
    if (!added)
        return;
    // The selection lives while Ctrl is held: the control hears of its
    // release and lets the selection go then.
    holdKey(control, kKeyControl);
}

void EditService::clearSelectObject(Window::WindowMouse* control)
{
    Selection& selection = currentScene_->selection;
    if (selection.objects.empty())
        return;
    if (control != nullptr && control->ctrlKey) {
        holdKey(control, kKeyControl);
        return;
    }
    // An edit field holding the focus works on the selection (a value typed
    // for all selected objects): it stays until a click elsewhere.
    const Window::WindowMouseService* mouse = mouseServiceOf(control);
    if (mouse != nullptr && mouse->focusTarget != nullptr && mouse->focusTarget != control) {
        holdKey(control, Window::WindowMouseService::kKeyHoldFocus);
        return;
    }
    selection.clear();
    if (Event::EventService* hub = getEventService())
        hub->fire<Event::EventService::SelectionChanged>();
}

// ---- cursor moves ----

void EditService::showMoveFrameDialog()
{
    const Scene& scene = *currentScene_;
    Dialog::FrameLengthDialog dialog;
    dialog.title = L"指定時間に移動";
    dialog.videoRate = scene.getVideoRate();
    dialog.videoScale = scene.getVideoScale();
    dialog.frames = scene.cursorFrame;
    if (!dialog.show())
        return;
    setFrame(dialog.frames);
}

void EditService::moveNextSectionFrame()
{
    const std::shared_ptr<Object> focus = currentScene_->getFocusObject();
    if (!focus)
        return;
    const std::int32_t cursor = currentScene_->cursorFrame;
    if (cursor < focus->start) {
        setFrame(focus->start);
        return;
    }
    const std::int32_t k = focus->getSectionIndex(cursor);
    const auto n = static_cast<std::int32_t>(focus->sectionOffsets.size());
    if (k < n) {
        setFrame(focus->getSectionPoint(k + 1));
        return;
    }
    if (cursor != focus->end)
        setFrame(focus->end);
}

void EditService::movePrevSectionFrame()
{
    const std::shared_ptr<Object> focus = currentScene_->getFocusObject();
    if (!focus)
        return;
    const std::int32_t cursor = currentScene_->cursorFrame;
    if (cursor > focus->end) {
        setFrame(focus->end);
        return;
    }
    const std::int32_t k = focus->getSectionIndex(cursor);
    const std::int32_t point = focus->getSectionPoint(k);
    if (point < cursor) {
        setFrame(point);
        return;
    }
    const std::int32_t target = k >= 1 ? focus->getSectionPoint(k - 1) : focus->start;
    if (target != cursor)
        setFrame(target);
}

} // namespace Edit
