#include "cache/CacheService.h"

#include "system/Exception.h"

#include <atomic>

namespace Cache {

namespace {

std::atomic<CacheService*> currentService{nullptr};
std::atomic<bool> serviceExists{false};

} // namespace

CacheService::SingleInstance::SingleInstance()
{
    bool expected = false;
    if (!serviceExists.compare_exchange_strong(expected, true))
        throw System::makeException("Cache::CacheService::CacheService", "cache service already exists", nullptr);
}

CacheService::SingleInstance::~SingleInstance()
{
    serviceExists.store(false);
}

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
