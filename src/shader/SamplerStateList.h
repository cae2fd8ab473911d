#pragma once

// The 7 sampler states of the program, made on first use as real sampler
// objects (GL's default wrap would be REPEAT). No anisotropy, one mip level;
// outside the edges a border sampler gives transparent black.
//  0 linear, border         1 linear, clamp         2 linear, wrap
//  3 linear, mirror         4 linear, mirror in u and border in v
//  5 point, border          6 point, clamp

#include "media/ComResource.h"
#include "media/Direct3DService.h"

#include <array>
#include <cstddef>

namespace Media {
template <>
struct ComResourceTraits<SamplerState> {
    static constexpr const char* createResourcePlace = "Media::ComResource<struct ID3D11SamplerState>::createResource";
};
} // namespace Media

namespace Shader {

class SamplerStateList {
public:
    static constexpr std::size_t count = 7;

    SamplerStateList();
    // Entries still in the Direct3D service's bound-state cache leave it.
    ~SamplerStateList();
    SamplerStateList(const SamplerStateList&) = delete;
    SamplerStateList& operator=(const SamplerStateList&) = delete;

    Media::ComResource<Media::SamplerState>& operator[](std::size_t index) { return entries_.at(index); }

private:
    std::array<Media::ComResource<Media::SamplerState>, count> entries_;
};

} // namespace Shader
