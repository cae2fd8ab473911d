#include "cache/AudioCache.h"

#include "cache/SceneKey.h"
#include "edit/Scene.h"
#include "event/EventService.h"
#include "media/AudioBlockBuffer.h"
#include "plugin/io/InputFile.h"
#include "plugin/io/InputService.h"
#include "render/AudioSection.h"
#include "render/RenderService.h"
#include "system/Log.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace Cache {

namespace {

std::shared_ptr<Plugin::InputFile> openThroughInputService(const std::wstring& name)
{
    Plugin::InputService* input = Plugin::InputService::current();
    return input ? input->getInputFile(name, 2) : nullptr;
}

// Renders the second on the render service's audio worker; the worker calls
// done on its object thread with the block.
void renderOnAudioWorker(Edit::Scene& scene, std::int32_t second, AudioCache::SceneBlockDone done)
{
    Render::RenderService* render = Render::RenderService::current();
    if (render == nullptr)
        return; // no renderer: done is dropped, the block completes empty
    Render::RenderAudioWorker& worker = render->getAudioWorker();
    if (worker.getObjectThread().isCurrentThread()) {
        // An audio task cannot wait for tasks queued behind itself on the
        // same thread: the block is given up instead of hung.
        System::Log::error("Cache::AudioCache::renderSceneBlock", "%s",
                           "scene audio requested during mixing without a preload");
        return;
    }
    worker.createSceneAudioBlock(scene, second, std::move(done));
}

// How long a thread walking a scene's sound itself waits for a scene block
// rendered on the audio worker (see fetchBlock).
constexpr std::chrono::milliseconds kSceneBlockWaitOnWalkingThread{1000};

bool isSceneSource(const std::wstring& name)
{
    return !name.empty() && name.front() == L'*';
}

} // namespace

AudioCache::AudioCache(::System::IniFile* ini)
    : fileOpener_(openThroughInputService), sceneRenderer_(renderOnAudioWorker)
{
    binding_ = std::make_unique<::System::Config::Binding>(config_, ini);
    setCacheSize(cacheSizeMegabytes_);
    if (Event::EventService* hub = Event::EventService::current()) {
        hubTarget_ = std::make_shared<AudioCache*>(this);
        hub->add<Event::EventService::CurrentScene>([target = hubTarget_](std::int32_t sceneId) {
            if (*target)
                (*target)->onSceneChanged(sceneId);
        });
    }
}

AudioCache::~AudioCache()
{
    if (hubTarget_)
        *hubTarget_ = nullptr;
    stop();
}

void AudioCache::setCacheSize(std::int32_t megabytes)
{
    cacheSizeMegabytes_ = megabytes;
    cacheSize_.store(megabytes);
    store_.setLimit(static_cast<std::uint64_t>(std::max(megabytes, 0)) << 20);
}

void AudioCache::setFileOpener(FileOpener opener)
{
    std::lock_guard lock(seamMutex_);
    fileOpener_ = opener ? std::move(opener) : FileOpener(openThroughInputService);
}

void AudioCache::setSceneRenderer(SceneRenderer renderer)
{
    std::lock_guard lock(seamMutex_);
    sceneRenderer_ = renderer ? std::move(renderer) : SceneRenderer(renderOnAudioWorker);
}

AudioCache::FileOpener AudioCache::getFileOpener()
{
    std::lock_guard lock(seamMutex_);
    return fileOpener_;
}

AudioCache::SceneRenderer AudioCache::getSceneRenderer()
{
    std::lock_guard lock(seamMutex_);
    return sceneRenderer_;
}

std::uint64_t AudioCache::getBlockBytes(const Media::AudioBlockBuffer& block)
{
    return static_cast<std::uint64_t>(block.channels) * block.samples * sizeof(float);
}

std::int32_t AudioCache::getSourceRate(const std::wstring& cacheName)
{
    if (isSceneSource(cacheName)) {
        const Edit::Scene* scene = findSceneByKey(cacheName);
        return scene ? std::max(scene->audioRate, 0) : 0;
    }
    std::shared_ptr<Plugin::InputFile> file = getFileOpener()(cacheName);
    return file ? static_cast<std::int32_t>(file->sampleRate) : 0;
}

AudioCache::Location AudioCache::locate(SamplePosition position, std::int32_t sourceRate, double offset, double speed)
{
    Location location;
    const std::int64_t sourceRate64 = sourceRate;
    // The sign of the speed does not enter: backward play reads the same
    // stretch forwards and reverses it.
    location.step = speed == 1.0 ? sourceRate64 : std::llround(std::fabs(static_cast<double>(sourceRate) * speed));
    std::int64_t units = location.step * position.sample;
    if (offset != 0.0)
        units = std::max<std::int64_t>(
            0, units + std::llround(static_cast<double>(position.rate) * static_cast<double>(sourceRate) * offset));
    if (position.rate <= 0 || sourceRate <= 0)
        return location;
    const std::int64_t source = units / position.rate;
    location.remainder = units % position.rate;
    location.block = static_cast<std::int32_t>(source / sourceRate64);
    location.sampleInBlock = static_cast<std::int32_t>(source % sourceRate64);
    return location;
}

void AudioCache::loadBlock(const AudioCacheKey& key)
{
    std::shared_ptr<Media::AudioBlockBuffer> block;
    try {
        std::shared_ptr<Plugin::InputFile> file = getFileOpener()(key.name);
        if (!file)
            return;
        block = file->readAudio(key.index);
    } catch (const std::exception& error) {
        // Nothing is stored: the next request reads again.
        System::Log::warn("Cache::AudioCache::loadBlock", "%s", error.what());
        return;
    }
    if (block)
        store_.setBuffer(key, block, getBlockBytes(*block));
}

AudioCache::Store::Producer AudioCache::makeSceneProducer(const AudioCacheKey& key)
{
    Edit::Scene* scene = findSceneByKey(key.name);
    if (scene == nullptr)
        return {};
    return [scene, second = key.index, renderer = getSceneRenderer()](std::shared_ptr<Store::Delivery> delivery) {
        renderer(*scene, second, [delivery](std::shared_ptr<Media::AudioBlockBuffer> block) {
            if (block)
                delivery->deliver(block, getBlockBytes(*block));
        });
    };
}

std::shared_ptr<Media::AudioBlockBuffer> AudioCache::produceSceneBlock(const AudioCacheKey& key, bool wait)
{
    Store::Producer producer = makeSceneProducer(key);
    if (!producer)
        return nullptr;
    return store_.getOrProduce(key, producer, wait);
}

std::shared_ptr<Media::AudioBlockBuffer> AudioCache::produceSceneBlockWithin(const AudioCacheKey& key,
                                                                             std::chrono::milliseconds limit)
{
    Store::Producer producer = makeSceneProducer(key);
    if (!producer)
        return nullptr;
    const auto load = store_.produce(key, producer);
    return load->done.waitFor(limit) ? load->buffer : nullptr;
}

std::shared_ptr<Media::AudioBlockBuffer> AudioCache::fetchBlock(const std::wstring& name, bool scene,
                                                                std::int32_t block)
{
    AudioCacheKey key{name, block};
    if (!scene)
        return store_.get(key, [this, key] { loadBlock(key); });
    // On the audio object worker a render could never complete while this
    // task waits for it: the blocks a preload started are delivered by tasks
    // queued ahead of it, so a block still pending there (a scene that
    // sounds inside itself) is delivered behind it, and only a stored block
    // is taken.
    Render::RenderService* render = Render::RenderService::current();
    if (render && render->getAudioWorker().getObjectThread().isCurrentThread())
        return store_.find(key);
    // A thread that walks a scene's sound itself (a script reading its
    // scene's sound) may hold a script engine that the worker's render of
    // this block needs: it waits a bounded time, then goes on without the
    // block. The render still completes once the engine is free, so a later
    // request finds the block stored.
    if (Render::RenderWorkerBase::AudioSection::isWalkingOnThisThread())
        return produceSceneBlockWithin(key, kSceneBlockWaitOnWalkingThread);
    return produceSceneBlock(key, true);
}

std::unique_ptr<Media::AudioBuffer> AudioCache::getAudioBuffer(const std::wstring& name, std::int32_t track,
                                                               SamplePosition position, std::int32_t count,
                                                               double offset, double speed)
{
    const std::wstring cacheName = Plugin::InputService::MakeMultiTrackFileName(name, track);
    const std::int32_t sourceRate = getSourceRate(cacheName);
    if (sourceRate <= 0)
        return nullptr;
    const bool scene = isSceneSource(cacheName);

    auto result = std::make_unique<Media::AudioBuffer>();
    const auto total = static_cast<std::uint32_t>(std::max(count, 0));
    result->allocate(total, 2);
    result->clear();
    if (total == 0 || position.rate <= 0)
        return result;

    const Location location = locate(position, sourceRate, offset, speed);
    if (location.step == 0)
        return result;
    std::int32_t blockIndex = location.block;
    std::shared_ptr<Media::AudioBlockBuffer> block = fetchBlock(cacheName, scene, blockIndex);
    if (!block || block->samples == 0)
        return result;

    // The position in units of 1/T source sample: `left` units of source
    // sample `index` remain; one output sample consumes `step` units.
    const std::int64_t unitsPerSample = position.rate;
    const std::int64_t step = location.step;
    std::int64_t left = unitsPerSample - location.remainder;
    std::uint32_t index = static_cast<std::uint32_t>(location.sampleInBlock);
    float* outLeft = result->getChannelData(0);
    float* outRight = result->getChannelData(1);
    const float* inLeft = block->getChannelData(0);
    const float* inRight = block->getChannelData(1);
    const double weightPerUnit = 1.0 / static_cast<double>(step);

    std::uint32_t produced = 0;
    bool ended = false;
    for (; produced < total && !ended; ++produced) {
        double sumLeft = 0.0;
        double sumRight = 0.0;
        std::int64_t need = step;
        while (need > 0) {
            if (index >= block->samples) {
                // A block shorter than a second ends the source: nothing is
                // read past its last sample.
                if (index < static_cast<std::uint32_t>(sourceRate)) {
                    ended = true;
                    break;
                }
                block = fetchBlock(cacheName, scene, ++blockIndex);
                if (!block || block->samples == 0) {
                    ended = true;
                    break;
                }
                index = 0;
                inLeft = block->getChannelData(0);
                inRight = block->getChannelData(1);
            }
            const std::int64_t take = std::min(need, left);
            if (take == step) {
                sumLeft = inLeft[index];
                sumRight = inRight[index];
            } else {
                const double weight = static_cast<double>(take) * weightPerUnit;
                sumLeft += inLeft[index] * weight;
                sumRight += inRight[index] * weight;
            }
            need -= take;
            left -= take;
            if (left == 0) {
                ++index;
                left = unitsPerSample;
            }
        }
        if (ended)
            break;
        outLeft[produced] = static_cast<float>(sumLeft);
        outRight[produced] = static_cast<float>(sumRight);
    }

    if (speed < 0.0) {
        std::reverse(outLeft, outLeft + produced);
        std::reverse(outRight, outRight + produced);
    }
    result->clearFrom(produced);
    return result;
}

void AudioCache::preload(const std::wstring& name, std::int32_t track, SamplePosition position, std::int32_t count,
                         double offset, double speed)
{
    const std::wstring cacheName = Plugin::InputService::MakeMultiTrackFileName(name, track);
    const std::int32_t sourceRate = getSourceRate(cacheName);
    if (sourceRate <= 0 || position.rate <= 0)
        return;
    const bool scene = isSceneSource(cacheName);
    const std::int32_t first = locate(position, sourceRate, offset, speed).block;
    const std::int32_t last =
        locate({position.sample + std::max(count, 0), position.rate}, sourceRate, offset, speed).block;
    for (std::int32_t block = first; block <= last; ++block) {
        AudioCacheKey key{cacheName, block};
        if (scene)
            produceSceneBlock(key, false);
        else
            store_.preload(key, [this, key] { loadBlock(key); });
    }
}

void AudioCache::onSceneChanged(std::int32_t sceneId)
{
    const std::wstring name = makeSceneFileName(sceneId);
    store_.removeIf([&name](const AudioCacheKey& key) { return key.name == name; });
}

} // namespace Cache
