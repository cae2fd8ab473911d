#include "cache/WaveformCache.h"

#include <algorithm>

namespace Cache {

WaveformCache::WaveformCache(::System::IniFile* ini)
{
    binding_ = std::make_unique<::System::Config::Binding>(config_, ini);
    setCacheSize(cacheSizeMegabytes_);
}

WaveformCache::~WaveformCache()
{
    stop();
}

void WaveformCache::setCacheSize(std::int32_t megabytes)
{
    cacheSizeMegabytes_ = megabytes;
    cacheSize_.store(megabytes);
    store_.setLimit(static_cast<std::uint64_t>(std::max(megabytes, 0)) << 20);
}

void WaveformCache::stop()
{
    stopped_.store(true);
    // Dropping the queued loads also gives back their bound units, so a
    // producer waiting on the full queue wakes.
    store_.stop();
}

} // namespace Cache
