#include "resource/ResourceService.h"

#include "resource/ShaderResource.h"
#include "resource/ShaderStateResource.h"
#include "system/Exception.h"

#include <atomic>

namespace Resource {
namespace {

std::atomic<ResourceService*> currentService{nullptr};

} // namespace

ResourceService::ResourceService()
{
    ResourceService* expected = nullptr;
    if (!currentService.compare_exchange_strong(expected, this))
        throw System::makeException("Resource::ResourceService::ResourceService",
                                    "drawing-resource service already exists.", nullptr);
}

ResourceService::~ResourceService()
{
    ResourceService* expected = this;
    currentService.compare_exchange_strong(expected, nullptr);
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

} // namespace Resource
