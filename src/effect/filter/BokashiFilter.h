#pragma once

// The blur filter "ぼかし" (menu category "ぼかし") and the shared blur that
// every soft copy of an image in the program goes through (glow, shadow,
// mask, sharpen, transitions and scene changes call it on the registry's
// prototype). The blur is four box passes, two per direction, whose radii
// differ by at most one: together a triangular kernel of about 2 × range + 1
// texels. Pixel shaders read 2k + 1 texels per pixel; from a combined range
// of 200 the passes run as compute shaders, one thread per row or column
// with a running sum.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "media/ComputeShader.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Shader {
class BlendStateList;
class RasterizerStateList;
class SamplerStateList;
class ShaderList;
} // namespace Shader

namespace Effect {

class BokashiFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"ぼかし";

    // Edge modes of drawBlur: what a pass sees beyond the image edge.
    static constexpr std::int32_t kModeGrow = 0;            // grows by the range, transparent margin
    static constexpr std::int32_t kModeKeepTransparent = 1; // same size, transparent beyond the edge
    static constexpr std::int32_t kModeKeepRepeat = 2;      // same size, edge texel repeated
    // Combined range (drawBlur) or range (drawBoxBlur) from which the passes
    // run as compute shaders.
    static constexpr std::int32_t kComputeThreshold = 200;

    // The shaders, one per direction (horizontal, vertical) and edge mode,
    // and the 16-byte constant buffer of every pass.
    struct CommonResource {
        CommonResource();

        Shader::SamplerStateList* samplerStateList;
        Shader::BlendStateList* blendStateList;
        Shader::RasterizerStateList* rasterizerStateList;
        Shader::ShaderList* shaderList;
        // Index 2 × mode + (0 horizontal, 1 vertical).
        std::array<Media::PixelShader, 6> pixelShader;
        std::array<Media::ComputeShader, 6> computeShader;
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            std::int32_t width;  // the pass target's width
            std::int32_t height; // the pass target's height
            std::int32_t range;  // the pass radius k
            float divide;        // 1 / (2k + 1)
            std::int32_t first;  // a compute slice's first row or column
            std::int32_t padding[3];
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 32);

    BokashiFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    // The blur depends on its four values at the context alone.
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    // Blurs image (consumed) over range pixels. aspect (−1 … 1) shortens one
    // direction: a positive one the vertical range to (1 − aspect) × range, a
    // negative one the horizontal range to (1 + aspect) × range, truncated.
    // mode is one of the edge modes above; mode 0 grows the image by the
    // horizontal range left and right and the vertical range top and bottom
    // (each side at most 16384). A range of 0 hands the image back itself.
    // Virtual so that a recording stand-in can take the prototype's place.
    virtual std::unique_ptr<Media::ResourceBuffer> drawBlur(std::unique_ptr<Media::ResourceBuffer> image,
                                                            std::int32_t range, float aspect, std::int32_t mode);
    // One growing box pass of radius k per direction: the result is
    // (width + 2k) × (height + 2k). k = 0 hands the image back itself.
    std::unique_ptr<Media::ResourceBuffer> drawBoxBlur(std::unique_ptr<Media::ResourceBuffer> image, std::int32_t k);

    // One box pass of radius k along one direction, the building block of
    // both blurs: a new width × height target (mode 0: the source grown by
    // 2k along the pass; modes 1 and 2: the source's size) drawn from source
    // (consumed) by the shader of the direction and mode, through the
    // compute stage when compute is set. k = 0 hands the source on. A pass
    // of more than one piece of work (Media::Direct3DService::WorkPieces) is
    // drawn in strips of rows, or dispatched in slices of rows or columns;
    // when its frame is abandoned between two, the target is handed back
    // unfinished.
    std::unique_ptr<Media::ResourceBuffer> drawPass(std::unique_ptr<Media::ResourceBuffer> source, bool compute,
                                                    bool vertical, std::int32_t mode, std::uint32_t width,
                                                    std::uint32_t height, std::int32_t k);

    // The shared resources (the prototype's for every instance).
    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }
    // For benchmarks and tests: run every pass through the pixel shaders (false) or
    // the compute shaders (true) whatever the range; resetStage() goes back to
    // choosing by the threshold.
    void forceStage(bool compute)
    {
        forced_ = true;
        forcedCompute_ = compute;
    }
    void resetStage() { forced_ = false; }

    EffectItemNumber range{items, L"範囲", 5, 0, 1000, 1};
    EffectItemNumber aspect{items, L"縦横比", 0, -100, 100, 0.01};
    EffectItemNumber lightStrength{items, L"光の強さ", 0, 0, 60, 0.1};
    EffectItemCheck fixedSize{items, L"サイズ固定", false};

private:
    bool useCompute(std::int32_t range) const { return forced_ ? forcedCompute_ : range >= kComputeThreshold; }

    std::shared_ptr<CommonResource> resource_;
    bool forced_ = false;
    bool forcedCompute_ = false;
};

} // namespace Effect
