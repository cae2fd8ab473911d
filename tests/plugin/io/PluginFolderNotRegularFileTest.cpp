// Names in the "Plugin" folder that stand for no library file (a FIFO, a
// link to /dev/zero) with a plug-in kind's extension: once the user trusts
// them, the input, filter and output services refuse them at once as a
// library that cannot be loaded is refused (the registration's box with
// "LoadLibrary() failed." and the reason, the load line logged), and the
// trusted library beside them registers. The loader waited on the FIFO for
// ever, so start-up never went on; the watch here ends the test program
// instead.

#include "plugin/io/FilterPluginService.h"
#include "plugin/io/InputService.h"
#include "plugin/io/ModuleTrustList.h"
#include "plugin/io/OutputService.h"
#include "system/IniFile.h"

#include "PluginTestEnvironment.h"
#include "support/NamedFileKinds.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace PluginFolderNotRegularFileCases {

using PluginTest::PluginEnvironment;
using testing::HasSubstr;
using testing::StartsWith;

struct Kind {
    const char* extension;
    // The library of that kind that registers beside the refused names.
    const char* good;
    // The start of the registration's box.
    const char* failure;
    // Where the load is logged.
    const char* loadPlace;
    // Makes the service as start-up does, with the trust list.
    std::function<std::shared_ptr<void>(Plugin::ModuleTrustList&, System::IniFile&)> start;
    // Whether the good library registered.
    std::function<bool(const std::shared_ptr<void>&)> registered;
};

const Kind kKinds[] = {
    {"voi2", "xyz.voi2",
     "failed to register input plugin. [class Plugin::ExternalInputPlugin]\n\nLoadLibrary() failed.",
     "Plugin::ExternalInputPlugin::ExternalInputPlugin",
     [](Plugin::ModuleTrustList& trust, System::IniFile& ini) {
         return std::static_pointer_cast<void>(std::make_shared<Plugin::InputService>(&trust, &ini));
     },
     [](const std::shared_ptr<void>& service) {
         return static_cast<Plugin::InputService*>(service.get())->getVideoMap().count(L"xyz") == 1;
     }},
    {"vof2", "good.vof2", "failed to register filter plugin.\n\nLoadLibrary() failed.",
     "Plugin::FilterPlugin::FilterPlugin",
     [](Plugin::ModuleTrustList& trust, System::IniFile&) {
         auto service = std::make_shared<Plugin::FilterPluginService>(&trust);
         service->registerPlugins(L"%Plugin%/*.vof2");
         return std::static_pointer_cast<void>(service);
     },
     [](const std::shared_ptr<void>& service) {
         return static_cast<Plugin::FilterPluginService*>(service.get())->getPluginPaths().size() == 1;
     }},
    {"voo2", "stored.voo2",
     "failed to register output plugin. [class Plugin::ExternalOutputPlugin]\n\nLoadLibrary() failed.",
     "Plugin::ExternalOutputPlugin::ExternalOutputPlugin",
     [](Plugin::ModuleTrustList& trust, System::IniFile& ini) {
         return std::static_pointer_cast<void>(std::make_shared<Plugin::OutputService>(&trust, &ini));
     },
     [](const std::shared_ptr<void>& service) {
         for (const auto& writer : static_cast<Plugin::OutputService*>(service.get())->getPlugins())
             if (writer->getName() == L"Test Stored Writer")
                 return true;
         return false;
     }},
};

TEST(PluginFolderNotRegularFile, ATrustedFifoOrDeviceLinkIsRefusedAtOnceAndTheRestRegisters)
{
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.extension);
        PluginEnvironment environment;
        const std::filesystem::path fifo = environment.plugins / (std::string("fifo.") + kind.extension);
        const std::filesystem::path zero = environment.plugins / (std::string("zero.") + kind.extension);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        std::filesystem::create_symlink("/dev/zero", zero);
        environment.install(kind.good, kind.good);
        environment.trustAnswer = true;
        Plugin::ModuleTrustList trust;
        System::IniFile ini;
        std::shared_ptr<void> service;
        TestSupport::expectReturnsPromptlyInLittleMemory(std::string("start-up with a FIFO named *.") + kind.extension,
                                                         [&] { service = kind.start(trust, ini); });
        ASSERT_TRUE(service);
        EXPECT_EQ(environment.trustQuestions().size(), 3u) << "each name is asked about";
        EXPECT_TRUE(kind.registered(service));

        const std::vector<std::string> errors = environment.errorTexts();
        ASSERT_EQ(errors.size(), 2u);
        for (const std::string& error : errors) {
            EXPECT_THAT(error, StartsWith(kind.failure));
            EXPECT_THAT(error, HasSubstr(": cannot open shared object file: not a regular file"));
        }
        const std::string boxes = errors[0] + errors[1];
        EXPECT_THAT(boxes, HasSubstr(fifo.string()));
        EXPECT_THAT(boxes, HasSubstr(zero.string()));
        std::vector<std::string> loads;
        for (const auto& line : environment.log.lines())
            if (line.function == kind.loadPlace)
                loads.push_back(line.message);
        EXPECT_THAT(loads, testing::Contains("LoadLibrary: " + fifo.string()));
        EXPECT_THAT(loads, testing::Contains("LoadLibrary: " + zero.string()));
        service.reset();
    }
}

} // namespace PluginFolderNotRegularFileCases
