#pragma once

// Whether the frame a render task works for is still wanted. Each frame a
// render worker takes gets one signal; the worker sets it when the frame is
// abandoned (the editor ends, the project it renders is replaced), and the
// work done for the frame asks it: the layer walk stops queuing objects,
// object tasks not started yet draw nothing, an object being drawn stops
// between the effects of its chain and between the pieces of its long GPU
// work, the frame's callback is not called, and a script run for the frame
// is stopped through the interrupter it registered and fails.
//
// The worker makes the signal current on each thread while that thread
// works for the frame (Scope), so code deep inside (a script run, a nested
// walk, the chain of one object, the pieces of a long GPU pass) finds it
// with current() without being handed it. Outside frame work there is none:
// such work is never abandoned.
//
// Each signal carries the kind of its frame (AbandonKind): a wait abandons
// only the frames of the kinds its waiter no longer wants, so a stop or an
// edit never takes an export's or a copy's frame away.

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

namespace Render {

// Whom a frame is rendered for, as the abandoning tells them apart.
enum class AbandonKind : std::uint32_t {
    // The edit preview (and work for nobody in particular).
    Preview = 1,
    Playback = 2,
    // A file export (its pre-input work included).
    Export = 4,
    // A copy of the cursor frame to the clipboard.
    Capture = 8,
};

// A set of kinds.
class AbandonKinds {
public:
    constexpr AbandonKinds(std::initializer_list<AbandonKind> kinds)
    {
        for (const AbandonKind kind : kinds)
            bits_ |= static_cast<std::uint32_t>(kind);
    }
    static constexpr AbandonKinds all()
    {
        return {AbandonKind::Preview, AbandonKind::Playback, AbandonKind::Export, AbandonKind::Capture};
    }
    constexpr bool contains(AbandonKind kind) const { return (bits_ & static_cast<std::uint32_t>(kind)) != 0; }

private:
    std::uint32_t bits_ = 0;
};

class AbandonSignal {
public:
    explicit AbandonSignal(AbandonKind kind = AbandonKind::Preview) : kind_(kind) {}
    AbandonSignal(const AbandonSignal&) = delete;
    AbandonSignal& operator=(const AbandonSignal&) = delete;

    AbandonKind getKind() const { return kind_; }
    // The kind of the frame this thread works for now; Preview outside
    // frame work.
    static AbandonKind currentKind()
    {
        const AbandonSignal* signal = current();
        return signal ? signal->kind_ : AbandonKind::Preview;
    }

    // Lock-free: may be asked from a signal handler.
    bool isSet() const { return set_.load(std::memory_order_acquire); }
    // Sets the signal and calls each interrupter registered now, once, on
    // this thread. Setting it again does nothing more.
    void set();

    // Work for the frame that only something from outside can stop (a
    // running script) registers one for as long as it runs: interrupt is
    // called once when the signal is set, on the thread that sets it (at
    // once, on this thread, when it is set already). interrupt must not
    // throw, nor register or unregister on the same signal.
    class Interrupter {
    public:
        Interrupter(AbandonSignal& signal, std::function<void()> interrupt);
        // Once it returns, interrupt neither runs nor will.
        ~Interrupter();
        Interrupter(const Interrupter&) = delete;
        Interrupter& operator=(const Interrupter&) = delete;

    private:
        friend class AbandonSignal;
        AbandonSignal& signal_;
        std::function<void()> interrupt_;
    };

    // The signal of the frame this thread works for now, or null.
    static AbandonSignal* current();
    // Whether the frame this thread works for has been abandoned; false
    // outside frame work. Lock-free: long work asks it between its steps.
    static bool isCurrentSet()
    {
        const AbandonSignal* signal = current();
        return signal && signal->isSet();
    }
    static std::shared_ptr<AbandonSignal> currentShared();

    // Makes a signal (null: none) this thread's current one while it lives,
    // then the one before it again.
    class Scope {
    public:
        explicit Scope(std::shared_ptr<AbandonSignal> signal);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        friend class AbandonSignal;
        std::shared_ptr<AbandonSignal> signal_;
        const Scope* previous_;
    };

private:
    const AbandonKind kind_;
    std::atomic<bool> set_{false};
    std::mutex mutex_; // guards interrupters_ and the calls of interrupt
    std::vector<Interrupter*> interrupters_;
};

} // namespace Render
