/*
 * Implements a numeric parameter that can change over an object's length. The points are kept as
 * integers in units of 1 / denominator, and setters convert doubles to these units and clamp them
 * to the range. A movement turns the points into the value at a moment: the getters choose a
 * section position in valueWith and hand it to the movement, which may come back for points,
 * settings and easing. The movement and the twoPoint flag also govern how many points there are,
 * so both must be set before resizeValues runs.
 */
#include "effect/EffectItemNumber.h"

#include "edit/Object.h"
#include "effect/BasicMovements.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/ItemControlFactory.h"
#include "effect/MovementBase.h"
#include "effect/SectionPosition.h"
#include "render/RenderObject.h"
#include "system/CurveHelper.h"
#include "system/Exception.h"
#include "system/NumberText.h"
#include "system/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Effect {

namespace {

// Passed as a section id, this number makes setSectionValue and addSectionValue work on all points
// the movement lets the user edit.
constexpr std::int32_t allSectionPoints = 100000000;

// Empty pieces are kept, so "1,,2" gives three, and even an empty text gives one. fromString
// relies on this when it takes parts[0] without a check.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    while (true) {
        const std::size_t at = text.find(separator, begin);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(begin));
            return pieces;
        }
        pieces.push_back(text.substr(begin, at - begin));
        begin = at + 1;
    }
}

std::vector<double> readNumbers(const std::string& text)
{
    std::vector<double> numbers;
    for (const auto& piece : split(text, ','))
        numbers.push_back(System::textToDouble(piece));
    return numbers;
}

void appendNumbers(std::string& text, const std::vector<double>& numbers)
{
    text += '|';
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i != 0)
            text += ',';
        text += System::trimmedFixed(numbers[i]);
    }
}

// The decimal exponent of a power of ten, counted with integers, or -1.
int powerOfTenDigits(std::int64_t denominator)
{
    // Besides rejecting negatives this keeps 0 out of the loop below, where 0 % 10 == 0 would hold
    // for ever.
    if (denominator < 1)
        return -1;
    int digits = 0;
    // 100 goes to 10 and then 1, giving 2 digits; 20 stops at 2 and gives -1.
    while (denominator % 10 == 0) {
        denominator /= 10;
        ++digits;
    }
    return denominator == 1 ? digits : -1;
}

} // namespace

// Out-of-range input and NaN give 0 here, while nearestSaturated holds large values at the limit.
std::int32_t nearest(double x)
{
    // The condition is written negated so that NaN, for which both comparisons are false, is
    // turned away as well.
    if (!(x >= -2147483648.5 && x < 2147483647.5))
        return 0;
    const double rounded = std::round(x);
    // Exactly -2147483648.5 passes the first test but rounds to -2147483649, which would not fit
    // the cast.
    if (rounded < -2147483648.0 || rounded > 2147483647.0)
        return 0;
    return static_cast<std::int32_t>(rounded);
}

std::int32_t nearestSaturated(double x)
{
    // NaN would fail both limit tests below and reach the cast, whose result is undefined for it.
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.5)
        return std::numeric_limits<std::int32_t>::max();
    // Halves go away from zero: -2147483648.5 would round past the range.
    if (x <= -2147483648.5)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(std::round(x));
}

namespace {

// Stored units per item unit: 1 / step rounded, at least 1. Without the
// floor a step above 2 would give 0, every value would read back as 0 and
// the value lookups would divide by it.
std::int32_t denominatorOf(double step)
{
    return std::max(nearest(1.0 / step), 1);
}

// A constructor value (default, minimum, maximum) in stored units. Where the
// step is the stored unit 1 / denominator (0.01, 0.1, 1, also a step that
// came through a float) this is x / step; where it is not (a step of 5, or
// 0.4 with its denominator 3), x times the denominator, so that the stored
// value reads back as x.
std::int32_t storedOf(double x, double step)
{
    const std::int32_t denominator = denominatorOf(step);
    // With step 0.01 the product is 1, so 2.5 is stored as 2.5 / 0.01 = 250. With step 0.4 it is
    // 1.2, so 10 is stored as 10 * 3 = 30 and not as 25. The tolerance admits steps that carry
    // float rounding.
    const bool stepIsUnit = std::fabs(step * denominator - 1.0) < 1e-6;
    return nearestSaturated(stepIsUnit ? x / step : x * denominator);
}

std::function<const MovementBase*(const std::wstring&)>& movementLookup()
{
    // A local static is built on first use, so installing a lookup works even during the start-up
    // of other static objects.
    static std::function<const MovementBase*(const std::wstring&)> lookup;
    return lookup;
}

} // namespace

// The stored function is replaced without a lock, so this call must not overlap a findMovement on
// another thread.
void setMovementLookup(std::function<const MovementBase*(const std::wstring&)> lookup)
{
    movementLookup() = std::move(lookup);
}

const MovementBase* findMovement(const std::wstring& name)
{
    // The installed lookup is asked first and can therefore take the place of a built-in movement
    // of the same name. A null answer falls through to the built-in ones.
    if (const auto& lookup = movementLookup())
        if (const MovementBase* movement = lookup(name))
            return movement;
    for (const MovementBase* movement : builtInMovements())
        if (movement->name == name)
            return movement;
    throw System::makeException("Effect::EffectService::findMovement", "not found movement.",
                                System::toUtf8String(name).c_str());
}

EffectItemNumber::EffectItemNumber(ItemList& owner, std::wstring name, double defaultValue, double minValue,
                                   double maxValue, double step, std::uint8_t kind)
    : EffectItem(owner, kind, std::move(name)),
      defaultValue(storedOf(defaultValue, step)),
      minValue(storedOf(minValue, step)),
      maxValue(storedOf(maxValue, step)),
      denominator(denominatorOf(step))
{
    // This has to come after the initialisers, because setMovement fills new points with
    // defaultValue.
    setMovement(builtInMovements().front());
}

// The group pointer is copied, but the group's member list still names the source. getGroupItem
// does not find the copy there and returns the copy itself, so it behaves like a single item.
EffectItemNumber::EffectItemNumber(const EffectItemNumber& source, std::nullptr_t)
    : EffectItem(source, nullptr),
      values(source.values),
      defaultValue(source.defaultValue),
      minValue(source.minValue),
      maxValue(source.maxValue),
      denominator(source.denominator),
      movement(source.movement),
      timeCurve(source.timeCurve),
      movementParams(source.movementParams),
      flags(source.flags),
      group(source.group),
      extraMovements(source.extraMovements),
      zeroText(source.zeroText)
{
}

// Takes over the state that describes the value. group, extraMovements and zeroText belong to the
// item's place in its effect and stay as they are.
void EffectItemNumber::copyFrom(const EffectItem& other)
{
    const auto& source = other.to<EffectItemNumber>();
    values = source.values;
    defaultValue = source.defaultValue;
    minValue = source.minValue;
    maxValue = source.maxValue;
    denominator = source.denominator;
    movement = source.movement;
    timeCurve = source.timeCurve;
    movementParams = source.movementParams;
    flags = source.flags;
}

bool EffectItemNumber::isEqual(const EffectItem& other) const
{
    const auto& source = other.to<EffectItemNumber>();
    // Vector comparison compares doubles with ==, so a NaN is never equal.
    return values == source.values && timeCurve == source.timeCurve && movementParams == source.movementParams &&
           defaultValue == source.defaultValue && minValue == source.minValue && maxValue == source.maxValue &&
           denominator == source.denominator && movement == source.movement && flags == source.flags;
}

std::unique_ptr<EffectItem> EffectItemNumber::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemNumber(*this, nullptr));
}

std::string EffectItemNumber::getValueText(std::int32_t value) const
{
    // Widened before std::abs, as the magnitude of -2147483648 does not fit 32 bits.
    const std::int64_t magnitude = std::abs(static_cast<std::int64_t>(value));
    std::int64_t scaled = magnitude;
    // For a denominator of 100 the digits are 2 and the stored integer already holds the decimals:
    // 1234 becomes "12.34".
    int digits = powerOfTenDigits(denominator);
    if (digits < 0) {
        // Not a power of ten (a step of 0.5 or 0.25): write value /
        // denominator with as many decimals as make it exact, or, when no
        // count does (a step of 1/3), as many as the denominator has digits,
        // which is enough for nearest to give the same integer back.
        const std::int64_t denom = std::max<std::int64_t>(denominator, 1);
        std::int64_t power = 1;
        digits = 0;
        // Looks for the smallest power of ten the denominator divides. For 4 that is 100, so a
        // stored 3 becomes 3 * 25 = 75 and the text "0.75". The bound of 18 keeps the power within
        // 64 bits.
        while (digits < 18 && (power % denom) != 0) {
            power *= 10;
            ++digits;
        }
        // For a denominator of 3 this gives one digit and a power of 10: a stored 2 becomes 6.67,
        // rounded to 7, and the text "0.7". Reading that back gives 2.1, which rounds to 2 again.
        if ((power % denom) != 0) {
            digits = 0;
            power = 1;
            for (std::int64_t d = denom; d > 0; d /= 10) {
                power *= 10;
                ++digits;
            }
        }
        // magnitude < 2^31 and power <= 10^18 would overflow 64 bits: use
        // long double only for the rare inexact case.
        if ((power % denom) == 0 && power / denom <= std::numeric_limits<std::int64_t>::max() / (magnitude + 1))
            scaled = magnitude * (power / denom);
        else
            scaled = static_cast<std::int64_t>(std::floor(static_cast<long double>(magnitude) * power / denom + 0.5L));
    }
    std::string text = std::to_string(scaled);
    // Pads with zeros so that at least one digit stands before the point: a stored 5 with two
    // decimals goes from "5" to "005" and then "0.05".
    if (text.size() < static_cast<std::size_t>(digits) + 1)
        text.insert(0, static_cast<std::size_t>(digits) + 1 - text.size(), '0');
    if (digits > 0)
        text.insert(text.size() - static_cast<std::size_t>(digits), ".");
    // The sign comes last, since the padding counts digits only.
    if (value < 0)
        text.insert(0, "-");
    return text;
}

// The first built-in movement is written as a bare number, without further points, flags, settings
// or curve. Other movements give the points, the name and the flags separated by commas, then the
// settings and the curve, each led by '|' and left out when empty.
std::string EffectItemNumber::toString() const
{
    if (movement == builtInMovements().front())
        return getValueText(values.at(clampValueIndex(0)));
    std::string text;
    for (const std::int32_t value : values) {
        text += getValueText(value);
        text += ',';
    }
    text += System::toUtf8String(movement->name);
    text += ',';
    text += std::to_string(flags);
    if (!movementParams.empty())
        appendNumbers(text, movementParams);
    if (!timeCurve.empty())
        appendNumbers(text, timeCurve);
    return text;
}

void EffectItemNumber::fromString(const std::string& text)
{
    // Every field is read before the item changes, so a text that fails to
    // read leaves the item as it was.
    const auto parts = split(text, '|');
    const auto fields = split(parts[0], ',');
    // A text without commas is the short form for the first built-in movement. The number is read
    // before the first change, and the flags are cleared before resizeValues, because a leftover
    // twoPoint could ask for two points.
    if (fields.size() <= 1) {
        const double value = System::textToDouble(text);
        setMovement(builtInMovements().front());
        timeCurve.clear();
        flags = 0;
        resizeValues(1);
        setValue(value, 0);
        return;
    }
    // The last two fields are the name and the flags: "1,2,name,3" has four fields and so two
    // points. Two fields leave no point and are refused.
    const auto count = static_cast<std::int32_t>(fields.size()) - 2;
    if (count < 1)
        throw System::makeException("Effect::EffectItemNumber::fromString", "invalid effect parameter.", nullptr);
    const MovementBase* readMovement = findMovement(System::toWideString(fields[fields.size() - 2]));
    // Written unsigned; older writers wrote the same bits signed ("-1").
    const std::uint32_t readFlags = System::textToUInt32(fields.back());
    std::vector<double> readValues;
    for (std::int32_t k = 0; k < count; ++k)
        readValues.push_back(System::textToDouble(fields[static_cast<std::size_t>(k)]));
    std::vector<double> readParams;
    std::vector<double> readCurve;
    // The parts carry no label, so the movement decides what they mean: with default settings the
    // first part is the settings and the second the curve, otherwise the first is the curve. A
    // curve is dropped when the movement has no time control.
    if (parts.size() >= 2) {
        std::size_t curvePart = 1;
        if (!readMovement->defaultParams.empty()) {
            readParams = readNumbers(parts[1]);
            curvePart = 2;
        }
        if (curvePart < parts.size() && readMovement->timeControl)
            readCurve = readNumbers(parts[curvePart]);
    }
    // resizeValues reads the movement and the flags, so they go in first. It may settle on fewer
    // points than count, in which case setValue ignores the surplus indexes.
    movement = readMovement;
    flags = readFlags;
    resizeValues(count);
    for (std::int32_t k = 0; k < count; ++k)
        setValue(readValues[static_cast<std::size_t>(k)], k);
    movementParams = std::move(readParams);
    timeCurve = std::move(readCurve);
    // Settings saved for another count (a script movement whose header
    // changed) are put back to the movement's defaults here, on the loading
    // thread, instead of while rendering.
    repairMovementParams();
}

EffectItemNumber::TrackValueConversion EffectItemNumber::convertSkoTrackValue;

void EffectItemNumber::fromSkoKeyValue(const std::string& value, const std::wstring& /*key*/,
                                       const wchar_t* /*effectName*/, bool alreadyConverted)
{
    // Without an installed conversion (no legacy import in this build) the
    // text is taken as the text form as it stands.
    if (alreadyConverted || !convertSkoTrackValue) {
        fromString(value);
        return;
    }
    fromString(convertSkoTrackValue(value));
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemNumber::createControl(
    Window::WindowControl* parent, const std::shared_ptr<EffectBase>& effect)
{
    return makeItemControl(ItemControlType::Number, parent, effect, *this);
}

// An index outside the points means the nearest end, which lets movements ask for a neighbour
// without a check. Only an item without points has no answer and throws.
std::size_t EffectItemNumber::clampValueIndex(std::int32_t index) const
{
    if (values.empty())
        throw System::makeException("Effect::EffectItemNumber::clampValueIndex", "item value index out of range.",
                                    nullptr);
    if (index <= 0)
        return 0;
    if (static_cast<std::size_t>(index) >= values.size())
        return values.size() - 1;
    return static_cast<std::size_t>(index);
}

double EffectItemNumber::getValueOf(std::int32_t index) const
{
    return static_cast<double>(values[clampValueIndex(index)]) / denominator;
}

// For a movement with a fixed count the leading points survive and added ones start at the
// default. resizeValues differs: it keeps the last point when shrinking and repeats it when
// growing. A negative valueCount leaves the points alone.
void EffectItemNumber::setMovement(const MovementBase* value)
{
    movement = value;
    if (movement->valueCount >= 0)
        values.resize(static_cast<std::size_t>(movement->valueCount), defaultValue);
}

// The request n counts only if neither the movement nor twoPoint fixes the number. The return
// value is the count really in force, which may differ from n.
std::int32_t EffectItemNumber::resizeValues(std::int32_t n)
{
    std::int32_t target = n;
    if (movement->valueCount >= 0)
        target = movement->valueCount;
    else if (hasFlag(twoPoint))
        target = 2;
    const auto wanted = static_cast<std::size_t>(std::max(target, 0));
    // Shrinking {1, 2, 3, 4} to two goes through {1, 2, 4} to {1, 4}, so the start and end of the
    // motion stay.
    while (values.size() > wanted) {
        // Keeps the first target - 1 values and the old last one.
        if (values.size() >= 2)
            values[values.size() - 2] = values.back();
        values.pop_back();
    }
    if (!values.empty())
        values.resize(wanted, values.back());
    else
        values.resize(wanted, defaultValue);
    return static_cast<std::int32_t>(values.size());
}

void EffectItemNumber::applyMovementDefaults(const Edit::Object& object)
{
    // Points stand at the section boundaries, so three sections have four.
    const std::int32_t points = object.getSectionCount() + 1;
    // The flag is flipped before the resize because resizeValues reads twoPoint. Flags that
    // already match cause no resize.
    const auto apply = [&](Flag flag, bool on) {
        if (hasFlag(flag) == on)
            return;
        flags = on ? (flags | flag) : (flags & ~static_cast<std::uint32_t>(flag));
        resizeValues(points);
    };
    apply(accelerate, movement->accelerateDefault == 1);
    apply(decelerate, movement->decelerateDefault == 1);
    apply(twoPoint, movement->twoPointDefault >= 1);
    timeCurve = movement->defaultTimeCurve;
    movementParams = movement->defaultParams;
}

// For readers that may not change the item: settings of the wrong count are answered with the
// defaults, while the stored ones stay until repairMovementParams replaces them.
std::vector<double> EffectItemNumber::getMovementParams() const
{
    if (movementParams.size() != movement->defaultParams.size())
        return movement->defaultParams;
    return movementParams;
}

bool EffectItemNumber::repairMovementParams()
{
    if (movementParams.size() == movement->defaultParams.size())
        return false;
    movementParams = movement->defaultParams;
    return true;
}

// Takes 64 bits so that addValue can pass a sum that has left the 32-bit range.
std::int32_t EffectItemNumber::clampStore(std::int64_t value) const
{
    if (value > maxValue)
        return maxValue;
    if (value < minValue)
        return minValue;
    return static_cast<std::int32_t>(value);
}

// An empty result stands for NaN only and lets the caller choose: setValue keeps the old point,
// inserting and resetting use the default. Infinities are held at the integer limits.
std::optional<std::int32_t> EffectItemNumber::scaleValue(double value) const
{
    const double scaled = denominator * value;
    if (std::isnan(scaled))
        return std::nullopt;
    return nearestSaturated(scaled);
}

void EffectItemNumber::setValue(double value, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= values.size())
        return;
    if (const auto scaled = scaleValue(value))
        values[static_cast<std::size_t>(index)] = clampStore(*scaled);
}

// Returns whether the stored integer changed. It is false at a limit and also for a delta below
// half a unit: 0.004 with a denominator of 100 rounds to 0.
bool EffectItemNumber::addValue(double delta, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= values.size())
        return false;
    const auto step = scaleValue(delta);
    if (!step)
        return false;
    auto& stored = values[static_cast<std::size_t>(index)];
    // The sum in 64 bits: two int32 never overflow it.
    const std::int32_t next = clampStore(static_cast<std::int64_t>(stored) + *step);
    const bool changed = next != stored;
    stored = next;
    return changed;
}

// Finds the point that a section id edits, or -1 if it has none. With three sections and two
// points, id 0 gives point 0, id 3 gives point 1, and ids 1 and 2 give -1. With four points the id
// is the index.
std::int32_t EffectItemNumber::getSectionTarget(const Edit::Object& object, std::int32_t sectionId) const
{
    const auto count = static_cast<std::int32_t>(values.size());
    if (count < 2 || sectionId <= 0)
        return 0;
    if (sectionId >= object.getSectionCount())
        return count - 1;
    if (count == object.getSectionCount() + 1)
        return sectionId;
    return -1;
}

void EffectItemNumber::setSectionValue(const Edit::Object& object, std::int32_t sectionId, double value)
{
    if (sectionId == allSectionPoints) {
        for (std::int32_t k = 0; k < static_cast<std::int32_t>(values.size()); ++k)
            if (movement->canEditValue(*this, k))
                setValue(value, k);
        return;
    }
    const std::int32_t k = getSectionTarget(object, sectionId);
    if (k >= 0 && movement->canEditValue(*this, k))
        setValue(value, k);
}

bool EffectItemNumber::addSectionValue(const Edit::Object& object, std::int32_t sectionId, double delta)
{
    if (sectionId == allSectionPoints) {
        bool changed = false;
        // addValue stands left of the ||, since the other order would skip the remaining points
        // after the first change.
        for (std::int32_t k = 0; k < static_cast<std::int32_t>(values.size()); ++k)
            if (movement->canEditValue(*this, k))
                changed = addValue(delta, k) || changed;
        return changed;
    }
    const std::int32_t k = getSectionTarget(object, sectionId);
    if (k >= 0 && movement->canEditValue(*this, k))
        return addValue(delta, k);
    return false;
}

// Adds the point for a new section boundary. Where the movement or twoPoint fixes the count there
// is nothing to add.
void EffectItemNumber::insertSectionValue(std::int32_t sectionIndex, const SectionPresets* presets)
{
    if (movement->valueCount >= 0 || hasFlag(twoPoint))
        return;
    // The highest position is the index of the last point, so an insertion lands before it and the
    // end point remains the end. With {10, 20}, section 0 and section 5 both give position 1,
    // hence {10, new, 20}.
    const auto clampPosition = [&](std::int32_t position) {
        return std::clamp(position, 0, std::max(static_cast<std::int32_t>(values.size()) - 1, 0));
    };
    std::int32_t value = defaultValue;
    std::int32_t position = clampPosition(sectionIndex + 1);
    if (presets) {
        if (const auto found = presets->find(this); found != presets->end()) {
            value = scaleValue(found->second.value).value_or(defaultValue);
            // A preset index of -1 supplies a value only and keeps the position worked out from
            // sectionIndex.
            if (found->second.sectionIndex != -1)
                position = clampPosition(found->second.sectionIndex + 1);
        }
    }
    values.insert(values.begin() + position, value);
}

// Uses the value of a preset but not its section index. An item without points throws in
// clampValueIndex.
void EffectItemNumber::resetSectionValue(std::int32_t index, const SectionPresets* presets)
{
    if (movement->valueCount >= 0 || hasFlag(twoPoint))
        return;
    std::int32_t value = defaultValue;
    if (presets)
        if (const auto found = presets->find(this); found != presets->end())
            value = scaleValue(found->second.value).value_or(defaultValue);
    values[clampValueIndex(index)] = value;
}

bool EffectItemNumber::isEditableAt(const Render::RenderObject& object) const
{
    return isEditableWithCount(object, static_cast<std::int32_t>(values.size()));
}

bool EffectItemNumber::isEditableWithCount(const Render::RenderObject& object, std::int32_t count)
{
    const auto& position = object.sectionPosition;
    // The section point the frame stands on, or -1 between points. The object's end frame counts
    // as the last point whatever its offset in the section is.
    std::int32_t point = -1;
    if (object.object && object.frame == object.object->end)
        point = position.sectionCount;
    else if (position.offset == 0.0)
        point = position.sectionIndex;
    // Between points only an item with a single value can be edited, as that value holds
    // everywhere.
    if (point < 0)
        return count < 2;
    const std::int32_t sections = object.object ? object.object->getSectionCount() : position.sectionCount;
    // The first and last points exist for any count, but inner ones need a value per boundary.
    // Three sections with two values are editable at points 0 and 3 only.
    if (point == 0 || point >= sections)
        return true;
    return count < 2 || count == sections + 1;
}

// The offset counts on from this item and wraps round: in a group of X, Y and Z, offset 1 from Z
// is X. A sibling with another movement or other flags does not move together with this item, so
// the item itself is returned.
const EffectItemNumber& EffectItemNumber::getGroupItem(std::int32_t offset) const
{
    if (!group || !group->linked || group->members.empty())
        return *this;
    const auto& members = group->members;
    const auto own = std::find(members.begin(), members.end(), this);
    if (own == members.end())
        return *this;
    const auto place =
        (static_cast<std::size_t>(own - members.begin()) + static_cast<std::size_t>(std::max(offset, 0))) %
        members.size();
    const EffectItemNumber* sibling = members[place];
    if (sibling->movement != movement || sibling->flags != flags)
        return *this;
    return *sibling;
}

// Built from the name, the denominator and the range but not from the points, so editing values
// leaves it unchanged.
std::uint32_t EffectItemNumber::getHash() const
{
    // 64-bit FNV-1a over the name's UTF-16 code units as little-endian bytes.
    std::uint64_t h = 14695981039346656037ull;
    const auto feed = [&h](std::uint32_t unit) {
        for (const std::uint32_t byte : {unit & 0xFFu, (unit >> 8) & 0xFFu}) {
            h ^= byte;
            h *= 1099511628211ull;
        }
    };
    for (const wchar_t c : name) {
        const auto code = static_cast<std::uint32_t>(c);
        // Where wchar_t has 32 bits, such a character is fed as its surrogate pair: 0x1F600
        // becomes 0xD83D and 0xDE00. The hash then equals that of a 16-bit wchar_t.
        if (code >= 0x10000) {
            feed(0xD800u + ((code - 0x10000u) >> 10));
            feed(0xDC00u + ((code - 0x10000u) & 0x3FFu));
        } else {
            feed(code);
        }
    }
    const auto denom = static_cast<std::uint32_t>(denominator);
    const auto maxBits = static_cast<std::uint32_t>(maxValue);
    const auto minBits = static_cast<std::uint32_t>(minValue);
    return (((denom << 8) ^ maxBits) << 8) ^ static_cast<std::uint32_t>(h >> 32) ^ minBits ^
           static_cast<std::uint32_t>(h);
}

// The common path of the value getters. ownPosition tells that the context's own section position
// already fits the moment asked for; otherwise a new one is built. Without an object the context's
// position is used in either case.
double EffectItemNumber::valueWith(const Render::RenderObject& object, std::int32_t frame, double time,
                                   bool ownPosition) const
{
    // Two points span the whole object as one section. From frame 10 to 40, time 25 gives offset
    // 15, length 30 and ratio 0.5. The minimum length of 1 avoids a division by zero for an object
    // of one frame.
    if (hasFlag(twoPoint) && object.object) {
        SectionPosition position;
        position.sectionIndex = 0;
        position.sectionCount = 1;
        position.offset = time - object.object->start;
        position.sectionLength = std::max(object.object->end - object.object->start, 1);
        position.objectRatio = position.offset / position.sectionLength;
        return movement->getValue(*this, position, object);
    }
    if (ownPosition || !object.object)
        return movement->getValue(*this, object.sectionPosition, object);
    return movement->getValue(*this, SectionPosition(*object.object, frame, time), object);
}

double EffectItemNumber::getValue(const Render::RenderObject& object) const
{
    return valueWith(object, object.frame, object.time, true);
}

double EffectItemNumber::getLimitedValue(const Render::RenderObject& object) const
{
    const double value = getValue(object);
    // std::clamp would pass NaN through, so it is replaced by the default first.
    if (std::isnan(value))
        return static_cast<double>(defaultValue) / denominator;
    return std::clamp(value, static_cast<double>(minValue) / denominator, static_cast<double>(maxValue) / denominator);
}

double EffectItemNumber::getSectionValue(const Render::RenderObject& object, std::int32_t frame) const
{
    return valueWith(object, frame, frame, false);
}

double EffectItemNumber::getValueAt(const Render::RenderObject& object, double time) const
{
    return valueWith(object, static_cast<std::int32_t>(std::trunc(time)), time, false);
}

// The whole part is the section and the fraction the way through it: 1.5 is the middle of the
// second section. With twoPoint the object is one section, running from 0 to 1.
double EffectItemNumber::getSectionPosition(const Render::RenderObject& object, double time) const
{
    if (!object.object)
        return 0.0;
    const auto& target = *object.object;
    if (hasFlag(twoPoint))
        return (time - target.start) / std::max(target.end - target.start, 1);
    const SectionPosition position(target, static_cast<std::int32_t>(std::trunc(time)), time);
    return position.sectionIndex + position.offset / position.sectionLength;
}

double EffectItemNumber::applyEasing(double ratio) const
{
    // The ratio passes through unchanged unless the movement uses a curve and the numbers form
    // complete groups of four.
    const std::size_t count = timeCurve.size();
    if (!movement->timeControl || count < 4 || count % 4 != 0)
        return ratio;
    double x[4];
    double y[4];
    // Four numbers describe one curve from (0, 0) to (1, 1), the second handle measured back from
    // the end: {0.25, 0.1, 0.25, 0} gives x 0, 0.25, 0.75, 1 and y 0, 0.1, 1, 1.
    if (count == 4) {
        x[0] = 0.0, x[1] = timeCurve[0], x[2] = 1.0 - timeCurve[2], x[3] = 1.0;
        y[0] = 0.0, y[1] = timeCurve[1], y[2] = 1.0 - timeCurve[3], y[3] = 1.0;
    } else {
        // Longer curves hold x, y and a handle offset per point. The search relies on ascending x
        // and stops at the first point not left of the ratio: with points at 0, 0.5 and 1, ratio
        // 0.7 gives j = 2. Past the last point its y holds.
        const std::size_t points = count / 4;
        std::size_t j = 1;
        while (j < points && timeCurve[4 * j] < ratio)
            ++j;
        if (j >= points)
            return timeCurve[4 * (points - 1) + 1];
        const double* p = &timeCurve[4 * (j - 1)];
        const double* q = &timeCurve[4 * j];
        // One handle serves both sides of a point, added when leaving it and subtracted when
        // arriving.
        x[0] = p[0], x[1] = p[0] + p[2], x[2] = q[0] - q[2], x[3] = q[0];
        y[0] = p[1], y[1] = p[1] + p[3], y[2] = q[1] - q[3], y[3] = q[1];
    }
    // The ratio is an x on the curve, so the curve parameter s is solved from x first and then put
    // into y.
    const double s = System::solveCubicBezier(x[0], x[1], x[2], x[3], ratio, 0.000001);
    return bezier(y[0], y[1], y[2], y[3], s);
}

} // namespace Effect
