/*
 * Draws the change from the picture before an object's start to the picture now in the frame
 * buffer. prepareVideo has the earlier picture rendered into the object, then controlVideo copies
 * it, gathers the item values into SceneChangeParams and lets runTransition choose between a
 * function of the table and a mask wipe. On entry to a transition the frame buffer holds the after
 * picture, so a function that clears or overwrites the frame has to take a copy of it first. The
 * passes that need constants share one block, which is filled and uploaded ahead of the draw that
 * reads it.
 */
#include "effect/object/SceneChange.h"

#include "edit/Object.h"
#include "edit/UpdateSection.h"
#include "effect/EffectShader.h"
#include "effect/filter/BlurFilter.h"
#include "effect/filter/BokashiFilter.h"
#include "effect/registry/EffectService.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "platform/GpuTexture.h"
#include "render/RenderObject.h"
#include "render/RenderVideoWorker.h"
#include "resource/ResourceService.h"
#include "system/Exception.h"
#include "system/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

namespace Effect {

// The transitions of the table and their helpers.
namespace sceneChangeTransitions {

Shader::ShaderList& shaders()
{
    return Resource::ResourceService::Get().shaderList;
}

// The entry is a position in the service's blend list, so reordering that list would change the
// look of the transitions.
const Media::BlendState* blendState(std::size_t entry)
{
    return Resource::ResourceService::Get().blendStateList[entry].createResource();
}

// Replaces the frame's content from its top left corner, without blending. The area is measured by
// the frame, not by the source. The reversed transitions use it to lay before down as the
// background.
void copyInto(Media::RenderBuffer& frame, const Media::ResourceBuffer& source)
{
    frame.texture->copyFrom(*source.texture, 0, 0, static_cast<int>(frame.width), static_cast<int>(frame.height), 0, 0);
}

void clearFrame(Media::RenderBuffer& frame, float r, float g, float b, float a)
{
    frame.texture->clear(r, g, b, a);
}

// The three words of a transition pass, written into the shared 16-byte
// constant block; the fourth word stays 0.
Shader::ShaderList& setWords(std::uint32_t word0, std::uint32_t word1, std::uint32_t word2)
{
    // The block is shared, so the words hold only until the next call. A function that draws
    // twice, such as push, has to set and upload them again ahead of its second draw.
    Shader::ShaderList& list = shaders();
    list.constants.words[0] = word0;
    list.constants.words[1] = word1;
    list.constants.words[2] = word2;
    list.constants.words[3] = 0;
    list.uploadConstants();
    return list;
}

// Keeps the bit pattern of a negative number: -5 becomes 0xFFFFFFFB, which reads as -5 again when
// taken as a signed int.
std::uint32_t word(std::int32_t value)
{
    return static_cast<std::uint32_t>(value);
}
// Copies the bits instead of converting the value: 0.5 becomes 0x3F000000, where a cast would give
// 0. memcpy is used because reading a float through an integer pointer is undefined.
std::uint32_t word(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Draws source over the frame with the offset shader moved by (x, y).
void drawOffset(SceneChange::SceneChangeParams& params, const Media::ResourceBuffer& source, std::int32_t x,
                std::int32_t y)
{
    Shader::ShaderList& list = setWords(word(x), word(y), 0);
    params.resource->offsetShader.drawResourceToRender(*params.frameBuffer, source, list.constantBuffer, nullptr);
}

// The slice limit: at most half the frame height of slices or lines.
std::int32_t sliceCount(const SceneChange::SceneChangeParams& params)
{
    // A height of 1080 allows 540, so a divide of 1000 becomes 540 and a divide of 0 becomes 1.
    // The outer max matters for a frame one pixel high, whose limit would be 0.
    const std::int32_t limit = static_cast<std::int32_t>(params.frameBuffer->height / 2);
    const std::int32_t n = std::max(params.divide, 1);
    return std::max(n <= limit ? n : limit, 1);
}

// The frame still holds after, and before is drawn over it with its share shrinking as progress
// grows: at 0.25 the mix is three quarters before and one quarter after.
void crossFade(SceneChange::SceneChangeParams& params, SceneChange::SceneChangeDefine&)
{
    const float p = params.progress;
    const float factor[4] = {p, p, p, p};
    shaders().copyShader.drawResourceToRenderWithFactor(*params.frameBuffer, *params.before, factor, blendState(21));
}

// Before fades to the colour over the first half, the colour to after over
// the second; the middle frame is the plain colour.
void fadeThrough(SceneChange::SceneChangeParams& params, float level)
{
    const float p = params.progress;
    // The factor is the share of what the frame already holds. In this half that is the plain
    // colour, so progress 0.25 gives f = 0.5, an even mix of before and colour.
    if (2.0f * p < 1.0f) {
        clearFrame(*params.frameBuffer, level, level, level, 1.0f);
        const float f = 2.0f * p;
        const float factor[4] = {f, f, f, f};
        shaders().copyShader.drawResourceToRenderWithFactor(*params.frameBuffer, *params.before, factor,
                                                            blendState(21));
    } else {
        // The frame must keep after in this half, so the colour is written into the before
        // picture, which is no longer needed. Progress 0.5 gives f = 0, the plain colour, and
        // progress 1 gives f = 1, after alone.
        params.before->texture->clear(level, level, level, 1.0f);
        const float f = 2.0f * p - 1.0f;
        const float factor[4] = {f, f, f, f};
        shaders().copyShader.drawResourceToRenderWithFactor(*params.frameBuffer, *params.before, factor,
                                                            blendState(21));
    }
}

void slice(SceneChange::SceneChangeParams& params, SceneChange::SceneChangeDefine&)
{
    // Reversing runs the movement backwards: at progress 0.25, q is 0.75, so the moving picture
    // starts fully displaced and slides home.
    const float q = params.reverse ? 1.0f - params.progress : params.progress;
    const std::int32_t n = sliceCount(params);
    const std::int32_t off = static_cast<std::int32_t>(std::trunc(static_cast<float>(params.frameBuffer->width) * q));
    Shader::ShaderList& list = setWords(word(params.vertical ? 0 : off), word(params.vertical ? off : 0), word(n));
    if (!params.reverse) {
        // No copy is needed in this direction, since the frame already holds after and before is
        // drawn straight over it.
        params.resource->sliceShader.drawResourceToRender(*params.frameBuffer, *params.before, list.constantBuffer,
                                                          nullptr);
        return;
    }
    // Reversed, after slides in over before.
    auto after = params.frameBuffer->createResourceBuffer(true);
    // The copy of after above has to be taken before this line, which overwrites it in the frame.
    copyInto(*params.frameBuffer, *params.before);
    params.resource->sliceShader.drawResourceToRender(*params.frameBuffer, *after, list.constantBuffer, nullptr);
}

void randomLine(SceneChange::SceneChangeParams& params, SceneChange::SceneChangeDefine&)
{
    const std::int32_t n = sliceCount(params);
    // The progress goes in as float bits, unlike the integer words of slice. The line count sits
    // in the second or the third word according to the direction, and the other one is 0.
    Shader::ShaderList& list =
        setWords(word(params.progress), word(params.vertical ? n : 0), word(params.vertical ? 0 : n));
    auto& permutation = Resource::ResourceService::Get().permutationTexture.get();
    // drawResource2ToRender is given no constant buffer, so the block is bound to the pixel stage
    // by hand ahead of the draw.
    Media::Direct3DService::current()->context->setConstantBuffer(Platform::GpuShaderStage::Pixel, 0,
                                                                  list.constantBuffer.buffer.get());
    params.resource->randomLineShader.drawResource2ToRender(*params.frameBuffer, *params.before, *permutation, nullptr);
}

// Moves one picture in a straight line at the given angle: before leaves and uncovers after, or,
// reversed, after comes in over before. The full move is worked out first and then scaled by q.
void slide(SceneChange::SceneChangeParams& params, SceneChange::SceneChangeDefine&)
{
    const double q = params.reverse ? 1.0 - params.progress : params.progress;
    const double a = params.angle * std::numbers::pi / 180.0;
    const double w = params.frameBuffer->width;
    const double h = params.frameBuffer->height;
    double vx;
    double vy;
    // The shortest move in direction a that takes the picture out of the
    // frame.
    if (std::abs(h * std::cos(a)) > std::abs(w * std::sin(a))) {
        // The picture leaves through a side edge here, so the horizontal move is the full width
        // and the vertical one follows from the angle. The divisor cannot be 0, because the
        // condition requires the cosine to be nonzero.
        vy = w * std::sin(a) / std::abs(std::cos(a));
        vx = w;
        if (std::cos(a) <= 0) {
            vx = -vx;
        }
    } else {
        // The picture leaves through the top or bottom edge. In a frame of 1920 × 1080, 45 degrees
        // comes here and gives a move of 1080 both ways. The sine cannot be 0, as the other branch
        // would have been taken.
        vx = h * std::cos(a) / std::abs(std::sin(a));
        vy = h;
        if (std::sin(a) <= 0) {
            vy = -vy;
        }
    }
    const auto x = static_cast<std::int32_t>(std::lround(vx * q));
    const auto y = static_cast<std::int32_t>(std::lround(vy * q));
    if (!params.reverse) {
        drawOffset(params, *params.before, x, y);
        return;
    }
    auto after = params.frameBuffer->createResourceBuffer(true);
    copyInto(*params.frameBuffer, *params.before);
    drawOffset(params, *after, x, y);
}

// Both pictures travel together, one frame length apart, so after seems to push before out. At
// progress 0.25 in a frame 1920 wide, before stands at 480 and after at -1440. Reversing flips the
// direction of travel and keeps the roles of the pictures.
void push(SceneChange::SceneChangeParams& params, SceneChange::SceneChangeDefine&)
{
    double dx = params.vertical ? 0.0 : params.frameBuffer->width;
    double dy = params.vertical ? -static_cast<double>(params.frameBuffer->height) : 0.0;
    if (params.reverse) {
        dx = -dx;
        dy = -dy;
    }
    const double p = params.progress;
    auto after = params.frameBuffer->createResourceBuffer(true);
    clearFrame(*params.frameBuffer, 0, 0, 0, 0);
    drawOffset(params, *params.before, static_cast<std::int32_t>(std::lround(dx * p)),
               static_cast<std::int32_t>(std::lround(dy * p)));
    drawOffset(params, *after, static_cast<std::int32_t>(std::lround(dx * (p - 1))),
               static_cast<std::int32_t>(std::lround(dy * (p - 1))));
}

OutputView viewOf(const SceneChange::SceneChangeParams& params)
{
    OutputView view;
    view.frameBuffer = params.frameBuffer;
    return view;
}

// The pictures circle each other on half a turn: before goes from depth 0 to 1024 while after
// comes from 1024 to 0, and they swing out to opposite sides. Halfway both are at depth 512 and
// each is a third of the frame length off centre, so they change order while furthest apart
// sideways.
void swap(SceneChange::SceneChangeParams& params, SceneChange::SceneChangeDefine&)
{
    const double t = params.progress * std::numbers::pi;
    const double s = std::sin(t);
    const double c = std::cos(t);
    double length;
    double ux;
    double uy;
    if (params.vertical) {
        length = params.frameBuffer->height;
        ux = 0;
        uy = params.reverse ? -s : s;
    } else {
        length = params.frameBuffer->width;
        ux = params.reverse ? s : -s;
        uy = 0;
    }
    OutputView afterView = viewOf(params);
    afterView.positionX = static_cast<float>(-ux * length * 0.33);
    afterView.positionY = static_cast<float>(-uy * length * 0.33);
    afterView.positionZ = static_cast<float>((c + 1) * 1024 * 0.5);
    OutputView beforeView = viewOf(params);
    beforeView.positionX = static_cast<float>(ux * length * 0.33);
    beforeView.positionY = static_cast<float>(uy * length * 0.33);
    beforeView.positionZ = static_cast<float>((1 - c) * 1024 * 0.5);
    // after is copied out of the frame before the clear, which would otherwise wipe it.
    auto after = params.frameBuffer->createResourceBuffer(true);
    clearFrame(*params.frameBuffer, 0, 0, 0, 0);
    // The picture further back is drawn first.
    if (params.progress < 0.5f) {
        params.effect->drawWithView(afterView, *params.frameBuffer, *after, false);
        params.effect->drawWithView(beforeView, *params.frameBuffer, *params.before, false);
    } else {
        params.effect->drawWithView(beforeView, *params.frameBuffer, *params.before, false);
        params.effect->drawWithView(afterView, *params.frameBuffer, *after, false);
    }
}

// The picture flies away while making one full turn and fading. Depth and fade follow the square
// of q, so it leaves slowly at first: at q = 0.5 it is at depth 2048, turned by 180 degrees and at
// alpha 0.75. Reversed, after arrives along the same path on top of before.
void shrinkRotate(SceneChange::SceneChangeParams& params, SceneChange::SceneChangeDefine&)
{
    const float q = params.reverse ? 1.0f - params.progress : params.progress;
    OutputView view = viewOf(params);
    view.positionZ = q * q * 8192.0f;
    view.rotationZ = q * 360.0f;
    view.alpha = 1.0f - q * q;
    if (!params.reverse) {
        params.effect->drawWithView(view, *params.frameBuffer, *params.before, true);
        return;
    }
    auto after = params.frameBuffer->createResourceBuffer(true);
    copyInto(*params.frameBuffer, *params.before);
    params.effect->drawWithView(view, *params.frameBuffer, *after, true);
}

// Turns the frame like a card with before on one side and after on the other. The picture is
// exchanged at 90 degrees, where it stands edge-on and the change cannot be seen.
void rotate(SceneChange::SceneChangeParams& params, SceneChange::SceneChangeDefine&)
{
    auto after = params.frameBuffer->createResourceBuffer(true);
    clearFrame(*params.frameBuffer, 0, 0, 0, 0);
    float r = params.progress * 180.0f;
    if (params.reverse)
        r = -r;
    const bool first = params.progress < 0.5f;
    // Half a turn is added so that after is not seen mirrored from behind: progress 0.75 gives 135
    // + 180 = 315 degrees, and the end gives 360, facing front. Reversed, the angle goes from 90
    // down to 0.
    if (!first)
        r += 180.0f;
    OutputView view = viewOf(params);
    (params.vertical ? view.rotationX : view.rotationY) = r;
    params.effect->drawWithView(view, *params.frameBuffer, first ? *params.before : *after, true);
}

// Shows the two pictures as neighbouring faces of a cube whose edge is the frame length along the
// turn. Their angles stay 90 degrees apart: at progress 0.25, before is at 22.5 and after at
// -67.5.
void cubeRotate(SceneChange::SceneChangeParams& params, SceneChange::SceneChangeDefine&)
{
    auto after = params.frameBuffer->createResourceBuffer(true);
    clearFrame(*params.frameBuffer, 0, 0, 0, 0);
    const float length = static_cast<float>(params.vertical ? params.frameBuffer->height : params.frameBuffer->width);
    const float u = params.reverse ? -90.0f : 90.0f;
    const float p = params.progress;
    // The picture turns about the cube's middle.
    auto viewAt = [&](float angle) {
        OutputView view = viewOf(params);
        view.positionZ = length / 2;
        view.centerZ = length / 2;
        (params.vertical ? view.rotationX : view.rotationY) = angle;
        return view;
    };
    // The face turned further away is drawn first, so that the one nearer the front covers it.
    if (p < 0.5f) {
        params.effect->drawWithView(viewAt((p - 1) * u), *params.frameBuffer, *after, true);
        params.effect->drawWithView(viewAt(p * u), *params.frameBuffer, *params.before, true);
    } else {
        params.effect->drawWithView(viewAt(p * u), *params.frameBuffer, *params.before, true);
        params.effect->drawWithView(viewAt((p - 1) * u), *params.frameBuffer, *after, true);
    }
}

// Climbs evenly from 0 to 1 at the middle of the transition and falls back to 0: progress 0.25 and
// 0.75 both give 0.5. The blur transitions take their strength from it.
float rise(float p)
{
    return 1.0f - std::abs(2.0f * p - 1.0f);
}

void radialBlur(SceneChange::SceneChangeParams& params, SceneChange::SceneChangeDefine&)
{
    BlurFilter* filter = EffectService::getDefaultEffect<BlurFilter>();
    const float amount = rise(params.progress) * 80.0f;
    float centerX = 0.0f;
    float centerY = 0.0f;
    std::unique_ptr<Media::ResourceBuffer> result;
    // The picture is exchanged at progress 0.5, where the blur is at its strongest and hides the
    // cut.
    if (params.progress < 0.5f) {
        result = filter->drawRadialBlur(*params.before, centerX, centerY, amount, 0.0f, 0.0f, true);
    } else {
        auto after = params.frameBuffer->createResourceBuffer(true);
        result = filter->drawRadialBlur(*after, centerX, centerY, amount, 0.0f, 0.0f, true);
    }
    if (result)
        copyInto(*params.frameBuffer, *result);
}

void blurThrough(SceneChange::SceneChangeParams& params, SceneChange::SceneChangeDefine&)
{
    BokashiFilter* filter = EffectService::getDefaultEffect<BokashiFilter>();
    const auto amount = static_cast<std::int32_t>(std::lround(rise(params.progress) * 400.0f));
    // drawBlur takes ownership of its source. The before picture belongs to controlVideo and is
    // merely pointed to by params, so a clone is handed over; after is a fresh copy in any case.
    std::unique_ptr<Media::ResourceBuffer> source =
        params.progress < 0.5f ? params.before->clone() : params.frameBuffer->createResourceBuffer(true);
    auto result = filter->drawBlur(std::move(source), amount, 0.0f, BokashiFilter::kModeKeepRepeat);
    if (result)
        copyInto(*params.frameBuffer, *result);
}

} // namespace sceneChangeTransitions

// ---- table ---------------------------------------------------------------------------

std::vector<SceneChange::SceneChangeDefine>& SceneChange::getDefines()
{
    namespace t = sceneChangeTransitions;
    // The position in this table is the value of the type item, so a new transition belongs at the
    // end; inserting one in the middle would shift the meaning of the values behind it. The number
    // in each row is the flag set that updateItemVisibility tests, and it should cover the options
    // the function reads, or they could not be set.
    static std::vector<SceneChangeDefine> defines = {
        {L"クロスフェード", t::crossFade, 0},
        {L"暗転", [](SceneChangeParams& p, SceneChangeDefine&) { t::fadeThrough(p, 0.0f); }, 0},
        {L"ホワイトアウト", [](SceneChangeParams& p, SceneChangeDefine&) { t::fadeThrough(p, 1.0f); }, 0},
        {L"スライス", t::slice, 37},
        {L"ランダムライン", t::randomLine, 36},
        {L"スライド", t::slide, 3},
        {L"押し出し", t::push, 33},
        {L"スワップ", t::swap, 33},
        {L"縮小回転", t::shrinkRotate, 1},
        {L"回転", t::rotate, 33},
        {L"キューブ回転", t::cubeRotate, 33},
        {L"放射ブラー", t::radialBlur, 0},
        {L"ぼかし", t::blurThrough, 0},
    };
    return defines;
}

// Builds the choice list once and shares it among the effects. Table entries are numbered from 0
// and wipes from kWipeStart, the same split that getFlags and runTransition rely on. The resource
// service should be up before the first call: the list is not built again, so without it the wipes
// would stay out.
const std::shared_ptr<EffectItemSelect::SharedList>& SceneChange::getTypeList()
{
    static std::shared_ptr<EffectItemSelect::SharedList> list;
    static std::once_flag built;
    std::call_once(built, [] {
        list = std::make_shared<EffectItemSelect::SharedList>();
        std::int32_t value = 0;
        for (const SceneChangeDefine& define : getDefines())
            list->addItem(value++, define.name);
        if (Resource::ResourceService* service = Resource::ResourceService::current()) {
            const Resource::TransitionList& wipes = service->transitionList;
            for (std::size_t i = 0; i < wipes.size(); ++i)
                list->addItem(kWipeStart + static_cast<std::int32_t>(i), wipes[i].name);
        }
        // The index is refreshed after the last addItem so that it covers the wipes as well.
        list->updateNameIndex();
    });
    return list;
}

std::int32_t SceneChange::getFlags(std::int32_t type)
{
    if (type >= kWipeStart)
        return kWipeFlags;
    if (type < 0)
        return 0;
    return getDefines()[static_cast<std::size_t>(type)].flags;
}

// The end frame belongs to the object, and the first frame already counts as one step. From 100 to
// 109 the length is 10, so frame 100 gives 0.1 and frame 109 gives exactly 1. Frames outside the
// object are clamped, and a length of 0 or less counts as finished. Computing in double avoids
// integer overflow.
float SceneChange::getProgress(std::int32_t frame, std::int32_t start, std::int32_t end)
{
    const double length = static_cast<double>(end) - start + 1;
    if (length <= 0)
        return 1.0f;
    return static_cast<float>(std::clamp((static_cast<double>(frame) - start + 1) / length, 0.0, 1.0));
}

// ---- effect --------------------------------------------------------------------------

SceneChange::CommonResource::CommonResource()
{
    loadEffectShader(sliceShader, "sceneChangeSliceShader");
    loadEffectShader(offsetShader, "sceneChangeOffsetShader");
    loadEffectShader(randomLineShader, "sceneChangeRandomLineShader");
}

SceneChange::SceneChange()
    : EffectBase(kName, EffectType::Control, EffectMedia::Video), type(items, L"種類", 0, getTypeList())
{
    objectClass = EffectMedia::ReplaceableControl;
    category = L"シーンチェンジ";
    // Runs last because it reads the type item and sets the shown state of the others, which have
    // to be constructed by then.
    updateItemVisibility();
}

SceneChange::~SceneChange() = default;

std::shared_ptr<EffectBase> SceneChange::create()
{
    return std::make_shared<SceneChange>();
}

// Without a device or a resource service resource_ stays empty, and controlVideo then leaves the
// frame untouched.
void SceneChange::createResource()
{
    if (Media::Direct3DService::current() && Resource::ResourceService::current())
        resource_ = std::make_shared<CommonResource>();
}

// Takes a share in the prototype's shaders instead of loading them again; they live until the last
// effect holding them is gone. A prototype of another type changes nothing.
void SceneChange::shareResource(EffectBase& prototype)
{
    if (auto* other = dynamic_cast<SceneChange*>(&prototype))
        resource_ = other->resource_;
}

// Affects just what is shown. A hidden item keeps its value and controlVideo still passes it on,
// so a transition has to ignore options it does not offer.
void SceneChange::updateItemVisibility()
{
    const std::int32_t flags = getFlags(type.value);
    reverse.shown = (flags & kShowReverse) != 0;
    angle.shown = (flags & kShowAngle) != 0;
    divide.shown = (flags & kShowDivide) != 0;
    blur.shown = (flags & kShowBlur) != 0;
    fixedAspect.shown = (flags & kShowFixedAspect) != 0;
    vertical.shown = (flags & kShowVertical) != 0;
}

bool SceneChange::itemEvent(ItemEvent& event)
{
    if (event.type != 1)
        return false;
    // The setting window rebuilds with the new visibility.
    if (event.scope)
        for (std::size_t flag : {1, 4, 5, 6})
            event.scope->setFlag(flag);
    return true;
}

void SceneChange::requestBeforeFrame(Render::RenderObject& object)
{
    if (!object.videoWorker || !object.scene || !object.object)
        return;
    const std::int32_t start = object.object->start;
    // Asks for the last frame before the object, start - 1, along with the distance from there to
    // the current frame and the layer number one lower. For a start of 100 and a current frame of
    // 105 these are 99 and 6.
    object.previousFrame = object.videoWorker->renderSceneChangeFrame(
        *object.scene, start - 1, object.frame - (start - 1), object.layerIndex - 1);
}

// The result is borrowed from object.previousFrame and is valid as long as that is held. place
// merely names the caller in the log.
Media::RenderBuffer* SceneChange::findBeforeFrame(Render::RenderObject& object, const char* place)
{
    if (!object.previousFrame) {
        System::Log::warn(place, "no before frame buffer");
        return nullptr;
    }
    auto* frame = dynamic_cast<Render::RenderVideoWorker::RenderingBuffer*>(object.previousFrame.get());
    // A previous frame of another kind cannot be drawn from: the transition
    // stops here.
    if (!frame)
        System::Log::warn(place, "invalid before frame buffer");
    return frame;
}

void SceneChange::prepareVideo(Render::RenderObject& object)
{
    requestBeforeFrame(object);
}

void SceneChange::controlVideo(Render::RenderObject& object)
{
    Media::RenderBuffer* frame = findBeforeFrame(object, "Effect::SceneChange::controlVideo");
    if (!frame || !object.frameBuffer || !resource_)
        return;
    // The transitions work on this picture and not on the rendered frame itself, as some of them
    // overwrite it; fadeThrough clears it to a colour.
    std::unique_ptr<Media::ResourceBuffer> before = frame->createResourceBuffer(true);

    SceneChangeParams params;
    params.effect = this;
    params.resource = resource_.get();
    params.before = before.get();
    params.frameBuffer = object.frameBuffer;
    // Without an object there is no range to measure, so the transition counts as finished.
    params.progress = object.object ? getProgress(object.frame, object.object->start, object.object->end) : 1.0f;
    params.angle = nearest(angle.getValue(object));
    params.divide = nearest(divide.getValue(object));
    params.blur = nearest(blur.getValue(object));
    params.vertical = vertical.value ? 1 : 0;
    params.reverse = reverse.value ? 1 : 0;
    params.fixedAspect = fixedAspect.value ? 1 : 0;
    // params holds plain pointers to before and the frame buffer, so it must not be kept beyond
    // this call.
    runTransition(params, type.value);
}

void SceneChange::runTransition(SceneChangeParams& params, std::int32_t value)
{
    if (value >= 0 && value < kWipeStart) {
        SceneChangeDefine& define = getDefines()[static_cast<std::size_t>(value)];
        if (!define.function) {
            System::Log::warn("Effect::SceneChange::controlVideo", "no scene change func");
            return;
        }
        define.function(params, define);
        return;
    }
    // A negative value also ends up here; its index fails the range check in wipe, which logs a
    // warning and leaves after in the frame.
    wipe(params, value - kWipeStart);
}

void SceneChange::wipe(SceneChangeParams& params, std::int32_t index)
{
    // Reversing needs both this and the exchanged blend below. At progress 0.25 the mask is made
    // for 0.75 and selects before instead of after, so after appears where the mask has not
    // reached. Changing just one of the two would start the transition with the wrong picture.
    const float q = params.reverse ? 1.0f - params.progress : params.progress;
    std::unique_ptr<Media::ResourceBuffer> mask;
    Resource::ResourceService& service = Resource::ResourceService::Get();
    if (index >= 0 && static_cast<std::size_t>(index) < service.transitionList.size())
        service.transitionList[static_cast<std::size_t>(index)].createImage(
            mask, params.frameBuffer->width, params.frameBuffer->height, q, params.blur, params.fixedAspect != 0);
    // Covers an index outside the list as well as a wipe that produced no image. The frame is not
    // drawn on, so after stays visible.
    if (!mask) {
        System::Log::warn("Effect::SceneChange::wipe", "no scene change mask");
        return;
    }
    // Blend 5: before × (1 − mask) + frame × mask; 6 the other way round.
    service.shaderList.copyTwoShader.drawResource2ToRender(*params.frameBuffer, *params.before, *mask,
                                                           sceneChangeTransitions::blendState(params.reverse ? 6 : 5));
}

} // namespace Effect
