/*
 * Renders one scene object for one frame: its input makes an image, the filters of its object
 * chain change it in turn, and the output effect of the chain's first object draws it onto the
 * frame buffer. The chain has to be collected before the object task runs, because filters, output
 * and anchors all find their effects through it. The walkers make each chain object current with
 * its own section position while its effects run, then put the remembered object back. When the
 * whole image can be described as text, a cached finished image replaces input and filters. The
 * matrix functions at the end are static and work from a placement alone.
 */
#include "render/RenderObject.h"

#include "render/GroupChain.h"

#include "cache/CacheService.h"
#include "cache/VramCache.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/object/CameraControl.h"
#include "effect/object/GroupControl.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/AbandonSignal.h"
#include "render/RenderVideoWorker.h"

#include <algorithm>
#include <string_view>

namespace Render {

namespace {

using Effect::EffectBase;
namespace EffectType = Effect::EffectType;
namespace EffectMedia = Effect::EffectMedia;

bool isVideo(const EffectBase& effect)
{
    return effect.media == EffectMedia::Video || effect.media == EffectMedia::VideoAudio;
}

// The filters that change an object's image: enabled video filters. The
// finished-image description must name exactly the filters applyFilters runs.
bool runsOnImage(const EffectBase& effect)
{
    return effect.type == EffectType::Filter && isVideo(effect) && !effect.disable;
}

// Only the first effect decides; a null object or one without effects is no control.
bool isControlObject(const Edit::Object* object)
{
    return object && !object->effects.empty() && object->effects.front()->type == EffectType::Control;
}

// The output effect of an object: the second of its chain.
EffectBase* outputEffectOf(const Edit::Object& object)
{
    // An object with a single effect has no output, so callers test for null and then draw
    // nothing.
    return object.effects.size() > 1 ? object.effects[1].get() : nullptr;
}

// Null for a missing object, for one without effects, and when the first effect is another type,
// so callers can pass a view's group object untested and take null as "no group".
const Effect::GroupControl* groupControlOf(const Edit::Object* object)
{
    if (!object || object->effects.empty())
        return nullptr;
    return dynamic_cast<const Effect::GroupControl*>(object->effects.front().get());
}

const Effect::CameraControl* cameraControlOf(const Edit::Object* object)
{
    if (!object || object->effects.empty())
        return nullptr;
    return dynamic_cast<const Effect::CameraControl*>(object->effects.front().get());
}

// A group object of the enclosing-group walk counts when its layer is shown,
// it is enabled, and its first effect is a video group control.
bool isEnclosingGroup(const Edit::Scene& scene, const Edit::Object& object, std::int32_t layer)
{
    if (scene.isLayerHidden(layer) || object.effects.empty())
        return false;
    const EffectBase& first = *object.effects.front();
    // For an object that starts with a filter, one enabled effect anywhere is enough to pass this
    // test: first disabled, second enabled still counts as enabled. For any other object a
    // disabled first effect rules it out, whatever follows.
    if (first.type == EffectType::Filter) {
        if (std::all_of(object.effects.begin(), object.effects.end(), [](const auto& e) { return e->disable; }))
            return false;
    } else if (first.disable) {
        return false;
    }
    return isVideo(first) && std::wstring_view(first.name) == L"グループ制御";
}

} // namespace

// Frame and time must already hold their new values, as the section position is computed from them
// here. With null the previous object's section position stays in place.
void RenderObjectBase::setCurrentObject(Edit::Object* current)
{
    object = current;
    if (current)
        sectionPosition = Effect::SectionPosition(*current, frame, time);
}

template <typename Visit>
void RenderObject::walkChain(Visit visit)
{
    if (!objectChain)
        return;
    // The chain is held here too: a walker may replace the record's chain.
    const std::shared_ptr<ObjectChain> chain = objectChain;
    Edit::Object* const remembered = object;
    // Declared after the chain, so it is destroyed first: the remembered object is made current
    // while the chain still holds its members. Running in a destructor, it also covers an early
    // stop and an exception, and it refills the section position even when the object did not
    // change.
    struct Restore {
        RenderObject& self;
        Edit::Object* remembered;
        ~Restore() { self.setCurrentObject(remembered); }
    } restore{*this, remembered};
    for (const auto& member : *chain) {
        // The first entry is normally the current object already, and its section position is then
        // kept as it is.
        if (member.get() != object)
            setCurrentObject(member.get());
        if (!visit(*member))
            break;
    }
}

// The chain must exist and hold at least one object; each caller checks this first. The result of
// call is built before Restore runs, so a placement returned from here was computed with the base
// object current.
template <typename Call>
auto RenderObject::withBaseObject(Call call)
{
    Edit::Object* const remembered = object;
    struct Restore {
        RenderObject& self;
        Edit::Object* remembered;
        ~Restore()
        {
            if (self.object != remembered)
                self.setCurrentObject(remembered);
        }
    } restore{*this, remembered};
    Edit::Object* base = (*objectChain)[0].get();
    if (base != object)
        setCurrentObject(base);
    return call(*base);
}

namespace {
// The slot is constructed on the first call, so a conversion can be installed during static
// initialization, whatever order the source files start in.
RenderObject::ColorConversion& colorConversionSlot()
{
    static RenderObject::ColorConversion conversion;
    return conversion;
}
} // namespace

void RenderObject::setColorConversion(ColorConversion conversion)
{
    colorConversionSlot() = std::move(conversion);
}

// Returns the slot itself, which is empty until a conversion is installed; test it before calling
// it.
const RenderObject::ColorConversion& RenderObject::installedColorConversion()
{
    return colorConversionSlot();
}

void RenderObject::collectObjectChain(std::int32_t media)
{
    // A new chain is built and swapped in at the end instead of clearing the old one, because
    // copies of this record share the old chain and may still be walking it. Without an object or
    // scene the result is an empty chain, not a null one, which is why users test for both.
    auto chain = std::make_shared<ObjectChain>();
    if (object && scene) {
        // The record names the object by a plain pointer; the chain keeps the
        // scene's own shared pointer to it.
        const auto& self = scene->getObjectAt(object->layerIndex, frame);
        // The first entry points at object whatever the lookup returns. If the lookup found
        // something else, the entry shares ownership of that find and not of object, whose
        // lifetime then rests with the scene.
        chain->push_back(self.get() == object ? self : std::shared_ptr<Edit::Object>(self, object));
        const std::int32_t lastLayer = scene->getLastUsedLayer();
        // With the object on layer 2, filter objects on 3 and 5, nothing on 4 and an input object
        // on 6, the chain becomes layers 2, 3, 5: the gap is passed and layer 6 ends the search.
        for (std::int32_t layer = layerIndex + 1; layer <= lastLayer; ++layer) {
            const auto& found = scene->findActiveObject(layer, frame, media);
            if (!found)
                continue;
            if (found->effects.front()->type != EffectType::Filter)
                break;
            chain->push_back(found);
        }
    }
    objectChain = std::move(chain);
}

// Call it after collectObjectChain, which replaces the chain and would drop the groups appended
// here.
void RenderObject::collectGroupChain()
{
    collectGroupChainOf(objectChain, groupObject, scene, frame, groupControlOf, isEnclosingGroup);
}

void RenderObject::callVideoTimeHook()
{
    walkChain([this](Edit::Object& member) {
        // Media is not tested, so enabled audio inputs and filters get the hook too; output and
        // control effects are passed over.
        for (const auto& effect : member.effects)
            if ((effect->type == EffectType::Input || effect->type == EffectType::Filter) && !effect->disable)
                effect->prepareVideo(*this);
        return true;
    });
}

std::unique_ptr<Media::ResourceBuffer> RenderObject::applyFilters(std::unique_ptr<Media::ResourceBuffer> image,
                                                                  const Effect::EffectBase* startAfter)
{
    // With effects input, output, A, B and startAfter at A, the first three are skipped and B
    // runs; from then on the filters of later chain objects run in full. A startAfter that is not
    // in the chain lets no filter run, and the image comes back unchanged.
    bool started = startAfter == nullptr;
    walkChain([&](Edit::Object& member) {
        for (const auto& effect : member.effects) {
            if (!started) {
                started = effect.get() == startAfter;
                continue;
            }
            if (!runsOnImage(*effect))
                continue;
            // An abandoned frame's object runs no further filter.
            if (AbandonSignal::isCurrentSet()) {
                image.reset();
                return false;
            }
            // The filter takes ownership of the image and returns the one to carry on with, so an
            // empty result leaves nothing for the next filter and ends the walk.
            image = effect->filterVideo(*this, std::move(image));
            if (!image)
                return false;
        }
        return true;
    });
    // A filter stops its long work when the frame is abandoned and hands back
    // what it has: such an image is never kept nor drawn.
    if (AbandonSignal::isCurrentSet())
        image.reset();
    return image;
}

std::unique_ptr<Media::ResourceBuffer> RenderObject::applyFiltersAfter(std::unique_ptr<Media::ResourceBuffer> image,
                                                                       const Effect::EffectBase* startAfter,
                                                                       RenderObject* second)
{
    // Filters applied on behalf of another effect add no handles.
    Anchor::AnchorList* const anchors = anchorList;
    anchorList = nullptr;
    // The destructor puts the list back even when a filter throws; otherwise this context would
    // collect no more handles.
    struct Restore {
        RenderObject& self;
        Anchor::AnchorList* anchors;
        ~Restore() { self.anchorList = anchors; }
    } restore{*this, anchors};
    image = applyFilters(std::move(image), startAfter);
    // Filters may have set cameraSpace on this context during the run, so it is read afterwards.
    // The flag is only passed on when set; second keeps its own value otherwise.
    if (second && cameraSpace)
        second->cameraSpace = 1;
    return image;
}

// Each filter gets the size passed in, which in the object task is that of the finished image, not
// the size the image had when that filter ran.
void RenderObject::filterAnchors(std::int32_t width, std::int32_t height)
{
    if (!anchorList)
        return;
    walkChain([&](Edit::Object& member) {
        for (const auto& effect : member.effects)
            if (runsOnImage(*effect))
                effect->updateAnchor(*this, width, height);
        return true;
    });
}

void RenderObject::controlFilters()
{
    walkChain([this](Edit::Object& member) {
        for (const auto& effect : member.effects)
            if (effect->type == EffectType::Filter && !effect->disable)
                effect->controlVideo(*this);
        return true;
    });
}

void RenderObject::drawOutput(Media::ResourceBuffer* image)
{
    // A vertex list can be drawn without an image, so only the lack of both ends the call.
    if (!image && !vertexList)
        return;
    // An abandoned frame's object draws nothing more.
    if (AbandonSignal::isCurrentSet())
        return;
    // An installed outputVideo replaces the chain's output completely: without a frame buffer
    // nothing is drawn, and the chain is not tried instead.
    if (outputVideo) {
        if (frameBuffer)
            outputVideo(*this, *frameBuffer, image);
        return;
    }
    if (isControlObject(object) || !objectChain || objectChain->empty() || !frameBuffer)
        return;
    withBaseObject([&](Edit::Object& base) {
        if (EffectBase* output = outputEffectOf(base))
            output->outputVideo(*this, *frameBuffer, image);
    });
}

void RenderObject::updateAnchor(std::int32_t width, std::int32_t height)
{
    if (!anchorList || !objectChain || objectChain->empty() || isControlObject(object))
        return;
    withBaseObject([&](Edit::Object& base) {
        if (EffectBase* output = outputEffectOf(base))
            output->updateAnchor(*this, width, height);
    });
}

Effect::OutputView RenderObject::getOutputView()
{
    if (!object)
        return *this;
    if (isControlObject(object))
        return object->effects.front()->getOutputView(*this);
    // The current object is its own base here, so its output effect can be asked without switching
    // objects.
    if (!objectChain || objectChain->empty() || (*objectChain)[0].get() == object) {
        EffectBase* output = outputEffectOf(*object);
        return output ? output->getOutputView(*this) : static_cast<Effect::OutputView>(*this);
    }
    // A filter object further down the chain has no placement of its own to give. With chain[2]
    // current, chain[0] is made current for the call, so its output effect reads its values at its
    // own section position.
    return withBaseObject([&](Edit::Object& base) {
        EffectBase* output = outputEffectOf(base);
        return output ? output->getOutputView(*this) : static_cast<Effect::OutputView>(*this);
    });
}

// Text is appended to key as the walk goes, so after a false result key holds only part of the
// description and must not be used for a lookup.
bool RenderObject::describeImage(std::wstring& key)
{
    if (!object->effects.front()->describeVideo(*this, key))
        return false;
    bool described = true;
    walkChain([&](Edit::Object& member) {
        for (const auto& effect : member.effects) {
            if (!runsOnImage(*effect))
                continue;
            // The separator keeps neighbouring descriptions apart: "ab" then "c" and "a" then "bc"
            // would otherwise give the same key. Disabled filters add nothing, so switching one on
            // or off changes the key.
            key += L'\x1e';
            if (!effect->describeVideo(*this, key)) {
                described = false;
                return false;
            }
        }
        return true;
    });
    return described;
}

void RenderObject::renderObject()
{
    if (!object || object->effects.empty())
        return;
    // Clipping objects are never drawn through the camera.
    if (object->clipping)
        cameraObject.reset();
    // This must come before the cache decision below, which depends on the flag. The flag is only
    // ever set here, so one already set in the record stays.
    if (objectChain) {
        for (const auto& member : *objectChain)
            for (const auto& effect : member->effects)
                if (!effect->disable && std::wstring_view(effect->name) == L"拡張色設定")
                    colorConversion = true;
    }
    // Colour conversion changes how inputs load: such objects are made afresh.
    Cache::VramCache* finished = nullptr;
    std::wstring description;
    if (!colorConversion)
        if (Cache::CacheService* caches = Cache::CacheService::current(); caches && describeImage(description))
            finished = &caches->getVramCache();
    // A kept finished image is drawn from where the cache keeps it: the
    // output only reads its image.
    std::shared_ptr<Media::ResourceBuffer> kept = finished ? finished->getFilteredImage(description) : nullptr;
    std::unique_ptr<Media::ResourceBuffer> image;
    if (!kept) {
        image = object->effects.front()->inputVideo(*this);
        // An input cut short by an abandoned frame (a nested scene's walk)
        // reaches the cache only through applyFilters, which drops it.
        if (!image)
            return;
    }
    // Reached only with an image in hand: an object whose input gives nothing has returned above
    // and leaves the worker's last image alone.
    if (videoWorker)
        videoWorker->resetLastObjectImage();
    if (!kept) {
        image = applyFilters(std::move(image), nullptr);
        if (!image)
            return;
        // Stored before the draw, because the output may take the texture out of an image that is
        // allowed to move. The cache gets a reference; ownership stays here.
        if (finished)
            finished->storeFilteredImage(description, *image);
    }
    // Exactly one of kept and image is set at this point.
    Media::ResourceBuffer& drawn = kept ? *kept : *image;
    {
        // Only the object's own image may give its texture away: a kept one
        // stays the cache's, and names itself by its description.
        struct Handing {
            RenderObject& object;
            Handing(RenderObject& object, const Media::ResourceBuffer* kept, const std::wstring& description)
                : object(object)
            {
                object.imageMayMove = kept == nullptr;
                object.keptImage = kept;
                object.keptImageDescription = kept ? &description : nullptr;
            }
            // The context must not keep pointers to the image and to the local description after
            // the draw, also when the output throws.
            ~Handing()
            {
                object.imageMayMove = false;
                object.keptImage = nullptr;
                object.keptImageDescription = nullptr;
            }
        } handing(*this, kept.get(), description);
        drawOutput(&drawn);
    }
    const auto width = static_cast<std::int32_t>(drawn.getWidth());
    const auto height = static_cast<std::int32_t>(drawn.getHeight());
    if (!pixelAligned)
        filterAnchors(width, height);
    updateAnchor(width, height);
    // Ownership decides the slot: a cached image is shared with the cache, an own one is handed
    // over whole. Without a worker an own image is freed on return.
    if (videoWorker) {
        if (kept)
            videoWorker->lastKeptImage = std::move(kept);
        else
            videoWorker->lastObjectImage = std::move(image);
    }
}

// ---- placement matrices ----

Media::Matrix4 RenderObject::getLocalMatrix(const Effect::OutputView& view)
{
    using M = Media::Matrix4;
    // With row vectors the leftmost factor applies first: the pivot moves to the origin, then
    // scale, rotation and position follow. With centre 10, scale 2, position 100 and no rotation,
    // x = 15 becomes (15 - 10) × 2 + 100 = 110, and the pivot itself lands on 100.
    return M::translation(-view.centerX, -view.centerY, -view.centerZ) *
           M::scaling(view.scaleX, view.scaleY, view.scaleZ) * M::rotationZ(view.rotationZ) *
           M::rotationY(view.rotationY) * M::rotationX(view.rotationX) *
           M::translation(view.positionX, view.positionY, view.positionZ);
}

Media::Matrix4 RenderObject::getScreenMatrix(const Effect::OutputView& view, std::int32_t width, std::int32_t height)
{
    using M = Media::Matrix4;
    // A frame without size would divide by zero; it shows nothing anyway.
    const float w = static_cast<float>(std::max(width, 1));
    const float h = static_cast<float>(std::max(height, 1));
    // Shifting by the object's position puts it on the view axis, so that perspective shrinks or
    // grows it about itself. With position x 100, the point x = 150 lies 50 off the axis at z = 0,
    // but appears only 25 off at z = 1024, where view z is 2048.
    const M eye = M::translation(-view.positionX, -view.positionY, 1024.0f);
    // clip x = 2048 x / w, clip y = -2048 y / h, clip z = 51.2, clip w = view z:
    // at z = 0 (view z 1024) one unit is one pixel and the depth is 0.05.
    M projection{};
    projection.at(0, 0) = 2048.0f / w;
    projection.at(1, 1) = -2048.0f / h;
    projection.at(2, 3) = 1.0f;
    projection.at(3, 2) = 51.2f;
    // Undoes the shift after projection. A translation in clip space is multiplied by clip w, so
    // after the divide it is the same at every depth: 2 × 100 / 1920 is 100 pixels of a 1920 wide
    // frame, and the point above shows at 150, or at 125 for z = 1024.
    const M back = M::translation(2.0f * view.positionX / w, -2.0f * view.positionY / h, 0.0f);
    return eye * projection * back;
}

Media::Matrix4 RenderObject::getWorldMatrix(const Effect::OutputView& view)
{
    const Media::Matrix4 local = getLocalMatrix(view);
    // The group's matrix is read as the control holds it, so it has to be up to date before this
    // call.
    if (const Effect::GroupControl* group = groupControlOf(view.groupObject.get()))
        return local * group->worldMatrix;
    return local;
}

Media::Matrix4 RenderObject::getViewMatrix(const Effect::OutputView& view)
{
    // A camera takes precedence over a group, whose own view matrix is then not used.
    if (const Effect::CameraControl* camera = cameraControlOf(view.cameraObject.get()))
        return camera->viewProjectionMatrix;
    if (const Effect::GroupControl* group = groupControlOf(view.groupObject.get()))
        return group->viewMatrix;
    // Without a frame buffer the size is 0 × 0, which getScreenMatrix raises to 1 × 1.
    const std::int32_t width = view.frameBuffer ? static_cast<std::int32_t>(view.frameBuffer->width) : 0;
    const std::int32_t height = view.frameBuffer ? static_cast<std::int32_t>(view.frameBuffer->height) : 0;
    return getScreenMatrix(view, width, height);
}

// The view's own scale, rotation and centre stay out of this matrix; only group, camera or default
// projection apply.
Media::Matrix4 RenderObject::getWorldViewMatrix(const Effect::OutputView& view)
{
    const Effect::CameraControl* camera = cameraControlOf(view.cameraObject.get());
    const Effect::GroupControl* group = groupControlOf(view.groupObject.get());
    if (camera && group)
        return group->worldMatrix * camera->viewProjectionMatrix;
    if (camera)
        return camera->viewProjectionMatrix;
    if (group)
        return group->worldMatrix * group->viewMatrix;
    // With neither camera nor group, the object's depth is taken out first: at position z 300 a
    // point with z = 300 goes to 0, so view z is 1024 and one unit stays one pixel at any depth of
    // the object.
    return Media::Matrix4::translation(0.0f, 0.0f, -view.positionZ) * getViewMatrix(view);
}

Media::Matrix4 RenderObject::getAnchorMatrix(const Effect::OutputView& view)
{
    using M = Media::Matrix4;
    // Scale and rotations follow the same order as in getLocalMatrix, so offsets turn the way the
    // picture does. At scale 2 without rotation an offset of 5 becomes 10, wherever the object
    // stands.
    return M::scaling(view.scaleX, view.scaleY, view.scaleZ) * M::rotationZ(view.rotationZ) *
           M::rotationY(view.rotationY) * M::rotationX(view.rotationX);
}

} // namespace Render
