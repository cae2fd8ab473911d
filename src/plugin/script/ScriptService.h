#pragma once

// The script service: the script engines ("lua", then "luaJIT") by name,
// which run script effects, movements, cameras, scene changes and
// transitions. So far an engine is registered by its name only; the Lua
// runtimes are bound when the Lua host arrives.
//
// One service exists at a time; while it does, current() reaches it. Main
// thread only.

#include <string>
#include <vector>

namespace Plugin {

class ScriptService {
public:
    // An empty engine map. Throws when a script service exists already.
    ScriptService();
    ~ScriptService();
    ScriptService(const ScriptService&) = delete;
    ScriptService& operator=(const ScriptService&) = delete;

    // The script service that exists now, or null.
    static ScriptService* current();

    // Registers the engine under its name; a name registered already is
    // kept as it is.
    void registerPlugin(const std::wstring& engineName);

    // The engine names in the order they were registered.
    const std::vector<std::wstring>& getEngineNames() const { return engineNames_; }

private:
    std::vector<std::wstring> engineNames_;
};

} // namespace Plugin
