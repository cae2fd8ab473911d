#pragma once

// The editing service: holds the open project, its current scene, the edit
// options of the main ini's section "Edit" and the one reader-writer lock
// over the whole project (edit scopes take it exclusively, render tasks
// shared). It offers the scene operations (switch, create, rename, set up,
// delete), the cursor frame, the focus object and the selection. One exists
// at a time; while it exists, current() reaches it from anywhere in the
// process. It keeps the event hub and the undo service that exist when it is
// made (start-up makes both before it). Operations run on the main thread.
//
// When an event hub exists at its making, the service enters its start-up
// callback (hub list 14, resumeProject) and its exit callback (hub list 15,
// saveResumeProject). It creates, opens and saves projects, keeps the recent
// project files and the automatic backups, writes the resume file at exit
// and the exception backup when the program fails.
//
// The undo service's modified flag tells whether the work was written: it
// is cleared by a new or opened project and by a successful save that the
// user asked for (save, save as, the resume file at exit). Backups (the
// automatic ones and the exception backup) are copies, not the project's
// own file, so they leave it as it was and discarding still asks.

#include "edit/BackupHistory.h"
#include "edit/ObjectBlock.h"
#include "edit/Project.h"
#include "edit/ProjectHistory.h"
#include "event/EventInstance.h"
#include "system/Config.h"
#include "system/LocalTime.h"
#include "undo/UndoInstance.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace Window {
class WindowMouse;
}

namespace Edit {

class EditService : public Event::EventInstance, public Undo::UndoInstance {
public:
    // Throws the program's exception when another edit service exists.
    EditService();
    ~EditService();

    EditService(const EditService&) = delete;
    EditService& operator=(const EditService&) = delete;

    // The edit service that exists now, or null.
    static EditService* current();

    // The event hub and the undo service this service was made with, or null.
    using Event::EventInstance::getEventService;
    using Undo::UndoInstance::getUndoService;

    Project& getProject() { return project_; }
    const Project& getProject() const { return project_; }

    // The scene shown and edited now; scene 0 in a fresh project.
    std::int32_t getCurrentSceneId() const { return project_.currentSceneId; }

    // The name of a layer of the current scene: its own name, else "Layer"
    // (translated while translation is on) and index + 1.
    std::wstring getLayerName(std::int32_t index) const;
    // The name of the project's scene with that id, or an empty text.
    std::wstring getSceneName(std::int32_t id) const;

    // The program's arguments after the program name (start-up hands them
    // over once the service exists).
    void setCommandLine(std::vector<std::wstring> arguments) { commandLine_ = std::move(arguments); }
    // The project file named on the command line, or empty: the last
    // argument that does not begin with '-' and whose extension, after a
    // leading path variable is expanded, is "vop2" in any case. The argument
    // comes back as it was given, unexpanded.
    std::wstring processCommandLine() const;

    // The start-up callback: opens the project of the command line (adopting
    // its path); else, with "EditResume", the resume file when it exists
    // (keeping the path stored in it). When nothing was opened (none asked
    // for, or the file missing or refused) it tells the scene listeners (hub
    // list 5) the current scene, so the panes show it. Then applies the
    // history limits.
    void resumeProject();
    // The exit callback: stops the automatic backup and, with "EditResume"
    // and no application exception, saves the project to
    // "%AppData%/resume.vop2".
    void saveResumeProject();
    // Writes the recent-project and backup lists that changed since they
    // were read or last written; a failed write is logged and goes no
    // further. The destructor does it too, so the end of the run may write
    // them first.
    void saveFileHistories();

    // The top-level handler's last step before shutdown: marks the service
    // as failing, stops the automatic backup, shows the exception box with
    // the exception's text followed by
    // "\n\nプロジェクトをバックアップしてアプリケーションを終了します", writes
    // "%Backup%/ExceptionBackup_<time stamp>.vop2" and deletes
    // "%AppData%/resume.vop2", so the next start does not reopen the state
    // that failed.
    void applicationException(const std::exception& exception);
    bool hasApplicationException() const { return applicationException_; }

    // ---- project life cycle ----
    // True when the work may be dropped: nothing unsaved, or the user
    // answered OK to "現在の編集データは破棄されますがよろしいですか？".
    bool confirmDiscardProject();
    // Empties the project (path, scenes, undo, modified flag) and makes a
    // fresh scene 0 current, telling the scene listeners.
    void clearProject();
    // The scene dialog "プロジェクトを新規作成" from the setting service's
    // project defaults; on OK a new project whose scene 0 has the entered
    // values, which become the new defaults. False: cancelled (nothing
    // changed) or the user kept the unsaved work.
    bool createProject();
    // Opens a project file. A missing file shows "指定のファイルが存在しません",
    // a file that is no project (Project::readIniFile) "プロジェクトの読み込み
    // に失敗しました", each with the path below, and changes nothing. confirm asks confirmDiscardProject first;
    // adoptPath makes the opened path the project's own (repairing item file
    // paths once when the project was moved), otherwise the project keeps
    // the path stored in the file. A file whose reading fails keeps what was
    // read, posts "プロジェクトの読み込みに失敗しました" and leaves the project
    // without a path, so no later save can write the fragment over a file.
    // A damaged file (cut inside a line, or text that is not UTF-8) opens
    // the same way, but shows that text with the path below before it
    // returns.
    bool loadProject(const std::wstring& path, bool confirm, bool adoptPath);
    // Writes the project to path. False when the write failed (after
    // posting "プロジェクトの保存に失敗しました"; the flag stays set). A
    // successful save that is not quiet clears the modified flag and puts
    // the project's own path at the front of the recent files. quiet (the
    // backups) shows no progress and touches neither.
    bool saveProject(const std::wstring& path, bool quiet);
    // Asks for a file name (starting from the project's path) and saves
    // there; the project takes the chosen path. False when cancelled or the
    // write failed.
    bool saveProjectAs();
    // Saves to the project's path, or asks as saveProjectAs when it has no
    // file name.
    bool saveProjectOverwrite();

    // The save-file dialog: gets the start path, fills the chosen path;
    // false when cancelled. Installed by the dialogs at start-up; with none,
    // saving as counts as cancelled.
    using SaveFileDialog = std::function<bool(const std::wstring& initialPath, std::wstring& chosenPath)>;
    void setSaveFileDialog(SaveFileDialog dialog) { saveFileDialog_ = std::move(dialog); }

    // ---- file histories ----
    ProjectHistory& getProjectHistory() { return projectHistory_; }
    BackupHistory& getBackupHistory() { return backupHistory_; }
    // Sets the maxima from "HistoryFileMax" and "AutoBackupFileMax" (each
    // clamped to 0..100), trims both lists (deleting surplus backups) and
    // sets the automatic-backup timer. Start-up and the backup settings
    // call it.
    void applyHistoryLimits();

    // The local clock behind the time-stamped backup names; tests set a
    // fixed one. An empty clock is the system's.
    using Clock = std::function<System::LocalTime()>;
    void setClock(Clock clock) { clock_ = std::move(clock); }
    System::LocalTime now() const;

    // Creates the folder that will hold path when it is missing (the backup
    // folder may not exist yet); a failure is left to the write that follows.
    static void createParentFolder(const std::wstring& path);

    // Guards the project: edit scopes hold it exclusively, readers shared.
    // Reader-preferring and not re-entrant.
    using EditLock = std::shared_timed_mutex;
    EditLock& getEditLock() { return editLock_; }
    // Takes the edit lock exclusively for an edit (main thread). A frame
    // being rendered holds it shared for its whole render; a preview or
    // playback frame that holds the edit up for longer than kStaleFrameWait
    // (a script that never ends, a frame of the largest size) is abandoned,
    // as replacing the project abandons it: it shows the state the edit is
    // about to change, and the frames asked for after the edit replace it.
    // An export's frame is waited for: the export still wants it. So is a
    // copy's to the clipboard, up to kCaptureFrameWait more: nothing else
    // ends a copy whose script never ends, so it is cancelled then (and the
    // user told) rather than hold the editor for good.
    EditLock& lockForEdit();
    static constexpr std::chrono::milliseconds kStaleFrameWait{1000};
    static constexpr std::chrono::milliseconds kCaptureFrameWait{10000};

    // ---- options of the section "Edit" ----
    struct Options {
        std::int32_t editResume = 0;
        std::int32_t autoBackup = 1;
        std::int32_t autoBackupInterval = 5;
        std::int32_t autoBackupFileMax = 10;
        std::int32_t historyFileMax = 10;
        std::int32_t layerObjectMoveSnap = 1;
        std::int32_t anchorObjectMoveSnap = 1;
        std::int32_t singleClickFocusLayerObject = 1;
        std::int32_t singleClickFocusAnchorObject = 0;
        std::int32_t clickLayerObjectSelectGroup = 1;
        std::int32_t clickAnchorObjectSelectGroup = 1;
        std::int32_t displayObjectMovePoint = 1;
        std::int32_t displayObjectCenterAnchor = 0;
        std::int32_t mouseHoverHideOtherAnchor = 0;
        std::int32_t addSectionSplitByCursorFrame = 0;
        std::int32_t fixedMovieTimeRange = 0;
        std::int32_t moveFrameSelectRangeMode = 1;
        std::int32_t moveFrameFollowFocusObject = 0;
        std::wstring customMoveFrameA = L"5f";
        std::wstring customMoveFrameB = L"1";
        std::wstring customMoveFrameC = L"30";
        std::wstring customMoveFrameD = L"60";
        std::wstring outputCompleteSoundFile;
        std::int32_t altLeftClickToRightClick = 0;
    };
    Options& getOptions() { return options_; }

    // ---- scenes ----
    // The current scene; scene 0 from construction on.
    const std::shared_ptr<Scene>& getCurrentScene() const { return currentScene_; }
    // Makes the scene current (made when missing) without a scope or
    // notification: waits for the cache preloading first, then switches the
    // project's current id, the current scene and the undo history together.
    void setCurrentScene(std::int32_t id);
    // Switches the shown scene in a scope that tells the scene listeners.
    void updateScene(std::int32_t id);

    // What the scene dialog edits; the dialog's title says which operation
    // asks. False: cancelled.
    struct SceneValues {
        std::wstring name;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int32_t rate = 0;
        std::int32_t scale = 0;
        std::int32_t audioRate = 0;
        // Whether the dialog asks the name (a new project has none).
        bool askName = true;
    };
    using SceneDialog = std::function<bool(const std::wstring& title, SceneValues& values)>;
    // Installed at start-up (Edit::showSceneValuesDialog); with none, the
    // scene dialog counts as cancelled. Scene names are asked with
    // Dialog::InputStringDialog.
    void setDialogs(SceneDialog sceneDialog);

    // Proposes a scene with the next free id's default name and the current
    // scene's size and rates, and creates it.
    bool createNewScene();
    // Asks with the scene dialog "シーンを作成"; on OK makes the scene with
    // the next free id current, with the entered values.
    bool createScene(const SceneValues& proposal);
    // Imports a legacy object file ("sko") as a new scene and makes it
    // current. A file that cannot be read as one deletes the new scene
    // again and posts "シーンの読み込みに失敗しました"; false then.
    bool createSceneFromSko(const std::wstring& path);
    // The scene name dialog "シーン名を変更"; an empty name is the default.
    void renameScene(std::int32_t id);
    // The scene dialog "シーンの設定" for every value of the scene.
    void settingScene(std::int32_t id);
    // Asks for a name with the text dialog "シーンを複製"; on OK makes a
    // copy of the scene (Scene::copyFrom) under the next free id, placed
    // right after it in display order. The current scene stays.
    void duplicateScene(std::int32_t id);
    // Scene 0 is never deleted. A scene that holds objects is deleted only
    // after the user agrees ("現在のシーンを削除しますか？" for the current
    // scene, else "シーンを削除しますか？"); deleting the current scene
    // switches to scene 0 first. Not undoable.
    void deleteScene(std::int32_t id);

    // The object clipboard of the edit commands: detached copies shared by
    // every scene, never saved.
    ObjectBlock& getClipboard() { return clipboard_; }

    // ---- cursor, focus and selection ----
    // Clamps frame to 0 .. the scene's last end frame, stores it as the
    // cursor and tells the frame listeners; with "MoveFrameFollowFocusObject"
    // the focus follows onto the object under the cursor on its layer.
    void setFrame(std::int32_t frame);
    // Tells the frame range listeners (hub list 2) the current scene's frame
    // range selection as it is now.
    void notifyFrameRange();
    // Moves the cursor by a custom amount: "<digits>f" frames, or a number of
    // seconds ("<digits>", "<digits>.<digits>") at the scene's rate, times
    // direction (+1 or -1). Any other text, or an amount beyond the 32-bit
    // range (logged), moves nothing.
    void moveFrameByText(const std::wstring& text, std::int32_t direction);
    // The length dialog "指定時間に移動", starting at the cursor; on OK
    // setFrame with the entered frames.
    void showMoveFrameDialog();
    // The focus object's next or previous section point from the cursor
    // (its start before it, its end after it); nothing without a focus
    // object or when the cursor is on that point already.
    void moveNextSectionFrame();
    void movePrevSectionFrame();
    // Makes object the focus object outside any scope and tells the focus
    // listeners; nothing when it already is.
    void setFocusObject(const std::shared_ptr<Object>& object);
    // Adds object to the selection unless its layer is locked; false when it
    // was selected already. notify calls the selection listeners (also for a
    // locked layer).
    bool addSelectObject(const std::shared_ptr<Object>& object, bool notify);
    // A click on an object through control: adds to the selection and never
    // clears it. With group, the object, or for a grouped object every member
    // on the timeline and not on a locked layer, then the selection listeners
    // when anything was added; without, addSelectObject with notify. When
    // something was added and no key capture is set, control becomes the
    // mouse service's key-capture target for Ctrl (17), so it hears when
    // the selection may end.
    void selectObject(Window::WindowMouse* control, const std::shared_ptr<Object>& object, bool withGroup);
    // The end of a press or of a key capture through control: with a
    // selection and Ctrl held on the control's message, the selection stays
    // and control takes the key capture on Ctrl (when none is set); while
    // another target holds the keyboard focus it stays and control takes the
    // click-away capture (0x10000, ended by the next focus change);
    // otherwise the selection is cleared and the selection listeners called.
    void clearSelectObject(Window::WindowMouse* control);

private:
    void registerOptions();
    void setProgress(const wchar_t* text);
    void clearModified();
    void logCurrentScene(const char* function) const;

    Project project_;
    std::vector<std::wstring> commandLine_;
    bool applicationException_ = false;
    SaveFileDialog saveFileDialog_;
    Clock clock_;
    Options options_;
    System::Config config_{"Edit"};
    std::vector<std::unique_ptr<System::Config::Int>> intParameters_;
    std::vector<std::unique_ptr<System::Config::String>> stringParameters_;
    // Made after the parameters: reads them, and writes them back first
    // when the service goes.
    std::unique_ptr<System::Config::Binding> binding_;
    std::shared_ptr<Scene> currentScene_;
    ObjectBlock clipboard_;
    SceneDialog sceneDialog_;
    EditLock editLock_;
    // Made after the options, which the backup timer reads.
    ProjectHistory projectHistory_;
    BackupHistory backupHistory_{*this};
};

} // namespace Edit
