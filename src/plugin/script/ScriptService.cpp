#include "plugin/script/ScriptService.h"

#include "system/Exception.h"

#include <algorithm>
#include <atomic>

namespace Plugin {

namespace {

std::atomic<ScriptService*> currentService{nullptr};

} // namespace

ScriptService::ScriptService()
{
    ScriptService* expected = nullptr;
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

void ScriptService::registerPlugin(const std::wstring& engineName)
{
    if (std::find(engineNames_.begin(), engineNames_.end(), engineName) == engineNames_.end())
        engineNames_.push_back(engineName);
}

} // namespace Plugin
