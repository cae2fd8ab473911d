#pragma once

// A menu definition of something that can be put on the timeline: a
// registered effect or an alias file. Besides the menu settings it tells the
// kind bytes the menus filter by, and it creates an object from itself or
// puts itself into an object's effect chain.
//
// Creating objects and changing effect chains are edit commands, which live
// above the registry: the editing model installs them (EditCommands) once it
// exists; until then the two operations throw "not implement.".

#include "menu/MenuDefineBase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Edit {
class Object;
}

namespace Effect {

class EffectBase;

// Alias kinds, in the place of the type byte.
namespace AliasType {
inline constexpr std::uint8_t Object = 100;
inline constexpr std::uint8_t Effect = 101;
} // namespace AliasType

class EffectMenuDefine : public Menu::MenuDefineBase {
public:
    using Menu::MenuDefineBase::MenuDefineBase;

    // The edit commands behind createObject and setEffect. Paths are expanded.
    struct EditCommands {
        // (effect name, layer, frame)
        std::function<void(const std::wstring&, std::int32_t, std::int32_t)> createObject;
        // (alias path, layer, frame)
        std::function<void(const std::wstring&, std::int32_t, std::int32_t)> loadObjectAlias;
        // (definition, object, effect beside which it goes, replace)
        std::function<void(const EffectMenuDefine&, const std::shared_ptr<Edit::Object>&,
                           const std::shared_ptr<EffectBase>&, bool)>
            setEffect;
        // (object, alias path, effect, replace)
        std::function<void(const std::shared_ptr<Edit::Object>&, const std::wstring&,
                           const std::shared_ptr<EffectBase>&, bool)>
            loadEffectAlias;
    };
    // Main thread, at start-up (empty commands at shutdown).
    static void setEditCommands(EditCommands commands);
    static const EditCommands& getEditCommands();

    using Menu::MenuDefineBase::getName;
    // Effect type byte (1 input, 2 output, 3 filter, 4 control), or for an
    // alias 100 (object) or 101 (effect).
    virtual std::uint8_t getType() = 0;
    // Media byte (1 video, 2 audio, 3 both, 4 camera); 0 for an alias not yet read.
    virtual std::uint8_t getMedia() = 0;
    virtual std::uint8_t getObjectClass() = 0;
    // A new timeline object from this definition at a layer index and start frame.
    virtual void createObject(std::int32_t layer, std::int32_t frame) = 0;
    // Puts this definition into the object's chain after effect; with
    // replace, effect is removed.
    virtual void setEffect(const std::shared_ptr<Edit::Object>& object, const std::shared_ptr<EffectBase>& effect,
                           bool replace) = 0;
    // Whether the effect was made from this definition. Base: false.
    virtual bool isDefineOf(const EffectBase& effect) const;

protected:
    ~EffectMenuDefine() = default;
};

} // namespace Effect
