#include "effect/registry/EffectService.h"

#include "effect/filter/AngleClipFilter.h"
#include "effect/filter/BokashiFilter.h"
#include "effect/filter/LineClipFilter.h"

#include <cxxabi.h>
#include <atomic>
#include <cstdlib>

namespace Effect {

namespace {

std::atomic<EffectService*> currentService{nullptr};

} // namespace

EffectService::EffectService()
{
    EffectService* expected = nullptr;
    if (!currentService.compare_exchange_strong(expected, this))
        throw System::makeException("Effect::EffectService::EffectService", "effect service already exists", nullptr);
    try {
        registerPrototype(std::make_unique<BokashiFilter>());
        registerPrototype(std::make_unique<AngleClipFilter>());
        registerPrototype(std::make_unique<LineClipFilter>());
    } catch (...) {
        currentService.store(nullptr);
        throw;
    }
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

EffectBase* EffectService::findPrototype(const std::wstring& name) const
{
    auto found = prototypes_.find(name);
    return found == prototypes_.end() ? nullptr : found->second.get();
}

std::string EffectService::className(const std::type_info& type)
{
    int status = 0;
    char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && readable) ? readable : type.name();
    std::free(readable);
    return name;
}

void EffectService::registerPrototype(std::unique_ptr<EffectBase> prototype)
{
    std::wstring name = prototype->name;
    prototypes_.emplace(std::move(name), std::move(prototype));
}

} // namespace Effect
