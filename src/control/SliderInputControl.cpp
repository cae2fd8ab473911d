/*
 * Edits a number as an integer count of units, where scale units make 1.0, so stepping and
 * dragging stay exact. Drags, keys and the two step buttons go through applyValue, while typing
 * and the wheel over the edit go through setTextValue; both clamp to min and max, rebuild the text
 * and report through onValueChanged. setValue is the owner's silent way in, and setRange must
 * supply scale and limits first. beginChange and endChange bracket one user action, however many
 * values it passes through. The slider button and the edit share one rectangle, and setEditMode
 * decides which of them shows.
 */
#include "control/SliderInputControl.h"

#include "control/ControlPaint.h"
#include "control/SliderSetting.h"
#include "control/VectorIcon.h"
#include "platform/KeyState.h"
#include "resource/DrawingResource.h"
#include "setting/SettingService.h"
#include "system/NumberText.h"
#include "system/StringHelper.h"
#include "window/StyleBrushList.h"
#include "window/WindowMouseService.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace Control {

namespace {

constexpr std::size_t kSliderEditFormat = 2;
constexpr std::int32_t kSliderKeyLeft = 37;
constexpr std::int32_t kSliderKeyRight = 39;
constexpr std::int32_t kSliderKeyEnter = 13;
constexpr std::int32_t kSliderKeyEscape = 27;

// A real number of units as an integer: clamped to the int range first, so
// that rounding never overflows (NaN counts as 0).
std::int64_t toSliderUnits(double units)
{
    if (std::isnan(units))
        return 0;
    return std::llround(std::clamp(units, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// The next smaller step of the series scale, ..., 1: half of an even step,
// two fifths of an odd one (for scale 100: 100, 50, 25, 10, 5, 2, 1).
std::int32_t smallerSliderStep(std::int32_t step)
{
    // A step of 1 would become 0 here, so the callers stop shrinking once the step is below 2.
    return step % 2 == 0 ? step / 2 : step * 2 / 5;
}

} // namespace

// ---------------------------------------------------------------- construction

SliderInputControl::SliderInputControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t w,
                                       std::int32_t h)
    : WindowControlRenderTarget(parent, x, y, w, h),
      ownArea(*this),
      minusButton(ownArea),
      plusButton(ownArea),
      sliderButton(*this, ownArea),
      edit(*this, ownArea)
{
    construct();
}

SliderInputControl::SliderInputControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t h)
    : SliderInputControl(parent, x, y, 0, h)
{
}

SliderInputControl::SliderInputControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t w,
                                       std::int32_t h)
    : WindowControlRenderTarget(area, x, y, w, h),
      ownArea(*this),
      minusButton(ownArea),
      plusButton(ownArea),
      sliderButton(*this, ownArea),
      edit(*this, ownArea)
{
    construct();
}

void SliderInputControl::construct()
{
    if (textFormatList != nullptr) {
        editFormat = &(*textFormatList)[kSliderEditFormat];
        // The width of a long sample number; procMove uses it to decide whether the step buttons
        // still leave room for the text.
        measuredWidth = measureText(*editFormat, L"-999999.000").width;
    }
    edit.visible = false;
    // "[0-9+-.]" would be the range '+' to '.', which also takes ','; a
    // comma would then read as the end of the number without a word.
    edit.inputFilter = L"[0-9+\\-.]";
    edit.wheel = true;
    edit.centerHorizontal = true;
    edit.centerVertical = true;

    // Flat step buttons: only their icon shows, in the state body colours.
    minusButton.icon = &IconMinusLeft;
    plusButton.icon = &IconPlusRight;
    // The repeat button runs its press callback before the first click and its release callback
    // after the last, so all the steps of one hold form a single change.
    for (RepeatClickButtonControl* button : {&minusButton, &plusButton}) {
        button->framed = false;
        button->backgroundBrush = nullptr;
        button->iconBrush = nullptr;
        button->pressCallback = [this](RepeatClickButtonControl&) { beginChange(); };
        button->releaseCallback = [this](RepeatClickButtonControl&) { endChange(); };
    }
    minusButton.clickCallback = [this](ButtonControl&) { stepValue(-1); };
    plusButton.clickCallback = [this](ButtonControl&) { stepValue(1); };
    // Typing updates the value but does not write the formatted text back, which would disturb the
    // number being typed.
    edit.onChange = [this](EditControl& changed) { setTextValue(changed.text, 0); };
}

// ---------------------------------------------------------------- values

void SliderInputControl::setConverter(Converter toDisplayConverter, Converter fromDisplayConverter, double step)
{
    // The current value and limits are not converted here. setRange has to follow, because it
    // derives the units from displayStep and passes the limits through toDisplay.
    toDisplay = std::move(toDisplayConverter);
    fromDisplay = std::move(fromDisplayConverter);
    displayStep = step;
    converterOn = true;
}

void SliderInputControl::setRange(double newValue, double newMin, double newMax, double step)
{
    double shownValue = newValue;
    if (converterOn) {
        shownValue = toDisplay(newValue, false);
        newMin = toDisplay(newMin, false);
        newMax = toDisplay(newMax, true);
        step = displayStep;
    }
    // A step that is not a positive number has no units: one unit per 1.0.
    if (!(step > 0.0) || !std::isfinite(step))
        step = 1.0;
    // With step 0.01 and no converter, a range of 0 to 1.5 becomes 0 to 150 units, scale is 100
    // and decimals is 2. The value given here is also what emptying the edit returns to.
    resetValue = static_cast<std::int32_t>(toSliderUnits(shownValue / step));
    min = static_cast<std::int32_t>(toSliderUnits(newMin / step));
    max = static_cast<std::int32_t>(toSliderUnits(newMax / step));
    scale = static_cast<std::int32_t>(std::max<std::int64_t>(toSliderUnits(1.0 / step), 1));
    decimals = static_cast<std::int32_t>(std::trunc(std::log10(static_cast<double>(scale))));
    // Takes the unconverted number, since setValue applies the converter itself. It comes after
    // the limits and scale, which it needs for rounding and clamping.
    setValue(newValue);
    updateDragRatio();
}

// Takes 64 bits so that a sum beyond the int range is clamped before it is narrowed.
std::int32_t SliderInputControl::clampUnits(std::int64_t units) const
{
    // min above max (a reversed range) keeps max, as the clamp below.
    return static_cast<std::int32_t>(std::min<std::int64_t>(std::max<std::int64_t>(units, min), max));
}

// Changes the value for the owner: onValueChanged does not run and nothing is painted here. At
// scale 100, 1.234 becomes 123 units.
void SliderInputControl::setValue(double v)
{
    if (converterOn)
        v = toDisplay(v, endOnly());
    const std::int32_t units = clampUnits(toSliderUnits(static_cast<double>(scale) * v));
    if (units == value)
        return;
    value = units;
    updateText();
    refreshEdit();
}

double SliderInputControl::getValue() const
{
    const double shown = static_cast<double>(value) / static_cast<double>(scale);
    return converterOn ? fromDisplay(shown, endOnly()) : shown;
}

void SliderInputControl::updateText()
{
    // An unset zero leaves text empty, so the edit opens blank; the slider button draws unsetText
    // in its place.
    if (value == 0 && !unsetText.empty()) {
        text.clear();
        return;
    }
    // The text is built from the integer's digits, so no floating-point formatting can alter it.
    // With two decimals, −5 goes from "5" to "005", "0.05" and "-0.05". The 64-bit magnitude also
    // holds for the smallest int, which has no positive counterpart in 32 bits.
    const std::int64_t magnitude = std::abs(static_cast<std::int64_t>(value));
    std::wstring digits = std::to_wstring(magnitude);
    const std::size_t wanted = static_cast<std::size_t>(std::max(decimals, 0)) + 1;
    if (digits.size() < wanted)
        digits.insert(0, wanted - digits.size(), L'0');
    if (decimals > 0)
        digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, L'.');
    if (value < 0)
        digits.insert(0, 1, L'-');
    text = std::move(digits);
}

void SliderInputControl::refreshEdit()
{
    edit.text = text;
    edit.updateLayout();
    edit.updateScroll();
}

void SliderInputControl::setTextValue(const std::wstring& typed, std::int32_t delta)
{
    // Opens the change even if the text turns out to give the same value. While typing, it stays
    // open until setEditMode ends it.
    beginChange();
    std::int32_t units = 0;
    try {
        const double number = System::textToDouble(System::toUtf8String(typed));
        // delta is in units: "1.25" at scale 100 with delta 1 gives 126.
        units = clampUnits(toSliderUnits(number * static_cast<double>(scale)) + delta);
    } catch (const std::invalid_argument&) {
        // Text that cannot be read, such as a lone minus sign, keeps the current value while the
        // user types on. Empty text goes to the reset value, without delta.
        if (!typed.empty())
            return;
        units = clampUnits(resetValue);
    } catch (const std::out_of_range&) {
        if (!typed.empty())
            return;
        units = clampUnits(resetValue);
    }
    if (units == value)
        return;
    value = units;
    updateText();
    if (onValueChanged)
        onValueChanged(*this);
}

void SliderInputControl::applyValue(std::int64_t units)
{
    const std::int32_t clamped = clampUnits(units);
    if (clamped == value)
        return;
    // Value, text and both children are up to date before the callback runs, so a handler that
    // reads this control sees the new state. Reaching a limit repeatedly reports nothing, as the
    // clamped value no longer differs.
    value = clamped;
    updateText();
    refreshEdit();
    edit.procPaint();
    sliderButton.procPaint();
    if (onValueChanged)
        onValueChanged(*this);
}

void SliderInputControl::stepValue(std::int32_t units)
{
    applyValue(static_cast<std::int64_t>(value) + units);
}

void SliderInputControl::beginChange()
{
    // Calls may repeat within one action, as each keystroke in the edit makes one; only the first
    // reaches the owner.
    if (changing)
        return;
    changing = true;
    if (onBeginChange)
        onBeginChange(*this);
}

void SliderInputControl::endChange()
{
    if (!changing)
        return;
    // Cleared before the callback, so a handler that comes back here does not end the change
    // twice.
    changing = false;
    if (onEndChange)
        onEndChange(*this);
}

void SliderInputControl::updateDragRatio()
{
    // dragRatio is units per pixel. Mode 0 moves 1.0 per pixel, mode 1 spreads the range over the
    // screen width, and other modes spread it over the visible width of this control;
    // sliderMoveRatio then scales the result as a percentage. It has to be computed again whenever
    // the range, the scale or the width changes.
    const SliderSetting& setting = sliderSetting();
    double numerator = static_cast<double>(scale);
    double denominator = 1.0;
    if (setting.sliderMoveMode != 0) {
        numerator = static_cast<double>(static_cast<std::int64_t>(max) - min);
        if (setting.sliderMoveMode == 1) {
            const Setting::SettingService* settings = Setting::SettingService::current();
            denominator = std::max(settings != nullptr ? settings->screenWidth : 1, 1);
        } else {
            denominator = std::max(clippedRect.width, 1);
        }
    }
    float ratio = static_cast<float>(numerator / denominator);
    ratio = std::min(ratio, 10.0f * static_cast<float>(scale));
    ratio = ratio * static_cast<float>(setting.sliderMoveRatio) / 100.0f;
    ratio = std::max(ratio, 0.05f);
    dragRatio = ratio;

    // At scale 100, a range of 1000 units over 200 pixels and a move ratio of 100, dragRatio is 5.
    // The coarse step shrinks from 100 to 5, the first step not above the ratio, and the fine step
    // goes on down to 1.
    coarseStep = scale;
    while (ratio < static_cast<float>(coarseStep) && coarseStep >= 2)
        coarseStep = smallerSliderStep(coarseStep);
    fineStep = scale;
    while (ratio < 10.0f * static_cast<float>(fineStep) && fineStep >= 2)
        fineStep = smallerSliderStep(fineStep);
}

// ---------------------------------------------------------------- edit mode

void SliderInputControl::setEditMode(bool editing)
{
    // Closes whatever change the press or the typing opened before the mode switches, so the owner
    // sees it finished. Edits made afterwards open a new one.
    endChange();
    if (editing) {
        sliderButton.visible = false;
        edit.visible = true;
        // The edit gets the current text before its length is read for the selection. Everything
        // is selected, so the first key typed replaces the number.
        refreshEdit();
        edit.anchor = 0;
        edit.caret = edit.length;
        edit.selectStart = 0;
        edit.selectEnd = edit.length;
        edit.setFocus(true, false);
    } else {
        sliderButton.visible = true;
        edit.visible = false;
        // Leaving the edit also arrives here from its own procKillFocus, so focus is given up only
        // if the edit still has it.
        if (edit.focus)
            edit.setFocus(false, false);
    }
    edit.procPaint();
    sliderButton.procPaint();
}

// ---------------------------------------------------------------- layout and painting

void SliderInputControl::procMove()
{
    const std::int32_t w = unclippedRect.width;
    const std::int32_t half = unclippedRect.height / 2;
    // A height of 24 gives buttons 12 wide; with a measured width of 80 they show from a width of
    // 104 up, or at any width when alwaysShowButtons is set.
    const bool buttons = !hideButtons && half > 0 && (alwaysShowButtons || measuredWidth + 2 * half <= w);
    minusButton.visible = buttons;
    plusButton.visible = buttons;
    if (buttons) {
        minusButton.relativeRect = {0, 0, half, 0};
        plusButton.relativeRect = {-half, 0, half, 0};
        // Width -half: up to half short of the right edge (0 wide when the
        // two halves meet).
        sliderButton.relativeRect = {half, 0, -half, 0};
    } else {
        sliderButton.relativeRect = {0, 0, 0, 0};
    }
    edit.relativeRect = sliderButton.relativeRect;
    ownArea.updateLayout();
    // Comes with every layout because the drag ratio can depend on the visible width.
    updateDragRatio();
}

void SliderInputControl::procPaint()
{
    if (!canPaint(*this))
        return;
    PaintPass pass(*this);
    for (std::size_t i = 0; i < ownArea.controls.size(); ++i)
        ownArea.controls[i]->procPaint();
}

// ---------------------------------------------------------------- the slider button

SliderInputControl::SliderButton::SliderButton(SliderInputControl& owner, Window::ControlArea& area)
    : ButtonControl(area, 0, 0, 0, 0), slider(&owner)
{
}

bool SliderInputControl::SliderButton::updateDragMode()
{
    const bool shift = Platform::KeyState::isDown(Platform::KeyState::kShift);
    // Shift selects the fine mode. Direct mode needs Alt while sliderDirectMove is 0, and
    // otherwise holds until Shift is pressed. Both can be on at once, with Alt and Shift together,
    // and then the drag follows direct mode, which it tests first.
    const bool newFine = shift;
    const bool newDirect =
        sliderSetting().sliderDirectMove == 0 ? Platform::KeyState::isDown(Platform::KeyState::kAlt) : !shift;
    const bool changed = newFine != fine || newDirect != direct;
    fine = newFine;
    direct = newDirect;
    return changed;
}

void SliderInputControl::SliderButton::moveDirect()
{
    const std::int32_t w = unclippedRect.width < 2 ? 1 : unclippedRect.width;
    const std::int64_t range = static_cast<std::int64_t>(slider->max) - slider->min;
    // A press at pixel 50 of 200 in a range of 0 to 1000 gives 250. Points outside the button give
    // values beyond the limits, which applyValue clamps.
    slider->applyValue(slider->min + static_cast<std::int64_t>(pressX) * range / w);
}

void SliderInputControl::SliderButton::procMouseDown(std::int32_t x, std::int32_t y)
{
    // Comes before moveDirect, so the owner hears of the beginning before the first new value.
    slider->beginChange();
    if (mouseService != nullptr) {
        mouseService->beginDrag(x, y,
                                slider->hideCursorWhileDragging ? Window::WindowMouseService::CursorHidden
                                                                : Window::WindowMouseService::Cursor130);
    } else {
        pressed = true;
    }
    // The relative modes count from this value and direct mode from pressX, so both are stored
    // before the press can move anything.
    pressValue = slider->value;
    pressX = x;
    updateDragMode();
    if (direct)
        moveDirect();
    procPaint();
}

void SliderInputControl::SliderButton::procMouseDrag(std::int32_t dx, std::int32_t dy)
{
    if (updateDragMode()) {
        // The drag starts again from where the pointer is, so the new mode
        // takes over without a jump.
        if (mouseService != nullptr) {
            // Shifting the origin makes later distances count from this point, which matches the
            // new pressValue and pressX. The distance already covered is then dropped from this
            // move.
            mouseService->dragOriginX += dx;
            mouseService->dragOriginY += dy;
        }
        pressValue = slider->value;
        pressX += dx;
        dx = 0;
    }
    if (direct) {
        // The pointer's place along the button: the press point plus the
        // motion, which also holds while the pointer is held in place.
        const std::int32_t savedPressX = pressX;
        pressX += dx;
        moveDirect();
        pressX = savedPressX;
        return;
    }
    std::int64_t units = pressValue;
    if (fine) {
        units += static_cast<std::int64_t>(dx) * slider->fineStep;
    } else {
        // The distance is cut toward zero to whole coarse steps: with dragRatio 2.5 and coarseStep
        // 2, 5 pixels give 12.5, rounded to 13 and cut to 12. Only the change is cut, so a start
        // value off that grid keeps its offset.
        const std::int64_t d = toSliderUnits(static_cast<double>(dx) * static_cast<double>(slider->dragRatio));
        units += d - d % slider->coarseStep;
    }
    slider->applyValue(units);
}

bool SliderInputControl::SliderButton::procKeyDrag(std::int32_t virtualKey)
{
    if (virtualKey == kSliderKeyLeft) {
        slider->stepValue(-1);
        // The base of the drag moves along with the value; otherwise the next mouse move would
        // undo the key step.
        --pressValue;
        return true;
    }
    if (virtualKey == kSliderKeyRight) {
        slider->stepValue(1);
        ++pressValue;
        return true;
    }
    return false;
}

void SliderInputControl::SliderButton::procMouseUp(std::int32_t, std::int32_t)
{
    // A click that did not turn into a drag opens the edit. In direct mode a single click has
    // already set the value, so there it takes a double click.
    if (mouseService != nullptr && mouseService->dragStarted)
        return;
    if (direct && !isDoubleClick())
        return;
    slider->setEditMode(true);
}

void SliderInputControl::SliderButton::procMouseRelease()
{
    // If procMouseUp has already opened the edit, the change is closed by then and endChange does
    // nothing.
    ButtonControl::procMouseRelease();
    slider->endChange();
    procPaint();
}

void SliderInputControl::SliderButton::procMouseMove(std::int32_t, std::int32_t)
{
    if (sliderSetting().sliderDirectMove == 0 && mouseService != nullptr)
        mouseService->currentCursor = mouseService->getCursor(Window::WindowMouseService::Cursor129);
}

void SliderInputControl::SliderButton::procPaint()
{
    if (!canPaint(*this))
        return;
    PaintPass pass(*this);
    const std::int32_t w = unclippedRect.width;
    const std::int32_t h = unclippedRect.height;
    if (!enabled) {
        fillRect(0, 0, w, h, brush(Window::StyleBrushList::Grouping));
        return;
    }
    const SliderInputControl& s = *slider;
    const std::wstring& shown = s.value == 0 && !s.unsetText.empty() ? s.unsetText : s.text;

    if (pressed || hover) {
        fillRect(0, 0, w, h,
                 brush(pressed ? Window::StyleBrushList::ButtonBodySelect : Window::StyleBrushList::ButtonBodyHover));
        if (s.showSliderCursor && s.min < s.max && w > 8) {
            // The marker is 4 pixels wide and its left edge runs over w − 4, so it stays inside at
            // both limits: with w 104 and a range of 0 to 100, value 100 draws it from 100 to 104.
            // The test for min below max keeps the divisor above zero.
            const auto x = static_cast<std::int32_t>(
                std::lround(static_cast<double>(static_cast<std::int64_t>(s.value) - s.min) * (w - 4) /
                            static_cast<double>(static_cast<std::int64_t>(s.max) - s.min)));
            fillRect(x, 0, x + 4, h, brush(Window::StyleBrushList::SliderCursor));
        }
    } else {
        fillRect(0, 0, w, h, brush(Window::StyleBrushList::ButtonBody));
        if (w > 8) {
            Platform::Brush* border = brush(Window::StyleBrushList::Border);
            if (s.startMark) {
                fillRect(0, 0, 2, h, border);
                fillRect(3, 0, 4, h, border);
            }
            if (s.endMark) {
                fillRect(w - 4, 0, w - 3, h, border);
                fillRect(w - 2, 0, w, h, border);
            }
        }
    }
    if (s.editFormat == nullptr || shown.empty())
        return;
    const TextSize size = measureText(*s.editFormat, shown);
    // Centred by the measured size; text wider than the button gets a negative offset and
    // overhangs both sides equally.
    drawText(shown.c_str(), s.editFormat->get(), brush(Window::StyleBrushList::Text), (w - size.width) / 2,
             (h - size.height) / 2, size.width, size.height);
}

// ---------------------------------------------------------------- the edit

SliderInputControl::SliderEdit::SliderEdit(SliderInputControl& owner, Window::ControlArea& area)
    : EditControl(area), slider(&owner)
{
}

void SliderInputControl::SliderEdit::procMouseWheel(std::int32_t, std::int32_t, std::int32_t delta)
{
    // Steps from the text as typed. setTextValue leaves the edit's text alone, so it is copied
    // back below; unreadable text is thereby replaced by that of the last value.
    slider->setTextValue(text, delta <= 0 ? 1 : -1);
    text = slider->text;
    updateLayout();
    updateScroll();
    procPaint();
}

bool SliderInputControl::SliderEdit::procKeyDown(std::int32_t virtualKey)
{
    // Both keys only give up the focus, and procKillFocus then leaves edit mode. The value needs
    // no commit here, as typing has already applied it through onChange.
    if (virtualKey == kSliderKeyEnter || virtualKey == kSliderKeyEscape) {
        if (mouseService != nullptr && mouseService->getFocus() == this)
            mouseService->killFocus(nullptr);
        return true;
    }
    return EditControl::procKeyDown(virtualKey);
}

void SliderInputControl::SliderEdit::procKillFocus(Window::WindowMouse* next)
{
    EditControl::procKillFocus(next);
    slider->setEditMode(false);
    if (mouseService != nullptr)
        mouseService->currentCursor = mouseService->defaultCursor;
}

void SliderInputControl::SliderEdit::setGroupFocus(bool focused)
{
    // Group focus goes through edit mode because the edit is hidden until then; setEditMode shows
    // it, selects its text and takes the focus.
    if (focused)
        slider->setEditMode(true);
    else
        EditControl::setGroupFocus(false);
}

bool SliderInputControl::SliderEdit::canTakeFocus()
{
    // Asks the slider and not the edit, which is invisible outside edit mode and could otherwise
    // not be reached to start one.
    return slider->visible && slider->enabled;
}

} // namespace Control
