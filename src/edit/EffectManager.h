#pragma once

// The rules of an object's effect chain: which effect may stand where, what
// replaces what when a definition is put on an object, how filters move,
// which effects go when the input changes, and how a chain is copied. Also
// the values an object's number items hold at a frame or a section point,
// as the presets table that section insertion and splitting need.
//
// The functions are stateless, work on one object at a time, push no undo
// items and run inside an edit scope on the main thread.
//
// Chain layout: an input object holds its input (type 1) in slot 0, its
// output (type 2) in slot 1 and filters (type 3) after; a control object
// holds its one control (type 4); a filter object holds filters only.

#include "edit/Object.h"
#include "effect/EffectItemNumber.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Effect {
class EffectBase;
class EffectDefine;
} // namespace Effect

namespace Edit {

class Scene;

class EffectManager {
public:
    using EffectPointer = std::shared_ptr<Effect::EffectBase>;
    using Presets = Effect::EffectItemNumber::SectionPresets;

    // Whether an effect or object of kind a may go with kind b (media or
    // object-class bytes): b = a, b = 0, a is 1 or 2 and b = 3, or a = 3 and
    // b != 4. Not symmetric: fits(1, 0) holds, fits(0, 1) does not.
    static bool fits(std::uint8_t a, std::uint8_t b);

    // Puts a new effect of definition on object by its type; returns the
    // chain slot that holds the effect now. Type other than 1 to 4 throws
    // "invalid effect type.".
    static EffectPointer& setEffectByDefine(Object& object, Effect::EffectDefine& definition);
    static EffectPointer& setInputEffect(Object& object, Effect::EffectDefine& definition);
    static EffectPointer& setOutputEffect(Object& object, Effect::EffectDefine& definition);
    static EffectPointer& setFilterEffect(Object& object, Effect::EffectDefine& definition);
    static EffectPointer& setControlEffect(Object& object, Effect::EffectDefine& definition);

    // Puts the registered effect name on object with its saved defaults,
    // sized to the object's sections; after is the effect to follow, or null.
    // after is taken by value: callers pass a slot of object's own chain,
    // which adding the effect may move.
    static void addEffectByName(Object& object, const std::wstring& name, EffectPointer after);

    // Filter moves: swap with the neighbouring filter; nothing otherwise.
    static void moveUpEffect(Object& object, const EffectPointer& effect);
    static void moveDownEffect(Object& object, const EffectPointer& effect);
    // Moves effect, a filter at the end of the chain, up to just after after
    // (or after the last non-filter when after is not among the trailing
    // filters).
    static void moveEffectAfter(Object& object, const EffectPointer& effect, const EffectPointer& after);

    // Erases every effect for which erase holds; the rest keep their order.
    static void removeEffect(std::vector<EffectPointer>& chain,
                             const std::function<bool(const Effect::EffectBase&)>& erase);
    // After the input changed: erases effects that no longer fit the input
    // and its output, and puts the input's output when slot 1 holds none.
    static void adjustEffectList(Object& object);

    // Every number item of effect resized to n + 1 values (items with a
    // fixed count keep theirs). Callers pass the section count + 1.
    static void resizeSectionValue(Effect::EffectBase& effect, std::int32_t n);

    // The values source's number items (kind 1) have at frame on target, as
    // presets: mode 0 for section insertion (with the movement's section
    // index for time-controlled movements), mode 1 for splitting (stored
    // values interpolated linearly across the section). A first insertion
    // per item wins.
    static Presets& makeValuePresets(const Object& source, Presets& presets, Scene* scene, const Object& target,
                                     std::int32_t frame, std::int32_t mode);
    // The value each number item of source stores at section point p of
    // target; keyed by the item itself, or by the item at the same effect
    // and item index of key when given (skipped when key has none there).
    static Presets& makeValuePresetsAtPoint(const Object& source, Presets& presets, const Object& target,
                                            std::int32_t point, const Object* key);

    // Replaces destination's chain by new effects made from the registry with
    // source's item values and disable, hide and lock flags; copies the
    // layer-range flag. An unregistered name throws "not found effect.".
    static void copyEffectList(const Object& source, Object& destination);

    // The kind of object the timeline colours it by, from its effects: an
    // input gives 1, 2 or 3 by its output's media (video, audio, other); a
    // filter object 4, 5 or 6 by the filter's own media; a control 7. No
    // effects throws "not exist effect.", another first effect "illegal top
    // effect.".
    static std::int32_t getObjectType(const Object& object);

    // The registry of object, or the one that exists now; throws when none.
    static Effect::EffectService& getRegistry(const Object& object);
};

} // namespace Edit
