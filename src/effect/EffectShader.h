#pragma once

// The shaders the build compiled from this folder's HLSL (the controls' own
// passes), found by name.

#include <string_view>

namespace Media {
class PixelShader;
}

namespace Effect {

// Creates shader from the effect shader of that name; throws "effect shader
// not found" (note: the name) when the build made none.
void loadEffectShader(Media::PixelShader& shader, std::string_view name);

} // namespace Effect
