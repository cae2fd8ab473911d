#pragma once

// The explorer pane's folder view host: keeps the platform's folder view (a
// real child widget, Platform::FolderView) over the control's rectangle,
// navigates it with a history of its own (back, forward, parent), and
// remembers the folder, the view mode, the icon size, the sort column and
// the visible columns with their widths in the owning pane's section of the
// main ini.
//
// The view is made on the first procMove that finds the control visible
// with a size; afterwards a hidden or empty control gives it an empty
// rectangle, which hides it. Each navigation first records the view being
// left (saveSetting), then shows the new folder, records it as
// "FolderPath", runs the navigated callback and applies the recorded view
// to it again (loadSetting), so the view looks the same from folder to
// folder and across runs. A path that is no folder falls back to the
// desktop folder (the home folder when there is none), without an error.
//
// The view takes the pane's colours from the style brushes: "Background",
// "Text", "TextSelect" for the selection and "TitleHeader" for the column
// headers.
//
// A failing view call throws the system's exception naming the call, which
// its builder logs at ERROR: loadSetting catches it and ends early; the
// navigation and the destructor catch saveSetting's and go on.
//
// Main thread only.

#include "platform/FolderView.h"
#include "system/Config.h"
#include "window/StyleBrushList.h"
#include "window/WindowControl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Control {

class ExplorerControl : public Window::WindowControl {
public:
    // The explorer's navigation flags.
    enum Navigation : std::uint32_t { Absolute = 0, Parent = 0x2000, Back = 0x4000, Forward = 0x8000 };

    // The settings of the owning pane's section.
    struct Settings {
        std::wstring folderPath;
        std::int32_t folderViewMode = 4;
        std::int32_t folderIconSize = 48;
        std::wstring sortColumn;
        std::int32_t sortDirection = 1;
        std::int32_t columnNum = 0;
        std::wstring columnList;
        std::wstring columnWidth;
    };

    // section: the owning pane's section, read now and written back with
    // the main ini (it must outlive the control).
    ExplorerControl(Window::ControlArea& area, const std::string& section, std::int32_t x, std::int32_t y,
                    std::int32_t width, std::int32_t height);
    ExplorerControl(Window::WindowControl& parent, const std::string& section, std::int32_t x, std::int32_t y,
                    std::int32_t width, std::int32_t height);
    // Records the view (a failure is logged and goes no further) and drops
    // it.
    ~ExplorerControl() override;
    ExplorerControl(const ExplorerControl&) = delete;
    ExplorerControl& operator=(const ExplorerControl&) = delete;

    // The view is its own widget: nothing to draw.
    void procPaint() override;
    // Makes the view at the first visible, non-empty rectangle; places it or
    // hides it.
    void procMove() override;

    // Makes the view once and navigates to "FolderPath".
    void initialize();
    // To the path (UTF-8 folder path as stored; no path variables); false
    // when not even the fallback could be shown or the view does not exist.
    bool navigate(const std::wstring& path);
    // Back, forward or parent through the history; Absolute with a path as
    // navigate. False when there is nowhere to go.
    bool browse(Navigation navigation, const std::wstring& path = {});
    bool canGoBack() const { return position_ > 0; }
    bool canGoForward() const { return position_ + 1 < static_cast<std::int64_t>(history_.size()); }

    // Applies the recorded settings to the view (failures logged, the rest
    // skipped).
    void loadSetting();
    // Records the view's settings; throws the failing call's exception.
    void saveSetting();

    bool isInitialized() const { return initialized_; }
    Platform::FolderView* getView() const { return view_.get(); }
    const std::wstring& getFolderPath() const { return settings_.folderPath; }
    Settings& getSettings() { return settings_; }

    // Runs after every completed navigation.
    std::function<void(ExplorerControl&)> navigated;

    // The window service's style brushes (set at construction when it
    // exists; tests set their own), not owned; the view is made in their
    // colours.
    Window::StyleBrushList* styleBrushList = nullptr;

private:
    // The navigation itself: records the view left, shows the folder,
    // completes. False when the folder could not be shown.
    bool show(const std::string& folder);
    void complete();
    void pending();

    std::string section_;
    Settings settings_;
    ::System::Config config_{section_.c_str()};
    ::System::Config::String folderPathParameter_{config_, "FolderPath", &settings_.folderPath, L""};
    ::System::Config::Int folderViewModeParameter_{config_, "FolderViewMode", &settings_.folderViewMode, 4};
    ::System::Config::Int folderIconSizeParameter_{config_, "FolderIconSize", &settings_.folderIconSize, 48};
    ::System::Config::String sortColumnParameter_{config_, "SortColumn", &settings_.sortColumn, L""};
    ::System::Config::Int sortDirectionParameter_{config_, "SortDirection", &settings_.sortDirection, 1};
    ::System::Config::Int columnNumParameter_{config_, "ColumnNum", &settings_.columnNum, 0};
    ::System::Config::String columnListParameter_{config_, "ColumnList", &settings_.columnList, L""};
    ::System::Config::String columnWidthParameter_{config_, "ColumnWidth", &settings_.columnWidth, L""};
    // Declared after the parameters: reads them now, writes them when the
    // control goes.
    std::unique_ptr<::System::Config::Binding> binding_;

    bool initialized_ = false;
    std::unique_ptr<Platform::FolderView> view_;
    std::vector<std::string> history_;
    std::int64_t position_ = -1;
};

} // namespace Control
