#pragma once

// The fault guard around every call into a plug-in library. A plug-in runs
// foreign code inside the editor; a crash inside it must become an error
// report, not a lost session. guardedCall runs one call with a per-thread
// jump buffer armed; the SIGSEGV, SIGBUS, SIGFPE and SIGILL handlers (on an
// alternate signal stack) jump back to it when the fault happens inside the
// armed call, and the guard throws the program's structured-exception report.
//
// Fault codes follow the codes the reports have always shown:
//   SIGSEGV                      0xC0000005 (access violation)
//   SIGBUS                       0xC0000006 (in-page error)
//   SIGILL                       0xC000001D (illegal instruction), 0xC0000096 for a privileged one
//   SIGFPE integer divide        0xC0000094, integer overflow 0xC0000095
//   SIGFPE float divide          0xC000008E, overflow 0xC0000091, underflow 0xC0000093,
//                                inexact 0xC000008F, invalid 0xC0000090
//   C++ exception escaping       0xE06D7363 (address 0, module "unknown")
// The address is that of the faulting instruction; the module is the shared
// object holding it ("unknown" outside every module).
//
// Outside an armed guard the handlers give the signal back to its previous
// action (the default one ends the process), so faults in the editor's own
// code still end it as before.
//
// Limits: a jump out of the plug-in skips whatever the plug-in would have
// done after the fault: locks it held stay held, memory it allocated is lost,
// and destructors of C++ frames between the guard and the fault do not run.
// The plug-in's own state may be broken afterwards; the editor only promises
// to survive the fault and report it. A fault while the signal's stack is
// exhausted, or a plug-in that installs its own handlers for these signals,
// is out of the guard's reach. Under AddressSanitizer or ThreadSanitizer the
// sanitizer's own handling of these signals comes first.

#include "system/Exception.h"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace Plugin {

// The code of a C++ exception that escaped a plug-in call.
inline constexpr std::uint32_t kEscapedExceptionCode = 0xE06D7363u;

// Runs body(context) with the guard armed on this thread. Returns true after a
// normal return; false after a fault (or an escaping C++ exception), with
// record filled. Guards nest: a guarded call made from inside another one
// (a host callback) arms its own buffer and gives the outer one back after.
bool runGuarded(void (*body)(void* context), void* context, System::FaultRecord& record);

// Installs the signal handlers now (the first guarded call does it otherwise).
void installFaultGuard();

// Interrupting a guarded call from another thread. A ThreadInterrupter sends
// one thread the interrupt signal (SIGURG: nothing else here uses it, and
// its default action ignores it) at once and then every 10 ms until it is
// destroyed. On that thread the handler set with setInterruptHandler runs
// inside the signal handler, so it may only do what is safe there; it gets
// the interrupted instruction's address and returns true to leave the
// thread's innermost armed guard: that guarded call then ends as a fault
// with kInterruptCode (runGuarded returns false). Leaving skips what the
// call was doing, as a fault does, so a handler asks for it only where what
// is skipped holds nothing that anybody else needs.
inline constexpr std::uint32_t kInterruptCode = 0xC000013Au;

using InterruptHandler = bool (*)(void* instructionAddress);
// Installs the handler (one for the process) and the signal's action.
void setInterruptHandler(InterruptHandler handler);

// Whether the address lies outside every loaded module: code made while the
// program runs (a just-in-time compiler's). Usable in the interrupt handler,
// as the fault handler's own look-up of the module is.
bool isGeneratedCode(const void* address);

// The kernel's id of the calling thread, for a ThreadInterrupter made on
// another thread.
std::int32_t currentThreadId();

class ThreadInterrupter {
public:
    // Starts interrupting the thread of that id. When no timer can be made
    // the thread is interrupted once (and the failure logged).
    explicit ThreadInterrupter(std::int32_t threadId);
    // No signal is sent after this returns (one sent just before may still
    // arrive).
    ~ThreadInterrupter();
    ThreadInterrupter(const ThreadInterrupter&) = delete;
    ThreadInterrupter& operator=(const ThreadInterrupter&) = delete;

private:
    void* timer_ = nullptr;
    bool timerMade_ = false;
};

// Runs one call into a plug-in and returns its result. called and place name
// the call and the host operation in the report; pluginName (null: none, as
// for "UninitializePlugin") names the plug-in. A fault throws the program's
// structured exception, built (and logged) with those texts.
template <typename Callable>
auto guardedCall(Callable&& callable, const char* called, const char* place, const std::wstring* pluginName)
    -> std::invoke_result_t<Callable&>
{
    using Result = std::invoke_result_t<Callable&>;
    struct Context {
        std::remove_reference_t<Callable>* callable;
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
    } context{&callable};

    const auto body = [](void* opaque) {
        auto* state = static_cast<Context*>(opaque);
        if constexpr (std::is_void_v<Result>) {
            (*state->callable)();
            state->result = true;
        } else {
            state->result.emplace((*state->callable)());
        }
    };

    System::FaultRecord record;
    if (!runGuarded(body, &context, record)) {
        if (pluginName != nullptr)
            throw System::makePluginStructuredException(called, place, record, *pluginName);
        throw System::makeStructuredException(called, place, record);
    }
    if constexpr (!std::is_void_v<Result>)
        return std::move(*context.result);
}

} // namespace Plugin
