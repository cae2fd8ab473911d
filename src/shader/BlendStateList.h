#pragma once

// The 22 blend states of the program, made on first use. S and Sa are the
// source colour and alpha, D and Da the destination's, S1a the alpha of the
// pixel shader's second output, F the factor given when binding. Every entry
// writes all four channels.
//
//  0 S + D(1−Sa)              premultiplied source over
//  1 S(1−Da) + D              drawn behind
//  2 colour S·Sa + D(1−Sa), alpha Sa + Da(1−Sa): straight-alpha source over
//  3 colour S·Da + D(1−Sa), alpha kept
//  4 blending off: source replaces destination
//  5 S(1−S1a) + D·S1a         6 S·S1a + D(1−S1a)      7 S(1−S1a)
//  8 D·Sa                     9 D(1−Sa)
// 10 colour D·Sa, alpha Sa   11 colour D·S, alpha kept (multiply)
// 12 colour S + D, alpha Sa + Da(1−Sa)
// 13 colour S + D, alpha Sa(1−Da) + Da
// 14 colour S·F + D, alpha Sa·F + Da(1−Sa)
// 15 S·Da                    16 max(S, D)            17 colour D·Sa, alpha kept
// 18 S + D                   19 colour S·Da + D, alpha kept
// 20 S·F + D(1−F)            21 S(1−F) + D·F

#include "media/ComResource.h"
#include "media/Direct3DService.h"

#include <array>
#include <cstddef>

namespace Media {
template <>
struct ComResourceTraits<BlendState> {
    static constexpr const char* createResourcePlace = "Media::ComResource<struct ID3D11BlendState>::createResource";
};
} // namespace Media

namespace Shader {

class BlendStateList {
public:
    static constexpr std::size_t count = 22;

    // Installs the generators; no state is made yet.
    BlendStateList();
    // Entries still in the Direct3D service's bound-state cache leave it.
    ~BlendStateList();
    BlendStateList(const BlendStateList&) = delete;
    BlendStateList& operator=(const BlendStateList&) = delete;

    Media::ComResource<Media::BlendState>& operator[](std::size_t index) { return entries_.at(index); }

private:
    std::array<Media::ComResource<Media::BlendState>, count> entries_;
};

} // namespace Shader
