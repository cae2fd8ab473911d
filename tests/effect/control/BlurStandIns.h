#pragma once

// Stand-ins for the registry's blur prototypes: they record what a control
// asked of them and hand the picture back unchanged.

#include "effect/EffectBase.h"
#include "effect/filter/BlurFilter.h"
#include "effect/filter/BokashiFilter.h"
#include "effect/registry/EffectDefine.h"
#include "effect/registry/EffectService.h"
#include "media/ResourceBuffer.h"
#include "platform/GpuTexture.h"

#include <memory>
#include <vector>

namespace ControlTest {

class RecordingBokashi : public Effect::BokashiFilter {
public:
    std::unique_ptr<Media::ResourceBuffer> drawBlur(std::unique_ptr<Media::ResourceBuffer> image, std::int32_t range,
                                                    float aspect, std::int32_t mode) override
    {
        calls.push_back({range, aspect, mode});
        return image;
    }
    struct Call {
        std::int32_t range;
        float aspect;
        std::int32_t mode;
    };
    std::vector<Call> calls;
};

// Puts a stand-in in place of the registry's prototype of that name for the
// life of the guard.
class PrototypeSwap {
public:
    PrototypeSwap(Effect::EffectService& effects, const wchar_t* name, std::shared_ptr<Effect::EffectBase> standIn)
        : define_(effects.findEffect(name)), saved_(define_.prototype)
    {
        define_.prototype = std::move(standIn);
    }
    ~PrototypeSwap() { define_.prototype = saved_; }

private:
    Effect::EffectDefine& define_;
    std::shared_ptr<Effect::EffectBase> saved_;
};

class RecordingRadialBlur : public Effect::BlurFilter {
public:
    std::unique_ptr<Media::ResourceBuffer> drawRadialBlur(const Media::ResourceBuffer& source, float& centerX,
                                                          float& centerY, float range, float x, float y,
                                                          bool fixedSize) override
    {
        calls.push_back({range, x, y, fixedSize, source.texture->readFloat()});
        (void)centerX;
        (void)centerY;
        return source.clone();
    }
    struct Call {
        float range;
        float x;
        float y;
        bool fixedSize;
        std::vector<float> source;
    };
    std::vector<Call> calls;
};

} // namespace ControlTest
