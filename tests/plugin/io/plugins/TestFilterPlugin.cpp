// A filter plug-in for the host tests, built once per variant (the compile
// definitions choose its behaviour). It appends what the host asks of it to
// the file named by VOMIRA_TEST_PLUGIN_LOG: "init <version>", "uninit".
#include "plugin/io/PluginTables.h"

#include <cstdio>
#include <cstdlib>

#define EXPORT extern "C" __attribute__((visibility("default")))

#ifndef TEST_FLAG
#define TEST_FLAG 1
#endif

namespace {

[[maybe_unused]] void note(const char* line)
{
    if (const char* path = std::getenv("VOMIRA_TEST_PLUGIN_LOG")) {
        if (std::FILE* file = std::fopen(path, "a")) {
            std::fprintf(file, "%s\n", line);
            std::fclose(file);
        }
    }
}

FILTER_ITEM* items[] = {nullptr};

FILTER_PLUGIN_TABLE table = {
    TEST_FLAG,
#ifdef TEST_NULL_NAME
    nullptr,
#else
    u"Test Filter",
#endif
    nullptr,   u"Test Filter information", items, nullptr, nullptr,
};

} // namespace

#ifndef TEST_NO_OPTIONAL_EXPORTS
EXPORT bool InitializePlugin(uint32_t version)
{
    char line[64];
    std::snprintf(line, sizeof line, "init %u", version);
    note(line);
#ifdef TEST_INIT_FALSE
    return false;
#else
    return true;
#endif
}

EXPORT void UninitializePlugin()
{
    note("uninit");
#ifdef TEST_FAULT_UNINIT
    *static_cast<volatile int*>(nullptr) = 1;
#endif
}
#endif

EXPORT FILTER_PLUGIN_TABLE* GetFilterPluginTable()
{
#ifdef TEST_FAULT_TABLE
    *static_cast<volatile int*>(nullptr) = 1;
#endif
    return &table;
}
