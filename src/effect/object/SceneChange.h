#pragma once

// "シーンチェンジ": a control object that blends "before" into "after" for
// everything the layers above it drew. After is the frame as drawn; before
// is the same layers rendered at the frame just before the change starts,
// moved on by the frames passed since (asked of the video worker while the
// walk passes the object). The transition is one of the thirteen built-in
// ones of the table below or a wipe of the transition list (type 13 on).
//
// Progress p runs from 1/length at the first frame to 1 at the last; every
// transition gives before at p = 0 and after alone at p = 1.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/OutputShaderEffect.h"
#include "media/PixelShader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Effect {

class SceneChange final : public EffectBase, public OutputShaderEffect {
public:
    static constexpr const wchar_t* kName = L"シーンチェンジ";
    // Values of "種類" from which the transition list's wipes follow.
    static constexpr std::int32_t kWipeStart = 13;

    // Flag bits of a table row: the items the setting window shows.
    static constexpr std::int32_t kShowReverse = 1;
    static constexpr std::int32_t kShowAngle = 2;
    static constexpr std::int32_t kShowDivide = 4;
    static constexpr std::int32_t kShowBlur = 8;
    static constexpr std::int32_t kShowFixedAspect = 16;
    static constexpr std::int32_t kShowVertical = 32;
    // The flags of every wipe.
    static constexpr std::int32_t kWipeFlags = 17;

    // The three transition shaders, made once by the prototype and shared.
    struct CommonResource {
        CommonResource();
        Media::PixelShader sliceShader;      // {offsetX, offsetY, divide} int32
        Media::PixelShader offsetShader;     // {offset} int2
        Media::PixelShader randomLineShader; // {ratio float, divideX, divideY int32}, t1 the permutation texture
    };

    // What a transition function receives, filled for every frame.
    struct SceneChangeParams {
        SceneChange* effect = nullptr;
        CommonResource* resource = nullptr;
        Media::ResourceBuffer* before = nullptr;    // a copy of the before frame
        Media::RenderBuffer* frameBuffer = nullptr; // holds the after picture
        float progress = 0.0f;
        std::int32_t angle = 0;
        std::int32_t divide = 0;
        std::int32_t blur = 0;
        std::uint8_t vertical = 0;
        std::uint8_t reverse = 0;
        std::uint8_t fixedAspect = 0;
    };

    struct SceneChangeDefine;
    using TransitionFunction = std::function<void(SceneChangeParams&, SceneChangeDefine&)>;
    struct SceneChangeDefine {
        std::wstring name;
        TransitionFunction function;
        std::int32_t flags = 0;
    };

    SceneChange();
    ~SceneChange() override;

    // Asks the video worker for the before frame (the walk calls it).
    void prepareVideo(Render::RenderObject& object) override;
    // Performs the transition on the context's frame buffer.
    void controlVideo(Render::RenderObject& object) override;
    // Event 1 (an item changed) asks the setting window to rebuild, so the
    // shown items follow the chosen type.
    bool itemEvent(ItemEvent& event) override;
    void updateItemVisibility() override;
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;

    // The thirteen built-in transitions, values 0 to 12.
    static std::vector<SceneChangeDefine>& getDefines();
    // The choices of "種類": the table's names, then the transition list's
    // wipes from 13 on. Built with the first scene change, kept for the
    // process.
    static const std::shared_ptr<EffectItemSelect::SharedList>& getTypeList();
    // The flags of a "種類" value.
    static std::int32_t getFlags(std::int32_t type);
    // (frame − start + 1) ÷ (end − start + 1), clamped to 0 … 1.
    static float getProgress(std::int32_t frame, std::int32_t start, std::int32_t end);
    // The before frame asked of the context's video worker: the layers above
    // at the frame before the object starts, moved on to the context's frame.
    static void requestBeforeFrame(Render::RenderObject& object);
    // The context's before frame, or null after the WARN "no before frame
    // buffer" or "invalid before frame buffer" at place.
    static Media::RenderBuffer* findBeforeFrame(Render::RenderObject& object, const char* place);
    // Runs the transition of that type on the parameters.
    void runTransition(SceneChangeParams& params, std::int32_t type);

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemSelect type;
    EffectItemNumber angle{items, L"角度", 0, 0, 360, 1};
    EffectItemNumber divide{items, L"分割数", 5, 2, 1000, 1};
    EffectItemNumber blur{items, L"ぼかし", 2, 0, 100, 1};
    EffectItemCheck vertical{items, L"縦方向", false};
    EffectItemCheck reverse{items, L"反転", false};
    EffectItemCheck fixedAspect{items, L"縦横比固定", true};

private:
    // Wipe number index of the transition list over the frame.
    void wipe(SceneChangeParams& params, std::int32_t index);

    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
