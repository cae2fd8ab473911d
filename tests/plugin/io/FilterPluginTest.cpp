// Loading filter plug-ins: the version handshake, the table checks, the
// release, and the registration that reports a failing file and goes on.
#include "plugin/io/FilterPlugin.h"
#include "plugin/io/FilterPluginService.h"
#include "plugin/io/ModuleTrustList.h"

#include "PluginTestEnvironment.h"
#include "support/ThrownText.h"

#include <gtest/gtest.h>

#include <regex>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GTEST_SKIP() returns from the function it stands in, so the macro has to be a test's first
// statement, before an environment is built or a fault can be raised.
#define SKIP_GUARD_UNDER_SANITIZER() GTEST_SKIP() << "the sanitizer handles fault signals itself"
#else
// An empty expression, so that the call with its semicolon stays a valid statement when nothing is
// skipped.
#define SKIP_GUARD_UNDER_SANITIZER() (void)0
#endif

namespace {

using PluginTest::PluginEnvironment;

// The call log grows over the whole test and is not emptied by reading, so each check names the
// full history so far. The inner scopes end the plug-in's life at a known point between two
// checks.
TEST(FilterPlugin, HandshakeAndDerivedKinds)
{
    PluginEnvironment environment;
    {
        Plugin::FilterPlugin plugin(PluginEnvironment::built("good.vof2"));
        EXPECT_EQ(plugin.getName(), L"Test Filter");
        EXPECT_EQ(plugin.getInformation(), L"Test Filter information");
        EXPECT_EQ(plugin.getEffectType(), 3);
        EXPECT_EQ(plugin.getMedia(), 1);
        EXPECT_NE(plugin.getModule(), nullptr);
        // No uninit line yet: it may only appear once the closing brace has destroyed the plug-in.
        EXPECT_EQ(environment.calls(), "init 2001400\n");
    }
    EXPECT_EQ(environment.calls(), "init 2001400\nuninit\n");

    // Without either optional export: loads and unloads without a call.
    {
        Plugin::FilterPlugin plugin(PluginEnvironment::built("plain.vof2"));
        EXPECT_EQ(plugin.getMedia(), 2);
    }
    {
        Plugin::FilterPlugin plugin(PluginEnvironment::built("flag7.vof2"));
        EXPECT_EQ(plugin.getEffectType(), 1);
        EXPECT_EQ(plugin.getMedia(), 3);
    }
    // Two pairs for three plug-ins: good.vof2 and flag7.vof2 each add one, plain.vof2 adds
    // nothing.
    EXPECT_EQ(environment.calls(), "init 2001400\nuninit\ninit 2001400\nuninit\n");
}

TEST(FilterPlugin, RefusedTablesAndLibraries)
{
    PluginEnvironment environment;
    const std::wstring initFalse = PluginEnvironment::built("initfalse.vof2");
    // The text is compared whole, so the note with the path in UTF-8 and the place belong to what
    // the constructor must deliver.
    EXPECT_EQ(TestSupport::thrownText([&] { Plugin::FilterPlugin plugin(initFalse); }),
              "initialize plugin failed\n\n[Note]\nPlugin: " + System::toUtf8String(initFalse) +
                  "\n\n[Place]\nPlugin::FilterPlugin::FilterPlugin()");
    // Refused by InitializePlugin: not uninitialized.
    EXPECT_EQ(environment.calls(), "init 2001400\n");

    // Empties the log. Otherwise the init line of the refused plug-in above would stand in front
    // of the calls expected next.
    environment.PluginEnvironment::write(environment.callLog, "");
    // The constructor throws here, so no finished object exists whose normal end could release it.
    // The uninit line expected below has to come from the clean-up on the failing path.
    EXPECT_EQ(TestSupport::thrownText([] { Plugin::FilterPlugin plugin(PluginEnvironment::built("flag4.vof2")); }),
              "invalid filter plugin flag\n\n[Place]\nPlugin::FilterPlugin::initializeFilterPlugin()");
    // Initialized, then refused: uninitialized before the library goes.
    EXPECT_EQ(environment.calls(), "init 2001400\nuninit\n");

    EXPECT_EQ(TestSupport::thrownText([] { Plugin::FilterPlugin plugin(PluginEnvironment::built("nullname.vof2")); }),
              "invalid plugin table\n\n[Note]\nFILTER_PLUGIN_TABLE.name is null\n\n[Place]\n"
              "Plugin::FilterPlugin::initializeFilterPlugin()");

    const std::string notLibrary = TestSupport::thrownText([&] {
        PluginEnvironment::write(environment.plugins / "text.vof2", "not a library");
        Plugin::FilterPlugin plugin((environment.plugins / "text.vof2").wstring());
    });
    // rfind() with position 0 can match only at the start, so this is a prefix test. The rest of
    // the message is the loader's and differs between systems.
    EXPECT_EQ(notLibrary.rfind("LoadLibrary() failed.", 0), 0u) << notLibrary;
    EXPECT_NE(notLibrary.find("text.vof2"), std::string::npos) << notLibrary; // the loader's own text

    // This file gets past LoadLibrary() and fails one step later, at the lookup of the export,
    // which the different prefix shows.
    const std::string noTable =
        TestSupport::thrownText([] { Plugin::FilterPlugin plugin(PluginEnvironment::built("xyz.voi2")); });
    EXPECT_EQ(noTable.rfind("GetProcAddress() failed.", 0), 0u) << noTable;
}

TEST(FilterPluginService, FaultingTableIsReportedAndTheScanGoesOn)
{
    SKIP_GUARD_UNDER_SANITIZER();
    PluginEnvironment environment;
    // The two files get new names in the scanned folder. The order in which the scan meets them is
    // not tested: errors and registrations are collected apart, and the call log reads the same
    // either way.
    const std::wstring faulting = environment.install("faulttable.vof2", "a.vof2");
    environment.install("good.vof2", "b.vof2");
    Plugin::ModuleTrustList trust;
    {
        Plugin::FilterPluginService service(&trust);
        // Drops what the service logged while it was built, so the lines counted below come from
        // the scan alone.
        environment.log.clear();
        service.registerPlugins(L"%Plugin%/*.vof2");

        std::vector<std::string> errors;
        std::vector<std::string> registered;
        for (const auto& line : environment.log.lines()) {
            // Log types are told apart by address, not by value. The function name narrows the
            // lines to those logged for an exception.
            if (line.type == &System::Log::Type::error && line.function == "Exception")
                errors.push_back(line.message);
            if (line.function == "Plugin::FilterPluginService::registerPlugin")
                registered.push_back(line.message);
        }
        // Fatal on purpose: errors[0] is read next and would be out of range on an empty list.
        ASSERT_EQ(errors.size(), 1u);
        const std::string path = System::toUtf8String(faulting);
        // regex_match() needs the whole message to fit. Only the address changes from run to run,
        // so it is matched as 16 upper-case hex digits while the code, module and path are fixed.
        EXPECT_TRUE(std::regex_match(
            errors[0], std::regex("\\(FILTER_PLUGIN_TABLE\\* \\(\\*\\)\\(\\)\\)proc\\(\\) structured exception in "
                                  "Plugin::FilterPlugin::FilterPlugin\\(\\) \\[Code: 0xC0000005 Address: "
                                  "0x[0-9A-F]{16} Module: a.vof2 Plugin: " +
                                  path + "\\]")))
            << errors[0];
        const auto shown = environment.errorTexts();
        ASSERT_EQ(shown.size(), 1u);
        // Compared only up to the code, because the text that follows it holds the changing
        // address.
        EXPECT_EQ(shown[0].rfind("failed to register filter plugin.\n\n(FILTER_PLUGIN_TABLE* (*)())proc() "
                                 "structured exception\n\n[Note]\nCode: 0xC0000005\n",
                                 0),
                  0u)
            << shown[0];
        EXPECT_EQ(registered, std::vector<std::string>{"register filter plugin [Test Filter]"});
        ASSERT_EQ(service.getPlugins().size(), 1u);
        // The file that failed has not taken the first place in the path list.
        EXPECT_EQ(service.getPluginPaths()[0], (environment.plugins / "b.vof2").wstring());
    }
    // The faulting one was initialized and is uninitialized too.
    EXPECT_EQ(environment.calls(), "init 2001400\nuninit\ninit 2001400\nuninit\n");
}

TEST(FilterPluginService, FaultInUninitializeIsLoggedAndShutdownGoesOn)
{
    SKIP_GUARD_UNDER_SANITIZER();
    PluginEnvironment environment;
    Plugin::ModuleTrustList trust;
    {
        Plugin::FilterPluginService service(&trust);
        service.registerPlugin(PluginEnvironment::built("faultuninit.vof2"));
        service.registerPlugin(PluginEnvironment::built("good.vof2"));
        ASSERT_EQ(service.getPlugins().size(), 2u);
        // Cleared as the last step before the service is destroyed, so the log read after the
        // scope holds only shutdown lines.
        environment.log.clear();
    }
    const auto lines = environment.log.lines();
    std::vector<std::string> errors;
    for (const auto& line : lines) {
        // No filter on the function here: shutdown may log one error in all, whatever its source.
        if (line.type == &System::Log::Type::error)
            errors.push_back(line.message);
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(std::regex_match(errors[0], std::regex("\\(void \\(\\*\\)\\(\\)\\)uninitializeProc\\(\\) structured "
                                                       "exception in Plugin::FilterPlugin::~FilterPlugin\\(\\) "
                                                       "\\[Code: 0xC0000005 Address: 0x[0-9A-F]{16} Module: "
                                                       "faultuninit.vof2\\]")))
        << errors[0];
    // Both were released, the later one first.
    EXPECT_EQ(environment.calls(), "init 2001400\ninit 2001400\nuninit\nuninit\n");
    // A fault during shutdown is only logged, whereas one during registration is also shown to the
    // user.
    EXPECT_TRUE(environment.errorTexts().empty());
}

TEST(FilterPluginService, DeclinedLibrariesAreNeverLoaded)
{
    PluginEnvironment environment;
    environment.install("good.vof2", "declined.vof2");
    // Has to be set before the scan, since the question is asked while registerPlugins() runs.
    environment.trustAnswer = false;
    Plugin::ModuleTrustList trust;
    Plugin::FilterPluginService service(&trust);
    service.registerPlugins(L"%Plugin%/*.vof2");
    EXPECT_EQ(environment.trustQuestions().size(), 1u);
    EXPECT_TRUE(service.getPlugins().empty());
    // InitializePlugin never ran: the library was not loaded.
    EXPECT_EQ(environment.calls(), "");
    // Not even a failed load may be logged: a declined file is passed over before the loader is
    // tried.
    for (const auto& line : environment.log.lines())
        EXPECT_EQ(line.message.find("LoadLibrary"), std::string::npos) << line.message;
}

} // namespace
