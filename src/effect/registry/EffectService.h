#pragma once

// The effect registry: every built-in effect and movement, alias, script and
// filter plug-in by its untranslated display name, creatable by name. So far
// the registry stands in the start-up order, after the cache service and
// before the undo service, and holds the prototypes of the built-in filters
// that the transition wipes use ("ぼかし", "扇クリッピング",
// "斜めクリッピング"); the other definitions follow with the effects.
//
// One registry exists at a time; while it does, current() reaches it.

#include "effect/EffectBase.h"
#include "system/Exception.h"

#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>

namespace Effect {

class EffectService {
public:
    // Builds the registry and registers the built-in effects. Throws when a
    // registry exists already.
    EffectService();
    ~EffectService();
    EffectService(const EffectService&) = delete;
    EffectService& operator=(const EffectService&) = delete;

    // The registry that exists now, or null.
    static EffectService* current();

    // The registered prototype of the effect with the untranslated display
    // name, or null.
    EffectBase* findPrototype(const std::wstring& name) const;

    // The registered prototype of the effect named T::kName, as a T; the
    // registry keeps it. Throws "default effect not found" (note: T's class
    // name) when no registry exists, the name is not registered or its
    // prototype is not a T.
    template <typename T>
    static T* getDefaultEffect()
    {
        EffectService* service = current();
        T* prototype = service ? dynamic_cast<T*>(service->findPrototype(T::kName)) : nullptr;
        if (!prototype)
            throw System::makeException("Effect::EffectService::getDefaultEffect", "default effect not found",
                                        className(typeid(T)).c_str());
        return prototype;
    }

private:
    // The readable qualified name of the class ("Effect::BokashiFilter").
    static std::string className(const std::type_info& type);
    void registerPrototype(std::unique_ptr<EffectBase> prototype);

    std::unordered_map<std::wstring, std::unique_ptr<EffectBase>> prototypes_;
};

} // namespace Effect
