// The trusted-module list written while the process is killed part way, at
// every step of the save: "module.ini" always holds the old answers or the
// new ones whole.
#include "plugin/io/ModuleTrustList.h"

#include "PluginTestEnvironment.h"
#include "support/InterruptedWrite.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ModuleTrustListRecovery, KilledSaveLeavesTheOldOrTheNewList)
{
    PluginTest::PluginEnvironment environment;
    const std::filesystem::path file = environment.appData / "module.ini";
    std::string oldBytes;
    for (int n = 0; n < 400; ++n)
        oldBytes += "[known" + std::to_string(1000 + n) + ".vof2]\r\ntrust=1\r\n";
    PluginTest::PluginEnvironment::write(file, oldBytes);

    // Every known module used again, and as many new ones accepted.
    environment.trustAnswer = true;
    Plugin::ModuleTrustList list;
    for (int n = 0; n < 400; ++n) {
        ASSERT_TRUE(list.checkPluginFile(L"/p/known" + std::to_wstring(1000 + n) + L".vof2"));
        ASSERT_TRUE(list.checkPluginFile(L"/p/new" + std::to_wstring(1000 + n) + L".voi2"));
    }

    TestSupport::interruptWrites(
        file, oldBytes, [&] { list.save(); }, 250);
    // The sweep ends with a whole save: the new list is there.
    list.load();
    EXPECT_EQ(list.getEntries().size(), 800u);
}

} // namespace
