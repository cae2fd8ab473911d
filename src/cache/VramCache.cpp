/*
 * Serves GPU textures of image files and finished images, choosing between a shared store and a
 * one-off upload. Pictures come from the image cache, which must outlive this object, and are
 * uploaded on the store's loader thread or, when the caller already holds the GPU lock, on the
 * calling thread. Requests add their bytes to a frame count, and the previous frame's total
 * decides whether getRenderBuffer and the finished-image lookups use the store. For a marked
 * description, misses must be recorded by getFilteredImage before a later store of it is accepted.
 */
#include "cache/VramCache.h"

#include "cache/ImageCache.h"
#include "media/Direct3DService.h"
#include "media/ImageBuffer.h"
#include "render/AbandonSignal.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace Cache {

namespace {

// Negative sizes count as 0, because the unsigned cast would make them enormous. 384 gives 384 <<
// 20 = 402653184 bytes.
std::uint64_t megabytesToBytes(std::int32_t megabytes)
{
    return static_cast<std::uint64_t>(std::max(megabytes, 0)) << 20;
}

// Whether this thread holds the GPU lock already (an object task).
bool holdsGpuLock()
{
    // Without a service or a device there is no lock to hold, so the answer is false and getCached
    // goes through the loader.
    Media::Direct3DService* direct3D = Media::Direct3DService::current();
    return direct3D && direct3D->device && direct3D->device->isLockedByThisThread();
}

} // namespace

VramCache::VramCache(ImageCache& imageCache, ::System::IniFile* ini) : imageCache_(imageCache)
{
    // The binding reads the setting into cacheSizeMegabytes_, so it must exist before the value is
    // copied. The limit is kept twice: gpuLimit_ for the per-frame decisions here, the store's own
    // for eviction.
    binding_ = std::make_unique<::System::Config::Binding>(config_, ini);
    cacheSize_.store(cacheSizeMegabytes_);
    gpuLimit_.store(megabytesToBytes(cacheSizeMegabytes_));
    store_.setLimit(megabytesToBytes(cacheSizeMegabytes_));
}

VramCache::~VramCache()
{
    // Queued loads capture this and use imageCache_, so the loader ends before the members are
    // destroyed.
    store_.stop();
}

std::unique_ptr<Media::ResourceBuffer> VramCache::createRenderBuffer(const Media::ImageBuffer* picture,
                                                                     Media::YUVformat::Selection yuv)
{
    if (picture == nullptr || picture->width == 0 || picture->height == 0)
        return nullptr;
    return Media::ResourceBuffer::createFromImageBuffer(*picture, yuv);
}

void VramCache::loadResource(const ImageCacheKey& key, bool lockGpu)
{
    // The picture is fetched before the GPU lock is taken, so a slow file load does not hold up
    // other GPU work.
    std::shared_ptr<Media::ImageBuffer> image = imageCache_.getImageFile(key.name);
    if (!image || image->width == 0 || image->height == 0)
        return;
    // Declared outside the condition so that the lock lasts until the function returns, covering
    // both the upload and the delivery to the store.
    std::optional<Media::Direct3DService::Lock> lock;
    Media::Direct3DService* direct3D = Media::Direct3DService::current();
    if (lockGpu && direct3D && direct3D->device)
        lock.emplace(*direct3D->device);
    std::shared_ptr<Media::ResourceBuffer> texture = createRenderBuffer(image.get());
    if (texture)
        store_.setBuffer(key, texture, getTextureBytes(texture->getWidth(), texture->getHeight()));
}

std::shared_ptr<Media::ResourceBuffer> VramCache::getCached(const std::wstring& path)
{
    const ImageCacheKey key{path, 0};
    if (!holdsGpuLock())
        return store_.get(key, [this, key] { loadResource(key, true); });
    // This thread holds the GPU lock, which the loader thread needs for its
    // upload: waiting for a pending load here could wait forever. The
    // picture is uploaded on this thread instead; the delivery also wakes
    // whoever waits for a load of the key already under way.
    if (std::shared_ptr<Media::ResourceBuffer> stored = store_.find(key))
        return stored;
    std::shared_ptr<Media::ImageBuffer> image = imageCache_.getImageFile(path);
    if (!image || image->width == 0 || image->height == 0)
        return nullptr;
    std::shared_ptr<Media::ResourceBuffer> texture;
    try {
        texture = createRenderBuffer(image.get());
    } catch (const std::exception&) {
        // Logged where it was built; the caller goes on without the image.
        return nullptr;
    }
    if (texture)
        store_.setBuffer(key, texture, getTextureBytes(texture->getWidth(), texture->getHeight()));
    return texture;
}

std::unique_ptr<Media::ResourceBuffer> VramCache::uploadFromImageCache(const std::wstring& path)
{
    std::shared_ptr<Media::ImageBuffer> image = imageCache_.getImageFile(path);
    if (!image || image->width == 0 || image->height == 0)
        return nullptr;
    // Bypassed frames must be counted too. Otherwise the frame after a bypass would see a low
    // demand, turn the store on again and alternate between the two.
    addDemand(getTextureBytes(image->width, image->height));
    try {
        return createRenderBuffer(image.get());
    } catch (const std::exception&) {
        // Logged where it was built; the caller goes on without the image.
        return nullptr;
    }
}

bool VramCache::outgrowsStore(const std::wstring& path)
{
    // A stored or pending key is answered without touching the image cache, which keeps the usual
    // hit cheap.
    if (store_.isStoredOrPending(ImageCacheKey{path, 0}))
        return false;
    std::shared_ptr<Media::ImageBuffer> image = imageCache_.getImageFile(path);
    // An 8000 × 8000 picture needs 512000000 bytes and outgrows the default 402653184; one that
    // exactly equals the limit does not. A missing picture gives false, and getCached then returns
    // empty for it.
    return image && getTextureBytes(image->width, image->height) > gpuLimit_.load(std::memory_order_relaxed);
}

std::unique_ptr<Media::ResourceBuffer> VramCache::getRenderBuffer(const std::wstring& path)
{
    const std::uint64_t limit = gpuLimit_.load(std::memory_order_relaxed);
    // outgrowsStore stands last because it may load the picture; the two cheap tests spare that
    // work when the store is not used anyway.
    if (getCacheSize() > 0 && previousFrameUploadBytes.load(std::memory_order_relaxed) < limit &&
        !outgrowsStore(path)) {
        std::shared_ptr<Media::ResourceBuffer> cached = getCached(path);
        if (!cached)
            return nullptr;
        // Hits count as well as uploads, so the demand measures what the frame uses, not what it
        // had to load.
        addDemand(getTextureBytes(cached->getWidth(), cached->getHeight()));
        // The caller draws into it: a copy, never the cached texture.
        return cached->clone();
    }
    return uploadFromImageCache(path);
}

std::shared_ptr<Media::ResourceBuffer> VramCache::getResourceBuffer(const std::wstring& path)
{
    // Only a size of 0 leads to a separate upload here; the previous frame's demand and the
    // picture's own size are not consulted.
    if (getCacheSize() > 0) {
        std::shared_ptr<Media::ResourceBuffer> cached = getCached(path);
        if (cached)
            addDemand(getTextureBytes(cached->getWidth(), cached->getHeight()));
        return cached;
    }
    return uploadFromImageCache(path);
}

// Moves the description to the front with its count raised by one, so the back of the list is the
// one missed longest ago. With eight others remembered, a ninth new description pushes that one
// out.
void VramCache::noteMiss(const std::wstring& description)
{
    std::lock_guard lock(missMutex_);
    auto found = std::find_if(recentMisses_.begin(), recentMisses_.end(),
                              [&](const auto& miss) { return miss.first == description; });
    int count = 1;
    if (found != recentMisses_.end()) {
        // The old count is read before the erase, which invalidates found.
        count += found->second;
        recentMisses_.erase(found);
    }
    recentMisses_.emplace_front(description, count);
    if (recentMisses_.size() > kRecentMisses)
        recentMisses_.pop_back();
}

// The first miss leaves a count of 1 and gives false; a second makes it 2 and gives true once. The
// entry is then removed, so a repeated call gives false until two more misses are noted.
bool VramCache::wasMissedBefore(const std::wstring& description)
{
    std::lock_guard lock(missMutex_);
    auto found = std::find_if(recentMisses_.begin(), recentMisses_.end(),
                              [&](const auto& miss) { return miss.first == description; });
    if (found == recentMisses_.end() || found->second < 2)
        return false;
    recentMisses_.erase(found);
    return true;
}

std::uint64_t VramCache::getBufferBytes(const Media::ResourceBuffer& buffer)
{
    // A 1920 × 1080 buffer counts 16588800 bytes, or 33177600 in the 32-bit float format.
    const std::uint64_t bytes = getTextureBytes(buffer.getWidth(), buffer.getHeight());
    return buffer.getFormat() == Media::DxgiFormat::R32G32B32A32_FLOAT ? 2 * bytes : bytes;
}

std::shared_ptr<Media::ResourceBuffer> VramCache::getFilteredImage(const std::wstring& description, std::int32_t index)
{
    // Returning before the lookup means that a bypassed frame neither notes a miss nor adds demand
    // here.
    if (!isStoreUsable())
        return nullptr;
    std::shared_ptr<Media::ResourceBuffer> stored = store_.find(ImageCacheKey{description, index});
    if (!stored) {
        // Misses are noted by description alone, so lookups under different indexes add to the
        // same count.
        if (!description.empty() && description.front() == kAskedAgainMark)
            noteMiss(description);
        return nullptr;
    }
    addDemand(getBufferBytes(*stored));
    return stored;
}

bool VramCache::keepsFilteredImage(const std::wstring& description)
{
    if (!isStoreUsable())
        return false;
    // The order matters: wasMissedBefore changes the list and is reached only for marked
    // descriptions. For those, a true answer uses up the record, so ask once per image to be
    // stored.
    return description.empty() || description.front() != kAskedAgainMark || wasMissedBefore(description);
}

void VramCache::storeFilteredImage(const std::wstring& description, const Media::ResourceBuffer& image)
{
    // An abandoned frame's image may be unfinished, and its copy would wait
    // for the GPU's work queued for it: never kept. An image larger than the
    // whole cache would be copied only to be evicted at once.
    if (Render::AbandonSignal::isCurrentSet() || image.getWidth() == 0 || image.getHeight() == 0 ||
        getBufferBytes(image) > gpuLimit_.load(std::memory_order_relaxed) || !keepsFilteredImage(description))
        return;
    std::shared_ptr<Media::ResourceBuffer> copy = image.clone();
    if (copy)
        keepFilteredImage(description, kFilteredIndex, std::move(copy));
}

void VramCache::keepFilteredImage(const std::wstring& description, std::int32_t index,
                                  std::shared_ptr<Media::ResourceBuffer> image)
{
    if (!image || image->getWidth() == 0 || image->getHeight() == 0 || Render::AbandonSignal::isCurrentSet())
        return;
    // Computed in its own statement because image is moved from in the next call, where the order
    // of evaluating arguments is not fixed.
    const std::uint64_t bytes = getBufferBytes(*image);
    store_.setBuffer(ImageCacheKey{description, index}, std::move(image), bytes);
}

void VramCache::preload(const std::wstring& path)
{
    // A texture already stored or on its way needs no CPU picture, so the image cache is left
    // alone. With the cache off the picture is always requested, since each get uploads from it.
    if (getCacheSize() < 1 || !store_.isStoredOrPending(ImageCacheKey{path, 0}))
        imageCache_.preloadImageFile(path);
}

void VramCache::setCacheSize(std::int32_t megabytes)
{
    // cacheSizeMegabytes_ is the field tied to the setting, while the atomics are the copies that
    // other threads read.
    cacheSizeMegabytes_ = megabytes;
    cacheSize_.store(megabytes);
    gpuLimit_.store(megabytesToBytes(megabytes));
    store_.setLimit(megabytesToBytes(megabytes));
}

} // namespace Cache
