#pragma once

// "環境光(カメラ制御)": an ambient light in a camera control's chain. When
// the camera scope opens it appends a record of type 0 with its colour times
// the brightness; the lighting pass adds that colour to every lit pixel, and
// its ambient factor 0 removes the ambient light the directional lights
// would leave.

#include "effect/EffectBase.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "effect/object/CameraLight.h"

#include <memory>

namespace Effect {

class CameraLightAmbient : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"環境光(カメラ制御)";
    static constexpr std::int32_t kAmbient = 0;

    CameraLightAmbient();
    ~CameraLightAmbient() override;

    // Appends the light's record to the context's frame buffer.
    void prepareVideo(Render::RenderObject& object) override;
    std::shared_ptr<EffectBase> create() override;

    // {0, (0, 0, 0), colour × brightness / 100, 0}.
    static CameraLightData makeRecord(double brightness, const Media::ColorF& color);

    EffectItemNumber brightness{items, L"明るさ", 50, 0, 200, 0.01};
    EffectItemColor color{items, L"色", 0xFF, 0xFF, 0xFF};
};

} // namespace Effect
