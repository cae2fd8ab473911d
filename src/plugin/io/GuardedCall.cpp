#include "plugin/io/GuardedCall.h"

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>

#include <signal.h>
#include <ucontext.h>

namespace Plugin {

namespace {

constexpr int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr std::size_t kSignalCount = sizeof(kGuardedSignals) / sizeof(kGuardedSignals[0]);

// The actions in place before the guard's handlers, given back to a signal
// that arrives outside every armed guard.
struct sigaction previousActions[kSignalCount];

struct GuardFrame {
    sigjmp_buf buffer;
    System::FaultRecord* record = nullptr;
    GuardFrame* outer = nullptr;
};

// The innermost armed guard of this thread, or null.
thread_local GuardFrame* currentFrame = nullptr;

// The alternate signal stack of this thread, made on its first guarded call,
// so that a fault caused by an overflowing stack can still be handled.
class AlternateStack {
public:
    void ensure()
    {
        if (installed_)
            return;
        installed_ = true;
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0)
            return; // the thread has one already (a sanitizer's, or its owner's)
        constexpr std::size_t kSize = 64 * 1024;
        memory_ = std::make_unique<char[]>(kSize);
        stack_t stack{};
        stack.ss_sp = memory_.get();
        stack.ss_size = kSize;
        if (::sigaltstack(&stack, nullptr) != 0)
            memory_.reset();
    }
    ~AlternateStack()
    {
        if (!memory_)
            return;
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        ::sigaltstack(&disable, nullptr);
    }

private:
    bool installed_ = false;
    std::unique_ptr<char[]> memory_;
};

thread_local AlternateStack alternateStack;

std::uint32_t faultCode(int signal, int code)
{
    switch (signal) {
    case SIGSEGV:
        return 0xC0000005u;
    case SIGBUS:
        return 0xC0000006u;
    case SIGILL:
        return code == ILL_PRVOPC ? 0xC0000096u : 0xC000001Du;
    case SIGFPE:
        switch (code) {
        case FPE_INTOVF:
            return 0xC0000095u;
        case FPE_FLTDIV:
            return 0xC000008Eu;
        case FPE_FLTOVF:
            return 0xC0000091u;
        case FPE_FLTUND:
            return 0xC0000093u;
        case FPE_FLTRES:
            return 0xC000008Fu;
        case FPE_FLTINV:
            return 0xC0000090u;
        default:
            return 0xC0000094u;
        }
    default:
        return 0;
    }
}

void* instructionAddress(void* context, siginfo_t* info)
{
    const auto* user = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    if (user != nullptr)
        return reinterpret_cast<void*>(user->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    if (user != nullptr)
        return reinterpret_cast<void*>(user->uc_mcontext.pc);
#endif
    return info != nullptr ? info->si_addr : nullptr;
}

std::size_t signalIndex(int signal)
{
    for (std::size_t index = 0; index < kSignalCount; ++index) {
        if (kGuardedSignals[index] == signal)
            return index;
    }
    return 0;
}

void onFault(int signal, siginfo_t* info, void* context)
{
    GuardFrame* frame = currentFrame;
    if (frame == nullptr) {
        // Not inside a plug-in call: the signal takes its previous course. A
        // fault returns to the faulting instruction, which faults again under
        // that action; a signal sent by kill or raise is sent once more.
        ::sigaction(signal, &previousActions[signalIndex(signal)], nullptr);
        if (info == nullptr || info->si_code <= 0)
            ::raise(signal);
        return;
    }
    // The fault is synchronous to this thread's plug-in call; the record is
    // filled here (dladdr reads the loader's list, which the plug-in does not
    // hold locked while it runs its own code) and the guard reports it.
    System::captureFault(*frame->record, instructionAddress(context, info),
                         faultCode(signal, info != nullptr ? info->si_code : 0));
    currentFrame = frame->outer;
    siglongjmp(frame->buffer, 1);
}

void installHandlers()
{
    for (std::size_t index = 0; index < kSignalCount; ++index) {
        struct sigaction action {};
        action.sa_sigaction = &onFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(kGuardedSignals[index], &action, &previousActions[index]);
    }
}

std::once_flag handlersInstalled;

} // namespace

void installFaultGuard()
{
    std::call_once(handlersInstalled, &installHandlers);
    alternateStack.ensure();
}

bool runGuarded(void (*body)(void* context), void* context, System::FaultRecord& record)
{
    installFaultGuard();
    GuardFrame frame;
    frame.record = &record;
    frame.outer = currentFrame;
    // The signal mask is saved too: the handler leaves with the fault's
    // signal blocked, and the jump unblocks it again.
    if (sigsetjmp(frame.buffer, 1) != 0)
        return false; // the handler has filled the record and disarmed this frame
    currentFrame = &frame;
    try {
        body(context);
    } catch (...) {
        currentFrame = frame.outer;
        System::captureFault(record, nullptr, kEscapedExceptionCode);
        return false;
    }
    currentFrame = frame.outer;
    return true;
}

} // namespace Plugin
