#pragma once

// A short text value shown on a button that turns into a text edit when
// clicked (the hexadecimal colour field of colour items). The value may be
// validated and reduced by a regular expression (ECMAScript): a typed text
// must match it as a whole, and its first capture group is what is stored.
// Typing uses the input method.
//
// Every keystroke that leaves a matching text updates the value and calls
// onChange; the edit as a whole is bracketed by onBeginChange and
// onEndChange once each, so that the owner groups one undoable change.
// Enter, Escape, a click elsewhere or Tab leave the edit, keeping what was
// typed.
//
// Main thread only.

#include "control/ButtonControl.h"
#include "control/EditControl.h"
#include "resource/FontResource.h"
#include "window/ControlArea.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Resource {
class TextFormat;
}

namespace Control {

class ButtonInputControl : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    using Callback = std::function<void(ButtonInputControl&)>;

    // The button part: a press opens the edit.
    class Button : public ButtonControl {
    public:
        Button(ButtonInputControl& owner, Window::ControlArea& area);
        void procMouseDown(std::int32_t x, std::int32_t y) override;
        void procPaint() override;

        ButtonInputControl* owner;
    };

    // The edit part.
    class Edit : public EditControl {
    public:
        Edit(ButtonInputControl& owner, Window::ControlArea& area);
        // Enter and Escape leave the edit, keeping what was typed.
        bool procKeyDown(std::int32_t virtualKey) override;
        void procKillFocus(Window::WindowMouse* next) override;
        void setGroupFocus(bool focus) override;
        bool canTakeFocus() override;

        ButtonInputControl* owner;
    };

    // At x, width wide, the parent's full height.
    ButtonInputControl(Window::WindowControl& parent, std::int32_t x, std::int32_t width);
    // At the relative rectangle of the area.
    ButtonInputControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

    // Stores the text (with a pattern: its first group when it matches as
    // a whole, else the fallback text); optionally into the edit and with
    // the change callback. Always true.
    bool setText(const std::wstring& newText, bool updateEdit, bool fireCallback);
    void setEditMode(bool editing);
    void beginChange();
    void endChange();

    void procMove() override;
    // Only the parts paint.
    void procPaint() override;

    std::wstring text;
    std::wstring fallbackText;
    // Shown on the button while the text is empty.
    std::wstring placeholder;
    Resource::TextFormat* editFormat = nullptr; // "EditControl"
    bool changing = false;
    // Compiled at each use; absent: every text is taken as it is.
    std::optional<std::wstring> pattern;
    Callback onChange;
    Callback onBeginChange;
    Callback onEndChange;

    Window::ControlArea ownArea;
    Button button;
    Edit edit;

private:
    void construct();
    void editChanged();
};

} // namespace Control
