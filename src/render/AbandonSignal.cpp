/*
 * Carries the abandoning of a frame to the code working for it. Thread-local pointers name the
 * innermost Scope and its signal, and scopes link back through previous_, so they must end in
 * reverse order on the thread that made them. Setting, registering and unregistering share one
 * mutex, which keeps an interrupter from being called after it is destroyed.
 */
#include "render/AbandonSignal.h"

#include <algorithm>

namespace Render {

namespace {

// The innermost scope of this thread.
thread_local const AbandonSignal::Scope* currentScope = nullptr;
// Its signal, kept as a plain pointer too: a signal handler may read it.
thread_local AbandonSignal* currentSignal = nullptr;

} // namespace

void AbandonSignal::set()
{
    std::lock_guard lock(mutex_);
    // The flag changes under the lock, so an interrupter is either in the list already or sees the
    // flag when it registers; none is missed or called twice.
    if (set_.exchange(true, std::memory_order_acq_rel))
        return;
    for (Interrupter* interrupter : interrupters_)
        interrupter->interrupt_();
}

AbandonSignal::Interrupter::Interrupter(AbandonSignal& signal, std::function<void()> interrupt)
    : signal_(signal), interrupt_(std::move(interrupt))
{
    std::lock_guard lock(signal_.mutex_);
    signal_.interrupters_.push_back(this);
    if (signal_.isSet())
        interrupt_();
}

AbandonSignal::Interrupter::~Interrupter()
{
    std::lock_guard lock(signal_.mutex_);
    auto& list = signal_.interrupters_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

AbandonSignal* AbandonSignal::current()
{
    return currentSignal;
}

std::shared_ptr<AbandonSignal> AbandonSignal::currentShared()
{
    return currentScope ? currentScope->signal_ : nullptr;
}

AbandonSignal::Scope::Scope(std::shared_ptr<AbandonSignal> signal) : signal_(std::move(signal)), previous_(currentScope)
{
    currentScope = this;
    currentSignal = signal_.get();
}

AbandonSignal::Scope::~Scope()
{
    currentScope = previous_;
    currentSignal = previous_ ? previous_->signal_.get() : nullptr;
}

} // namespace Render
