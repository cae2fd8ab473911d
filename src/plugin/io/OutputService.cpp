#include "plugin/io/OutputService.h"

#include "system/Exception.h"

#include <atomic>

namespace Plugin {

namespace {

std::atomic<OutputService*> currentService{nullptr};

} // namespace

OutputService::OutputService()
{
    OutputService* expected = nullptr;
    if (!currentService.compare_exchange_strong(expected, this))
        throw System::makeException("Plugin::OutputService::OutputService", "output service already exists", nullptr);
}

OutputService::~OutputService()
{
    OutputService* expected = this;
    currentService.compare_exchange_strong(expected, nullptr);
}

OutputService* OutputService::current()
{
    return currentService.load();
}

void OutputService::registerPlugin(const void* pluginTable)
{
    pluginTables_.push_back(pluginTable);
}

} // namespace Plugin
