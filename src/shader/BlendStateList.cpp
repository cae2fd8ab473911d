/*
 * Turns a constant table of blend settings into state objects that are made late. The constructor
 * only gives each entry a generator holding a copy of its table row; running the generator fills a
 * fresh state and puts it in the entry's slot. The destructor works the other way, taking the
 * list's states out of the Direct3D service's cache before the entries go.
 */
#include "shader/BlendStateList.h"

namespace Shader {
namespace {

using Platform::GpuBlendFactor;
using Platform::GpuBlendOp;

// Rows are filled by position, so the field order is part of the table. Row 12 ends in One,
// InvSrcAlpha, Add: source alpha 0.25 over destination alpha 0.5 gives 0.25 + 0.5 × 0.75 = 0.625.
struct BlendRow {
    // False in row 4 alone, where the factors are then ignored: its Zero, Zero does not blacken
    // the target.
    bool enabled;
    GpuBlendFactor srcColor;
    GpuBlendFactor destColor;
    GpuBlendOp colorOp;
    GpuBlendFactor srcAlpha;
    GpuBlendFactor destAlpha;
    GpuBlendOp alphaOp;
};

constexpr GpuBlendFactor Zero = GpuBlendFactor::Zero;
constexpr GpuBlendFactor One = GpuBlendFactor::One;
constexpr GpuBlendFactor SrcColor = GpuBlendFactor::SrcColor;
constexpr GpuBlendFactor SrcAlpha = GpuBlendFactor::SrcAlpha;
constexpr GpuBlendFactor InvSrcAlpha = GpuBlendFactor::InvSrcAlpha;
constexpr GpuBlendFactor DestAlpha = GpuBlendFactor::DestAlpha;
constexpr GpuBlendFactor InvDestAlpha = GpuBlendFactor::InvDestAlpha;
// Rows 5 to 7 need a pixel shader that writes a second colour output.
constexpr GpuBlendFactor Src1Alpha = GpuBlendFactor::Src1Alpha;
constexpr GpuBlendFactor InvSrc1Alpha = GpuBlendFactor::InvSrc1Alpha;
// The factor's value is not part of the state, so one object serves every strength. With 0.25, row
// 20 gives a quarter of the source plus three quarters of the destination.
constexpr GpuBlendFactor Factor = GpuBlendFactor::BlendFactor;
constexpr GpuBlendFactor InvFactor = GpuBlendFactor::InvBlendFactor;
constexpr GpuBlendOp Add = GpuBlendOp::Add;
constexpr GpuBlendOp Max = GpuBlendOp::Max;

// Colour: source, destination, operation; alpha: source, destination, operation.
constexpr BlendRow blendRows[BlendStateList::count] = {
    {true, One, InvSrcAlpha, Add, One, InvSrcAlpha, Add},               // 0
    {true, InvDestAlpha, One, Add, InvDestAlpha, One, Add},             // 1
    {true, SrcAlpha, InvSrcAlpha, Add, One, InvSrcAlpha, Add},          // 2
    {true, DestAlpha, InvSrcAlpha, Add, Zero, One, Add},                // 3
    {false, Zero, Zero, Add, Zero, Zero, Add},                          // 4
    {true, InvSrc1Alpha, Src1Alpha, Add, InvSrc1Alpha, Src1Alpha, Add}, // 5
    {true, Src1Alpha, InvSrc1Alpha, Add, Src1Alpha, InvSrc1Alpha, Add}, // 6
    {true, InvSrc1Alpha, Zero, Add, InvSrc1Alpha, Zero, Add},           // 7
    {true, Zero, SrcAlpha, Add, Zero, SrcAlpha, Add},                   // 8
    {true, Zero, InvSrcAlpha, Add, Zero, InvSrcAlpha, Add},             // 9
    {true, Zero, SrcAlpha, Add, One, Zero, Add},                        // 10
    {true, Zero, SrcColor, Add, Zero, One, Add},                        // 11
    {true, One, One, Add, One, InvSrcAlpha, Add},                       // 12
    {true, One, One, Add, InvDestAlpha, One, Add},                      // 13
    {true, Factor, One, Add, Factor, InvSrcAlpha, Add},                 // 14
    {true, DestAlpha, Zero, Add, DestAlpha, Zero, Add},                 // 15
    {true, One, One, Max, One, One, Max},                               // 16
    {true, Zero, SrcAlpha, Add, Zero, One, Add},                        // 17
    {true, One, One, Add, One, One, Add},                               // 18
    {true, DestAlpha, One, Add, Zero, One, Add},                        // 19
    {true, Factor, InvFactor, Add, Factor, InvFactor, Add},             // 20
    {true, InvFactor, Factor, Add, InvFactor, Factor, Add},             // 21
};

} // namespace

BlendStateList::BlendStateList()
{
    for (std::size_t index = 0; index < count; ++index) {
        // The row is captured by value because the generator runs after the loop and its index are
        // gone.
        entries_[index].generator = [row = blendRows[index]](std::shared_ptr<Media::BlendState>* slot) {
            auto state = std::make_shared<Media::BlendState>();
            state->enabled = row.enabled;
            state->srcColor = row.srcColor;
            state->destColor = row.destColor;
            state->colorOp = row.colorOp;
            state->srcAlpha = row.srcAlpha;
            state->destAlpha = row.destAlpha;
            state->alphaOp = row.alphaOp;
            // One bit per channel. Rows 3, 11, 17 and 19 keep the destination's alpha through the
            // factors Zero, One, not through this mask.
            state->writeMask = 0xF;
            *slot = std::move(state);
        };
    }
}

BlendStateList::~BlendStateList()
{
    Media::Direct3DService* service = Media::Direct3DService::current();
    if (!service)
        return;
    // An entry that was never used has no resource and is skipped. Without this step the cache
    // would go on naming a state that the list is about to release.
    for (auto& entry : entries_)
        if (entry.resource && service->bound.blendState == entry.resource.get())
            service->bound.blendState = nullptr;
}

} // namespace Shader
