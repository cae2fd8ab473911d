#pragma once

// The text editor pane "テキスト編集" (section "Window.setting.text"): the
// title bar (EffectTextSettingHeader) over a large editor of the text of a
// text object (EffectTextSettingControl) with its scroll bar.
//
// While shown it follows the focus object of the current scene: an object
// whose first effect is the text input "テキスト" binds the editor to that
// effect's first text item (its text target); any other object, or none,
// unbinds it. A hidden pane binds nothing; with the option
// "ShowWindowFocusTextObject" (main ini, default 0) focusing a text object
// shows it. An edit scope that closes with its text-window flag reloads the
// text, or unbinds when the object or the effect is gone.
//
// One exists at a time (start-up makes it); current() reaches it. Main
// thread only.

#include "component/EffectTextSettingControl.h"
#include "component/EffectTextSettingHeader.h"
#include "control/EditScrollBarControl.h"
#include "control/LayoutControl.h"
#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "system/Config.h"
#include "window/ControlArea.h"
#include "window/WindowClientRenderTarget.h"

#include <cstdint>
#include <memory>

namespace Effect {
class EffectBase;
class EffectItemText;
} // namespace Effect

namespace Component {

class EffectTextSettingComponent : public Window::WindowClientRenderTarget,
                                   public Edit::EditInstance,
                                   public Event::EventInstance {
public:
    static constexpr const wchar_t* kTextInputName = L"テキスト";

    // The text target of an object: its first effect when that is the text
    // input, and that effect's first text item.
    struct TextTarget {
        std::shared_ptr<Effect::EffectBase> effect;
        Effect::EffectItemText* item = nullptr;
    };
    static TextTarget findTextTarget(const Edit::Object* object);

    // Enters the pane in the window service's pane list, reads the option
    // and registers the hub listeners.
    EffectTextSettingComponent();
    // Writes the option back.
    ~EffectTextSettingComponent() override;
    EffectTextSettingComponent(const EffectTextSettingComponent&) = delete;
    EffectTextSettingComponent& operator=(const EffectTextSettingComponent&) = delete;

    // The text editor that exists now, or null.
    static EffectTextSettingComponent* current();

    // Binds the editor to object's text target while shown; else unbinds.
    // The title follows.
    void updateTarget(const std::shared_ptr<Edit::Object>& object);
    // The focus listener: updateTarget while shown; while hidden, with the
    // option set and a text target, shows the pane.
    void followFocus(const std::shared_ptr<Edit::Object>& object);
    // The edit scope's text refresh.
    void refreshText();
    // The title's colour from the binding, repainted.
    void updateHeader();

    // Hiding unbinds; showing binds to the focus object.
    void setVisible(bool visible) override;
    void procPaint() override;
    void procMove() override;
    // The wheel scrolls the text.
    void procMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta) override;
    // "オプション" with the focus option, then the pane's own items.
    void createMenu(Window::PopupMenu& menu) override;

    std::int32_t showWindowFocusTextObject = 0;
    std::int32_t itemHeight;

private:
    void registerListeners();
    std::shared_ptr<Edit::Object> focusObject() const;

    ::System::Config config_{"Window.setting.text"};
    ::System::Config::Int showWindowFocusTextObjectParameter_{config_, "ShowWindowFocusTextObject",
                                                              &showWindowFocusTextObject, 0};
    // Reads the group when made, writes it when destroyed.
    std::unique_ptr<::System::Config::Binding> binding_;
    // Listeners hold it weakly: the hub has no removal.
    std::shared_ptr<EffectTextSettingComponent*> self_;

public:
    Window::ControlArea paneArea{&rect, &rect, 200};
    EffectTextSettingHeader header;
    Control::LayoutControl textArea;
    EffectTextSettingControl editor;
    Control::EditScrollBarControl scrollBar;
};

} // namespace Component
