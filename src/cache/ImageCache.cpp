/*
 * Turns requests for pictures into keys of name and frame number, and has one store answer them
 * from memory or start the work that makes them. A missing picture comes by one of three routes:
 * the store's loader thread through loadFrame, the decoding pool for files with independent
 * frames, or the scene renderer for names that start with an asterisk. The last two receive a
 * Delivery and complete the key later from another thread, or leave it empty by dropping the
 * Delivery. seamMutex_ guards the replaceable reader and renderer and poolMutex_ the pool and its
 * per-file decisions; the two are not held together.
 */
#include "cache/ImageCache.h"

#include "cache/SceneKey.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "event/EventService.h"
#include "media/Direct3DService.h"
#include "media/ImageBuffer.h"
#include "media/ImageService.h"
#include "platform/GpuDevice.h"
#include "plugin/io/InputService.h"
#include "render/RenderService.h"
#include "system/Log.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Cache {

namespace {

// Reads a frame through the input service, which keeps its own cache of
// open files. Without an input service (the caches made alone) a still
// image is decoded by the image file service.
std::shared_ptr<Media::ImageBuffer> readThroughInputService(const std::wstring& name, std::int32_t frame)
{
    if (Plugin::InputService* input = Plugin::InputService::current()) {
        std::shared_ptr<Plugin::InputFile> file = input->getInputFile(name, 1);
        return file ? file->readVideo(frame) : nullptr;
    }
    Media::ImageService* images = Media::ImageService::current();
    // A still image has just one picture, so any frame other than 0 gives null.
    return images && frame == 0 ? images->loadFromFile(name) : nullptr;
}

// Renders the frame on the render service's video worker; the worker calls
// done on its object thread with the picture read back.
void renderOnVideoWorker(Edit::Scene& scene, std::int32_t frame, ImageCache::SceneFrameDone done)
{
    Render::RenderService* render = Render::RenderService::current();
    if (render == nullptr)
        return; // no renderer: done is dropped, the frame completes empty
    Render::RenderVideoWorker& worker = render->getVideoWorker();
    if (worker.getObjectThread().isCurrentThread()) {
        // A draw on the object worker cannot wait for tasks queued behind
        // itself on the same thread: the frame is given up instead of hung.
        System::Log::error("Cache::ImageCache::renderSceneFrame", "%s",
                           "scene frame requested during drawing without a preload");
        return;
    }
    worker.renderSceneFrame(scene, frame, std::move(done));
}

bool isSceneName(const std::wstring& name)
{
    // The empty test comes first because front() is undefined on an empty string.
    return !name.empty() && name.front() == L'*';
}

} // namespace

ImageCache::ImageCache(::System::IniFile* ini) : loader_(readThroughInputService), sceneRenderer_(renderOnVideoWorker)
{
    // The binding reads the setting into cacheSizeMegabytes_, so the limit can be applied only
    // after it.
    binding_ = std::make_unique<::System::Config::Binding>(config_, ini);
    applyCacheSize(cacheSizeMegabytes_);
    if (Event::EventService* hub = Event::EventService::current()) {
        // The hub's callback shares this pointer cell and may outlive the cache; the destructor
        // sets the cell to null, which turns later events into no-ops.
        hubTarget_ = std::make_shared<ImageCache*>(this);
        hub->add<Event::EventService::CurrentScene>([target = hubTarget_](std::int32_t sceneId) {
            if (*target)
                (*target)->onSceneChanged(sceneId);
        });
    }
}

ImageCache::~ImageCache()
{
    if (hubTarget_)
        *hubTarget_ = nullptr;
    stop();
}

void ImageCache::stop()
{
    // The pool is moved out under the lock and poolStopped_ keeps getPool from starting another.
    // The pool ends before the store because its threads deliver into the store. CacheService
    // calls stop and the destructor calls it again, so a second pass has to do no harm: it finds
    // no pool and stops the store once more.
    std::unique_ptr<FrameDecodePool> pool;
    {
        std::lock_guard lock(poolMutex_);
        poolStopped_ = true;
        pool = std::move(pool_);
    }
    // Outside the lock: a decode under way may ask whether a file decodes
    // in the pool. Queued frames complete empty.
    if (pool)
        pool->stop();
    store_.stop();
}

FrameDecodePool* ImageCache::getPool()
{
    std::lock_guard lock(poolMutex_);
    // The thread count is fixed by the cache size at this first use; a later setCacheSize does not
    // change it.
    if (!pool_ && !poolStopped_)
        pool_ = std::make_unique<FrameDecodePool>(decodeThreadsFor(cacheSize_.load()));
    return pool_.get();
}

bool ImageCache::decodesInPool(const std::wstring& name, const std::shared_ptr<Plugin::InputFile>& file)
{
    {
        // A replaced reader must see every file frame, and the pool would bypass it. This lock is
        // released before poolMutex_ is taken.
        std::lock_guard lock(seamMutex_);
        if (loaderReplaced_)
            return false;
    }
    std::lock_guard lock(poolMutex_);
    if (poolStopped_)
        return false;
    Independence& known = independence_[name];
    // Checking a file walks its whole index, so the answer is kept for as long as the same file
    // stays open. A new entry, or one whose file was closed and reopened, does not match and is
    // decided again. The file must not be null here.
    if (known.file.lock() != file) {
        known.file = file;
        known.independent = FrameDecodePool::decodesFramesIndependently(*file);
    }
    return known.independent;
}

ImageCache::Store::Producer ImageCache::poolProducer()
{
    // Builds nothing yet: the pool is looked up when the store runs the producer, so threads start
    // only for a key that really needs decoding.
    return [this](std::shared_ptr<Store::Delivery> delivery) {
        // Without a pool (stopped) the delivery is dropped: the key
        // completes empty.
        if (FrameDecodePool* pool = getPool())
            pool->push(std::move(delivery));
    };
}

std::int32_t ImageCache::getParallelDecodeAhead(const std::wstring& path, std::int32_t track)
{
    const std::wstring name = Plugin::InputService::MakeMultiTrackFileName(path, track);
    if (isSceneName(name))
        return 0;
    Plugin::InputService* input = Plugin::InputService::current();
    std::shared_ptr<Plugin::InputFile> file = input ? input->getInputFile(name, 1) : nullptr;
    if (!file || !decodesInPool(name, file))
        return 0;
    FrameDecodePool* pool = getPool();
    // Two decoding threads give 4 frames: one being decoded and one queued for each thread.
    return pool ? 2 * pool->getThreadCount() : 0;
}

std::uint64_t ImageCache::getPictureBytes(const Media::ImageBuffer& image)
{
    return static_cast<std::uint64_t>(image.pitch) * image.height;
}

std::int32_t ImageCache::sceneTimeToFrame(const Edit::Scene& scene, double seconds)
{
    // A scale of 0 counts as 1 to avoid dividing by zero. With rate 30000 and scale 1001, one
    // second is 29.97 and becomes frame 30.
    const double scale = scene.getVideoScale() != 0 ? scene.getVideoScale() : 1.0;
    return static_cast<std::int32_t>(std::round(scene.getVideoRate() * seconds / scale));
}

ImageCache::Loader ImageCache::getLoader()
{
    // Returns a copy, so a slow read runs without holding seamMutex_ and an exchange of the reader
    // does not pull it away in mid-call. getSceneRenderer does the same.
    std::lock_guard lock(seamMutex_);
    return loader_;
}

ImageCache::SceneRenderer ImageCache::getSceneRenderer()
{
    std::lock_guard lock(seamMutex_);
    return sceneRenderer_;
}

void ImageCache::setLoader(Loader loader)
{
    std::lock_guard lock(seamMutex_);
    // Set before the move below, which leaves loader in an unspecified state.
    loaderReplaced_ = static_cast<bool>(loader);
    loader_ = loader ? std::move(loader) : Loader(readThroughInputService);
}

void ImageCache::setSceneRenderer(SceneRenderer renderer)
{
    std::lock_guard lock(seamMutex_);
    sceneRenderer_ = renderer ? std::move(renderer) : SceneRenderer(renderOnVideoWorker);
}

void ImageCache::loadFrame(const ImageCacheKey& key)
{
    // Runs as the store's load task. Without a picture nothing is stored, and the request ends
    // empty.
    std::shared_ptr<Media::ImageBuffer> image = getLoader()(key.name, key.index);
    if (image)
        store_.setBuffer(key, image, getPictureBytes(*image));
}

std::shared_ptr<Media::ImageBuffer> ImageCache::getImageFile(const std::wstring& path)
{
    ImageCacheKey key{path, 0};
    // The key is captured by value because a load can run on the loader thread, and
    // preloadImageFile returns without waiting for it. The task also uses this, so the loader has
    // to be stopped before the cache is gone.
    return store_.get(key, [this, key] { loadFrame(key); });
}

void ImageCache::preloadImageFile(const std::wstring& path)
{
    ImageCacheKey key{path, 0};
    store_.preload(key, [this, key] { loadFrame(key); });
}

std::shared_ptr<Media::ImageBuffer> ImageCache::produceSceneFrame(const std::wstring& name, double seconds, bool wait)
{
    Edit::Scene* scene = findSceneByKey(name);
    if (scene == nullptr)
        return nullptr;
    const std::int32_t frame = sceneTimeToFrame(*scene, seconds);
    SceneRenderer renderer = getSceneRenderer();
    return store_.getOrProduce(
        ImageCacheKey{name, frame},
        [scene, frame, &renderer](std::shared_ptr<Store::Delivery> delivery) {
            renderer(*scene, frame, [delivery](std::shared_ptr<Media::ImageBuffer> image) {
                if (image)
                    delivery->deliver(image, getPictureBytes(*image));
            });
        },
        wait);
}

std::shared_ptr<Media::ImageBuffer> ImageCache::getVideoFrame(const std::wstring& path, std::int32_t track,
                                                              double seconds)
{
    const std::wstring name = Plugin::InputService::MakeMultiTrackFileName(path, track);
    if (isSceneName(name)) {
        // On the video object worker a frame that is not stored yet can only
        // be rendered by tasks queued behind the caller (a pending one too):
        // waiting would never end, so only a stored frame is taken there.
        Render::RenderService* render = Render::RenderService::current();
        if (render && render->getVideoWorker().getObjectThread().isCurrentThread()) {
            Edit::Scene* scene = findSceneByKey(name);
            if (scene == nullptr)
                return nullptr;
            // Uses the same name and rounding as produceSceneFrame, so a frame preloaded for this
            // time is found here.
            std::shared_ptr<Media::ImageBuffer> stored = store_.find({name, sceneTimeToFrame(*scene, seconds)});
            if (!stored)
                System::Log::error("Cache::ImageCache::renderSceneFrame", "%s",
                                   "scene frame requested during drawing without a preload");
            return stored;
        }
        return produceSceneFrame(name, seconds, true);
    }
    Plugin::InputService* input = Plugin::InputService::current();
    std::shared_ptr<Plugin::InputFile> file = input ? input->getInputFile(name, 1) : nullptr;
    if (!file)
        return nullptr;
    // Times that fall on the same frame share one key, so the picture is decoded and stored once
    // for all of them.
    ImageCacheKey key{name, file->timeToFrame(seconds)};
    // Either route stores under the same key, so a frame preloaded through one is found by the
    // other. The pool's lock is already released here, which the producer needs because it takes
    // it again in getPool.
    if (decodesInPool(name, file))
        return store_.getOrProduce(key, poolProducer(), true);
    return store_.get(key, [this, key] { loadFrame(key); });
}

void ImageCache::preloadVideoFrame(const std::wstring& path, std::int32_t track, double seconds)
{
    const std::wstring name = Plugin::InputService::MakeMultiTrackFileName(path, track);
    if (isSceneName(name)) {
        // The result is ignored: the call is made only to get the render started.
        produceSceneFrame(name, seconds, false);
        return;
    }
    Plugin::InputService* input = Plugin::InputService::current();
    std::shared_ptr<Plugin::InputFile> file = input ? input->getInputFile(name, 1) : nullptr;
    if (!file)
        return;
    ImageCacheKey key{name, file->timeToFrame(seconds)};
    if (decodesInPool(name, file)) {
        store_.produce(key, poolProducer());
        return;
    }
    store_.preload(key, [this, key] { loadFrame(key); });
}

bool ImageCache::findVideoFrameKey(const std::wstring& path, std::int32_t track, double seconds, ImageCacheKey& key)
{
    const std::wstring name = Plugin::InputService::MakeMultiTrackFileName(path, track);
    if (isSceneName(name))
        return false;
    Plugin::InputService* input = Plugin::InputService::current();
    std::shared_ptr<Plugin::InputFile> file = input ? input->getInputFile(name, 1) : nullptr;
    if (!file)
        return false;
    // Built exactly as in getVideoFrame, so the key can be looked up in the store. On the false
    // returns above, key is left untouched.
    key = ImageCacheKey{name, file->timeToFrame(seconds)};
    return true;
}

std::shared_ptr<ImageCache::ScenePreload> ImageCache::preloadSceneFrame(const std::wstring& name, double seconds)
{
    if (!isSceneName(name))
        return nullptr;
    Edit::Scene* scene = findSceneByKey(name);
    if (scene == nullptr)
        return nullptr;
    auto made = std::make_shared<ScenePreload>();
    made->name = name;
    made->frame = sceneTimeToFrame(*scene, seconds);
    SceneRenderer renderer = getSceneRenderer();
    const std::int32_t frame = made->frame;
    // Uses produce instead of getOrProduce, so the caller gets the load itself and no wait happens
    // here. The renderer is borrowed by reference again and must be used before produce returns;
    // the frame number is copied into the callback.
    made->load = store_.produce(ImageCacheKey{name, frame},
                                [scene, frame, &renderer](std::shared_ptr<Store::Delivery> delivery) {
                                    renderer(*scene, frame, [delivery](std::shared_ptr<Media::ImageBuffer> image) {
                                        if (image)
                                            delivery->deliver(image, getPictureBytes(*image));
                                    });
                                });
    return made;
}

void ImageCache::onSceneChanged(std::int32_t sceneId)
{
    const std::wstring name = makeSceneFileName(sceneId);
    // Only the name is compared, so every stored frame number of the scene goes, while other
    // scenes and files stay.
    store_.removeIf([&name](const ImageCacheKey& key) { return key.name == name; });
}

void ImageCache::setCacheSize(std::int32_t megabytes)
{
    // Two copies of the size are kept: this one is what the binding writes back to the ini, while
    // the atomic one set by applyCacheSize can be read from other threads.
    cacheSizeMegabytes_ = megabytes;
    applyCacheSize(megabytes);
}

void ImageCache::applyCacheSize(std::int32_t megabytes)
{
    cacheSize_.store(megabytes);
    // A negative size counts as 0. The value is widened to 64 bits before the shift, since 4096
    // megabytes, shifted by 20 bits, no longer fits in 32.
    store_.setLimit(static_cast<std::uint64_t>(std::max(megabytes, 0)) << 20);
    if (Media::Direct3DService* direct3D = Media::Direct3DService::current(); direct3D && direct3D->device)
        direct3D->device->setKeptTextureLimit(keptTextureBytesFor(megabytes));
}

int ImageCache::decodeThreadsFor(std::int32_t megabytes)
{
    const int threads = FrameDecodePool::threadsThatPay();
    // The default 768 megabytes allow 768 / 192 = 4 threads, cut to the 1 or 2 that pay for the
    // processors. A size of 192 allows 1, raised to 2 before that cut.
    return std::min(threads, std::max(kMinDecodeThreads, megabytes / kMegabytesPerDecodeThread));
}

std::uint64_t ImageCache::keptTextureBytesFor(std::int32_t megabytes)
{
    const std::uint64_t half = (static_cast<std::uint64_t>(std::max(megabytes, 0)) << 20) / 2;
    // A 40 megabyte cache has a half of 20, raised to 32; 128 gives 64 unless the device's own
    // maximum is lower. std::clamp needs that maximum to be no smaller than the minimum.
    return std::clamp(half, kMinKeptTextureBytes, Platform::GpuDevice::kKeptTextureBytes);
}

} // namespace Cache
