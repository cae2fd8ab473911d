#pragma once

// The colour editor's swatch: the current colour large, and the old colour
// (the item's colour when the editor was bound) in the lower-right quarter
// corner. A press on the corner exchanges the two, as one undo step when an
// item is bound (undo brings back both colours), on screen only when not.
// Each swatch is outlined in the contrasting grey of its colour.

#include "edit/EditInstance.h"
#include "media/ColorHelper.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>

namespace Component {

class EffectColorSettingComponent;

class EffectColorPreviewControl : public Window::WindowControlRenderTarget, public Edit::EditInstance {
public:
    EffectColorPreviewControl(EffectColorSettingComponent& owner, Window::ControlArea& area);

    // hover = the point lies in the corner; a change repaints.
    void procMouseMove(std::int32_t x, std::int32_t y) override;
    // While hovering: the exchange.
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    void procMouseLeave() override;
    void procPaint() override;
    // The corner at three quarters of the width and height.
    void procMove() override;

    // The exchange of the colour and the old colour; nothing when their
    // bytes are equal.
    void exchange();

    // The grey level outlining colour c: its luma 0.66 away (down from 0.5
    // up, else up), limited to 0.2..0.8.
    static float contrastGrey(const Media::ColorF& c);

    EffectColorSettingComponent* owner;
    std::int32_t cornerX = 0;
    std::int32_t cornerY = 0;
    bool hoverCorner = false;
};

} // namespace Component
