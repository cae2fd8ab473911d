/*
 * Keeps a D3D-like set of bindings on top of GL: callers set programs, resources and states, then
 * draw or dispatch. Most setters reach GL at once, but samplers and constant buffers are only
 * recorded, because the programs bound at the draw decide where they go. Bound programs, textures,
 * samplers, constant buffers and the target are held as raw pointers, and the forget methods clear
 * them before such an object goes away. The class also records part of GL's state to skip repeated
 * calls, count texels and restore bindings, so that record must change together with GL.
 */
#include "platform/GpuContext.h"

#include "platform/GpuBuffer.h"
#include "platform/GpuConstantBuffer.h"
#include "platform/GpuDevice.h"
#include "platform/GpuFramebuffer.h"
#include "platform/GpuGlMapping.h"
#include "platform/GpuInternalPass.h"
#include "platform/GpuSampler.h"
#include "platform/GpuTexture.h"

#include <GL/glcorearb.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace Platform {
namespace {

// Name 0 empties the pipeline stage.
GLuint programName(const GpuProgram* program)
{
    return program ? program->nativeHandle() : 0;
}

// A null program passes, since it means unbinding. The setters call this before touching GL, so a
// rejected program leaves the bindings as they were.
void checkStage(const GpuProgram* program, GpuShaderStage stage)
{
    if (program && (!program->isSeparable() || program->stage() != stage))
        throw std::invalid_argument("the program is not a separable program of that stage");
}

// With a count of 16, registers 0 to 15 pass and 16 throws "register 16 outside 0..15".
void checkRegister(int number, int count)
{
    if (number < 0 || number >= count)
        throw std::out_of_range(fmt::format("register {} outside 0..{}", number, count - 1));
}

} // namespace

GpuContext::GpuContext(GpuDevice& device) : device_(device)
{
    GpuDevice::Lock lock(device_);
    // The vertex array found bound here is put back after each draw, so code drawing outside this
    // context keeps its own.
    GLint bound = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    deviceVertexArray_ = static_cast<unsigned>(bound);
    glCreateProgramPipelines(1, &pipeline_);
    // GL uses the bound pipeline only while no program is current through glUseProgram.
    glBindProgramPipeline(pipeline_);
    glCreateVertexArrays(1, &vertexArray_);
    defaultSampler_ = std::make_unique<GpuSampler>(device_);
    // One entry per texture unit holds the sampler name last bound there, 0 for none.
    unitSamplers_.assign(static_cast<std::size_t>(device_.capabilities().maxTextureUnits), 0);
    device_.setContext(this);
    // The same defaults a fresh D3D context has: no blending, solid fill,
    // back faces culled.
    setBlendState(nullptr, nullptr);
    setRasterizerState(nullptr);
    // The two calls above counted as changes; the counters start again from zero.
    changes_ = {};
}

GpuContext::~GpuContext()
{
    GpuDevice::Lock lock(device_);
    // From here on the device offers no context, so a resource destroyed later, such as a
    // GpuConstantBuffer, does not call into a dead object.
    device_.setContext(nullptr);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    for (int unit = 0; unit < registerCount; ++unit) {
        glBindImageTexture(static_cast<GLuint>(unit), 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R8);
        glBindTextureUnit(static_cast<GLuint>(unit), 0);
    }
    // Mirrors can sit on units the loop above does not reach.
    for (const auto& mirror : mirroredUnits_)
        glBindTextureUnit(mirror.first, 0);
    for (std::size_t unit = 0; unit < unitSamplers_.size(); ++unit)
        if (unitSamplers_[unit])
            glBindSampler(static_cast<GLuint>(unit), 0);
    glBindProgramPipeline(0);
    glDeleteProgramPipelines(1, &pipeline_);
    glDeleteVertexArrays(1, &vertexArray_);
    defaultSampler_.reset();
    // Blending, culling and the color mask belong to the GL context and outlive this object, so
    // they return to GL's defaults.
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void GpuContext::setVertexProgram(const GpuProgram* program, std::span<const GpuVertexElement> layout)
{
    checkStage(program, GpuShaderStage::Vertex);
    GpuDevice::Lock lock(device_);
    glUseProgramStages(pipeline_, GL_VERTEX_SHADER_BIT, programName(program));
    // The input layout: each element from binding 0 at its offset.
    unsigned enabled = 0;
    for (const auto& element : layout) {
        // Integer elements need the separate IFormat call: the plain one would hand the shader
        // their values converted to float.
        auto location = static_cast<GLuint>(element.location);
        if (element.type == GpuVertexType::Float)
            glVertexArrayAttribFormat(vertexArray_, location, element.components, GL_FLOAT, GL_FALSE, element.offset);
        else
            glVertexArrayAttribIFormat(vertexArray_, location, element.components,
                                       element.type == GpuVertexType::SInt ? GL_INT : GL_UNSIGNED_INT, element.offset);
        // Every attribute reads from binding 0, the one setVertexBuffer fills, so the layout and
        // the buffer can be set in either order.
        glVertexArrayAttribBinding(vertexArray_, location, 0);
        glEnableVertexArrayAttrib(vertexArray_, location);
        enabled |= 1u << element.location;
    }
    // Switches off what the previous layout enabled and this one does not use. With locations 0 to
    // 2 enabled before (0b111) and 0 and 1 now (0b011), 0b111 & ~0b011 leaves 0b100, so location 2
    // is disabled.
    for (int location = 0; location < 32; ++location)
        if ((enabledAttributes_ & ~enabled) & (1u << location))
            glDisableVertexArrayAttrib(vertexArray_, static_cast<GLuint>(location));
    enabledAttributes_ = enabled;
    vertexProgram_ = program;
    ++changes_.vertexProgram;
}

void GpuContext::setPixelProgram(const GpuProgram* program)
{
    checkStage(program, GpuShaderStage::Pixel);
    GpuDevice::Lock lock(device_);
    // Replaces the pixel stage alone; the pipeline keeps its vertex and compute programs.
    glUseProgramStages(pipeline_, GL_FRAGMENT_SHADER_BIT, programName(program));
    pixelProgram_ = program;
    ++changes_.pixelProgram;
}

void GpuContext::setComputeProgram(const GpuProgram* program)
{
    checkStage(program, GpuShaderStage::Compute);
    GpuDevice::Lock lock(device_);
    glUseProgramStages(pipeline_, GL_COMPUTE_SHADER_BIT, programName(program));
    computeProgram_ = program;
    ++changes_.computeProgram;
}

// A factor that is not null must point to four floats; null sets white, as D3D does.
void GpuContext::setBlendState(const GpuBlendState* state, const float* factor)
{
    GpuDevice::Lock lock(device_);
    if (state && state->enabled) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(glBlendFactorOf(state->srcColor), glBlendFactorOf(state->destColor),
                            glBlendFactorOf(state->srcAlpha), glBlendFactorOf(state->destAlpha));
        glBlendEquationSeparate(glBlendEquationOf(state->colorOp), glBlendEquationOf(state->alphaOp));
    } else {
        glDisable(GL_BLEND);
    }
    if (factor)
        glBlendColor(factor[0], factor[1], factor[2], factor[3]);
    else
        glBlendColor(1.0f, 1.0f, 1.0f, 1.0f);
    // The write mask holds even when the state leaves blending disabled; a null state writes all
    // four channels. It is stored because applyColorMask combines it with the target's format,
    // which can change separately.
    blendWriteMask_ = state ? state->writeMask : 0xF;
    applyColorMask();
    ++changes_.blend;
}

void GpuContext::setRasterizerState(const GpuRasterizerState* state)
{
    // The values for a null state come from GpuRasterizerState's own defaults, so they are defined
    // in one place.
    const GpuRasterizerState fallback;
    const GpuRasterizerState& rasterizer = state ? *state : fallback;
    GpuDevice::Lock lock(device_);
    glPolygonMode(GL_FRONT_AND_BACK, rasterizer.fill == GpuFillMode::Wireframe ? GL_LINE : GL_FILL);
    if (rasterizer.cull == GpuCullMode::None) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(rasterizer.cull == GpuCullMode::Front ? GL_FRONT : GL_BACK);
    }
    // GL decides the winding in clip space with y up; the upper-left clip
    // origin shows that space with y down, so a triangle clockwise on the
    // target is clockwise for GL too.
    glFrontFace(rasterizer.frontCounterClockwise ? GL_CCW : GL_CW);
    // GL expresses this the other way round: with depth clamping enabled, the near and far planes
    // no longer clip.
    if (rasterizer.depthClip)
        glDisable(GL_DEPTH_CLAMP);
    else
        glEnable(GL_DEPTH_CLAMP);
    // Remembered because applyScissor weighs it against the rectangle, which is set separately.
    rasterizerScissor_ = rasterizer.scissor;
    applyScissor();
    ++changes_.rasterizer;
}

void GpuContext::setSampler(int samplerRegister, const GpuSampler* sampler)
{
    checkRegister(samplerRegister, registerCount);
    // No GL call and no lock here: the units a sampler register feeds depend on the program, so
    // bindSamplersFor works them out at the draw or dispatch.
    samplers_[static_cast<std::size_t>(samplerRegister)] = sampler;
    ++changes_.sampler;
}

void GpuContext::setTexture(int textureRegister, const GpuTexture* texture)
{
    checkRegister(textureRegister, registerCount);
    GpuDevice::Lock lock(device_);
    // The register number is also the texture unit, matching the units translateToGlsl gives to
    // the first use of each texture.
    glBindTextureUnit(static_cast<GLuint>(textureRegister), texture ? texture->nativeHandle() : 0);
    textures_[static_cast<std::size_t>(textureRegister)] = texture;
    // Units that mirror the register for a second sampler are refilled at the
    // next draw; unbinding the register leaves none of them behind.
    if (!texture)
        std::erase_if(mirroredUnits_, [&](const std::pair<unsigned, int>& mirror) {
            // The predicate does two jobs: it empties the GL unit of each mirror of this register,
            // then has its entry erased.
            if (mirror.second != textureRegister)
                return false;
            glBindTextureUnit(mirror.first, 0);
            return true;
        });
}

void GpuContext::setConstantBuffer(GpuShaderStage stage, int bufferRegister, const GpuConstantBuffer* buffer)
{
    checkRegister(bufferRegister, registerCount);
    // Each stage has registers of its own, so b0 of the vertex stage and b0 of the pixel stage are
    // different slots. The enum's value is the index, which its enumerators must keep within the
    // array.
    constantBuffers_[static_cast<std::size_t>(stage)][static_cast<std::size_t>(bufferRegister)] = buffer;
    ++changes_.constantBuffer;
}

const GpuConstantBuffer* GpuContext::constantBuffer(GpuShaderStage stage, int bufferRegister) const
{
    checkRegister(bufferRegister, registerCount);
    return constantBuffers_[static_cast<std::size_t>(stage)][static_cast<std::size_t>(bufferRegister)];
}

void GpuContext::setImage(int imageRegister, GpuTexture* texture)
{
    checkRegister(imageRegister, registerCount);
    GpuDevice::Lock lock(device_);
    // The texture's level 0 is bound for reading and writing. The format passed here must suit the
    // one the shader declares for the image, or GL leaves the accesses undefined.
    if (texture)
        glBindImageTexture(static_cast<GLuint>(imageRegister), texture->nativeHandle(), 0, GL_FALSE, 0, GL_READ_WRITE,
                           texture->nativeFormat());
    else
        glBindImageTexture(static_cast<GLuint>(imageRegister), 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R8);
    images_[static_cast<std::size_t>(imageRegister)] = texture;
}

void GpuContext::setRenderTarget(GpuFramebuffer* target)
{
    GpuDevice::Lock lock(device_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target ? target->nativeHandle() : 0);
    GpuDevice::count(GpuDevice::Count::TargetBind);
    // A new target resets the viewport to its full size; a null one leaves the viewport as it was.
    if (target)
        glViewport(0, 0, target->width(), target->height());
    // Must be stored before applyColorMask, which reads the target's format from it.
    renderTarget_ = target;
    applyColorMask();
    ++changes_.renderTarget;
}

void GpuContext::setScissorRect(const GpuRect* rect)
{
    GpuDevice::Lock lock(device_);
    hasScissorRect_ = rect != nullptr;
    if (rect) {
        // Copied, so the caller's rectangle need not outlive the call; drawnTexels reads it later.
        // Negative sizes count as 0 in both places, because glScissor rejects them.
        scissorRect_ = *rect;
        // The window y of a texel is its row: the upper-left clip origin
        // puts row 0 at window y 0, so the box needs no flip.
        glScissor(rect->x, rect->y, std::max(rect->width, 0), std::max(rect->height, 0));
    }
    applyScissor();
}

// Either source is enough to keep the test on, so clearing the rectangle does not cancel a
// rasterizer state that asks for it, nor the reverse.
void GpuContext::applyScissor()
{
    if (hasScissorRect_ || rasterizerScissor_)
        glEnable(GL_SCISSOR_TEST);
    else
        glDisable(GL_SCISSOR_TEST);
}

// Gives the area a draw could touch at most, whatever its triangles cover. For a 100x50 target and
// a scissor at x 80, y -10 of size 40x30, the edges become left 80, top 0, right 100 and bottom
// 20, so the result is 20 * 20 = 400.
std::uint64_t GpuContext::drawnTexels() const
{
    if (!renderTarget_)
        return 0;
    int left = 0;
    int top = 0;
    int right = renderTarget_->width();
    int bottom = renderTarget_->height();
    if (hasScissorRect_) {
        left = std::max(left, scissorRect_.x);
        top = std::max(top, scissorRect_.y);
        right = std::min(right, scissorRect_.x + std::max(scissorRect_.width, 0));
        bottom = std::min(bottom, scissorRect_.y + std::max(scissorRect_.height, 0));
    }
    // An empty overlap must leave here: a negative difference cast to an unsigned type would
    // become a huge count.
    if (right <= left || bottom <= top)
        return 0;
    return static_cast<std::uint64_t>(right - left) * static_cast<std::uint64_t>(bottom - top);
}

std::uint64_t GpuContext::imageTexels() const
{
    std::uint64_t texels = 0;
    // A texture bound to two registers counts twice. The factors are widened to 64 bits before the
    // product, so large images do not overflow an int.
    for (const auto* image : images_)
        if (image)
            texels += static_cast<std::uint64_t>(image->width()) * static_cast<std::uint64_t>(image->height());
    return texels;
}

void GpuContext::applyColorMask()
{
    // Masks keep rgb 0: only their alpha is ever written.
    unsigned mask = blendWriteMask_;
    // Bit 3 is alpha. On an Alpha8 target a mask of 0xF becomes 0x8, and a mask of 0x7 becomes 0,
    // so nothing is written.
    if (renderTarget_ && renderTarget_->target().format() == GpuFormat::Alpha8)
        mask &= 0x8;
    glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
}

void GpuContext::setVertexBuffer(const GpuBuffer* buffer, unsigned stride)
{
    // The binding is stored in the context's own vertex array and so stays in place between draws.
    GpuDevice::Lock lock(device_);
    glVertexArrayVertexBuffer(vertexArray_, 0, buffer ? buffer->nativeHandle() : 0, 0,
                              static_cast<GLsizei>(buffer ? stride : 0));
}

// Turns the register bindings into unit bindings for one program, following its texture slots. It
// runs at each draw or dispatch because both the program and the registers may have changed since
// the last one.
void GpuContext::bindSamplersFor(const GpuProgram* program)
{
    if (!program)
        return;
    for (const auto& slot : program->textureSlots()) {
        // A negative unit turns into a huge value here, so the one comparison below skips it too.
        auto unit = static_cast<std::size_t>(slot.unit);
        if (unit >= unitSamplers_.size())
            continue;
        // A texture read through a second sampler sits on a unit of its own.
        if (slot.unit != slot.textureRegister && slot.textureRegister >= 0 && slot.textureRegister < registerCount) {
            // The mirror unit is refilled from the register each time, as setTexture binds only
            // the register's own unit. The list holds each mirror once, so that setTexture and the
            // destructor can empty it.
            const GpuTexture* texture = textures_[static_cast<std::size_t>(slot.textureRegister)];
            glBindTextureUnit(static_cast<GLuint>(unit), texture ? texture->nativeHandle() : 0);
            std::pair<unsigned, int> mirror(static_cast<unsigned>(unit), slot.textureRegister);
            if (texture && std::find(mirroredUnits_.begin(), mirroredUnits_.end(), mirror) == mirroredUnits_.end())
                mirroredUnits_.push_back(mirror);
        }
        // Sampler 0 leaves the texture's own parameters in force, which suits slots fetched
        // without a sampler. A slot that names an empty sampler register gets the default sampler
        // instead.
        unsigned sampler = 0;
        if (slot.samplerRegister >= 0 && slot.samplerRegister < registerCount) {
            const GpuSampler* bound = samplers_[static_cast<std::size_t>(slot.samplerRegister)];
            sampler = (bound ? bound : defaultSampler_.get())->nativeHandle();
        }
        // Skipping the call relies on unitSamplers_ matching GL, which is why forgetSampler clears
        // the record along with the unit.
        if (unitSamplers_[unit] != sampler) {
            glBindSampler(static_cast<GLuint>(unit), sampler);
            unitSamplers_[unit] = sampler;
        }
    }
}

std::pair<int, int> GpuContext::renderTargetSize() const
{
    if (!renderTarget_)
        return {0, 0};
    return {renderTarget_->width(), renderTarget_->height()};
}

void GpuContext::draw(GpuTopology topology, unsigned vertexCount, unsigned firstVertex)
{
    GpuDevice::Lock lock(device_);
    bindSamplersFor(pixelProgram_);
    bindSamplersFor(vertexProgram_);
    if (vertexProgram_)
        vertexProgram_->applyConstantBuffers(constantBuffers_[static_cast<std::size_t>(GpuShaderStage::Vertex)]);
    if (pixelProgram_)
        pixelProgram_->applyConstantBuffers(constantBuffers_[static_cast<std::size_t>(GpuShaderStage::Pixel)]);
    // Has to precede the draw, which may sample the cleared textures or blend over the target.
    fillPendingClears();
    if (renderTarget_) {
        renderTarget_->target().noteWritten();
        renderTarget_->beginDraw();
    }
    for (const auto* image : images_)
        if (image)
            image->noteWritten();
    // Bound for this draw only; the device's own array is restored right after it.
    glBindVertexArray(vertexArray_);
    GpuDevice::count(GpuDevice::Count::Pass);
    GpuDevice::count(GpuDevice::Count::PassTexels, drawnTexels());
    {
        // The inner block ends the timer's life right after the draw call, leaving the barrier and
        // the error check out of it.
        GpuDevice::PassTimer timer;
        glDrawArrays(topology == GpuTopology::TriangleStrip ? GL_TRIANGLE_STRIP : GL_TRIANGLES,
                     static_cast<GLint>(firstVertex), static_cast<GLsizei>(vertexCount));
    }
    glBindVertexArray(deviceVertexArray_);
    // Output to the render target alone needs no barrier here; writes a shader may have made
    // through images do.
    bool writesImages = false;
    for (const auto* image : images_)
        writesImages = writesImages || image != nullptr;
    if (writesImages)
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
    // Counted before the error check, so a draw that GL rejects counts as well.
    ++changes_.draws;
    checkError("glDrawArrays");
    if (renderTarget_)
        renderTarget_->endDraw();
}

void GpuContext::dispatch(unsigned x, unsigned y, unsigned z)
{
    GpuDevice::Lock lock(device_);
    bindSamplersFor(computeProgram_);
    if (computeProgram_)
        computeProgram_->applyConstantBuffers(constantBuffers_[static_cast<std::size_t>(GpuShaderStage::Compute)]);
    // Images the program declares in an integer format run on integer
    // copies of their textures, written back after the dispatch.
    std::vector<std::unique_ptr<Internal::IntegerImageCopy>> integerCopies;
    if (computeProgram_) {
        for (const GpuIntegerImage& image : computeProgram_->integerImages()) {
            // Image units outside the registers have no entry in images_, and an empty register
            // has no texture to copy.
            if (image.unit < 0 || image.unit >= registerCount)
                continue;
            GpuTexture* texture = images_[static_cast<std::size_t>(image.unit)];
            if (!texture)
                continue;
            auto& copy = integerCopies.emplace_back(
                std::make_unique<Internal::IntegerImageCopy>(*texture, image.internalFormat));
            // Only GL's unit switches to the copy. images_ keeps the real texture, which the texel
            // count, noteWritten and the rebinding below rely on.
            glBindImageTexture(static_cast<GLuint>(image.unit), copy->nativeHandle(), 0, GL_FALSE, 0, GL_READ_WRITE,
                               image.internalFormat);
        }
    }
    fillPendingClears();
    GpuDevice::count(GpuDevice::Count::Pass);
    GpuDevice::count(GpuDevice::Count::PassTexels, imageTexels());
    for (const auto* image : images_)
        if (image)
            image->noteWritten();
    {
        GpuDevice::PassTimer timer;
        glDispatchCompute(x, y, z);
    }
    // Image writes become visible to texture reads, read-backs and later
    // passes only after a barrier.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    checkError("glDispatchCompute");
    for (const auto& copy : integerCopies) {
        // Must follow the barrier, so that the texels the dispatch wrote are visible to the copy
        // back.
        copy->writeBack();
        const GpuTexture& texture = copy->texture();
        // The same texture may be bound to several registers, so each matching unit is bound to it
        // again in its own format. Otherwise a unit would still refer to the copy, which is
        // destroyed when this function ends.
        for (int unit = 0; unit < registerCount; ++unit)
            if (images_[static_cast<std::size_t>(unit)] == &texture)
                glBindImageTexture(static_cast<GLuint>(unit), texture.nativeHandle(), 0, GL_FALSE, 0, GL_READ_WRITE,
                                   texture.nativeFormat());
    }
}

void GpuContext::fillPendingClears()
{
    // A texture bound before its clear was left pending has its name bound
    // already: the pass would see its old texels.
    if (renderTarget_)
        renderTarget_->target().fillPendingClear();
    for (const GpuTexture* texture : textures_)
        if (texture)
            texture->fillPendingClear();
    // Images need it as well: a shader may write just some of the texels, and the others must show
    // the clear.
    for (const GpuTexture* image : images_)
        if (image)
            image->fillPendingClear();
}

// Goes through the setters, so GL's pipeline stage and the change counters follow the stored
// pointer.
void GpuContext::forgetProgram(const GpuProgram* program)
{
    if (!program)
        return;
    if (vertexProgram_ == program)
        setVertexProgram(nullptr, {});
    if (pixelProgram_ == program)
        setPixelProgram(nullptr);
    if (computeProgram_ == program)
        setComputeProgram(nullptr);
}

void GpuContext::forgetTexture(const GpuTexture* texture)
{
    if (!texture)
        return;
    // A texture can sit in several registers and be bound as an image too, so the search does not
    // stop at the first match. setTexture also removes the mirrors of the register.
    for (int slot = 0; slot < registerCount; ++slot) {
        if (textures_[static_cast<std::size_t>(slot)] == texture)
            setTexture(slot, nullptr);
        if (images_[static_cast<std::size_t>(slot)] == texture)
            setImage(slot, nullptr);
    }
}

void GpuContext::forgetFramebuffer(const GpuFramebuffer* framebuffer)
{
    // setRenderTarget binds framebuffer 0 and works out the color mask again without the old
    // target's format.
    if (framebuffer && renderTarget_ == framebuffer)
        setRenderTarget(nullptr);
}

// Reads the sampler's handle, so it must be called while the sampler still exists.
void GpuContext::forgetSampler(const GpuSampler* sampler)
{
    if (!sampler)
        return;
    for (auto& bound : samplers_)
        if (bound == sampler)
            bound = nullptr;
    // GL unbinds a deleted sampler from its units; its name may come back
    // for a new sampler, so the units' record must not keep it.
    GpuDevice::Lock lock(device_);
    for (std::size_t unit = 0; unit < unitSamplers_.size(); ++unit)
        if (unitSamplers_[unit] == sampler->nativeHandle()) {
            glBindSampler(static_cast<GLuint>(unit), 0);
            unitSamplers_[unit] = 0;
        }
}

void GpuContext::forgetConstantBuffer(const GpuConstantBuffer* buffer)
{
    if (!buffer)
        return;
    // One buffer may be bound in several stages and registers. Clearing the pointers is enough, as
    // no GL binding is made for constant buffers here.
    for (auto& stage : constantBuffers_)
        for (auto& bound : stage)
            if (bound == buffer)
                bound = nullptr;
}

// Asks GL itself instead of the context's records, so the answer also shows bindings changed
// elsewhere.
GpuNativeBindings GpuContext::queryNativeBindings() const
{
    GpuDevice::Lock lock(device_);
    GpuNativeBindings bindings;
    GLint value = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &value);
    bindings.drawFramebuffer = static_cast<unsigned>(value);
    // The 2D texture binding is reported for the active unit only, so the loop switches units and
    // the former one is restored afterwards.
    GLint activeUnit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    for (int unit = 0; unit < device_.capabilities().maxTextureUnits; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
        bindings.textureUnits.push_back(static_cast<unsigned>(value));
    }
    glActiveTexture(static_cast<GLenum>(activeUnit));
    // Image units are queried by index and need no active unit.
    for (int unit = 0; unit < device_.capabilities().maxImageUnits; ++unit) {
        glGetIntegeri_v(GL_IMAGE_BINDING_NAME, static_cast<GLuint>(unit), &value);
        bindings.imageUnits.push_back(static_cast<unsigned>(value));
    }
    bindings.blending = glIsEnabled(GL_BLEND) == GL_TRUE;
    return bindings;
}

// GL keeps an error until it is read, so the one found may come from any earlier call since the
// last check and not from the call named in the message.
void GpuContext::checkError(const char* call)
{
    GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        throw std::runtime_error(fmt::format("{}() failed (GL error 0x{:04X}).", call, error));
}

} // namespace Platform
