#pragma once

// One media explorer pane: a toolbar (back, forward, parent folder, a path
// field and the bookmark button) above the folder view (Control::
// ExplorerControl). Start-up makes one per "ExplorerWindowNum", with the
// indexes 0, 1, ...; the pane with index i is titled
// "メディアエクスプローラー:<i+1>" and keeps its docking and folder view keys in
// section "Window.explorer:<i+1>".
//
// All explorer panes share one list of bookmarks {name, path}, kept in
// "%AppData%/explorer.ini" (sections "bookmark.0", "bookmark.1", … with the
// keys "name" and "path", UTF-8 with CR LF): the first pane loads it when
// made and saves it when it goes. A change to the list runs the hub's
// bookmark list (12), so every pane's path field follows. The file is
// written through a temporary file renamed over the old one, so a failed
// save keeps the old bookmarks; the failure is logged at WARN and never
// reaches the user.
//
// Main thread only.

#include "component/MultiInstanceComponent.h"
#include "control/EditControl.h"
#include "control/ExplorerControl.h"
#include "control/IconButtonControl.h"
#include "control/LayoutControl.h"
#include "event/EventInstance.h"
#include "menu/DisplayMenu.h"
#include "window/ControlArea.h"
#include "window/WindowClientRenderTarget.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Component {

class ExplorerComponent : public MultiInstanceComponent,
                          public Window::WindowClientRenderTarget,
                          public Event::EventInstance,
                          public Menu::DisplayMenu::ExplorerView {
public:
    struct Bookmark {
        std::wstring name;
        std::wstring path;
    };

    // The path field's limit, in UTF-16 units.
    static constexpr std::int32_t kPathMaxLength = 256;
    static constexpr std::int32_t kToolTipMilliseconds = 3000;

    // Reads "ExplorerHeaderHeight" (the configuration error when it is
    // missing), builds the toolbar and the folder view, follows the hub's
    // bookmark list; the first pane (index 0) loads the bookmarks.
    explicit ExplorerComponent(std::int32_t index);
    // The first pane saves the bookmarks; then the folder view records its
    // settings and goes.
    ~ExplorerComponent() override;
    ExplorerComponent(const ExplorerComponent&) = delete;
    ExplorerComponent& operator=(const ExplorerComponent&) = delete;

    std::int32_t getIndex() const { return instanceIndex; }

    // What the pane's going writes, done now: the first pane writes the
    // bookmarks, and the folder view records its settings into its group.
    void saveSettings();

    // The children in one drawing pass (the folder view draws itself).
    void procPaint() override;
    void procMove() override;
    // The bookmark entries and the application data folders, then the
    // standard pane items.
    void createMenu(Window::PopupMenu& menu) override;

    // The name of the first bookmark whose path equals the folder path
    // exactly, else the folder path.
    std::wstring getDisplayPath() const override;
    // The path field shows getDisplayPath and repaints.
    void refreshPath();
    // Asks the name and adds the folder (replacing a bookmark of that name).
    void addBookmark(const std::wstring& path);
    // Removes every bookmark of the current folder.
    void removeBookmark();
    // Sorts the bookmarks by name and opens them in the drop-down list.
    void showBookmarkList();
    // The proposed name for a folder: its last component without the last
    // "." and what follows.
    static std::wstring proposeName(const std::wstring& expandedPath);

    // The shared list.
    static std::vector<Bookmark>& getBookmarks();
    static void loadBookmarks();
    static void saveBookmarks();
    // "%AppData%/explorer.ini", expanded.
    static std::wstring getBookmarkFilePath();

    // The ten folders of the "アプリケーションデータ" menu: label and path.
    struct DataFolder {
        const wchar_t* label;
        const wchar_t* path;
    };
    static const std::vector<DataFolder>& getDataFolders();

    std::int32_t getHeaderHeight() const { return headerHeight_; }

private:
    std::int32_t headerHeight_;
    // Reaches the pane from the hub's listener while it lives.
    std::shared_ptr<ExplorerComponent*> self_;

public:
    Window::ControlArea controlArea{&rect, &rect};
    Control::IconButtonControl backButton;
    Control::IconButtonControl forwardButton;
    Control::IconButtonControl parentButton;
    Control::LayoutControl pathCell;
    Control::EditControl pathField;
    Control::IconButtonControl bookmarkButton;
    Control::ExplorerControl folderView;
};

} // namespace Component
