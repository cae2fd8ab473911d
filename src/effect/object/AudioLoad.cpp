/*
 * Connects the items of an audio file input to the shared movie-input base, which does the time
 * mapping, reading and file handling. The overrides mostly forward to that base, passing cache_
 * where samples or waveforms are needed. itemEvent routes item changes, new paths, object range
 * changes and information requests to the matching base handler.
 */
#include "effect/object/AudioLoad.h"

#include "component/EffectSetting.h"

#include "media/AudioBuffer.h"
#include "plugin/io/InputService.h"
#include "render/RenderObject.h"

#include <iterator>

namespace Effect {

namespace {

// Used while no input service exists: every file.
constexpr wchar_t kAnyAudioFilter[] = L"AudioFile (*.*)\0*.*\0";

} // namespace

// Bases are constructed before members, so the base receives references to items that do not exist
// yet and must not read them in its constructor. Work that needs the items waits for initialize()
// in the body.
AudioLoad::AudioLoad()
    : EffectBase(kName, EffectType::Input, EffectMedia::Audio),
      InputMultiTrackMovieEffect(*this, position, speed, file, &loop, track, Audio),
      position(items, L"再生位置", 0, 0, 100000, 0.001, ItemKind::PlayPosition),
      speed(items, L"再生速度", 100, -2000, 2000, 0.01),
      file(items, L"ファイル", kAnyAudioFilter, L""),
      track(items, L"トラック", 0, 0, 0, 0),
      loop(items, L"ループ再生", false)
{
    // These are the three items whose changes itemEvent handles under type 1.
    speed.notifyChange = true;
    file.notifyChange = true;
    track.notifyChange = true;
    initialize();
    track.shown = false;
}

std::shared_ptr<EffectBase> AudioLoad::create()
{
    return std::make_shared<AudioLoad>();
}

std::wstring AudioLoad::getAudioFilter()
{
    if (Plugin::InputService* input = Plugin::InputService::current())
        return input->getAudioFilter();
    // The text contains NUL separators, so its length is passed explicitly; a plain pointer
    // constructor would stop after the first 15 characters. Subtracting 1 drops just the
    // terminator the compiler adds and keeps the 20 written characters, including the closing NUL.
    return std::wstring(kAnyAudioFilter, std::size(kAnyAudioFilter) - 1);
}

void AudioLoad::setupSetting(Component::EffectSetting& setting)
{
    EffectBase::setupSetting(setting);
    // The service's filter text may move when its readers change: the item
    // points at it afresh whenever its panel is set up.
    if (Plugin::InputService* input = Plugin::InputService::current())
        file.filter = input->getAudioFilter().c_str();
    // Resting on the file control shows the file's information (event 100).
    if (Component::EffectItemBaseControl* control = setting.findItemControl(&file))
        control->setUpdateEvent();
}

std::unique_ptr<Media::AudioBuffer> AudioLoad::inputAudio(Render::RenderObject& object)
{
    return readAudio(cache_, object);
}

void AudioLoad::prepareAudio(Render::RenderObject& object)
{
    preloadAudio(cache_, object);
}

std::shared_ptr<Media::WaveformBuffer> AudioLoad::getWaveform()
{
    return readWaveform(cache_);
}

float AudioLoad::getWaveformPosition(Render::RenderObject& object)
{
    // An audio time of 2.5 seconds gives position 320; the fraction is kept, not rounded.
    return static_cast<float>(getAudioTime(object) * 128.0);
}

std::wstring AudioLoad::getDisplayName()
{
    return getFileDisplayName();
}

bool AudioLoad::acceptFile(std::int32_t, const std::wstring& path)
{
    return acceptsFile(getAudioFilter(), path);
}

void AudioLoad::updateItemVisibility()
{
    updateTrackVisibility();
}

bool AudioLoad::itemEvent(ItemEvent& event)
{
    // The meaning of event.value depends on the type: the changed item's address for 1, a
    // wide-character path for 2.
    switch (event.type) {
    case 1: {
        const auto* item = reinterpret_cast<const EffectItem*>(event.value);
        if (item == &speed)
            return onSpeedChanged(event);
        // The information stamp is cleared before updateMediaInfo runs for the new track. With no
        // file chosen, the && skips that call and the event returns false.
        if (item == &track) {
            clearInfoStamp();
            return !file.path.empty() && updateMediaInfo();
        }
        // Reached for the file item, and for whatever else is neither speed nor track.
        return onFileChanged(event);
    }
    case 2: {
        const auto* path = reinterpret_cast<const wchar_t*>(event.value);
        // A null path is passed on as an empty one.
        return setFile(event, path ? path : L"");
    }
    case 3:
    case 4:
    case 5:
        return onObjectRangeChanged(event);
    case 100:
        showMediaInfo();
        return true;
    default:
        return false;
    }
}

} // namespace Effect
