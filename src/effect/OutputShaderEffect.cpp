#include "effect/OutputShaderEffect.h"

#include "cache/CacheService.h"
#include "cache/VramCache.h"
#include "edit/Object.h"
#include "effect/object/CameraControl.h"
#include "media/ConstantBufferCommon.h"
#include "media/Matrix.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/VertexList.h"
#include "render/AbandonSignal.h"
#include "render/RenderObject.h"
#include "shader/BlendStateList.h"
#include "shader/RasterizerStateList.h"
#include "shader/SamplerStateList.h"
#include "shader/ShaderList.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace Effect {
namespace {

// State list entries used here.
constexpr std::size_t kSamplerBorder = 0;  // linear, transparent border
constexpr std::size_t kSamplerClamp = 1;   // linear, clamped
constexpr std::size_t kBlendOver = 0;      // premultiplied source over
constexpr std::size_t kBlendOff = 4;       // source replaces destination
constexpr std::size_t kBlendMultiply = 11; // colour D·S, alpha kept
constexpr std::size_t kRasterizerNoCulling = 0;
constexpr std::size_t kRasterizerCullBack = 1;

// The light constant buffer of the lighting pass ("Constant", 272 bytes).
struct LightConstant {
    Media::LightRecord source[8];
    std::int32_t lightNum;
    float ambient[3];
};
static_assert(sizeof(LightConstant) == 272);
static_assert(offsetof(LightConstant, lightNum) == 256);
static_assert(offsetof(LightConstant, ambient) == 260);

const CameraControl* cameraControlOf(const Edit::Object* object)
{
    if (!object || object->effects.empty())
        return nullptr;
    return dynamic_cast<const CameraControl*>(object->effects.front().get());
}

// The constant buffer takes W × P transposed (see Media::ObjectConstant).
Media::VertexMatrix transposed(const Media::Matrix4& matrix)
{
    Media::VertexMatrix out;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out[static_cast<std::size_t>(column * 4 + row)] = matrix.at(row, column);
    return out;
}

// A left-handed look-to matrix for row vectors with the eye at the origin:
// the direction becomes +z, up stays as near to +y as the direction allows.
// A direction of length 0, or along up, has no such frame: the identity.
Media::Matrix4 lookToFromOrigin(const std::array<float, 3>& direction)
{
    auto normalized = [](std::array<float, 3> v, bool& ok) {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        ok = length > 0 && std::isfinite(length);
        if (ok)
            for (float& component : v)
                component /= length;
        return v;
    };
    auto cross = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
        return std::array<float, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    bool ok = false;
    const auto zAxis = normalized(direction, ok);
    if (!ok)
        return Media::Matrix4::identity();
    const auto xAxis = normalized(cross({0.0f, 1.0f, 0.0f}, zAxis), ok);
    if (!ok)
        return Media::Matrix4::identity();
    const auto yAxis = cross(zAxis, xAxis);
    Media::Matrix4 look = Media::Matrix4::identity();
    for (int i = 0; i < 3; ++i) {
        look.at(i, 0) = xAxis[static_cast<std::size_t>(i)];
        look.at(i, 1) = yAxis[static_cast<std::size_t>(i)];
        look.at(i, 2) = zAxis[static_cast<std::size_t>(i)];
    }
    return look;
}

// The blend value of the object constant in drawObject: the alpha modes
// (20 and above) and negative values draw as mode 0 there.
std::int32_t objectBlendMode(std::int32_t blend)
{
    return blend >= 20 || blend < 0 ? 0 : blend;
}

bool filteredDrawingForced = false;

// The texels of a targetWidth × targetHeight target inside the rectangle
// [left, right) × [top, bottom); empty (width or height 0) when none are.
Platform::GpuRect clippedRect(double left, double top, double right, double bottom, std::uint32_t targetWidth,
                              std::uint32_t targetHeight)
{
    const double x0 = std::max(left, 0.0);
    const double y0 = std::max(top, 0.0);
    const double x1 = std::min(right, static_cast<double>(targetWidth));
    const double y1 = std::min(bottom, static_cast<double>(targetHeight));
    if (!(x1 > x0) || !(y1 > y0))
        return {};
    return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

// Where an image's own quad (width × height, centred on the object's origin)
// lands on a target of targetWidth × targetHeight texels when drawn through
// matrix (clip = point × matrix, the placement drawObject uploads).
struct QuadPlacement {
    // Every corner lies in front of the eye: the quad covers only texels
    // inside bounds (its projected corners' box with a texel of margin, cut
    // to the target; empty when the quad misses the target).
    bool projected = false;
    Platform::GpuRect bounds;
    // Each image texel lands on one target texel, the top-left one at
    // (left, top): a move by whole texels without scale, turn, perspective
    // or depth clipping. Sampled at its texels' centres, the image then
    // gives its texels unfiltered, whatever the sampler.
    bool exact = false;
    std::int32_t left = 0;
    std::int32_t top = 0;
};

QuadPlacement placeQuad(const Media::Matrix4& matrix, std::uint32_t width, std::uint32_t height,
                        std::uint32_t targetWidth, std::uint32_t targetHeight)
{
    QuadPlacement placement;
    const double halfWidth = 0.5 * width;
    const double halfHeight = 0.5 * height;
    // Top-left, top-right, bottom-right, bottom-left, as the quad's records.
    const double corners[4][2] = {
        {-halfWidth, -halfHeight}, {halfWidth, -halfHeight}, {halfWidth, halfHeight}, {-halfWidth, halfHeight}};
    double x[4];
    double y[4];
    bool insideDepth = true;
    for (std::size_t i = 0; i < 4; ++i) {
        auto clip = [&](int column) {
            return corners[i][0] * matrix.at(0, column) + corners[i][1] * matrix.at(1, column) + matrix.at(3, column);
        };
        const double w = clip(3);
        if (!(w > 0.0))
            return placement;
        // Clip space to texels: x from -1 at the left edge, y from 1 at the
        // top row (the upper-left clip origin).
        x[i] = (clip(0) / w + 1.0) * 0.5 * targetWidth;
        y[i] = (1.0 - clip(1) / w) * 0.5 * targetHeight;
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
            return placement;
        const double z = clip(2);
        insideDepth = insideDepth && z >= 0.0 && z <= w;
    }
    placement.projected = true;
    placement.bounds =
        clippedRect(std::floor(*std::min_element(x, x + 4)) - 1.0, std::floor(*std::min_element(y, y + 4)) - 1.0,
                    std::ceil(*std::max_element(x, x + 4)) + 1.0, std::ceil(*std::max_element(y, y + 4)) + 1.0,
                    targetWidth, targetHeight);

    // Far less than a texel: the filtered draw of such a placement gives the
    // same texels, up to the rounding of the half floats it writes.
    constexpr double kTolerance = 1.0 / 1024;
    const double left = std::round(x[0]);
    const double top = std::round(y[0]);
    const double right = left + width;
    const double bottom = top + height;
    auto at = [&](std::size_t i, double expectedX, double expectedY) {
        return std::fabs(x[i] - expectedX) <= kTolerance && std::fabs(y[i] - expectedY) <= kTolerance;
    };
    placement.exact = insideDepth && at(0, left, top) && at(1, right, top) && at(2, right, bottom) &&
                      at(3, left, bottom) && std::fabs(left) < 1e9 && std::fabs(top) < 1e9;
    placement.left = static_cast<std::int32_t>(left);
    placement.top = static_cast<std::int32_t>(top);
    return placement;
}

// The text under which the GPU-memory cache keeps what a flat draw in blend
// mode 0 made from a kept finished image: the image's own text and every
// number the draw's texels depend on besides, each float in the shortest
// form that reads back as the same float, as descriptions write them. Marked
// to be kept only once drawn again, so that an object that moves keeps
// nothing.
std::wstring drawnImageKey(const std::wstring& description, const Media::Matrix4& placement, float alpha, bool cull,
                           std::uint32_t targetWidth, std::uint32_t targetHeight)
{
    std::wstring key(1, Cache::VramCache::kAskedAgainMark);
    key += description;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            key += fmt::format(L"\x1f{}", placement.at(row, column));
    key += fmt::format(L"\x1f{}\x1f{}\x1f{}\x1f{}", alpha, cull ? 1 : 0, targetWidth, targetHeight);
    return key;
}

} // namespace

void OutputShaderEffect::forceFilteredDrawing(bool forced)
{
    filteredDrawingForced = forced;
}

void OutputShaderEffect::bindStates(const Media::SamplerState* sampler, bool cull, bool ownVertices)
{
    if (!sampler)
        sampler = (*samplerStateList)[ownVertices ? kSamplerClamp : kSamplerBorder].createResource();
    direct3D->bindPixelSampler0(sampler);
    direct3D->bindBlendState((*blendStateList)[kBlendOver].createResource());
    direct3D->bindRasterizerState(
        (*rasterizerStateList)[cull ? kRasterizerCullBack : kRasterizerNoCulling].createResource());
}

void OutputShaderEffect::updateConstant()
{
    shaderList->uploadObjectConstants();
}

namespace {

// Makes (on first request) and gives the views of the frame's depth and work
// buffers, nothing once the frame has been abandoned: each buffer of a large
// frame is new storage the software GPU takes seconds to make (1 GiB and 2
// GiB for a frame of 16384 x 16384), and an abandoned frame makes no more.
bool depthTargetViews(Media::RenderBuffer& target, std::size_t count, Media::UnorderedAccessView** views)
{
    using Buffer = Media::ResourceBuffer* (Media::RenderBuffer::*)();
    static constexpr Buffer kBuffers[5] = {&Media::RenderBuffer::getDepthBuffer, &Media::RenderBuffer::getWorkBuffer,
                                           &Media::RenderBuffer::getSecondDepthBuffer,
                                           &Media::RenderBuffer::getFloatWorkBuffer,
                                           &Media::RenderBuffer::getSecondFloatWorkBuffer};
    for (std::size_t i = 0; i < count; ++i) {
        if (Render::AbandonSignal::isCurrentSet())
            return false;
        views[i] = (target.*kBuffers[i])()->createUnorderedAccessView();
    }
    return true;
}

} // namespace

bool OutputShaderEffect::bindDepthTargets(Media::RenderBuffer& target)
{
    Media::UnorderedAccessView* views[3] = {};
    if (!depthTargetViews(target, 3, views))
        return false;
    direct3D->setRenderTargetAndUnorderedAccessViews(target, 3, views);
    return true;
}

void OutputShaderEffect::unbindTargets()
{
    auto& context = *direct3D->context;
    context.setRenderTarget(nullptr);
    for (int slot = 1; slot <= 5; ++slot)
        context.setImage(slot, nullptr);
}

void OutputShaderEffect::drawWithShaderResource(Media::ResourceBuffer* image, Media::VertexList& vertices)
{
    auto& context = *direct3D->context;
    if (image)
        context.setTexture(0, image->createShaderResourceView());
    vertices.draw();
    context.setTexture(0, nullptr);
    context.setTexture(1, nullptr);
    unbindTargets();
}

void OutputShaderEffect::drawObject(Render::RenderObject& object, Media::RenderBuffer& target,
                                    Media::ResourceBuffer* image)
{
    std::shared_ptr<Media::VertexList> vertices = object.vertexList;
    if (!vertices && (!image || image->isEmpty()))
        return;
    Media::Direct3DService::Lock lock(*direct3D->device);
    auto& context = *direct3D->context;
    const CameraControl* camera = cameraControlOf(object.cameraObject.get());
    const bool lit = camera && !target.lights.empty();

    const OutputView view = object.getOutputView();
    Media::Matrix4 world = Render::RenderObject::getWorldMatrix(view);
    if (camera && view.orientation != 0) {
        // Facing the camera: the turn comes before the object's own transform.
        if (view.orientation == 3) {
            if (auto unlook = Media::inverse(lookToFromOrigin(camera->direction)))
                world = *unlook * world;
        }
        object.cameraSpace = 1;
    }
    const Media::Matrix4 viewMatrix = Render::RenderObject::getViewMatrix(view);
    const Media::Matrix4 placement = world * viewMatrix;

    // A flat object with its own quad covers only its projected bounds; one
    // placed texel for texel needs no filtering at all.
    std::optional<QuadPlacement> quad;
    if (!camera && !vertices && !filteredDrawingForced) {
        quad = placeQuad(placement, image->getWidth(), image->getHeight(), target.getWidth(), target.getHeight());
        if (quad->projected && (quad->bounds.width == 0 || quad->bounds.height == 0))
            return;
        if (quad->exact && objectBlendMode(view.blend) == 0) {
            drawPlaced(target, *image, quad->left, quad->top, view.alpha, object.imageMayMove);
            return;
        }
    }

    // A kept finished image drawn scaled or turned in blend mode 0 (a still
    // that stays where it is) gives the same texels every frame: they are
    // drawn once into a float buffer of its bounds, kept in the GPU-memory
    // cache, and laid over later frames by a pass without filtering. The
    // float buffer holds each texel as the draw gave it to the blending, so
    // the frames stay bit for bit those of the filtered draw.
    Cache::VramCache* drawnCache = nullptr;
    std::wstring drawnKey;
    if (quad && quad->projected && object.keptImage == image && object.keptImageDescription && !view.sampler &&
        objectBlendMode(view.blend) == 0 && target.texture) {
        if (Cache::CacheService* caches = Cache::CacheService::current()) {
            drawnKey = drawnImageKey(*object.keptImageDescription, placement, view.alpha, view.cullBackFaces != 0,
                                     target.getWidth(), target.getHeight());
            Cache::VramCache& vram = caches->getVramCache();
            if (std::shared_ptr<Media::ResourceBuffer> drawn =
                    vram.getFilteredImage(drawnKey, Cache::VramCache::kDrawnIndex)) {
                drawPlaced(target, *drawn, quad->bounds.x, quad->bounds.y, 1.0f, false);
                return;
            }
            if (vram.keepsFilteredImage(drawnKey))
                drawnCache = &vram;
        }
    }

    auto& constant = shaderList->objectConstant;
    constant.projection = transposed(placement);
    constant.blend = objectBlendMode(view.blend);
    constant.alpha = view.alpha;
    if (lit) {
        // A world matrix without inverse (a scale of 0) flattens the object to
        // nothing visible; its normals become 0 rather than garbage.
        const auto inverseWorld = Media::inverse(world);
        constant.normalWorld = inverseWorld ? inverseWorld->m : Media::VertexMatrix{};
        constant.shine = view.shine;
    }
    updateConstant();
    bindStates(view.sampler, view.cullBackFaces != 0, vertices != nullptr);

    // The frame as it was before this object, for the blend modes.
    std::unique_ptr<Media::ResourceBuffer> frameCopy;
    if (constant.blend != 0) {
        frameCopy = target.createResourceBuffer(true);
        context.setTexture(1, frameCopy->createShaderResourceView());
    }
    Media::VertexList* list = vertices.get();
    if (!list)
        list = Media::VertexListQuadPosUvCommon::setRect(image->getWidth(), image->getHeight());

    if (drawnCache) {
        // Drawn as into the frame (same size, placement, states and
        // scissor), into a float buffer over nothing; then its bounds kept.
        auto whole = std::make_unique<Media::ResourceBuffer>(static_cast<std::uint32_t>(target.texture->width()),
                                                             static_cast<std::uint32_t>(target.texture->height()),
                                                             Media::DxgiFormat::R32G32B32A32_FLOAT);
        if (whole->texture)
            whole->texture->deleteStorageWithTexture();
        direct3D->setRenderTargetResource(*whole);
        list->bindShaderSet0();
        {
            Media::Direct3DService::ScissorScope scissor(*direct3D, quad->bounds);
            drawWithShaderResource(image, *list);
        }
        const Platform::GpuRect& bounds = quad->bounds;
        auto drawn = std::make_shared<Media::ResourceBuffer>(static_cast<std::uint32_t>(bounds.width),
                                                             static_cast<std::uint32_t>(bounds.height),
                                                             Media::DxgiFormat::R32G32B32A32_FLOAT);
        drawn->copyRegionFrom(*whole, static_cast<std::uint32_t>(bounds.x), static_cast<std::uint32_t>(bounds.y),
                              static_cast<std::uint32_t>(bounds.width), static_cast<std::uint32_t>(bounds.height));
        whole.reset();
        // A copy the abandoning cut short is not the drawn image: it is
        // neither kept nor drawn (nobody wants the frame).
        if (Render::AbandonSignal::isCurrentSet())
            return;
        drawnCache->keepFilteredImage(drawnKey, Cache::VramCache::kDrawnIndex, drawn);
        drawPlaced(target, *drawn, bounds.x, bounds.y, 1.0f, false);
    } else if (!camera) {
        direct3D->setRenderTarget(target);
        list->bindShaderSet0();
        std::optional<Media::Direct3DService::ScissorScope> scissor;
        if (quad && quad->projected)
            scissor.emplace(*direct3D, quad->bounds);
        drawWithShaderResource(image, *list);
    } else if (!lit) {
        if (!bindDepthTargets(target)) {
            context.setTexture(1, nullptr);
            return;
        }
        list->bindShaderSet1();
        drawWithShaderResource(image, *list);
    } else {
        Media::UnorderedAccessView* views[5] = {};
        if (!depthTargetViews(target, 5, views)) {
            context.setTexture(1, nullptr);
            return;
        }
        direct3D->setRenderTargetAndUnorderedAccessViews(target, 5, views);
        list->bindShaderSet2();
        if (image)
            context.setTexture(0, image->createShaderResourceView());
        list->drawWithNormals();
        context.setTexture(0, nullptr);
        context.setTexture(1, nullptr);
        unbindTargets();
    }
}

void OutputShaderEffect::drawAligned(Render::RenderObject& object, Media::RenderBuffer& target,
                                     Media::ResourceBuffer& image)
{
    // The offsets come from the object's own placement, before the output
    // effect adds its items; halves round away from zero (lround).
    const double offsetX = 0.5 * (static_cast<double>(image.getWidth()) - static_cast<double>(target.getWidth())) +
                           (static_cast<double>(object.centerX) - static_cast<double>(object.positionX));
    const double offsetY = 0.5 * (static_cast<double>(image.getHeight()) - static_cast<double>(target.getHeight())) +
                           (static_cast<double>(object.centerY) - static_cast<double>(object.positionY));
    const auto ox = static_cast<std::int32_t>(std::lround(offsetX));
    const auto oy = static_cast<std::int32_t>(std::lround(offsetY));
    const OutputView view = object.getOutputView();

    // Pixel p takes the image texel at p + (ox, oy): nothing outside the
    // image's rectangle changes.
    const Platform::GpuRect covered =
        clippedRect(-static_cast<double>(ox), -static_cast<double>(oy), -static_cast<double>(ox) + image.getWidth(),
                    -static_cast<double>(oy) + image.getHeight(), target.getWidth(), target.getHeight());
    if (covered.width == 0 || covered.height == 0)
        return;
    Media::Direct3DService::Lock lock(*direct3D->device);
    std::optional<Media::Direct3DService::ScissorScope> scissor;
    if (!filteredDrawingForced)
        scissor.emplace(*direct3D, covered);
    auto& shaders = *shaderList;
    auto& constants = shaders.constants;
    const Media::BlendState* over = (*blendStateList)[kBlendOver].createResource();
    if (view.blend == 0) {
        constants.setFloat(0, view.alpha);
        constants.setInt(1, ox);
        constants.setInt(2, oy);
        constants.setInt(3, 0);
        shaders.uploadConstants();
        shaders.alphaOffsetShader.drawResourceToRender(target, image, shaders.constantBuffer, over);
        return;
    }
    // Every mode, 20-23 included, draws over the frame with blend entry 0.
    std::unique_ptr<Media::ResourceBuffer> frameCopy = target.createResourceBuffer(true);
    constants.setInt(0, view.blend);
    constants.setFloat(1, view.alpha);
    constants.setInt(2, ox);
    constants.setInt(3, oy);
    shaders.uploadConstants();
    direct3D->context->setConstantBuffer(Platform::GpuShaderStage::Pixel, 0, shaders.constantBuffer.buffer.get());
    shaders.blendModeOffsetShader.drawResource2ToRender(target, image, *frameCopy, over);
}

void OutputShaderEffect::drawPlaced(Media::RenderBuffer& target, Media::ResourceBuffer& image, std::int32_t left,
                                    std::int32_t top, float alpha, bool mayTakeTexture)
{
    const Platform::GpuRect covered =
        clippedRect(left, top, static_cast<double>(left) + image.getWidth(),
                    static_cast<double>(top) + image.getHeight(), target.getWidth(), target.getHeight());
    if (covered.width == 0 || covered.height == 0)
        return;
    Media::Direct3DService::Lock lock(*direct3D->device);
    // Over a target all 0 an opaque placement leaves the image's own
    // texels: a copy gives them without a pass.
    if (alpha == 1.0f && target.texture && image.texture && target.texture->isKnownZero() &&
        target.texture->nativeFormat() == image.texture->nativeFormat()) {
        // The image's texture becomes the target's when it would replace
        // every texel: the software GPU copies on one thread, after waiting
        // for every pass before it, while its own threads stand idle. The
        // image keeps its texels: a copy into the target's former texture
        // follows only if the image is used again, or the target written,
        // while the image still lives.
        if (mayTakeTexture && left == 0 && top == 0 && image.getWidth() == target.getWidth() &&
            image.getHeight() == target.getHeight() && image.texture->width() == target.texture->width() &&
            image.texture->height() == target.texture->height()) {
            std::swap(target.texture, image.texture);
            std::swap(target.renderTargetView, image.renderTargetView);
            target.texture->copyToWhenNeeded(*image.texture);
            return;
        }
        target.texture->copyFrom(*image.texture, covered.x - left, covered.y - top, covered.width, covered.height,
                                 covered.x, covered.y);
        return;
    }
    auto& shaders = *shaderList;
    auto& constants = shaders.constants;
    constants.setFloat(0, alpha);
    constants.setInt(1, -left);
    constants.setInt(2, -top);
    constants.setInt(3, 0);
    shaders.uploadConstants();
    Media::Direct3DService::ScissorScope scissor(*direct3D, covered);
    shaders.alphaOffsetShader.drawResourceToRender(target, image, shaders.constantBuffer,
                                                   (*blendStateList)[kBlendOver].createResource());
}

void OutputShaderEffect::drawToRenderTarget(const OutputView& view, Media::ResourceBuffer& target,
                                            Media::ResourceBuffer* image,
                                            const std::shared_ptr<Media::VertexList>& vertices)
{
    if (!vertices && (!image || image->isEmpty()))
        return;
    Media::Direct3DService::Lock lock(*direct3D->device);
    auto& constant = shaderList->objectConstant;
    constant.projection =
        transposed(Render::RenderObject::getLocalMatrix(view) *
                   Render::RenderObject::getScreenMatrix(view, static_cast<std::int32_t>(target.getWidth()),
                                                         static_cast<std::int32_t>(target.getHeight())));
    // Passed unchanged: scripts draw the alpha modes 20-23 here.
    constant.blend = view.blend;
    constant.alpha = view.alpha;
    updateConstant();
    bindStates(view.sampler, view.cullBackFaces != 0, vertices != nullptr);

    std::unique_ptr<Media::ResourceBuffer> frameCopy;
    if (constant.blend != 0) {
        frameCopy = target.clone();
        direct3D->context->setTexture(1, frameCopy->createShaderResourceView());
        // The alpha modes give the final pixel, the target already included.
        if (constant.blend >= 20)
            direct3D->bindBlendState((*blendStateList)[kBlendOff].createResource());
    }
    Media::VertexList* list = vertices.get();
    if (!list)
        list = Media::VertexListQuadPosUvCommon::setRect(image->getWidth(), image->getHeight());
    direct3D->setRenderTargetResource(target);
    list->bindShaderSet0();
    drawWithShaderResource(image, *list);
}

void OutputShaderEffect::drawTempBuffer(Render::RenderObject& object, Media::ResourceBuffer& offscreen,
                                        Media::ResourceBuffer* image)
{
    std::shared_ptr<Media::VertexList> vertices = object.vertexList;
    if (!vertices && (!image || image->isEmpty()))
        return;
    Media::Direct3DService::Lock lock(*direct3D->device);
    const OutputView view = object.getOutputView();
    auto& constant = shaderList->objectConstant;
    constant.projection =
        transposed(Render::RenderObject::getWorldMatrix(view) * Render::RenderObject::getViewMatrix(view));
    constant.alpha = 1.0f;
    constant.blend = 0;
    updateConstant();
    bindStates(view.sampler, false, vertices != nullptr);
    Media::VertexList* list = vertices.get();
    if (!list)
        list = Media::VertexListQuadPosUvCommon::setRect(image->getWidth(), image->getHeight());
    direct3D->setRenderTargetResource(offscreen);
    list->bindShaderSet0();
    drawWithShaderResource(image, *list);
}

void OutputShaderEffect::drawWithView(const OutputView& view, Media::RenderBuffer& target, Media::ResourceBuffer& image,
                                      bool keep)
{
    if (image.isEmpty())
        return;
    Media::Direct3DService::Lock lock(*direct3D->device);
    auto& constant = shaderList->objectConstant;
    constant.projection =
        transposed(Render::RenderObject::getLocalMatrix(view) *
                   Render::RenderObject::getScreenMatrix(view, static_cast<std::int32_t>(target.getWidth()),
                                                         static_cast<std::int32_t>(target.getHeight())));
    constant.blend = 0;
    constant.alpha = view.alpha;
    updateConstant();
    bindStates(view.sampler, false, false);
    if (!keep)
        direct3D->bindBlendState((*blendStateList)[kBlendOff].createResource());
    Media::VertexList* list = Media::VertexListQuadPosUvCommon::setRect(image.getWidth(), image.getHeight());
    direct3D->setRenderTarget(target);
    list->bindShaderSet0();
    drawWithShaderResource(&image, *list);
}

void OutputShaderEffect::resolveTransparentLayer(Media::RenderBuffer& target)
{
    Media::Direct3DService::Lock lock(*direct3D->device);
    Media::Direct3DService::WorkPieces pieces(*direct3D);
    auto& shaders = *shaderList;
    if (!bindDepthTargets(target))
        return;
    direct3D->bindVertexShader(&shaders.positionVertexShader);
    direct3D->bindPixelShader(&shaders.objectPixelShader[4]);
    direct3D->bindBlendState((*blendStateList)[kBlendOver].createResource());
    direct3D->bindRasterizerState((*rasterizerStateList)[kRasterizerNoCulling].createResource());
    // Each texel reads its own texel of three images and blends into the
    // frame: about four texel reads of work. A frame larger than a piece is
    // resolved in strips of whole tiles of the software GPU (64 rows), and
    // an abandoned frame stops between two; one of a piece is drawn whole,
    // without a scissor, as it always was.
    constexpr std::uint64_t kResolveTexelWork = 4;
    const std::uint32_t width = target.getWidth();
    const std::uint32_t height = target.getHeight();
    const std::uint32_t rows = Media::Direct3DService::WorkPieces::linesPerPiece(
        static_cast<std::uint64_t>(width) * kResolveTexelWork, height, 64);
    if (rows >= height) {
        direct3D->drawVertexBuffer(shaders.quadPositionList);
    } else {
        for (std::uint32_t top = 0; top < height; top += rows) {
            if (top > 0 && !pieces.goOn())
                break;
            const Platform::GpuRect strip{0, static_cast<int>(top), static_cast<int>(width),
                                          static_cast<int>(std::min(rows, height - top))};
            Media::Direct3DService::ScissorScope scissor(*direct3D, strip);
            direct3D->drawVertexBuffer(shaders.quadPositionList);
        }
    }
    unbindTargets();
}

void OutputShaderEffect::applyCameraLights(Media::RenderBuffer& target, const std::array<CornerVector, 4>& corners)
{
    Media::Direct3DService::Lock lock(*direct3D->device);
    auto& shaders = *shaderList;
    auto& context = *direct3D->context;

    // The strip top-left, top-right, bottom-left, bottom-right; each corner
    // carries its view ray in NORMAL.
    static constexpr float positions[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    static constexpr std::size_t cornerOfVertex[4] = {0, 1, 3, 2};
    auto& quad = shaders.objectNormalStripList;
    for (std::size_t i = 0; i < 4; ++i) {
        const CornerVector& ray = corners[cornerOfVertex[i]];
        quad.records[i] = {positions[i][0], positions[i][1], 0, ray[0], ray[1], ray[2], 0, 0, 0, 0};
    }
    quad.update();

    // The first eight lights. Ambient: the colours of the type-0 lights plus,
    // on every component, the product of the records' last floats.
    LightConstant lights{};
    const std::size_t count = std::min<std::size_t>(8, target.lights.size());
    float product = 1.0f;
    for (std::size_t i = 0; i < count; ++i) {
        const Media::LightRecord& light = target.lights[i];
        lights.source[i] = light;
        if (light.type == 0)
            for (int c = 0; c < 3; ++c)
                lights.ambient[c] += light.color[c];
        product *= light.color[3];
    }
    for (float& component : lights.ambient)
        component += product;
    lights.lightNum = static_cast<std::int32_t>(count);
    Media::ConstantBufferCommon lightBuffer;
    lightBuffer.create(&lights, sizeof lights);
    context.setConstantBuffer(Platform::GpuShaderStage::Pixel, 0, lightBuffer.buffer.get());

    direct3D->bindRasterizerState((*rasterizerStateList)[kRasterizerNoCulling].createResource());
    direct3D->bindBlendState((*blendStateList)[kBlendMultiply].createResource());
    direct3D->bindVertexShader(&shaders.objectVertexShader[6]);
    direct3D->bindPixelShader(&shaders.objectPixelShader[3]);

    // The frame, lit by its opaque surfaces' normals.
    direct3D->setRenderTarget(target);
    context.setTexture(0, target.getFloatWorkBuffer()->createShaderResourceView());
    direct3D->drawVertexBuffer(quad);
    context.setTexture(0, nullptr);
    unbindTargets();
    // The translucent layer, lit by its own normals.
    direct3D->setRenderTargetResource(*target.getWorkBuffer());
    context.setTexture(0, target.getSecondFloatWorkBuffer()->createShaderResourceView());
    direct3D->drawVertexBuffer(quad);
    context.setTexture(0, nullptr);
    unbindTargets();
    context.setConstantBuffer(Platform::GpuShaderStage::Pixel, 0, nullptr);
}

} // namespace Effect
