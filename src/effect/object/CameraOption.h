#pragma once

// "カメラ制御オプション": a video filter for objects drawn under a camera. It
// leaves the picture as it is and tells the drawing how to place the object:
// "オブジェクトの向き" 3 ("カメラの方を向く") turns it to face along the
// camera's direction before its own rotation, 0 ("標準") leaves it; "裏面を
// 表示しない" hides its back faces. The select stores the choice's name, so a
// project keeps "カメラの方を向く" whatever number the value is.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemSelect.h"

#include <memory>

namespace Effect {

class CameraOption : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"カメラ制御オプション";
    static constexpr std::int32_t kStandard = 0;
    static constexpr std::int32_t kFaceCamera = 3;

    CameraOption();
    ~CameraOption() override;

    // Sets the context's culling and orientation; returns the very image it
    // was given.
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    std::shared_ptr<EffectBase> create() override;

    // (0, "標準"), (3, "カメラの方を向く").
    static EffectItemSelect::SharedList& orientationList();

    EffectItemSelect orientation{items, L"オブジェクトの向き", kStandard, orientationList()};
    EffectItemCheck hideBackFaces{items, L"裏面を表示しない", false};
};

} // namespace Effect
