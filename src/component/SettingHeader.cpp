/*
 * Builds the row above the effect panels and passes input on to its parts. The window sets its own
 * shownObject first and then calls update, which hands the object to the gauge and switches the
 * add button. The wheel and the context menu read the gauge's frame and hover state and act
 * through the gauge's setCursorFrame or through edit commands. The row keeps no copy of the
 * object, so a menu is built from what the window shows when it opens.
 */
#include "component/SettingHeader.h"

#include "component/EffectSetting.h"
#include "component/SettingComponent.h"
#include "control/ControlPaint.h"
#include "control/VectorIcon.h"
#include "edit/EditCommand.h"
#include "edit/Object.h"
#include "menu/ObjectAddMenu.h"
#include "window/PopupMenu.h"
#include "window/StyleBrushList.h"

#include <algorithm>

namespace Component {

namespace {

// The header's quarter, q = h / 4, and the width of its right part, h - (3q)/2.
std::int32_t headerQuarter(std::int32_t height)
{
    return height / 4;
}
// Multiplies before halving, both in integers: height 30 gives a quarter of 7, 3 * 7 / 2 = 10 and
// a column of 20.
std::int32_t headerButtonColumn(std::int32_t height)
{
    return height - 3 * headerQuarter(height) / 2;
}

} // namespace

// Members are built in the order the class declares them: controlArea must exist before the gauge
// and the cell that take it, and the cell before its button.
SettingHeader::SettingHeader(SettingComponent& owner, Window::ControlArea& area, std::int32_t x, std::int32_t y,
                             std::int32_t width, std::int32_t height)
    : Window::WindowControlRenderTarget(area, x, y, width, height),
      window(&owner),
      controlArea(*this),
      gauge(owner, controlArea, 0, 0, -headerButtonColumn(height), 0),
      buttonCell(controlArea, -headerButtonColumn(height), headerQuarter(height), 0, -headerQuarter(height)),
      addButton(buttonCell, 0, 0, height - 2 * headerQuarter(height), 0)
{
    contextMenu = true;
    wheel = true;
    buttonCell.leaveTargetList();
    addButton.icon = &Control::IconPlus;
    addButton.toolTipText = L"フィルタ効果を追加";
    addButton.enabled = false;
    addButton.clickCallback = [this](Control::ButtonControl&) {
        Window::PopupMenu menu;
        createAddMenu(menu);
        menu.show({});
    };
}

void SettingHeader::procPaint()
{
    if (target == nullptr || root == nullptr || styleBrushList == nullptr || !Control::canPaint(*this))
        return;
    {
        // The braces end this pass before the children paint, since the gauge opens a PaintPass of
        // its own.
        Control::PaintPass pass(*this);
        fillRect(0, 0, unclippedRect.width, unclippedRect.height,
                 Control::styleBrush(*this, Window::StyleBrushList::Grouping));
    }
    for (Window::WindowControl* control : controlArea.controls) {
        auto* drawing = dynamic_cast<Window::WindowControlRenderTarget*>(control);
        if (drawing == nullptr || (drawing->target != nullptr && drawing->root != nullptr))
            control->procPaint();
    }
}

void SettingHeader::procMove()
{
    controlArea.updateLayout();
}

void SettingHeader::update()
{
    ++updateCount;
    gauge.setObject(window->shownObject);
    const bool shown = window->shownObject != nullptr;
    if (addButton.enabled != shown) {
        addButton.enabled = shown;
        // Unbound (no window service yet) it has nothing to draw on.
        if (addButton.target != nullptr && addButton.root != nullptr)
            addButton.procPaint();
    }
}

void SettingHeader::procMouseWheel(std::int32_t, std::int32_t, std::int32_t delta)
{
    if (!gauge.object)
        return;
    const std::int64_t end = std::int64_t{gauge.start} + gauge.length - 1;
    // A cursor outside the object jumps to the nearer end in one notch: with start 100, length 50
    // and frame 300, either direction gives 149. The clamp needs a length of at least 1.
    const std::int64_t next =
        std::clamp<std::int64_t>(std::int64_t{gauge.frame} + (delta > 0 ? -1 : 1), gauge.start, end);
    if (next != gauge.frame)
        gauge.setCursorFrame(next);
}

void SettingHeader::createMenu(Window::PopupMenu& menu)
{
    // Held by the commands: the object may leave the window while the menu
    // is open.
    const std::shared_ptr<Edit::Object> object = window->shownObject;
    if (!object) {
        window->createMenu(menu);
        return;
    }
    // The commands copy these values, so they act on the frame and point that were current when
    // the menu was built.
    const std::int32_t cursor = gauge.frame;
    const std::int32_t shown = window->shownPoint;
    const auto inner = static_cast<std::int32_t>(object->sectionOffsets.size());
    menu.insertItem(L"カーソル位置に中間点を追加",
                    [object, cursor] { Edit::EditCommand::createSection(object, cursor); })
        .setEnabled(object->isInnerSectionFrame(cursor));
    // Only inner points can go: two offsets make points 0 to 3, of which 1 and 2 are deletable.
    menu.insertItem(L"中間点を削除", [object, shown] { Edit::EditCommand::deleteSection(object, shown); })
        .setEnabled(1 <= shown && shown <= inner);
    menu.insertSeparator();
    menu.insertItem(L"中間点を均等配置", [object] { Edit::EditCommand::changeSectionSpaceEvenly(object); })
        .setEnabled(object->getSectionCount() >= 2);
    // In mode 2 the gauge's section hit test reports -1, so the shown point names the section
    // there; elsewhere it is the section under the mouse.
    const std::int32_t selected = window->sectionViewMode != 2 ? gauge.hoverSection : shown;
    menu.insertItem(L"選択区間の長さを変更",
                    [object, selected] { Edit::EditCommand::changeSectionLength(object, selected); })
        .setEnabled(selected != -1);
}

void SettingHeader::createAddMenu(Window::PopupMenu& menu)
{
    const std::shared_ptr<Edit::Object> object = window->shownObject;
    if (!object)
        return;
    Menu::createFilterAddMenu(menu, object, 201, EffectSetting::getAddMenuObjectCode(*object), nullptr);
}

void SettingHeader::procContextMenu(std::int32_t, std::int32_t)
{
    Window::PopupMenu menu;
    createMenu(menu);
    menu.show([this] {
        // The gauge keeps its section marked when the mouse leaves for the menu, so the mark has
        // to be cleared here.
        if (gauge.hoverSection != -1) {
            gauge.hoverSection = -1;
            gauge.procPaint();
        }
    });
}

} // namespace Component
