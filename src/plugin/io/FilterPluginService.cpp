/*
 * Loads filter plug-ins from files, keeps them in load order and releases them in reverse. The
 * service publishes itself through an atomic pointer that admits one instance at a time. A pattern
 * search asks the trust list about each file before loading it, and a file that fails to load is
 * reported to the user without stopping the rest.
 */
#include "plugin/io/FilterPluginService.h"

#include "dialog/ErrorDialog.h"
#include "plugin/io/FilterPlugin.h"
#include "plugin/io/ModuleTrustList.h"
#include "system/Exception.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/Log.h"

#include <atomic>

namespace Plugin {

namespace {

std::atomic<FilterPluginService*> currentFilterPluginService{nullptr};

} // namespace

FilterPluginService::FilterPluginService(ModuleTrustList* trustList) : trustList_(trustList)
{
    FilterPluginService* expected = nullptr;
    // The exchange succeeds only while the pointer is null, so a second service throws here and
    // leaves the first one published.
    if (!currentFilterPluginService.compare_exchange_strong(expected, this))
        throw System::makeException("Plugin::FilterPluginService::FilterPluginService",
                                    "filter plug-in service already exists", nullptr);
}

FilterPluginService::~FilterPluginService()
{
    // Later plug-ins first, the reverse of loading.
    while (!plugins_.empty())
        plugins_.pop_back();
    // Cleared after the plug-ins are gone, so current() still answers while they unload, and only
    // if the pointer still holds this service.
    FilterPluginService* expected = this;
    currentFilterPluginService.compare_exchange_strong(expected, nullptr);
}

FilterPluginService* FilterPluginService::current()
{
    return currentFilterPluginService.load();
}

void FilterPluginService::registerPlugins(const std::wstring& pattern)
{
    std::wstring expanded = pattern;
    System::FileName::expandVariable(expanded);
    const std::wstring folder = System::FileName::getDirectory(expanded);
    for (const System::FileEntry& file : System::File::findFiles(expanded, folder.c_str())) {
        // Without a trust list no file is loaded.
        if (trustList_ != nullptr && trustList_->checkPluginFile(file.path))
            registerPlugin(file.path);
    }
}

void FilterPluginService::registerPlugin(const std::wstring& path)
{
    try {
        // A throwing constructor skips the append, so a failed file leaves the list as it was.
        auto plugin = std::make_shared<FilterPlugin>(path);
        System::Log::infoW("Plugin::FilterPluginService::registerPlugin", L"register filter plugin [%ls]",
                           plugin->getName().c_str());
        plugins_.push_back(std::move(plugin));
    } catch (const std::exception& exception) {
        Dialog::showError("failed to register filter plugin.\n\n%s", exception.what());
    }
}

std::vector<std::wstring> FilterPluginService::getPluginPaths() const
{
    std::vector<std::wstring> paths;
    for (const auto& plugin : plugins_)
        paths.push_back(plugin->getPath());
    return paths;
}

} // namespace Plugin
