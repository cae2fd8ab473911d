#pragma once

// The render context's image buffers that scripts store by name, kept in
// most-recently-used order: a hit moves the buffer to the front. So far
// there is no size limit; the script host adds one with its store.

#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace Media {
class ResourceBuffer;
}

namespace Effect {

class ImageBufferCache {
public:
    // The buffer stored under name (UTF-8), moved to the front; or empty,
    // changing nothing.
    std::shared_ptr<Media::ResourceBuffer> find(const std::string& name);
    // Stores buffer under name at the front, replacing an older one.
    void store(const std::string& name, std::shared_ptr<Media::ResourceBuffer> buffer);
    // Names from the most recently used.
    std::list<std::string> getNamesByUse() const;

private:
    using Entry = std::pair<std::string, std::shared_ptr<Media::ResourceBuffer>>;
    std::list<Entry> entries_;
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

} // namespace Effect
