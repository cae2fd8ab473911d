/*
 * Turns the render context's time into a source time and asks the image and audio caches for the
 * picture or sound there, leaving the time arithmetic and the sound to its second base. The
 * prepare calls queue the same lookups early, so that the input calls can find their data ready.
 * Rendering paths refresh the media facts before they compute a time and give up when the media is
 * unusable. Edits arrive through itemEvent or the colour menu and change the items that the next
 * render reads; the colour choice is applied to a cached frame afterwards.
 */
#include "effect/object/MovieLoad.h"

#include "component/EffectItemFileControl.h"
#include "component/EffectItemNumberControl.h"
#include "component/EffectSetting.h"
#include "component/SettingComponent.h"

#include "cache/ImageCache.h"
#include "cache/VramCache.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "media/AudioBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/YUVformat.h"
#include "plugin/io/InputFile.h"
#include "plugin/io/InputService.h"
#include "render/RenderObject.h"
#include "translate/TranslateService.h"
#include "window/BaseMenu.h"
#include "window/PopupMenu.h"
#include "window/StyleBitmapList.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Effect {

namespace {

// Used while no input service exists: every file.
constexpr wchar_t kAnyVideoFilter[] = L"MovieFile (*.*)\0*.*\0";

} // namespace

// The second base is constructed before the items, so the references passed to it name members
// that do not exist yet; its constructor may bind them but not use them. Whatever needs living
// items waits for initialize() in the body.
MovieLoad::MovieLoad()
    : EffectBase(kName, EffectType::Input, EffectMedia::VideoAudio),
      InputMultiTrackMovieEffect(*this, position, speed, file, &loop, track, Video),
      position(items, L"再生位置", 0, 0, 100000, 0.001, ItemKind::PlayPosition),
      speed(items, L"再生速度", 100, -2000, 2000, 0.01),
      file(items, L"ファイル", kAnyVideoFilter, L""),
      track(items, L"トラック", 0, 0, 0, 0),
      loop(items, L"ループ再生", false),
      withAudio(items, L"音声付き", 0, 0, 0, 1, ItemKind::IntegerHidden),
      yuv(items, L"YUV")
{
    // These three report their changes as event 1, where itemEvent tells them apart by address.
    speed.notifyChange = true;
    file.notifyChange = true;
    track.notifyChange = true;
    initialize();
    // Hidden until updateTrackVisibility() finds a usable file with several tracks.
    track.shown = false;
}

std::shared_ptr<EffectBase> MovieLoad::create()
{
    return std::make_shared<MovieLoad>();
}

std::wstring MovieLoad::getVideoFilter()
{
    if (Plugin::InputService* input = Plugin::InputService::current())
        return input->getVideoFilter();
    // The filter contains null characters, so its length is given explicitly; construction from
    // the pointer alone would stop after the first 15 characters. Subtracting 1 drops only the
    // literal's implicit terminator and keeps the 20 characters before it, the last null included.
    return std::wstring(kAnyVideoFilter, std::size(kAnyVideoFilter) - 1);
}

void MovieLoad::setupSetting(Component::EffectSetting& setting)
{
    EffectBase::setupSetting(setting);
    if (Plugin::InputService* input = Plugin::InputService::current())
        file.filter = input->getVideoFilter().c_str();
    // The play position in the source's own 1-based frame numbers. The
    // sliders flag the maximum, which is a length (no +1), not a position.
    if (setting.settingWindow != nullptr && setting.settingWindow->displayPositionByFrame != 0) {
        // The control says whether a value is a length while the helpers ask whether it is a
        // position, hence the negation. At 30 frames per second, 2.0 seconds shows as 61 for a
        // position and as 60 for the maximum.
        if (auto* control = dynamic_cast<Component::EffectItemNumberControl*>(setting.findItemControl(&position)))
            control->setValueConverter([this](double seconds, bool length) { return toFrameDisplay(seconds, !length); },
                                       [this](double frame, bool length) { return fromFrameDisplay(frame, !length); },
                                       1.0);
    }
    // Resting on the file control shows the file's information (event 100).
    Component::EffectItemBaseControl* control = setting.findItemControl(&file);
    if (control == nullptr)
        return;
    control->setUpdateEvent();
    // A YUY2 or YC48 source drawn as video offers its colour space and range
    // at the file row's right end.
    auto* fileControl = dynamic_cast<Component::EffectItemFileControl*>(control);
    const Component::SettingComponent* window = Component::SettingComponent::current();
    // The menu is built at each press, so its check marks show the values of that moment, not
    // those from when the setting was set up.
    if (fileControl != nullptr && window != nullptr && window->shownObject && offersYuvButton(*window->shownObject)) {
        fileControl->setExtraButton(
            Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, kYuvButtonText),
            Window::StyleBitmapList::RgbCircles, [this] {
                Window::PopupMenu menu;
                buildYuvMenu(menu);
                menu.show({});
            });
    }
}

std::unique_ptr<Media::ResourceBuffer> MovieLoad::inputVideo(Render::RenderObject& object)
{
    if (!cache_ || !updateMediaInfo())
        return nullptr;
    const double seconds = getVideoTime(object);
    const std::shared_ptr<Media::ImageBuffer> frame =
        cache_->getImageCache().getVideoFrame(file.path, getTrack(), seconds);
    if (!frame)
        return nullptr;
    // The lookup above takes no colour choice: the stored frame is shared by all choices, and the
    // selection only affects its conversion into the render buffer.
    Media::YUVformat::Selection selection;
    selection.colorSpace = yuv.colorSpace;
    selection.fullRange = static_cast<std::int32_t>(yuv.range);
    return Cache::VramCache::createRenderBuffer(frame.get(), selection);
}

bool MovieLoad::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    if (!cache_ || file.path.empty() || !updateMediaInfo())
        return false;
    Cache::ImageCacheKey frame;
    if (!cache_->getImageCache().findVideoFrameKey(file.path, getTrack(), getVideoTime(object), frame))
        return false;
    // The separators keep neighbouring numbers apart: without them index 1 with colour space 12
    // would read the same as index 11 with colour space 2. Colour space and range belong in the
    // key because inputVideo converts with them. The key is left as it was when a check above
    // fails.
    key += Cache::VramCache::kAskedAgainMark;
    key += kName;
    key += L'\x1f';
    key += frame.name;
    key += L'\x1f' + std::to_wstring(frame.index) + L'\x1f' + std::to_wstring(yuv.colorSpace) + L'\x1f' +
           std::to_wstring(yuv.range);
    return true;
}

void MovieLoad::prepareVideo(Render::RenderObject& object)
{
    if (!cache_ || !updateMediaInfo())
        return;
    Cache::ImageCache& images = cache_->getImageCache();
    images.preloadVideoFrame(file.path, getTrack(), getVideoTime(object));
    // Looking ahead needs a source time that moves forward with the object's frames. A position
    // that is itself the source time, a stopped source or one playing backwards gets just the
    // frame queued above.
    if (!object.object || !isPlainPosition() || getPlaySpeed(object) <= 0.0)
        return;
    // The contexts of the renders to come: the next frames of the object, or,
    // in a scene change's render of its previous frame, the same frame moved
    // on by more frames. Frames already stored or queued are not queued again.
    // Files decoded on several threads look further ahead, enough frames to
    // keep every thread busy.
    const std::int32_t frames = std::max(kDecodeAheadFrames, images.getParallelDecodeAhead(file.path, getTrack()));
    // The look-ahead works on a copy, so the caller's context keeps its own frame, time and
    // offset.
    Render::RenderObject ahead = object;
    for (std::int32_t k = 1; k <= frames; ++k) {
        if (object.frameOffset > 0) {
            ahead.frameOffset = object.frameOffset + k;
        } else {
            // The end frame is inclusive: with an end of 100 and a current frame of 98, frames 99
            // and 100 are queued and k = 3 stops the loop.
            if (object.frame + k > object.object->end)
                break;
            ahead.frame = object.frame + k;
            // The time counts in frames here, so it advances by the same k; getVideoTime must see
            // a context whose frame, time and object agree.
            ahead.setTime(object.time + k);
            ahead.setCurrentObject(object.object);
        }
        images.preloadVideoFrame(file.path, getTrack(), getVideoTime(ahead));
    }
}

std::unique_ptr<Media::AudioBuffer> MovieLoad::inputAudio(Render::RenderObject& object)
{
    return readAudio(cache_, object);
}

void MovieLoad::prepareAudio(Render::RenderObject& object)
{
    preloadAudio(cache_, object);
}

std::shared_ptr<Media::WaveformBuffer> MovieLoad::getWaveform()
{
    return readWaveform(cache_);
}

float MovieLoad::getWaveformPosition(Render::RenderObject& object)
{
    // The result counts 128 steps per source second, so 2.5 seconds gives 320. Outside the play
    // range the time is length + 1, which puts a 10 second file at 1408, beyond its end at 1280.
    return static_cast<float>(getAudioTime(object) * 128.0);
}

std::wstring MovieLoad::getDisplayName()
{
    return getFileDisplayName();
}

bool MovieLoad::acceptFile(std::int32_t, const std::wstring& path)
{
    return acceptsFile(getVideoFilter(), path);
}

void MovieLoad::updateItemVisibility()
{
    updateTrackVisibility();
}

std::int32_t MovieLoad::getMediaValue(std::int32_t what)
{
    // Value 0 answers from the hidden item that itemEvent last set, without opening the file;
    // value 1 asks the input service for the file and its audio tracks. A missing service, file or
    // sound gives 0.
    switch (what) {
    case 0:
        return file.path.empty() ? 0 : withAudio.value;
    case 1: {
        Plugin::InputService* input = Plugin::InputService::current();
        const std::shared_ptr<Plugin::InputFile> opened = input ? input->getInputFile(file.path, 1) : nullptr;
        return opened && opened->hasAudio() ? opened->audioTrackCount : 0;
    }
    default:
        return 0;
    }
}

bool MovieLoad::itemEvent(ItemEvent& event)
{
    bool answer = false;
    // The event's value is an item pointer for type 1, a path pointer for type 2 and the track
    // number itself for type 6. Only a file change or hand-over reaches the end of the function,
    // where the sound flag is renewed; the other cases return early.
    switch (event.type) {
    case 1: {
        const auto* item = reinterpret_cast<const EffectItem*>(event.value);
        if (item == &speed)
            return onSpeedChanged(event);
        if (item == &track) {
            // The facts were gathered for the previous track, and a cleared stamp makes the next
            // update gather them again even though the input service's generation has not moved.
            clearInfoStamp();
            return !file.path.empty() && updateMediaInfo();
        }
        if (event.scope) {
            event.scope->updateLayer = true;
            event.scope->updateEffect = true;
            event.scope->updateSection = true;
            event.scope->updateEffectState = true;
        }
        answer = onFileChanged(event);
        break;
    }
    case 2: {
        const auto* path = reinterpret_cast<const wchar_t*>(event.value);
        answer = setFile(event, path ? path : L"");
        break;
    }
    case 3:
    case 4:
    case 5:
        return onObjectRangeChanged(event);
    case 6:
        updateMediaInfo();
        // Stored as given; getTrack() limits it to the file's tracks when it is read.
        track.value = static_cast<std::int32_t>(event.value);
        return false;
    case 100:
        showMediaInfo();
        return true;
    default:
        return false;
    }
    // After a file change or hand-over: whether the new file has sound.
    withAudio.value = isInfoCurrent() && getMediaInfo().hasAudio ? 1 : 0;
    return answer;
}

double MovieLoad::toFrameDisplay(double seconds, bool isPosition)
{
    if (!updateMediaInfo())
        return seconds;
    const double fps = getMediaInfo().frameRate;
    if (fps == 0.0)
        return seconds;
    // Rounding absorbs the position's 0.001 second steps: at 30 frames per second, 0.233 gives
    // 6.99, which becomes 7 and shows as 8, where truncation would show 7.
    return static_cast<double>(std::lround(fps * seconds)) + (isPosition ? 1.0 : 0.0);
}

double MovieLoad::fromFrameDisplay(double frame, bool isPosition)
{
    if (!updateMediaInfo())
        return frame;
    const double fps = getMediaInfo().frameRate;
    if (fps == 0.0)
        return frame;
    // The inverse of toFrameDisplay: at 30 frames per second, position 61 and length 60 both give
    // 2.0 seconds. Both helpers return their input unchanged when the media is unusable or its
    // rate is 0, so the pair stays consistent.
    return (isPosition ? frame - 1.0 : frame) / fps;
}

bool MovieLoad::offersYuvButton(const Edit::Object& shown)
{
    if (!updateMediaInfo())
        return false;
    const MediaInfo info = getMediaInfo();
    if (!info.hasVideo || !(info.isYuy2Source || info.isYc48Source))
        return false;
    if (shown.effects.empty() || !shown.effects.front())
        return false;
    // The first effect decides alone when it is video only. When it carries picture and sound, the
    // second effect must take video as well, so an object that puts out just the sound gets no
    // button.
    const std::uint8_t inputMedia = shown.effects.front()->media;
    if (inputMedia == EffectMedia::Video)
        return true;
    if (inputMedia != EffectMedia::VideoAudio || shown.effects.size() < 2 || !shown.effects[1])
        return false;
    const std::uint8_t outputMedia = shown.effects[1]->media;
    return outputMedia == EffectMedia::Video || outputMedia == EffectMedia::VideoAudio;
}

void MovieLoad::buildYuvMenu(Window::BaseMenu& menu)
{
    Window::BaseMenu spaces(menu, L"YUV色空間");
    spaces.insertItem(L"自動", [this] { chooseYuv(true, 0); }).setChecked(yuv.colorSpace == 0);
    const auto& table = Media::YUVformat::getYUV2RGBTable();
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        // Stored values are one above the table index because 0 means automatic: the table's first
        // entry is stored as 1.
        const auto value = static_cast<std::int32_t>(i + 1);
        spaces.insertItem(table.entries[i].name, [this, value] { chooseYuv(true, value); })
            .setChecked(yuv.colorSpace == value);
    }

    // A YC48 source carries its own range: nothing to choose.
    const bool deep = updateMediaInfo() && getMediaInfo().isYc48Source;
    Window::BaseMenu ranges(menu, L"YUVレンジ");
    // The entry to disable is found as the menu's last one, so this must directly follow the
    // creation of the range submenu, before anything else is appended.
    menu.setEnabledAt(static_cast<int>(menu.getItems().size()) - 1, !deep);
    if (deep)
        return;
    ranges.insertItem(L"Limited", [this] { chooseYuv(false, 0); }).setChecked(yuv.range == 0);
    ranges.insertItem(L"Full", [this] { chooseYuv(false, 1); }).setChecked(yuv.range == 1);
}

void MovieLoad::chooseYuv(bool colorSpace, std::int32_t value)
{
    Edit::EditService* edit = Edit::EditService::current();
    if (!edit)
        return;
    Edit::UpdateSection scope(*edit);
    // The undo state has to be recorded before the value changes, or undo would bring back the new
    // choice. A null result means the menu's effect no longer belongs to the shown object, or none
    // is shown, and nothing may be changed.
    const std::shared_ptr<Edit::Object> shown = beginMenuUndo(*edit, scope);
    if (!shown)
        return;
    if (colorSpace)
        setYuvColorSpace(value);
    else
        setYuvRange(value);
    scope.updateEffectState = true;
    scope.notifyObject = true;
    scope.object = shown;
}

} // namespace Effect
