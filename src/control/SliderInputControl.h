#pragma once

// The numeric field of the setting window and the colour editors: a value
// shown as text on a wide button that is dragged sideways to change it, a
// minus and a plus button at the ends, and a text edit that takes the
// button's place for typing.
//
// Values are held as integers in units of the step (scale units per 1.0),
// so dragging, stepping and typing never drift. Sums of units are taken in
// 64 bits before they are clamped to [min, max].
//
// Every change the user makes reports through onValueChanged; a press on
// the slider or a step button, or an edit, is bracketed by onBeginChange
// and onEndChange once each, so that the owner groups one undoable change.
// setRange and setValue never call back.
//
// The drag amount reads the slider options of the setting window
// (SliderSetting): the move mode and ratio, and the direct-move mode. The
// owner copies the other three options into the flags.
//
// Main thread only.

#include "control/ButtonControl.h"
#include "control/EditControl.h"
#include "control/RepeatClickButtonControl.h"
#include "resource/FontResource.h"
#include "window/ControlArea.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Resource {
class TextFormat;
}

namespace Control {

class SliderInputControl : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    using Callback = std::function<void(SliderInputControl&)>;
    using Converter = std::function<double(double, bool)>;

    // The dragged button showing the value.
    class SliderButton : public ButtonControl {
    public:
        SliderButton(SliderInputControl& slider, Window::ControlArea& area);

        // Begins the change and a drag (the pointer hidden and held, or the
        // drag cursor); in direct mode the value jumps to the press point.
        void procMouseDown(std::int32_t x, std::int32_t y) override;
        void procMouseDrag(std::int32_t dx, std::int32_t dy) override;
        // Left and Right step one unit during the drag.
        bool procKeyDrag(std::int32_t virtualKey) override;
        // A click without a drag opens the edit (in direct mode only a
        // double click).
        void procMouseUp(std::int32_t x, std::int32_t y) override;
        // Ends the change.
        void procMouseRelease() override;
        // The slider cursor while hovering (not in direct-move mode).
        void procMouseMove(std::int32_t x, std::int32_t y) override;
        void procPaint() override;

        // Fine: Shift held; direct: Alt held (or, with "SliderDirectMove",
        // Shift not held). True when either changed.
        bool updateDragMode();
        // The value at the pointer's place along the button.
        void moveDirect();

        SliderInputControl* slider;
        std::int32_t pressValue = 0;
        std::int32_t pressX = 0;
        bool fine = false;
        bool direct = false;
    };

    // The edit that replaces the button while typing.
    class SliderEdit : public EditControl {
    public:
        SliderEdit(SliderInputControl& slider, Window::ControlArea& area);

        // One unit per notch: down +1, up −1.
        void procMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta) override;
        // Enter and Escape end the edit, keeping what was typed.
        bool procKeyDown(std::int32_t virtualKey) override;
        void procKillFocus(Window::WindowMouse* next) override;
        void setGroupFocus(bool focus) override;
        bool canTakeFocus() override;

        SliderInputControl* slider;
    };

    // (x, y), w × h inside the parent (w below 1: to |w| short of its
    // right edge); without w, to the parent's right edge.
    SliderInputControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
    SliderInputControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t h);
    SliderInputControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

    // Sets both converters and the display step, and switches them on.
    void setConverter(Converter toDisplay, Converter fromDisplay, double displayStep);
    // Range and step (with the converter on: the display step), then the
    // value; the drag amount follows.
    void setRange(double value, double min, double max, double step);
    // Stores and formats the value (clamped); no callback, no redraw.
    void setValue(double v);
    double getValue() const;
    // The text of the value (empty for 0 when an unset text is set).
    void updateText();
    // The typed text, plus delta units, becomes the value (with callback).
    // An empty text sets the reset value; a text that is no number leaves
    // the value as it is.
    void setTextValue(const std::wstring& typed, std::int32_t delta);
    void setEditMode(bool editing);
    // ±1 unit (step buttons, keys, the wheel), with callback.
    void stepValue(std::int32_t units);
    void beginChange();
    void endChange();
    // The drag amount per pixel and the coarse and fine steps.
    void updateDragRatio();

    // Lays out the buttons, the slider button and the edit.
    void procMove() override;
    // Only the children paint.
    void procPaint() override;

    std::int32_t value = 2147483647;
    std::int32_t resetValue = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int32_t scale = 1;
    std::int32_t decimals = 0;
    float dragRatio = 1.0f;
    std::int32_t coarseStep = 1;
    std::int32_t fineStep = 1;
    std::wstring text;
    // Shown instead of the number while the value is 0 (the edit then
    // stays empty).
    std::wstring unsetText;

    bool hideCursorWhileDragging = false;
    bool hideButtons = false;
    bool alwaysShowButtons = false;
    bool startMark = false;
    bool endMark = false;
    bool showSliderCursor = false;
    bool changing = false;

    bool converterOn = false;
    double displayStep = 1.0;
    Converter toDisplay;
    Converter fromDisplay;

    Callback onValueChanged;
    Callback onBeginChange;
    Callback onEndChange;

    Resource::TextFormat* editFormat = nullptr; // "EditControl"
    // The width of "-999999.000" in it: the minus and plus buttons show
    // when it fits beside them.
    std::int32_t measuredWidth = 0;

    Window::ControlArea ownArea;
    RepeatClickButtonControl minusButton;
    RepeatClickButtonControl plusButton;
    SliderButton sliderButton;
    SliderEdit edit;

private:
    void construct();
    bool endOnly() const { return endMark && !startMark; }
    std::int32_t clampUnits(std::int64_t units) const;
    // Stores a new value: text, edit, redraw and callback when it differs.
    void applyValue(std::int64_t units);
    // The edit takes the value's text.
    void refreshEdit();
};

} // namespace Control
