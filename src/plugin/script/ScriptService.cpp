/*
 * Keeps the script engines by name and hands them out to whoever runs a script. Construction
 * claims one atomic pointer that current() reads, so a ScriptInstance made anywhere picks up the
 * living service without being handed it. Registration fills a map for lookup and a list that
 * remembers the order. Neither container has a lock, so registration must be over before other
 * threads look engines up.
 */
#include "plugin/script/ScriptService.h"

#include "plugin/script/ScriptInstance.h"

#include "dialog/ErrorDialog.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <cxxabi.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>

namespace Plugin {

namespace {

std::atomic<ScriptService*> currentService{nullptr};

} // namespace

ScriptService::ScriptService()
{
    ScriptService* expected = nullptr;
    // Succeeds only from null, so of two services built at once just one wins. The loser throws,
    // its destructor never runs, and the pointer stays with the winner.
    if (!currentService.compare_exchange_strong(expected, this))
        throw System::makeException("Plugin::ScriptService::ScriptService", "script service already exists", nullptr);
}

ScriptService::~ScriptService()
{
    ScriptService* expected = this;
    currentService.compare_exchange_strong(expected, nullptr);
}

ScriptService* ScriptService::current()
{
    return currentService.load();
}

ScriptInstance::ScriptInstance() : script_(ScriptService::current()) {}

void ScriptService::registerPlugin(std::shared_ptr<ScriptPlugin> engine)
{
    if (!engine)
        return;
    const std::string name = engine->name;
    // A name registered again keeps its first place in the list, while its engine in the map is
    // replaced.
    if (std::find(engineNames_.begin(), engineNames_.end(), name) == engineNames_.end())
        engineNames_.push_back(name);
    System::Log::info("Plugin::ScriptService::registerPlugin", "register script plugin [%s]",
                      System::toUtf8String(engine->displayName).c_str());
    engines_[name] = std::move(engine);
}

void ScriptService::registerPlugin(const std::function<std::shared_ptr<ScriptPlugin>()>& make, const char* className)
{
    try {
        // A null result from make is ignored by the other overload, without an error box.
        registerPlugin(make());
    } catch (const std::exception& error) {
        // The class as the type name reads in the source ("class
        // Plugin::LuaScript"), not as the compiler mangles it.
        int status = 0;
        // The demangled text is allocated with malloc, hence the free below, which also accepts
        // the null of a failed call.
        char* readable = abi::__cxa_demangle(className, nullptr, nullptr, &status);
        const std::string typeName = std::string("class ") + (status == 0 && readable ? readable : className);
        std::free(readable);
        Dialog::showError("failed to register script plugin. [%s]\n\n%s", typeName.c_str(), error.what());
    }
}

std::shared_ptr<ScriptPlugin> ScriptService::findScriptPlugin(const char* name) const
{
    const std::string key = name ? name : kDefaultEngine;
    const auto found = engines_.find(key);
    if (found == engines_.end())
        throw System::makeException("Plugin::ScriptService::findScriptPlugin", "not found script plugin.", key.c_str());
    return found->second;
}

} // namespace Plugin
