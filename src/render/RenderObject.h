#pragma once

// The per-object render context that every effect operation receives. A
// section walk fills one record while it walks a scene's layers for one
// frame and queues a copy for each object it renders; the copy is what that
// object's effects see on the object worker.
//
// RenderObjectBase is the leading part that the audio context shares: the
// scene, layer, frame, time and frame offset, the character fields of the
// text input, the current object with its section position, and the object
// chain. RenderObject adds the placement in force (Effect::OutputView), the
// own vertex list, the anchor list (edit preview only), the request's
// temporary image cache, a scene change's previous frame, and the flags;
// besides those the fields the items and drawing code read (the device and
// the colour conversion of the extended colour settings). The basic
// transform filters change the placement itself.
//
// The record is a plain value: a copy shares the shared references, a move
// empties them in the source. Objects the record names stay alive through
// the object chain (its first entry is the object of the task) and, during
// the walk, through the scene, which the request reads under the edit lock.
// Scene, frame buffer, anchor list and temporary image cache are borrowed
// from the request and outlive every task of it.

#include "effect/OutputView.h"
#include "effect/SectionPosition.h"
#include "media/Direct3DService.h"
#include "media/Matrix.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Anchor {
class AnchorList;
}
namespace Edit {
class Object;
class Scene;
} // namespace Edit
namespace Effect {
class EffectBase;
class EffectItemColor;
} // namespace Effect
namespace Media {
class RenderBuffer;
class ResourceBuffer;
class VertexList;
} // namespace Media

namespace Render {

class ResourceCache;
class RenderVideoWorker;
class AudioRenderObject;
struct PreInputBuffer;

// The objects whose effects act on one object's picture or sound, in the
// order they apply: the object itself, the filter objects on the following
// layers, then the enclosing groups that carry filters, innermost first.
using ObjectChain = std::vector<std::shared_ptr<Edit::Object>>;

class RenderObjectBase {
public:
    // Sets the time and clears timeState.
    void setTime(double value)
    {
        time = value;
        timeState = 0;
    }

    // Makes object the current object and refills the section position for
    // it at frame and time (nothing to fill for null).
    void setCurrentObject(Edit::Object* current);

    // The scene being rendered and the layer of the object being processed,
    // counted from 0.
    Edit::Scene* scene = nullptr;
    std::int32_t layerIndex = 0;
    // The frame being rendered (a time control changes it for the layers it
    // covers) and the same moment as a real number of frames.
    std::int32_t frame = 0;
    double time = 0.0;
    // Free for the effect that changes the time; cleared by setTime.
    std::int32_t timeState = 0;
    // 0, except in the render of a scene change's previous frame: how many
    // frames the outer frame lies after the rendered one.
    std::int32_t frameOffset = 0;
    // The part index and part count of an object drawn as several parts:
    // set by the text input for each character it hands on, carried
    // unchanged otherwise (0 and 1 for a plain object). The random movement,
    // obj.index and rand all read this one numbering.
    std::int32_t characterIndex = 0;
    std::int32_t characterCount = 1;
    std::int32_t frameDelay = 0;
    // The object whose effect is being called.
    Edit::Object* object = nullptr;
    // The current object's section position at frame and time.
    Effect::SectionPosition sectionPosition;
    // Empty outside an object task.
    std::shared_ptr<ObjectChain> objectChain;
};

class RenderObject : public RenderObjectBase, public Effect::OutputView {
public:
    // Draws an image the way the object's output effect would. Set only where
    // drawing code runs outside a section walk (no object chain); when set,
    // drawOutput calls it instead of the chain's output effect.
    using OutputVideo =
        std::function<void(RenderObject& object, Media::RenderBuffer& target, Media::ResourceBuffer* image)>;
    // Converts the three bytes (red, green, blue) of a colour item in place
    // the way the object's extended colour settings would.
    using ColorConversion =
        std::function<void(const RenderObject& object, const Effect::EffectItemColor& item, std::uint8_t* rgb)>;
    // The conversion every context uses whose own convertColor is empty; the
    // filter library installs it when it registers the extended colour
    // setting (the render layer knows no filter).
    static void setColorConversion(ColorConversion conversion);
    static const ColorConversion& installedColorConversion();

    // ---- object chain ----
    // Replaces the chain by the current object followed by the filter
    // objects of the following layers up to the scene's last layer, active at
    // frame for media (1 video, 2 audio); empty and hidden layers are
    // passed, any other object stops the chain.
    void collectObjectChain(std::int32_t media);
    // Appends the group object in force and its enclosing groups, innermost
    // first, each only when it carries filters besides its control.
    void collectGroupChain();

    // ---- chain walkers ----
    // Each visits the chain's objects in order, making each current with its
    // section position, and makes the remembered object current again after.
    // The frame-time hook of every enabled input and filter.
    void callVideoTimeHook();
    // The enabled video filters in turn, each given the previous result; with
    // startAfter, only the effects after it. Stops at the first empty result.
    std::unique_ptr<Media::ResourceBuffer> applyFilters(std::unique_ptr<Media::ResourceBuffer> image,
                                                        const Effect::EffectBase* startAfter);
    // applyFilters without collecting filter anchors; when second is given and
    // this context was set camera-space, second is too.
    std::unique_ptr<Media::ResourceBuffer> applyFiltersAfter(std::unique_ptr<Media::ResourceBuffer> image,
                                                             const Effect::EffectBase* startAfter,
                                                             RenderObject* second);
    // The enabled video filters' anchors; only with an anchor list.
    void filterAnchors(std::int32_t width, std::int32_t height);
    // controlVideo of every enabled filter, any media.
    void controlFilters();

    // ---- base object's output ----
    // Draws image (or the own vertex list) with the output effect of the
    // chain's first object onto the frame buffer. Nothing for a control
    // object, without a chain, or with neither image nor vertex list.
    void drawOutput(Media::ResourceBuffer* image);
    // The output effect's anchors for an image of that size; only with an
    // anchor list, a chain and a current object that is no control.
    void updateAnchor(std::int32_t width, std::int32_t height);
    // The placement of the current object: a control's own, else that of the
    // chain's first object's output effect.
    Effect::OutputView getOutputView();

    // The object task: renders the current object into the frame buffer
    // (input, filters, output, anchors) and keeps its final image as the
    // video worker's last-object image. When the input and every filter
    // describe their image (Effect::EffectBase::describeVideo), the finished
    // image comes from the GPU-memory cache while the description is the
    // same as on an earlier frame, and is stored there when it is made.
    void renderObject();

    // ---- placement matrices (row vectors, degrees) ----
    // T(-centre) x S(scale) x Rz x Ry x Rx x T(position).
    static Media::Matrix4 getLocalMatrix(const Effect::OutputView& view);
    // The default projection of a width x height frame: the eye 1024 above
    // the object's own position, so depth scales an object about itself.
    static Media::Matrix4 getScreenMatrix(const Effect::OutputView& view, std::int32_t width, std::int32_t height);
    // The local matrix, then the group's world matrix when in a group.
    static Media::Matrix4 getWorldMatrix(const Effect::OutputView& view);
    // The camera's view-projection, else the group's view matrix, else the
    // default projection of the view's frame buffer.
    static Media::Matrix4 getViewMatrix(const Effect::OutputView& view);
    // The matrix the move anchors project positions with.
    static Media::Matrix4 getWorldViewMatrix(const Effect::OutputView& view);
    // S(scale) x Rz x Ry x Rx: the shape without pivot and position.
    static Media::Matrix4 getAnchorMatrix(const Effect::OutputView& view);

    // ---- fields after the placement ----
    // Replaces the image quad when set (the script host sets it).
    std::shared_ptr<Media::VertexList> vertexList;
    // The frame's anchor list on edit-preview requests, else null.
    Anchor::AnchorList* anchorList = nullptr;
    // The request's cache of named temporary images; null outside a render.
    ResourceCache* resourceCache = nullptr;
    // A scene change's rendered previous frame; empty otherwise.
    std::shared_ptr<PreInputBuffer> previousFrame;
    // Outputs draw without transform, pixel-aligned; no filter anchors.
    std::uint8_t pixelAligned = 0;
    // Drawn in camera space (the camera's anchor code reads it).
    std::uint8_t cameraSpace = 0;
    // The standard output leaves centre, rotation, zoom and aspect alone.
    std::uint8_t keepTransform = 0;
    // The standard output leaves x, y, z alone.
    std::uint8_t keepPosition = 0;
    // Cleared when the frame's first camera scope has ended.
    std::uint8_t firstCamera = 1;
    // Cleared once a clipping object has been queued.
    std::uint8_t noClippingDrawn = 1;
    // The extended-colour flag: set by the object task when an enabled
    // "拡張色設定" is in the chain; colour items then pass their bytes
    // through convertColor, or the installed conversion when it is empty.
    bool colorConversion = false;
    ColorConversion convertColor;
    // Set while the object task hands its own image (not one a cache
    // keeps) to the output: an exactly placed opaque draw over an empty
    // frame may then give the frame the image's texture instead of copying
    // it (OutputShaderEffect::drawPlaced).
    bool imageMayMove = false;
    // Set while the object task hands the output a finished image that the
    // GPU-memory cache keeps: that image and the text it is kept under. What
    // the output draws from that very image it may keep under the text and
    // the placement (OutputShaderEffect::drawObject).
    const Media::ResourceBuffer* keptImage = nullptr;
    const std::wstring* keptImageDescription = nullptr;

    // The worker whose last-object image the object task replaces; null
    // outside a render.
    RenderVideoWorker* videoWorker = nullptr;
    // Set while an audio walker calls an effect slot with this context: the
    // audio context the call belongs to (gains, target block, sample
    // window). Null in every video call.
    AudioRenderObject* audioObject = nullptr;
    // The device figures are drawn with; null outside a render.
    Media::Direct3DService* device = nullptr;
    std::uint8_t fixedSizeFocus = 0;
    std::uint8_t clippingButton = 0;
    OutputVideo outputVideo;

private:
    // Runs visit(object) for each chain object, each made current; stops
    // when visit returns false. The remembered object is current again after,
    // also when visit throws.
    template <typename Visit>
    void walkChain(Visit visit);
    // Runs call with chain[0] current, then restores the current object.
    template <typename Call>
    auto withBaseObject(Call call);
    // The description of the current object's finished image: its input's,
    // then each filter's that applyFilters would run, in order. False when
    // one of them does not describe its image.
    bool describeImage(std::wstring& key);
};

} // namespace Render
