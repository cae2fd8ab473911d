/*
 * Loads 3-D models on a background store's thread and hands them out as shared pointers. getModel
 * and preloadModel both give the store a callback to loadModel, which delivers its result through
 * setBuffer instead of returning it.
 */
#include "cache/ModelCache.h"

#include "media/ModelBuffer.h"
#include "system/Log.h"

#include <algorithm>
#include <exception>

namespace Cache {

ModelCache::ModelCache(::System::IniFile* ini)
{
    // The binding comes first because it fills cacheSizeMegabytes_ from ini, and the next line
    // turns that value into the limit.
    binding_ = std::make_unique<::System::Config::Binding>(config_, ini);
    setCacheSize(cacheSizeMegabytes_);
}

ModelCache::~ModelCache()
{
    stop();
}

std::shared_ptr<Media::ModelBuffer> ModelCache::getModel(const std::wstring& name)
{
    const ModelCacheKey key{name, 0};
    return store_.get(key, [this, key] { loadModel(key); });
}

void ModelCache::preloadModel(const std::wstring& name)
{
    const ModelCacheKey key{name, 0};
    store_.preload(key, [this, key] { loadModel(key); });
}

void ModelCache::loadModel(const ModelCacheKey& key)
{
    // "*a.x" loads "a.x" with the flag set, while the entry stays under the starred key.
    const bool adjustCoordinates = !key.name.empty() && key.name.front() == L'*';
    const std::wstring path = adjustCoordinates ? key.name.substr(1) : key.name;
    std::shared_ptr<Media::ModelBuffer> model;
    try {
        model = Media::ModelBuffer::loadFromFile(path, adjustCoordinates);
    } catch (const std::exception& exception) {
        // A model that does not load stores nothing; the next get tries again.
        System::Log::warn("Cache::ModelCache::loadModel", "model load failed. %s", exception.what());
        return;
    }
    if (model)
        store_.setBuffer(key, model, getModelSize(*model));
}

std::uint64_t ModelCache::getModelSize(const Media::ModelBuffer& model)
{
    std::uint64_t size = 0;
    for (const Media::ModelBuffer::Group& group : model.groups)
        size += kBytesPerElement * group.vertices.size();
    return size;
}

void ModelCache::setCacheSize(std::int32_t megabytes)
{
    cacheSizeMegabytes_ = megabytes;
    cacheSize_.store(megabytes);
    // A negative size is raised to 0 first, since the unsigned cast would wrap it to a huge limit.
    store_.setLimit(static_cast<std::uint64_t>(std::max(megabytes, 0)) << 20);
}

} // namespace Cache
