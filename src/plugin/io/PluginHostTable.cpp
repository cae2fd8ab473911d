/*
 * Passes a plug-in's registration calls on to whichever input or output service exists at that
 * moment, and publishes the one live table through an atomic pointer that construction claims and
 * destruction gives up.
 */
#include "plugin/io/PluginHostTable.h"

#include "plugin/io/InputService.h"
#include "plugin/io/OutputService.h"
#include "system/Exception.h"

#include <atomic>

namespace Plugin {

namespace {

std::atomic<PluginHostTable*> currentTable{nullptr};

void registerInputPlugin(const void* pluginTable)
{
    // The plug-in gets no result back, so without a service its registration is dropped silently.
    if (InputService* input = InputService::current())
        input->registerPlugin(static_cast<const INPUT_PLUGIN_TABLE*>(pluginTable));
}

void registerOutputPlugin(const void* pluginTable)
{
    if (OutputService* output = OutputService::current())
        output->registerPlugin(static_cast<const OUTPUT_PLUGIN_TABLE*>(pluginTable));
}

void doNothing(const void*) {}

} // namespace

PluginHostTable::PluginHostTable(ModuleTrustList* trustList)
    : trustList(trustList),
      functions(&functionTable),
      functionTable{&registerInputPlugin, &registerOutputPlugin, &doNothing}
{
    // The exchange succeeds only from null; a second table throws here and leaves the first one
    // published.
    PluginHostTable* expected = nullptr;
    if (!currentTable.compare_exchange_strong(expected, this))
        throw System::makeException("Plugin::PluginHostTable::PluginHostTable", "plug-in host table already exists",
                                    nullptr);
}

PluginHostTable::~PluginHostTable()
{
    // Unloading comes before unpublishing, so current() still finds the table while libraries
    // close.
    for (Platform::DynamicLibrary& module : modules)
        module.close();
    modules.clear();
    PluginHostTable* expected = this;
    currentTable.compare_exchange_strong(expected, nullptr);
}

PluginHostTable* PluginHostTable::current()
{
    return currentTable.load();
}

} // namespace Plugin
