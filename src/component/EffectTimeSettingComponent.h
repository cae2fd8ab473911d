#pragma once

// The time-curve window "時間制御編集" (section "Window.setting.time"): the
// title bar (EffectTimeSettingHeader) over the time-curve editor
// (EffectTimeSettingControl). It decides which number item the editor
// edits (the target):
//
// - while shown, it follows the focus object (of the current scene): the
//   first number item with a time-control movement of the object's first
//   effect, or of its second when the first is an input (an object that
//   has only its input has no target);
// - the number controls point it at an item (setTarget), showing it when
//   hidden;
// - the title bar's target menu lists every time-controlled item of the
//   focus object, a linked number group once;
// - an edit scope that closes with its time-window flag reloads the curve,
//   or drops a target that left the timeline, its effect or time control.
//
// It offers the movement presets (apply one, save the current curve as a
// new one) and keeps its options in section "Window.setting.time" of the
// main ini ("DisplaySectionPosition" 0, "DisplaySectionTime" 0,
// "ShowWindowTargetMovement" 1), read when made and written when it goes.
//
// One exists at a time (start-up makes it); current() reaches it. Main
// thread only.

#include "component/EffectTimeSettingControl.h"
#include "component/EffectTimeSettingHeader.h"
#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "system/Config.h"
#include "window/ControlArea.h"
#include "window/WindowClientRenderTarget.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Component {

class EffectTimeSettingComponent : public Window::WindowClientRenderTarget,
                                   public Edit::EditInstance,
                                   public Event::EventInstance {
public:
    // The name-and-label question of createPreset: fills name and label
    // (holding the values of the previous round) and says whether the user
    // went on. Empty: the real dialog.
    using PresetNameQuestion =
        std::function<bool(std::wstring& name, std::wstring& label, const std::vector<std::wstring>& labels)>;

    // Enters the pane in the window service's pane list, reads the options
    // and registers the hub listeners.
    EffectTimeSettingComponent();
    // Writes the options back.
    ~EffectTimeSettingComponent() override;
    EffectTimeSettingComponent(const EffectTimeSettingComponent&) = delete;
    EffectTimeSettingComponent& operator=(const EffectTimeSettingComponent&) = delete;

    // The time-curve window that exists now, or null.
    static EffectTimeSettingComponent* current();
    static void setPresetNameQuestion(PresetNameQuestion question);

    // The target of the focus object (see the header comment).
    void followFocus(const std::shared_ptr<Edit::Object>& object);
    // Makes item of object the target and shows the window; nothing when no
    // effect of object holds item.
    void setTarget(const std::shared_ptr<Edit::Object>& object, Effect::EffectItemNumber* item);
    // The title: "時間制御" in "TextDisable" without a target, else the
    // entry text, " " and the movement's name in "Text".
    void updateHeader();
    // After an edit scope with the time-window flag; changed is the
    // scope's object (empty: any).
    void refreshTarget(const std::shared_ptr<Edit::Object>& changed);
    // "<effect> [<item>,...]": the effect's name (an output's object's first
    // effect's), and the item, or every member of its linked group from
    // the item on, wrapping round.
    static std::wstring getEntryText(const Edit::Object& object, const Effect::EffectBase& effect,
                                     const Effect::EffectItemNumber& item);

    void showTargetMenu();
    void showPresetMenu();
    // Saves the editor's curve as "%Default%/<name>.params" and reloads the
    // presets, the new one with the chosen label.
    void createPreset();

    void procPaint() override;
    void procMove() override;
    // The two display options, "オプション", then the pane's own items.
    void createMenu(Window::PopupMenu& menu) override;

    std::int32_t displaySectionPosition = 0;
    std::int32_t displaySectionTime = 0;
    std::int32_t showWindowTargetMovement = 1;
    std::int32_t headerHeight;

private:
    void registerListeners();
    // The focus object of the current scene, or empty.
    std::shared_ptr<Edit::Object> focusObject() const;
    // The current scene's cursor frame (0 without an edit service).
    std::int32_t cursorFrame() const;

    ::System::Config config_{"Window.setting.time"};
    ::System::Config::Int displaySectionPositionParameter_{config_, "DisplaySectionPosition", &displaySectionPosition,
                                                           0};
    ::System::Config::Int displaySectionTimeParameter_{config_, "DisplaySectionTime", &displaySectionTime, 0};
    ::System::Config::Int showWindowTargetMovementParameter_{config_, "ShowWindowTargetMovement",
                                                             &showWindowTargetMovement, 1};
    // Reads the group when made, writes it when destroyed.
    std::unique_ptr<::System::Config::Binding> binding_;
    // Listeners hold it weakly: the hub has no removal.
    std::shared_ptr<EffectTimeSettingComponent*> self_;

public:
    Window::ControlArea paneArea{&rect, &rect};
    EffectTimeSettingHeader header;
    EffectTimeSettingControl control;
};

} // namespace Component
