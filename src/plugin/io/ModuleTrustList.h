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
// So far a module the list does not trust is declined without asking: the
// confirmation dialog that asks the user follows with the dialogs, and until
// then nothing the list has not trusted before is ever loaded.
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

    // Writes the list back to "%AppData%/module.ini" when an answer of this
    // run changed it; otherwise the file stays as it is. Failures are
    // logged by their builders and not passed on.
    void save();

    const std::unordered_map<std::wstring, Entry>& getEntries() const { return entries_; }

private:
    std::unordered_map<std::wstring, Entry> entries_;
};

} // namespace Plugin
