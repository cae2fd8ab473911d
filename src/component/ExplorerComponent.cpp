/*
 * Joins a toolbar, a path field and a folder view into one pane and keeps the bookmark list that
 * the panes share. Buttons, Enter, bookmarks and menu entries ask folderView to browse or
 * navigate; its navigated callback then runs refreshPath, which shows the folder's bookmark name
 * or its path. Adding or removing a bookmark edits the shared list and fires BookmarksChanged,
 * whose listeners refresh the panes. The pane with index 0 loads the list when constructed and
 * writes it in saveSettings and in its destructor.
 */
#include "component/ExplorerComponent.h"

#include "component/PaneTitle.h"

#include "control/ControlPaint.h"
#include "control/VectorIcon.h"
#include "dialog/ErrorDialog.h"
#include "dialog/InputStringDialog.h"
#include "event/EventService.h"
#include "platform/LocaleCollator.h"
#include "setting/SettingService.h"
#include "system/FileName.h"
#include "system/IniFile.h"
#include "system/Log.h"
#include "system/StringHelper.h"
#include "window/BaseMenu.h"
#include "window/ListBox.h"
#include "window/PopupMenu.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

namespace Component {

namespace {

// "ExplorerHeaderHeight" of the style's "Layout": required, an integer.
std::int32_t explorerHeaderHeight()
{
    Setting::SettingService* settings = Setting::SettingService::current();
    // Without a setting service the toolbar falls back to a height of 24.
    if (settings == nullptr)
        return 24;
    return settings->layout.findValue("ExplorerHeaderHeight").toInt();
}

constexpr std::uint32_t kKeyReturn = 13;

// Callers get a live reference to the one list, so an edit needs fireBookmarksChanged afterwards
// for the path fields to follow.
std::vector<ExplorerComponent::Bookmark>& sharedBookmarks()
{
    static std::vector<ExplorerComponent::Bookmark> bookmarks;
    return bookmarks;
}

void fireBookmarksChanged()
{
    if (Event::EventService* hub = Event::EventService::current())
        hub->fire<Event::EventService::BookmarksChanged>();
}

} // namespace

// headerHeight_ is declared ahead of the controls, and members are built in declaration order, so
// it is ready when the positions use it. At 24 the three buttons start at 0, 24 and 48 and the
// path cell at 72.
ExplorerComponent::ExplorerComponent(std::int32_t index)
    : MultiInstanceComponent(L"メディアエクスプローラー", "Window.explorer", index),
      Window::WindowClientRenderTarget(
          instanceTitle, instanceSection,
          Window::defaultLayouts[index == 0 ? Window::Layout::FirstExplorer : Window::Layout::FurtherExplorer]),
      headerHeight_(explorerHeaderHeight()),
      self_(std::make_shared<ExplorerComponent*>(this)),
      backButton(controlArea, 0, 0, headerHeight_, headerHeight_),
      forwardButton(controlArea, headerHeight_, 0, headerHeight_, headerHeight_),
      parentButton(controlArea, 2 * headerHeight_, 0, headerHeight_, headerHeight_),
      pathCell(controlArea, 3 * headerHeight_, 0, 0, headerHeight_),
      pathField(pathCell, 0, 0, -headerHeight_, 0),
      bookmarkButton(pathCell, -headerHeight_, 0, 0, 0),
      folderView(controlArea, getSection(), 0, headerHeight_, 0, 0)
{
    contextMenu = true;

    backButton.icon = &Control::IconArrowLeft;
    backButton.toolTipText = L"前に戻る";
    backButton.clickCallback = [this](Control::ButtonControl&) { folderView.browse(Control::ExplorerControl::Back); };
    forwardButton.icon = &Control::IconArrowRight;
    forwardButton.toolTipText = L"次に移動";
    forwardButton.clickCallback = [this](Control::ButtonControl&) {
        folderView.browse(Control::ExplorerControl::Forward);
    };
    parentButton.icon = &Control::IconArrowUp;
    parentButton.toolTipText = L"親のフォルダに移動";
    parentButton.clickCallback = [this](Control::ButtonControl&) {
        folderView.browse(Control::ExplorerControl::Parent);
    };
    bookmarkButton.icon = &Control::IconTriangleDown;
    bookmarkButton.toolTipText = L"ブックマークを表示";
    bookmarkButton.clickCallback = [this](Control::ButtonControl&) { showBookmarkList(); };

    // One line without control characters, at most 256 UTF-16 units; Enter
    // navigates to what it holds.
    pathField.inputFilter = L"[^\\x00-\\x1f]";
    pathField.maxLength = kPathMaxLength;
    pathField.onKeyDown = [this](std::int32_t virtualKey) {
        if (static_cast<std::uint32_t>(virtualKey) != kKeyReturn)
            return false;
        folderView.navigate(pathField.text);
        return true;
    };

    if (Event::EventService* hub = getEventService()) {
        // The listener holds a weak pointer instead of the pane: once the pane is gone the lock
        // fails, and during its destruction the null in *self_ stops the call.
        std::weak_ptr<ExplorerComponent*> weak = self_;
        hub->add<Event::EventService::BookmarksChanged>([weak] {
            if (const std::shared_ptr<ExplorerComponent*> pane = weak.lock(); pane && *pane != nullptr)
                (*pane)->refreshPath();
        });
    }
    folderView.navigated = [this](Control::ExplorerControl&) { refreshPath(); };

    if (index == 0)
        loadBookmarks();
}

// Nulls *self_ first so that a BookmarksChanged listener no longer reaches a pane being taken
// down. The navigated callback is dropped before the members are destroyed, so folderView cannot
// call refreshPath on its way out.
ExplorerComponent::~ExplorerComponent()
{
    *self_ = nullptr;
    if (instanceIndex == 0)
        saveBookmarks();
    folderView.navigated = nullptr;
}

void ExplorerComponent::saveSettings()
{
    if (instanceIndex == 0)
        saveBookmarks();
    // A failure was logged at ERROR by its builder; the settings recorded
    // before stay.
    try {
        folderView.saveSetting();
    } catch (const std::exception&) {
    }
}

void ExplorerComponent::procPaint()
{
    paintPaneControls(*this, controlArea, true);
}

void ExplorerComponent::procMove()
{
    controlArea.updateLayout();
}

// ---- the path field

std::wstring ExplorerComponent::getDisplayPath() const
{
    // Paths are compared character by character, so a different case or an extra slash misses the
    // bookmark. The first match in the list's current order wins.
    const std::wstring& folder = folderView.getFolderPath();
    for (const Bookmark& bookmark : sharedBookmarks())
        if (bookmark.path == folder)
            return bookmark.name;
    return folder;
}

void ExplorerComponent::refreshPath()
{
    pathField.text = getDisplayPath();
    // The new text may be shorter than the old: a caret at 20 moves to 5 when the text has 5
    // units. The anchor joins it and the selection is emptied, so none of them points past the
    // end.
    pathField.caret = std::min<std::int32_t>(pathField.caret, static_cast<std::int32_t>(pathField.text.size()));
    pathField.anchor = pathField.caret;
    pathField.selectStart = 0;
    pathField.selectEnd = 0;
    pathField.updateLayout();
    pathField.updateScroll();
    // A hidden pane, or one without a target, only updates the field's state. Otherwise the scope
    // keeps the drawing open while just this field paints.
    if (target != nullptr && !isHidden()) {
        const Media::RenderTarget::DrawScope scope =
            beginDraw(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height, true);
        pathField.procPaint();
    }
}

// ---- bookmarks

std::vector<ExplorerComponent::Bookmark>& ExplorerComponent::getBookmarks()
{
    return sharedBookmarks();
}

std::wstring ExplorerComponent::proposeName(const std::wstring& expandedPath)
{
    // "D:/Media/set.v2" gives "set" and "a.b.c" gives "a.b"; a path ending in a slash, or a last
    // component such as ".work", gives an empty name.
    const std::size_t slash = expandedPath.find_last_of(L"/\\");
    std::wstring name = slash == std::wstring::npos ? expandedPath : expandedPath.substr(slash + 1);
    if (const std::size_t dot = name.rfind(L'.'); dot != std::wstring::npos)
        name.erase(dot);
    return name;
}

void ExplorerComponent::addBookmark(const std::wstring& path)
{
    // Only this copy is expanded, for the check and the proposed name; the bookmark stores the
    // path as passed, and getDisplayPath compares that form.
    std::wstring expanded = path;
    System::FileName::expandVariable(expanded);
    std::error_code error;
    // The error_code overload is used so that a failed lookup does not throw.
    if (expanded.empty() || !std::filesystem::exists(System::toUtf8String(expanded), error)) {
        Dialog::showError(L"このフォルダはブックマークに追加できません");
        return;
    }
    Dialog::InputStringDialog dialog;
    dialog.title = L"ブックマークの追加";
    dialog.text = proposeName(expanded);
    dialog.required = true;
    if (!dialog.show())
        return;
    std::vector<Bookmark>& bookmarks = sharedBookmarks();
    // Dropping an entry of the same name before the append keeps one bookmark per name.
    std::erase_if(bookmarks, [&](const Bookmark& bookmark) { return bookmark.name == dialog.text; });
    bookmarks.push_back({dialog.text, path});
    fireBookmarksChanged();
}

void ExplorerComponent::removeBookmark()
{
    const std::wstring folder = folderView.getFolderPath();
    std::erase_if(sharedBookmarks(), [&](const Bookmark& bookmark) { return bookmark.path == folder; });
    fireBookmarksChanged();
}

void ExplorerComponent::showBookmarkList()
{
    std::vector<Bookmark>& bookmarks = sharedBookmarks();
    if (bookmarks.empty()) {
        Window::ToolTips::showAtCursor(L"ブックマークを追加すると表示されます", kToolTipMilliseconds);
        return;
    }
    // The sort is also the order that is saved.
    const Platform::LocaleCollator collator;
    // Sorts the shared list in place; names that collate as equal keep their earlier order.
    std::stable_sort(bookmarks.begin(), bookmarks.end(), [&](const Bookmark& left, const Bookmark& right) {
        return System::compareStringDefaultLocale(collator, left.name, right.name) < 0;
    });
    Window::ListBox::initialize();
    const std::wstring folder = folderView.getFolderPath();
    int selected = -1;
    for (const Bookmark& bookmark : bookmarks) {
        // The callback gets its own copy of the path, because a reference into the vector could
        // dangle once the list changes.
        const std::wstring target = bookmark.path;
        const int line = Window::ListBox::addString(bookmark.name, [this, target] { folderView.navigate(target); });
        // There is no break: with several bookmarks of this folder the last line is selected, and
        // with none the index stays −1.
        if (bookmark.path == folder)
            selected = line;
    }
    Window::ListBox::setSelectionIndex(selected);
    const Rect& cell = pathCell.unclippedRect;
    Window::ListBox::show(cell.x, cell.y, cell.width, cell.height, this);
}

std::wstring ExplorerComponent::getBookmarkFilePath()
{
    std::wstring path = L"%AppData%/explorer.ini";
    System::FileName::expandVariable(path);
    return path;
}

void ExplorerComponent::loadBookmarks()
{
    std::vector<Bookmark>& bookmarks = sharedBookmarks();
    // Clearing first means that a missing file leaves an empty list; entries read before a failure
    // stay.
    bookmarks.clear();
    // The file is optional: a missing file, a gap in the numbering or a
    // section without both keys ends loading silently.
    try {
        System::IniFile ini;
        if (!ini.loadFile(getBookmarkFilePath()))
            return;
        for (int index = 0;; ++index) {
            const System::IniFile::SectionRef section = ini.getSectionIndexed("bookmark", index);
            if (!section.exists())
                break;
            const auto name = section.getKeys().find("name");
            const auto path = section.getKeys().find("path");
            if (name == section.getKeys().end() || path == section.getKeys().end())
                break;
            bookmarks.push_back({name->second.toStringDefault(L""), path->second.toStringDefault(L"")});
        }
    } catch (const std::exception&) {
    }
}

void ExplorerComponent::saveBookmarks()
{
    // Written to a temporary file renamed over the old one: a failure keeps
    // the old bookmarks. It is logged, never shown.
    const std::wstring path = getBookmarkFilePath();
    try {
        System::IniFile::Save save(path);
        // Sections are numbered by list position without gaps, which loadBookmarks relies on
        // because it stops at the first missing number.
        int index = 0;
        for (const Bookmark& bookmark : sharedBookmarks()) {
            save.writeSection("bookmark." + std::to_string(index++));
            save.write("name", bookmark.name.c_str());
            save.write("path", bookmark.path.c_str());
        }
        save.commit();
    } catch (const std::exception& exception) {
        System::Log::warn("Component::ExplorerComponent::saveBookmarks", "failed to save bookmarks: %s",
                          exception.what());
    }
}

// ---- the context menu

const std::vector<ExplorerComponent::DataFolder>& ExplorerComponent::getDataFolders()
{
    // Built once, on the first call. The variables stay unexpanded here; the menu callbacks expand
    // a copy when an entry is chosen.
    static const std::vector<DataFolder> folders = {
        {L"アプリケーションデータフォルダ", L"%AppData%/"},
        {L"スクリプトフォルダ", L"%Script%/"},
        {L"プラグインフォルダ", L"%Plugin%/"},
        {L"図形ファイルフォルダ", L"%Figure%/"},
        {L"遷移画像ファイルフォルダ", L"%Transition%/"},
        {L"エイリアスファイルフォルダ", L"%Alias%/"},
        {L"初期値・プリセットフォルダ", L"%Default%/"},
        {L"バックアップファイルフォルダ", L"%Backup%/"},
        {L"ログファイルフォルダ", L"%Log%/"},
        {L"言語ファイルフォルダ", L"%Language%/"},
    };
    return folders;
}

void ExplorerComponent::createMenu(Window::PopupMenu& menu)
{
    const std::wstring folder = folderView.getFolderPath();
    const bool bookmarked = std::any_of(sharedBookmarks().begin(), sharedBookmarks().end(),
                                        [&](const Bookmark& bookmark) { return bookmark.path == folder; });
    // The folder to add is captured when the menu is built, while removeBookmark reads the current
    // folder when it runs. Exactly one of the two entries is enabled.
    menu.insertItem(L"ブックマークに追加", [this, folder] { addBookmark(folder); }).setEnabled(!bookmarked);
    menu.insertItem(L"ブックマークから削除", [this] { removeBookmark(); }).setEnabled(bookmarked);
    menu.insertSeparator();
    {
        Window::BaseMenu data(menu, L"アプリケーションデータ");
        for (const DataFolder& entry : getDataFolders()) {
            const std::wstring path = entry.path;
            data.insertItem(entry.label, [this, path] {
                std::wstring expanded = path;
                System::FileName::expandVariable(expanded);
                folderView.navigate(expanded);
            });
        }
    }
    menu.insertSeparator();
    WindowClientRenderTarget::createMenu(menu);
}

} // namespace Component
