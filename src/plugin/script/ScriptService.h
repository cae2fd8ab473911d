#pragma once

// The script service: the script engines by name ("lua", then "luaJIT"),
// which run script effects, movements, cameras, scene changes and
// transitions and the script chunks of texts. Each run asks the engine for
// a run instance (ScriptPlugin.h); an engine loads its runtime library on
// its first run.
//
// One service exists at a time; while it does, current() reaches it. Filled
// on the main thread at start-up, only read afterwards.

#include "plugin/script/ScriptPlugin.h"

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace Plugin {

class ScriptService {
public:
    // The engine a script names when it names none.
    static constexpr const char* kDefaultEngine = "luaJIT";

    // An empty engine map. Throws when a script service exists already.
    ScriptService();
    ~ScriptService();
    ScriptService(const ScriptService&) = delete;
    ScriptService& operator=(const ScriptService&) = delete;

    // The script service that exists now, or null.
    static ScriptService* current();

    // Makes an engine of class T with its three names and registers it.
    template <typename T>
    void registerPlugin()
    {
        registerPlugin(
            [] {
                auto engine = std::make_shared<T>();
                engine->displayName = T::kDisplayName;
                engine->name = T::kName;
                engine->moduleFile = T::kModuleFile;
                return std::shared_ptr<ScriptPlugin>(std::move(engine));
            },
            typeid(T).name());
    }
    // Registers an engine made elsewhere under its name (a name registered
    // already is replaced). Logs INFO "register script plugin [%s]".
    void registerPlugin(std::shared_ptr<ScriptPlugin> engine);

    // The engine of that name. Null means "luaJIT"; any other name, the
    // empty one included, is looked up exactly (no trimming, no case
    // folding). Throws "not found script plugin." with the name as its note.
    std::shared_ptr<ScriptPlugin> findScriptPlugin(const char* name = nullptr) const;

    // The engine names in the order they were registered.
    const std::vector<std::string>& getEngineNames() const { return engineNames_; }

private:
    // Makes and inserts an engine; a failing step shows the error box
    // "failed to register script plugin. [%s]\n\n%s" with "class " and the
    // demangled class name, and start-up goes on without that engine.
    void registerPlugin(const std::function<std::shared_ptr<ScriptPlugin>()>& make, const char* className);

    std::unordered_map<std::string, std::shared_ptr<ScriptPlugin>> engines_;
    std::vector<std::string> engineNames_;
};

} // namespace Plugin
