#pragma once

// The effect registry: every built-in effect and movement, alias, script and
// filter plug-in by its untranslated display name, creatable by name. So far
// the registry stands in the start-up order, after the cache service and
// before the undo service, and holds the prototypes of the built-in filters
// that the transition wipes use ("ぼかし", "扇クリッピング",
// "斜めクリッピング") with their definitions, found by name, and makes new
// effects from them; the other definitions follow with the effects.
//
// One registry exists at a time; while it does, current() reaches it.

#include "effect/EffectBase.h"
#include "effect/registry/EffectDefine.h"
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

    // The definition of the effect with the untranslated display name.
    // Throws "not found effect." with the name as note when it is absent.
    EffectDefine& findEffect(const std::wstring& name);
    // A new instance of the named effect (initial item values, the
    // prototype's resources shared); empty when the name is not registered.
    std::shared_ptr<EffectBase> createEffect(const std::wstring& name);
    // The output effect an object with this input needs: "映像再生" for a
    // video-and-audio input, "基本出力" for the frame-buffer input and
    // "標準描画" for other video inputs, "音声再生" for an audio input.
    // Throws "invalid input effect type." for another media byte.
    EffectDefine& getOutputEffect(const EffectDefine& input);

    // Registers a new T as a prototype under its name. Returns it, or an
    // empty pointer when the name is taken (the first one stays).
    template <typename T>
    std::shared_ptr<T> registerEffect()
    {
        auto prototype = std::make_shared<T>();
        if (!registerPrototype(prototype))
            return nullptr;
        return prototype;
    }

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
    bool registerPrototype(std::shared_ptr<EffectBase> prototype);

    std::unordered_map<std::wstring, EffectDefine> effects_;
};

} // namespace Effect
