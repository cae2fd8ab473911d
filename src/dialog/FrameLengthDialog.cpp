/*
 * Asks for a length in frames or seconds while keeping the two fields in step, and, in a second
 * dialog, for a single number. show passes the request to an installed handler if there is one;
 * otherwise runDialog opens the window. While the length dialog is open, edit updates reach
 * procMessage, and syncFields compares both texts with those last seen to find the changed field
 * and rewrite the other. Only the frame count is taken as the result.
 */
#include "dialog/FrameLengthDialog.h"

#include "system/NumberText.h"
#include "system/StringHelper.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace Dialog {

namespace {

// One handler shared by the whole program; while it is empty, show opens the real dialog.
FrameLengthDialog::Handler& frameLengthHandler()
{
    static FrameLengthDialog::Handler handler;
    return handler;
}

InputNumberDialog::Handler& inputNumberHandler()
{
    static InputNumberDialog::Handler handler;
    return handler;
}

std::wstring stripBlanks(const std::wstring& text)
{
    const std::size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// A whole number that fits 32 bits, read as far as it goes; none for a text
// without one.
std::optional<double> readInteger(const std::wstring& text)
{
    const std::string narrow = System::toUtf8String(text);
    const char* first = narrow.data();
    const char* last = first + narrow.size();
    // from_chars does not accept a leading plus sign, so it is skipped by hand.
    if (first != last && *first == '+')
        ++first;
    long long read = 0;
    const auto result = std::from_chars(first, last, read);
    // Reading stops at the first character that is not a digit, so "12.5" gives 12. 3000000000
    // fits a long long and is turned down here by the range test.
    if (result.ec != std::errc() || read < std::numeric_limits<std::int32_t>::min() ||
        read > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<double>(read);
}

// A decimal number read as far as it goes; none for a text without one or
// beyond a double.
std::optional<double> readNumber(const std::wstring& text)
{
    try {
        return System::textToDouble(System::toUtf8String(text));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Guards the cast to a 32-bit integer, which is undefined for a value out of range; infinities and
// NaN fail too.
bool fitsInt32(double value)
{
    return std::isfinite(value) && value >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
           value <= static_cast<double>(std::numeric_limits<std::int32_t>::max());
}

} // namespace

bool FrameLengthDialog::runDialog()
{
    frames = std::clamp(frames, 0, kMaxFrames);
    const double rate = videoRate;
    const double scale = videoScale;
    // Frames times scale over rate: 300 frames at rate 30000 and scale 1001 last 10.01 seconds. A
    // zero rate gives 0 instead of a division by zero.
    const double seconds = rate != 0.0 ? frames * scale / rate : 0.0;
    // Up to the seconds that still round to the most frames.
    const double longest = rate != 0.0 ? (kMaxFrames + 0.5) * scale / rate : 0.0;
    secondsField = addItem<DialogItemNumber>(kSecondsLabel, std::isfinite(seconds) ? seconds : 0.0, 0.0,
                                             std::isfinite(longest) ? longest : 0.0);
    framesField = addItem<DialogItemInteger>(kFramesLabel, frames, 0, kMaxFrames);
    // Two fields would otherwise bring in an OK button, which centres the dialog and may switch
    // Enter off. Without it Enter submits and the dialog opens at the popup point or cursor.
    okButtonMode = kOkButtonNever;
    if (!create())
        return false;
    frames = framesField->value;
    return true;
}

bool FrameLengthDialog::show()
{
    const Handler& handler = frameLengthHandler();
    if (!handler) {
        if (!items.empty())
            return false; // one create per dialog
        return runDialog();
    }
    if (!handler(*this))
        return false;
    // A handler may leave any number in frames, so the range is enforced again.
    frames = std::clamp(frames, 0, kMaxFrames);
    return true;
}

void FrameLengthDialog::initialize()
{
    // The seconds follow the frames the dialog starts with; the texts seen
    // start from what the fields show.
    lastFramesText.clear();
    lastSecondsText.clear();
    // With both remembered texts empty, a filled frames field counts as changed and sets the
    // seconds.
    syncFields();
}

bool FrameLengthDialog::procMessage(Platform::DialogWindow& dialog, std::uint32_t message, std::uintptr_t wParam,
                                    std::intptr_t lParam)
{
    (void)dialog;
    // The high word of wParam is the notification code and lParam the control that sent it.
    if (message == Platform::DialogWindow::kCommand &&
        ((wParam >> 16) & 0xFFFF) == Platform::DialogWindow::kEditUpdate && secondsField != nullptr &&
        framesField != nullptr) {
        const auto control = reinterpret_cast<Platform::WidgetHandle>(lParam);
        if (control == secondsField->control || control == framesField->control)
            syncFields();
    }
    return false;
}

// Each remembered text is updated to what is about to be written before setText is called, so an
// update raised by that write finds nothing changed and the two fields do not keep rewriting each
// other.
void FrameLengthDialog::syncFields()
{
    if (secondsField == nullptr || framesField == nullptr)
        return;
    const std::wstring framesText = stripBlanks(Platform::DialogWindow::getText(framesField->control));
    const bool framesChanged = framesText != lastFramesText;
    lastFramesText = framesText;
    const std::wstring secondsText = stripBlanks(Platform::DialogWindow::getText(secondsField->control));
    const bool secondsChanged = secondsText != lastSecondsText;
    lastSecondsText = secondsText;

    // Worked out in double: a huge or endless text must not reach an int.
    const double rate = videoRate;
    const double scale = videoScale;
    if (!framesChanged && secondsChanged) {
        // A text that cannot be read or converted blanks the other field instead of leaving an old
        // number there.
        lastFramesText.clear();
        if (const std::optional<double> seconds = readNumber(secondsText)) {
            // At rate 30 and scale 1, 2.5 seconds give 75 frames. A zero scale gives an infinity
            // or NaN, which fitsInt32 rejects.
            const double count = std::round(*seconds * rate / scale);
            if (fitsInt32(count))
                lastFramesText = std::to_wstring(static_cast<std::int32_t>(count));
        }
        Platform::DialogWindow::setText(framesField->control, lastFramesText);
    } else if (framesChanged) {
        // Frames win when both texts have changed, as they do at the start.
        lastSecondsText.clear();
        if (const std::optional<double> count = readInteger(framesText)) {
            const double seconds = *count * scale / rate;
            // A zero rate ends here as not finite. Otherwise the text has six decimals: 75 frames
            // at 30 per second show as 2.500000.
            if (std::isfinite(seconds))
                lastSecondsText = fmt::format(L"{:f}", seconds);
        }
        Platform::DialogWindow::setText(secondsField->control, lastSecondsText);
    }
}

void FrameLengthDialog::setHandler(Handler handler)
{
    frameLengthHandler() = std::move(handler);
}

bool InputNumberDialog::runDialog()
{
    // The dialog is local, so show can run again on the same object. It owns the field, whose
    // value must be read before it goes out of scope; a cancel leaves value as it was.
    DialogTemplate dialog(title);
    DialogItemNumber* field = dialog.addItem<DialogItemNumber>(label, value, minimum, maximum);
    if (!dialog.create())
        return false;
    value = field->value;
    return true;
}

bool InputNumberDialog::show()
{
    const Handler& handler = inputNumberHandler();
    if (!handler)
        return runDialog();
    if (!handler(*this))
        return false;
    // std::clamp needs minimum to be no greater than maximum.
    value = std::clamp(value, minimum, maximum);
    return true;
}

void InputNumberDialog::setHandler(Handler handler)
{
    // An empty handler brings the real dialog back.
    inputNumberHandler() = std::move(handler);
}

} // namespace Dialog
