#pragma once

// The filter "クリッピング" (menu category "クリッピング"): crops 上, 下, 左
// and 右 pixels off the picture. Unless "中心の位置を変更" is on, the
// image-centre offset moves by half the difference of the opposite margins,
// so the rest stays where it was on screen. Four small edge handles on the
// preview drag the margins.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"

#include <memory>

namespace Effect {

class ClipFilter : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"クリッピング";

    ClipFilter();
    std::shared_ptr<EffectBase> create() override;
    // The input itself when no margin is set, an empty image when nothing
    // remains, else a copy of the remaining rectangle.
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;

    // The handles at the middles of the picture's four edges (width × height)
    // for the focused object when neither the effect nor its layer is
    // locked, each only while its margin can be edited at the frame. They
    // are projected with the object's world matrix and the view matrix: the
    // camera's, else the group's, else the frame's screen projection.
    void updateAnchor(Render::RenderObject& object, std::int32_t width, std::int32_t height) override;
    // A drag step moves the dragged edge's margin by the cursor's movement in
    // the picture's plane; other events are not handled (false).
    bool anchorEvent(Anchor::AnchorEvent& event) override;

    EffectItemNumber top{items, L"上", 0, 0, 4000, 1};
    EffectItemNumber bottom{items, L"下", 0, 0, 4000, 1};
    EffectItemNumber left{items, L"左", 0, 0, 4000, 1};
    EffectItemNumber right{items, L"右", 0, 0, 4000, 1};
    EffectItemCheck moveCentre{items, L"中心の位置を変更", false};
};

} // namespace Effect
