#pragma once

// One loaded plug-in library and the steps every plug-in kind shares: the
// load, the version handshake ("InitializePlugin" with 2001400), the fetch
// of the table export, and the release ("UninitializePlugin", then unload).
// Filter, input and output plug-ins each own one as a member, so a
// registration that fails after the load still releases the library: the
// member's destructor runs although the owner's constructor threw, and it
// uninitializes the plug-in when (and only when) "InitializePlugin" had
// accepted the load.

#include "platform/DynamicLibrary.h"

#include <cstdint>
#include <string>

namespace Plugin {

class PluginModule {
public:
    // The place of the release's report ("Plugin::FilterPlugin::~FilterPlugin").
    explicit PluginModule(const char* releasePlace) : releasePlace_(releasePlace) {}
    // Releases (below).
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // Logs INFO "LoadLibrary: %s" under place and loads the library at path
    // (failure: the last-error exception of "LoadLibrary" with the loader's
    // text; a path that is no regular file, such as a FIFO, fails so at
    // once), then calls "InitializePlugin" when it is exported, through the
    // guard ("(bool (*)(DWORD))initializeProc", the path as plug-in name); a
    // false answer throws "initialize plugin failed" with the note
    // "Plugin: <path>".
    void load(const std::wstring& path, const char* place);

    // Calls the table export (missing: the last-error exception of
    // "GetProcAddress") through the guard with the called text, the place
    // and the path as plug-in name; returns what it returned.
    const void* fetchTable(const char* exportName, const char* called, const char* place);

    // Calls "UninitializePlugin" through the guard when the plug-in was
    // initialized, then unloads. A fault inside "UninitializePlugin" is
    // logged by the guard and dropped; the library then stays loaded (its
    // code may still be needed by whatever it left running).
    void release() noexcept;

    bool isLoaded() const { return library_.isOpen(); }
    // The loader's handle, given to plug-in functions that ask for their module.
    void* getHandle() const { return library_.nativeHandle(); }
    const std::wstring& getPath() const { return path_; }

private:
    const char* releasePlace_;
    std::wstring path_;
    Platform::DynamicLibrary library_;
    bool initialized_ = false;
};

} // namespace Plugin
