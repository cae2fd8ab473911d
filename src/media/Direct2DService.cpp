#include "media/Direct2DService.h"

#include "system/Exception.h"

#include <atomic>

namespace Media {

namespace {

std::atomic<Direct2DService*> currentDirect2DService{nullptr};

} // namespace

Direct2DService::Direct2DService()
{
    Direct2DService* expected = nullptr;
    if (!currentDirect2DService.compare_exchange_strong(expected, this))
        throw System::makeException("Media::Direct2DService::Direct2DService", "Direct2D service already exists",
                                    nullptr);
    factory = std::make_unique<Platform::DrawFactory>();
    writeFactory = std::make_unique<Platform::TextFactory>();
}

Direct2DService::~Direct2DService()
{
    writeFactory.reset();
    factory.reset();
    Direct2DService* expected = this;
    currentDirect2DService.compare_exchange_strong(expected, nullptr);
}

Direct2DService& Direct2DService::Get()
{
    Direct2DService* service = currentDirect2DService.load();
    if (!service)
        throw System::makeException("Media::Direct2DService::Get", "Direct2D service not created.", nullptr);
    return *service;
}

Direct2DService* Direct2DService::current()
{
    return currentDirect2DService.load();
}

} // namespace Media
