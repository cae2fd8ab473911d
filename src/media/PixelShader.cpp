/*
 * Draws a quad over a whole target with one pixel shader and groups the GPU bindings such a pass
 * needs. Each pass function opens a PassScope, which takes the device lock and binds the sources,
 * then binds the target and calls drawFunction, which ends in drawQuad once code with a known
 * signature is loaded. Loading replaces the program and picks that drawer, so it has to come
 * before a pass that should show something. The InPieces functions hand a whole pass to the strip
 * drawer as a callback. The service's cache remembers the bound shader by address, so loading and
 * destruction take this shader out of it.
 */
#include "media/PixelShader.h"

#include "media/ConstantBufferCommon.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "resource/ResourceService.h"
#include "system/Exception.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace Media {
namespace {

// Binds the sources at t0, t1, ... for one pass and unbinds them and the
// render target when the pass ends, also when an exception passes.
class PassScope {
public:
    // The lock is taken among the initializers, so it is held before the first texture is bound.
    // RenderBuffer::createResourceBuffer runs a pass while holding its own lock on the same
    // device, so one thread must be able to take it twice.
    PassScope(Direct3DService& service, std::initializer_list<const ShaderResourceView*> sources)
        : service_(service), lock_(*service.device), count_(static_cast<int>(sources.size()))
    {
        int slot = 0;
        // Slots follow the order of the list: two sources land at t0 and t1, count_ is 2, and the
        // destructor clears slots 0 and 1.
        for (const ShaderResourceView* view : sources)
            service_.context->setTexture(slot++, view);
    }
    ~PassScope()
    {
        // An exception leaving a destructor ends the program, so it is caught here.
        try {
            for (int slot = 0; slot < count_; ++slot)
                service_.context->setTexture(slot, nullptr);
            service_.context->setRenderTarget(nullptr);
        } catch (...) {
            // Unbinding makes no GL call that can fail; nothing to report.
        }
    }
    // A copy would unbind the same slots a second time, perhaps in the middle of a later pass.
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;

private:
    Direct3DService& service_;
    // Members are destroyed after the destructor's body, so the unbinding still runs under the
    // lock.
    Direct3DService::Lock lock_;
    int count_;
};

// PassScope does not undo this binding, so a pass without a constant buffer of its own sees
// whichever one was last bound at slot 0.
void bindConstantBuffer(Direct3DService& service, const ConstantBufferCommon& constantBuffer)
{
    service.context->setConstantBuffer(Platform::GpuShaderStage::Pixel, 0, constantBuffer.buffer.get());
}

// Expects the target, textures and constants to be bound by the pass function already. withUv
// picks the vertex shader and the vertex list together, because the shader's inputs have to match
// the vertices it is fed; change both or neither.
void drawQuad(PixelShader* shader, const BlendState* blend, const float* factor, bool withUv)
{
    Direct3DService& service = *shader->service;
    auto& resources = Resource::ResourceService::Get();
    service.bindRasterizerState(resources.rasterizerStateList[0].createResource());
    service.bindBlendState(blend ? blend : resources.blendStateList[4].createResource(), factor);
    const Shader::ShaderList& table = resources.shaderList;
    service.bindVertexShader(withUv ? &table.positionUvVertexShader : &table.positionVertexShader);
    service.bindPixelShader(shader);
    service.drawVertexBuffer(withUv ? table.quadPositionUvList : table.quadPositionList);
}

// Semantic names compare as prefixes and, as HLSL semantics are, without
// regard to case.
bool startsWith(std::string_view text, std::string_view prefix)
{
    // Keeps the loop below inside text, which it indexes up to the prefix's length.
    if (text.size() < prefix.size())
        return false;
    // "texcoord0" matches "TEXCOORD" this way. The casts matter because toupper is undefined for a
    // negative char.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// An integer input with the right semantic is refused; the number of components is not looked at.
bool isFloatInput(const Platform::HlslStageInput& input, std::string_view semantic)
{
    return startsWith(input.semanticName, semantic) && input.componentType == Platform::HlslComponentType::Float32;
}

} // namespace

namespace {

// The drawer of a shader without a usable program or signature.
constexpr auto drawNothing = [](PixelShader*, const BlendState*, const float*) {};

} // namespace

// Calling an empty std::function throws, so a new shader starts with a callable that does nothing:
// a pass before loading binds and unbinds but draws no quad.
PixelShader::PixelShader() : drawFunction(drawNothing) {}

PixelShader::~PixelShader()
{
    // A later shader may be allocated at this same address, and the cache would then take it for
    // the bound one.
    if (service && service->bound.pixelShader == this)
        service->bound.pixelShader = nullptr;
}

void PixelShader::loadFromMemory(const void* code, std::size_t size)
{
    constexpr const char* place = "Media::PixelShader::loadFromMemory";
    // A new program must be bound again even though the object is the same.
    if (service->bound.pixelShader == this)
        service->bound.pixelShader = nullptr;
    // The earlier program is gone from here on: until the new one is made and
    // its signature read, the shader draws nothing, so a failed load leaves
    // no drawer behind that would run without a program.
    DrawFunction previous = std::move(drawFunction);
    // A moved-from std::function has an unspecified value, so it is set again before anything
    // below can throw.
    drawFunction = drawNothing;
    // If makeProgram throws, the assignment never happens, and without this reset the old program
    // would still be held.
    shader.reset();
    shader =
        service->makeProgram(code, size, Platform::GpuShaderStage::Pixel, "Direct3D.device->CreatePixelShader", place);
    // A signature without a drawer of its own keeps the drawer there was.
    DrawFunction selected = selectDrawFunction(code, size);
    // A shader loaded with SV_Position and TEXCOORD and then reloaded with three inputs goes on
    // drawing through drawQuadPosUv.
    drawFunction = selected ? std::move(selected) : std::move(previous);
}

void PixelShader::compile(const char* sourceName, const char* source, const char* entryPoint,
                          const ShaderCompileOptions& choice)
{
    // When compilation throws, loadFromMemory is not reached, so the earlier program and drawer
    // stay in use.
    const CompiledCode code = compileFromMemory(sourceName, source, entryPoint, "ps_5_0", choice);
    loadFromMemory(code.data(), code.size());
}

// Count and order both matter: TEXCOORD followed by SV_Position matches neither case.
PixelShader::DrawFunction PixelShader::selectDrawFunction(const void* code, std::size_t size)
{
    const ShaderReflection reflection = getShaderReflection(code, size);
    const auto& inputs = reflection.inputs;
    if (inputs.size() == 1 && isFloatInput(inputs[0], "SV_Position"))
        return &PixelShader::drawQuadPos;
    if (inputs.size() == 2 && isFloatInput(inputs[0], "SV_Position") && isFloatInput(inputs[1], "TEXCOORD"))
        return &PixelShader::drawQuadPosUv;
    // Becomes an empty DrawFunction, which loadFromMemory tests as false.
    return nullptr;
}

void PixelShader::drawQuadPos(PixelShader* shader, const BlendState* blend, const float* factor)
{
    drawQuad(shader, blend, factor, false);
}

void PixelShader::drawQuadPosUv(PixelShader* shader, const BlendState* blend, const float* factor)
{
    drawQuad(shader, blend, factor, true);
}

void PixelShader::drawToResource(ResourceBuffer& target, const ConstantBufferCommon& constantBuffer,
                                 const BlendState* blend)
{
    // With no sources count_ is 0, so the scope only holds the lock and unbinds the target at the
    // end.
    PassScope pass(*service, {});
    service->setRenderTargetResource(target);
    bindConstantBuffer(*service, constantBuffer);
    drawFunction(this, blend, nullptr);
}

void PixelShader::drawResourceToResource(ResourceBuffer& target, const ResourceBuffer& source,
                                         const ConstantBufferCommon& constantBuffer, const BlendState* blend)
{
    // The view is made before the scope is constructed, so if that throws, nothing has been bound
    // yet.
    PassScope pass(*service, {source.createShaderResourceView()});
    service->setRenderTargetResource(target);
    bindConstantBuffer(*service, constantBuffer);
    drawFunction(this, blend, nullptr);
}

bool PixelShader::drawResourceToResourceInPieces(ResourceBuffer& target, const ResourceBuffer& source,
                                                 const ConstantBufferCommon& constantBuffer, const BlendState* blend,
                                                 std::uint64_t readsPerTexel)
{
    // Every callback is a complete pass with a PassScope of its own, so bindings are made and
    // undone each time. The lambda captures by reference and must not outlive this call.
    return Direct3DService::WorkPieces::drawInStrips(
        target, readsPerTexel, [&] { drawResourceToResource(target, source, constantBuffer, blend); });
}

bool PixelShader::drawResource2ToResourceInPieces(ResourceBuffer& target, const ResourceBuffer& source0,
                                                  const ResourceBuffer& source1, const BlendState* blend,
                                                  std::uint64_t readsPerTexel)
{
    return Direct3DService::WorkPieces::drawInStrips(
        target, readsPerTexel, [&] { drawResource2ToResource(target, source0, source1, blend); });
}

void PixelShader::drawResourceToRender(RenderBuffer& target, const ResourceBuffer& source,
                                       const ConstantBufferCommon& constantBuffer, const BlendState* blend)
{
    PassScope pass(*service, {source.createShaderResourceView()});
    service->setRenderTarget(target);
    bindConstantBuffer(*service, constantBuffer);
    drawFunction(this, blend, nullptr);
}

// The only pass that hands a blend factor on; the others pass null to the drawer.
void PixelShader::drawResourceToRenderWithFactor(RenderBuffer& target, const ResourceBuffer& source,
                                                 const float factor[4], const BlendState* blend)
{
    PassScope pass(*service, {source.createShaderResourceView()});
    service->setRenderTarget(target);
    drawFunction(this, blend, factor);
}

void PixelShader::drawResourceToResourceNoConstant(ResourceBuffer& target, const ResourceBuffer& source,
                                                   const BlendState* blend)
{
    PassScope pass(*service, {source.createShaderResourceView()});
    service->setRenderTargetResource(target);
    drawFunction(this, blend, nullptr);
}

void PixelShader::drawResourceToRenderNoConstant(RenderBuffer& target, const ResourceBuffer& source)
{
    PassScope pass(*service, {source.createShaderResourceView()});
    service->setRenderTarget(target);
    drawFunction(this, nullptr, nullptr);
}

void PixelShader::drawResource2ToResource(ResourceBuffer& target, const ResourceBuffer& source0,
                                          const ResourceBuffer& source1, const BlendState* blend)
{
    // source0 is read at t0 and source1 at t1, so swapping the arguments changes what the shader
    // samples.
    PassScope pass(*service, {source0.createShaderResourceView(), source1.createShaderResourceView()});
    service->setRenderTargetResource(target);
    drawFunction(this, blend, nullptr);
}

void PixelShader::drawResource2ToRender(RenderBuffer& target, const ResourceBuffer& source0,
                                        const ResourceBuffer& source1, const BlendState* blend)
{
    PassScope pass(*service, {source0.createShaderResourceView(), source1.createShaderResourceView()});
    service->setRenderTarget(target);
    drawFunction(this, blend, nullptr);
}

// Takes a bare view, which has to stay alive until the call returns. A null view leaves t0 unbound
// during the pass.
void PixelShader::drawViewToRender(RenderBuffer& target, const ShaderResourceView* view, const BlendState* blend)
{
    PassScope pass(*service, {view});
    service->setRenderTarget(target);
    drawFunction(this, blend, nullptr);
}

void PixelShader::drawRenderToResource(ResourceBuffer& target, const RenderBuffer& source)
{
    PassScope pass(*service, {source.createShaderResourceView()});
    service->setRenderTargetResource(target);
    // The null blend state makes drawQuad turn blending off, so the target's old contents do not
    // show through; createResourceBuffer relies on this for its uncleared buffer.
    drawFunction(this, nullptr, nullptr);
}

} // namespace Media
