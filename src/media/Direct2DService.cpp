#include "media/Direct2DService.h"

#include "system/Exception.h"

#include <atomic>

namespace Media {

namespace {

std::atomic<Direct2DService*> currentService{nullptr};

} // namespace

Direct2DService::Direct2DService()
{
    Direct2DService* expected = nullptr;
    if (!currentService.compare_exchange_strong(expected, this))
        throw System::makeException("Media::Direct2DService::Direct2DService", "Direct2D service already exists", nullptr);
}

Direct2DService::~Direct2DService()
{
    Direct2DService* expected = this;
    currentService.compare_exchange_strong(expected, nullptr);
}

Direct2DService* Direct2DService::current()
{
    return currentService.load();
}

} // namespace Media
