#pragma once

// The Etc menu "その他": the plug-in and script information tables, the
// submenu "アプリケーションデータ" that opens the program's data folders on
// the desktop, the submenu "ウェブサイト" with the maker's web page, and the
// version box. None of its entries is a shortcut command.

#include "menu/MenuBase.h"

#include <array>
#include <string>
#include <vector>

namespace Menu {

class EtcMenu final : public MenuBase {
public:
    // The folder entries: text and the folder's path variable.
    struct Folder {
        const wchar_t* text;
        const wchar_t* path;
    };
    static const std::array<Folder, 10> kFolders;
    static constexpr const wchar_t* kWebSiteText = L"Vomira Skorva2 のウェブサイト";
    static constexpr const wchar_t* kWebAddress = L"https://vomira.example.org/";

    // Takes its top-level menu; the block runs create.
    explicit EtcMenu(Window::WindowMenuManager::TopMenu* menu);

    void create() override;

    // The tables' rows: {information, type}. Plug-ins of the input, output
    // and filter services in that order; scripts of the script folder by
    // group (filter effects, objects, camera effects, track bars). Entries
    // without an information text are left out.
    static std::vector<std::vector<std::wstring>> pluginRows();
    static std::vector<std::vector<std::wstring>> scriptRows();
    // The version box's text: the product, its version and the maker.
    static std::wstring versionText();
};

} // namespace Menu
