#include "render/RenderService.h"

#include "edit/EditService.h"
#include "system/Exception.h"

#include <atomic>

namespace Render {

namespace {

std::atomic<RenderService*> currentService{nullptr};
std::atomic<bool> serviceExists{false};

} // namespace

RenderService::SingleInstance::SingleInstance()
{
    bool expected = false;
    if (!serviceExists.compare_exchange_strong(expected, true))
        throw System::makeException("Render::RenderService::RenderService", "render service already exists", nullptr);
}

RenderService::SingleInstance::~SingleInstance()
{
    serviceExists.store(false);
}

RenderService::RenderService() : audioWorker_(Edit::EditService::current())
{
    currentService.store(this);
}

RenderService::~RenderService()
{
    RenderService* expected = this;
    currentService.compare_exchange_strong(expected, nullptr);
}

RenderService* RenderService::current()
{
    return currentService.load();
}

} // namespace Render
