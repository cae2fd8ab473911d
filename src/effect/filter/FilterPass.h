#pragma once

// What the built-in filters' own passes share: the table of the shaders the
// build compiled from this folder's HLSL, found by name; a pixel shader loaded
// on first use from its build-time code, and one pass of it over a work
// texture with the filter's constant block.

#include "effect/EffectItemSelect.h"
#include "effect/EffectSourceTables.h"
#include "media/ColorHelper.h"
#include "media/ConstantBufferCommon.h"
#include "media/PixelShader.h"
#include "shader/BuiltInShader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

namespace Media {
class ComputeShader;
class ResourceBuffer;
} // namespace Media

namespace Render {
class RenderObject;
} // namespace Render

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

// Binds constants at b0 of the pixel stage, for the passes whose draw
// operation binds none (those with two sources).
void bindPixelConstants(const Media::ConstantBufferCommon& constants);

// Binds entry of the sampler-state list to pixel sampler slot 0 (0: linear,
// transparent border; 1: linear, clamped), through the device's bound-state
// cache.
void bindSampler0(std::size_t entry);

// Multiplies the target's texels by the pass's alpha (blend entry 8).
void multiplyByPassAlpha(Media::ResourceBuffer& target, Media::PixelShader& shader,
                         const Media::ConstantBufferCommon& constants);

// Seconds since the object began: (the context's time in frames − the
// object's start frame) × scale ÷ rate of the scene (30 frames per second
// without one).
double objectSeconds(const Render::RenderObject& object);

// Draws piece as one instance of the object: on a copy of the context moved
// by (dx, dy), through the chain's filters after filter and the object's
// output; then counts the instance in the context's instance index.
void drawInstance(Render::RenderObject& object, const EffectBase* filter, std::unique_ptr<Media::ResourceBuffer> piece,
                  double dx, double dy);

// A select item's list made from one of the shared value tables.
EffectItemSelect::SharedList makeSelectList(const SelectEntries& entries);

// The light passes of the 光効果 filters, drawn with the shared shaders of
// the shader list through its 16-byte constant buffer (each writes the
// fields its shader reads right before drawing). blend is an entry of the
// blend-state list; colours are premultiplied.

// The bright parts of picture in a new image of its size: with luminance Y,
// k = max(Y − threshold, 0) × ratio; colour min(k × rgb, limit), alpha
// min(k, 1).
std::unique_ptr<Media::ResourceBuffer> drawBrightParts(const Media::ResourceBuffer& picture, float threshold,
                                                       float ratio, float limit);
// Fills target with color through blend (15: the light takes the colour
// times its own alpha).
void drawFillColor(Media::ResourceBuffer& target, const Media::ColorF& color, std::size_t blend);
// Draws source into target, the target pixel p taking the source texel at
// p + (dx, dy) (transparent outside the source).
void drawExpand(Media::ResourceBuffer& target, const Media::ResourceBuffer& source, std::int32_t dx, std::int32_t dy,
                std::size_t blend);
// Draws source centred on target: a plain copy when the sizes agree, else
// the expand pass with the offset ((source − target) / 2) per axis, halves
// truncated toward zero.
void drawCentred(Media::ResourceBuffer& target, const Media::ResourceBuffer& source, std::size_t blend);

} // namespace Effect
