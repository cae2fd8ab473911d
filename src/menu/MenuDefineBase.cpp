/*
 * Walks a label's folder path from the root menu down, reusing or making one submenu per step, and
 * marks the entry in use. The cache passed from call to call is what lets entries with equal paths
 * meet in one submenu.
 */
#include "menu/MenuDefineBase.h"

#include "translate/TranslateService.h"
#include "window/BaseMenu.h"

namespace Menu {

std::wstring MenuDefineBase::getLabel(const MenuDefineBase& define)
{
    return Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, define.label);
}

Window::BaseMenu& MenuDefineBase::getFolderMenu(const std::wstring& label, Window::BaseMenu& root, FolderCache& cache)
{
    Window::BaseMenu* level = &root;
    std::wstring path;
    std::size_t begin = 0;
    while (begin < label.size()) {
        std::size_t end = label.find(L'\\', begin);
        if (end == std::wstring::npos)
            end = label.size();
        const std::wstring component = label.substr(begin, end - begin);
        begin = end + 1;
        // A label of A, two backslashes and B splits into "A", "" and "B"; skipping the empty
        // piece leaves the cache keys "A" and "A\B".
        if (component.empty())
            continue;
        if (!path.empty())
            path += L'\\';
        path += component;
        std::unique_ptr<Window::BaseMenu>& folder = cache[path];
        if (!folder)
            folder = std::make_unique<Window::BaseMenu>(*level, component);
        level = folder.get();
    }
    return *level;
}

void MenuDefineBase::markChosen(Window::BaseMenu& root, Window::BaseMenu& folder, std::uint32_t itemId)
{
    Window::BaseMenu::Item item{folder.getHandle(), itemId};
    item.setRadio().setChecked(true);
    if (&folder == &root)
        return;
    // A negative position means the folder is no direct entry of root; then the item alone is
    // marked.
    if (const int position = root.findItemPosition(folder); position >= 0)
        root.setRadioCheckedAt(position, true);
}

} // namespace Menu
