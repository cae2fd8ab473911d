#pragma once

// What the built-in filters' own passes share: the table of the shaders the
// build compiled from this folder's HLSL, found by name; a pixel shader loaded
// on first use from its build-time code, and one pass of it over a work
// texture with the filter's constant block.

#include "media/ConstantBufferCommon.h"
#include "media/PixelShader.h"
#include "shader/BuiltInShader.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>

namespace Media {
class ComputeShader;
class ResourceBuffer;
} // namespace Media

namespace Effect {

// Every shader compiled from this folder's HLSL, in the build's order.
std::span<const Shader::BuiltInShader* const> filterShaders();
// The filter shader of that name; throws "filter shader not found" (note: the
// name) when the build made none.
const Shader::BuiltInShader& findFilterShader(std::string_view name);
// Creates the shader from the filter shader of that name.
void loadFilterShader(Media::PixelShader& shader, std::string_view name);
void loadFilterShader(Media::ComputeShader& shader, std::string_view name);

// True when the GPU services exist (the Direct3D service and the drawing
// resources). A registry built without them (editing without drawing) enters
// the filters without their common resources.
bool filterResourcesAvailable();
// Throws "filter resource not created" at place unless resource is set.
void requireFilterResource(const void* resource, const char* place);

// A constant block of a filter pass: size bytes (a multiple of 16), made on
// first use and uploaded whole before each pass.
class FilterConstants {
public:
    explicit FilterConstants(std::uint32_t size) : size_(size) {}
    Media::ConstantBufferCommon& upload(const void* data);

private:
    std::uint32_t size_;
    Media::ConstantBufferCommon buffer_;
};

class FilterShader {
public:
    explicit FilterShader(const Shader::BuiltInShader& code) : code_(code) {}
    // The shader, loaded on the first call.
    Media::PixelShader& get();

private:
    const Shader::BuiltInShader& code_;
    Media::PixelShader shader_;
    std::once_flag loaded_;
};

// Multiplies the target's texels by the pass's alpha (blend entry 8).
void multiplyByPassAlpha(Media::ResourceBuffer& target, Media::PixelShader& shader,
                         const Media::ConstantBufferCommon& constants);

} // namespace Effect
