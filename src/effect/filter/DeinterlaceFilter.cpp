/*
 * Runs the picture through one shader pass into a new image of the same size, steered by a single
 * integer, the selected method. The pass needs the resource that createResource builds or
 * shareResource takes over from a prototype, so one of them has to come before filterVideo.
 * describeVideo puts the same integer in the key, as it is the one setting that changes the
 * result.
 */
#include "effect/filter/DeinterlaceFilter.h"

#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"

#include <fmt/xchar.h>

namespace Effect {

namespace {

EffectItemSelect::SharedList& methodList()
{
    static EffectItemSelect::SharedList list = makeSelectList(SourceTables::deinterlaceMethod());
    return list;
}

} // namespace

DeinterlaceFilter::CommonResource::CommonResource()
{
    loadFilterShader(pixelShader, "deinterlaceShader");
}

DeinterlaceFilter::DeinterlaceFilter()
    : EffectBase(kName, EffectType::Filter, EffectMedia::Video), method(items, L"解除方法", 0, methodList())
{
    category = L"加工";
}

std::shared_ptr<EffectBase> DeinterlaceFilter::create()
{
    return std::make_shared<DeinterlaceFilter>();
}

void DeinterlaceFilter::createResource()
{
    // Dropped first, so that the pointer stays null when filter resources are not available.
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void DeinterlaceFilter::shareResource(EffectBase& prototype)
{
    // The reference cast throws std::bad_cast if the prototype is another kind of effect.
    resource_ = dynamic_cast<DeinterlaceFilter&>(prototype).resource_;
}

bool DeinterlaceFilter::describeVideo(Render::RenderObject&, std::wstring& key)
{
    key += fmt::format(L"{}\x1f{}", kName, method.value);
    return true;
}

std::unique_ptr<Media::ResourceBuffer> DeinterlaceFilter::filterVideo(Render::RenderObject&,
                                                                      std::unique_ptr<Media::ResourceBuffer> image)
{
    requireFilterResource(resource_.get(), "Effect::DeinterlaceFilter::filterVideo");
    Shader::ShaderList& shaders = Resource::ResourceService::Get().shaderList;
    // The constants belong to the shared shader list, so values left by an earlier user are
    // cleared before slot 0 is set.
    shaders.constants = {};
    shaders.constants.setInt(0, method.value);
    shaders.uploadConstants();
    auto target = Media::ResourceBuffer::makeForOverwrite(image->getWidth(), image->getHeight());
    resource_->pixelShader.drawResourceToResource(*target, *image, shaders.constantBuffer, nullptr);
    return target;
}

} // namespace Effect
