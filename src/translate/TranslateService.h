#pragma once

// The translation service. The user interface is written in Japanese; a
// language file "%Language%/<name>.vol2" replaces its texts. The service keeps
// one table from built-in text to translated text per kind of text (effect
// names, messages, menu texts, dialog texts, default names), filled from the
// file's sections of the same names. Every place that shows a built-in text
// passes it through the table of its kind while translation is on:
//
//     const wchar_t* text = Translate::TranslateService::getText(Translate::TranslateService::Table::Menu, L"保存");
//
// The language is the key "Language" of the main ini's section "Translate":
// "*" lets the service choose at start-up, the empty text means the built-in
// texts ("Default" in the language list), anything else names a file.
//
// Qt's own texts follow the interface's language: its catalog for Japanese
// while the built-in texts show, for the language file's name otherwise.
//
// One service exists at a time; while it does, current() reaches it. It is
// used on the main thread only and takes no lock.

#include "system/Config.h"
#include "system/SingleInstance.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Translate {

class TranslateService {
public:
    // The five tables, in the order their sections are read.
    enum class Table : int { Effect = 0, Message = 1, Menu = 2, Dialog = 3, Name = 4 };
    static constexpr std::size_t kTableCount = 5;

    // Hash of wide text that also takes views and C strings, so a lookup
    // needs no copy of the text.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::wstring_view text) const { return std::hash<std::wstring_view>{}(text); }
    };
    using TextTable = std::unordered_map<std::wstring, std::wstring, TextHash, std::equal_to<>>;

    // The twelve flags of an edit scope in the order of Edit::UpdateSection's
    // fields (0 updateLayer ... 11 notifyFrame).
    using EditRefreshFlags = std::array<bool, 12>;

    // The user's user-interface language as a BCP 47 tag ("ja-JP", "en-US").
    using UiLanguageSource = std::function<std::string()>;

    // What a language switch refreshes besides the tables, supplied by the
    // services made after this one (the window service, the menus, the edit
    // service, the render service). updateLanguage runs the steps in the
    // order of the members; an empty member skips its step.
    struct LanguageUpdateHooks {
        // Empties every popup menu of the main window's menu bar
        // (Window::WindowMenu::DeleteMenuItem).
        std::function<void()> deleteMenuItems;
        // Removes from the shortcut table every registered command bound to a
        // menu item, that is every entry with a menu handle
        // (Window::Shortcut::removeCommands); the menus register them again
        // when they are rebuilt.
        std::function<void()> removeMenuCommands;
        // Empties the menu bar's enable, check and text handlers and its item
        // lists.
        std::function<void()> clearMenuRegistries;
        // Runs the builders of the five main menus again, then gives each
        // menu-bar title its text again through the Menu table.
        std::function<void()> rebuildMainMenus;
        // Redraws the menu bar.
        std::function<void()> drawMenuBar;
        // Repaints every pane (Window::WindowService::paintAll).
        std::function<void()> paintAll;
        // Opens an edit scope, sets the given flags and closes it
        // (Edit::UpdateSection), so that every list, header and pane built
        // from texts refreshes.
        std::function<void(const EditRefreshFlags& flags)> refreshEditScope;

        // For registerLanguageFile's message: whether the window service (the
        // main window) exists, and what stops playback when the render
        // service exists.
        std::function<bool()> windowServiceExists;
        std::function<void()> stopPlayback;
    };

    // Makes the five empty tables, reads "Language" from the main ini (the
    // default "*" without a setting service) and loads the language file.
    // An empty source reads the platform's user-interface language. Installs
    // the Message table lookup as the error box's translation. Throws when a
    // translation service exists already.
    explicit TranslateService(UiLanguageSource uiLanguage = {});
    // Turns translation off and removes the error box's translation; the
    // language is written into the main ini, which the setting service saves
    // at exit.
    ~TranslateService();
    TranslateService(const TranslateService&) = delete;
    TranslateService& operator=(const TranslateService&) = delete;

    // The translation service that exists now, or null.
    static TranslateService* current() { return current_.load(); }

    // Whether a language file is loaded and texts are translated. False
    // until the first successful load and while no service exists.
    static bool isEnabled() { return enabled_.load(std::memory_order_relaxed); }

    // The translation of text in table, or text itself when the table has no
    // entry; null for null. Exact match: case and spaces count. The result
    // stays valid until the tables are reloaded. Looks up whether or not
    // translation is on.
    const wchar_t* translate(Table table, const wchar_t* text) const;

    // The callers' pattern: the translation while translation is on (and a
    // service exists), else the text itself.
    static const wchar_t* getText(Table table, const wchar_t* text);
    static std::wstring getText(Table table, const std::wstring& text);
    static const wchar_t* getMenuText(const wchar_t* text) { return getText(Table::Menu, text); }
    // The Message-table lookup the error box uses.
    static std::wstring translateMessage(const std::wstring& text) { return getText(Table::Message, text); }

    // (Re)loads the selected language file into the tables; see the source
    // for the steps. Never throws: a failure turns translation off and
    // clears the language.
    void loadLanguage();

    // "Default", then the base name of every "*.vol2" in "%Language%", in
    // the order the folder listing gives (by name, case-insensitive).
    std::vector<std::wstring> getLanguageList() const;

    // Applies a changed language while the program runs: loads it, then
    // rebuilds the menus, repaints the panes and refreshes the edit views
    // through the hooks. The language dialog sets the language first (a list
    // entry, or the empty text for "Default").
    void updateLanguage();

    // Installs a language file the user dropped on the preview: copies it
    // into "%Language%" (replacing a file of that name), selects it, applies
    // it and tells the user. A failed copy throws the system's exception
    // ("CopyFile") and changes nothing.
    void registerLanguageFile(const std::wstring& path);

    const std::wstring& getLanguage() const { return language_; }
    void setLanguage(std::wstring language) { language_ = std::move(language); }

    const TextTable& getTable(Table table) const { return tables_[static_cast<std::size_t>(table)]; }

    void setLanguageUpdateHooks(LanguageUpdateHooks hooks) { hooks_ = std::move(hooks); }

private:
    void fillTables(const std::wstring& path);
    // Puts the toolkit's own texts (file dialogs, the explorer's columns)
    // into the interface's language: Japanese while translation is off,
    // else the language file's name read as a locale name.
    void loadToolkitTexts() const;

    // Refuses a second one before anything else of it is made or read.
    ::System::SingleInstance<TranslateService> singleInstance_{"Translate::TranslateService::TranslateService",
                                                               "translate service already exists"};
    UiLanguageSource uiLanguage_;
    TextTable tables_[kTableCount];
    LanguageUpdateHooks hooks_;

    // The default stands when there is no main ini to read.
    std::wstring language_ = L"*";
    ::System::Config config_{"Translate"};
    ::System::Config::String languageParameter_{config_, "Language", &language_, L"*"};
    // Declared after the parameter: reads it now, writes it into the main
    // ini when the service goes.
    ::System::Config::Binding binding_;

    static inline std::atomic<TranslateService*> current_{nullptr};
    static inline std::atomic<bool> enabled_{false};
};

} // namespace Translate
