/*
 * Compiles GLSL text into linked GL programs, finds the resources they use, and draws or
 * dispatches with what has been set on numbered registers. Draw programs link in the constructor;
 * compute and separable programs are compiled there as a check and linked on first use. Linking
 * asks GL for the active uniforms and turns their names into texture, sampler and constant slots,
 * which later binding and uploads walk through. The setters store pointers, and GL sees them when
 * draw or dispatch binds them. Separable programs are refused by both calls, so their callers take
 * the slots and constants from here and run the pass themselves.
 */
#include "platform/GpuProgram.h"

#include "platform/GpuConstantBuffer.h"
#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"
#include "platform/GpuGlMapping.h"
#include "platform/GpuInternalPass.h"
#include "platform/GpuSampler.h"
#include "platform/GpuTexture.h"

#include <GL/glcorearb.h>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>

namespace Platform {

// Two kinds of data meet here. Linking fills the slots, the integer images and the default
// sampler, while the setters fill the maps keyed by register. Registers that no slot refers to may
// be set without harm: textures and samplers are looked up from the slots, so such entries stay
// unread.
struct GpuProgram::Resources {
    // One sampler uniform: texture register t read through sampler register s
    // on one texture unit.
    using TextureSlot = GpuTextureSlot;
    // One constant buffer: a vec4 (ivec4, uvec4) array.
    struct ConstantSlot {
        int bufferRegister;
        GLint location;
        // Array length in vec4s of 16 bytes, so a count of 4 takes 64 bytes of a buffer.
        GLint vec4Count;
        // Picks the glProgramUniform4 call, which must match the declared type of the uniform.
        GLenum type;
        // Stamp of the GpuConstantBuffer contents the array holds; 0 before
        // any (GL's initial values are zeros), unknownStamp after setConstants.
        std::uint64_t uploadedStamp = 0;
    };
    // All bits set, kept apart from real buffer stamps so that the next applyConstantBuffers
    // uploads again instead of trusting the array's contents.
    static constexpr std::uint64_t unknownStamp = ~std::uint64_t{0};
    std::vector<TextureSlot> textureSlots;
    std::vector<ConstantSlot> constants;
    // These three maps hold plain pointers without owning them, so an object must outlive its use
    // in draw or dispatch, or be replaced by null first.
    std::map<int, const GpuTexture*> textures;
    std::map<int, const GpuSampler*> samplers;
    std::map<int, GpuTexture*> images;
    std::vector<GpuIntegerImage> integerImages;
    // Stands in wherever a slot's sampler register has no sampler set; made by link, since it
    // needs the device.
    std::unique_ptr<GpuSampler> defaultSampler;
};

namespace {

// The corners come from gl_VertexID alone, so no vertex buffer is read. Vertex 1 gives corner
// (1,0), position (1,-1) and texcoord (1,1); vertex 2 gives corner (0,1), position (-1,1) and
// texcoord (0,0). The vertical texture coordinate thus runs against GL's y axis.
constexpr std::string_view quadVertexGlsl = R"glsl(#version 450
// Full-target quad as a 4-vertex strip: (-1,-1) (1,-1) (-1,1) (1,1).
layout(location = 0) out vec2 texcoord;
void main()
{
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
    texcoord = vec2(corner.x, 1.0 - corner.y);
}
)glsl";

[[noreturn]] void throwGlFailure(const char* call, const std::string& log)
{
    // An empty log drops the colon and the text after it, which happens when the driver gives no
    // reason.
    throw std::runtime_error(log.empty() ? fmt::format("{}() failed.", call)
                                         : fmt::format("{}() failed: {}", call, log));
}

// Reads the decimal number at the start of text; -1 when there is none.
int leadingNumber(std::string_view text, std::string_view* rest = nullptr)
{
    // Parsing stops at the first character that is not a digit: "3_s1" gives 3 and leaves "_s1" in
    // rest. A number too large for int counts as none, and rest is not written on failure.
    int value = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc())
        return -1;
    if (rest)
        *rest = text.substr(static_cast<std::size_t>(end - text.data()));
    return value;
}

// A GL error left by the pass is reported here, not at the next caller's call.
void checkProgramGlError(const char* call)
{
    GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        throw std::runtime_error(fmt::format("{}() failed (GL error 0x{:04X}).", call, error));
}

// Decides which uniforms become texture slots. A sampler type outside this list gets no slot, so
// bindResources leaves its unit alone; a shader using a further type needs it added here.
bool isSamplerType(GLenum type)
{
    switch (type) {
    case GL_SAMPLER_1D:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_1D_ARRAY:
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_2D_MULTISAMPLE:
    case GL_SAMPLER_BUFFER:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
    case GL_INT_SAMPLER_2D_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY:
        return true;
    default:
        return false;
    }
}

// Returns a shader object that the caller must delete. On failure the object is deleted before the
// throw, so nothing is left behind.
GLuint compileShader(GLenum kind, std::string_view glsl)
{
    GLuint shader = glCreateShader(kind);
    const GLchar* text = glsl.data();
    // The length is passed because a string_view need not end in a zero byte.
    const auto length = static_cast<GLint>(glsl.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        GLint logLength = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
        // At least one byte is kept so that an empty log still reads as a terminated string; the
        // resize below then cuts the terminator and anything after it.
        std::string log(static_cast<std::size_t>(std::max(logLength, 1)), '\0');
        glGetShaderInfoLog(shader, logLength, nullptr, log.data());
        log.resize(std::strlen(log.c_str()));
        glDeleteShader(shader);
        throwGlFailure("glCompileShader", log);
    }
    return shader;
}

} // namespace

// The Src1 factors read the fragment shader's second colour output. The switch has no default
// case, so the compiler can warn about an enumerator left out; the return after it serves values
// outside the enumeration.
unsigned glBlendFactorOf(GpuBlendFactor factor)
{
    switch (factor) {
    case GpuBlendFactor::Zero:
        return GL_ZERO;
    case GpuBlendFactor::One:
        return GL_ONE;
    case GpuBlendFactor::SrcColor:
        return GL_SRC_COLOR;
    case GpuBlendFactor::InvSrcColor:
        return GL_ONE_MINUS_SRC_COLOR;
    case GpuBlendFactor::SrcAlpha:
        return GL_SRC_ALPHA;
    case GpuBlendFactor::InvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case GpuBlendFactor::DestColor:
        return GL_DST_COLOR;
    case GpuBlendFactor::InvDestColor:
        return GL_ONE_MINUS_DST_COLOR;
    case GpuBlendFactor::DestAlpha:
        return GL_DST_ALPHA;
    case GpuBlendFactor::InvDestAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    case GpuBlendFactor::Src1Color:
        return GL_SRC1_COLOR;
    case GpuBlendFactor::InvSrc1Color:
        return GL_ONE_MINUS_SRC1_COLOR;
    case GpuBlendFactor::Src1Alpha:
        return GL_SRC1_ALPHA;
    case GpuBlendFactor::InvSrc1Alpha:
        return GL_ONE_MINUS_SRC1_ALPHA;
    case GpuBlendFactor::BlendFactor:
        // Used for the alpha channel too: GL then takes the alpha component of the constant
        // colour, so no separate constant-alpha factor is needed.
        return GL_CONSTANT_COLOR;
    case GpuBlendFactor::InvBlendFactor:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    }
    return GL_ONE;
}

// Min and Max ignore the blend factors in GL, so the factors passed alongside them have no effect.
unsigned glBlendEquationOf(GpuBlendOp op)
{
    switch (op) {
    case GpuBlendOp::Add:
        return GL_FUNC_ADD;
    case GpuBlendOp::Subtract:
        return GL_FUNC_SUBTRACT;
    case GpuBlendOp::ReverseSubtract:
        return GL_FUNC_REVERSE_SUBTRACT;
    case GpuBlendOp::Min:
        return GL_MIN;
    case GpuBlendOp::Max:
        return GL_MAX;
    }
    return GL_FUNC_ADD;
}

std::string_view GpuProgram::fullTargetQuadVertexGlsl()
{
    return quadVertexGlsl;
}

// Links at once under the lock, so errors in either stage or between them throw from here. The
// framebuffer is made without an attachment; draw attaches its target for the length of one pass.
GpuProgram::GpuProgram(GpuDevice& device, std::string_view vertexGlsl, std::string_view pixelGlsl)
    : device_(device), resources_(std::make_unique<Resources>())
{
    GpuDevice::Lock lock(device_);
    // Two stages link at once: a mismatch between them is an error of the
    // program as it is made.
    link({{GL_VERTEX_SHADER, vertexGlsl}, {GL_FRAGMENT_SHADER, pixelGlsl}});
    // Set after link has filled the program and its slots; the release store pairs with the
    // acquire load in linkedProgram, which then skips the lock.
    linked_.store(true, std::memory_order_release);
    glCreateFramebuffers(1, &framebuffer_);
    glNamedFramebufferDrawBuffer(framebuffer_, GL_COLOR_ATTACHMENT0);
}

// Compile errors throw here, but link errors appear at first use, from whichever method first
// calls linkedProgram.
GpuProgram::GpuProgram(GpuDevice& device, std::string_view computeGlsl)
    : device_(device), compute_(true), resources_(std::make_unique<Resources>())
{
    compileForLaterLink(GL_COMPUTE_SHADER, computeGlsl);
}

GpuProgram::GpuProgram(GpuDevice& device, GpuShaderStage stage, std::string_view glsl, SeparableTag)
    : device_(device),
      compute_(stage == GpuShaderStage::Compute),
      separable_(true),
      stage_(stage),
      resources_(std::make_unique<Resources>())
{
    // A compute stage made this way also sets compute_, yet dispatch still refuses it because
    // separable_ is set.
    GLenum kind = stage == GpuShaderStage::Vertex  ? GL_VERTEX_SHADER
                  : stage == GpuShaderStage::Pixel ? GL_FRAGMENT_SHADER
                                                   : GL_COMPUTE_SHADER;
    compileForLaterLink(kind, glsl);
}

std::unique_ptr<GpuProgram> GpuProgram::separable(GpuDevice& device, GpuShaderStage stage, std::string_view glsl)
{
    return std::unique_ptr<GpuProgram>(new GpuProgram(device, stage, glsl, SeparableTag{}));
}

// Links first, since the slots are unknown until then; the call can therefore take the GPU lock
// and throw.
const std::vector<GpuTextureSlot>& GpuProgram::textureSlots() const
{
    linkedProgram();
    return resources_->textureSlots;
}

GpuProgram::~GpuProgram()
{
    GpuDevice::Lock lock(device_);
    // The context is told first, so it holds no pointer to this program once the GL objects go.
    if (GpuContext* context = device_.context())
        context->forgetProgram(this);
    resources_.reset();
    // Zero for compute and separable programs, which make no framebuffer.
    if (framebuffer_)
        glDeleteFramebuffers(1, &framebuffer_);
    // program_ is still 0 when the program was never linked, and GL ignores a delete of 0.
    glDeleteProgram(program_);
}

void GpuProgram::compileForLaterLink(unsigned kind, std::string_view glsl)
{
    GpuDevice::Lock lock(device_);
    // The shader object is thrown away: compiling serves here to report errors early. The text is
    // kept and compiled a second time by link.
    glDeleteShader(compileShader(kind, glsl));
    unlinked_.emplace_back(kind, std::string(glsl));
}

// Links on first use with double-checked locking: the flag is read without the lock, then again
// under it, so that of several threads arriving together one links and the others find it done.
// Dispatch comes here with the lock already held, so the lock must allow nesting on one thread.
unsigned GpuProgram::linkedProgram() const
{
    if (linked_.load(std::memory_order_acquire))
        return program_;
    GpuDevice::Lock lock(device_);
    if (!linked_.load(std::memory_order_relaxed)) {
        // These views point into the strings of unlinked_, so that list may be cleared only after
        // link returns.
        std::vector<std::pair<unsigned, std::string_view>> stages(unlinked_.begin(), unlinked_.end());
        // A failed link leaves the text, so every later use reports it again.
        link(stages);
        unlinked_.clear();
        linked_.store(true, std::memory_order_release);
    }
    return program_;
}

// Compiles the stages, links them, then records their resources. It is const because linking is
// put off until a const method may need it. The caller holds the GPU lock and sets linked_
// afterwards.
void GpuProgram::link(const std::vector<std::pair<unsigned, std::string_view>>& stages) const
{
    std::vector<GLuint> shaders;
    try {
        for (const auto& [kind, glsl] : stages)
            shaders.push_back(compileShader(kind, glsl));
    } catch (...) {
        // When the second stage fails, the first has already compiled and must be deleted here;
        // compileShader cleans up after the failing one itself.
        for (GLuint shader : shaders)
            glDeleteShader(shader);
        throw;
    }
    program_ = glCreateProgram();
    // GL reads this parameter while linking, so it must be set before glLinkProgram.
    if (separable_)
        glProgramParameteri(program_, GL_PROGRAM_SEPARABLE, GL_TRUE);
    for (GLuint shader : shaders)
        glAttachShader(program_, shader);
    glLinkProgram(program_);
    // The linked program keeps its own executable, so the shader objects can go whether or not the
    // link worked.
    for (GLuint shader : shaders) {
        glDetachShader(program_, shader);
        glDeleteShader(shader);
    }
    GLint linked = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (!linked) {
        GLint logLength = 0;
        glGetProgramiv(program_, GL_INFO_LOG_LENGTH, &logLength);
        std::string log(static_cast<std::size_t>(std::max(logLength, 1)), '\0');
        glGetProgramInfoLog(program_, logLength, nullptr, log.data());
        log.resize(std::strlen(log.c_str()));
        glDeleteProgram(program_);
        // Back to 0 so that the destructor does not delete the name a second time, and a later
        // attempt starts afresh.
        program_ = 0;
        throwGlFailure("glLinkProgram", log);
    }
    resources_->defaultSampler = std::make_unique<GpuSampler>(device_);
    for (const auto& [kind, glsl] : stages)
        findIntegerImages(glsl);
    findResources();
}

// Takes unit and format from the source text. "layout(binding = 2, r32ui) uniform uimage2D name;"
// records unit 2 with the r32ui format. The spacing must match exactly, [^;]* keeps a match inside
// one declaration, and a plain image2D fails for want of the i or u before it.
void GpuProgram::findIntegerImages(std::string_view glsl) const
{
    // As the HLSL compiler declares them: "layout(binding = 2, r32ui) uniform
    // [qualifiers] uimage2D name;".
    static const std::regex declaration(R"(layout\(binding = ([0-9]+), ([a-z0-9]+)\)[^;]*[iu]image2D)");
    for (std::cregex_iterator found(glsl.data(), glsl.data() + glsl.size(), declaration), end; found != end; ++found) {
        const unsigned format = Internal::IntegerImageCopy::formatOfQualifier((*found)[2].str());
        // Formats that IntegerImageCopy cannot hold are left out of the list, as are words it does
        // not know.
        if (format == 0)
            continue;
        const std::string unitText = (*found)[1].str();
        int unit = 0;
        std::from_chars(unitText.data(), unitText.data() + unitText.size(), unit);
        resources_->integerImages.push_back({unit, format});
    }
}

const std::vector<GpuIntegerImage>& GpuProgram::integerImages() const
{
    linkedProgram();
    return resources_->integerImages;
}

// Uniform names carry the register numbers. "hlsl_t3_s1" is texture register 3 read through
// sampler register 1, and "hlsl_cb2" is constant buffer 2. GL reports an array as "hlsl_cb2[0]",
// which still parses as 2 because reading stops at the bracket.
void GpuProgram::findResources() const
{
    GLint count = 0;
    glGetProgramInterfaceiv(program_, GL_UNIFORM, GL_ACTIVE_RESOURCES, &count);
    for (GLint i = 0; i < count; ++i) {
        const GLenum properties[] = {GL_NAME_LENGTH, GL_TYPE, GL_ARRAY_SIZE, GL_LOCATION, GL_BLOCK_INDEX};
        GLint values[5] = {};
        glGetProgramResourceiv(program_, GL_UNIFORM, static_cast<GLuint>(i), 5, properties, 5, nullptr, values);
        // values follows the order of properties: index 4 is the block, -1 for a uniform outside
        // blocks, and index 3 the location, negative when there is none to set.
        if (values[4] != -1 || values[3] < 0)
            continue; // a member of a uniform block
        std::string name(static_cast<std::size_t>(values[0]), '\0');
        glGetProgramResourceName(program_, GL_UNIFORM, static_cast<GLuint>(i), values[0], nullptr, name.data());
        // GL counts the terminating zero in the name length, so it is cut off here.
        name.resize(std::strlen(name.c_str()));
        std::string_view view(name);
        const auto type = static_cast<GLenum>(values[1]);

        if (isSamplerType(type)) {
            GLint unit = 0;
            // The sampler uniform's value is its texture unit, as set by the shader's binding
            // qualifier, or 0 without one.
            glGetUniformiv(program_, values[3], &unit);
            // Starts with both registers equal to the unit, which is what a sampler with another
            // name keeps: on unit 2 it reads texture register 2 and sampler register 2.
            Resources::TextureSlot slot{unit, unit, unit};
            std::string_view rest;
            if (view.substr(0, 6) == "hlsl_t" && (slot.textureRegister = leadingNumber(view.substr(6), &rest)) >= 0) {
                // Without an "_s" part the register is -1, which leads bindResources to the
                // default sampler unless a sampler was set under -1.
                slot.samplerRegister = rest.substr(0, 2) == "_s" ? leadingNumber(rest.substr(2)) : -1;
            } else {
                // The condition may already have stored -1, as for a name like "hlsl_tex", so the
                // unit is put back.
                slot.textureRegister = unit;
            }
            resources_->textureSlots.push_back(slot);
        } else if (view.substr(0, 7) == "hlsl_cb" &&
                   (type == GL_FLOAT_VEC4 || type == GL_INT_VEC4 || type == GL_UNSIGNED_INT_VEC4)) {
            int bufferRegister = leadingNumber(view.substr(7));
            if (bufferRegister >= 0)
                resources_->constants.push_back({bufferRegister, values[3], values[2], type, 0});
        }
    }
}

bool GpuProgram::isCompute() const
{
    return compute_;
}

// Stores the pointer without touching GL, so the binding takes effect at the next draw or
// dispatch. Null leaves the register empty, and the setting stays until it is replaced.
void GpuProgram::setTexture(int textureRegister, const GpuTexture* texture)
{
    resources_->textures[textureRegister] = texture;
}

void GpuProgram::setSampler(int samplerRegister, const GpuSampler* sampler)
{
    resources_->samplers[samplerRegister] = sampler;
}

// The register is used directly as the GL image unit. A texture set here is marked as written by
// each draw or dispatch, whether or not the shader stores into it.
void GpuProgram::setImage(int imageRegister, GpuTexture* texture)
{
    resources_->images[imageRegister] = texture;
}

// Size in bytes of the first array found for the register, or 0 when the linked program has none.
// Links the program if needed.
std::size_t GpuProgram::constantBufferSize(int bufferRegister) const
{
    linkedProgram();
    for (const auto& slot : resources_->constants)
        if (slot.bufferRegister == bufferRegister)
            return static_cast<std::size_t>(slot.vec4Count) * 16;
    return 0;
}

namespace {

// Writes bytes (null: zeros) into the vec4 array of one constant slot.
template <typename Slot>
void uploadConstantSlot(GLuint program, const Slot& slot, const void* bytes, std::size_t size)
{
    // The array holds the buffer's bytes unchanged: integers are read back
    // from the same bits in the shader.
    std::vector<std::uint32_t> words(static_cast<std::size_t>(slot.vec4Count) * 4, 0);
    // Input longer than the array is cut off, and shorter input leaves zeros behind it: 20 bytes
    // into 2 vec4s set 5 of the 8 words and leave 3 at zero.
    if (bytes)
        std::memcpy(words.data(), bytes, std::min(size, words.size() * 4));
    if (slot.type == GL_FLOAT_VEC4) {
        // Copied bit by bit, not converted, because a shader may take integers back out of these
        // floats.
        std::vector<float> floats(words.size());
        std::memcpy(floats.data(), words.data(), words.size() * 4);
        glProgramUniform4fv(program, slot.location, slot.vec4Count, floats.data());
    } else if (slot.type == GL_INT_VEC4) {
        std::vector<GLint> ints(words.size());
        std::memcpy(ints.data(), words.data(), words.size() * 4);
        glProgramUniform4iv(program, slot.location, slot.vec4Count, ints.data());
    } else {
        glProgramUniform4uiv(program, slot.location, slot.vec4Count, words.data());
    }
}

} // namespace

// Uploads at once to the program itself, which need not be in use. The loop goes on after a match,
// since several arrays may name the same register. Null bytes clear the array to zeros.
void GpuProgram::setConstants(int bufferRegister, const void* bytes, std::size_t size)
{
    const unsigned program = linkedProgram();
    for (auto& slot : resources_->constants) {
        if (slot.bufferRegister != bufferRegister)
            continue;
        GpuDevice::Lock lock(device_);
        uploadConstantSlot(program, slot, bytes, size);
        slot.uploadedStamp = Resources::unknownStamp;
    }
}

// Uploads a buffer when its stamp differs from the one last put into the array, so unchanged
// buffers cost no GL call. The uploads take no lock of their own, so the caller must hold the GPU
// lock.
void GpuProgram::applyConstantBuffers(std::span<const GpuConstantBuffer* const> buffersByRegister) const
{
    const unsigned program = linkedProgram();
    for (auto& slot : resources_->constants) {
        const auto index = static_cast<std::size_t>(slot.bufferRegister);
        // A register past the end of the span counts as having no buffer; the array then keeps its
        // earlier values, as it does for a null entry.
        const GpuConstantBuffer* buffer = index < buffersByRegister.size() ? buffersByRegister[index] : nullptr;
        if (!buffer || slot.uploadedStamp == buffer->stamp())
            continue;
        uploadConstantSlot(program, slot, buffer->data(), buffer->size());
        slot.uploadedStamp = buffer->stamp();
    }
}

// Goes by the program's slots, not by what was set, so a slot without a texture gets 0 bound and
// cannot sample one left from an earlier pass. Images are bound at level 0 for reading and
// writing, in the texture's own format.
void GpuProgram::bindResources()
{
    for (const auto& slot : resources_->textureSlots) {
        auto texture = resources_->textures.find(slot.textureRegister);
        auto unit = static_cast<GLuint>(slot.unit);
        glBindTextureUnit(
            unit, texture != resources_->textures.end() && texture->second ? texture->second->nativeHandle() : 0);
        auto sampler = resources_->samplers.find(slot.samplerRegister);
        const GpuSampler* samplerObject = sampler != resources_->samplers.end() && sampler->second
                                              ? sampler->second
                                              : resources_->defaultSampler.get();
        glBindSampler(unit, samplerObject->nativeHandle());
    }
    for (const auto& [imageRegister, texture] : resources_->images)
        if (texture)
            glBindImageTexture(static_cast<GLuint>(imageRegister), texture->nativeHandle(), 0, GL_FALSE, 0,
                               GL_READ_WRITE, texture->nativeFormat());
}

// Clears the units bindResources used, so the maps must not change between the two calls. The
// access and format given with image 0 merely have to be valid values.
void GpuProgram::unbindResources()
{
    for (const auto& slot : resources_->textureSlots) {
        glBindTextureUnit(static_cast<GLuint>(slot.unit), 0);
        glBindSampler(static_cast<GLuint>(slot.unit), 0);
    }
    for (const auto& [imageRegister, texture] : resources_->images)
        if (texture)
            glBindImageTexture(static_cast<GLuint>(imageRegister), 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R8);
    glUseProgram(0);
}

bool GpuProgram::writesImages() const
{
    for (const auto& [imageRegister, texture] : resources_->images)
        if (texture)
            return true;
    return false;
}

// Draws four vertices as a strip over the whole target. GL state is left at fixed values
// afterwards (no program, no blending, full colour mask, draw framebuffer 0), not at what it was
// before. The viewport stays at the target's size.
void GpuProgram::draw(GpuTexture& target, const GpuBlendState& blend, const float* blendFactorColor)
{
    if (compute_ || separable_)
        throw std::logic_error("draw() on a compute or separable program");
    GpuDevice::Lock lock(device_);
    const unsigned program = linkedProgram();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    GpuDevice::count(GpuDevice::Count::TargetBind);
    glNamedFramebufferTexture(framebuffer_, GL_COLOR_ATTACHMENT0, target.nativeHandle(), 0);
    // Shared by the failure path and the normal end, so the framebuffer keeps no hold on the
    // target between draws.
    auto detachTarget = [this] {
        glNamedFramebufferTexture(framebuffer_, GL_COLOR_ATTACHMENT0, 0, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    };
    if (glCheckNamedFramebufferStatus(framebuffer_, GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        detachTarget();
        throwGlFailure("glCheckNamedFramebufferStatus", "the target cannot be drawn into");
    }
    glViewport(0, 0, target.width(), target.height());

    if (blend.enabled) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(glBlendFactorOf(blend.srcColor), glBlendFactorOf(blend.destColor),
                            glBlendFactorOf(blend.srcAlpha), glBlendFactorOf(blend.destAlpha));
        glBlendEquationSeparate(glBlendEquationOf(blend.colorOp), glBlendEquationOf(blend.alphaOp));
        // Without a colour GL keeps the last constant set, which matters when a factor is
        // BlendFactor or InvBlendFactor.
        if (blendFactorColor)
            glBlendColor(blendFactorColor[0], blendFactorColor[1], blendFactorColor[2], blendFactorColor[3]);
    }
    // Bits 1, 2, 4 and 8 stand for red, green, blue and alpha, so a mask of 7 writes colour and
    // keeps the target's alpha. The mask applies with blending off too.
    glColorMask((blend.writeMask & 1) != 0, (blend.writeMask & 2) != 0, (blend.writeMask & 4) != 0,
                (blend.writeMask & 8) != 0);

    glUseProgram(program);
    bindResources();
    GpuDevice::count(GpuDevice::Count::Pass);
    GpuDevice::count(GpuDevice::Count::PassTexels,
                     static_cast<std::uint64_t>(target.width()) * static_cast<std::uint64_t>(target.height()));
    target.noteWritten();
    for (const auto& [imageRegister, texture] : resources_->images)
        if (texture)
            texture->noteWritten();
    {
        // The block ends the timer's life right after the draw call, leaving the barrier and the
        // unbinding outside it.
        GpuDevice::PassTimer timer;
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    // Writes to the target need no barrier for this; image stores do, so it is skipped when no
    // image is set.
    if (writesImages())
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
    unbindResources();

    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_BLEND);
    detachTarget();
    checkProgramGlError("glDrawArrays");
}

// Runs x by y by z work groups over the images set. Linking may happen here, under the lock, and a
// link error leaves before anything is bound or counted.
void GpuProgram::dispatch(unsigned x, unsigned y, unsigned z)
{
    if (!compute_ || separable_)
        throw std::logic_error("dispatch() on a program without a compute shader, or a separable one");
    GpuDevice::Lock lock(device_);
    glUseProgram(linkedProgram());
    bindResources();
    GpuDevice::count(GpuDevice::Count::Pass);
    // Counts the full area of the images set, not the threads run: two images of 1920 by 1080 add
    // 4,147,200 texels whatever the group counts are.
    std::uint64_t written = 0;
    for (const auto& [imageRegister, texture] : resources_->images)
        if (texture) {
            texture->noteWritten();
            written += static_cast<std::uint64_t>(texture->width()) * static_cast<std::uint64_t>(texture->height());
        }
    GpuDevice::count(GpuDevice::Count::PassTexels, written);
    {
        GpuDevice::PassTimer timer;
        glDispatchCompute(x, y, z);
    }
    // Image writes become visible to texture reads, read-backs and later
    // passes only after a barrier.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    unbindResources();
    checkProgramGlError("glDispatchCompute");
}

} // namespace Platform
