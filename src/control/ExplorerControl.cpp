#include "control/ExplorerControl.h"

#include "setting/SettingService.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/StringHelper.h"
#include "window/WindowService.h"

#include <charconv>
#include <exception>
#include <filesystem>
#include <system_error>

namespace Control {

namespace {

// What the explorer's calls answered when they failed (E_FAIL).
constexpr std::int32_t kCallFailed = static_cast<std::int32_t>(0x80004005u);

void check(bool succeeded, const char* call, const char* place)
{
    if (!succeeded)
        throw System::makeHResultException(call, place, kCallFailed);
}

// A column width as the settings hold it: decimal digits with an optional
// sign, the whole text; false for anything else or a value out of range.
bool parseWidth(const std::wstring& text, std::int32_t& width)
{
    const std::string narrow = System::toUtf8String(text);
    const char* first = narrow.data();
    const char* last = first + narrow.size();
    if (first != last && *first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, width);
    return error == std::errc() && end == last && first != last;
}

// The view in the pane's colours: the style's background and text, its
// selection colour and the title header's colour for the column headers.
Platform::FolderView::Colors styleColors(Window::StyleBrushList& brushes)
{
    auto color = [&brushes](std::size_t index) {
        const auto* solid = dynamic_cast<const Platform::SolidColorBrush*>(brushes.get(index));
        return solid != nullptr ? solid->color : Platform::ColorF{};
    };
    Platform::FolderView::Colors colors;
    colors.background = color(Window::StyleBrushList::Background);
    colors.text = color(Window::StyleBrushList::Text);
    colors.selection = color(Window::StyleBrushList::findSolid("TextSelect"));
    colors.header = color(Window::StyleBrushList::TitleHeader);
    return colors;
}

std::vector<std::string> defaultColumns()
{
    return {Platform::FolderView::kColumnName, Platform::FolderView::kColumnSize,
            Platform::FolderView::kColumnModified};
}

} // namespace

ExplorerControl::ExplorerControl(Window::ControlArea& area, const std::string& section, std::int32_t x, std::int32_t y,
                                 std::int32_t width, std::int32_t height)
    : WindowControl(area, x, y, width, height), section_(section)
{
    binding_ = std::make_unique<System::Config::Binding>(config_, Setting::SettingServiceSystem::getMainIni());
    if (Window::WindowService* window = Window::WindowService::current())
        styleBrushList = &window->styleBrushList;
}

ExplorerControl::ExplorerControl(Window::WindowControl& parent, const std::string& section, std::int32_t x,
                                 std::int32_t y, std::int32_t width, std::int32_t height)
    : WindowControl(parent, x, y, width, height), section_(section)
{
    binding_ = std::make_unique<System::Config::Binding>(config_, Setting::SettingServiceSystem::getMainIni());
    if (Window::WindowService* window = Window::WindowService::current())
        styleBrushList = &window->styleBrushList;
}

ExplorerControl::~ExplorerControl()
{
    if (initialized_) {
        // An exception leaving a destructor would end the program: the
        // failure was logged at ERROR by its builder, and the rest goes on.
        try {
            saveSetting();
        } catch (const std::exception&) {
        }
        initialized_ = false;
    }
    navigated = nullptr;
    view_.reset();
}

void ExplorerControl::procPaint() {}

void ExplorerControl::procMove()
{
    const Rect& r = unclippedRect;
    if (visible && r.width >= 1 && r.height >= 1) {
        initialize();
        if (view_)
            view_->setRect(r.x, r.y, r.width, r.height);
    } else if (initialized_ && view_) {
        view_->setRect(0, 0, 0, 0);
    }
}

void ExplorerControl::initialize()
{
    if (initialized_)
        return;
    Window::WindowService* window = Window::WindowService::current();
    view_ = Platform::FolderView::create(window != nullptr ? &window->getMainWindow() : nullptr);
    view_->onOpenFolder = [this](const std::string& path) { navigate(System::toWideString(path)); };
    if (styleBrushList != nullptr) {
        try {
            view_->setColors(styleColors(*styleBrushList));
        } catch (const std::exception& error) {
            // A style without these colours fails every pane's painting with
            // its own error; the view keeps the toolkit's colours meanwhile.
            System::Log::warn("Control::ExplorerControl::initialize", "explorer colours not set: %s", error.what());
        }
    }
    initialized_ = true;
    navigate(settings_.folderPath);
}

bool ExplorerControl::navigate(const std::wstring& path)
{
    return browse(Absolute, path);
}

bool ExplorerControl::browse(Navigation navigation, const std::wstring& path)
{
    if (!initialized_ || !view_)
        return false;
    switch (navigation) {
    case Back:
        if (!canGoBack() || !show(history_[static_cast<std::size_t>(position_ - 1)]))
            return false;
        --position_;
        return true;
    case Forward:
        if (!canGoForward() || !show(history_[static_cast<std::size_t>(position_ + 1)]))
            return false;
        ++position_;
        return true;
    case Parent: {
        const std::filesystem::path current(view_->getFolder());
        const std::filesystem::path parent = current.parent_path();
        if (current.empty() || parent == current)
            return false;
        return browse(Absolute, System::toWideString(parent.string()));
    }
    case Absolute:
        break;
    }
    std::string folder = System::toUtf8String(path);
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error) || !show(folder)) {
        // A folder that cannot be shown falls back to the desktop, silently.
        folder = Platform::FolderView::desktopFolder();
        if (!show(folder))
            return false;
    }
    // A new place drops the forward part of the history.
    history_.resize(static_cast<std::size_t>(position_ + 1));
    history_.push_back(view_->getFolder());
    ++position_;
    return true;
}

bool ExplorerControl::show(const std::string& folder)
{
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return false;
    pending();
    if (!view_->showFolder(folder))
        return false;
    complete();
    return true;
}

void ExplorerControl::pending()
{
    // The view being left is recorded; a failure must not stop the
    // navigation (its builder logged it at ERROR).
    try {
        saveSetting();
    } catch (const std::exception&) {
    }
}

void ExplorerControl::complete()
{
    settings_.folderPath = System::toWideString(view_->getFolder());
    if (navigated)
        navigated(*this);
    loadSetting();
}

void ExplorerControl::loadSetting()
{
    // Before the first folder there is no view to apply the settings to.
    if (!view_ || view_->getFolder().empty())
        return;
    constexpr const char* place = "Control::ExplorerControl::loadSetting";
    try {
        check(view_->setViewModeAndIconSize(settings_.folderViewMode, settings_.folderIconSize),
              "folderView2->SetViewModeAndIconSize", place);
        const std::string sortKey = System::toUtf8String(settings_.sortColumn);
        if (!sortKey.empty())
            check(Platform::FolderView::isColumnKey(sortKey), "PSPropertyKeyFromString", place);
        check(view_->setSortColumn(sortKey, settings_.sortDirection), "folderView2->SetSortColumns", place);

        std::vector<std::string> keys;
        std::vector<std::int32_t> widths;
        if (settings_.columnNum != 0) {
            for (const std::wstring& key : System::splitW(settings_.columnList, L',')) {
                const std::string narrow = System::toUtf8String(key);
                // A key that names no column of ours falls back to the
                // defaults, as a bad width does.
                if (!Platform::FolderView::isColumnKey(narrow)) {
                    settings_.columnNum = 0;
                    break;
                }
                keys.push_back(narrow);
            }
            for (const std::wstring& text : System::splitW(settings_.columnWidth, L',')) {
                std::int32_t width = 0;
                if (!parseWidth(text, width)) {
                    settings_.columnNum = 0;
                    break;
                }
                widths.push_back(width);
            }
        }
        if (settings_.columnNum == 0 || static_cast<std::size_t>(settings_.columnNum) != keys.size() ||
            static_cast<std::size_t>(settings_.columnNum) != widths.size()) {
            keys = defaultColumns();
            widths.assign(keys.size(), 0);
            settings_.columnNum = 3;
        }
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (widths[i] > 0)
                check(view_->setColumnWidth(keys[i], widths[i]), "columnManager->SetColumnInfo", place);
        check(view_->setColumns(keys), "columnManager->SetColumns", place);
    } catch (const std::exception&) {
        // Logged at ERROR by the builder; the remaining steps are skipped and
        // nothing reaches the user.
    }
}

void ExplorerControl::saveSetting()
{
    // Before the first folder there is no view to record: the settings read
    // from the main ini stay as they are.
    if (!view_ || view_->getFolder().empty())
        return;
    constexpr const char* place = "Control::ExplorerControl::saveSetting";
    std::int32_t mode = 0;
    std::int32_t iconSize = 0;
    check(view_->getViewModeAndIconSize(mode, iconSize), "folderView2->GetViewModeAndIconSize", place);
    settings_.folderViewMode = mode;
    settings_.folderIconSize = iconSize;

    std::string sortKey;
    std::int32_t direction = 1;
    check(view_->getSortColumn(sortKey, direction), "folderView2->GetSortColumns", place);
    settings_.sortColumn = System::toWideString(sortKey);
    if (!sortKey.empty())
        settings_.sortDirection = direction;

    std::vector<Platform::FolderView::Column> columns;
    check(view_->getColumns(columns), "columnManager->GetColumns", place);
    std::vector<std::wstring> keys;
    std::vector<std::wstring> widths;
    for (const Platform::FolderView::Column& column : columns) {
        keys.push_back(System::toWideString(column.key));
        widths.push_back(std::to_wstring(column.width));
    }
    settings_.columnNum = static_cast<std::int32_t>(columns.size());
    settings_.columnList = System::join(keys, L',');
    settings_.columnWidth = System::join(widths, L',');
}

} // namespace Control
