#include "effect/registry/EffectDefine.h"

namespace Effect {

std::shared_ptr<EffectBase> EffectDefine::createEffect()
{
    std::shared_ptr<EffectBase> effect = prototype->create();
    effect->shareResource(*prototype);
    return effect;
}

} // namespace Effect
