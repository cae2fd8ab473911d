#pragma once

// "材質設定(カメラ制御)": a video filter for objects drawn under a camera. It
// leaves the picture as it is and sets the shine the lighting pass gives the
// object's surface (光沢度 / 100; 70, the default, is the shine every object
// has without the filter). With several in one chain the last one wins.

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"

#include <memory>

namespace Effect {

class MaterialSetting : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"材質設定(カメラ制御)";

    MaterialSetting();
    ~MaterialSetting() override;

    // Sets the context's shine; returns the very image it was given.
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber shine{items, L"光沢度", 70, 0, 100, 1};
};

} // namespace Effect
