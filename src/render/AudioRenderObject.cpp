/*
 * Works out a frame's window in whole samples and runs an object's audio effects over it.
 * renderObject() takes a block from the object's first effect, sends it through the filters of the
 * chain and mixes the result into the target. The chain must be collected beforehand, objects
 * before groups; without one, nothing is filtered or output. Effects get a throwaway copy of this
 * record's base, so what they change there is lost unless takeTimeFrom() brings it back.
 */
#include "render/AudioRenderObject.h"

#include "render/GroupChain.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/object/GroupAudioControl.h"
#include "media/AudioBuffer.h"

#include <algorithm>
#include <string_view>

namespace Render {

namespace {

using Effect::EffectBase;
namespace EffectType = Effect::EffectType;
namespace EffectMedia = Effect::EffectMedia;

bool carriesAudio(const EffectBase& effect)
{
    return effect.media == EffectMedia::Audio || effect.media == EffectMedia::VideoAudio;
}

// Looks at the first effect only; the cast gives null when that is some other effect.
const Effect::GroupAudioControl* groupAudioControlOf(const Edit::Object* object)
{
    if (!object || object->effects.empty())
        return nullptr;
    return dynamic_cast<const Effect::GroupAudioControl*>(object->effects.front().get());
}

// A parent of the audio group walk counts when its layer is shown, it is
// enabled, it sounds, and its first effect is the audio group control.
bool isEnclosingAudioGroup(const Edit::Scene& scene, const Edit::Object& object, std::int32_t layer)
{
    if (scene.isLayerHidden(layer) || object.effects.empty())
        return false;
    const EffectBase& first = *object.effects.front();
    if (first.disable || !carriesAudio(first))
        return false;
    return std::wstring_view(first.name) == Effect::GroupAudioControl::kName;
}

// Rounds num ÷ den half away from zero; den > 0.
std::int64_t divideRounded(__int128 num, __int128 den)
{
    // Integer division drops the fraction, so rounding is done on the magnitude and the sign put
    // back last. For -5 ÷ 2 the quotient is 2 with remainder 1; twice 1 reaches 2, so it becomes 3
    // and the result -3.
    const __int128 magnitude = num < 0 ? -num : num;
    __int128 quotient = magnitude / den;
    // A remainder of exactly half the divisor rounds away from zero.
    if (2 * (magnitude % den) >= den)
        ++quotient;
    return static_cast<std::int64_t>(num < 0 ? -quotient : quotient);
}

} // namespace

std::int64_t frameToSample(std::int32_t audioRate, std::int64_t frame, std::int32_t rate, std::int32_t scale)
{
    if (rate == 0)
        return 0;
    // Three factors of up to 32 bits each can overflow 64 bits, so the product is formed in 128.
    __int128 num = static_cast<__int128>(audioRate) * frame * scale;
    __int128 den = rate;
    // divideRounded needs a positive divisor, so a negative rate hands its sign to the numerator.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    return divideRounded(num, den);
}

SampleRange getFrameSampleRange(const AudioRenderObject& object)
{
    SampleRange range;
    const std::int32_t audioRate = object.sampleRange.audioRate;
    range.audioRate = audioRate;
    if (!object.scene)
        return range;
    const std::int32_t rate = object.scene->getVideoRate();
    const std::int32_t scale = object.scene->getVideoScale();
    range.start = frameToSample(audioRate, object.frame, rate, scale);
    // The count is the distance between two rounded starts, not a rounded length, so neighbouring
    // windows meet without gap or overlap. At 44100 Hz and 30000 ÷ 1001 frames per second, frames
    // 0, 1 and 2 start at samples 0, 1471 and 2943, giving counts of 1471 and then 1472.
    range.count =
        static_cast<std::int32_t>(frameToSample(audioRate, std::int64_t{object.frame} + 1, rate, scale) - range.start);
    // Without a current object the offset is counted from the scene's start. With the numbers
    // above, an object starting at frame 1 has offset 1472 in frame 2.
    const std::int64_t objectStart = object.object ? frameToSample(audioRate, object.object->start, rate, scale) : 0;
    range.objectOffset = range.start - objectStart;
    return range;
}

RenderObject AudioRenderObject::makeSlotContext()
{
    RenderObject context;
    // Copies the shared base part only; the context's own fields keep their defaults.
    static_cast<RenderObjectBase&>(context) = *this;
    context.audioObject = this;
    return context;
}

void AudioRenderObject::takeTimeFrom(const RenderObject& context, std::int32_t frameBefore, double timeBefore,
                                     std::int32_t timeStateBefore)
{
    // Only values that differ from those before the call are taken over. Time and its state travel
    // as a pair: a change in either copies both.
    if (context.frame != frameBefore)
        frame = context.frame;
    if (context.time != timeBefore || context.timeState != timeStateBefore) {
        time = context.time;
        timeState = context.timeState;
    }
}

void AudioRenderObject::collectObjectChain()
{
    // Borrows the video-side collector through a temporary context, from which only the chain is
    // kept.
    RenderObject context;
    static_cast<RenderObjectBase&>(context) = *this;
    context.collectObjectChain(EffectMedia::Audio);
    objectChain = std::move(context.objectChain);
}

void AudioRenderObject::collectGroupChain()
{
    collectGroupChainOf(objectChain, audioGroupObject, scene, frame, groupAudioControlOf, isEnclosingAudioGroup);
}

template <typename Visit>
void AudioRenderObject::walkChain(Visit visit)
{
    if (!objectChain)
        return;
    // Held here too: a walker may replace the record's chain.
    const std::shared_ptr<ObjectChain> chain = objectChain;
    // Declared after chain, so on leaving it runs first, while the chain still keeps its objects
    // alive.
    struct Restore {
        AudioRenderObject& self;
        Edit::Object* remembered;
        ~Restore()
        {
            if (self.object != remembered)
                self.setCurrentObject(remembered);
        }
    } restore{*this, object};
    for (const auto& member : *chain) {
        if (member.get() != object)
            setCurrentObject(member.get());
        if (!visit(*member))
            break;
    }
}

void AudioRenderObject::callAudioTimeHook()
{
    walkChain([this](Edit::Object& member) {
        for (const auto& effect : member.effects) {
            // Unlike in applyAudioFilters(), the effect's media is not checked here.
            if ((effect->type != EffectType::Input && effect->type != EffectType::Filter) || effect->disable)
                continue;
            // The context is made anew for each effect, so a frame or time rewritten by one effect
            // is already in what the next one sees.
            RenderObject context = makeSlotContext();
            const std::int32_t frameBefore = context.frame;
            const double timeBefore = context.time;
            const std::int32_t timeStateBefore = context.timeState;
            effect->prepareAudio(context);
            takeTimeFrom(context, frameBefore, timeBefore, timeStateBefore);
        }
        return true;
    });
}

std::unique_ptr<Media::AudioBuffer> AudioRenderObject::applyAudioFilters(std::unique_ptr<Media::AudioBuffer> block)
{
    if (!block || block->samples == 0)
        return block;
    walkChain([&](Edit::Object& member) {
        for (const auto& effect : member.effects) {
            if (effect->type != EffectType::Filter || !carriesAudio(*effect) || effect->disable)
                continue;
            RenderObject context = makeSlotContext();
            // The effect takes ownership of the block and its result replaces it. Returning false
            // below ends the walk over the remaining objects too, not just this one's effects.
            block = effect->filterAudio(context, std::move(block));
            if (!block || block->samples == 0)
                return false;
        }
        return true;
    });
    return block;
}

void AudioRenderObject::outputAudio(Media::AudioBuffer* block)
{
    if (!block || block->samples == 0 || !objectChain || objectChain->empty() || !target)
        return;
    Edit::Object* const remembered = object;
    struct Restore {
        AudioRenderObject& self;
        Edit::Object* remembered;
        ~Restore()
        {
            if (self.object != remembered)
                self.setCurrentObject(remembered);
        }
    } restore{*this, remembered};
    // The output effect comes from the chain's first object, even when filters of later objects
    // shaped the block.
    Edit::Object* base = (*objectChain)[0].get();
    if (base != object)
        setCurrentObject(base);
    // An object with a single effect has no output effect, so its block is dropped silently.
    if (base->effects.size() < 2)
        return;
    RenderObject context = makeSlotContext();
    base->effects[1]->outputAudio(context, *target, block);
}

void AudioRenderObject::renderObject()
{
    if (!object || object->effects.empty())
        return;
    RenderObject context = makeSlotContext();
    // Input comes from the current object, not from the chain. An empty block ends the task before
    // any filter or output runs.
    std::unique_ptr<Media::AudioBuffer> block = object->effects.front()->inputAudio(context);
    if (!block || block->samples == 0)
        return;
    block = applyAudioFilters(std::move(block));
    outputAudio(block.get());
}

} // namespace Render
