#pragma once

// What the built-in filters' own passes share: a pixel shader loaded on first
// use from its build-time code, and one pass of it over a work texture with
// the filter's constant block.

#include "media/ConstantBufferCommon.h"
#include "media/PixelShader.h"
#include "shader/BuiltInShader.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace Media {
class ResourceBuffer;
}

namespace Effect {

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
