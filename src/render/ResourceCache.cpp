/*
 * Keeps the images in a list ordered by use, with a hash index from name to list node, so that a
 * lookup, a move to the front and a removal need no scan. insert and find change both together,
 * and trim drops entries from the back until the recorded total fits the limit.
 */
#include "render/ResourceCache.h"

namespace Render {

std::size_t ResourceCache::NameHash::operator()(const std::string& name) const
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : name) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return static_cast<std::size_t>(hash);
}

ResourceCache::ResourceCache(std::uint64_t limit) : limit_(limit)
{
    index_.max_load_factor(1.0f);
    index_.rehash(8);
}

void ResourceCache::insert(const std::string& name, std::shared_ptr<Media::ResourceBuffer> image, std::uint64_t size)
{
    const auto it = index_.find(name);
    if (it != index_.end()) {
        totalSize_ -= it->second->size;
        entries_.erase(it->second);
        index_.erase(it);
    }
    entries_.push_front(Entry{size, std::move(image), name});
    index_[name] = entries_.begin();
    totalSize_ += size;
    trim();
}

std::shared_ptr<Media::ResourceBuffer> ResourceCache::find(const std::string& name)
{
    const auto it = index_.find(name);
    if (it == index_.end())
        return nullptr;
    // splice relinks the node without copying it, so the iterator held in index_ stays valid.
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->image;
}

void ResourceCache::trim()
{
    while (totalSize_ > limit_ && !entries_.empty()) {
        Entry& last = entries_.back();
        totalSize_ -= last.size;
        // The key goes first, because last.name lives in the node that pop_back destroys.
        index_.erase(last.name);
        entries_.pop_back();
    }
}

std::list<std::string> ResourceCache::getNamesByUse() const
{
    std::list<std::string> names;
    for (const auto& entry : entries_)
        names.push_back(entry.name);
    return names;
}

} // namespace Render
