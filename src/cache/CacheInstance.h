#pragma once

// Mix-in base of the classes that take media through the caches: holds the
// pointer of the cache service that exists when the object is made (null
// when none does). It neither makes the service nor keeps it alive;
// start-up's holder does.

#include "cache/CacheService.h"

namespace Cache {

class CacheInstance {
protected:
    CacheInstance() : cache_(CacheService::current()) {}

    CacheService* getCacheService() const { return cache_; }

    CacheService* cache_;
};

} // namespace Cache
