#pragma once

// One loaded filter plug-in ("*.vof2"): the library, the copy of its
// FILTER_PLUGIN_TABLE and what the editor derives from it. The copied table
// still points into the library (texts, items, functions), so the library
// stays loaded as long as the object lives; FilterPluginService owns it.

#include "plugin/io/PluginModule.h"
#include "plugin/io/PluginTables.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace Plugin {

class FilterPlugin {
public:
    // Loads the library at path, checks the table and fills the object. Any
    // failure throws the program's exception; the library is then released
    // again (uninitialized first when it had been initialized).
    explicit FilterPlugin(const std::wstring& path);
    // Uninitializes and releases the library.
    ~FilterPlugin();
    FilterPlugin(const FilterPlugin&) = delete;
    FilterPlugin& operator=(const FilterPlugin&) = delete;

    const std::wstring& getName() const { return name_; }
    // The table's menu group; empty when the table gives none.
    const std::wstring& getLabel() const { return label_; }
    const std::wstring& getInformation() const { return information_; }
    // 1 an input effect (flag 4), 3 a filter effect.
    std::uint8_t getEffectType() const { return effectType_; }
    // 1 video, 2 audio, 3 both.
    std::uint8_t getMedia() const { return media_; }
    void* getModule() const { return module_.getHandle(); }
    const FILTER_PLUGIN_TABLE& getTable() const { return table_; }
    const std::wstring& getPath() const { return module_.getPath(); }
    // Held by a plug-in effect from writing its values into the plug-in's
    // item records until the plug-in's call returns: the records are the
    // plug-in's single copy, shared by its video and audio calls.
    std::mutex& getCallMutex() const { return callMutex_; }

private:
    void initializeFilterPlugin(const FILTER_PLUGIN_TABLE* source);

    std::wstring name_;
    std::wstring label_;
    std::wstring information_;
    std::uint8_t effectType_ = 3;
    std::uint8_t media_ = 0;
    PluginModule module_{"Plugin::FilterPlugin::~FilterPlugin"};
    FILTER_PLUGIN_TABLE table_{};
    mutable std::mutex callMutex_;
};

// Reads a plug-in's NUL-terminated UTF-16 text inside the guard (a bad
// pointer becomes the structured-exception report, with the plug-in path as
// plug-in name). A null text throws "invalid plugin table" with the note
// naming the field, so a table without its required texts is refused
// instead of crashing the editor.
std::wstring readPluginText(const char16_t* text, const char* field, const char* place, const std::wstring& pluginName);
// The same for a file-dialog filter: pairs of texts, ended by an empty text;
// the result holds every text with its NUL and the closing NUL.
std::wstring readPluginFilter(const char16_t* filter, const char* field, const char* place,
                              const std::wstring& pluginName);

} // namespace Plugin
