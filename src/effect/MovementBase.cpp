/*
 * Supplies the constructor and default behaviour that movement types build on; derived types
 * override what differs. getValue has no usable default and throws, while the other methods return
 * neutral answers.
 */
#include "effect/MovementBase.h"

#include "edit/Object.h"
#include "system/Exception.h"

#include <algorithm>

namespace Effect {

MovementBase::MovementBase(std::wstring name, std::int32_t valueCount, std::int32_t accelerateDefault,
                           std::int32_t decelerateDefault, std::int32_t twoPointDefault, std::uint8_t sectionSynced,
                           std::uint8_t showInMenu, std::uint8_t timeControl, std::vector<double> defaultParams)
    : name(std::move(name)),
      valueCount(valueCount),
      defaultParams(std::move(defaultParams)),
      accelerateDefault(accelerateDefault),
      decelerateDefault(decelerateDefault),
      twoPointDefault(twoPointDefault),
      sectionSynced(sectionSynced),
      showInMenu(showInMenu),
      timeControl(timeControl)
{
}

double MovementBase::getValue(const EffectItemNumber&, const SectionPosition&, const Render::RenderObject&) const
{
    throw System::makeException("Effect::MovementBase::getValue", "not implement.", nullptr);
}

std::int32_t MovementBase::getSectionIndex(const EffectItemNumber&, const SectionPosition&) const
{
    // A negative index stands for no section.
    return -1;
}

std::vector<double> MovementBase::getSectionRatios(const Edit::Object& object, const EffectItemNumber&) const
{
    std::vector<double> ratios;
    // Held as a double so that the division below keeps fractions: offsets 25 and 50 in a length
    // of 100 give 0.25 and 0.5. The minimum of 1 avoids dividing by zero when start and end
    // coincide.
    const double length = std::max(object.end - object.start, 1);
    for (const std::int32_t boundary : object.sectionOffsets)
        ratios.push_back(boundary / length);
    return ratios;
}

bool MovementBase::canEditValue(const EffectItemNumber&, std::int32_t) const
{
    return true;
}

bool MovementBase::isSmooth(const EffectItemNumber&) const
{
    return true;
}

} // namespace Effect
