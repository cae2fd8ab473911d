#pragma once

// The trusted plug-in and script modules. Before the program loads a plug-in
// library it has not seen before, the user must trust it once; the answers
// are kept in "%AppData%/module.ini", one section per module key with the
// key "trust" (a decimal integer, non-zero for trusted).
//
// A module key is the file name after the last '/' of the module's path
// (for a script in a subfolder of "%Script%": the subfolder, '\', the file
// name), compared exactly.
//
// A module the list does not trust (absent, or read with trust 0) is asked
// about with Dialog::ConfirmTrustModule under "スクリプト・プラグインの追加";
// only a "trust" answer is remembered, so a declined module is asked about
// again at the next start.
//
// One list exists at a time; while it does, current() reaches it. Main
// thread only.

#include <cstdint>
#include <string>
#include <unordered_map>

namespace Plugin {

class ModuleTrustList {
public:
    struct Entry {
        std::int32_t trust = 0; // non-zero: trusted
        bool used = false;      // asked about in this run
        bool changed = false;   // trusted by the user in this run
    };

    // An empty list, then load. Throws when a list exists already.
    ModuleTrustList();
    ~ModuleTrustList();
    ModuleTrustList(const ModuleTrustList&) = delete;
    ModuleTrustList& operator=(const ModuleTrustList&) = delete;

    // The list that exists now, or null.
    static ModuleTrustList* current();

    // Clears the list and reads "%AppData%/module.ini". A missing file leaves
    // it empty; a damaged one keeps the sections before the damage. Never
    // throws and shows nothing.
    void load();

    // Whether the module (file name, and the script subfolder or null) may
    // be used.
    bool isTrusted(const std::wstring& name, const wchar_t* folder);
    // isTrusted with the file name of a plug-in library's full path.
    bool checkPluginFile(const std::wstring& path);

    // Writes "%AppData%/module.ini" anew with the modules asked about in this
    // run ("[key]" CRLF "trust=<value>" CRLF each, keys in sorted order),
    // unless the list is empty or every entry was asked about and none was
    // trusted anew: then the file stays as it is. Modules not asked about
    // are dropped. The text goes to a temporary file renamed over the old
    // one, so a failed write never loses the answers already stored.
    // Failures are logged by their builders and not passed on.
    void save();

    static constexpr const wchar_t* kDialogTitle = L"スクリプト・プラグインの追加";

    const std::unordered_map<std::wstring, Entry>& getEntries() const { return entries_; }

private:
    std::unordered_map<std::wstring, Entry> entries_;
};

} // namespace Plugin
