// The plug-in records keep the sizes plug-ins are built against, and a test
// plug-in exports the entry points under their plain C names.
#include "plugin/io/PluginTables.h"

#include "PluginTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Pins the byte sizes of the plug-in records and the version number to literals, then checks the
// dynamic symbol tables of two built test plug-ins by running readelf through a shell pipe and
// searching the text it prints.
TEST(PluginTables, RecordSizes)
{
    EXPECT_EQ(sizeof(INPUT_PLUGIN_TABLE), 96u);
    EXPECT_EQ(sizeof(INPUT_INFO), 48u);
    EXPECT_EQ(sizeof(FILTER_PLUGIN_TABLE), 56u);
    EXPECT_EQ(sizeof(FILTER_OBJECT_INFO), 64u);
    EXPECT_EQ(sizeof(FILTER_SCENE_INFO), 20u);
    EXPECT_EQ(sizeof(OUTPUT_PLUGIN_TABLE), 56u);
    EXPECT_EQ(sizeof(OUTPUT_INFO), 88u);
    EXPECT_EQ(VOMIRA_PLUGIN_VERSION, 2001400u);
}

std::string run(const std::string& command)
{
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    if (!pipe)
        return output;
    char buffer[4096];
    // fread returns 0 at the end of the output, which ends the loop. Only standard output is
    // collected, so a command the shell cannot find yields an empty string.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        output.append(buffer, n);
    return output;
}

TEST(PluginTables, TestPluginExportsTheEntryPointsByPlainName)
{
    const std::string symbols = run("readelf --dyn-syms --wide '" + (PluginTest::testPluginDir() / "good.vof2").string() + "'");
    ASSERT_FALSE(symbols.empty()) << "readelf is missing";
    // The leading space and the newline pin a whole name at the end of a line, so a mangled or
    // longer name containing it does not match.
    for (const char* name : {" InitializePlugin", " UninitializePlugin", " GetFilterPluginTable"})
        EXPECT_NE(symbols.find(std::string(name) + "\n"), std::string::npos) << name << "\n" << symbols;
    // Nothing else of the plug-in's own is exported.
    EXPECT_EQ(symbols.find(" note"), std::string::npos);

    const std::string input = run("readelf --dyn-syms --wide '" + (PluginTest::testPluginDir() / "xyz.voi2").string() + "'");
    EXPECT_NE(input.find(" GetInputPluginTable\n"), std::string::npos) << input;
}

} // namespace
