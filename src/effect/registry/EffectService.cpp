#include "effect/registry/EffectService.h"

#include "system/Exception.h"

#include <atomic>

namespace Effect {

namespace {

std::atomic<EffectService*> currentService{nullptr};

} // namespace

EffectService::EffectService()
{
    EffectService* expected = nullptr;
    if (!currentService.compare_exchange_strong(expected, this))
        throw System::makeException("Effect::EffectService::EffectService", "effect service already exists", nullptr);
}

EffectService::~EffectService()
{
    EffectService* expected = this;
    currentService.compare_exchange_strong(expected, nullptr);
}

EffectService* EffectService::current()
{
    return currentService.load();
}

} // namespace Effect
