#pragma once

// The per-request cache of named temporary images that scripts and mask
// items share within one frame: least recently used first out, limited by
// the sum of the sizes the inserting code records ("TemporaryImageCacheSize"
// of "system.conf"). The cache and its images die with the request.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace Media {
class ResourceBuffer;
}

namespace Render {

class ResourceCache {
public:
    // FNV-1a over the name's bytes.
    struct NameHash {
        std::size_t operator()(const std::string& name) const;
    };

    explicit ResourceCache(std::uint64_t limit = UINT64_MAX);
    ResourceCache(const ResourceCache&) = delete;
    ResourceCache& operator=(const ResourceCache&) = delete;

    // Removes an entry of the same name (its size subtracted), puts the new
    // one at the front, adds its size, then trims.
    void insert(const std::string& name, std::shared_ptr<Media::ResourceBuffer> image, std::uint64_t size);
    // The image stored under name, its entry moved to the front; an empty
    // pointer, changing nothing, when the name is absent.
    std::shared_ptr<Media::ResourceBuffer> find(const std::string& name);
    // Drops least recently used entries while the recorded sizes exceed the
    // limit.
    void trim();

    std::uint64_t getLimit() const { return limit_; }
    std::uint64_t getTotalSize() const { return totalSize_; }
    // Names from the most recently used.
    std::list<std::string> getNamesByUse() const;

private:
    struct Entry {
        std::uint64_t size;
        std::shared_ptr<Media::ResourceBuffer> image;
        std::string name;
    };
    std::list<Entry> entries_;
    std::unordered_map<std::string, std::list<Entry>::iterator, NameHash> index_;
    std::uint64_t limit_;
    std::uint64_t totalSize_ = 0;
};

} // namespace Render
