#pragma once

// The filter "領域拡張" (menu category "基本効果"): adds margins of 上, 下,
// 左 and 右 pixels around the picture, transparent or, with "塗りつぶし",
// repeating the nearest edge pixel. The image-centre offset stays: unequal
// margins move the content by half their difference on screen.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"

#include <memory>
#include <string>

namespace Effect {

class BasicExpand : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"領域拡張";

    BasicExpand();
    std::shared_ptr<EffectBase> create() override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    EffectItemNumber top{items, L"上", 0, 0, 4000, 1};
    EffectItemNumber bottom{items, L"下", 0, 0, 4000, 1};
    EffectItemNumber left{items, L"左", 0, 0, 4000, 1};
    EffectItemNumber right{items, L"右", 0, 0, 4000, 1};
    EffectItemCheck fill{items, L"塗りつぶし", false};
};

} // namespace Effect
