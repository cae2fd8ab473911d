#include "cache/CacheService.h"

#include "system/Exception.h"

#include <atomic>

namespace Cache {

namespace {

std::atomic<CacheService*> currentService{nullptr};

} // namespace

CacheService::CacheService()
{
    currentService.store(this);
}

CacheService::~CacheService()
{
    CacheService* expected = this;
    currentService.compare_exchange_strong(expected, nullptr);
}

CacheService* CacheService::current()
{
    return currentService.load();
}

} // namespace Cache
