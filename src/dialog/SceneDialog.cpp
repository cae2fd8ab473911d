/*
 * Builds, refreshes and reads back a pair of number edits for a width and a height: create lays
 * them out, update writes the two values into them and submit takes the typed ones.
 */
#include "dialog/SceneDialog.h"

#include <algorithm>

namespace Dialog {

void DialogItemImageSize::create(Platform::DialogWindow& dialog, std::int32_t x, std::int32_t y,
                                 std::int32_t fieldWidth, std::int32_t fieldHeight)
{
    // With fieldWidth 200 each edit is 98 wide and the height edit starts at x + 102; a field
    // narrower than 4 gives width 0 instead of a negative one.
    const std::int32_t half = std::max((fieldWidth - 4) / 2, 0);
    control = createControl(dialog, L"Edit", kDigitsStyle, L"", 0, x, y, half, fieldHeight);
    heightControl = createControl(dialog, L"Edit", kDigitsStyle, L"", 0, x + half + 4, y, half, fieldHeight);
    Platform::DialogWindow::setInputMethodEnabled(control, false);
    Platform::DialogWindow::setInputMethodEnabled(heightControl, false);
    update();
}

bool DialogItemImageSize::submit()
{
    return submitInteger(control, imageWidth, minimum, maximum) &&
           submitInteger(heightControl, imageHeight, minimum, maximum);
}

void DialogItemImageSize::update()
{
    Platform::DialogWindow::setText(control, std::to_wstring(imageWidth));
    Platform::DialogWindow::setText(heightControl, std::to_wstring(imageHeight));
}

} // namespace Dialog
