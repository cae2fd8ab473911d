#pragma once

// The video render section: one frame of one scene turned into the ordered
// run of tasks on the video object worker ("RenderObjectWorkerVideo"). The
// walk runs on the thread that asked for the frame, from layer 0 to the last
// layer, and decides what is drawn, with which group, camera and time, and
// in which order; it draws nothing itself. The object worker runs the tasks
// strictly in queue order, which is what makes nested scenes, the camera's
// depth order and the clipping snapshot correct without further locks.
//
// Scopes kept during the walk:
// - groups: a stack of group controls, each covering the layers up to its
//   last layer; the innermost is the render object's group object;
// - a camera: objects under it are deferred, sorted by depth through the
//   camera's matrices, and queued between its opening and closing control
//   tasks; objects it does not place are queued after the closing task;
// - a time control: rewrites frame and time for the layers it covers (no
//   task of its own);
// - clipping: the clipping objects draw into a mask, the objects after them
//   into the frame, and a combine pass keeps their drawing only inside the
//   mask, the frame returning to the snapshot taken before outside it.
//
// A scene already being walked by the same worker (a scene that shows
// itself) logs "recursive scene. index=%d num=%d" and stays cleared.
//
// An object whose render fails on the object worker is logged ("object not
// drawn [effect] scene=%d layer=%d frame=%d" and the exception's text) and
// left out of the frame, like an input without a picture; the frame's other
// tasks and its callback go on. A frame the clear task cannot make (no
// memory for its texture) is logged ("frame of scene %d not made") and left
// empty, 0 x 0, so its objects draw nothing.

#include "render/RenderObject.h"
#include "render/RenderWorkerBase.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Anchor {
class AnchorList;
}
namespace Edit {
class Object;
class Scene;
} // namespace Edit
namespace Media {
class RenderBuffer;
class ResourceBuffer;
} // namespace Media
namespace Sync {
class Event;
}

namespace Render {

class RenderVideoWorker;
class ResourceCache;

class RenderWorkerBase::RenderSection {
public:
    // A control's target-layer count of 0 covers every following layer.
    static constexpr std::int32_t kAllFollowingLayers = 1000000;
    // Depth of a deferred camera object before the sort computes it.
    static constexpr float kUnsortedDepth = 1e9f;
    // Subtracted from the depth of semi-transparent and blended objects, so
    // they are drawn after every opaque one.
    static constexpr float kTranslucentDepthShift = 10000.0f;

    struct GroupScope {
        std::shared_ptr<Edit::Object> groupObject;
        // The last layer the group covers.
        std::int32_t lastLayer = 0;
    };

    struct CameraEntry {
        // The render object as the walk met the object (camera object set).
        RenderObject object;
        std::shared_ptr<Edit::Object> target;
        float depth = kUnsortedDepth;
    };

    struct ClippingScope {
        // Mask format, one sample; no mask means no open scope.
        std::shared_ptr<Media::RenderBuffer> mask;
        // The frame as it was before the first clipping object.
        std::shared_ptr<Media::ResourceBuffer> snapshot;
        // 0 while the first object after the clipping object has not fixed it.
        std::int32_t endLayer = 0;
    };

    struct TimeControlState {
        bool active = false;
        // 0: none.
        std::int32_t endLayer = 0;
        // What the section was asked for; a time control's end restores them.
        std::int32_t askedFrame = 0;
        double askedTime = 0.0;
    };

    // Walks the scene and queues every task of the frame; returns when the
    // walk is done, not when the tasks are. The caller holds the edit lock
    // shared until the object queue has drained. lastLayer limits the walk
    // (kAllLayers for the whole scene); nested marks a scene change's
    // previous frame, whose scene key is id + 1000000000. An exception from
    // a prepare step leaves the constructor with the key removed; tasks
    // already queued still run.
    RenderSection(RenderVideoWorker& worker, Edit::Scene& scene, std::int32_t frame, Media::RenderBuffer& frameBuffer,
                  ResourceCache* resourceCache, Anchor::AnchorList* anchorList, std::int32_t frameOffset,
                  std::int32_t lastLayer, bool nested);
    RenderSection(const RenderSection&) = delete;
    RenderSection& operator=(const RenderSection&) = delete;

    // The target-layer count of a control object, 1000000 for 0 (and for a
    // control without a layer-range item).
    static std::int32_t getRangeCount(const Edit::Object& object);

    // The combine pass of a clipping scope, on the object worker with the
    // GPU lock: the frame keeps what was drawn since the snapshot where the
    // mask covers it and returns to the snapshot elsewhere, linear in the
    // mask's alpha; then, in an edit preview (an anchor list) with
    // "VisibleClippingObject" on, the mask's coverage is tinted in the
    // premultiplied "ClippingObjectMask" colour.
    static void combineClipping(RenderVideoWorker& worker, const RenderObject& object, Media::RenderBuffer& mask,
                                Media::ResourceBuffer& snapshot);

private:
    void walk(std::int32_t lastLayer);
    void dispatchControl(const std::shared_ptr<Edit::Object>& object);
    void fixClippingEnd(const Edit::Object& object);
    void restoreAskedTime();

    // Makes object current in context, collects its chains, runs the chain's
    // prepare steps and queues the object task with a copy of context.
    // keepAlive is held by the task (the mask a clipping object draws into).
    void pushObjectTask(RenderObject& context, const std::shared_ptr<Edit::Object>& object,
                        std::shared_ptr<void> keepAlive = nullptr);
    // Prepares the control on this thread and queues its control task; opened
    // (when given) is set once the task has run, also when it failed.
    void pushControlTask(const std::shared_ptr<Edit::Object>& object, std::shared_ptr<Sync::Event> opened = nullptr);
    void endCameraScope();
    void pushClippingObject(const std::shared_ptr<Edit::Object>& object);
    void endClippingScope();
    void pushFinalTask();

    RenderVideoWorker& worker_;
    Edit::Scene& scene_;
    RenderObject object_;
    std::vector<GroupScope> groups_;
    std::vector<CameraEntry> cameraEntries_;
    // The last layer of the camera scope in force.
    std::int32_t cameraLastLayer_ = 0;
    // Set by the camera's opening control task: the depth sort waits for it,
    // so it reads this frame's camera and never a matrix being written.
    std::shared_ptr<Sync::Event> cameraOpened_;
    ClippingScope clipping_;
    TimeControlState timeControl_;
};

} // namespace Render
