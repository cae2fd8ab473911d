#pragma once

// "並行光源(カメラ制御)": a directional light in a camera control's chain.
// When the camera scope opens it appends one record to the frame's light
// list: its direction (from the surface towards the light), its colour times
// the brightness, and the ambient factor max(1 − brightness, 0) that the
// lighting pass multiplies into the ambient term, so one light at 100 leaves
// no ambient light and one at 50 leaves half. The lighting pass of the
// camera's closing call reads the first eight records.

#include "effect/EffectBase.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "media/ColorHelper.h"
#include "media/RenderBuffer.h"

#include <array>
#include <memory>

namespace Effect {

// One record of the frame's light list (type, direction, colour, ambient
// factor at bytes 0, 4, 16, 28), as the lighting shader reads it.
using CameraLightData = Media::LightRecord;

class CameraLight : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"並行光源(カメラ制御)";
    static constexpr const wchar_t* kCategory = L"カメラ制御";
    static constexpr std::int32_t kDirectional = 1;

    CameraLight();
    ~CameraLight() override;

    // Appends the light's record to the context's frame buffer.
    void prepareVideo(Render::RenderObject& object) override;
    std::shared_ptr<EffectBase> create() override;

    // The unit direction for the angles in degrees: (0, 0, −1) turned about
    // x by −latitude, then about y by −longitude, then about z by tilt.
    static std::array<float, 3> direction(double latitude, double longitude, double tilt);
    // The record of a light with the angles, brightness (percent) and colour.
    static CameraLightData makeRecord(double latitude, double longitude, double tilt, double brightness,
                                      const Media::ColorF& color);

    EffectItemNumber latitude{items, L"緯度", 0, -3600, 3600, 0.01};
    EffectItemNumber longitude{items, L"経度", 0, -3600, 3600, 0.01};
    EffectItemNumber tilt{items, L"傾き", 0, -3600, 3600, 0.01};
    EffectItemNumber brightness{items, L"明るさ", 50, 0, 200, 0.01};
    EffectItemColor color{items, L"色", 0xFF, 0xFF, 0xFF};
};

} // namespace Effect
