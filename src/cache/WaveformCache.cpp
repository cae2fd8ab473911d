#include "cache/WaveformCache.h"

#include "cache/AudioCache.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "event/EventService.h"
#include "media/AudioBlockBuffer.h"
#include "media/WaveformBuffer.h"
#include "plugin/io/InputFile.h"
#include "plugin/io/InputService.h"
#include "plugin/io/OutputService.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <shared_mutex>

namespace Cache {

namespace {

// Whether the current scene plays. The scene pointer is read under the edit
// lock (an edit may replace it); the flag itself is atomic.
bool currentScenePlays()
{
    Edit::EditService* edit = Edit::EditService::current();
    if (!edit)
        return false;
    std::shared_lock lock(edit->getEditLock());
    const std::shared_ptr<Edit::Scene>& scene = edit->getCurrentScene();
    return scene && scene->playing.load() != 0;
}

// One second of the file's audio, as the audio cache's file loader reads it.
std::shared_ptr<Media::AudioBlockBuffer> readAudioBlock(const AudioCacheKey& key)
{
    Plugin::InputService* input = Plugin::InputService::current();
    if (!input)
        return nullptr;
    std::shared_ptr<Plugin::InputFile> file = input->getInputFile(key.name, 2);
    if (!file)
        return nullptr;
    return file->readAudio(key.index);
}

} // namespace

WaveformCache::WaveformCache(::System::IniFile* ini, AudioCache* audio) : audio_(audio)
{
    binding_ = std::make_unique<::System::Config::Binding>(config_, ini);
    setCacheSize(cacheSizeMegabytes_);
}

WaveformCache::~WaveformCache()
{
    stop();
}

std::shared_ptr<Media::WaveformBuffer> WaveformCache::getWaveform(const std::wstring& path, std::int32_t track)
{
    std::wstring name;
    try {
        name = Plugin::InputService::MakeMultiTrackFileName(path, track);
    } catch (const std::exception&) {
        return nullptr; // logged where it was built
    }
    const WaveformCacheKey key{name, 0};
    if (std::shared_ptr<Media::WaveformBuffer> stored = store_.find(key))
        return stored;
    // Two builds waiting: this request is dropped, the timeline asks again on
    // its next repaint. Only the main thread queues, so the push never waits.
    if (store_.getLoaderThread().getTaskCount() < static_cast<std::size_t>(kQueueBound))
        store_.preload(key, [this, key] { buildWaveform(key); });
    return nullptr;
}

bool WaveformCache::shouldAbort()
{
    if (!store_.getLoaderThread().isRunning() || stopped_.load() || paused_.load())
        return true;
    if (Plugin::OutputService* output = Plugin::OutputService::current(); output && output->hasCurrentExport())
        return true;
    return currentScenePlays();
}

void WaveformCache::buildWaveform(const WaveformCacheKey& key)
{
    if (shouldAbort())
        return;
    Plugin::InputService* input = Plugin::InputService::current();
    if (!input)
        return;
    std::shared_ptr<Plugin::InputFile> file = input->getInputFile(key.name, 2);
    if (!file || file->sampleRate == 0 || shouldAbort())
        return;

    // Whole seconds, the last one partly filled.
    const std::int64_t rate = file->sampleRate;
    const std::int64_t seconds = (std::max<std::int64_t>(file->sampleCount, 0) + rate - 1) / rate;
    auto waveform = std::make_shared<Media::WaveformBuffer>();
    waveform->allocate(static_cast<std::int32_t>(seconds * Media::WaveformBuffer::columnsPerBlock));

    for (std::int64_t second = 0; second < seconds; ++second) {
        const AudioCacheKey blockKey{key.name, static_cast<std::int32_t>(second)};
        std::shared_ptr<Media::AudioBlockBuffer> block;
        if (audio_) {
            AudioCache::Store& store = audio_->getStore();
            block = store.get(blockKey, [&store, blockKey] {
                if (std::shared_ptr<Media::AudioBlockBuffer> read = readAudioBlock(blockKey))
                    store.setBuffer(blockKey, read, AudioCache::getBlockBytes(*read));
            });
        } else {
            block = readAudioBlock(blockKey);
        }
        waveform->setBlock(static_cast<std::uint32_t>(second), block.get());
        if (blockHook_)
            blockHook_(static_cast<std::int32_t>(second));
        if (shouldAbort())
            return; // abandoned: nothing stored, nothing posted
    }

    store_.setBuffer(key, waveform, static_cast<std::uint64_t>(seconds) * kBytesPerSecond);
    Event::EventService::postEventCommand(Event::EventCommandType::WaveformLoaded, 0);
}

void WaveformCache::setCacheSize(std::int32_t megabytes)
{
    cacheSizeMegabytes_ = megabytes;
    cacheSize_.store(megabytes);
    store_.setLimit(static_cast<std::uint64_t>(std::max(megabytes, 0)) << 20);
}

namespace {

// Raises the pause flag for its scope, lowered also when the wait throws.
class WaveformPauseScope {
public:
    explicit WaveformPauseScope(std::atomic<bool>& flag) : flag_(flag) { flag_.store(true); }
    ~WaveformPauseScope() { flag_.store(false); }
    WaveformPauseScope(const WaveformPauseScope&) = delete;
    WaveformPauseScope& operator=(const WaveformPauseScope&) = delete;

private:
    std::atomic<bool>& flag_;
};

} // namespace

void WaveformCache::pause()
{
    const WaveformPauseScope scope(paused_);
    store_.getLoaderThread().waitTasks();
}

void WaveformCache::clearPaused()
{
    const WaveformPauseScope scope(paused_);
    store_.clear();
}

void WaveformCache::stop()
{
    stopped_.store(true);
    // Dropping the queued loads also gives back their bound units, so a
    // producer waiting on the full queue wakes.
    store_.stop();
}

} // namespace Cache
