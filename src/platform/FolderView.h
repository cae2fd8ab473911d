#pragma once

// The explorer pane's folder view: a file-system listing shown as a details
// view with columns, or as large icons, small icons or a list, in a real
// child widget of the main window placed over a control's rectangle. It is
// the one pane content not drawn into the back buffer.
//
// The view shows one folder at a time; the owner decides where to go (its
// history, its fallback) and hears of the user opening a folder inside the
// view. View modes keep the explorer's numbers: 4 details, 1 large icons,
// 2 small icons, 3 list; any other number is kept as given and shown as
// details. The modified dates are written in the interface's locale
// (loadToolkitTranslations). Columns and the sort column are named by key
// texts: kColumnName, kColumnSize and kColumnModified. Files dragged out of
// the view carry a URL list of their paths.
//
// The operations that report settings answer false when they fail; the
// platform's view never fails them, the test double can. Tests put their
// own view in place through setFactory.
//
// Coordinates are client device pixels of the main window. Main thread only.

#include "platform/Draw2D.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class MainWindow;

class FolderView {
public:
    static constexpr const char* kColumnName = "{B725F130-47EF-101A-A5F1-02608C9EEBAC} 10";
    static constexpr const char* kColumnSize = "{B725F130-47EF-101A-A5F1-02608C9EEBAC} 12";
    static constexpr const char* kColumnModified = "{B725F130-47EF-101A-A5F1-02608C9EEBAC} 14";
    enum ViewMode : std::int32_t { LargeIcons = 1, SmallIcons = 2, List = 3, Details = 4 };

    struct Column {
        std::string key;
        std::int32_t width = 0;
    };

    // A folder opened inside the view (UTF-8 path).
    using OpenCallback = std::function<void(const std::string& path)>;
    using Factory = std::function<std::unique_ptr<FolderView>(MainWindow* window)>;

    virtual ~FolderView() = default;

    // The platform's view as a hidden child of the window's client area (a
    // widget of its own without a window), or the test factory's.
    static std::unique_ptr<FolderView> create(MainWindow* window);
    // Null: the platform's view again.
    static void setFactory(Factory factory);
    // Whether a key text names one of the three columns.
    static bool isColumnKey(const std::string& key);
    // The user's desktop folder, or the home folder when there is none.
    static std::string desktopFolder();

    // Shows the folder; false (nothing changes) when it is no folder.
    virtual bool showFolder(const std::string& path) = 0;
    virtual std::string getFolder() const = 0;
    // Places the view; a rectangle without width or height hides it.
    virtual void setRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) = 0;
    virtual bool isShown() const = 0;

    virtual bool getViewModeAndIconSize(std::int32_t& mode, std::int32_t& iconSize) = 0;
    virtual bool setViewModeAndIconSize(std::int32_t mode, std::int32_t iconSize) = 0;
    // The sort column's key and direction (1 ascending, −1 descending); an
    // empty key: not sorted by a column.
    virtual bool getSortColumn(std::string& key, std::int32_t& direction) = 0;
    virtual bool setSortColumn(const std::string& key, std::int32_t direction) = 0;
    // The visible columns in their order, with their widths in pixels.
    virtual bool getColumns(std::vector<Column>& columns) = 0;
    virtual bool setColumnWidth(const std::string& key, std::int32_t width) = 0;
    // Shows these columns in this order and hides the others.
    virtual bool setColumns(const std::vector<std::string>& keys) = 0;

    // The view's colours, those of the pane around it: the list's
    // background, its text, the selected entries' background (drawn over
    // the list's background by its alpha) and the column headers'
    // background.
    struct Colors {
        ColorF background;
        ColorF text;
        ColorF selection;
        ColorF header;
    };
    virtual void setColors(const Colors& colors) = 0;

    // Selects the entries with these names in the folder shown (tests, and
    // the owner after a navigation).
    virtual void selectNames(const std::vector<std::string>& names) = 0;
    // The URL list a drag of the selection carries, as its local paths.
    virtual std::vector<std::string> dragPaths() const = 0;

    OpenCallback onOpenFolder;
};

} // namespace Platform
