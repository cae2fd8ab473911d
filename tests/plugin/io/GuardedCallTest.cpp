// The fault guard: faults inside a guarded call become the structured
// exception with the code map and the module; faults elsewhere still end the
// process; a thread interrupter leaves a guarded call when the interrupt
// handler asks for it. Skipped under AddressSanitizer and ThreadSanitizer,
// whose own signal handling comes first.
#include "plugin/io/GuardedCall.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VOMIRA_GUARD_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VOMIRA_GUARD_UNDER_SANITIZER 1
#endif
#endif

#ifdef VOMIRA_GUARD_UNDER_SANITIZER
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "the sanitizer handles these signals itself"
#else
#define SKIP_UNDER_SANITIZER() (void)0
#endif

namespace {

// The faults are the point of these helpers: the undefined-behaviour checks
// are left out of them, or that sanitizer would report the store or the
// division and end the test before the fault reaches the guard.
__attribute__((noinline, no_sanitize("undefined"))) int writeThroughNull(volatile int* target)
{
    *target = 1;
    return 0;
}

__attribute__((noinline, no_sanitize("undefined"))) int divide(int a, int b)
{
    volatile int dividend = a;
    volatile int divisor = b;
    return dividend / divisor;
}

TEST(GuardedCall, NormalCallsPassTheirResult)
{
    EXPECT_EQ(Plugin::guardedCall([] { return 42; }, "call", "Place", nullptr), 42);
    int touched = 0;
    Plugin::guardedCall([&] { touched = 1; }, "call", "Place", nullptr);
    EXPECT_EQ(touched, 1);
}

TEST(GuardedCall, FaultsBecomeStructuredExceptionsWithTheirCodes)
{
    SKIP_UNDER_SANITIZER();
    struct Case {
        const char* name;
        int (*fault)();
        const char* code;
    };
    const Case cases[] = {
        {"segv", [] { return writeThroughNull(nullptr); }, "0xC0000005"},
        {"divide", [] { return divide(1, 0); }, "0xC0000094"},
        {"ill",
         [] {
             __builtin_trap();
             return 0;
         },
         "0xC000001D"},
    };
    for (const Case& c : cases) {
        TestSupport::LogCapture log;
        const std::wstring plugin = L"/p/x.vof2";
        std::string text;
        try {
            Plugin::guardedCall(c.fault, "proc", "Plugin::Test::run", &plugin);
            ADD_FAILURE() << c.name << " did not fault";
        } catch (const std::runtime_error& error) {
            text = error.what();
        }
        // The address is the faulting instruction inside this test program.
        const std::regex expected(
            std::string("proc\\(\\) structured exception\n\n\\[Note\\]\nCode: ") + c.code +
            "\nAddress 0x[0-9A-F]{16}\nModule: test_plugin_io\n\n\\[Place\\]\nPlugin::Test::run\\(\\)"
            "\n\n\\[Plugin\\]\n/p/x.vof2");
        EXPECT_TRUE(std::regex_match(text, expected)) << c.name << ": " << text;
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0].function, "Exception");
        EXPECT_TRUE(std::regex_match(
            lines[0].message, std::regex(std::string("proc\\(\\) structured exception in Plugin::Test::run\\(\\) "
                                                     "\\[Code: ") +
                                         c.code +
                                         " Address: 0x[0-9A-F]{16} Module: test_plugin_io "
                                         "Plugin: /p/x.vof2\\]")))
            << lines[0].message;
    }
}

TEST(GuardedCall, EscapingExceptionsAndNestedGuards)
{
    SKIP_UNDER_SANITIZER();
    TestSupport::LogCapture log;
    // A C++ exception escaping the call is reported like a fault.
    try {
        Plugin::guardedCall([]() -> int { throw 5; }, "proc", "Place", nullptr);
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Code: 0xE06D7363\nAddress 0x0000000000000000\nModule: unknown"),
                  std::string::npos)
            << error.what();
    }
    // A fault in an inner guard is the inner guard's; the outer call goes on.
    const int result = Plugin::guardedCall(
        [] {
            try {
                Plugin::guardedCall([] { return writeThroughNull(nullptr); }, "inner", "Place", nullptr);
            } catch (const std::runtime_error&) {
                return 7;
            }
            return 0;
        },
        "outer", "Place", nullptr);
    EXPECT_EQ(result, 7);
    // And the guard still works after all that.
    EXPECT_THROW(Plugin::guardedCall([] { return writeThroughNull(nullptr); }, "again", "Place", nullptr),
                 std::runtime_error);
}

TEST(GuardedCall, EachThreadHasItsOwnGuard)
{
    SKIP_UNDER_SANITIZER();
    TestSupport::LogCapture log;
    std::string caught[2];
    std::thread threads[2];
    for (int index = 0; index < 2; ++index) {
        threads[index] = std::thread([&caught, index] {
            for (int round = 0; round < 50; ++round) {
                try {
                    Plugin::guardedCall([] { return writeThroughNull(nullptr); }, "proc", "Place", nullptr);
                } catch (const std::runtime_error& error) {
                    caught[index] = error.what();
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const auto& text : caught)
        EXPECT_NE(text.find("Code: 0xC0000005"), std::string::npos);
}

// The interrupt handler of the next test: counts its calls while the
// guarded call spins and leaves it at the third, which only a signal sent
// again reaches.
std::atomic<int> interruptCalls{0};
std::atomic<bool> spinning{false};

bool leaveAtTheThirdInterrupt(void*)
{
    return spinning.load() && interruptCalls.fetch_add(1) + 1 >= 3;
}

TEST(GuardedCall, AThreadInterrupterLeavesTheGuardedCallOnceTheHandlerSaysSo)
{
    SKIP_UNDER_SANITIZER();
    Plugin::setInterruptHandler(&leaveAtTheThirdInterrupt);
    std::atomic<std::int32_t> threadId{0};
    std::promise<std::pair<bool, std::uint32_t>> outcome;
    auto left = outcome.get_future();
    std::thread worker([&] {
        threadId = Plugin::currentThreadId();
        System::FaultRecord record;
        const bool returned = Plugin::runGuarded(
            [](void*) {
                spinning = true;
                // Only an interrupt ends it: nothing ever sets the flag.
                static std::atomic<bool> never{false};
                while (!never.load()) {}
            },
            nullptr, record);
        spinning = false;
        outcome.set_value({returned, record.code});
    });
    while (!spinning.load()) {}
    {
        Plugin::ThreadInterrupter interrupter(threadId.load());
        if (left.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
            ADD_FAILURE() << "the guarded call was never left";
            std::abort(); // the thread still spins
        }
    }
    worker.join();
    const auto [returned, code] = left.get();
    EXPECT_FALSE(returned);
    EXPECT_EQ(code, Plugin::kInterruptCode);
    EXPECT_GE(interruptCalls.load(), 3);
    Plugin::setInterruptHandler(nullptr);
}

TEST(GuardedCallDeathTest, FaultsOutsideAGuardStillEndTheProcess)
{
    SKIP_UNDER_SANITIZER();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Plugin::installFaultGuard();
            Plugin::guardedCall([] { return 1; }, "warm", "Place", nullptr);
            writeThroughNull(nullptr);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EXIT(
        {
            Plugin::installFaultGuard();
            std::raise(SIGFPE);
        },
        ::testing::KilledBySignal(SIGFPE), "");
}

} // namespace
