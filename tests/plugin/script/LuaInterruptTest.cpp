// Script runs for a frame that is abandoned, on the two real Lua engines: a
// script that never ends (an empty loop that LuaJIT compiles, a loop that
// catches the interrupt with pcall, a loop that allocates, a loop that calls
// a host function, a movement) is interrupted once the frame's abandon
// signal is set, fails with "script run interrupted." like any failed run,
// and leaves the engine able to run the next script. A run for a frame that
// was abandoned before it started runs nothing; a long run for a frame that
// is still wanted runs to its end. Skipped under AddressSanitizer and
// ThreadSanitizer, which handle signals themselves (the thread sanitizer
// holds a signal back until the thread calls into the C library, which a
// compiled loop never does).

#include "plugin/script/LuaInstance.h"
#include "plugin/script/ScriptService.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemNumber.h"
#include "effect/ScriptEffect.h"
#include "effect/ScriptMovement.h"
#include "effect/SectionPosition.h"
#include "render/AbandonSignal.h"
#include "render/RenderObject.h"
#include "system/Log.h"

#include "EngineRunFixture.h"

#include "support/LogCapture.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "the sanitizer handles signals itself"
#else
#define SKIP_UNDER_SANITIZER() (void)0
#endif

// Named: the suite is built as one unit with its other files.
namespace LuaInterruptCases {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::StartsWith;

// A run that is not interrupted never ends: the limit only turns that hang
// into a failure, and a busy machine gets all the time it needs.
constexpr auto kRunLimit = 120s;

bool logged(const TestSupport::LogCapture& log, const System::Log::Type& type, const std::string& start)
{
    for (const auto& line : log.lines())
        if (line.type == &type && line.message.rfind(start, 0) == 0)
            return true;
    return false;
}

class LuaInterrupt : public ScriptTest::EngineRuns {
protected:
    LuaInterrupt() : EngineRuns(L"ループ") {}

    // Starts work on another thread with the frame's signal current, waits
    // until the log shows its script running (the SCRIPT line "spinning"),
    // abandons the frame and waits for the work to end.
    template <typename Work>
    auto abandonWhileRunning(TestSupport::LogCapture& log, Work work)
    {
        auto signal = std::make_shared<Render::AbandonSignal>();
        auto done = std::async(std::launch::async, [signal, &work] {
            const Render::AbandonSignal::Scope current(signal);
            return work();
        });
        const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
        while (!logged(log, System::Log::Type::script, "spinning") && std::chrono::steady_clock::now() < deadline &&
               done.wait_for(1ms) != std::future_status::ready) {}
        EXPECT_TRUE(logged(log, System::Log::Type::script, "spinning")) << "the script never ran";
        signal->set();
        if (done.wait_for(kRunLimit) != std::future_status::ready) {
            ADD_FAILURE() << "the run of an abandoned frame did not end";
            std::abort(); // the run still spins on its thread
        }
        return done.get();
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, LuaInterrupt, testing::Values("lua", "luaJIT"));

TEST_P(LuaInterrupt, AnAbandonedFrameEndsAScriptThatNeverEnds)
{
    SKIP_UNDER_SANITIZER();
    struct Case {
        const char* name;
        const char* script;
        bool restricted;
    };
    const Case cases[] = {
        {"empty loop", "debug_print('spinning') while true do end", false},
        {"empty loop, script control", "debug_print('spinning') while true do end", true},
        {"loop catching the interrupt",
         "debug_print('spinning') while true do pcall(function() while true do end end) end", false},
        {"loop that allocates",
         "debug_print('spinning') local t = {} local n = 0 "
         "while true do n = n % 4096 + 1 t[n] = {n} end",
         false},
        {"loop calling a host function", "debug_print('spinning') while true do mes('') end", true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        TestSupport::LogCapture log;
        const std::string text =
            abandonWhileRunning(log, [&] { return run(each.script, each.restricted ? control : effect); });
        EXPECT_THAT(text, StartsWith(Plugin::LuaInstance::kInterruptedText));
        EXPECT_THAT(text, HasSubstr("Plugin::LuaInstance::executeEffect"));
        EXPECT_TRUE(logged(log, System::Log::Type::error, Plugin::LuaInstance::kInterruptedText));
        EXPECT_EQ(engine().getDepth(), 0);
        // The engine runs the next script, for a frame that is wanted.
        EXPECT_EQ(run("error(tostring(6 * 7), 0)", effect), "42");
        EXPECT_EQ(run("error(tostring(6 * 7), 0)", control), "42");
    }
}

TEST_P(LuaInterrupt, AMovementScriptOfAnAbandonedFrameEndsAndIsLogged)
{
    SKIP_UNDER_SANITIZER();
    Effect::EffectItem::ItemList items;
    Effect::EffectItemNumber item(items, L"X", 0, 0, 100, 1);
    Effect::SectionPosition position;
    Effect::ScriptMovement movement(L"move", "debug_print('spinning') while true do end return 1");
    movement.engineName = GetParam();
    TestSupport::LogCapture log;
    const double value = abandonWhileRunning(log, [&] { return movement.getValue(item, position, render); });
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(logged(log, System::Log::Type::warning,
                       std::string("script exception: ") + Plugin::LuaInstance::kInterruptedText));
    EXPECT_EQ(engine().getDepth(), 0);
}

TEST_P(LuaInterrupt, AFrameAbandonedBeforeTheRunStartsRunsNoScript)
{
    auto signal = std::make_shared<Render::AbandonSignal>();
    signal->set();
    {
        const Render::AbandonSignal::Scope current(signal);
        EXPECT_THAT(run("started = 1", effect), StartsWith(Plugin::LuaInstance::kInterruptedText));
    }
    EXPECT_EQ(run("error(tostring(started), 0)", effect), "nil");
    EXPECT_EQ(engine().getDepth(), 0);
}

TEST_P(LuaInterrupt, ALongScriptOfAWantedFrameRunsToItsEnd)
{
    // Far longer than the interrupt period, with a signal current that is
    // never set: nothing cuts the run short.
    auto signal = std::make_shared<Render::AbandonSignal>();
    const Render::AbandonSignal::Scope current(signal);
    const std::string script =
        "local s = 0 for i = 1, 20000000 do s = (s + i % 7) % 1000003 end "
        "error(string.format('%d', s), 0)";
    std::int64_t expected = 0;
    for (std::int64_t i = 1; i <= 20000000; ++i)
        expected = (expected + i % 7) % 1000003;
    EXPECT_EQ(run(script, effect), std::to_string(expected));
    EXPECT_EQ(run(script, control), std::to_string(expected));
}

} // namespace LuaInterruptCases
