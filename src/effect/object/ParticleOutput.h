#pragma once

// "パーティクル出力": an output that draws many copies of the object image
// (or of the object's own polygon), emitted over time from the emitter
// position X, Y, Z. Each particle flies out in a spread of directions with a
// speed and an acceleration, falls under gravity, fades, grows, spins and
// dies after its lifetime.
//
// Nothing is kept between frames: for every frame each particle emitted so
// far is worked out afresh from its index, its age and the item values at
// its birth, with its own random sequence (System::SeededHash) seeded from the
// index, the layer and the start frame. The same frame therefore always
// shows the same particles, in preview and in export. All particles of a
// frame are appended, newest first, into one vertex list that is drawn with
// one drawObject; at most 10000 particles are drawn.

#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectItemSelect.h"
#include "effect/MoveEffect.h"
#include "effect/OutputShaderEffect.h"
#include "effect/object/BasicOutput.h"
#include "media/Matrix.h"

#include <cstdint>
#include <memory>

namespace Media {
class VertexList;
}

namespace Effect {

class ParticleOutput final : public MoveEffect, public OutputShaderEffect {
public:
    static constexpr const wchar_t* kName = L"パーティクル出力";
    static constexpr std::int32_t kMaxParticles = 10000;

    ParticleOutput();
    ~ParticleOutput() override;

    void outputVideo(Render::RenderObject& object, Media::RenderBuffer& target, Media::ResourceBuffer* image) override;
    // The context's view moved by X, Y, Z; "合成モード" when set; alpha just
    // below 1 while "透過率" is above 0, so a camera scope sorts the object
    // among the translucent ones.
    OutputView getOutputView(Render::RenderObject& object) override;
    // "図形".
    const EffectDefine* getDefaultInput() override;
    std::shared_ptr<EffectBase> create() override;

    // The particles of the context's frame, newest first, as one new list of
    // the template's kind (the own vertex list, else a quad of width ×
    // height). Null when nothing is emitted ("出力頻度" ≤ 0, or neither a
    // template nor an image size). Positions already hold the emitter
    // position.
    std::shared_ptr<Media::VertexList> buildParticles(Render::RenderObject& object, std::int32_t width,
                                                      std::int32_t height);
    // The seed of an object's particles: layer shifted left by 16 (as a
    // 32-bit int) xor start frame.
    static std::int32_t objectSeedOf(std::int32_t layer, std::int32_t startFrame);
    // The transform and opacity of particle k at age seconds, born at
    // birthFrame (fractional); false when the particle is dead, fully
    // transparent or of no size.
    bool simulate(Render::RenderObject& object, std::int32_t k, std::int32_t objectSeed, double age, double birthFrame,
                  Media::Matrix4& matrix, float& opacity) const;

    EffectItemNumber x{items, L"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{items, L"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{items, L"Z", 0, -100000, 100000, 0.01};
    EffectItemNumberGroup position{items, L"Group", {&x, &y, &z}};
    EffectItemNumber frequency{items, L"出力頻度", 20, 0, 500, 0.1};
    EffectItemNumber speed{items, L"出力速度", 400, 0, 20000, 0.1};
    EffectItemNumber acceleration{items, L"加速度", 0, -20000, 20000, 0.1};
    EffectItemNumber direction{items, L"出力方向", 0, -3600, 3600, 0.01};
    EffectItemNumber spread{items, L"拡散角度", 30, 0, 360, 0.01};
    EffectItemNumber transparency{items, L"透過率", 0, 0, 100, 0.01};
    EffectItemNumber transparencySpeed{items, L"透過速度", 0, -200, 200, 0.01};
    EffectItemNumber zoom{items, L"拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber zoomSpeed{items, L"拡大速度", 0, -1000, 1000, 0.001};
    EffectItemNumber rotation{items, L"回転角", 0, -3600, 3600, 0.01};
    EffectItemNumber rotationSpeed{items, L"回転速度", 0, -10, 10, 0.01};
    EffectItemNumber gravity{items, L"重力", 0, -2000, 2000, 0.01};
    EffectItemNumber lifetime{items, L"生存時間", 0, 0, 600, 0.1};
    EffectItemCheck randomPosition{items, L"移動範囲の座標からランダムに出力", false};
    EffectItemCheck directionFromMotion{items, L"出力方向の基準を移動方向にする", false};
    EffectItemCheck rotationFromMotion{items, L"回転角の基準を移動方向にする", false};
    EffectItemCheck randomRotation3D{items, L"3Dランダム回転", false};
    EffectItemSelect blend{items, L"合成モード", 0, blendModeList()};
};

} // namespace Effect
