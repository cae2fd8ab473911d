// What a script may take of the machine's memory, on the two real Lua
// engines. The machine is a made-up one (Platform::overrideAvailableMemory:
// what the process takes after the override is no longer available), so
// that the test never fills the real one. A script that keeps taking memory
// fails with Lua's own "not enough memory" once the machine has no more
// beside the reserve, logged like any failed run, and the process grows no
// further than the machine had; the next run works, on a pooled state made
// anew (what the failed script kept is gone). A script that takes and drops
// more than the machine has in all, and holds little at a time, runs to its
// end. Nor may the scripts together take more than half the machine's
// physical memory, whatever it has available.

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

// The scripts' share of the machine: half its physical memory, made up here
// (Platform::overridePhysicalMemory), beyond the first step of each state,
// whatever the machine has available besides.
class SmallMachine {
public:
    explicit SmallMachine(std::uint64_t physical) { Platform::overridePhysicalMemory(physical); }
    ~SmallMachine() { Platform::overridePhysicalMemory(std::nullopt); }
    SmallMachine(const SmallMachine&) = delete;
    SmallMachine& operator=(const SmallMachine&) = delete;
};

// Fills t with strings of a million bytes, collecting the garbage of each
// (so that the state holds what t holds), until the count or a failure;
// then lets go of t and fails with the strings it held and the failure:
// "<held> not enough memory", or "<count> done".
std::string hoarder(int count)
{
    return "t = {} local ok, failure = pcall(function() for i = 1, " + std::to_string(count) +
           " do t[i] = string.rep('x', 1e6) .. i collectgarbage() end end) "
           "local held = #t t = nil collectgarbage() error(held .. ' ' .. (ok and 'done' or failure), 0)";
}

// The strings of a million bytes a failure of hoarder says were held; -1
// when it did not run out of memory.
int heldAtFailure(const std::string& failure)
{
    const std::size_t space = failure.find(' ');
    if (space == std::string::npos || failure.substr(space + 1) != "not enough memory")
        return -1;
    return std::stoi(failure.substr(0, space));
}

// Where the machine has memory to spare, the states of the process, of both
// engines together, still hold no more than the scripts' share: a script
// that keeps taking memory fails with "not enough memory" once it holds
// about the share, and sooner by what a state of the other engine holds;
// the next runs work. The states are asked a step at a time, and a state
// that gave memory back stays cleared for up to a step more than it holds,
// so the figures hold within steps.
TEST_P(LuaMemory, AScriptThatKeepsTakingMemoryFailsAtTheScriptsShareOfTheMachineAndTheNextRunWorks)
{
    constexpr double kShare = 512.0 * kMiB;
    constexpr double kStep = Platform::kCheckedBlockBytes;
    constexpr double kStringBytes = 1e6;
    constexpr int kOtherHolds = 300;
    const std::string otherName = GetParam() == "lua" ? "luaJIT" : "lua";
    Plugin::LuaBase& otherEngine = static_cast<Plugin::LuaBase&>(*service.findScriptPlugin(otherName.c_str()));
    ScriptTest::ScriptProbe other(L"他のエンジン");
    other.setScriptText({other.name, ""}, {}, nullptr, otherName.c_str());
    const auto runOther = [&](const std::string& script) {
        return ScriptTest::failureOf(
            [&] { otherEngine.createEffectInstance(other, &render)->executeEffect(script); });
    };
    SmallMachine machine(static_cast<std::uint64_t>(2 * kShare));
    for (const bool restricted : {false, true}) {
        SCOPED_TRACE(restricted ? "script control" : "pooled state");
        Effect::EffectBase& owner = restricted ? control : effect;
        // Alone, beside the idle pooled states.
        const double alone = heldAtFailure(run(hoarder(700), owner)) * kStringBytes;
        EXPECT_GT(alone, kShare - 2 * kStep) << alone / kStringBytes;
        EXPECT_LE(alone, kShare + kStep) << alone / kStringBytes;
        EXPECT_EQ(engine().getDepth(), 0);
        EXPECT_EQ(run("error(tostring(6 * 7), 0)", owner), "42");

        // Beside a pooled state of the other engine that holds strings.
        ASSERT_EQ(runOther("t = {} for i = 1, " + std::to_string(kOtherHolds) +
                           " do t[i] = string.rep('y', 1e6) .. i collectgarbage() end error(tostring(#t), 0)"),
                  std::to_string(kOtherHolds));
        const double beside = heldAtFailure(run(hoarder(700), owner)) * kStringBytes;
        EXPECT_GT(beside, 0) << "the script did not run out of memory";
        EXPECT_NEAR(alone - beside, kOtherHolds * kStringBytes, 2 * kStep)
            << alone / kStringBytes << " held alone, " << beside / kStringBytes << " beside";
        EXPECT_EQ(runOther("error(tostring(#t), 0)"), std::to_string(kOtherHolds));
        EXPECT_EQ(runOther("t = nil collectgarbage() error('let go', 0)"), "let go");
        EXPECT_EQ(run("error(tostring(6 * 7), 0)", owner), "42");
    }
}

} // namespace LuaMemoryCases
