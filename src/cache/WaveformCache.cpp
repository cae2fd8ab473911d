#include "cache/WaveformCache.h"

namespace Cache {

WaveformCache::WaveformCache()
{
    preloadThread_.getBound().setMax(kPreloadQueueBound);
}

WaveformCache::~WaveformCache()
{
    stop();
}

void WaveformCache::stop()
{
    stopped_.store(true);
    // Dropping the queued loads also gives back their bound units, so a
    // producer waiting on the full queue wakes.
    preloadThread_.stop();
}

} // namespace Cache
