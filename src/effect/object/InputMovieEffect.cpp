/*
 * Maps the frames of a timeline object to times in a movie, sound or scene source and back, on
 * behalf of an owning effect that lends its position, speed, loop and file or scene items.
 * updateMediaInfo fills the shared info_, guarded by infoMutex_, and the length held there bounds
 * the time mapping, the length fitting and the audio requests. For a picture or a sound the path
 * runs from getPlayRange through getTime and wrapLoop to getVideoTime or getAudioTime. The edit
 * handlers run the same mapping to move the play range or resize the object. Code that reads
 * getMediaInfo relies on an earlier updateMediaInfo for the current source.
 */
#include "effect/object/InputMovieEffect.h"

#include "cache/AudioCache.h"
#include "cache/CacheKey.h"
#include "cache/CacheService.h"
#include "dialog/ErrorDialog.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/MovementBase.h"
#include "media/AudioBuffer.h"
#include "media/WaveformBuffer.h"
#include "plugin/io/InputFile.h"
#include "plugin/io/InputPlugin.h"
#include "plugin/io/InputService.h"
#include "render/AudioRenderObject.h"
#include "render/RenderObject.h"
#include "system/FileName.h"
#include "system/StringHelper.h"
#include "undo/UndoService.h"
#include "window/ToolTips.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Effect {

namespace {

// Under ten per cent the speed never changes the object's length.
constexpr double kSmallestFittingSpeed = 0.0999999;

bool hasMovieMovement(const EffectItemNumber& item, const wchar_t* name)
{
    return item.movement && item.movement->name == name;
}

// An item without a movement counts as still, the same as one whose movement is named "移動無し".
bool isMovieStill(const EffectItemNumber& item)
{
    return !item.movement || item.movement->name == L"移動無し";
}

// n frames of a scene of rate / scale frames per second in seconds.
double sceneFramesToSeconds(double frames, std::int32_t rate, std::int32_t scale)
{
    // A scene without a valid rate yields 0 seconds instead of a division by zero. Example: 90
    // frames at 30000 / 1001 are 90 × 1001 / 30000 = 3.003 seconds.
    if (rate <= 0 || scale <= 0)
        return 0.0;
    return frames * scale / rate;
}

// The section of range that holds frame: the boundaries at or before it.
std::int32_t rangeSectionIndex(const InputMovieEffect::FrameRange& range, std::int32_t frame)
{
    const std::int32_t offset = frame - range.start;
    // upper_bound makes a boundary frame belong to the section it opens. With start 100 and
    // offsets 30 and 60, frame 129 gives section 0, frame 130 section 1 and frame 160 section 2.
    return static_cast<std::int32_t>(
        std::upper_bound(range.sectionOffsets.begin(), range.sectionOffsets.end(), offset) -
        range.sectionOffsets.begin());
}

// The shared pointer the scene holds for object, for the undo pushes.
std::shared_ptr<Edit::Object> findSharedObject(Edit::Scene* scene, Edit::Object* object)
{
    if (!scene || !object)
        return nullptr;
    // Searches the layer the object itself names, so layerIndex must still match the layer that
    // holds it; otherwise the result is null and applyLength pushes no undo.
    for (const auto& held : scene->getLayer(object->layerIndex).objects)
        if (held.get() == object)
            return held;
    return nullptr;
}

Undo::UndoService* movieUndoService()
{
    Edit::EditService* edit = Edit::EditService::current();
    return edit ? edit->getUndoService() : nullptr;
}

// The object's own scene takes precedence; the scope's scene is the fallback for events without an
// object. The result can be null, and callers test for it.
Edit::Scene* eventScene(const ItemEvent& event)
{
    if (event.object && event.object->scene)
        return event.object->scene;
    return event.scope ? event.scope->scene.get() : nullptr;
}

void markMovieObjectChanged(Edit::UpdateSection* scope)
{
    if (!scope)
        return;
    scope->updateLayer = true;
    scope->updateSection = true;
    scope->updateEffectState = true;
    scope->notifyObject = true;
}

std::wstring widenAscii(const std::string& text)
{
    return std::wstring(text.begin(), text.end()); // ASCII digits and signs only
}

} // namespace

const wchar_t* const InputMovieEffect::kUnsupportedFile = L"このファイルには対応していません";

InputMovieEffect::FrameRange InputMovieEffect::rangeOf(const Edit::Object& object)
{
    return FrameRange{object.start, object.end, object.sectionOffsets};
}

// Exactly one of file_ and scene_ is set, by the choice of constructor, and the other methods
// branch on that. The items are held by reference or pointer, so the owner must outlive this
// helper. A null loop means that looping is off.
InputMovieEffect::InputMovieEffect(EffectBase& owner, EffectItemNumber& position, EffectItemNumber& speed,
                                   EffectItemFile& file, EffectItemCheck* loop, MediaKind kind)
    : owner_(owner), position_(position), speed_(speed), file_(&file), scene_(nullptr), loop_(loop), kind_(kind)
{
}

// A scene source is treated as Video here, yet updateMediaInfo reports both streams for it.
InputMovieEffect::InputMovieEffect(EffectBase& owner, EffectItemNumber& position, EffectItemNumber& speed,
                                   EffectItemScene& scene, EffectItemCheck* loop)
    : owner_(owner), position_(position), speed_(speed), file_(nullptr), scene_(&scene), loop_(loop), kind_(Video)
{
}

// The name the caches know the source by: a made-up file name for a scene, the path for a file.
// That lets scenes and files share the audio cache calls below.
std::wstring InputMovieEffect::getSourceName() const
{
    if (scene_)
        return Cache::makeSceneFileName(scene_->value);
    return file_->path;
}

void InputMovieEffect::initialize()
{
    // The same movement is set as the starting one and added to those the position item offers, so
    // a user who picks another can come back to it.
    const MovementBase* playRange = findMovement(L"再生範囲");
    position_.setMovement(playRange);
    position_.extraMovements = [playRange](std::vector<const MovementBase*>& offered) { offered.push_back(playRange); };
}

bool InputMovieEffect::isPlayRangePosition() const
{
    return hasMovieMovement(position_, L"再生範囲");
}

// True while the position holds a start time, or a start and an end, and the speed drives the
// playback. When false, the position is animated and gives the source time of each frame directly,
// so the speed no longer enters getTime.
bool InputMovieEffect::isPlainPosition() const
{
    return isMovieStill(position_) || isPlayRangePosition();
}

bool InputMovieEffect::isSpeedFixed() const
{
    return isMovieStill(speed_);
}

bool InputMovieEffect::isLoopOn() const
{
    return loop_ && loop_->value;
}

// ---- media facts ------------------------------------------------------------

std::shared_ptr<Plugin::InputFile> InputMovieEffect::openFile() const
{
    // Null for a scene source, an empty path or a missing input service; updateMediaInfo treats
    // these cases like a file that cannot be opened.
    Plugin::InputService* input = Plugin::InputService::current();
    if (!input || !file_ || file_->path.empty())
        return nullptr;
    return input->getInputFile(file_->path, kind_);
}

bool InputMovieEffect::updateMediaInfo()
{
    Plugin::InputService* input = Plugin::InputService::current();
    if (scene_) {
        // A scene always has both streams; it is looked up on every call,
        // so a deleted scene or a changed length shows at once.
        MediaInfo fresh;
        fresh.hasVideo = fresh.hasAudio = true;
        fresh.infoStamp = input ? input->getGeneration() : 0;
        const Edit::EditService* edit = Edit::EditService::current();
        const std::shared_ptr<Edit::Scene> scene =
            edit && scene_->value != 0 ? edit->getProject().getScene(scene_->value) : nullptr;
        if (scene && scene->getVideoRate() > 0 && scene->getVideoScale() > 0) {
            // getLastEndFrame is the index of the last frame, so one is added to get a count: a
            // last frame of 299 at 30 / 1 gives 10 seconds.
            fresh.length =
                sceneFramesToSeconds(scene->getLastEndFrame() + 1.0, scene->getVideoRate(), scene->getVideoScale());
            fresh.frameRate = static_cast<double>(scene->getVideoRate()) / scene->getVideoScale();
        }
        std::lock_guard lock(infoMutex_);
        info_ = fresh;
        // A scene that is not found, or has no valid rate, keeps the default length and is
        // reported by that length, not by its stream flags, which are set either way.
        return fresh.length != 0.0;
    }
    {
        std::lock_guard lock(infoMutex_);
        // The remembered answer holds while the service's generation is unchanged. Stamp 0 means
        // stale, which is how clearInfoStamp forces the file to be opened again.
        if (input && info_.infoStamp != 0 && info_.infoStamp == input->getGeneration())
            return kind_ == Audio ? info_.hasAudio : info_.hasVideo;
    }
    MediaInfo fresh;
    // The file is opened outside infoMutex_, so threads reading the info do not wait for the open.
    // The finished result is then stored in one step under the lock.
    const std::shared_ptr<Plugin::InputFile> opened = openFile();
    // The generation after the open, which may itself have cached the file.
    fresh.infoStamp = input ? input->getGeneration() : 0;
    bool usable = false;
    if (opened) {
        fresh.hasVideo = opened->hasVideo();
        fresh.hasAudio = opened->hasAudio();
        fresh.isYuy2Source = fresh.hasVideo && opened->pixelFormat == kFormatYuy2;
        fresh.isYc48Source = fresh.hasVideo && opened->pixelFormat == kFormatYc48;
        // Counts reported below zero become 0. A video source takes the larger of its two counts,
        // so 1 video and 3 audio tracks give 3.
        if (opened->streamFlags & Plugin::InputFile::kMultiTrack)
            fresh.trackCount = static_cast<std::uint32_t>(
                kind_ == Audio ? std::max(opened->audioTrackCount, 0)
                               : std::max({opened->videoTrackCount, opened->audioTrackCount, 0}));
        // A reader may report a rate, scale or sampling rate of 0: such a
        // stream counts as unusable, so no division by zero reaches a
        // length, a fitted length or a frame number.
        if (kind_ == Audio) {
            usable = fresh.hasAudio && opened->sampleRate != 0;
            if (usable)
                fresh.length = static_cast<double>(opened->sampleCount) / opened->sampleRate;
        } else {
            usable = fresh.hasVideo && opened->rate > 0 && opened->scale > 0;
            if (usable) {
                fresh.length = static_cast<double>(opened->frameCount) * opened->scale / opened->rate;
                fresh.frameRate = static_cast<double>(opened->rate) / opened->scale;
            }
        }
        if (!usable) {
            // Clearing the flags keeps the early return above consistent: a later call with the
            // same stamp reads them and again answers false.
            fresh.hasVideo = fresh.hasAudio = fresh.isYuy2Source = fresh.isYc48Source = false;
            fresh.trackCount = 0;
        }
    }
    std::lock_guard lock(infoMutex_);
    info_ = fresh;
    return usable;
}

InputMovieEffect::MediaInfo InputMovieEffect::getMediaInfo() const
{
    // Returns a copy made under the lock, so the caller sees one consistent set of values even if
    // another thread refreshes the info meanwhile. Nothing is refreshed here.
    std::lock_guard lock(infoMutex_);
    return info_;
}

void InputMovieEffect::clearInfoStamp()
{
    // Needed when the path changes: the generation may stay the same, and updateMediaInfo would
    // then go on answering for the previous file. The other fields keep their old values until the
    // next update.
    std::lock_guard lock(infoMutex_);
    info_.infoStamp = 0;
}

bool InputMovieEffect::isInfoCurrent() const
{
    Plugin::InputService* input = Plugin::InputService::current();
    std::lock_guard lock(infoMutex_);
    return input && info_.infoStamp != 0 && info_.infoStamp == input->getGeneration();
}

// ---- time mapping -----------------------------------------------------------

InputMovieEffect::PlayRange InputMovieEffect::getPlayRange() const
{
    const double length = getMediaInfo().length;
    // For a still position the range is the whole media; its start value is not part of the range,
    // because getSourceTime adds it. The fitting code puts it into the range itself.
    if (!isPlayRangePosition() || position_.values.empty())
        return {0.0, length};
    const double first = position_.getValueOf(0);
    // A missing second value falls back to the first.
    const double second = position_.values.size() > 1 ? position_.getValueOf(1) : first;
    PlayRange range;
    range.start = std::clamp(first, 0.0, std::max(length, 0.0));
    // An end of 0 (or past the media) plays to the media's end.
    range.end = second > 0.0 && second <= length ? std::max(second, range.start) : length;
    return range;
}

double InputMovieEffect::getSourceTime(std::int32_t rate, std::int32_t scale, const FrameRange& range,
                                       double frame) const
{
    const double position0 = position_.getValueOf(0);
    // One speed for the whole object needs no walk over sections. Example: 60 frames after the
    // start at 30 fps, with speed 200 and position 1, the result is 2 × 2 + 1 = 5 seconds. No
    // clamping happens here; a negative speed runs below the position.
    if (isSpeedFixed())
        return sceneFramesToSeconds(frame - range.start, rate, scale) * speed_.getValueOf(0) / 100.0 + position0;
    // The speed is a step per section: each section plays at the value of
    // its first point.
    const std::int32_t section = rangeSectionIndex(range, static_cast<std::int32_t>(std::trunc(frame)));
    const auto& offsets = range.sectionOffsets;
    double seconds = position0;
    for (std::int32_t i = 0; i < section; ++i) {
        const std::int32_t from = i == 0 ? 0 : offsets[i - 1];
        const std::int32_t to = i < static_cast<std::int32_t>(offsets.size()) ? offsets[i] : range.end - range.start;
        seconds += sceneFramesToSeconds(to - from, rate, scale) * speed_.getValueOf(i) / 100.0;
    }
    const std::int32_t sectionStart = range.start + (section == 0 ? 0 : offsets[section - 1]);
    return seconds + sceneFramesToSeconds(frame - sectionStart, rate, scale) * speed_.getValueOf(section) / 100.0;
}

double InputMovieEffect::wrapLoop(double seconds, PlayRange range) const
{
    const double span = range.end - range.start;
    // Reverse holds for a plain position alone: an animated position already gives the wanted
    // time, and its direction is handled by getPlaySpeed.
    const bool reverse = speed_.getValueOf(0) < 0.0 && isPlainPosition();
    double t = seconds;
    if (isLoopOn()) {
        // An empty range has nothing to loop over, and fmod with a span of 0 would give no number.
        if (span <= 0.0)
            return range.start;
        // fmod keeps the sign of its first operand, so the remainder is shifted by one span where
        // needed. Forward it ends in [0, span): range 2 to 5 and t = 9 give 1, hence 3. Reverse it
        // ends in (-span, 0]: t = -2 gives -1, hence 1, and adding the span below makes 4, one
        // second before the end.
        const double r = std::fmod(t - range.start, span);
        if (reverse)
            t = (r > 0.0 ? r - span : r) + range.start;
        else
            t = (r < 0.0 ? r + span : r) + range.start;
    }
    // Reverse play starts at the range end and runs down.
    if (reverse)
        t += span;
    return t;
}

double InputMovieEffect::getTime(const Render::RenderObject& object, PlayRange range) const
{
    double t = 0.0;
    // A plain position is computed from the object's frame plus the frame offset; without an
    // object or a scene the time stays 0. Both kinds then pass through wrapLoop, so an animated
    // position loops too.
    if (isPlainPosition()) {
        const Edit::Scene* scene = object.scene;
        if (object.object && scene)
            t = getSourceTime(scene->getVideoRate(), scene->getVideoScale(), rangeOf(*object.object),
                              object.time + object.frameOffset);
    } else {
        // The position is itself the source time, in single precision as
        // the movements compute it.
        t = static_cast<double>(static_cast<float>(position_.getValue(object)));
    }
    return wrapLoop(t, range);
}

// Clamps to the range, so the picture at the edge is held when the object runs longer than its
// source.
double InputMovieEffect::getVideoTime(const Render::RenderObject& object)
{
    const PlayRange range = getPlayRange();
    const double t = getTime(object, range);
    // A scene change rendering a neighbouring frame may look past the range.
    const double limit = object.frameOffset > 0 && isPlainPosition() ? getMediaInfo().length : range.end;
    if (t > limit)
        return limit;
    if (t < range.start)
        return range.start;
    return t;
}

double InputMovieEffect::getAudioTime(const Render::RenderObject& object)
{
    const PlayRange range = getPlayRange();
    const double t = getTime(object, range);
    // Outside the range the sound must stop instead of holding. The time returned lies past the
    // media's end, which makeMovieAudioRequest recognises and turns into no request at all.
    if (t < range.start || t >= range.end)
        return getMediaInfo().length + 1.0;
    return t;
}

// The speed as a factor, 1.0 for 100 per cent, with a negative sign for backward play. An animated
// position falling from 5 to 2 within the section turns 1.0 into -1.0.
double InputMovieEffect::getPlaySpeed(const Render::RenderObject& object) const
{
    const std::int32_t section = object.sectionPosition.sectionIndex;
    double speed = speed_.getValueOf(section) / 100.0;
    if (!isPlainPosition() && position_.getValueOf(section + 1) < position_.getValueOf(section))
        speed = -speed;
    return speed;
}

double InputMovieEffect::getElapsedSourceTime(const Render::RenderObject& object) const
{
    const Edit::Scene* scene = object.scene;
    if (!scene || !object.object)
        return 0.0;
    // Counts the whole time since the object's first frame at the current section's speed, without
    // a sign, unlike getSourceTime, which adds up the sections. It serves as the amount to
    // subtract for the audio cache, not as a source time.
    return std::fabs(speed_.getValueOf(object.sectionPosition.sectionIndex)) / 100.0 *
           sceneFramesToSeconds(object.time - object.object->start, scene->getVideoRate(), scene->getVideoScale());
}

// ---- length fitting and edits ------------------------------------------------

bool InputMovieEffect::canFit(const ItemEvent& event)
{
    // Fitting needs one constant speed over an unbroken, unlooped object; otherwise the range does
    // not determine a length. updateMediaInfo comes last, so the file is not opened in vain, and
    // after true the media length is current.
    return event.object && isPlainPosition() && isSpeedFixed() && !isLoopOn() && event.object->sectionOffsets.empty() &&
           updateMediaInfo();
}

// event.object must not be null when a scene is found; both callers ensure this through canFit.
// The undo state is pushed before setObjectLength so that it records the old length.
void InputMovieEffect::applyLength(ItemEvent& event, std::int32_t frames, bool pushUndo, bool markScope, bool fromEnd)
{
    Edit::Scene* scene = eventScene(event);
    if (!scene)
        return;
    if (pushUndo) {
        if (Undo::UndoService* undo = movieUndoService()) {
            if (const auto shared = findSharedObject(scene, event.object)) {
                if (event.scope)
                    event.scope->beginUndo();
                undo->pushObjectUpdate(shared);
            }
        }
    }
    if (markScope)
        markMovieObjectChanged(event.scope);
    scene->setObjectLength(*event.object, frames, fromEnd);
}

bool InputMovieEffect::fitObjectLength(ItemEvent& event, bool reset)
{
    if (!canFit(event))
        return false;
    const double length = getMediaInfo().length;
    PlayRange range = getPlayRange();
    // getPlayRange leaves out the start value of a still position, so it is put in here: starting
    // at 4 in a media of 10 leaves 6 seconds to play.
    if (isMovieStill(position_))
        range.start = position_.getValueOf(0);
    // After a new file the old times mean nothing, so the position goes back to the whole media.
    // This happens before the speed check, so the position is reset even when the object's length
    // is then left alone.
    if (reset) {
        range = {0.0, length};
        position_.setValue(0.0, 0);
        if (isPlayRangePosition())
            position_.setValue(length, 1);
    }
    const double ratio = speed_.getValueOf(0) / 100.0;
    // Also keeps a speed of 0 out of the division below. The limit lies just under 0.1, so exactly
    // 10 per cent still fits.
    if (std::fabs(ratio) <= kSmallestFittingSpeed)
        return false;
    const Edit::Scene* scene = eventScene(event);
    if (!scene || scene->getVideoRate() <= 0 || scene->getVideoScale() <= 0)
        return false;
    // Example: a range of 10 seconds at speed 200 and 30 fps gives 10 / 2 × 30 = 150 frames. The
    // sign of the speed does not matter, and at least one frame remains.
    const auto frames = static_cast<std::int32_t>(std::max<long>(
        1, std::lround(std::fabs((range.end - range.start) / ratio) * scene->getVideoRate() / scene->getVideoScale())));
    if (!reset && frames >= event.object->end - event.object->start + 1)
        return false; // only ever shortened here
    // Type 2 neither pushes undo nor marks the scope. Types 4 and 5 mark the scope but push no
    // object undo here, and type 4 alone passes fromEnd as true.
    const bool typeHandsFile = event.type == 2;
    applyLength(event, frames, !(typeHandsFile || event.type == 4 || event.type == 5), !typeHandsFile, event.type == 4);
    return true;
}

// Unlike fitObjectLength without a reset, this may lengthen the object as well as shorten it:
// going from speed 100 to 50 doubles the frames. The position is not touched.
bool InputMovieEffect::onSpeedChanged(ItemEvent& event)
{
    if (!canFit(event))
        return false;
    // For a "移動無し" position the whole media, whatever its start value.
    const PlayRange range = getPlayRange();
    const double ratio = speed_.getValueOf(0) / 100.0;
    if (std::fabs(ratio) <= kSmallestFittingSpeed)
        return false;
    const Edit::Scene* scene = eventScene(event);
    if (!scene || scene->getVideoRate() <= 0 || scene->getVideoScale() <= 0)
        return false;
    const auto frames = static_cast<std::int32_t>(std::max<long>(
        1, std::lround(std::fabs((range.end - range.start) / ratio) * scene->getVideoRate() / scene->getVideoScale())));
    applyLength(event, frames, true, true, false);
    return true;
}

// When an edge of the object moves, shifts the start time, or the play range, so that the
// remaining frames keep showing the same pictures. Example: at 30 fps and speed 100, moving the
// start from frame 0 to 30 turns start time 0 into 1 second.
bool InputMovieEffect::onObjectRangeChanged(ItemEvent& event)
{
    if (!event.object || !isPlainPosition() || !isSpeedFixed() || isLoopOn() || !updateMediaInfo())
        return false;
    if ((event.type == 4 || event.type == 5) && isPlayRangePosition()) {
        Edit::EditService* edit = Edit::EditService::current();
        if (edit && edit->getOptions().fixedMovieTimeRange != 0)
            return false;
    }
    const Edit::Scene* scene = eventScene(event);
    if (!scene)
        return false;
    const Edit::Object& object = *event.object;
    // Starts as the current range, and the event then restores what it carries of the old one: the
    // whole former object for type 3, the former start for type 4 or the former end for type 5. An
    // edge that is not restored counts as unmoved.
    FrameRange previous = rangeOf(object);
    switch (event.type) {
    case 3:
        if (!event.value)
            return false;
        previous = rangeOf(*reinterpret_cast<const Edit::Object*>(event.value));
        break;
    case 4:
        previous.start = static_cast<std::int32_t>(event.value);
        break;
    case 5:
        previous.end = static_cast<std::int32_t>(event.value);
        break;
    default:
        return false;
    }
    const std::int32_t rate = scene->getVideoRate();
    const std::int32_t scale = scene->getVideoScale();
    PlayRange range = getPlayRange();
    if (isMovieStill(position_))
        range.start = position_.getValueOf(0);
    const bool startChanged = object.start != previous.start;
    const bool endChanged = object.end != previous.end;
    double newStart = range.start;
    double newEnd = range.end;
    if (speed_.getValueOf(0) >= 0.0) {
        // getSourceTime reads the position's first value, so both new times must be computed
        // before setValue overwrites it.
        if (startChanged)
            newStart = getSourceTime(rate, scale, previous, object.start);
        // The end frame is inclusive, so the time just after it closes the range.
        if (endChanged)
            newEnd = getSourceTime(rate, scale, previous, object.end + 1.0);
    } else {
        // Reverse play shows range end − seconds played: the new last frame
        // fixes the new start and the new first frame the new end. Both
        // are measured against the range before the change, also when both
        // edges moved at once.
        const double span = range.end - range.start;
        // Example: range 2 to 8, speed -100, 30 fps, object from frame 0 to 179. Moving the end to
        // 119 gives 2 - 4 + 6 = 4 as the new start, since 4 seconds now run down from 8.
        if (endChanged)
            newStart = getSourceTime(rate, scale, previous, object.end + 1.0) + span;
        if (startChanged)
            newEnd = getSourceTime(rate, scale, previous, object.start) + span;
    }
    // The undo state is taken before the position changes. Type 3 pushes none here.
    if (event.type != 3) {
        if (Undo::UndoService* undo = movieUndoService(); undo && event.effect) {
            if (event.scope)
                event.scope->beginUndo();
            undo->pushEffectUpdate(event.effect);
        }
    }
    markMovieObjectChanged(event.scope);
    const double length = getMediaInfo().length;
    // The start is clamped first, because it is the lower bound for the end. The max in the end's
    // clamp keeps the upper bound from falling below the lower one.
    newStart = std::clamp(newStart, 0.0, std::max(length, 0.0));
    position_.setValue(newStart, 0);
    if (isPlayRangePosition())
        position_.setValue(std::clamp(newEnd, newStart, std::max(length, newStart)), 1);
    // Clamping may have left the object longer than its media. An end dragged out to 12 seconds of
    // a 10 second file is stored as 10, and this cuts the object to match. It reads the position
    // just written, so it has to come last.
    if (event.type == 4 || event.type == 5)
        fitObjectLength(event, false);
    return true;
}

bool InputMovieEffect::setFile(ItemEvent& event, const std::wstring& path)
{
    // The stamp is cleared first so that the fit below measures the new file. The path is expanded
    // in a copy, since expandVariable changes its argument.
    clearInfoStamp();
    std::wstring expanded = path;
    System::FileName::expandVariable(expanded);
    if (file_)
        file_->setFilePath(expanded);
    fitObjectLength(event, true);
    return true;
}

bool InputMovieEffect::onFileChanged(ItemEvent& event)
{
    clearInfoStamp();
    if (!file_ || file_->path.empty())
        return false;
    if (updateMediaInfo()) {
        fitObjectLength(event, true);
        return true;
    }
    // An unusable file is taken out of the item again, so no later lookup tries it, and the user
    // is told why.
    file_->path.clear();
    Dialog::postError(kUnsupportedFile);
    return false;
}

// ---- tool tip ----------------------------------------------------------------

std::wstring InputMovieEffect::getFormatName(std::uint32_t format)
{
    switch (format) {
    case 10:
        return L"RGBA64bit(HF64)";
    case 11:
        return L"RGBA64bit(PA64)";
    case 13:
        return L"YC48";
    case 87:
        return L"RGB32bit";
    case 88:
        return L"RGB24bit";
    case 107:
        return L"YUY2";
    default:
        return L"";
    }
}

std::wstring InputMovieEffect::getSampleFormatName(std::uint32_t formatTag)
{
    switch (formatTag) {
    case 1:
        return L"PCM";
    case 3:
        return L"PCM(float)";
    default:
        // An unknown tag adds no text. The tool tip joins the result directly to the bit count, as
        // in "PCM16bit".
        return L"";
    }
}

std::wstring InputMovieEffect::makeMediaInfoText()
{
    if (scene_) {
        const Edit::EditService* edit = Edit::EditService::current();
        const std::shared_ptr<Edit::Scene> scene =
            edit && scene_->value != 0 ? edit->getProject().getScene(scene_->value) : nullptr;
        return scene ? scene->getInformationText() : L"";
    }
    if (file_->path.empty())
        return L"";
    // Updating first makes the length and flags read below belong to the current path. If the file
    // cannot be used, the tip shows the bare path.
    const std::shared_ptr<Plugin::InputFile> opened = updateMediaInfo() ? openFile() : nullptr;
    if (!opened)
        return file_->path;
    const MediaInfo info = getMediaInfo();
    std::wstring text = file_->path + L"\nTotalTime: " + System::formatTimeSeconds(info.length) + L"\n";
    if (info.hasVideo) {
        const double fps = opened->scale > 0 ? Edit::getFrameRateValue(opened->rate, opened->scale) : 0.0;
        text += L"Video: " + std::to_wstring(opened->width) + L" x " + std::to_wstring(opened->height) + L" / " +
                widenAscii(fmt::format("{:f}", fps)) + L"fps / " + getFormatName(opened->pixelFormat) + L"\n";
    }
    if (info.hasAudio) {
        // Six decimals are printed, so 44100 Hz reads "44.100000khz".
        text += L"Audio: " + widenAscii(fmt::format("{:f}", opened->sampleRate / 1000.0)) + L"khz / " +
                std::to_wstring(opened->channelCount) + L"ch / " + getSampleFormatName(opened->formatTag) +
                std::to_wstring(opened->bitsPerSample) + L"bit\n";
    }
    text += L"Plugin: ";
    if (opened->reader)
        text += opened->reader->getName();
    return text;
}

void InputMovieEffect::showMediaInfo()
{
    const std::wstring text = makeMediaInfoText();
    if (!text.empty())
        Window::ToolTips::showAtCursor(text, -1);
}

// ---- tracks ------------------------------------------------------------------

InputMultiTrackMovieEffect::InputMultiTrackMovieEffect(EffectBase& owner, EffectItemNumber& position,
                                                       EffectItemNumber& speed, EffectItemFile& file,
                                                       EffectItemCheck* loop, EffectItemInteger& track, MediaKind kind)
    : InputMovieEffect(owner, position, speed, file, loop, kind), track_(track)
{
}

std::int32_t InputMultiTrackMovieEffect::getTrack() const
{
    const std::uint32_t tracks = getMediaInfo().trackCount;
    if (tracks <= 1)
        return 0;
    // The stored value may come from a file with more tracks: value 5 with 3 tracks gives track 2.
    // The item itself is not changed, and the count is the one from the last updateMediaInfo.
    return std::clamp<std::int32_t>(track_.value, 0, static_cast<std::int32_t>(tracks) - 1);
}

void InputMultiTrackMovieEffect::updateTrackVisibility()
{
    // Must run before the count is read, or the control would be set up for the previous file.
    // With fewer than two tracks there is nothing to choose, so the item is hidden.
    const bool usable = updateMediaInfo();
    const std::uint32_t tracks = getMediaInfo().trackCount;
    if (usable && tracks > 1) {
        track_.maxValue = static_cast<std::int32_t>(tracks) - 1;
        track_.shown = true;
    } else {
        track_.maxValue = 0;
        track_.shown = false;
    }
}

// ---- shared slot bodies -------------------------------------------------------

namespace {

// What reading and preloading have in common: the sample window, the source time in seconds at the
// object's first frame, and the speed as a signed factor.
struct MovieAudioRequest {
    Render::SampleRange window;
    double offset = 0.0;
    double speed = 0.0;
};

bool makeMovieAudioRequest(InputMovieEffect& effect, Render::RenderObject& object, const Render::SampleRange& window,
                           MovieAudioRequest& request)
{
    if (!effect.updateMediaInfo())
        return false;
    const double t = effect.getAudioTime(object);
    // Catches the time past the end that getAudioTime returns outside the play range, so no sound
    // is requested there.
    if (t >= effect.getMediaInfo().length)
        return false;
    request.window = window;
    request.speed = effect.getPlaySpeed(object);
    // The source time of the object's first frame: the cache adds the
    // samples played since then itself.
    request.offset = t - effect.getElapsedSourceTime(object);
    // Example: t = 5, 2 seconds elapsed, speed -1 and a window of 4800 samples at 48000 give 5 - 2
    // - 0.1 = 2.9. The test on audioRate guards the division.
    if (request.speed < 0.0 && request.window.audioRate > 0) {
        // Backwards the cache reverses the stretch that starts at the
        // position; the stretch that ends at t is the one heard.
        request.offset = t - effect.getElapsedSourceTime(object) -
                         std::fabs(request.speed) * request.window.count / request.window.audioRate;
    }
    return true;
}

} // namespace

std::unique_ptr<Media::AudioBuffer> InputMovieEffect::readSourceAudio(Cache::CacheService* cache,
                                                                      Render::RenderObject& object,
                                                                      const Render::SampleRange& window,
                                                                      std::int32_t track)
{
    MovieAudioRequest request;
    if (!cache || !makeMovieAudioRequest(*this, object, window, request))
        return nullptr;
    // These arguments must stay the same as those in preloadSourceAudio, since both describe the
    // same stretch of sound; a change in one belongs in the other.
    return cache->getAudioCache().getAudioBuffer(getSourceName(), track,
                                                 {request.window.objectOffset, request.window.audioRate},
                                                 request.window.count, request.offset, request.speed);
}

void InputMovieEffect::preloadSourceAudio(Cache::CacheService* cache, Render::RenderObject& object,
                                          const Render::SampleRange& window, std::int32_t track)
{
    MovieAudioRequest request;
    if (!cache || !makeMovieAudioRequest(*this, object, window, request))
        return;
    cache->getAudioCache().preload(getSourceName(), track, {request.window.objectOffset, request.window.audioRate},
                                   request.window.count, request.offset, request.speed);
}

std::unique_ptr<Media::AudioBuffer> InputMultiTrackMovieEffect::readAudio(Cache::CacheService* cache,
                                                                          Render::RenderObject& object)
{
    // No audio object in the context means that no sound is being rendered, so there is no sample
    // window to read.
    if (!object.audioObject)
        return nullptr;
    return readSourceAudio(cache, object, object.audioObject->sampleRange, getTrack());
}

void InputMultiTrackMovieEffect::preloadAudio(Cache::CacheService* cache, Render::RenderObject& object)
{
    if (object.audioObject)
        preloadSourceAudio(cache, object, object.audioObject->sampleRange, getTrack());
}

std::shared_ptr<Media::WaveformBuffer> InputMultiTrackMovieEffect::readWaveform(Cache::CacheService* cache)
{
    // updateMediaInfo runs before getTrack here, so the track is clamped against the current
    // file's count. file_ is set, because this class's constructor takes a file.
    if (!cache || !updateMediaInfo() || !getMediaInfo().hasAudio)
        return nullptr;
    return cache->getWaveformCache().getWaveform(file_->path, getTrack());
}

std::wstring InputMultiTrackMovieEffect::getFileDisplayName()
{
    // The qualified call goes straight to the base version. A virtual call would recurse without
    // end if the owner's own getDisplayName called this method.
    if (file_->path.empty())
        return owner_.EffectBase::getDisplayName();
    const auto slash = file_->path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? file_->path : file_->path.substr(slash + 1);
}

bool InputMultiTrackMovieEffect::acceptsFile(const std::wstring& filter, const std::wstring& path) const
{
    return System::FileName::findFilterIndex(filter, path) != 0;
}

// Prepares a change made from the menu: finds the owner's shared pointer in the focused object's
// effects and saves its state. The caller must make its change afterwards and do nothing when the
// result is null.
std::shared_ptr<Edit::Object> InputMovieEffect::beginMenuUndo(Edit::EditService& edit, Edit::UpdateSection& scope) const
{
    if (!scope.scene)
        return nullptr;
    const std::shared_ptr<Edit::Object>& shown = scope.scene->getFocusObject();
    if (!shown)
        return nullptr;
    std::shared_ptr<EffectBase> self;
    for (const auto& effect : shown->effects)
        if (effect.get() == &owner_)
            self = effect;
    if (!self)
        return nullptr; // the effect left the chain since the menu opened
    // Undo begins after the checks, so a menu command that comes to nothing opens no undo step.
    scope.beginUndo();
    if (Undo::UndoService* undo = edit.getUndoService())
        undo->pushEffectUpdate(self);
    return shown;
}

} // namespace Effect
