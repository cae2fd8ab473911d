#pragma once

// The scene list "シーンリスト" (section "Window.scene.list"): below a title
// header, one SceneButtonControl per scene of the project in display order.
// A click switches scenes, dragging reorders them (their display orders,
// which the project file keeps), each button has the scene's menu, and files
// dropped on the pane become new scenes: a legacy object file (".sko") is
// imported, any other input file gets a scene holding it; ".txt" is refused.
//
// The buttons are rebuilt on every scene notification (hub list 5). The
// notification may come from inside a button's own handler (its release
// switches scenes), so the old buttons are retired (RetiredListItems), not
// freed at once. Start-up makes one pane. Main thread only.

#include "component/RetiredListItems.h"
#include "component/SceneButtonControl.h"
#include "control/ListItemControl.h"
#include "control/TitleHeaderControl.h"
#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "window/ControlArea.h"
#include "window/WindowClientRenderTarget.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Window {
class BaseMenu;
class PopupMenu;
} // namespace Window

namespace Component {

class SceneListComponent : public Window::WindowClientRenderTarget,
                           public Edit::EditInstance,
                           public Event::EventInstance {
public:
    // The tip shown while acceptable files are dragged over the pane.
    static constexpr const wchar_t* kDropText = L"シーンを作成";

    // Reads "ListItemHeight" (required), builds the title header and the
    // list and registers the hub listener.
    SceneListComponent();
    ~SceneListComponent() override;
    SceneListComponent(const SceneListComponent&) = delete;
    SceneListComponent& operator=(const SceneListComponent&) = delete;

    // Replaces every button by one per scene in display order.
    void rebuild();

    // Whether a file of path is taken: "sko" yes, "txt" no, else an input
    // file of the effect registry.
    static bool acceptsFile(const std::wstring& path);

    // Only the first path counts; when taken, the tip "シーンを作成" below the
    // cursor until the drag ends.
    bool procDragOver(std::int32_t x, std::int32_t y, Window::DropRecord& record) override;
    bool procDrop(std::int32_t x, std::int32_t y, Window::DropRecord& record) override;
    // "シーンを新規作成", a separator, then createMenu's items.
    void procContextMenu(std::int32_t x, std::int32_t y) override;
    void procPaint() override;
    void procMove() override;
    // Paints the list (its buttons) in one pass.
    void paintList();
    // The buttons of a menu opened on a button: the scene's menu, a
    // separator, then createMenu's items.
    void insertButtonMenu(Window::PopupMenu& menu, const Edit::Scene& scene);

    std::int32_t getItemHeight() const { return itemHeight_; }
    // The buttons in list order.
    std::vector<SceneButtonControl*> getButtons() const;

private:
    void registerListeners();

    std::int32_t itemHeight_;
    std::shared_ptr<SceneListComponent*> self_;

public:
    Window::ControlArea controlArea{&rect, &rect};
    Control::TitleHeaderControl titleHeader;
    Control::ListItemControl list;
    // Declared after the list: the retired buttons go first.
    RetiredListItems retired;
};

} // namespace Component
