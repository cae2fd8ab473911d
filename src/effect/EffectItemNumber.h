#pragma once

// A numeric parameter that changes over time (kind 1; the video input's
// playback position uses kind 10). The item keeps one stored value per
// section point of its object (or the movement's fixed count, or two with
// two-point), each an int32 in units of the item's step, so the text form,
// comparison and undo are exact. Asked for its value at a frame it finds
// where the frame lies among the sections and lets its movement compute
// the value from the stored values, its flags, settings and time curve.
//
// Text form: the first value alone with no movement, else each value and
// ",", the movement's registry name, "," and the flags, then "|" settings
// and "|" curve entries when present. Numbers are written and read without
// regard to the locale.
//
// Render workers only read an item; every change happens on the main thread
// inside an edit scope.

#include "effect/EffectItem.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace Edit {
class Object;
}
namespace Render {
class RenderObject;
}

namespace Effect {

class EffectItemNumberGroup;
class MovementBase;
struct SectionPosition;

// The integer nearest to x, halves away from zero; 0 outside the int32
// range (and for NaN).
std::int32_t nearest(double x);
// nearest(x), but held to the int32 range where nearest gives 0 beyond it:
// what a number item stores for a value too large for its integers. 0 for
// NaN.
std::int32_t nearestSaturated(double x);

// The movement of that name: the installed lookup's (the registry's, while
// it exists) when it knows the name, else the built-in prototype. Throws
// "not found movement.".
const MovementBase* findMovement(const std::wstring& name);
// Installs the lookup findMovement asks first; it answers null for a name it
// does not know. Empty: the built-in prototypes only. Main thread, while no
// item is being read.
void setMovementLookup(std::function<const MovementBase*(const std::wstring&)> lookup);

class EffectItemNumber : public EffectItem {
public:
    enum Flag : std::uint32_t {
        accelerate = 1u << 0,
        decelerate = 1u << 1,
        twoPoint = 1u << 2,
    };

    // An edit preset: a value in item units and a section index, or -1.
    struct SectionPreset {
        double value = 0.0;
        std::int32_t sectionIndex = -1;
    };
    using SectionPresets = std::map<const EffectItemNumber*, SectionPreset>;
    // Appends movements to the item's movement menu.
    using ExtraMovements = std::function<void(std::vector<const MovementBase*>&)>;

    // defaultValue, minValue, maxValue in item units; step > 0. The
    // denominator is the number of stored units per item unit, 1 / step
    // rounded and at least 1, so a step above 1 stores whole item units.
    // Starts with no movement and one value, the default.
    EffectItemNumber(ItemList& owner, std::wstring name, double defaultValue, double minValue, double maxValue,
                     double step, std::uint8_t kind = ItemKind::Number);

    // Copies the values and the movement state, not name, kind, group or
    // callback.
    void copyFrom(const EffectItem& other) override;
    bool isEqual(const EffectItem& other) const override;
    // Every field, also the group pointer and the callback.
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    // Throws "invalid effect parameter." for a movement and flags without a
    // value, "not found movement." for an unknown movement, and the standard
    // conversion errors for a field that is no number; the item may then be
    // left partly set.
    void fromString(const std::string& text) override;
    // A legacy effect-section entry. Unless alreadyConverted, the text is a
    // legacy track value and goes through convertSkoTrackValue first; the
    // result is read by fromString.
    void fromSkoKeyValue(const std::string& value, const std::wstring& key, const wchar_t* effectName,
                         bool alreadyConverted) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(Window::WindowControl* parent,
                                                                    const std::shared_ptr<EffectBase>& effect) override;

    // Turns a legacy track value into the text form. The legacy object
    // import installs it at start-up, before any legacy file is read; while
    // none is installed the text passes through unchanged.
    using TrackValueConversion = std::function<std::string(const std::string& trackValue)>;
    static TrackValueConversion convertSkoTrackValue;

    // index clamped to the values; throws "item value index out of range."
    // when there are none.
    std::size_t clampValueIndex(std::int32_t index) const;
    // v(index): the stored value at clampValueIndex(index) in item units.
    double getValueOf(std::int32_t index) const;
    // Sets the movement and cuts or extends to its fixed count (new values
    // are the default).
    void setMovement(const MovementBase* value);
    // Resizes to the movement's fixed count, 2 with two-point, else n;
    // shrinking keeps the first count - 1 values and the last one, growing
    // repeats the last one. Returns the new count.
    std::int32_t resizeValues(std::int32_t n);
    // After the user picked a movement: the three flags, curve and settings
    // from the movement's defaults.
    void applyMovementDefaults(const Edit::Object& object);
    // The settings, or the movement's defaults when their count differs
    // (computed into a copy: render threads never write the item).
    std::vector<double> getMovementParams() const;
    // Puts the settings back in step with the movement's defaults when
    // their count differs; main thread only. Returns whether it changed.
    bool repairMovementParams();

    // A value in item units as a stored integer: nearest(denominator *
    // value) held to the int32 range, so 1e9 or infinity give the largest
    // integer and clampStore then the item's limit. Empty for NaN: a NaN
    // given to any setter changes nothing.
    std::optional<std::int32_t> scaleValue(double value) const;
    // Stores clampStore(scaleValue(value)); nothing for an index outside the
    // values or for NaN.
    void setValue(double value, std::int32_t index);
    // Whether the stored integer changed; a NaN delta changes nothing.
    bool addValue(double delta, std::int32_t index);
    std::int32_t clampStore(std::int64_t value) const;

    // The target value index of a section id, or -1 for none.
    std::int32_t getSectionTarget(const Edit::Object& object, std::int32_t sectionId) const;
    void setSectionValue(const Edit::Object& object, std::int32_t sectionId, double value);
    bool addSectionValue(const Edit::Object& object, std::int32_t sectionId, double delta);
    // A preset value is stored as scaleValue gives it, not limited to
    // minValue..maxValue, so the curve keeps its shape; a NaN preset counts
    // as no preset (the default value).
    void insertSectionValue(std::int32_t sectionIndex, const SectionPresets* presets);
    void resetSectionValue(std::int32_t index, const SectionPresets* presets);

    bool isEditableAt(const Render::RenderObject& object) const;
    // The same rule for an item, or a group, holding count values: whether
    // the context's frame sits on a section point the user may edit directly.
    static bool isEditableWithCount(const Render::RenderObject& object, std::int32_t count);
    // The sibling offset places further on in a linked group with the same
    // movement and flags, else this item.
    const EffectItemNumber& getGroupItem(std::int32_t offset) const;
    // Seeds the random movement and the scripts' random functions.
    std::uint32_t getHash() const;

    // Values at a frame, in item units.
    double getValue(const Render::RenderObject& object) const;
    // getValue held to minValue..maxValue; NaN gives the default. A movement
    // or a script may hand over any number: a use whose meaning ends at the
    // limits (a size, a radius, a count, a strength) reads this one.
    double getLimitedValue(const Render::RenderObject& object) const;
    double getSectionValue(const Render::RenderObject& object, std::int32_t frame) const;
    double getValueAt(const Render::RenderObject& object, double time) const;
    double getSectionPosition(const Render::RenderObject& object, double time) const;
    // ratio mapped through the time curve.
    double applyEasing(double ratio) const;

    // One stored value as text: the digits of the denominator after ".".
    std::string getValueText(std::int32_t value) const;

    bool hasFlag(Flag flag) const { return (flags & flag) != 0; }

    std::vector<std::int32_t> values;
    std::int32_t defaultValue;
    std::int32_t minValue;
    std::int32_t maxValue;
    std::int32_t denominator;
    const MovementBase* movement = nullptr;
    std::vector<double> timeCurve;
    std::vector<double> movementParams;
    std::uint32_t flags = 0;
    EffectItemNumberGroup* group = nullptr;
    ExtraMovements extraMovements;
    // Shown by the sliders instead of the number while the value is 0
    // (a static text such as "---"); null for most items.
    const wchar_t* zeroText = nullptr;
    // Whether the setting window shows the item (an effect's item
    // visibility sets it).
    bool shown = true;

private:
    EffectItemNumber(const EffectItemNumber& source, std::nullptr_t);
    double valueWith(const Render::RenderObject& object, std::int32_t frame, double time, bool ownPosition) const;
};

} // namespace Effect
