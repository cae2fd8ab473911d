#pragma once

// The editing service: holds the open project. One exists at a time; while it
// exists, current() reaches it from anywhere in the process. It keeps the
// event hub and the undo service that exist when it is made (start-up makes
// both before it).
//
// When an event hub exists at its making, the service enters its start-up
// callback (hub list 14, resumeProject) and its exit callback (hub list 15,
// saveResumeProject). Opening and saving projects follow with the project
// file; until then the project named on the command line is remembered for
// them and reported as not opened.

#include "edit/Project.h"
#include "event/EventInstance.h"
#include "undo/UndoInstance.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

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

    // The start-up callback: remembers the project of the command line and,
    // since project files cannot be opened yet, reports it in an error box
    // ("指定のファイルが存在しません" when the file is missing, else
    // "プロジェクトの読み込みに失敗しました"); without one, tells the scene
    // listeners (hub list 5) the current scene, so the panes show it.
    void resumeProject();
    // The exit callback: nothing is saved at exit yet (the resume file comes
    // with the project writer).
    void saveResumeProject();
    // The project the command line named, kept by resumeProject; empty for
    // none.
    const std::wstring& getCommandLineProject() const { return commandLineProject_; }

    // The top-level handler's last step before shutdown: marks the service
    // as failing, shows the exception box with the exception's text followed
    // by "\n\nプロジェクトをバックアップしてアプリケーションを終了します" and
    // deletes "%AppData%/resume.vop2", so the next start does not reopen the
    // state that failed. (The backup itself comes with the project writer.)
    void applicationException(const std::exception& exception);
    bool hasApplicationException() const { return applicationException_; }

    // The refresh flags an edit scope carries (EditScope.h).
    static constexpr std::size_t kRefreshFlagCount = 12;
    using RefreshFlags = std::array<bool, kRefreshFlagCount>;
    // Runs the refreshes an edit scope's flags select (rebuilt layers, the
    // undo group, the setting windows, the event hub's lists). Called by the
    // closing scope while it still holds the edit lock exclusively, so it
    // must not take the lock itself. Empty: nothing to refresh yet.
    using RefreshHandler = std::function<void(const RefreshFlags& flags)>;
    void setRefreshHandler(RefreshHandler handler) { refreshHandler_ = std::move(handler); }
    const RefreshHandler& getRefreshHandler() const { return refreshHandler_; }

    // Anchor option of section "Edit": while the mouse rests on one effect's
    // anchor, the anchors of other effects are hidden (non-zero). So far it
    // is not read from the main ini.
    std::int32_t mouseHoverHideOtherAnchor = 0;

    // Guards the project: edit scopes hold it exclusively, readers shared.
    std::shared_mutex& getEditLock() { return editLock_; }

private:
    void reportUnopenedProject() const;

    Project project_;
    std::vector<std::wstring> commandLine_;
    std::wstring commandLineProject_;
    bool applicationException_ = false;
    RefreshHandler refreshHandler_;
    std::shared_mutex editLock_;
};

} // namespace Edit
