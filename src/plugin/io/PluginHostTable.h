#pragma once

// The plug-in host table: what the program hands to every plug-in it loads,
// in this field order: the trusted-module list, the host version (2001400),
// a pointer to the host function table, the host function table itself
// (register an input plug-in, register an output plug-in, and a function that
// does nothing), and the list of the loaded plug-in libraries, which are
// unloaded in list order when the table goes.
//
// One table exists at a time; while it does, current() reaches it.

#include "platform/DynamicLibrary.h"

#include <cstdint>
#include <list>

namespace Plugin {

class ModuleTrustList;

class PluginHostTable {
public:
    static constexpr std::int32_t kHostVersion = 2001400;

    // The functions a plug-in calls back; each takes the plug-in's table.
    struct HostFunctions {
        void (*registerInputPlugin)(const void* pluginTable);  // to Plugin::InputService
        void (*registerOutputPlugin)(const void* pluginTable); // to Plugin::OutputService
        void (*reserved)(const void* pluginTable);             // does nothing
    };

    // Throws when a table exists already.
    explicit PluginHostTable(ModuleTrustList* trustList);
    // Unloads every library of the list in list order, then the table goes.
    ~PluginHostTable();
    PluginHostTable(const PluginHostTable&) = delete;
    PluginHostTable& operator=(const PluginHostTable&) = delete;

    // The table that exists now, or null.
    static PluginHostTable* current();

    ModuleTrustList* trustList;
    std::int32_t version = kHostVersion;
    const HostFunctions* functions;
    HostFunctions functionTable;
    std::list<Platform::DynamicLibrary> modules;
};

} // namespace Plugin
