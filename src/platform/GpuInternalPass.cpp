#include "platform/GpuInternalPass.h"

#include "platform/GpuDevice.h"
#include "platform/GpuTexture.h"

#include <GL/glcorearb.h>

#include <fmt/format.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace Platform::Internal {

unsigned checkLinked(unsigned program, const char* step)
{
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        glDeleteProgram(program);
        throw std::runtime_error(fmt::format("{}() failed: {}", step, log));
    }
    return program;
}

namespace {

constexpr const char* expandYuy2Glsl = R"glsl(#version 450
layout(local_size_x = 8, local_size_y = 8) in;
uniform sampler2D source;                          // packed pairs Y0, U, Y1, V
layout(rgba8) writeonly uniform image2D destination;
void main()
{
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(destination);
    if (p.x >= size.x || p.y >= size.y)
        return;
    vec4 pair = texelFetch(source, ivec2(p.x >> 1, p.y), 0);
    float y = (p.x & 1) == 0 ? pair.r : pair.b;
    imageStore(destination, p, vec4(pair.g, y, pair.a, 1.0));
}
)glsl";

constexpr const char* copyThroughImageGlsl = R"glsl(#version 450
layout(local_size_x = 8, local_size_y = 8) in;
uniform sampler2D source;
layout({}) writeonly uniform image2D destination;
void main()
{{
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(destination);
    if (p.x >= size.x || p.y >= size.y)
        return;
    imageStore(destination, p, texelFetch(source, p, 0));
}}
)glsl";

const char* imageFormatQualifier(unsigned internalFormat)
{
    switch (internalFormat) {
    case GL_RGBA16F:
        return "rgba16f";
    case GL_RGBA32F:
        return "rgba32f";
    case GL_RGBA16:
        return "rgba16";
    case GL_RGBA16_SNORM:
        return "rgba16_snorm";
    case GL_RGBA8:
        return "rgba8";
    case GL_R32F:
        return "r32f";
    default:
        throw std::invalid_argument("no image format for the texture");
    }
}

GLuint buildCompute(const std::string& glsl)
{
    const char* text = glsl.c_str();
    return checkLinked(glCreateShaderProgramv(GL_COMPUTE_SHADER, 1, &text), "glCreateShaderProgramv");
}

// Runs program over width × height with source on the kept texture unit and
// destination on the kept image unit.
void run(GpuDevice& device, GLuint program, const GpuTexture& source, GpuTexture& destination)
{
    const auto& caps = device.capabilities();
    const auto textureUnit = static_cast<GLuint>(caps.maxTextureUnits - 1);
    const auto imageUnit = static_cast<GLuint>(caps.maxImageUnits - 1);
    glProgramUniform1i(program, glGetUniformLocation(program, "source"), static_cast<GLint>(textureUnit));
    glProgramUniform1i(program, glGetUniformLocation(program, "destination"), static_cast<GLint>(imageUnit));

    glBindTextureUnit(textureUnit, source.nativeHandle());
    glBindSampler(textureUnit, 0);
    glBindImageTexture(imageUnit, destination.nativeHandle(), 0, GL_FALSE, 0, GL_WRITE_ONLY,
                       destination.nativeFormat());
    // A program made current takes precedence over the context's pipeline,
    // which comes back when no program is current.
    glUseProgram(program);
    destination.noteWritten();
    GpuDevice::count(GpuDevice::Count::Pass);
    GpuDevice::count(GpuDevice::Count::PassTexels, static_cast<std::uint64_t>(destination.width()) *
                                                       static_cast<std::uint64_t>(destination.height()));
    glDispatchCompute(static_cast<GLuint>((destination.width() + 7) / 8),
                      static_cast<GLuint>((destination.height() + 7) / 8), 1);
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    glUseProgram(0);
    glBindImageTexture(imageUnit, 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R8);
    glBindTextureUnit(textureUnit, 0);
    GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        throw std::runtime_error(fmt::format("glDispatchCompute() failed (GL error 0x{:04X}).", error));
}

} // namespace

void Programs::release()
{
    if (expandYuy2)
        glDeleteProgram(expandYuy2);
    expandYuy2 = 0;
    for (auto& [format, program] : copyThroughImage)
        glDeleteProgram(program);
    copyThroughImage.clear();
    if (packTexels)
        glDeleteProgram(packTexels);
    packTexels = 0;
    if (packFramebuffer)
        glDeleteFramebuffers(1, &packFramebuffer);
    packFramebuffer = 0;
    if (clearFramebuffer)
        glDeleteFramebuffers(1, &clearFramebuffer);
    clearFramebuffer = 0;
}

void expandYuy2(GpuTexture& target, const GpuTexture& packed)
{
    GpuDevice& device = target.device();
    GpuDevice::Lock lock(device);
    auto& programs = device.internalPrograms();
    if (!programs.expandYuy2)
        programs.expandYuy2 = buildCompute(expandYuy2Glsl);
    run(device, programs.expandYuy2, packed, target);
}

void copyThroughImage(GpuTexture& destination, const GpuTexture& source)
{
    if (destination.width() != source.width() || destination.height() != source.height())
        throw std::invalid_argument("image copy between textures of different sizes");
    GpuDevice& device = destination.device();
    GpuDevice::Lock lock(device);
    auto& programs = device.internalPrograms().copyThroughImage;
    auto found = programs.find(destination.nativeFormat());
    if (found == programs.end())
        found =
            programs
                .emplace(
                    destination.nativeFormat(),
                    buildCompute(fmt::format(copyThroughImageGlsl, imageFormatQualifier(destination.nativeFormat()))))
                .first;
    run(device, found->second, source, destination);
}

} // namespace Platform::Internal
