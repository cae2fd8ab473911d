/*
 * Turns the mode, reference and range settings into three shader constants and draws the picture
 * through one pixel shader into a new buffer. Instances linked by shareResource use the same
 * shader object, and filterVideo needs that resource in place before it runs. The key from
 * describeVideo carries the same converted values that filterVideo sends, so a setting that
 * changes the drawing has to be added to both.
 */
#include "effect/filter/LuminanceKeyFilter.h"

#include "effect/EffectSourceTables.h"
#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"
#include "resource/ResourceService.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <limits>

namespace Effect {

namespace {

// The list is built on the first call; later calls return a reference to that same list.
EffectItemSelect::SharedList& modeList()
{
    static EffectItemSelect::SharedList list = makeSelectList(SourceTables::luminanceKeyMode());
    return list;
}

} // namespace

LuminanceKeyFilter::CommonResource::CommonResource()
{
    loadFilterShader(pixelShader, "luminanceKeyShader");
}

LuminanceKeyFilter::LuminanceKeyFilter()
    : EffectBase(kName, EffectType::Filter, EffectMedia::Video), mode(items, L"モード", 0, modeList())
{
    category = L"抽出";
}

std::shared_ptr<EffectBase> LuminanceKeyFilter::create()
{
    return std::make_shared<LuminanceKeyFilter>();
}

void LuminanceKeyFilter::createResource()
{
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void LuminanceKeyFilter::shareResource(EffectBase& prototype)
{
    resource_ = dynamic_cast<LuminanceKeyFilter&>(prototype).resource_;
}

float LuminanceKeyFilter::keyRange(const Render::RenderObject& object) const
{
    const float value = static_cast<float>(range.getLimitedValue(object)) * 0.000244140625f;
    // min() is the smallest positive normal float, not the most negative one. A range of 512 gives
    // 0.125, and only 0 or less takes the fallback.
    return value > 0.0f ? value : std::numeric_limits<float>::min();
}

bool LuminanceKeyFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    key += fmt::format(L"{}\x1f{}\x1f{}\x1f{}", kName, mode.value,
                       static_cast<float>(reference.getLimitedValue(object)) * 0.000244140625f, keyRange(object));
    return true;
}

std::unique_ptr<Media::ResourceBuffer> LuminanceKeyFilter::filterVideo(Render::RenderObject& object,
                                                                       std::unique_ptr<Media::ResourceBuffer> image)
{
    requireFilterResource(resource_.get(), "Effect::LuminanceKeyFilter::filterVideo");
    Shader::ShaderList& shaders = Resource::ResourceService::Get().shaderList;
    // These constants belong to the shared shader list: they are zeroed first to drop what another
    // pass left, and must be uploaded before the draw that reads them.
    shaders.constants = {};
    shaders.constants.setInt(0, mode.value);
    shaders.constants.setFloat(1, static_cast<float>(reference.getLimitedValue(object)) * 0.000244140625f);
    shaders.constants.setFloat(2, keyRange(object));
    shaders.uploadConstants();
    auto target = Media::ResourceBuffer::makeForOverwrite(image->getWidth(), image->getHeight());
    resource_->pixelShader.drawResourceToResource(*target, *image, shaders.constantBuffer, nullptr);
    return target;
}

} // namespace Effect
