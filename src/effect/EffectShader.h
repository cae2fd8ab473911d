#pragma once

// The shaders the build compiled from this folder's HLSL (the controls' own
// passes and the camera's guides), found by name.

#include <string_view>

namespace Media {
class PixelShader;
}
namespace Shader {
struct BuiltInShader;
}

namespace Effect {

// The effect shader of that name; throws "effect shader not found" (note:
// the name) when the build made none.
const Shader::BuiltInShader& findEffectShader(std::string_view name);

// Creates shader from the effect shader of that name; throws as
// findEffectShader.
void loadEffectShader(Media::PixelShader& shader, std::string_view name);

} // namespace Effect
