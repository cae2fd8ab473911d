#include "effect/object/CameraControl.h"

namespace Effect {

CameraControl::CameraControl(const wchar_t* name, std::uint8_t type, std::uint8_t media) : MoveEffect(name, type, media)
{
    positionGroup = &position;
}

OutputView CameraControl::getOutputView(Render::RenderObject& object)
{
    return movedBaseView(object);
}

std::shared_ptr<EffectBase> CameraControl::create()
{
    return std::make_shared<CameraControl>(name, type, media);
}

} // namespace Effect
