#include "plugin/io/OutputService.h"

#include "system/Exception.h"

#include <atomic>

namespace Plugin {

namespace {

std::atomic<OutputService*> currentOutputService{nullptr};

} // namespace

OutputService::OutputService()
{
    OutputService* expected = nullptr;
    if (!currentOutputService.compare_exchange_strong(expected, this))
        throw System::makeException("Plugin::OutputService::OutputService", "output service already exists", nullptr);
}

OutputService::~OutputService()
{
    OutputService* expected = this;
    currentOutputService.compare_exchange_strong(expected, nullptr);
}

OutputService* OutputService::current()
{
    return currentOutputService.load();
}

void OutputService::registerPlugin(const void* pluginTable)
{
    pluginTables_.push_back(pluginTable);
}

} // namespace Plugin
