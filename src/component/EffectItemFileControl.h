#pragma once

// The setting window's row of a file item: the item's name as a button that
// opens the open-file dialog, and the chosen file's name (the text after the
// last "/") with a clear mark at its right end while the mouse is over it
// and a path is set. An empty path shows the item's placeholder, else
// "未選択". A chosen, dropped or cleared path is one undo step of the shown
// object's effect, with a leading path variable expanded; it is not copied
// to other selected objects.
//
// An effect may add one button at the row's right end (the video input's
// "YUVの設定"), which narrows the file name's display. Main thread only.

#include "component/EffectItemBaseControl.h"
#include "control/TextClearButtonControl.h"
#include "control/TextIconButtonControl.h"
#include "effect/EffectItemFile.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace Component {

class EffectItemFileControl : public EffectItemControl<Effect::EffectItemFile> {
public:
    static constexpr const wchar_t* kNoFileText = L"未選択";

    EffectItemFileControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> owner,
                          Effect::EffectItemFile& item);

    // The display's text by the rule above.
    void updateValue() override;
    // Stores path (empty clears) as one undo step and shows it.
    void updateFile(const std::wstring& path) override;
    // The header's click: the open-file dialog from the item's path with the
    // item's filter; OK stores the choice, Cancel nothing.
    void chooseFile();
    // The extra button at the right end: label, the style bitmap of its icon
    // (Window::StyleBitmapList) and its click. A second call replaces the
    // first.
    void setExtraButton(std::wstring label, std::size_t bitmapIndex, std::function<void()> click);

    // The text shown for the item's path.
    static std::wstring displayText(const Effect::EffectItemFile& item);
    // The dialog's filter text of a zero-separated filter list (up to and
    // with the last entry's zero); empty for null.
    static std::wstring filterText(const wchar_t* filter);

    void procPaint() override;

    Control::TextIconButtonControl header;
    Control::TextClearButtonControl display;
    std::unique_ptr<Control::TextIconButtonControl> extraButton;

private:
    std::size_t extraBitmap_ = 0;
};

} // namespace Component
