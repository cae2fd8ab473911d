#include "plugin/io/FilterPluginService.h"

#include "system/Exception.h"
#include "system/Log.h"

#include <atomic>

namespace Plugin {

namespace {

std::atomic<FilterPluginService*> currentFilterPluginService{nullptr};

} // namespace

FilterPluginService::FilterPluginService(ModuleTrustList* trustList) : trustList_(trustList)
{
    FilterPluginService* expected = nullptr;
    if (!currentFilterPluginService.compare_exchange_strong(expected, this))
        throw System::makeException("Plugin::FilterPluginService::FilterPluginService",
                                    "filter plug-in service already exists", nullptr);
}

FilterPluginService::~FilterPluginService()
{
    FilterPluginService* expected = this;
    currentFilterPluginService.compare_exchange_strong(expected, nullptr);
}

FilterPluginService* FilterPluginService::current()
{
    return currentFilterPluginService.load();
}

void FilterPluginService::registerPlugin(const std::wstring& path)
{
    System::Log::infoW("Plugin::FilterPluginService::registerPlugin", L"register filter plugin : %ls", path.c_str());
    pluginPaths_.push_back(path);
}

} // namespace Plugin
