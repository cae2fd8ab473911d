#pragma once

// A scene of the project: a stack of numbered layers (0 is the top one),
// each a start-sorted list of objects, with the scene's frame size, rates,
// edit settings and selection.
//
// Invariants: a scene has at least one layer slot; a negative layer index
// or one past the last slot resolves to the shared empty layer (no objects,
// default settings, index -1), and nothing is ever added to it: every
// function that creates or moves an object grows the slots to the target
// index first. Edits mark slots dirty; rebuildLayers (run when an edit scope
// closes) erases objects that left a slot, sorts and rebuilds the control
// ranges, so between an edit and the rebuild an object that changed layer is
// listed in both slots.
//
// Each scene keeps its own undo history; the undo service works on the
// current scene's one.
//
// The model has no lock of its own: edits run on the main thread inside an
// edit scope, render workers read under the edit lock taken shared. The focus
// object is the exception: a click sets it outside any scope while a frame
// renders, so it has a lock of its own and is read as a copy.

#include "edit/Object.h"
#include "effect/CameraView.h"
#include "system/IniFile.h"
#include "system/StaticTables.h"
#include "undo/UndoHistory.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Window {
class BaseMenu;
}

namespace Edit {

// The largest layer index the model takes from outside (files, scripts):
// 9999, so at most 10000 layers. An index beyond it would make the scene
// allocate a slot for every layer up to it.
inline constexpr std::int32_t kMaxLayerIndex = 9999;
// Whether index is a layer a file or script may name: 0 .. kMaxLayerIndex.
inline bool isValidLayerIndex(std::int32_t index)
{
    return index >= 0 && index <= kMaxLayerIndex;
}

// The integers of a comma-separated list, converted from the left: each part
// takes leading blanks, one sign and the digits up to the first other
// character; the first part without digits (or outside 32 bits) ends the
// list, and the values before it stay ("16,x,8" gives 16).
std::vector<std::int32_t> parseIntList(const std::wstring& text);
// The values in decimal joined by ","; empty for an empty list.
std::string makeIntListText(const std::vector<std::int32_t>& list);

// Frame rates through the configured list, the section "FrameRate" of
// "system.conf": each key is a frames-per-second label ("29.97"), each value
// "rate/scale" or a single integer rate. Entries are tried in file order;
// entries whose texts do not convert are skipped.
// The label of the first entry naming (rate, scale), else rate / scale.
double getFrameRateValue(std::int32_t rate, std::int32_t scale);
// The pair of the first entry whose label equals value; else value x 1000000
// rounded (halves away from zero) over 1000000, reduced by tens while scale
// >= 2 (29.97 gives 2997/100, 25 gives 25/1). A value that is not finite or
// does not fit gives 0/1.
void setFrameRateValue(std::int32_t& rate, std::int32_t& scale, double value);
// The same over a given list section (the two above read the setting
// service's, and no list when none exists).
double getFrameRateValue(std::int32_t rate, std::int32_t scale, const System::IniFile::SectionRef& list);
void setFrameRateValue(std::int32_t& rate, std::int32_t& scale, double value, const System::IniFile::SectionRef& list);
// Whether rate / scale frames a second lies in the scene dialog's range,
// 1 / Scene::kMaxFramesPerSecond to Scene::kMaxFramesPerSecond, compared in
// 64-bit integers; both are positive.
bool isFrameRateInDialogRange(std::int32_t rate, std::int32_t scale);
// value with six decimals, then without trailing zeros and a bare point
// ("30", "29.97", "48"); locale-free.
std::string makeDecimalText(double value);

// The index of the first effect of chain for which predicate holds, or -1.
std::int32_t findEffectIndex(const std::vector<std::shared_ptr<Effect::EffectBase>>& chain,
                             const std::function<bool(const Effect::EffectBase&)>& predicate);

// The settings of one layer, held by pointer so that an undo record can keep
// one that was detached from its slot.
class Layer {
public:
    explicit Layer(std::int32_t layerIndex = -1) : index(layerIndex) {}

    // Whether the project file keeps a section for the layer: a name, lock
    // or hide.
    bool hasSettings() const { return hide || lock || !name.empty(); }
    // The keys of a project file's layer section after "layer": "scene"
    // when sceneId is not 0, then "name", "lock" and "hide" when set.
    void saveIniSectionParameter(System::IniFile::Save& writer, std::int32_t sceneId) const;
    // Name, lock and hide from a layer section; missing keys give the
    // defaults.
    void loadIniSectionParameter(const System::IniFile::SectionRef& section);

    // A hidden layer shows nothing in the render.
    std::uint8_t hide = 0;
    // Empty: the default name ("Layer" and the index + 1).
    std::wstring name;
    // Objects of a locked layer cannot be selected.
    std::uint8_t lock = 0;
    // The layer the setting belongs to; -1 once detached.
    std::int32_t index;
};

// The span of one layer-range control and how many layers below it covers.
struct ObjectRange {
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t layerCount = 0;
};

class SceneLayer {
public:
    using ObjectPointer = std::shared_ptr<Object>;
    using ObjectList = std::vector<ObjectPointer>;

    explicit SceneLayer(std::int32_t index) : layer(std::make_shared<Layer>(index)) {}

    // The shared empty layer for indices that have no slot.
    static const SceneLayer& getEmpty();
    // The shared "no object".
    static const ObjectPointer& getNoObject();

    // Bisection over the start-sorted list: the first object whose end >=
    // frame, and the first whose start > frame.
    ObjectList::const_iterator lowerBound(std::int32_t frame) const;
    ObjectList::const_iterator upperBound(std::int32_t frame) const;
    // The object whose [start, end] holds frame, or no object.
    const ObjectPointer& getObjectAt(std::int32_t frame) const;
    // Of the objects from lowerBound(from) on that start <= to, the one whose
    // start or end is nearest to (from + to) / 2; the first of equals wins.
    const ObjectPointer& findNearestObject(std::int32_t from, std::int32_t to) const;

    // Replaces the setting by a fresh one (empty name, shown, unlocked) with
    // the same index; the old one gets index -1. Returns the new one.
    const std::shared_ptr<Layer>& resetSetting();

    ObjectList objects;
    std::uint8_t sortNeeded = 0;
    std::uint8_t removeNeeded = 0;
    std::uint8_t rangesNeeded = 0;
    std::shared_ptr<Layer> layer;
    // One per layer-range object, in object order; a count of 0 in the
    // effect is kept as 1000000 (every layer below).
    std::vector<ObjectRange> objectRanges;
};

// The zoom of the timeline with a validator that replaces values that are
// not allowed.
class FrameZoom {
public:
    std::int32_t get() const { return value_; }
    void set(std::int32_t value)
    {
        if (validator_)
            validator_(value);
        value_ = value;
    }
    void setValidator(std::function<void(std::int32_t&)> validator) { validator_ = std::move(validator); }
    // Stores the validator and runs it at once on the zoom held now. An
    // empty function throws std::bad_function_call.
    void setListener(std::function<void(std::int32_t&)> validator)
    {
        if (!validator)
            throw std::bad_function_call();
        validator_ = std::move(validator);
        validator_(value_);
    }
    // The zoom steps further through System::frameZoomTable, kept at its
    // ends; a zoom outside the table counts as position -1. The validator
    // travels with the copy; it does not run (every table value passes).
    FrameZoom step(std::int32_t steps) const
    {
        FrameZoom next = *this;
        next.value_ = System::stepFrameZoom(value_, steps);
        return next;
    }

private:
    std::int32_t value_ = 10000;
    std::function<void(std::int32_t&)> validator_;
};

// The scene's selected objects, in the order they were added.
struct Selection {
    using ObjectPredicate = std::function<bool(const Object&)>;
    using EffectPointer = std::shared_ptr<Effect::EffectBase>;

    // With a selection: whether any selected object satisfies predicate.
    // Without: predicate on focus when it is on the timeline; else false.
    bool checkSelectObject(const std::shared_ptr<Object>& focus, const ObjectPredicate& predicate) const;
    // For each other selected object whose chain holds, at effect's index in
    // object's chain, an effect of the same registered name: that effect.
    // Empty without a selection or when effect is not in object's chain.
    std::vector<EffectPointer> getSameEffectList(const Object& object, const Effect::EffectBase& effect) const;
    std::vector<std::pair<std::shared_ptr<Object>, EffectPointer>> getSameEffectDefineList(
        const Object& object, const Effect::EffectBase& effect) const;
    // Selects object unless its layer is locked; an object selected already
    // becomes the re-hit object instead.
    void pushSelectObject(const std::shared_ptr<Object>& object);
    // False, doing nothing, when object is selected already. Otherwise
    // pushes object, or every member of its group that is on the timeline;
    // true when the selection grew (members on locked layers stay out).
    bool addSelectObject(const std::shared_ptr<Object>& object);
    bool isSelected(const Object& object) const;
    // Unselects everything.
    void clear();

    std::vector<std::shared_ptr<Object>> objects;
    // An object that was already selected when it was clicked again.
    Object* reHitObject = nullptr;
    std::uint8_t hasLayerRangeObject = 0;
    std::int32_t highestLayer = 0;
};

class Scene {
public:
    using ObjectPointer = std::shared_ptr<Object>;

    // Frame size and rate of a new scene when no setting service exists.
    static constexpr std::int32_t kDefaultFrameWidth = 1920;
    static constexpr std::int32_t kDefaultFrameHeight = 1080;
    static constexpr std::int32_t kDefaultVideoRate = 30;
    static constexpr std::int32_t kDefaultVideoScale = 1;
    static constexpr std::int32_t kDefaultAudioRate = 44100;
    // The largest side of a frame: the largest texture the renderer makes,
    // and the scene dialog's bound. Files are read with sides of 1 and up.
    static constexpr std::int32_t kMaxFrameSide = 16384;
    // The highest sampling rate the scene dialog takes; the audio buffers
    // of a frame grow with it.
    static constexpr std::int32_t kMaxAudioRate = 3072000;
    // The scene dialog takes 1 / this to this many frames a second; playback
    // sizes its buffers by the frame rate.
    static constexpr std::int32_t kMaxFramesPerSecond = 1000;
    // The zoom steps are System::frameZoomTable; any other zoom becomes
    // 10000.
    // A control range whose layer count is 0 covers this many layers.
    static constexpr std::int32_t kAllLayersBelow = 1000000;

    // One empty layer slot and the default name; size, rates, grid and tempo
    // from the project defaults of the setting service (the built-in
    // defaults when none exists).
    explicit Scene(std::int32_t id, std::int32_t displayOrder = 0);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // "Root" for scene 0, else "Scene" (translated while translation is on)
    // and the id.
    static std::wstring getDefaultName(std::int32_t id);

    // ---- scene lists ----
    // Appends the scene's context menu: new, delete, duplicate (both greyed
    // for scene 0), a separator, rename and settings. The entries call the
    // edit service when chosen.
    void insertSceneMenu(Window::BaseMenu& menu) const;
    // "<name>\nTotalTime: HH:MM:SS\nVideo: W x H / <fps>fps\nAudio: <khz>khz\n".
    std::wstring getInformationText() const;
    // Shows the information text as a tool tip below the mouse pointer until
    // the mouse moves.
    void showInformationToolTip() const;
    // Makes this scene a copy of source (scene duplication): every setting
    // and view field and a deep copy of every object, groups renumbered;
    // keeps its own id, name, display order and undo history, and starts
    // with no focus object and no selection. Runs inside the caller's scope.
    void copyFrom(const Scene& source);

    std::int32_t getId() const { return id_; }
    std::int32_t getFrameWidth() const { return frameWidth_; }
    std::int32_t getFrameHeight() const { return frameHeight_; }
    void setFrameSize(std::int32_t width, std::int32_t height);

    const std::wstring& getName() const { return name_; }
    void setName(std::wstring name) { name_ = std::move(name); }

    // Frames per second = rate / scale.
    std::int32_t getVideoRate() const { return videoRate_; }
    std::int32_t getVideoScale() const { return videoScale_; }
    void setVideoRate(std::int32_t rate, std::int32_t scale);

    // ---- layers ----
    const std::vector<std::unique_ptr<SceneLayer>>& getLayers() const { return layers_; }
    // The slot, or the shared empty layer for a negative index or one past
    // the last slot. Never grows the list.
    const SceneLayer& getLayer(std::int32_t index) const;
    // The slot for editing, growing the list to it. Throws "invalid layer
    // index." outside 0 .. kMaxLayerIndex.
    SceneLayer& getLayerSlot(std::int32_t index);
    // Appends slots until index exists; nothing for a negative index or one
    // past kMaxLayerIndex.
    void addLayerSlot(std::int32_t index);
    // Moves slot from to to by swapping neighbours; false when from = to or
    // either is outside the slots.
    bool moveLayer(std::int32_t from, std::int32_t to);
    // Moves the slot after the last used layer to index (layers from there
    // shift down) and gives it setting, or a fresh one when null.
    std::shared_ptr<Layer>& insertLayer(std::int32_t index, std::shared_ptr<Layer> setting);
    // Takes every object of the layer off the timeline, moves the slot to
    // the last used layer (the layers below move up) and gives it a fresh
    // setting, which it returns.
    std::shared_ptr<Layer> deleteLayer(std::int32_t index);
    // Takes every object off the timeline and leaves one empty slot.
    void clear();
    // Erases objects that left a slot, sorts, rebuilds the control ranges and
    // recomputes the last used layer and last end frame.
    void rebuildLayers();
    // For each layer above layer, the control ranges that reach it and
    // overlap from .. to: callback(start, end, the range ends at layer).
    void forEachObjectRange(std::int32_t layer, std::int32_t from, std::int32_t to,
                            const std::function<void(std::int32_t, std::int32_t, bool)>& callback) const;

    // A hidden layer shows nothing in the render. Hiding a layer beyond the
    // last slot adds slots up to it; a negative layer is ignored.
    bool isLayerHidden(std::int32_t layer) const;
    void setLayerHidden(std::int32_t layer, bool hide);

    // ---- objects ----
    // The objects of one layer, or an empty list beyond the last slot.
    const std::vector<ObjectPointer>& getLayerObjects(std::int32_t layer) const;
    // The object of that layer whose [start, end] holds frame, or an empty
    // pointer.
    const ObjectPointer& getObjectAt(std::int32_t layer, std::int32_t frame) const;
    // The object that renders on layer at frame for a media kind (0 any,
    // 1 video, 2 audio, 3 video or audio, 4 camera), or an empty pointer.
    const ObjectPointer& findActiveObject(std::int32_t layer, std::int32_t frame, std::int32_t media) const;

    // A new object on layer from start to end, appended to the slot (sorted
    // at the next rebuild). Throws "invalid layer index." outside
    // 0 .. kMaxLayerIndex.
    ObjectPointer& createObject(std::int32_t layer, std::int32_t start, std::int32_t end);
    // A new object whose first effect is the registered effect name, with
    // its saved defaults. When a step throws the object is taken out again
    // and the exception passed on ("not found effect." for an unknown name).
    ObjectPointer& createObjectByEffect(const std::wstring& name, std::int32_t layer, std::int32_t start,
                                        std::int32_t end);
    // Moves object to layer: listed in the new slot at once, erased from the
    // old one at the next rebuild. Throws "invalid layer index." outside
    // 0 .. kMaxLayerIndex.
    void setObjectLayer(const ObjectPointer& object, std::int32_t layer);
    // Places object on its layer (object->layerIndex) at once and makes this
    // scene its holder; the slots are rebuilt.
    void addObject(const ObjectPointer& object);

    // ---- lengths ----
    // Sets the length of an object without sections: shrinking never looks
    // at neighbours; growing stops before the neighbour, and never moves the
    // start below frame 0.
    void setObjectLength(Object& object, std::int32_t length, bool fromEnd);
    // Sets the length of an object with sections, scaling its points.
    void stretchObject(Object& object, std::int32_t length);
    // Sets the length of section k; later sections keep their spans.
    void setSectionLength(Object& object, std::int32_t section, std::int32_t length);

    // The highest layer holding an object and the largest end frame, both 0
    // for an empty scene; recomputed by rebuildLayers.
    std::int32_t getLastUsedLayer() const { return lastUsedLayer_; }
    std::int32_t getLastEndFrame() const { return lastEndFrame_; }
    // The scene's total time in seconds: (last end frame + 1) x scale / rate.
    double getTotalSeconds() const;

    // ---- project file ----
    // The keys of the scene's section, "scene" to "display.tempo.offset",
    // in the file's order. Texts never carry a line break into the file.
    void saveIniSectionParameter(System::IniFile::Save& writer) const;
    // Everything but the id from a scene section. "video.width",
    // "video.height", "video.rate" and "video.scale" are required; a value
    // <= 0 for them or for "audio.rate" (48000 when missing) throws "ini
    // file parameter invalid." with the key's note, as a missing key throws
    // "ini file parameter undefined.": sizes and rates divide and allocate
    // everywhere. So do a side beyond kMaxFrameSide, an audio rate beyond
    // kMaxAudioRate and a frame rate outside the scene dialog's range
    // (isFrameRateInDialogRange, noted with "video.rate"). The grid and
    // tempo keys fall back to the configured values.
    void loadIniSectionParameter(const System::IniFile::SectionRef& section);
    // The last layer the project file must cover: the last used one, or a
    // later one that has settings.
    std::int32_t getLastSavedLayer() const;

    // The object the setting window shows; may be empty. The main thread sets
    // it, in an edit scope or not, while render workers read it (an anchor
    // drawn as focused): both go through the focus lock, and readers get a
    // copy.
    ObjectPointer getFocusObject() const
    {
        std::lock_guard lock(focusMutex_);
        return focusObject_;
    }
    void setFocusObject(ObjectPointer object)
    {
        // The old object is released outside the lock.
        std::lock_guard lock(focusMutex_);
        focusObject_.swap(object);
    }

    // ---- scene settings (read and set by the panes and the project file) ----
    std::int32_t audioRate = kDefaultAudioRate;
    std::int32_t cursorFrame = 0;
    // Set and cleared by the player on the main thread; read by the render
    // workers' callbacks and the waveform loader on their threads, hence
    // atomic. Not saved.
    std::atomic<std::uint8_t> playing{0};
    // The frame the player shows now (its play frame); not saved.
    std::int32_t playStartFrame = 0;
    // A range marked on the time gauge; -1 / -1 for none. Not saved.
    std::int32_t frameRangeStart = -1;
    std::int32_t frameRangeEnd = -1;
    std::int32_t frameRangeAnchor = -1;
    float tempoBeatPerMinute = 120.0f;
    std::int32_t tempoBeatTime = 4;
    float tempoOffsetTime = 0.0f;
    std::vector<std::int32_t> gridX;
    std::vector<std::int32_t> gridY;
    std::int32_t gridWidth = 200;
    std::int32_t gridHeight = 200;
    float gridStep = 200.0f;
    float gridRange = 10000.0f;
    // First frame and first layer the timeline shows.
    std::int32_t displayFrame = 0;
    std::int32_t displayLayer = 0;
    // How many frames the timeline shows from displayFrame on; written by the
    // timeline, read by the player bar. Not saved.
    std::int32_t displayFrameCount = 0;
    FrameZoom zoom;
    // The free camera of the preview ("display.camera"). While renders run,
    // read and write it through Effect::CameraControl::readFreeView and
    // writeFreeView, which hold the lock a preview frame copies it under.
    Effect::CameraView cameraView;
    Selection selection;
    // The scene's place in scene lists (ascending).
    std::int32_t displayOrder = 0;
    // The scene's own undo steps; lives and dies with the scene.
    Undo::UndoHistory undoHistory;

    // Nearest neighbours of object on its layer: the first object ending
    // after it and the last one starting before it, or null when there is
    // none.
    const ObjectPointer* findNextObject(const Object& object) const;
    const ObjectPointer* findPreviousObject(const Object& object) const;

private:
    ObjectPointer& appendObject(std::int32_t layer, std::int32_t start, std::int32_t end);
    // Marks the object's old slot: it is erased there at the next rebuild.
    void markMoved(const Object& object);
    void markLengthChanged(const Object& object);

    std::int32_t lastUsedLayer_ = 0;
    std::int32_t lastEndFrame_ = 0;
    std::vector<std::unique_ptr<SceneLayer>> layers_;
    std::wstring name_;
    std::int32_t id_;
    std::int32_t videoRate_ = kDefaultVideoRate;
    std::int32_t videoScale_ = kDefaultVideoScale;
    std::int32_t frameWidth_ = kDefaultFrameWidth;
    std::int32_t frameHeight_ = kDefaultFrameHeight;
    mutable std::mutex focusMutex_;
    ObjectPointer focusObject_;
};

} // namespace Edit
