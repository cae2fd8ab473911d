#include "cache/AudioCache.h"

#include <algorithm>

namespace Cache {

AudioCache::AudioCache(::System::IniFile* ini)
{
    binding_ = std::make_unique<::System::Config::Binding>(config_, ini);
    setCacheSize(cacheSizeMegabytes_);
}

AudioCache::~AudioCache()
{
    stop();
}

void AudioCache::setCacheSize(std::int32_t megabytes)
{
    cacheSizeMegabytes_ = megabytes;
    cacheSize_.store(megabytes);
    store_.setLimit(static_cast<std::uint64_t>(std::max(megabytes, 0)) << 20);
}

} // namespace Cache
