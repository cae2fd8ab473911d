// What a script may take of the machine's memory, on the two real Lua
// engines. The machine is a made-up one (Platform::overrideAvailableMemory:
// what the process takes after the override is no longer available), so
// that the test never fills the real one. A script that keeps taking memory
// fails with Lua's own "not enough memory" once the machine has no more
// beside the reserve, logged like any failed run, and the process grows no
// further than the machine had; the next run works, on a pooled state made
// anew (what the failed script kept is gone). A script that takes and drops
// more than the machine has in all, and holds little at a time, runs to its
// end.

#include "plugin/script/LuaInstance.h"
#include "plugin/script/ScriptService.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/ScriptEffect.h"
#include "platform/SystemMemory.h"
#include "render/RenderObject.h"
#include "system/Log.h"

#include "EngineRunFixture.h"

#include "support/LogCapture.h"
#include "support/ProcessMemory.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Named: the suite is built as one unit with its other files.
namespace LuaMemoryCases {

using testing::StartsWith;

constexpr std::uint64_t kMiB = 1ull << 20;
// What the made-up machine has available beside the reserve.
constexpr std::uint64_t kSpare = 256 * kMiB;
// What the process may take beyond that: the last step the state took
// before it asked, and what the engines and the allocator keep besides.
constexpr std::uint64_t kSlack = 160 * kMiB;

// Holds 600 strings of a million bytes: 600 MB, where the machine has 256.
constexpr const char* kHoarder = "t = {} for i = 1, 600 do t[i] = string.rep('x', 1e6) .. i end";

// The made-up machine while it exists.
class MadeUpMachine {
public:
    explicit MadeUpMachine(std::uint64_t spare)
    {
        Platform::overrideAvailableMemory(Platform::kSystemMemoryReserve + spare);
    }
    ~MadeUpMachine() { Platform::overrideAvailableMemory(std::nullopt); }
    MadeUpMachine(const MadeUpMachine&) = delete;
    MadeUpMachine& operator=(const MadeUpMachine&) = delete;
};

class LuaMemory : public ScriptTest::EngineRuns {
protected:
    LuaMemory() : EngineRuns(L"溜める") {}
};

INSTANTIATE_TEST_SUITE_P(Engines, LuaMemory, testing::Values("lua", "luaJIT"));

TEST_P(LuaMemory, AScriptThatKeepsTakingMemoryFailsWhenTheMachineHasNoMoreAndTheNextRunWorks)
{
    for (const bool restricted : {false, true}) {
        SCOPED_TRACE(restricted ? "script control" : "pooled state");
        Effect::EffectBase& owner = restricted ? control : effect;
        // The engine is loaded and its pooled state made before the memory
        // is measured.
        ASSERT_EQ(run("x = 1", owner), "");
        TestSupport::LogCapture log;
        const bool peakReset = TestSupport::resetPeakMemory();
        const std::uint64_t before = TestSupport::processMemoryBytes(peakReset ? "VmRSS" : "VmHWM");
        std::string failure;
        {
            MadeUpMachine machine(kSpare);
            failure = run(kHoarder, owner);
        }
        [[maybe_unused]] const std::uint64_t peak = TestSupport::processMemoryBytes("VmHWM");
        EXPECT_EQ(failure, "not enough memory");
        bool logged = false;
        for (const auto& line : log.lines())
            logged |= line.type == &System::Log::Type::script && line.message == "not enough memory";
        EXPECT_TRUE(logged) << "the failed run is logged as every failed run";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // The sanitizers keep shadow memory of every page written.
        EXPECT_LE(peak, before + kSpare + kSlack) << (peak - before) / kMiB << " MiB taken";
#endif
        EXPECT_EQ(engine().getDepth(), 0);

        // The next runs work; the pooled state that ran out of memory was
        // closed with what its script kept.
        EXPECT_EQ(run("error(tostring(6 * 7), 0)", owner), "42");
        EXPECT_EQ(run("error(tostring(t), 0)", owner), "nil");
        EXPECT_EQ(run("error(tostring(6 * 7), 0)", restricted ? effect : control), "42");

        // Only what a state holds counts: a script that makes and drops
        // strings worth more than the machine has, holding a few at a time,
        // runs to its end as it always did.
        MadeUpMachine machine(kSpare);
        EXPECT_EQ(run("local n = 0 for i = 1, 400 do n = n + #(string.rep('x', 1e6) .. i) end "
                      "error(tostring(n), 0)",
                      owner),
                  "400001092");
    }
}

} // namespace LuaMemoryCases
