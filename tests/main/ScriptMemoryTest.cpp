// Projects whose scripts keep taking memory, loaded through the real project
// loader and rendered by the real render workers: a text object whose
// "<? ?>" chunk and a script control that fill a table with strings of a
// million bytes each grew the editor by gigabytes, as far as the machine
// went. On a made-up machine (Platform::overrideAvailableMemory: what the
// process takes after the override is no longer available, so the real
// machine is never filled) the run fails with "not enough memory", logged
// like any failed run, the frame is still made, and the process grows no
// further than the machine had. So does it, on a machine with memory to
// spare, once the scripts hold half its physical memory. Then a project of
// ordinary scripts renders as before.

#include "platform/SystemMemory.h"

#include "main/ScriptProjectServices.h"
#include "support/LogCapture.h"
#include "support/ProcessMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Named: the suite is built as one unit with its other files.
namespace ScriptMemoryCases {

using ScriptProjectTest::logged;
using ScriptProjectTest::ScriptProjectServices;
using ScriptProjectTest::waitFor;

constexpr std::uint64_t kMiB = 1ull << 20;
// What the made-up machine has available beside the reserve.
constexpr std::uint64_t kSpare = 256 * kMiB;
// What the process may take beyond that: the last step a state took before
// it asked, the frame and what the engines keep besides.
constexpr std::uint64_t kSlack = 192 * kMiB;

struct ScriptProject {
    const char* name;
    // The objects, in the project file's form.
    const char* objects;
    // Where a failed run is logged.
    const char* failedRunPlace;
};

// 600 strings of a million bytes kept: 600 MB, where the machine has 256.
const ScriptProject kHoarding[] = {
    {"text",
     "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=テキスト\r\n"
     "テキスト=<?t={} for i=1,600 do t[i]=string.rep('x',1e6)..i end?>\r\n[0.1]\r\neffect.name=標準描画\r\n",
     "Effect::TextInput::expandScript"},
    {"script control",
     "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=図形\r\n[0.1]\r\neffect.name=標準描画\r\n"
     "[0.2]\r\neffect.name=スクリプト制御\r\n"
     "スクリプト=t={} for i=1,600 do t[i]=string.rep('x',1e6)..i end\r\n",
     "Effect::ScriptEdit::filterVideo"},
};

// The same kinds of object with scripts that take little.
const char* const kOrdinary =
    "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=テキスト\r\n"
    "テキスト=<?mes(string.rep('a',3))?>\r\n[0.1]\r\neffect.name=標準描画\r\n"
    "[1]\r\nlayer=1\r\nframe=0,29\r\n[1.0]\r\neffect.name=図形\r\n[1.1]\r\neffect.name=標準描画\r\n"
    "[1.2]\r\neffect.name=スクリプト制御\r\nスクリプト=s=string.rep('x',1e6) obj.ox=#s/1e6\r\n";

bool anyScriptException(const TestSupport::LogCapture& log)
{
    for (const auto& line : log.lines())
        if (line.message.rfind("script exception: ", 0) == 0)
            return true;
    return false;
}

// Loads each hoarding project and renders its frame within the limit that
// setLimit(true) sets and setLimit(false) lifts: the run fails with "not
// enough memory", logged like any failed run, the frame comes, and the
// process grows no further than kSpare and the slack. Then the editor goes
// on: a project of ordinary scripts renders, its runs untouched.
void expectHoardersFailAndTheEditorRunsOn(const std::function<void(bool)>& setLimit)
{
    for (const ScriptProject& project : kHoarding) {
        SCOPED_TRACE(project.name);
        TestSupport::LogCapture log;
        ScriptProjectServices services;
        ASSERT_TRUE(services.open("hoarding.vop2", 64, 32, project.objects));
        const bool peakReset = TestSupport::resetPeakMemory();
        const std::uint64_t before = TestSupport::processMemoryBytes(peakReset ? "VmRSS" : "VmHWM");
        setLimit(true);
        services.requestPreview();
        const bool rendered = waitFor([&] { return services.rendered.load() != 0; });
        setLimit(false);
        [[maybe_unused]] const std::uint64_t peak = TestSupport::processMemoryBytes("VmHWM");
        EXPECT_TRUE(rendered) << "the frame never came";
        EXPECT_TRUE(
            logged(log, System::Log::Type::warning, project.failedRunPlace, "script exception: not enough memory"));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // The sanitizers keep shadow memory of every page written.
        EXPECT_LE(peak, before + kSpare + kSlack) << (peak - before) / kMiB << " MiB taken";
#endif

        log.clear();
        services.rendered.store(0);
        ASSERT_TRUE(services.open("ordinary.vop2", 16, 8, kOrdinary));
        services.requestPreview();
        EXPECT_TRUE(waitFor([&] { return services.rendered.load() == 16 * 10000 + 8; }))
            << "the next frame never came; last: " << services.rendered.load();
        EXPECT_FALSE(anyScriptException(log));
    }
}

TEST(ScriptMemory, AProjectScriptThatKeepsTakingMemoryFailsWhenTheMachineHasNoMoreAndTheEditorRunsOn)
{
    expectHoardersFailAndTheEditorRunsOn([](bool limited) {
        Platform::overrideAvailableMemory(limited ? std::optional(Platform::kSystemMemoryReserve + kSpare)
                                                  : std::nullopt);
    });
}

// Where the machine has memory to spare (what other programs may need back
// later), the scripts together still take no more than half its physical
// memory: on a made-up machine of twice kSpare
// (Platform::overridePhysicalMemory) the run fails as above.
TEST(ScriptMemory, AProjectScriptThatKeepsTakingMemoryFailsAtTheScriptsShareOfTheMachineAndTheEditorRunsOn)
{
    expectHoardersFailAndTheEditorRunsOn([](bool limited) {
        Platform::overridePhysicalMemory(limited ? std::optional(2 * kSpare) : std::nullopt);
    });
}

} // namespace ScriptMemoryCases
