#pragma once

// The filter "オブジェクト分割" (menu category "配置"): cuts the picture into
// 横分割数 × 縦分割数 pieces (integer divisions of the size, so the last
// pieces take the remainder) and draws each piece as an object instance of
// its own where it lay in the whole picture: each runs the filters after this
// one and is drawn by the object's output effect, row by row. The instance
// count and index are multiplied by the number of pieces so later random
// effects and scripts tell the pieces apart; the chain ends here (the filter
// returns no image).
//
// A picture is never cut into more pieces along an axis than it has pixels
// there: a piece of width or height 0 could not be drawn.

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"

#include <memory>

namespace Effect {

class ObjectDivide : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"オブジェクト分割";

    ObjectDivide();
    std::shared_ptr<EffectBase> create() override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;

    EffectItemNumber columns{items, L"横分割数", 10, 1, 100, 1};
    EffectItemNumber rows{items, L"縦分割数", 10, 1, 100, 1};
};

} // namespace Effect
