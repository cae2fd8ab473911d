#include "effect/registry/EffectService.h"

#include "effect/filter/AngleClipFilter.h"
#include "effect/filter/BokashiFilter.h"
#include "effect/filter/LineClipFilter.h"

#include "system/StringHelper.h"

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
        registerPrototype(std::make_shared<BokashiFilter>());
        registerPrototype(std::make_shared<AngleClipFilter>());
        registerPrototype(std::make_shared<LineClipFilter>());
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
    auto found = effects_.find(name);
    return found == effects_.end() ? nullptr : found->second.prototype.get();
}

EffectDefine& EffectService::findEffect(const std::wstring& name)
{
    auto found = effects_.find(name);
    if (found == effects_.end())
        throw System::makeException("Effect::EffectService::findEffect", "not found effect.",
                                    System::toUtf8String(name).c_str());
    return found->second;
}

std::shared_ptr<EffectBase> EffectService::createEffect(const std::wstring& name)
{
    auto found = effects_.find(name);
    return found == effects_.end() ? nullptr : found->second.createEffect();
}

EffectDefine& EffectService::getOutputEffect(const EffectDefine& input)
{
    switch (input.getMedia()) {
    case EffectMedia::VideoAudio:
        return findEffect(L"映像再生");
    case EffectMedia::Video:
        return findEffect(std::wstring_view(input.getName()) == L"フレームバッファ" ? L"基本出力" : L"標準描画");
    case EffectMedia::Audio:
        return findEffect(L"音声再生");
    default:
        throw System::makeException("Effect::EffectService::getOutputEffect", "invalid input effect type.", nullptr);
    }
}

std::string EffectService::className(const std::type_info& type)
{
    int status = 0;
    char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && readable) ? readable : type.name();
    std::free(readable);
    return name;
}

bool EffectService::registerPrototype(std::shared_ptr<EffectBase> prototype)
{
    std::wstring name = prototype->name;
    return effects_.emplace(std::move(name), EffectDefine(std::move(prototype))).second;
}

} // namespace Effect
