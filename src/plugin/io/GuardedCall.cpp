#include "plugin/io/GuardedCall.h"

#include "system/Log.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <type_traits>

#include <dlfcn.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

namespace Plugin {

namespace {

constexpr int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kInterruptSignal = SIGURG;
// How often a thread interrupter sends the signal again: a signal that came
// at a moment the handler could do nothing with is followed by another.
constexpr long kInterruptPeriodNanoseconds = 10'000'000;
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

std::atomic<InterruptHandler> interruptHandler{nullptr};

void onInterrupt(int, siginfo_t* info, void* context)
{
    // The interrupted code may look at errno right after this returns.
    const int savedErrno = errno;
    const InterruptHandler handler = interruptHandler.load();
    void* address = instructionAddress(context, info);
    GuardFrame* frame = currentFrame;
    if (handler != nullptr && handler(address) && frame != nullptr) {
        System::captureFault(*frame->record, address, kInterruptCode);
        currentFrame = frame->outer;
        errno = savedErrno;
        siglongjmp(frame->buffer, 1);
    }
    errno = savedErrno;
}

void installHandlers()
{
    for (std::size_t index = 0; index < kSignalCount; ++index) {
        struct sigaction action {};
        action.sa_sigaction = &onFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        // A fault's report is not cut short by an interrupt.
        sigaddset(&action.sa_mask, kInterruptSignal);
        ::sigaction(kGuardedSignals[index], &action, &previousActions[index]);
    }
}

std::once_flag handlersInstalled;

void installInterruptAction()
{
    struct sigaction action {};
    action.sa_sigaction = &onInterrupt;
    // System calls the signal breaks into go on where the platform can.
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(kInterruptSignal, &action, nullptr);
}

std::once_flag interruptActionInstalled;

} // namespace

void setInterruptHandler(InterruptHandler handler)
{
    interruptHandler.store(handler);
    std::call_once(interruptActionInstalled, &installInterruptAction);
}

bool isGeneratedCode(const void* address)
{
    if (address == nullptr)
        return false;
    Dl_info info{};
    return ::dladdr(address, &info) == 0;
}

std::int32_t currentThreadId()
{
    thread_local const pid_t id = ::gettid();
    return static_cast<std::int32_t>(id);
}

static_assert(std::is_same_v<timer_t, void*>, "a timer is kept as a pointer");

ThreadInterrupter::ThreadInterrupter(std::int32_t threadId)
{
    std::call_once(interruptActionInstalled, &installInterruptAction);
    struct sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = kInterruptSignal;
    event._sigev_un._tid = static_cast<pid_t>(threadId);
    timer_t timer{};
    const char* failed = "timer_create";
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer) == 0) {
        struct itimerspec period {};
        period.it_value.tv_nsec = 1; // at once
        period.it_interval.tv_nsec = kInterruptPeriodNanoseconds;
        if (::timer_settime(timer, 0, &period, nullptr) == 0) {
            timer_ = timer;
            timerMade_ = true;
            return;
        }
        failed = "timer_settime";
        const int error = errno;
        ::timer_delete(timer);
        errno = error;
    }
    System::Log::error("Plugin::ThreadInterrupter::ThreadInterrupter", "%s() failed. (%s)", failed,
                       std::strerror(errno));
    ::tgkill(::getpid(), static_cast<pid_t>(threadId), kInterruptSignal);
}

ThreadInterrupter::~ThreadInterrupter()
{
    if (timerMade_)
        ::timer_delete(static_cast<timer_t>(timer_));
}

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
