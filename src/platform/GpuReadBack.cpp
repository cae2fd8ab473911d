#include "platform/GpuReadBack.h"

#include "platform/GpuInternalPass.h"
#include "platform/GpuTexture.h"

#include <GL/glcorearb.h>

#include <fmt/format.h>

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace Platform {
namespace {

constexpr const char* packVertexGlsl = R"glsl(#version 450
void main()
{
    // One triangle over the whole viewport.
    vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)glsl";

// Each fragment converts the texels at its own place and writes them to the
// same place of the buffer, so the orientation of the window coordinates
// does not matter. The 8-bit rounding is the one the software GPU applies
// when a pass writes into an 8-bit target: min(x, 1) × 255 rounded to the
// nearest integer, ties to even, negative values to 0. The conversion and
// the byte order are fixed when the program is built (one program each): a
// software GPU runs every side of a branch that its pixels may take, so a
// choice made per pixel would cost every conversion.
//
// A fragment converts TEXELS neighbouring texels of a row (1, 2 or 4, as the
// row's width allows) and writes them two at a time as 64-bit words: the
// software GPU stores a buffer write one lane and one word at a time, and
// a 4-byte word per texel cost it more than the conversion itself.
constexpr const char* packFragmentGlsl = R"glsl(
#if TEXELS == 1
layout(std430, binding = 0) writeonly buffer Texels { uint texels[]; };
#else
#extension GL_ARB_gpu_shader_int64 : require
layout(std430, binding = 0) writeonly buffer Texels { uint64_t texels[]; };
#endif
uniform sampler2D source;
uint packTexel(ivec2 p)
{
    vec4 color = texelFetch(source, p, 0);
#if CONVERSION == 1
    color.a = 1.0;
#elif CONVERSION == 2
    color = color.a <= 0.0 ? vec4(0.0) : vec4(color.rgb / color.a, color.a);
#elif CONVERSION == 3
    float alpha = clamp(color.a, 0.0, 1.0);
    color = vec4(clamp(color.rgb, vec3(0.0), vec3(alpha)), alpha);
#endif
    uvec4 bytes = uvec4(roundEven(clamp(color, 0.0, 1.0) * 255.0));
#if BGRA
    bytes.rgb = bytes.bgr;
#endif
    return bytes.r | (bytes.g << 8) | (bytes.b << 16) | (bytes.a << 24);
}
void main()
{
    ivec2 fragment = ivec2(gl_FragCoord.xy);
    ivec2 p = ivec2(fragment.x * TEXELS, fragment.y);
    // The row width comes from the texture, not a uniform: the software GPU
    // reads a uniform for every pixel.
    int at = fragment.y * textureSize(source, 0).x + p.x;
#if TEXELS == 1
    texels[at] = packTexel(p);
#else
    for (int i = 0; i < TEXELS; i += 2)
        texels[(at + i) >> 1] = packUint2x32(uvec2(packTexel(p + ivec2(i, 0)), packTexel(p + ivec2(i + 1, 0))));
#endif
}
)glsl";

// Texels per fragment for rows of width texels: the words of two texels
// must not cross a row's end.
int texelsPerFragment(int width, bool shaderInt64)
{
    if (!shaderInt64 || width % 2 != 0)
        return 1;
    return width % 4 == 0 ? 4 : 2;
}

GLuint buildPackProgram(GpuPackConversion conversion, GpuPackOrder order, int texels)
{
    const std::string defines = fmt::format("#version 450\n#define CONVERSION {}\n#define BGRA {}\n#define TEXELS {}\n",
                                            static_cast<int>(conversion), order == GpuPackOrder::Bgra ? 1 : 0, texels);
    return Internal::buildDrawProgram({packVertexGlsl}, {defines.c_str(), packFragmentGlsl});
}

} // namespace

GpuReadBack::GpuReadBack(GpuDevice& device, int width, int height) : device_(device), width_(width), height_(height)
{
    if (width < 1 || height < 1)
        throw std::invalid_argument(fmt::format("read-back of {}x{} texels", width, height));
    buffer_ = device_.takeMappedBuffer(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
}

GpuReadBack::~GpuReadBack()
{
    // The pass may still write into the buffer: it goes back only after it.
    try {
        wait();
        device_.keepMappedBuffer(buffer_);
    } catch (const std::exception&) {
        // A fence that cannot be waited for leaves the buffer to the device,
        // which deletes it with its context.
    }
}

void GpuReadBack::start(const GpuTexture& source, GpuPackConversion conversion, GpuPackOrder order)
{
    if (source.width() != width_ || source.height() != height_)
        throw std::invalid_argument("read-back of a texture of another size");
    wait();
    fence_.reset();
    GpuDevice::Lock lock(device_);
    auto& programs = device_.internalPrograms();
    if (static_cast<std::size_t>(conversion) > static_cast<std::size_t>(GpuPackConversion::ClampPremultiplied))
        throw std::invalid_argument("read-back with an unknown conversion");
    const int texels = texelsPerFragment(width_, device_.capabilities().shaderInt64);
    const auto index = static_cast<std::size_t>(texels / 2) * 8 + static_cast<std::size_t>(conversion) * 2 +
                       (order == GpuPackOrder::Bgra ? 1 : 0);
    if (!programs.packFramebuffer)
        glCreateFramebuffers(1, &programs.packFramebuffer);
    if (!programs.packTexels[index])
        programs.packTexels[index] = buildPackProgram(conversion, order, texels);
    const GLuint program = programs.packTexels[index];
    const auto textureUnit = static_cast<GLuint>(device_.capabilities().maxTextureUnits - 1);
    {
        // The drawing state the pass changes is put back afterwards. The
        // highest texture unit and storage-buffer binding 0 belong to the
        // platform's own passes and are simply left empty.
        Internal::SavedDrawState saved;
        // A framebuffer without attachments: the pass writes only the buffer.
        glNamedFramebufferParameteri(programs.packFramebuffer, GL_FRAMEBUFFER_DEFAULT_WIDTH, width_ / texels);
        glNamedFramebufferParameteri(programs.packFramebuffer, GL_FRAMEBUFFER_DEFAULT_HEIGHT, height_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, programs.packFramebuffer);
        glViewport(0, 0, width_ / texels, height_);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_CULL_FACE);
        glBindTextureUnit(textureUnit, source.nativeHandle());
        glBindSampler(textureUnit, 0);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer_.name);
        glProgramUniform1i(program, glGetUniformLocation(program, "source"), static_cast<GLint>(textureUnit));
        glUseProgram(program);
        GpuDevice::count(GpuDevice::Count::Pass);
        GpuDevice::count(GpuDevice::Count::PassTexels,
                         static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_));
        GpuDevice::count(GpuDevice::Count::ReadBack);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        // A program made current takes precedence over the context's
        // pipeline, which comes back when none is current.
        glUseProgram(0);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
        glBindTextureUnit(textureUnit, 0);
    }
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        throw std::runtime_error(fmt::format("glDrawArrays() failed (GL error 0x{:04X}).", error));
    // No memory barrier: the buffer is mapped coherently, and the fence is
    // what the reader waits for.
    fence_ = std::make_unique<GpuFence>(device_);
}

void GpuReadBack::wait()
{
    if (!fence_)
        return;
    // The software GPU carries out every pass it was given; a long wait is a
    // loaded machine, not a lost pass.
    while (!fence_->wait(std::chrono::seconds(1))) {}
    fence_.reset();
}

} // namespace Platform
