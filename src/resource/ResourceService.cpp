/*
 * Creates the one drawing-resource service, publishes it through an atomic pointer and withdraws
 * it on destruction. The constructor claims the pointer first, then fills the figure and
 * transition lists and installs the figure set. The mix-in constructors at the end look the
 * service up and copy the addresses of its lists, which ties objects built on them to the
 * service's lifetime.
 */
#include "resource/ResourceService.h"

#include "media/ImageBuffer.h"
#include "media/ResourceBuffer.h"
#include "resource/FigureResource.h"
#include "resource/FontResource.h"
#include "resource/ShaderResource.h"
#include "resource/ShaderStateResource.h"
#include "resource/StrokeStyleResource.h"
#include "resource/TransitionResource.h"
#include "system/Exception.h"

#include <atomic>
#include <cstring>

namespace Resource {
namespace {

// Does not own the service. Claiming it by compare-and-exchange lets only one of two competing
// constructors succeed.
std::atomic<ResourceService*> currentService{nullptr};

// A 256 × 256 R32_FLOAT texture of the values, through a CPU image with
// 1024-byte rows.
std::shared_ptr<Media::ResourceBuffer> makeNoiseBuffer(const std::vector<float>& values)
{
    Media::ImageBuffer image(Media::DxgiFormat::R32_FLOAT);
    image.allocate(kNoiseSide, kNoiseSide, kNoiseSide * sizeof(float));
    // The length comes from values, not from the image, so values must hold no more than 256 × 256
    // floats (262144 bytes).
    std::memcpy(image.pixels.getData(), values.data(), values.size() * sizeof(float));
    auto buffer = std::make_shared<Media::ResourceBuffer>(kNoiseSide, kNoiseSide, Media::DxgiFormat::R32_FLOAT);
    const Media::SubresourceData initial{image.pixels.getData(), image.pitch};
    buffer->createTexture2D(&initial);
    return buffer;
}

} // namespace

ResourceService::ResourceService()
    : permutationTexture([] { return makeNoiseBuffer(makePermutationValues()); }),
      noiseTexture([] { return makeNoiseBuffer(makeNoiseValues()); })
{
    ResourceService* expected = nullptr;
    // On refusal the pointer still names the first service; this object's destructor does not run,
    // because its constructor threw.
    if (!currentService.compare_exchange_strong(expected, this))
        throw System::makeException("Resource::ResourceService::ResourceService",
                                    "drawing-resource service already exists.", nullptr);
    // The lists point into the members above, so they are filled last: the
    // figures first, the transitions (which use the outlines) after.
    try {
        figureList.fill(*this);
        transitionList.fill(*this);
        // Reached only when both lists are filled, so a failed fill does not install a list that
        // is about to be destroyed.
        Effect::FigureSet::install(&figureList);
    } catch (...) {
        // No destructor runs after a throwing constructor. Without this store the pointer would
        // name a dead object and later services would be refused.
        currentService.store(nullptr);
        throw;
    }
}

ResourceService::~ResourceService()
{
    // The figure set is removed only if it is still this service's list; one installed since then
    // by other code stays.
    ResourceService* expected = this;
    if (currentService.compare_exchange_strong(expected, nullptr) && Effect::FigureSet::current() == &figureList)
        Effect::FigureSet::install(nullptr);
}

ResourceService* ResourceService::current()
{
    return currentService.load();
}

ResourceService& ResourceService::Get()
{
    ResourceService* service = currentService.load();
    if (!service)
        throw System::makeException("Resource::ResourceService::Get", "drawing-resource service not created.", nullptr);
    return *service;
}

ShaderResource::ShaderResource()
{
    // The lookup happens once, here: an object made before the service keeps null, and the pointer
    // must not be used after the service is gone. The mix-ins below work the same way.
    ResourceService* service = ResourceService::current();
    shaderList = service ? &service->shaderList : nullptr;
}

ShaderStateResource::ShaderStateResource()
{
    ResourceService* service = ResourceService::current();
    samplerStateList = service ? &service->samplerStateList : nullptr;
    blendStateList = service ? &service->blendStateList : nullptr;
    rasterizerStateList = service ? &service->rasterizerStateList : nullptr;
}

FontResource::FontResource()
{
    ResourceService* service = ResourceService::current();
    textFormatList = service ? &service->textFormatList : nullptr;
    gdiFontList = service ? &service->gdiFontList : nullptr;
}

StrokeStyleResource::StrokeStyleResource()
{
    ResourceService* service = ResourceService::current();
    strokeStyleList = service ? &service->strokeStyleList : nullptr;
}

FigureResource::FigureResource()
{
    ResourceService* service = ResourceService::current();
    figureList = service ? &service->figureList : nullptr;
    figurePathList = service ? &service->figurePathList : nullptr;
}

TransitionResource::TransitionResource()
{
    ResourceService* service = ResourceService::current();
    transitionList = service ? &service->transitionList : nullptr;
}

} // namespace Resource
