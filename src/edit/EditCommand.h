#pragma once

// The user's edit operations on the timeline objects of the current scene:
// delete, split, cut (with and without closing the gaps, over a selected
// frame range or whole objects), trim, copy, paste, duplicate and
// separating the sound of a movie object; section points, gap closing,
// empty frames and lengths; creating objects, groups, the enable and lock
// flags, control layer ranges and the preview's display aids.
//
// Most commands act on the targets: the selected objects when at least one
// is selected, else the focus object when it is on the timeline. Without a
// target a command does nothing, logs nothing and opens no scope. Each
// command that changes the project logs one INFO line, then changes it in
// one edit scope, pushing the undo record of each change before making it,
// so one undo step takes the whole command back.
//
// An object leaves the timeline by the deletion mark: its slot is marked for
// removal and its layer index becomes -1; the scope's close erases it from
// the slot, and the undo records keep it alive.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Effect {
class EffectBase;
class EffectItemNumber;
class EffectItemNumberGroup;
} // namespace Effect

namespace Window {
class BaseMenu;
class WindowMouse;
} // namespace Window

namespace Edit {

class EditService;
class Object;
class ObjectBlock;
class Scene;
class UpdateSection;

class EditCommand {
public:
    using ObjectPointer = std::shared_ptr<Object>;
    // Layer index -> removed frame ranges [start, end].
    using LayerGapTable = std::map<std::int32_t, std::vector<std::pair<std::int32_t, std::int32_t>>>;

    // The objects a command acts on and whether they came from the selection.
    struct Targets {
        std::vector<ObjectPointer> objects;
        bool fromSelection = false;
    };
    static Targets getTargets(const Scene& scene);

    static void deleteObject();
    // Splits every target with start < frame <= end at frame. The left
    // pieces of one former group form one new group, the right pieces
    // another; the focus moves to the right piece of the focus object.
    static void splitObject(std::int32_t frame);
    // Cuts the targets to the clipboard; with a selected frame range only the
    // part inside it (cutRangeObject). closeGap moves the later objects of
    // each layer left over the freed frames.
    static void cutObject(bool closeGap);
    static void cutRangeObject(bool closeGap);
    // Keeps only the part of each target inside the selected frame range,
    // moved to the target's former start; the cut parts go to the clipboard.
    static void trimObject();
    static void copyObject();
    // Pastes the clipboard at layer and frame, later in time past every
    // collision.
    static void pasteObject(std::int32_t layer, std::int32_t frame);
    // Pastes the clipboard where the mouse points on the timeline, else at
    // the cursor on the nearest free layers below the clipboard's own.
    static void pasteObject();
    // Copies of the targets at the same frames on the nearest free layers
    // below; the clipboard is not touched.
    static void duplicateObject();
    // Whether the one target is a movie object that delivers sound.
    static bool isSeparateAudioObject();
    // Moves the sound of the one target into new objects below it, one per
    // audio track, each on the first layer free over the object's frames.
    static void separateAudioObject();

    // ---- aliases ----
    // Each writer asks for the alias name and label, asks before replacing
    // an existing "%Alias%/<name>.object" (".effect") file (Cancel asks for
    // the name again), writes the file, and rebuilds the registry's alias
    // list, giving the new alias its label. A failed write shows
    // "エイリアスの保存に失敗しました".
    // The targets: one section "Object" for one, sections 0, 1, ... with
    // "layer" and "group" for several.
    static void saveObjectAlias();
    // One object's flags and effects, without frames.
    static void saveFocusObjectAlias(const Object& object);
    // One effect, in section "Effect.0".
    static void saveEffectAlias(const Effect::EffectBase& effect);
    // Puts the alias at path on the current scene at layer and frame; an
    // effect alias becomes a new object of the default length. A failure
    // posts "エイリアスの読み込みに失敗しました" and leaves no object.
    static void loadObjectAlias(const std::wstring& path, std::int32_t layer, std::int32_t frame);
    // Adds the effects of the effect alias at path to object after after
    // (may be null); replace then removes after. after is taken by value: it
    // may be a slot of the object's chain, which the added effects move.
    static void loadEffectAlias(const ObjectPointer& object, const std::wstring& path,
                                std::shared_ptr<Effect::EffectBase> after, bool replace);

    // ---- effects ----
    // Puts a new effect of the registered name, with its stored defaults,
    // into object's chain after after (may be null); replace then removes
    // after. The chain is adjusted to the input (effects whose media no
    // longer fits go, a missing output comes). after is taken by value, as
    // for loadEffectAlias. Unknown names throw "not found effect."; a chain
    // that cannot take the effect throws the effect manager's error.
    static void setEffect(const std::wstring& name, const ObjectPointer& object,
                          std::shared_ptr<Effect::EffectBase> after, bool replace);
    // Installs createObject, loadObjectAlias, setEffect and loadEffectAlias
    // as the commands the registry's menu definitions run (the edit service
    // does while it exists); uninstall empties them.
    static void installMenuCommands();
    static void uninstallMenuCommands();
    // Takes effect out of object's chain (the first effect only when it and
    // the next are filters); the panels are rebuilt.
    static void removeEffect(const ObjectPointer& object, const std::shared_ptr<Effect::EffectBase>& effect);

    // ---- sections and lengths ----
    // Adds a section point to object at frame (or in the first later
    // section with room); the values keep their curves.
    static void createSection(const ObjectPointer& object, std::int32_t frame);
    // Adds a point at frame to every target on which frame lies strictly
    // between two points.
    static void createSection(std::int32_t frame);
    // Removes section point i (1 .. n) of object.
    static void deleteSection(const ObjectPointer& object, std::int32_t pointIndex);
    // Removes the section point at frame from every target that has one.
    static void deleteSection(std::int32_t frame);
    // Closes the free frames before each target and moves the later objects
    // of its layer left with it.
    static void removeObjectLeftGap();
    // Asks for a length ("空のフレームを挿入") and moves every object that
    // starts at or after frame, on every layer, later by it. A length that
    // would move an end past the 32-bit frame range changes nothing.
    static void insertNullFrame(std::int32_t frame);
    // Asks for a length ("オブジェクトの長さを変更") and stretches every
    // target to it.
    static void changeObjectLength();
    // Asks for the length of section k ("区間の長さを変更") of object.
    static void changeSectionLength(const ObjectPointer& object, std::int32_t section);
    // Spaces object's k boundaries evenly: boundary j at j × length / (k + 1)
    // frames from the start (integer division, computed in 64 bits).
    static void changeSectionSpaceEvenly(const ObjectPointer& object);

    // ---- objects, groups, flags ----
    // Initialises a new object inside the creation scope; false when the
    // object cannot be made after all (whoever refused it told the user).
    using ObjectInitializer = std::function<bool(UpdateSection& scope, const ObjectPointer& object)>;
    // Creates the registered effect name as an object on layer at frame,
    // after the objects it meets there and cut short before the next one;
    // it becomes the focus object. Unknown names throw "not found effect.".
    // An object its initializer refuses is taken off the layer again without
    // an undo step, and the result is empty.
    static ObjectPointer createObject(const std::wstring& name, std::int32_t layer, std::int32_t frame,
                                      const ObjectInitializer& initializer);
    // The object of the input effect that takes the file at (layer, frame),
    // the path handed to its input effect (item event 2) after the layer is
    // rebuilt: a file dropped on the timeline or the preview. Empty, with
    // nothing made, when no input effect takes the file, or when its input
    // refuses the file (a text file that cannot be read: the input says so).
    static ObjectPointer createObjectFromFile(const std::wstring& path, std::int32_t layer, std::int32_t frame);
    // Dropped files as objects at frame, path i on layer + i: an object
    // alias (".object") loaded, any other file through createObjectFromFile.
    // At the first file no input takes, posts "このファイルには対応していません"
    // and returns false; the objects of the paths before it stay. A file its
    // input refuses, like an alias that fails, makes nothing and the files
    // after it go on.
    static bool createObjectsFromFiles(const std::vector<std::wstring>& paths, std::int32_t layer, std::int32_t frame);
    // Proposes a scene named after the file, sized from it, and on OK puts
    // the file's input object at its frame 0.
    static void createSceneFromFile(const std::wstring& path);
    // Puts the selected objects (at least 2) into one new group.
    static void setGroup();
    // Takes every target out of its group.
    static void clearGroup();
    // A click on an object's enable or lock mark: with Ctrl on the control's
    // message and the object among the targets, every target; else the
    // object alone.
    static void toggleEnableObject(const ObjectPointer& object, bool enable, const Window::WindowMouse* control);
    static void toggleLockObject(const ObjectPointer& object, bool lock, const Window::WindowMouse* control);
    // A filter object's whole chain, else the object's first effect.
    static void setEnableObject(const std::vector<ObjectPointer>& objects, bool enable);
    // Every effect of every object.
    static void setLockObject(const std::vector<ObjectPointer>& objects, bool lock);
    // Gives item the movement settings, or every member of its group while
    // the group is linked.
    static void setMovementSettings(const ObjectPointer& object, Effect::EffectItemNumber& item,
                                    const std::vector<double>& settings);
    // Asks for the first movement setting ("設定値") and sets it.
    static void showMovementValueDialog(const ObjectPointer& object, Effect::EffectItemNumber& item);
    // Flips the group's link; linking gives item's movement to the other
    // members of item's group.
    static void toggleMovementGroup(const ObjectPointer& object, Effect::EffectItemNumberGroup& group,
                                    Effect::EffectItemNumber& item);
    // Lets every selected control below the selection's highest layer reach
    // down exactly to it.
    static void adjustLayerRange();
    // The switches of one effect panel's title row, each one undo step on
    // object (the shown object). enable stores disable = !enable; lock on an
    // input also locks the chain entry after it (its output).
    static void setEnableEffect(const ObjectPointer& object, const std::shared_ptr<Effect::EffectBase>& effect,
                                bool enable);
    static void setLockEffect(const ObjectPointer& object, const std::shared_ptr<Effect::EffectBase>& effect,
                              bool lock);
    // The object's clipping and camera-target flags exclude each other:
    // switching one on switches the other off.
    static void setEnableClippingObject(const ObjectPointer& object, bool enable);
    static void setEnableCameraObject(const ObjectPointer& object, bool enable);

    // ---- display aids (stored in the video worker's settings; no undo) ----
    static void setGridXY(bool enable);
    static void setCameraGrid(bool enable);
    static void setCameraFreeView(bool enable);
    static void setVisibleClippingObjectView(bool enable);
    // Logs the change, then the preview's hook stores "VisibleLevelMeter"
    // and lays the pane out again; without a hook the render service's
    // player takes the value.
    static void setVisibleLevelMeter(bool enable);
    using LevelMeterHook = std::function<void(bool enable)>;
    // Installs (or, with an empty function, removes) the preview's hook.
    static void setLevelMeterHook(LevelMeterHook hook);
    // The timeline's "TempoGrid" and "DisplayWaveform": logged, then handed
    // to the hook the timeline pane installs (it stores the flag and
    // repaints); without a pane they are only logged.
    static void setTempoGrid(bool enable);
    static void setWaveform(bool enable);
    enum class TimelineOption : std::int32_t { TempoGrid = 0, Waveform = 1 };
    using TimelineOptionHook = std::function<void(TimelineOption option, bool enable)>;
    // Installs (or, with an empty function, removes) the pane's hook.
    static void setTimelineOptionHook(TimelineOptionHook hook);

    // Stores [start, end] as the selected frame range of scene, runs redraw
    // (when given) and tells the frame range listeners (hub list 2) with
    // the new range; nothing when the range is already that.
    static void setFrameRange(Scene& scene, std::int32_t start, std::int32_t end,
                              const std::function<void()>& redraw = {});
    // Ends the selected frame range: setFrameRange with (-1, -1).
    static void clearFrameRange(Scene& scene, const std::function<void()>& redraw = {});

    // ---- object menus ----
    static void insertObjectEditMenu(EditService& edit, Window::BaseMenu& menu);
    static void insertObjectGroupMenu(EditService& edit, Window::BaseMenu& menu);

    // ---- sub-operations, inside an open scope ----
    // Each replaces object by pieces; the parts listed as going to the
    // clipboard are appended to clipboard. False when a split was refused
    // (the object is then unchanged).
    static bool cutObjectMiddle(UpdateSection& scope, const ObjectPointer& object, std::int32_t first,
                                std::int32_t after, ObjectBlock& clipboard);
    // Keeps [start, frame - 1]; [frame, end] goes to the clipboard.
    static bool cutObjectRight(UpdateSection& scope, const ObjectPointer& object, std::int32_t frame,
                               ObjectBlock& clipboard);
    // Keeps [frame, end]; [start, frame - 1] goes to the clipboard.
    static bool cutObjectLeft(UpdateSection& scope, const ObjectPointer& object, std::int32_t frame,
                              ObjectBlock& clipboard);
    // Keeps [first, after - 1]; both outer parts go to the clipboard.
    static bool trimObjectBoth(UpdateSection& scope, const ObjectPointer& object, std::int32_t first,
                               std::int32_t after, ObjectBlock& clipboard);
    // Rebuilds the layers, then closes on each layer the frames that the
    // clipboard's objects covered.
    static void closeCutGap(UpdateSection& scope, const ObjectBlock& clipboard);
    // Moves every object after a removed range left by the total length of
    // the removed ranges before it.
    static void removeLayerGap(UpdateSection& scope, LayerGapTable& table);

    // Takes object off the timeline (see above).
    static void markDeleted(UpdateSection& scope, Object& object);
    // Takes each object still on the timeline off it, with its delete undo
    // record in the scope's open group.
    static void deleteWithUndo(UpdateSection& scope, EditService& edit, const std::vector<ObjectPointer>& objects);

private:
    // Cuts object at the ascending frames into pieces; keep[i] says whether
    // piece i stays on the timeline, the others go to clipboard (when given).
    // joinSourceGroup puts the kept pieces into the object's group. The kept
    // pieces are returned in order; empty when a split was refused. object is
    // taken by value: it may be a slot of its layer, which the pieces grow.
    static std::vector<ObjectPointer> replaceByPieces(UpdateSection& scope, ObjectPointer object,
                                                      const std::vector<std::int32_t>& frames,
                                                      const std::vector<bool>& keep, ObjectBlock* clipboard,
                                                      bool joinSourceGroup);
};

} // namespace Edit
