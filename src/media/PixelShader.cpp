#include "media/PixelShader.h"

#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/ShaderCompile.h"
#include "resource/ResourceService.h"
#include "system/Exception.h"

#include <initializer_list>
#include <string>

namespace Media {
namespace {

// Binds the sources at t0, t1, ... for one pass and unbinds them and the
// render target when the pass ends, also when an exception passes.
class PassScope {
public:
    PassScope(Direct3DService& service, std::initializer_list<const ShaderResourceView*> sources)
        : service_(service), lock_(*service.device), count_(static_cast<int>(sources.size())) {
        int slot = 0;
        for (const ShaderResourceView* view : sources)
            service_.context->setTexture(slot++, view);
    }
    ~PassScope() {
        try {
            for (int slot = 0; slot < count_; ++slot)
                service_.context->setTexture(slot, nullptr);
            service_.context->setRenderTarget(nullptr);
        } catch (...) {
            // Unbinding makes no GL call that can fail; nothing to report.
        }
    }
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;

private:
    Direct3DService& service_;
    Direct3DService::Lock lock_;
    int count_;
};

void drawQuad(PixelShader* shader, const BlendState* blend, const float* factor, bool withUv) {
    Direct3DService& service = *shader->service;
    auto& resources = Resource::ResourceService::Get();
    service.bindRasterizerState(resources.rasterizerStateList[0].createResource());
    service.bindBlendState(blend ? blend : resources.blendStateList[4].createResource(), factor);
    const Shader::ShaderList& table = resources.shaderList;
    service.bindVertexShader(withUv ? &table.positionUvVertexShader : &table.positionVertexShader);
    service.bindPixelShader(shader);
    service.drawVertexBuffer(withUv ? table.quadPositionUvList : table.quadPositionList);
}

}  // namespace

PixelShader::PixelShader()
    : service(Direct3DService::current()), drawFunction([](PixelShader*, const BlendState*, const float*) {}) {}

PixelShader::~PixelShader() {
    if (service && service->bound.pixelShader == this)
        service->bound.pixelShader = nullptr;
}

void PixelShader::loadFromMemory(std::string_view glsl, std::string_view inputSemantics) {
    // A new program must be bound again even though the object is the same.
    if (service->bound.pixelShader == this)
        service->bound.pixelShader = nullptr;
    shader.reset();
    try {
        shader = Platform::GpuProgram::separable(*service->device, Platform::GpuShaderStage::Pixel, glsl);
    } catch (const std::exception& error) {
        throw Direct3DService::makePlatformException("Direct3D.device->CreatePixelShader",
                                                     "Media::PixelShader::loadFromMemory", error);
    }
    selectDrawFunction(inputSemantics);
}

void PixelShader::compile(const char* sourceName, const char* source, const char* entryPoint) {
    auto result = ShaderCompile::compileFromMemory(sourceName, source, entryPoint, "ps_5_0");
    std::string semantics;
    for (const auto& input : result.inputs) {
        if (!semantics.empty())
            semantics += ' ';
        semantics += input.semantic;
    }
    loadFromMemory(result.glsl, semantics);
}

void PixelShader::selectDrawFunction(std::string_view inputSemantics) {
    // The first input must be the position; a second one, the texture
    // coordinate. Any other signature keeps the drawer there was.
    std::string_view first = inputSemantics.substr(0, inputSemantics.find(' '));
    std::string_view rest = first.size() < inputSemantics.size() ? inputSemantics.substr(first.size() + 1) : "";
    if (first.substr(0, 11) != "SV_POSITION")
        return;
    if (rest.empty())
        drawFunction = &PixelShader::drawQuadPos;
    else if (rest.find(' ') == std::string_view::npos && rest.substr(0, 8) == "TEXCOORD")
        drawFunction = &PixelShader::drawQuadPosUv;
}

void PixelShader::drawQuadPos(PixelShader* shader, const BlendState* blend, const float* factor) {
    drawQuad(shader, blend, factor, false);
}

void PixelShader::drawQuadPosUv(PixelShader* shader, const BlendState* blend, const float* factor) {
    drawQuad(shader, blend, factor, true);
}

void PixelShader::drawResourceToResourceNoConstant(ResourceBuffer& target, const ResourceBuffer& source,
                                                   const BlendState* blend) {
    PassScope pass(*service, {source.createShaderResourceView()});
    service->setRenderTargetResource(target);
    drawFunction(this, blend, nullptr);
}

void PixelShader::drawResourceToRenderNoConstant(RenderBuffer& target, const ResourceBuffer& source) {
    PassScope pass(*service, {source.createShaderResourceView()});
    service->setRenderTarget(target);
    drawFunction(this, nullptr, nullptr);
}

void PixelShader::drawResourceToRenderWithFactor(RenderBuffer& target, const ResourceBuffer& source,
                                                 const float factor[4], const BlendState* blend) {
    PassScope pass(*service, {source.createShaderResourceView()});
    service->setRenderTarget(target);
    drawFunction(this, blend, factor);
}

void PixelShader::drawResource2ToResource(ResourceBuffer& target, const ResourceBuffer& source0,
                                          const ResourceBuffer& source1, const BlendState* blend) {
    PassScope pass(*service, {source0.createShaderResourceView(), source1.createShaderResourceView()});
    service->setRenderTargetResource(target);
    drawFunction(this, blend, nullptr);
}

void PixelShader::drawResource2ToRender(RenderBuffer& target, const ResourceBuffer& source0,
                                        const ResourceBuffer& source1, const BlendState* blend) {
    PassScope pass(*service, {source0.createShaderResourceView(), source1.createShaderResourceView()});
    service->setRenderTarget(target);
    drawFunction(this, blend, nullptr);
}

void PixelShader::drawViewToRender(RenderBuffer& target, const ShaderResourceView* view, const BlendState* blend) {
    PassScope pass(*service, {view});
    service->setRenderTarget(target);
    drawFunction(this, blend, nullptr);
}

void PixelShader::drawRenderToResource(ResourceBuffer& target, const RenderBuffer& source) {
    PassScope pass(*service, {source.createShaderResourceView()});
    service->setRenderTargetResource(target);
    drawFunction(this, nullptr, nullptr);
}

}  // namespace Media
