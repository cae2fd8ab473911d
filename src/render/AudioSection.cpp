/*
 * Walks a scene's layers upwards from layer 0 and turns what it finds at one frame into audio
 * tasks. A single context, object_, is rewritten from layer to layer, and the task for an object
 * or control takes a copy of it, so the walk can go on while earlier tasks run. Time changes and
 * control preparation happen during the walk itself, because they affect the layers that follow.
 * The two public constructors share the private one and differ in the task sink, the thread
 * marking and the set of scene keys that guards against recursion.
 */
#include "render/AudioSection.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/object/GroupAudioControl.h"
#include "effect/object/TimeControl.h"
#include "media/AudioBuffer.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderSection.h"
#include "system/Log.h"

#include <string_view>
#include <utility>

namespace Render {

namespace {

namespace EffectType = Effect::EffectType;
namespace EffectMedia = Effect::EffectMedia;

// How deep this thread is in walks on its own thread.
thread_local std::int32_t walksOnThisThread = 0;

bool isAudioEffect(const Effect::EffectBase& effect)
{
    return effect.media == EffectMedia::Audio || effect.media == EffectMedia::VideoAudio;
}

bool isNamed(const Effect::EffectBase& effect, std::wstring_view name)
{
    return std::wstring_view(effect.name) == name;
}

} // namespace

RenderWorkerBase::AudioSection::AudioSection(RenderAudioWorker& worker, Edit::Scene& scene, std::int32_t frame,
                                             Media::AudioBuffer& block)
    : AudioSection([&worker](std::function<void()> task) { worker.pushObjectTask(std::move(task)); }, false,
                   worker.getRenderingScenes(), scene, frame, block)
{
}

// This sink calls the task inside the push, so the block is already allocated and cleared when the
// walk reaches the first layer.
RenderWorkerBase::AudioSection::AudioSection(std::unordered_set<std::int32_t>& renderingScenes, Edit::Scene& scene,
                                             std::int32_t frame, Media::AudioBuffer& block)
    : AudioSection([](std::function<void()> task) { task(); }, true, renderingScenes, scene, frame, block)
{
}

RenderWorkerBase::AudioSection::AudioSection(TaskSink pushTask, bool onThisThread,
                                             std::unordered_set<std::int32_t>& renderingScenes, Edit::Scene& scene,
                                             std::int32_t frame, Media::AudioBuffer& block)
    : pushTask_(std::move(pushTask)), renderingScenes_(renderingScenes), scene_(scene), askedFrame_(frame)
{
    // Held until the constructor body ends, also by an early return or an exception, so the
    // thread's count cannot stay raised.
    const ThisThreadWalk counted(onThisThread);
    object_.scene = &scene;
    object_.layerIndex = 0;
    object_.frame = frame;
    object_.setTime(static_cast<double>(frame));
    object_.frameOffset = 0;
    object_.leftGain = 1.0f;
    object_.rightGain = 1.0f;
    object_.target = &block;
    // The probe is a throwaway context with just the scene, frame and audio rate filled in. The
    // range computed from it replaces the whole sampleRange of object_, which is why objectOffset
    // is set afterwards.
    object_.sampleRange = getFrameSampleRange([&] {
        AudioRenderObject probe;
        probe.scene = &scene;
        probe.frame = frame;
        probe.sampleRange.audioRate = scene.audioRate;
        return probe;
    }());
    object_.sampleRange.objectOffset = 0;

    // The block takes the frame's length and starts silent; queued first, so
    // every object task of the frame mixes into a cleared block.
    Media::AudioBuffer* target = &block;
    // The clamp comes before the unsigned cast: a count of -1 would otherwise ask for 4294967295
    // samples.
    const auto count = static_cast<std::uint32_t>(std::max(object_.sampleRange.count, 0));
    pushTask_([target, count] {
        target->allocate(count, 2);
        target->clear();
    });

    // The scene id alone: audio has no scene change's previous frame.
    const std::int32_t key = scene.getId();
    // The guard comes after the clear task has been queued, so the early return for a scene
    // already in the set still leaves a silent block of the right length.
    RenderingSceneGuard guard(renderingScenes_, key);
    if (!guard.isInserted()) {
        System::Log::warn("Render::RenderWorkerBase::AudioSection::AudioSection", "recursive scene. index=%d num=%d",
                          key, static_cast<int>(renderingScenes_.size()));
        return;
    }
    walk();
}

RenderWorkerBase::AudioSection::ThisThreadWalk::ThisThreadWalk(bool counted) : counted_(counted)
{
    // A count rather than a flag, so that walks can nest: when an inner one ends the count goes
    // from 2 to 1 and the thread still reads as walking.
    if (counted_)
        ++walksOnThisThread;
}

RenderWorkerBase::AudioSection::ThisThreadWalk::~ThisThreadWalk()
{
    if (counted_)
        --walksOnThisThread;
}

bool RenderWorkerBase::AudioSection::isWalkingOnThisThread()
{
    return walksOnThisThread > 0;
}

// Undoes a time control by computing frame, time and window start again from the asked frame. The
// sample count is left as it is.
void RenderWorkerBase::AudioSection::restoreAskedTime()
{
    object_.frame = askedFrame_;
    object_.setTime(static_cast<double>(askedFrame_));
    object_.sampleRange.start =
        frameToSample(object_.sampleRange.audioRate, askedFrame_, scene_.getVideoRate(), scene_.getVideoScale());
}

void RenderWorkerBase::AudioSection::walk()
{
    const std::int32_t lastLayer = scene_.getLastUsedLayer();
    const AbandonSignal* abandon = AbandonSignal::current();
    for (std::int32_t layer = 0; layer <= lastLayer; ++layer) {
        // An abandoned frame queues nothing more.
        if (abandon && abandon->isSet())
            break;
        // Hidden layers, empty frames, switched-off and video-only objects
        // are passed: findActiveObject for audio drops all of them.
        const std::shared_ptr<Edit::Object>& found = scene_.findActiveObject(layer, object_.frame, EffectMedia::Audio);
        // The first effect decides what kind of object this is, so the list must not be empty
        // before front() is read.
        if (!found || found->effects.empty() || !isAudioEffect(*found->effects.front()))
            continue;
        // The layer's list may change under nested renders; the walk keeps
        // its own reference.
        const std::shared_ptr<Edit::Object> object = found;
        object_.layerIndex = layer;

        // An end layer of 0 means no end, and the control then holds for the rest of the walk.
        // With an end layer of 5, an object on layer 5 is still covered.
        if (timeControlActive_ && timeControlEndLayer_ != 0 && timeControlEndLayer_ < layer) {
            restoreAskedTime();
            timeControlActive_ = false;
            timeControlEndLayer_ = 0;
        }

        bool popped = false;
        // Just the innermost scope is tested. With an outer group ending at layer 9 and an inner
        // one at 4, layer 5 pops the inner and makes the outer current again.
        while (!groups_.empty() && groups_.back().lastLayer < layer) {
            groups_.pop_back();
            popped = true;
        }
        if (!groups_.empty())
            object_.audioGroupObject = groups_.back().groupObject;
        else if (popped)
            object_.audioGroupObject.reset();

        Effect::EffectBase& first = *object->effects.front();
        if (first.type == EffectType::Control) {
            // Only the controls that act on the layers below have a layer
            // range to ask for.
            auto coveredLast = [&] { return object->layerIndex + RenderSection::getRangeCount(*object); };
            if (isNamed(first, Effect::GroupAudioControl::kName)) {
                // The enclosing layer is stored before this object becomes the current group.
                // collectGroupChainOf follows these numbers outwards and stops at -1, which marks
                // a group with none around it.
                if (auto* group = dynamic_cast<Effect::GroupAudioControl*>(&first))
                    group->enclosingGroupLayer = object_.audioGroupObject ? object_.audioGroupObject->layerIndex : -1;
                // Queued before audioGroupObject changes, so the control's own task sees the group
                // around it and not itself.
                pushAudioControlTask(object);
                object_.audioGroupObject = object;
                groups_.push_back({object, coveredLast()});
            } else if (isNamed(first, Effect::TimeControl::kName)) {
                // Time controls do not stack: the second one starts from the
                // asked frame, not from the first one's.
                if (timeControlActive_)
                    restoreAskedTime();
                object_.setCurrentObject(object.get());
                if (auto* timeControl = dynamic_cast<Effect::TimeControl*>(&first)) {
                    timeControl->prepareAudio(object_);
                } else {
                    // A control of another class under this name works on a slot context. The
                    // values from before the call go to takeTimeFrom together with the context, so
                    // that the time can be carried back to object_.
                    RenderObject context = object_.makeSlotContext();
                    const std::int32_t frameBefore = context.frame;
                    const double timeBefore = context.time;
                    const std::int32_t stateBefore = context.timeState;
                    first.prepareAudio(context);
                    object_.takeTimeFrom(context, frameBefore, timeBefore, stateBefore);
                }
                timeControlActive_ = true;
                timeControlEndLayer_ = object->layerRange ? coveredLast() : object->layerIndex;
            } else {
                pushAudioControlTask(object);
            }
        } else if (first.type == EffectType::Input && object->effects.size() > 1 &&
                   isAudioEffect(*object->effects[1])) {
            pushAudioObjectTask(object);
        }
        // Filter objects join the chains of the objects above them; output
        // objects make no sound of their own.
    }
}

// Splits a control in two. prepareAudio runs now, on the walking thread, since the time it leaves
// in the context is taken over for the following layers; controlAudio runs later as a task, in
// order with the objects' tasks.
void RenderWorkerBase::AudioSection::pushAudioControlTask(const std::shared_ptr<Edit::Object>& object)
{
    object_.setCurrentObject(object.get());
    // Samples from the object's start to the start of the window: a window at sample 96000 and an
    // object starting at 48000 give 48000.
    object_.sampleRange.objectOffset =
        object_.sampleRange.start -
        frameToSample(object_.sampleRange.audioRate, object->start, scene_.getVideoRate(), scene_.getVideoScale());
    const std::shared_ptr<Effect::EffectBase> control = object->effects.front();
    {
        RenderObject context = object_.makeSlotContext();
        const std::int32_t frameBefore = context.frame;
        const double timeBefore = context.time;
        const std::int32_t stateBefore = context.timeState;
        control->prepareAudio(context);
        object_.takeTimeFrom(context, frameBefore, timeBefore, stateBefore);
    }
    // The context is copied after the preparation, so later layers cannot change what the task
    // sees. Capturing object as well keeps it alive, since setCurrentObject was given a bare
    // pointer.
    pushTask_([copy = object_, object, control]() mutable {
        RenderObject context = copy.makeSlotContext();
        control->controlAudio(context);
    });
}

void RenderWorkerBase::AudioSection::pushAudioObjectTask(const std::shared_ptr<Edit::Object>& object)
{
    object_.setCurrentObject(object.get());
    object_.sampleRange.objectOffset =
        object_.sampleRange.start -
        frameToSample(object_.sampleRange.audioRate, object->start, scene_.getVideoRate(), scene_.getVideoScale());
    // The chains and the time hook belong to the walk and must come before the copy below, which
    // freezes their results for the task.
    object_.collectObjectChain();
    object_.collectGroupChain();
    object_.callAudioTimeHook();
    pushTask_([copy = object_]() mutable { copy.renderObject(); });
    ++soundingCount_;
    // The copy in the task has its chain already; clearing it here keeps this object's filters
    // from reaching the next one.
    object_.objectChain.reset();
}

} // namespace Render
