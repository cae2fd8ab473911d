#pragma once

// The texts of the main window's footer and the window's caption. It is no
// pane: the window service draws the footer; this class only keeps its two
// texts up to date and names the window after the project file.
//
// The footer texts are the templates "FooterLeft" and "FooterRight" of the
// style file's section "Format", read once when the component is made, with
// variables in braces:
//
//   ProjectName   the project file's name without its last extension
//   SceneName     the current scene's name
//   Resolution    "<width>x<height>"
//   FrameRate     frames per second as decimal text, then "fps"
//   SamplingRate  the audio rate in kHz as decimal text, then "khz"
//   CurrentTime   the cursor frame as "HH:MM:SS.CC"
//   TotalTime     the scene's last frame as "HH:MM:SS.CC"
//   CurrentFrame  cursor frame + 1
//   TotalFrame    last frame + 1
//
// Decimal text is "%f" without trailing zeros or a bare point (30, 29.97,
// 44.1). An unknown name logs a warning and expands to nothing.
//
// It follows the event hub: a scene switch (list 5) refreshes everything and
// the caption; a cursor move (list 0) or an edit (list 9) refreshes the time
// texts and the footer only when the cursor or the scene's last frame
// changed. One exists at a time (start-up makes it); current() reaches it.
// Main thread only.

#include "edit/EditInstance.h"
#include "event/EventInstance.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Window {
class WindowService;
}

namespace Component {

class StatusComponent : public Edit::EditInstance, public Event::EventInstance {
public:
    // The variable texts, as last refreshed.
    struct Variables {
        std::wstring projectName;
        std::wstring sceneName;
        std::wstring currentTime;  // at most 31 characters
        std::wstring totalTime;    // at most 31 characters
        std::wstring currentFrame; // these five at most 15 characters
        std::wstring totalFrame;
        std::wstring resolution;
        std::wstring frameRate;
        std::wstring samplingRate;
    };

    // Reads the templates (empty when the style file has none) and registers
    // the hub listeners; shows nothing until the first scene notification.
    StatusComponent();
    ~StatusComponent();
    StatusComponent(const StatusComponent&) = delete;
    StatusComponent& operator=(const StatusComponent&) = delete;

    // The component that exists now, or null.
    static StatusComponent* current();

    // What a scene switch does: scene and time texts, footer and caption.
    void refresh();
    // ProjectName, SceneName, Resolution, FrameRate and SamplingRate from the
    // project and the current scene.
    void updateSceneTexts();
    // CurrentTime, TotalTime, CurrentFrame and TotalFrame from the current
    // scene's cursor and last frame; remembers the pair.
    void updateTimeTexts();
    // Expands both templates and hands them to the window service's footer,
    // which repaints only when a text changed.
    void updateFooter();
    // The project file's name (extension kept), or the window service's
    // default title without a file; set on the window when it changed.
    void updateTitle();

    // The text of one variable; an unknown name logs a warning and gives "".
    std::wstring expandStatusVariable(const std::wstring& name) const;
    // A copy of text with every variable expanded.
    std::wstring expand(const std::wstring& text) const;

    // The last part of the expanded project path (after the last "/"), or
    // empty for a project without a file.
    std::wstring getProjectFileName() const;

    const Variables& getVariables() const { return variables_; }
    const std::wstring& getLeftTemplate() const { return leftTemplate_; }
    const std::wstring& getRightTemplate() const { return rightTemplate_; }
    const std::wstring& getLeftText() const { return leftText_; }
    const std::wstring& getRightText() const { return rightText_; }
    // Tests set templates of their own.
    void setTemplates(std::wstring left, std::wstring right);

private:
    void registerListeners();
    // Lists 0 and 9: refresh the time texts and the footer when the cursor or
    // the scene's last frame differs from the pair last seen.
    void onFrame(std::int32_t frame);

    Window::WindowService* window_;
    std::wstring leftTemplate_;
    std::wstring rightTemplate_;
    std::wstring leftText_;
    std::wstring rightText_;
    Variables variables_;
    std::int32_t lastCursorFrame_ = 0;
    std::int32_t lastEndFrame_ = 0;

    // The listeners reach the component through this while it lives; the
    // destructor clears it (the hub has no removal).
    std::shared_ptr<StatusComponent*> self_;
};

} // namespace Component
