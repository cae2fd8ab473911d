#pragma once

// The filter "フェード" (menu category "切り替え効果"): fades the object in
// over イン seconds from its start and out over アウト seconds to its end by
// multiplying the render context's alpha, and hands the image on unchanged.
//
// The progress both transition filters ("フェード" and "ワイプ") compute
// lives here: 0 where the object is fully hidden, 1 where it is whole. The
// start and end frames are both inclusive: at the end frame the fade-out
// has reached 0.

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"

#include <memory>

namespace Effect {

class FadeFilter : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"フェード";

    // The progress at the context's time, with which ramp set it.
    struct Progress {
        double value = 1.0;
        bool fadingIn = false;  // the fade-in ramp applied
        bool fadingOut = false; // the fade-out ramp applied (it then decides)
    };
    // In double precision, fadeIn and fadeOut (seconds) first rounded to
    // 32-bit floats: the object's own time tIn = (time − start − frameOffset)
    // × scale ÷ rate, the time left rest = (end − time) × scale ÷ rate; the
    // value is 1, then clamp(tIn ÷ イン) while tIn < イン, then the smaller of
    // that and clamp(rest ÷ アウト) while rest < アウト. 1 without a scene or
    // an object.
    static Progress progress(const Render::RenderObject& object, double fadeIn, double fadeOut);

    FadeFilter();
    std::shared_ptr<EffectBase> create() override;
    // Multiplies the context's alpha by the progress; returns the image
    // itself.
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;

    EffectItemNumber fadeIn{items, L"イン", 0.5, 0, 10, 0.01};
    EffectItemNumber fadeOut{items, L"アウト", 0.5, 0, 10, 0.01};
};

} // namespace Effect
