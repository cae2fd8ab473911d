/*
 * Pairs a list in order of use with an index of list iterators, so lookup by name and moving to
 * the front need no search through the list. Both must change together.
 */
#include "effect/ImageBufferCache.h"

namespace Effect {

std::shared_ptr<Media::ResourceBuffer> ImageBufferCache::find(const std::string& name)
{
    const auto it = index_.find(name);
    if (it == index_.end())
        return nullptr;
    // Splicing moves the node without invalidating its iterator, so the index stays correct.
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->second;
}

void ImageBufferCache::store(const std::string& name, std::shared_ptr<Media::ResourceBuffer> buffer)
{
    const auto it = index_.find(name);
    if (it != index_.end()) {
        entries_.erase(it->second);
        index_.erase(it);
    }
    entries_.emplace_front(name, std::move(buffer));
    index_[name] = entries_.begin();
}

std::list<std::string> ImageBufferCache::getNamesByUse() const
{
    std::list<std::string> names;
    for (const auto& entry : entries_)
        names.push_back(entry.first);
    return names;
}

} // namespace Effect
