/*
 * Makes the rasterizer states from a small table: the constructor stores a generator with a copy
 * of each row, and the state is built when that generator runs. What the rows do not list is the
 * same for all of them and is set in the generator.
 */
#include "shader/RasterizerStateList.h"

namespace Shader {
namespace {

using Platform::GpuCullMode;
using Platform::GpuFillMode;

constexpr struct {
    GpuFillMode fill;
    GpuCullMode cull;
} rasterizerRows[RasterizerStateList::count] = {
    {GpuFillMode::Solid, GpuCullMode::None},
    {GpuFillMode::Solid, GpuCullMode::Back},
    {GpuFillMode::Wireframe, GpuCullMode::None},
};

} // namespace

RasterizerStateList::RasterizerStateList()
{
    for (std::size_t index = 0; index < count; ++index) {
        entries_[index].generator = [row = rasterizerRows[index]](std::shared_ptr<Media::RasterizerState>* slot) {
            auto state = std::make_shared<Media::RasterizerState>();
            state->fill = row.fill;
            state->cull = row.cull;
            // Decides which faces row 1 culls; rows 0 and 2 cull nothing either way.
            state->frontCounterClockwise = false;
            state->depthClip = true;
            state->scissor = false;
            *slot = std::move(state);
        };
    }
}

RasterizerStateList::~RasterizerStateList()
{
    Media::Direct3DService* service = Media::Direct3DService::current();
    if (!service)
        return;
    // Clears the cached pointer before the entries release their states.
    for (auto& entry : entries_)
        if (entry.resource && service->bound.rasterizerState == entry.resource.get())
            service->bound.rasterizerState = nullptr;
}

} // namespace Shader
