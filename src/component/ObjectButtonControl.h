#pragma once

// One row of the object list: the object's kind as an icon, the display name
// of its first effect, and at the right a lock check (preview editing, only
// for objects with a picture) and a visibility check.
//
// A press focuses the object (Ctrl: adds it to the selection); the end of the
// press, or of the Ctrl key the row holds, clears the selection unless Ctrl
// is held, so plain clicks act on one object and Ctrl+clicks accumulate. The
// right button selects the object and opens the pane's menu. Resting on the
// row shows "<layer name> : <effect name>".
//
// With L the style value "ListItemHeight": the row is L + 2 high (a 2-pixel
// "Grouping" strip below it); the icon fills (3, 3)-(L - 3, L - 3); the name
// starts at x = L; the checks sit in a right-aligned cell 2 L - 6 wide.
// Main thread only.

#include "control/ButtonControl.h"
#include "control/CheckBitmapButtonControl.h"
#include "control/CheckButtonControl.h"
#include "control/LayoutControl.h"
#include "control/ListItemControl.h"
#include "resource/FontResource.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Edit {
class Object;
}

namespace Component {

class ObjectListComponent;

class ObjectButtonControl : public Control::ButtonControl, public Control::ListItemBase, public Resource::FontResource {
public:
    // The hover texts of the two checks.
    static constexpr const wchar_t* kLockText = L"プレビュー編集の操作をロック";
    static constexpr const wchar_t* kFilterEnableText = L"フィルタ効果の有効・無効";
    static constexpr const wchar_t* kObjectShowText = L"オブジェクトの表示・非表示";
    // The Ctrl key's virtual-key code, which the row holds.
    static constexpr std::int32_t kControlKey = 17;

    // A row of pane's list, itemHeight = "ListItemHeight", drawing where
    // the pane draws; shows object.
    ObjectButtonControl(ObjectListComponent& pane, Control::ListItemControl& list, std::int32_t itemHeight,
                        std::shared_ptr<Edit::Object> object);
    ~ObjectButtonControl() override;

    // The PNG resource of the object's icon, from its first effect's kind
    // type and untranslated name, its media kind and the clipping flag; 0
    // for an object without effects.
    static std::uint32_t iconResourceOf(const Edit::Object& object);

    // Shows another object: the icon, the lock check's visibility and the
    // hover texts follow it (a reused row never keeps another kind's lock
    // check). Then updateChecks.
    void setObject(std::shared_ptr<Edit::Object> newObject);
    // The checks copy the first effect's lock flag and its enabled state.
    void updateChecks();

    // The end of the Ctrl key the row held, and the end of its press: the
    // selection is cleared unless Ctrl is held.
    void procKeyRelease() override;
    void procMouseRelease() override;
    // With Ctrl and a selection the pane's menu at once; otherwise the row's
    // object joins the selection first.
    void procContextMenu(std::int32_t x, std::int32_t y) override;
    void procMouseHover() override;
    void procPaint() override;

    // The press (the button's click, which fires on the press).
    void onPress();
    // The row's hover text: the layer's name, " : ", the effect's name.
    std::wstring getToolTipText() const;

    ObjectListComponent* pane;
    std::shared_ptr<Edit::Object> object;
    std::uint32_t iconResource = 0;
    std::int32_t itemHeight;
    Control::LayoutControl checkCell;
    Control::CheckBitmapButtonControl lockCheck;
    Control::CheckButtonControl visibleCheck;

private:
    // Becomes the mouse service's key-hold target for Ctrl when there is none.
    void holdControlKey();
    // The drawing binding of the pane, for the row and its checks.
    void bindDrawing(Window::WindowControlRenderTarget& control);
    // The row's background entry (Window::StyleBrushList).
    std::size_t backgroundColor() const;
};

} // namespace Component
