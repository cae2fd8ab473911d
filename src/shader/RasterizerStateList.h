#pragma once

// The 3 rasterizer states of the program, made on first use. Front faces run
// clockwise on the target; depth clipping on, no scissor.
//  0 solid, no culling (every quad pass)
//  1 solid, back faces culled
//  2 wireframe, no culling

#include "media/ComResource.h"
#include "media/Direct3DService.h"

#include <array>
#include <cstddef>

namespace Media {
template <>
struct ComResourceTraits<RasterizerState> {
    static constexpr const char* createResourcePlace =
        "Media::ComResource<struct ID3D11RasterizerState>::createResource";
};
} // namespace Media

namespace Shader {

class RasterizerStateList {
public:
    static constexpr std::size_t count = 3;

    RasterizerStateList();
    // Entries still in the Direct3D service's bound-state cache leave it.
    ~RasterizerStateList();
    RasterizerStateList(const RasterizerStateList&) = delete;
    RasterizerStateList& operator=(const RasterizerStateList&) = delete;

    Media::ComResource<Media::RasterizerState>& operator[](std::size_t index) { return entries_.at(index); }

private:
    std::array<Media::ComResource<Media::RasterizerState>, count> entries_;
};

} // namespace Shader
