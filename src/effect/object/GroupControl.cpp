#include "effect/object/GroupControl.h"

namespace Effect {

GroupControl::GroupControl(const wchar_t* name, std::uint8_t type, std::uint8_t media) : MoveEffect(name, type, media)
{
    positionGroup = &position;
}

OutputView GroupControl::getOutputView(Render::RenderObject& object)
{
    return movedBaseView(object);
}

std::shared_ptr<EffectBase> GroupControl::create()
{
    return std::make_shared<GroupControl>(name, type, media);
}

} // namespace Effect
