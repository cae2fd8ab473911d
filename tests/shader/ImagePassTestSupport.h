#pragma once

// Running the table's image passes on tiny work textures: shared constants
// built word by word, one pass into a new target, the texels read back.

#include "media/ResourceBuffer.h"
#include "shader/ShaderList.h"

#include "support/GpuServices.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace TestSupport {

// One 32-bit value of a constant buffer: a float or an int.
struct ConstantWord {
    ConstantWord(float value) { std::memcpy(&bits, &value, sizeof value); }
    ConstantWord(std::int32_t value) { std::memcpy(&bits, &value, sizeof value); }
    std::uint32_t bits = 0;
};

inline Shader::SharedConstants sharedConstants(std::initializer_list<ConstantWord> words)
{
    Shader::SharedConstants constants;
    std::size_t index = 0;
    for (const auto& word : words)
        constants.words[index++] = word.bits;
    return constants;
}

class ImagePassTest : public GpuTest {
protected:
    static Shader::ShaderList& table() { return resources().shaderList; }

    // Runs the shader from source (none: drawToResource) into a new
    // width × height target in the working format, filled with `background`
    // first, with the shared constants uploaded; blending off unless given.
    static std::vector<float> run(Media::PixelShader& shader, const Media::ResourceBuffer* source, std::uint32_t width,
                                  std::uint32_t height, const Shader::SharedConstants& constants = {},
                                  std::vector<float> background = {-7, -7, -7, -7},
                                  const Media::BlendState* blend = nullptr)
    {
        table().constants = constants;
        table().uploadConstants();
        Media::ResourceBuffer target(width, height);
        target.texture->clear(background[0], background[1], background[2], background[3]);
        if (source)
            shader.drawResourceToResource(target, *source, table().constantBuffer, blend);
        else
            shader.drawToResource(target, table().constantBuffer, blend);
        return target.texture->readFloat();
    }

    // The texels one after another, row 0 first.
    static std::vector<float> texelsOf(std::initializer_list<std::vector<float>> texels)
    {
        std::vector<float> all;
        for (const auto& texel : texels)
            all.insert(all.end(), texel.begin(), texel.end());
        return all;
    }
};

} // namespace TestSupport
