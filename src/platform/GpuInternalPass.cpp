#include "platform/GpuInternalPass.h"

#include "platform/GpuDevice.h"
#include "platform/GpuTexture.h"

#include <GL/glcorearb.h>

#include <fmt/format.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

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

unsigned buildDrawProgram(std::initializer_list<const char*> vertex, std::initializer_list<const char*> fragment)
{
    auto compile = [](GLenum stage, std::initializer_list<const char*> texts) {
        GLuint shader = glCreateShader(stage);
        glShaderSource(shader, static_cast<GLsizei>(texts.size()), texts.begin(), nullptr);
        glCompileShader(shader);
        return shader;
    };
    const GLuint vertexShader = compile(GL_VERTEX_SHADER, vertex);
    const GLuint fragmentShader = compile(GL_FRAGMENT_SHADER, fragment);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    return checkLinked(program, "glLinkProgram");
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

// An integer image's values from a texture: uint(v) of a negative float is
// undefined in GLSL, so unsigned formats take max(v, 0) first.
constexpr const char* integerImageInGlsl = R"glsl(#version 450
layout(local_size_x = 8, local_size_y = 8) in;
uniform sampler2D source;
layout({0}) writeonly uniform {1}image2D destination;
void main()
{{
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(destination);
    if (p.x >= size.x || p.y >= size.y)
        return;
    vec4 value = texelFetch(source, p, 0);
    imageStore(destination, p, {1}vec4({2}));
}}
)glsl";

// An integer image's values back into the texture's channels it has.
constexpr const char* integerImageOutGlsl = R"glsl(#version 450
layout(local_size_x = 8, local_size_y = 8) in;
uniform {1}sampler2D source;
layout({0}) uniform image2D destination;
void main()
{{
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(destination);
    if (p.x >= size.x || p.y >= size.y)
        return;
    vec4 value = imageLoad(destination, p);
    value.{2} = vec4(texelFetch(source, p, 0)).{2};
    imageStore(destination, p, value);
}}
)glsl";

struct IntegerFormat {
    unsigned internalFormat;
    const char* qualifier;
    const char* prefix;   // "u" or "i": uimage2D, usampler2D
    const char* channels; // what the format holds: "r", "rg", "rgba"
};

constexpr IntegerFormat integerFormats[] = {
    {GL_R32UI, "r32ui", "u", "r"}, {GL_RG32UI, "rg32ui", "u", "rg"}, {GL_RGBA32UI, "rgba32ui", "u", "rgba"},
    {GL_R32I, "r32i", "i", "r"},   {GL_RG32I, "rg32i", "i", "rg"},   {GL_RGBA32I, "rgba32i", "i", "rgba"},
};

const IntegerFormat& integerFormatOf(unsigned internalFormat)
{
    for (const IntegerFormat& format : integerFormats)
        if (format.internalFormat == internalFormat)
            return format;
    throw std::invalid_argument("not an integer image format");
}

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

// Draws one point into its 1 × 1 target without attachments: the pipeline is
// bound anew without any texture or attachment, and its one fragment writes
// nothing. It waits until the gate's word is no longer 0 (read atomically,
// so that the read is made anew each time); a draw that stops waiting while
// the gate is still closed counts itself in the gate's second word. The
// software GPU ends every loop of a shader after 65535 rounds (so that no
// shader can hold it for good), so each round reads the gate 128 times: the
// wait lasts some tens of milliseconds at most.
// (A point outside the target would be dropped before the software GPU
// takes up the new bindings.)
constexpr const char* releaseVertexGlsl = R"glsl(#version 450
void main()
{
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
    gl_PointSize = 1.0;
}
)glsl";

constexpr const char* releaseFragmentGlsl = R"glsl(#version 450
layout(std430, binding = 0) coherent buffer ReleaseGate
{
    uint gateOpen;
    uint closedWhenDone;
};
#define READ1 if (atomicAdd(gateOpen, 0u) != 0u) break;
#define READ8 READ1 READ1 READ1 READ1 READ1 READ1 READ1 READ1
#define READ64 READ8 READ8 READ8 READ8 READ8 READ8 READ8 READ8
void main()
{
    if (gl_HelperInvocation)
        return;
    for (uint i = 0u; i < 65535u; ++i) {
        READ64 READ64
    }
    if (atomicAdd(gateOpen, 0u) == 0u)
        atomicAdd(closedWhenDone, 1u);
}
)glsl";

// Draws of a release: one for each pass slot the software GPU keeps.
constexpr int kReleaseDraws = 4;
// Times a release is made at most, while a draw stops waiting before its
// gate opens.
constexpr int kReleaseAttempts = 4;
// setReleaseHandOverPause's pause in milliseconds.
std::atomic<std::int64_t> releaseHandOverPause{0};
// The storage binding the release draw reads its gate at.
constexpr GLuint kReleaseGateBinding = 0;

constexpr const char* releaseComputeGlsl = R"glsl(#version 450
layout(local_size_x = 1) in;
void main()
{
}
)glsl";

GLuint buildCompute(const std::string& glsl)
{
    const char* text = glsl.c_str();
    return checkLinked(glCreateShaderProgramv(GL_COMPUTE_SHADER, 1, &text), "glCreateShaderProgramv");
}

// Runs program over width × height texels with the texture source on the
// kept texture unit and the image destination (in its format, with access)
// on the kept image unit.
void runOnNames(GpuDevice& device, GLuint program, GLuint source, GLuint destination, GLenum destinationFormat,
                GLenum access, int width, int height)
{
    const auto& caps = device.capabilities();
    const auto textureUnit = static_cast<GLuint>(caps.maxTextureUnits - 1);
    const auto imageUnit = static_cast<GLuint>(caps.maxImageUnits - 1);
    glProgramUniform1i(program, glGetUniformLocation(program, "source"), static_cast<GLint>(textureUnit));
    glProgramUniform1i(program, glGetUniformLocation(program, "destination"), static_cast<GLint>(imageUnit));

    glBindTextureUnit(textureUnit, source);
    glBindSampler(textureUnit, 0);
    glBindImageTexture(imageUnit, destination, 0, GL_FALSE, 0, access, destinationFormat);
    // A program made current takes precedence over the context's pipeline,
    // which comes back when no program is current.
    glUseProgram(program);
    GpuDevice::count(GpuDevice::Count::Pass);
    GpuDevice::count(GpuDevice::Count::PassTexels,
                     static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height));
    {
        GpuDevice::PassTimer timer;
        glDispatchCompute(static_cast<GLuint>((width + 7) / 8), static_cast<GLuint>((height + 7) / 8), 1);
    }
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    glUseProgram(0);
    glBindImageTexture(imageUnit, 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R8);
    glBindTextureUnit(textureUnit, 0);
    GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        throw std::runtime_error(fmt::format("glDispatchCompute() failed (GL error 0x{:04X}).", error));
}

// Runs program over destination with source on the kept texture unit and
// destination on the kept image unit, written only.
void run(GpuDevice& device, GLuint program, const GpuTexture& source, GpuTexture& destination)
{
    destination.noteWritten();
    runOnNames(device, program, source.nativeHandle(), destination.nativeHandle(), destination.nativeFormat(),
               GL_WRITE_ONLY, destination.width(), destination.height());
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
    for (auto& [format, program] : integerImageIn)
        glDeleteProgram(program);
    integerImageIn.clear();
    for (auto& [formats, program] : integerImageOut)
        glDeleteProgram(program);
    integerImageOut.clear();
    for (unsigned& program : packTexels) {
        if (program)
            glDeleteProgram(program);
        program = 0;
    }
    if (packFramebuffer)
        glDeleteFramebuffers(1, &packFramebuffer);
    packFramebuffer = 0;
    if (clearFramebuffer)
        glDeleteFramebuffers(1, &clearFramebuffer);
    clearFramebuffer = 0;
    for (unsigned* program : {&releaseDraw, &releaseDispatch}) {
        if (*program)
            glDeleteProgram(*program);
        *program = 0;
    }
    if (releaseFramebuffer)
        glDeleteFramebuffers(1, &releaseFramebuffer);
    releaseFramebuffer = 0;
    if (releaseGate) {
        glUnmapNamedBuffer(releaseGate);
        glDeleteBuffers(1, &releaseGate);
    }
    releaseGate = 0;
    releaseGateWord = nullptr;
}

SavedDrawState::SavedDrawState()
{
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer_);
    glGetIntegerv(GL_VIEWPORT, viewport_);
    glGetIntegerv(GL_POLYGON_MODE, polygonMode_);
    scissor_ = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    cull_ = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
}

SavedDrawState::~SavedDrawState()
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(framebuffer_));
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygonMode_[0]));
    if (scissor_)
        glEnable(GL_SCISSOR_TEST);
    if (cull_)
        glEnable(GL_CULL_FACE);
}

void releaseDriverHolds(GpuDevice& device) noexcept
{
    // Other drivers hold no pass slots, and GL promises no shader that a
    // write of the CPU reaches while it runs.
    if (!device.capabilities().softwarePassSlots)
        return;
    GpuDevice::Lock lock(device);
    Programs& programs = device.internalPrograms();
    try {
        if (!programs.releaseDraw)
            programs.releaseDraw = buildDrawProgram({releaseVertexGlsl}, {releaseFragmentGlsl});
        if (!programs.releaseDispatch)
            programs.releaseDispatch = buildCompute(releaseComputeGlsl);
    } catch (const std::exception&) {
        // Without its programs the pass cannot run; see the header.
        return;
    }
    if (!programs.releaseFramebuffer) {
        glCreateFramebuffers(1, &programs.releaseFramebuffer);
        glNamedFramebufferParameteri(programs.releaseFramebuffer, GL_FRAMEBUFFER_DEFAULT_WIDTH, 1);
        glNamedFramebufferParameteri(programs.releaseFramebuffer, GL_FRAMEBUFFER_DEFAULT_HEIGHT, 1);
    }
    if (!programs.releaseGate) {
        constexpr GLbitfield kMapping =
            GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        constexpr GLsizeiptr kGateBytes = 2 * sizeof(std::uint32_t);
        glCreateBuffers(1, &programs.releaseGate);
        glNamedBufferStorage(programs.releaseGate, kGateBytes, nullptr, kMapping);
        programs.releaseGateWord =
            static_cast<std::uint32_t*>(glMapNamedBufferRange(programs.releaseGate, 0, kGateBytes, kMapping));
        if (!programs.releaseGateWord) {
            glDeleteBuffers(1, &programs.releaseGate);
            programs.releaseGate = 0;
            return;
        }
    }
    std::atomic_ref<std::uint32_t> gateOpen(programs.releaseGateWord[0]);
    std::atomic_ref<std::uint32_t> closedWhenDone(programs.releaseGateWord[1]);
    SavedDrawState saved;
    GLint savedBuffer = 0;
    GLint64 savedStart = 0;
    GLint64 savedSize = 0;
    glGetIntegeri_v(GL_SHADER_STORAGE_BUFFER_BINDING, kReleaseGateBinding, &savedBuffer);
    glGetInteger64i_v(GL_SHADER_STORAGE_BUFFER_START, kReleaseGateBinding, &savedStart);
    glGetInteger64i_v(GL_SHADER_STORAGE_BUFFER_SIZE, kReleaseGateBinding, &savedSize);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, kReleaseGateBinding, programs.releaseGate);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, programs.releaseFramebuffer);
    glViewport(0, 0, 1, 1);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    // The software GPU takes for a new pass the first of its pass slots
    // whose pass is done, and lets go of what that slot's past pass held
    // only then. Every slot is done once the GPU has finished; the first
    // draw then takes the first slot and waits at the closed gate, so each
    // later draw finds the slots before it still busy and takes the next
    // one, and every slot's past pass is let go of. A draw that stopped
    // waiting before the gate opened (the thread handing the draws over was
    // held up longer than the wait lasts, on a busy machine) let a later
    // draw take its slot again and a slot keep its past pass: the release is
    // made again then, a few times at most.
    for (int attempt = 0; attempt < kReleaseAttempts; ++attempt) {
        glFinish();
        gateOpen.store(0);
        closedWhenDone.store(0);
        // A program made current takes precedence over the context's
        // pipeline, which comes back when none is current. Each draw is
        // handed over at once.
        glUseProgram(programs.releaseDraw);
        for (int i = 0; i < kReleaseDraws; ++i) {
            if (i > 0 && releaseHandOverPause.load() > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(releaseHandOverPause.load()));
            glDrawArrays(GL_POINTS, 0, 1);
            glFlush();
        }
        gateOpen.store(1);
        glUseProgram(programs.releaseDispatch);
        glDispatchCompute(1, 1, 1);
        glFlush();
        glUseProgram(0);
        glFinish();
        if (closedWhenDone.load() == 0)
            break;
    }
    if (savedSize > 0)
        glBindBufferRange(GL_SHADER_STORAGE_BUFFER, kReleaseGateBinding, static_cast<GLuint>(savedBuffer),
                          static_cast<GLintptr>(savedStart), static_cast<GLsizeiptr>(savedSize));
    else
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, kReleaseGateBinding, static_cast<GLuint>(savedBuffer));
}

void setReleaseHandOverPause(std::chrono::milliseconds pause)
{
    releaseHandOverPause.store(pause.count());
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

unsigned IntegerImageCopy::formatOfQualifier(std::string_view qualifier)
{
    for (const IntegerFormat& format : integerFormats)
        if (qualifier == format.qualifier)
            return format.internalFormat;
    return 0;
}

IntegerImageCopy::IntegerImageCopy(GpuTexture& texture, unsigned integerFormat)
    : texture_(texture), integerFormat_(integerFormat)
{
    const IntegerFormat& format = integerFormatOf(integerFormat);
    GpuDevice& device = texture.device();
    GpuDevice::Lock lock(device);
    auto& programs = device.internalPrograms().integerImageIn;
    auto found = programs.find(integerFormat);
    if (found == programs.end()) {
        // Unsigned formats take no negative values.
        const char* value = format.prefix[0] == 'u' ? "max(value, vec4(0.0))" : "value";
        found = programs
                    .emplace(integerFormat,
                             buildCompute(fmt::format(integerImageInGlsl, format.qualifier, format.prefix, value)))
                    .first;
    }
    glCreateTextures(GL_TEXTURE_2D, 1, &copy_);
    glTextureStorage2D(copy_, 1, integerFormat, texture.width(), texture.height());
    // An integer texture with a filtering mode is incomplete, and reads give 0.
    glTextureParameteri(copy_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(copy_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    try {
        runOnNames(device, found->second, texture.nativeHandle(), copy_, integerFormat, GL_WRITE_ONLY, texture.width(),
                   texture.height());
    } catch (...) {
        glDeleteTextures(1, &copy_);
        throw;
    }
}

IntegerImageCopy::~IntegerImageCopy()
{
    GpuDevice::Lock lock(texture_.device());
    glDeleteTextures(1, &copy_);
}

void IntegerImageCopy::writeBack()
{
    const IntegerFormat& format = integerFormatOf(integerFormat_);
    GpuDevice& device = texture_.device();
    GpuDevice::Lock lock(device);
    auto& programs = device.internalPrograms().integerImageOut;
    const std::pair<unsigned, unsigned> key(integerFormat_, texture_.nativeFormat());
    auto found = programs.find(key);
    if (found == programs.end())
        found = programs
                    .emplace(key, buildCompute(fmt::format(integerImageOutGlsl,
                                                           imageFormatQualifier(texture_.nativeFormat()), format.prefix,
                                                           format.channels)))
                    .first;
    texture_.noteWritten();
    runOnNames(device, found->second, copy_, texture_.nativeHandle(), texture_.nativeFormat(), GL_READ_WRITE,
               texture_.width(), texture_.height());
}

} // namespace Platform::Internal
