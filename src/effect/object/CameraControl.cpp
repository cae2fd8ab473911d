#include "effect/object/CameraControl.h"

#include "anchor/AnchorEvent.h"
#include "anchor/AnchorList.h"
#include "edit/EditCommand.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/BasicMovements.h"
#include "effect/EffectShader.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "media/VertexList.h"
#include "render/AbandonSignal.h"
#include "render/RenderObject.h"
#include "render/RenderService.h"
#include "render/RenderVideoWorker.h"
#include "resource/ResourceService.h"
#include "shader/BuiltInShader.h"
#include "system/Exception.h"
#include "window/WindowMouseService.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace Effect {

namespace {

// A piece's screen rectangle in whole pixels, inclusive.
struct PieceRect {
    float x0, y0, x1, y1;
    bool overlaps(const PieceRect& other) const
    {
        return x0 <= other.x1 && other.x0 <= x1 && y0 <= other.y1 && other.y0 <= y1;
    }
};

PieceRect pieceRect(const Media::XYZ_UV* piece, std::int32_t width, std::int32_t height)
{
    PieceRect rect{1e30f, 1e30f, -1e30f, -1e30f};
    for (int i = 0; i < 6; ++i) {
        const float x = (piece[i].x + 1.0f) * 0.5f * static_cast<float>(width);
        const float y = (1.0f - piece[i].y) * 0.5f * static_cast<float>(height);
        rect = {std::min(rect.x0, x), std::min(rect.y0, y), std::max(rect.x1, x), std::max(rect.y1, y)};
    }
    // Whole pixels whose centres the piece may cover.
    return {std::floor(rect.x0), std::floor(rect.y0), std::ceil(rect.x1), std::ceil(rect.y1)};
}

using Vec4 = std::array<float, 4>;

constexpr float kPi = 3.14159265358979f;
// Pitch stays this far from the poles so that the orbit never flips over.
constexpr float kPitchMin = 0.001f;
constexpr float kPitchMax = 3.1405928f;

// Frame size of the context: the frame buffer's, else the scene's.
std::pair<std::int32_t, std::int32_t> frameSizeOf(const Render::RenderObject& object)
{
    if (object.frameBuffer)
        return {static_cast<std::int32_t>(object.frameBuffer->width),
                static_cast<std::int32_t>(object.frameBuffer->height)};
    if (object.scene)
        return {object.scene->getFrameWidth(), object.scene->getFrameHeight()};
    return {0, 0};
}

bool freeViewSetting(const Render::RenderObject& object)
{
    return object.videoWorker && object.videoWorker->cameraFreeView != 0;
}

bool gridSetting(const Render::RenderObject& object)
{
    return !object.videoWorker || object.videoWorker->cameraGrid != 0;
}

// The guard of every scene's free view: drags write it on the main thread
// while a preview frame copies it on a render thread.
std::mutex& freeViewMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Largest value count among the members of a group.
std::int32_t largestCount(const EffectItemNumberGroup& group)
{
    std::size_t count = 0;
    for (const EffectItemNumber* member : group.members)
        count = std::max(count, member->values.size());
    return static_cast<std::int32_t>(count);
}

Vec4 minus(const Vec4& a, const Vec4& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]};
}

} // namespace

CameraControl::CameraControl() : CameraControl(kName, EffectType::Control, EffectMedia::Video) {}

CameraControl::CameraControl(const wchar_t* name, std::uint8_t type, std::uint8_t media) : MoveEffect(name, type, media)
{
    objectClass = EffectMedia::Camera;
    category = L"オブジェクト制御";
    positionGroup = &position;
    // 0 follows no layer; a field of view of 0 takes the default focal
    // length.
    targetLayer.zeroText = L"---";
    fieldOfView.zeroText = L"既定値";
}

CameraControl::~CameraControl() = default;

OutputView CameraControl::getOutputView(Render::RenderObject& object)
{
    return movedBaseView(object);
}

std::shared_ptr<EffectBase> CameraControl::create()
{
    return std::make_shared<CameraControl>(name, type, media);
}

// ---------------------------------------------------------------- camera

std::array<float, 4> CameraControl::getTargetPosition(Render::RenderObject& object) const
{
    const auto value = [&](const EffectItemNumber& item) { return static_cast<float>(item.getValue(object)); };
    const bool constant = !targetLayer.movement || dynamic_cast<const NoMove*>(targetLayer.movement) != nullptr;
    if (constant && !targetLayer.values.empty() && object.object &&
        static_cast<std::int32_t>(std::trunc(targetLayer.getValueOf(0))) - 1 == object.object->layerIndex) {
        // The camera looks at its own layer: the target follows the camera.
        return {value(x) + value(targetX), value(y) + value(targetY), value(z) + value(targetZ), 1.0f};
    }
    const EffectItemLayerObject::Position p = targetLayer.getTargetPosition(object);
    return {value(targetX) + p.x, value(targetY) + p.y, value(targetZ) + p.z, 1.0f};
}

float CameraControl::focalFor(double fieldOfViewDegrees, std::int32_t frameHeight)
{
    if (!(fieldOfViewDegrees > 0.0))
        return CameraView::kDefaultFocal;
    return static_cast<float>(frameHeight * 0.5 / std::tan(fieldOfViewDegrees * 0.5 * 3.14159265358979323846 / 180.0));
}

CameraView CameraControl::makeCurrentCamera(Render::RenderObject& object) const
{
    CameraView camera;
    camera.eye = {static_cast<float>(x.getValue(object)), static_cast<float>(y.getValue(object)),
                  static_cast<float>(z.getValue(object)), 1.0f};
    camera.target = getTargetPosition(object);
    camera.focal = focalFor(fieldOfView.getValue(object), frameSizeOf(object).second);
    camera.tilt = static_cast<float>(tilt.getValue(object));
    camera.up = {0.0f, 1.0f, 0.0f, 0.0f};
    return camera;
}

std::array<CameraControl::CornerVector, 4> CameraControl::getCornerRays(const CameraView& view, std::int32_t width,
                                                                        std::int32_t height)
{
    std::array<CornerVector, 4> rays{};
    const auto inverse = Media::inverse(view.getViewMatrix());
    if (!inverse)
        return rays;
    const Vec4 eye = Media::transform({0.0f, 0.0f, 0.0f, 1.0f}, *inverse);
    const float w = static_cast<float>(width) * 0.5f;
    const float h = static_cast<float>(height) * 0.5f;
    const Vec4 corners[4] = {
        {-w, -h, view.focal, 1.0f}, {w, -h, view.focal, 1.0f}, {w, h, view.focal, 1.0f}, {-w, h, view.focal, 1.0f}};
    for (std::size_t i = 0; i < 4; ++i) {
        const Vec4 c = Media::transform(corners[i], *inverse);
        CornerVector ray{eye[0] - c[0], eye[1] - c[1], eye[2] - c[2]};
        const float length = std::sqrt(ray[0] * ray[0] + ray[1] * ray[1] + ray[2] * ray[2]);
        // A zero ray stays zero; an infinite length gives NaN components.
        if (length > 0.0f)
            for (float& component : ray)
                component /= length;
        rays[i] = ray;
    }
    return rays;
}

int CameraControl::cameraParamIndex(std::string_view key)
{
    for (std::size_t i = 0; i < kCameraParamKeys.size(); ++i)
        if (key == kCameraParamKeys[i])
            return static_cast<int>(i);
    return -1;
}

CameraControl::CameraParam CameraControl::getCameraParam() const
{
    const CameraView& c = currentCamera;
    return {c.eye[0],    c.eye[1], c.eye[2], c.focal,  c.target[0], c.target[1],
            c.target[2], c.tilt,   -c.up[0], -c.up[1], -c.up[2]};
}

void CameraControl::setCameraParam(const CameraParam& param)
{
    // A field that is not finite keeps its value, and so does an up vector of
    // length 0 (a table without "ux", "uy", "uz" writes zeros): either would
    // turn every matrix of the scope into NaN.
    CameraView& c = currentCamera;
    const auto set = [&](float& field, std::size_t i) {
        if (std::isfinite(param[i]) && std::isfinite(static_cast<float>(param[i])))
            field = static_cast<float>(param[i]);
    };
    set(c.eye[0], 0);
    set(c.eye[1], 1);
    set(c.eye[2], 2);
    set(c.focal, 3);
    set(c.target[0], 4);
    set(c.target[1], 5);
    set(c.target[2], 6);
    set(c.tilt, 7);
    CameraView::Vector up = c.up;
    for (std::size_t i = 0; i < 3; ++i) {
        float turned = -up[i];
        set(turned, 8 + i);
        up[i] = -turned;
    }
    if (up[0] != 0.0f || up[1] != 0.0f || up[2] != 0.0f)
        c.up = up;
}

CameraControl& CameraControl::scopeCameraControl(const Render::RenderObject& object)
{
    const Edit::Object* camera = object.cameraObject.get();
    auto* control =
        camera && !camera->effects.empty() ? dynamic_cast<CameraControl*>(camera->effects.front().get()) : nullptr;
    if (!control)
        throw std::runtime_error("no camera control");
    return *control;
}

CameraView CameraControl::readFreeView(const Edit::Scene& scene)
{
    std::lock_guard lock(freeViewMutex());
    return scene.cameraView;
}

void CameraControl::writeFreeView(Edit::Scene& scene, const CameraView& view)
{
    std::lock_guard lock(freeViewMutex());
    scene.cameraView = view;
}

// ---------------------------------------------------------------- control calls

void CameraControl::controlVideo(Render::RenderObject& object)
{
    if (object.cameraObject)
        closeScope(object);
    else
        openScope(object);
}

void CameraControl::openScope(Render::RenderObject& object)
{
    // A camera scope is never drawn through a group's matrix.
    object.groupObject.reset();
    if (object.object && object.scene) {
        const auto& self = object.scene->getObjectAt(object.object->layerIndex, object.frame);
        object.cameraObject = self.get() == object.object ? self : std::shared_ptr<Edit::Object>(self, object.object);
    }
    freeView = freeViewSetting(object) && object.anchorList != nullptr;
    currentCamera = makeCurrentCamera(object);

    // Lights and camera scripts of the camera's chain act before the matrix
    // is built: a script may still move the camera.
    object.collectObjectChain(EffectMedia::Camera);
    object.callVideoTimeHook();

    viewRecord = freeView && object.scene ? readFreeView(*object.scene) : currentCamera;
    const CameraView::Vector d = viewRecord.getDirection();
    const auto [width, height] = frameSizeOf(object);
    viewProjectionMatrix =
        viewRecord.getViewMatrix() * CameraView::getProjectionMatrix(viewRecord.focal, width, height);
    direction = {d[0], d[1], d[2]};
    focusPoint = {};
    // The section runs a control's anchors after its call only while the
    // context has a list: the camera adds them once, after the closing call.
    object.anchorList = nullptr;
}

void CameraControl::closeScope(Render::RenderObject& object)
{
    object.groupObject.reset();
    // An abandoned frame's scope draws nothing more: its lights, guides and
    // the resolve of its translucent layer would make and fill depth and
    // work buffers of the frame's size for pixels nobody wants.
    if (Render::AbandonSignal::isCurrentSet())
        return;
    if (object.frameBuffer && !object.frameBuffer->lights.empty()) {
        const auto [width, height] = frameSizeOf(object);
        cornerVectors = getCornerRays(viewRecord, width, height);
        lightScope(object, cornerVectors);
    }
    drawGuides(object);
    resolveScope(object);
    // Light bloom and camera scripts act on the finished frame.
    object.collectObjectChain(EffectMedia::Camera);
    object.controlFilters();
}

void CameraControl::lightScope(Render::RenderObject& object, const std::array<CornerVector, 4>& corners)
{
    applyCameraLights(*object.frameBuffer, corners);
}

void CameraControl::resolveScope(Render::RenderObject& object)
{
    if (object.frameBuffer)
        resolveTransparentLayer(*object.frameBuffer);
}

CameraControl::CommonResource::CommonResource()
{
    const Shader::BuiltInShader& vertexCode = findEffectShader("cameraGuideVertexShader");
    vertexShader.loadFromMemory(vertexCode.code(), vertexCode.size);
    const Shader::BuiltInShader& pixelCode = findEffectShader("cameraGuidePixelShader");
    pixelShader.loadFromMemory(pixelCode.code(), pixelCode.size);
    constantBuffer.create(nullptr, sizeof(Constant));
}

void CameraControl::createResource()
{
    resource_.reset();
    if (Media::Direct3DService::current() && Resource::ResourceService::current())
        resource_ = std::make_shared<CommonResource>();
}

void CameraControl::shareResource(EffectBase& prototype)
{
    resource_ = dynamic_cast<CameraControl&>(prototype).resource_;
}

void CameraControl::drawGuides(Render::RenderObject& object)
{
    const std::vector<GuideLine> lines = collectGuides(object);
    if (lines.empty() || !resource_ || !object.frameBuffer || !direct3D)
        return;
    Media::Direct3DService::Lock lock(*direct3D->device);
    auto& context = *direct3D->context;
    if (!bindDepthTargets(*object.frameBuffer))
        return;
    direct3D->bindVertexShader(&resource_->vertexShader);
    direct3D->bindPixelShader(&resource_->pixelShader);
    direct3D->bindBlendState((*blendStateList)[0].createResource());
    direct3D->bindRasterizerState((*rasterizerStateList)[0].createResource());
    context.setConstantBuffer(Platform::GpuShaderStage::Pixel, 0, resource_->constantBuffer.buffer.get());
    const auto width = static_cast<std::int32_t>(object.frameBuffer->getWidth());
    const auto height = static_cast<std::int32_t>(object.frameBuffer->getHeight());
    // One draw group per run of lines of one colour: the colour is the
    // constant of the group.
    std::size_t first = 0;
    for (std::size_t i = 1; i <= lines.size(); ++i) {
        if (i == lines.size() || lines[i].color != lines[first].color) {
            drawGuideGroup(lines, first, i, width, height);
            first = i;
        }
    }
    if (freeView)
        drawCameraBody(*object.frameBuffer);
    context.setRenderTarget(nullptr);
    for (int slot = 1; slot <= 3; ++slot)
        context.setImage(slot, nullptr);
}

void CameraControl::drawCameraBody(Media::RenderBuffer& target)
{
    const auto inverse = Media::inverse(currentCamera.getViewMatrix());
    if (!inverse)
        return;
    const float w = static_cast<float>(target.getWidth()) * 0.5f;
    const float h = static_cast<float>(target.getHeight()) * 0.5f;
    const float f = currentCamera.focal;
    Vec4 corner[4] = {{-w, -h, f, 1.0f}, {w, -h, f, 1.0f}, {w, h, f, 1.0f}, {-w, h, f, 1.0f}};
    for (Vec4& c : corner)
        c = Media::transform(c, *inverse);
    const Vec4& eye = currentCamera.eye;
    const auto record = [](const Vec4& p, float grey) {
        return Media::XYZ_COL{p[0], p[1], p[2], grey, grey, grey, 0.3f};
    };
    // Three dark sides and one light one, so that the body shows which way
    // is down on the real camera's screen.
    Media::VertexListTrianglePosColor body;
    const int sides[4][3] = {{0, 1, 1}, {1, 2, 1}, {3, 0, 1}, {2, 3, 0}};
    for (const auto& side : sides) {
        const float grey = side[2] ? 0.0f : 1.0f;
        body.vertices.insert(body.vertices.end(),
                             {record(eye, grey), record(corner[side[0]], grey), record(corner[side[1]], grey)});
    }
    // The object constant with the scope's matrix (stored transposed),
    // opacity 1 and no blend mode; the coloured object shaders with the depth
    // scheme take it at b0 of both stages.
    auto& constant = shaderList->objectConstant;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            constant.projection[static_cast<std::size_t>(column * 4 + row)] = viewProjectionMatrix.at(row, column);
    constant.alpha = 1.0f;
    constant.blend = 0;
    shaderList->uploadObjectConstants();
    if (!bindDepthTargets(target))
        return;
    body.bindShaderSet1();
    body.draw();
}

void CameraControl::drawGuideGroup(const std::vector<GuideLine>& lines, std::size_t first, std::size_t last,
                                   std::int32_t width, std::int32_t height)
{
    const Vec4 viewport{static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f, 1.0f, 1.0f};
    std::vector<Media::XYZ_UV> records;
    std::vector<std::size_t> lineStarts;
    for (std::size_t i = first; i < last; ++i) {
        const auto quad = drawLine(lines[i].from, lines[i].to, viewProjectionMatrix, viewport, lines[i].halfWidth);
        if (!quad)
            continue;
        const std::vector<Media::XYZ_UV> pieces = guideTriangles(*quad, width, height);
        if (pieces.empty())
            continue;
        lineStarts.push_back(records.size() / 6);
        records.insert(records.end(), pieces.begin(), pieces.end());
    }
    if (records.empty())
        return;
    const CommonResource::Constant constant{lines[first].color};
    resource_->constantBuffer.update(&constant);

    Media::VertexBufferCommon buffer;
    buffer.create(records.data(), static_cast<std::uint32_t>(records.size()), sizeof(Media::XYZ_UV));
    if (!buffer.buffer)
        return;
    auto& context = *direct3D->context;
    context.setVertexBuffer(buffer.buffer.get(), sizeof(Media::XYZ_UV));
    // Each draw makes its image writes visible to the next: the batches see
    // each pixel's pieces in line order.
    std::size_t batchFirst = 0;
    std::vector<std::size_t> starts = guideBatchStarts(records, lineStarts, width, height);
    starts.push_back(records.size() / 6);
    for (std::size_t start : starts) {
        context.draw(Platform::GpuTopology::TriangleList, static_cast<unsigned>((start - batchFirst) * 6),
                     static_cast<unsigned>(batchFirst * 6));
        batchFirst = start;
    }
    context.setVertexBuffer(nullptr, 0);
}

std::vector<Media::XYZ_UV> CameraControl::guideTriangles(const LineQuad& quad, std::int32_t width, std::int32_t height)
{
    std::vector<Media::XYZ_UV> records;
    // The two long edges: a runs along v = 0 (Q1 - O to Q2 - O), b along
    // v = 1. Depth after the division is linear on the screen, so cutting
    // in screen space keeps every piece's depth exact.
    const Vec4& a0 = quad[0];
    const Vec4& b0 = quad[1];
    const Vec4& a1 = quad[2];
    const Vec4& b1 = quad[3];
    const float halfW = static_cast<float>(width) * 0.5f;
    const float halfH = static_cast<float>(height) * 0.5f;
    // The part of the centre line within the screen widened by the quad's
    // half width and a pixel (Liang-Barsky on the screen rectangle).
    const float cx0 = (a0[0] + b0[0]) * 0.5f, cy0 = (a0[1] + b0[1]) * 0.5f;
    const float cx1 = (a1[0] + b1[0]) * 0.5f, cy1 = (a1[1] + b1[1]) * 0.5f;
    const float marginX = std::abs(b0[0] - a0[0]) + 1.0f / halfW;
    const float marginY = std::abs(b0[1] - a0[1]) + 1.0f / halfH;
    float t0 = 0.0f, t1 = 1.0f;
    const auto clip = [&](float p, float q) {
        if (p == 0.0f)
            return q >= 0.0f;
        const float r = q / p;
        if (p < 0.0f)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        return t0 <= t1;
    };
    const float dx = cx1 - cx0, dy = cy1 - cy0;
    if (!(clip(-dx, cx0 + 1.0f + marginX) && clip(dx, 1.0f + marginX - cx0) && clip(-dy, cy0 + 1.0f + marginY) &&
          clip(dy, 1.0f + marginY - cy0)))
        return records;
    if (!std::isfinite(t0) || !std::isfinite(t1))
        return records;
    const float pixels = std::hypot(dx * halfW, dy * halfH) * (t1 - t0);
    const auto pieces = static_cast<std::size_t>(std::max(1.0f, std::ceil(pixels / kGuidePiecePixels)));
    const auto at = [](const Vec4& p, const Vec4& q, float t, float v) {
        return Media::XYZ_UV{
            p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t, p[2] + (q[2] - p[2]) * t, t, v, 1.0f, 0.0f};
    };
    records.reserve(pieces * 6);
    for (std::size_t i = 0; i < pieces; ++i) {
        const float s0 = t0 + (t1 - t0) * static_cast<float>(i) / static_cast<float>(pieces);
        const float s1 = t0 + (t1 - t0) * static_cast<float>(i + 1) / static_cast<float>(pieces);
        const Media::XYZ_UV pa0 = at(a0, a1, s0, 0.0f), pb0 = at(b0, b1, s0, 1.0f);
        const Media::XYZ_UV pa1 = at(a0, a1, s1, 0.0f), pb1 = at(b0, b1, s1, 1.0f);
        records.insert(records.end(), {pa0, pb0, pa1, pa1, pb0, pb1});
    }
    return records;
}

std::vector<std::size_t> CameraControl::guideBatchStarts(const std::vector<Media::XYZ_UV>& records,
                                                         const std::vector<std::size_t>& lineStarts, std::int32_t width,
                                                         std::int32_t height)
{
    std::vector<std::size_t> starts;
    std::vector<PieceRect> batch;
    PieceRect batchBounds{0, 0, -1, -1};
    std::size_t nextLine = 0;
    bool previousInBatch = false;
    for (std::size_t piece = 0; piece < records.size() / 6; ++piece) {
        bool firstOfLine = false;
        while (nextLine < lineStarts.size() && lineStarts[nextLine] <= piece) {
            firstOfLine = lineStarts[nextLine] == piece;
            ++nextLine;
        }
        const PieceRect rect = pieceRect(&records[piece * 6], width, height);
        // The piece before on the same line only shares an edge with this one.
        const std::size_t checked = previousInBatch && !firstOfLine ? batch.size() - 1 : batch.size();
        const bool overlaps = !batch.empty() && batchBounds.overlaps(rect) &&
                              std::any_of(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(checked),
                                          [&](const PieceRect& other) { return other.overlaps(rect); });
        if (overlaps) {
            starts.push_back(piece);
            batch.clear();
        }
        batchBounds = batch.empty() ? rect
                                    : PieceRect{std::min(batchBounds.x0, rect.x0), std::min(batchBounds.y0, rect.y0),
                                                std::max(batchBounds.x1, rect.x1), std::max(batchBounds.y1, rect.y1)};
        batch.push_back(rect);
        previousInBatch = true;
    }
    return starts;
}

void CameraControl::showNotAllowedCursor()
{
    // The drag step that called us applies it when it ends.
    if (Window::WindowMouseService* mouse = Window::WindowMouseService::current())
        mouse->currentCursor = mouse->getCursor(Window::WindowMouseService::CursorForbidden);
}

// ---------------------------------------------------------------- guides

std::optional<CameraControl::LineQuad> CameraControl::drawLine(const Vec4& p1, const Vec4& p2,
                                                               const Media::Matrix4& matrix, const Vec4& viewport,
                                                               float halfWidth)
{
    Vec4 q1 = Media::transform(p1, matrix);
    Vec4 q2 = Media::transform(p2, matrix);
    // g > 0 in front of the near plane (w = view depth, z = focal / 20).
    const auto inFront = [](const Vec4& q) { return q[3] / q[2] - 1.0f; };
    const float g1 = inFront(q1);
    const float g2 = inFront(q2);
    if (!(g1 > 0.0f) && !(g2 > 0.0f))
        return std::nullopt;
    if (!(g1 > 0.0f) || !(g2 > 0.0f)) {
        // Cut the segment where it crosses the near plane.
        const float t = g1 / (g1 - g2);
        const Vec4 cut{q1[0] - t * (q1[0] - q2[0]), q1[1] - t * (q1[1] - q2[1]), q1[2] - t * (q1[2] - q2[2]),
                       q1[3] - t * (q1[3] - q2[3])};
        (g1 > 0.0f ? q2 : q1) = cut;
    }
    for (Vec4* q : {&q1, &q2}) {
        const float w = (*q)[3];
        for (float& component : *q)
            component /= w;
    }
    float dx = (q2[0] - q1[0]) * viewport[0];
    float dy = (q2[1] - q1[1]) * viewport[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0.0f) {
        dx /= length;
        dy /= length;
    }
    const Vec4 offset{-dy / viewport[0] * halfWidth, dx / viewport[1] * halfWidth, 0.0f, 0.0f};
    return LineQuad{minus(q1, offset), Vec4{q1[0] + offset[0], q1[1] + offset[1], q1[2], q1[3]}, minus(q2, offset),
                    Vec4{q2[0] + offset[0], q2[1] + offset[1], q2[2], q2[3]}};
}

namespace {

// A point (x, z) of the floor plane y = 0.
using FloorPoint = std::array<double, 2>;

// The part of the convex polygon where a x + b z + c >= 0 (one step of
// Sutherland-Hodgman).
std::vector<FloorPoint> clipFloor(const std::vector<FloorPoint>& polygon, double a, double b, double c)
{
    std::vector<FloorPoint> kept;
    const auto side = [&](const FloorPoint& p) { return a * p[0] + b * p[1] + c; };
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const FloorPoint& p = polygon[i];
        const FloorPoint& q = polygon[(i + 1) % polygon.size()];
        const double sp = side(p);
        const double sq = side(q);
        if (sp >= 0.0)
            kept.push_back(p);
        if ((sp >= 0.0) != (sq >= 0.0)) {
            const double t = sp / (sp - sq);
            kept.push_back({p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t});
        }
    }
    return kept;
}

// The bounds {x0, x1, z0, z1} of the floor square [-range, range]² that can
// show on the frame: in front of the near plane (w / z - 1 > 0, z being the
// constant focal / 20 of the projection) and within the frame grown by a
// margin wider than a grid line's reach past it (its quad's half width and a
// pixel, as guideTriangles keeps it). No part: empty. A projection whose
// clip z is not that positive constant is not cut.
std::optional<std::array<double, 4>> floorInView(const Media::Matrix4& m, double range, std::int32_t width,
                                                 std::int32_t height)
{
    constexpr double kMarginPixels = 4.0;
    // clip_j = x m(0, j) + z m(2, j) + m(3, j) for the point (x, 0, z, 1).
    const auto row = [&](int j) { return std::array<double, 3>{m.at(0, j), m.at(2, j), m.at(3, j)}; };
    const std::array<double, 3> cx = row(0), cy = row(1), cz = row(2), cw = row(3);
    std::array<double, 4> whole{-range, range, -range, range};
    if (cz[0] != 0.0 || cz[1] != 0.0 || !(cz[2] > 0.0) || width <= 0 || height <= 0)
        return whole;
    const double growX = 1.0 + kMarginPixels * 2.0 / width;
    const double growY = 1.0 + kMarginPixels * 2.0 / height;
    std::vector<FloorPoint> polygon{{-range, -range}, {range, -range}, {range, range}, {-range, range}};
    const auto keep = [&](const std::array<double, 3>& f) { polygon = clipFloor(polygon, f[0], f[1], f[2]); };
    keep({cw[0] - cz[0], cw[1] - cz[1], cw[2] - cz[2]}); // in front of the near plane
    keep({growX * cw[0] - cx[0], growX * cw[1] - cx[1], growX * cw[2] - cx[2]});
    keep({growX * cw[0] + cx[0], growX * cw[1] + cx[1], growX * cw[2] + cx[2]});
    keep({growY * cw[0] - cy[0], growY * cw[1] - cy[1], growY * cw[2] - cy[2]});
    keep({growY * cw[0] + cy[0], growY * cw[1] + cy[1], growY * cw[2] + cy[2]});
    if (polygon.empty())
        return std::nullopt;
    std::array<double, 4> bounds{polygon[0][0], polygon[0][0], polygon[0][1], polygon[0][1]};
    for (const FloorPoint& p : polygon) {
        bounds[0] = std::min(bounds[0], p[0]);
        bounds[1] = std::max(bounds[1], p[0]);
        bounds[2] = std::min(bounds[2], p[1]);
        bounds[3] = std::max(bounds[3], p[1]);
    }
    return bounds;
}

// The grid indices k (line at -range + k step) kept of one direction: those
// whose line may lie within [low, high], padded by a line each side
// against rounding, and of them every m-th, at most maxLines.
std::vector<std::int64_t> keptGridIndices(double low, double high, double range, double step, std::int64_t count,
                                          std::int64_t maxLines)
{
    std::vector<std::int64_t> kept;
    const double lowest = std::floor((low + range) / step) - 1.0;
    const double highest = std::ceil((high + range) / step) + 1.0;
    const double end = static_cast<double>(count - 1);
    if (!(highest >= 0.0) || !(lowest <= end) || highest < lowest)
        return kept;
    const auto first = static_cast<std::int64_t>(std::max(lowest, 0.0));
    const auto last = std::min(static_cast<std::int64_t>(std::min(highest, end)), count - 1);
    const std::int64_t every = (last - first + maxLines) / maxLines; // ceil((last - first + 1) / maxLines)
    for (std::int64_t k = (first + every - 1) / every * every; k <= last; k += every)
        kept.push_back(k);
    return kept;
}

} // namespace

std::vector<CameraControl::GuideLine> CameraControl::gridLines(float step, float range, const GridView* view)
{
    std::vector<GuideLine> lines;
    if (!(step > 0.0f) || !std::isfinite(step) || !(range >= 0.0f) || !std::isfinite(range))
        return lines;
    const Vec4 colour{0.4f, 0.4f, 0.4f, 0.8f};
    const std::int64_t maxLines =
        view ? std::max<std::int64_t>(
                   2 * (static_cast<std::int64_t>(std::max(view->width, 0)) + std::max(view->height, 0)), 1)
             : kGridLinesWithoutView;
    const double lineCount = std::floor(2.0 * static_cast<double>(range) / step) + 1.0;
    if (lineCount > static_cast<double>(maxLines) && -range + step != -range) {
        // More lines than can be told apart: the lines the view can show,
        // thinned out to at most maxLines each way.
        const auto count = static_cast<std::int64_t>(std::min(lineCount, 9.0e18));
        std::array<double, 4> bounds{-range, range, -range, range};
        if (view) {
            const std::optional<std::array<double, 4>> seen =
                floorInView(view->viewProjection, range, view->width, view->height);
            if (!seen)
                return lines;
            bounds = *seen;
        }
        const auto at = [&](std::int64_t k) {
            return static_cast<float>(-static_cast<double>(range) + static_cast<double>(k) * step);
        };
        const std::vector<std::int64_t> across = keptGridIndices(bounds[0], bounds[1], range, step, count, maxLines);
        const std::vector<std::int64_t> along = keptGridIndices(bounds[2], bounds[3], range, step, count, maxLines);
        lines.reserve(across.size() + along.size());
        // In the order of the grid below: the two directions in turn.
        for (std::size_t i = 0; i < std::max(across.size(), along.size()); ++i) {
            if (i < across.size()) {
                const float v = at(across[i]);
                lines.push_back({{v, 0.0f, -range, 1.0f}, {v, 0.0f, range, 1.0f}, colour, 1.0f});
            }
            if (i < along.size()) {
                const float v = at(along[i]);
                lines.push_back({{-range, 0.0f, v, 1.0f}, {range, 0.0f, v, 1.0f}, colour, 1.0f});
            }
        }
        return lines;
    }
    for (float v = -range; v <= range; v += step) {
        lines.push_back({{v, 0.0f, -range, 1.0f}, {v, 0.0f, range, 1.0f}, colour, 1.0f});
        lines.push_back({{-range, 0.0f, v, 1.0f}, {range, 0.0f, v, 1.0f}, colour, 1.0f});
        // A step too small to move v any more would never end the loop.
        if (v + step == v)
            break;
    }
    return lines;
}

std::vector<CameraControl::GuideLine> CameraControl::collectGuides(Render::RenderObject& object)
{
    std::vector<GuideLine> lines;
    if (!object.anchorList)
        return lines;
    if (gridSetting(object) && object.scene) {
        // The lines are drawn through the scope's matrix on the frame buffer.
        const GridView view{viewProjectionMatrix, frameSizeOf(object).first, frameSizeOf(object).second};
        lines = gridLines(object.scene->gridStep, object.scene->gridRange, &view);
    }
    if (object.scene && object.cameraObject && object.scene->getFocusObject().get() == object.cameraObject.get())
        focusPoint = {currentCamera.target[0], currentCamera.target[1], currentCamera.target[2], 1.0f};
    if (focusPoint[3] > 0.0f) {
        const Vec4& t = focusPoint;
        constexpr float far = 1000000.0f;
        lines.push_back({{far, t[1], t[2], 1.0f}, {-far, t[1], t[2], 1.0f}, {0.4f, 0.15f, 0.15f, 0.4f}, 1.5f});
        lines.push_back({{t[0], t[1], far, 1.0f}, {t[0], t[1], -far, 1.0f}, {0.15f, 0.15f, 0.4f, 0.4f}, 1.5f});
        lines.push_back({{t[0], far, t[2], 1.0f}, {t[0], -far, t[2], 1.0f}, {0.1f, 0.2f, 0.1f, 0.4f}, 1.5f});
    }
    if (freeView) {
        // The real camera seen from the free view: its line of sight and its
        // frustum up to the focal distance.
        const Vec4 white{1.0f, 1.0f, 1.0f, 0.8f};
        const Vec4 eye = currentCamera.eye;
        lines.push_back({eye, currentCamera.target, white, 1.5f});
        if (const auto inverse = Media::inverse(currentCamera.getViewMatrix())) {
            const auto [width, height] = frameSizeOf(object);
            const float w = static_cast<float>(width) * 0.5f, h = static_cast<float>(height) * 0.5f;
            const float f = currentCamera.focal;
            Vec4 corner[4] = {{-w, -h, f, 1.0f}, {w, -h, f, 1.0f}, {w, h, f, 1.0f}, {-w, h, f, 1.0f}};
            for (Vec4& c : corner)
                c = Media::transform(c, *inverse);
            for (std::size_t i = 0; i < 4; ++i)
                lines.push_back({corner[i], corner[(i + 1) % 4], white, 1.0f});
            for (const Vec4& c : corner)
                lines.push_back({c, eye, white, 1.5f});
        }
    }
    return lines;
}

// ---------------------------------------------------------------- anchors

void CameraControl::updateAnchor(Render::RenderObject& object, std::int32_t width, std::int32_t height)
{
    addCameraAnchors(object);
    if (!freeView || lock || !object.object || !object.scene || !object.anchorList)
        return;
    if (object.scene->getLayer(object.object->layerIndex).layer->lock)
        return;
    // Seen through the free view the camera itself is a point that can be
    // dragged; the context's position and time come back afterwards.
    const OutputView saved = static_cast<const OutputView&>(object);
    const double time = object.time;
    AnchorEffectBase::updateAnchor(object, width, height);
    static_cast<OutputView&>(object) = saved;
    setContextTime(object, time);
}

void CameraControl::addCameraAnchors(Render::RenderObject& object)
{
    buttonBitmap = -1;
    if (!object.anchorList || lock || !object.object || !object.scene)
        return;
    if (object.scene->getLayer(object.object->layerIndex).layer->lock)
        return;
    std::shared_ptr<EffectBase> self;
    for (const std::shared_ptr<EffectBase>& effect : object.object->effects)
        if (effect.get() == this)
            self = effect;
    if (!self)
        return;
    const std::shared_ptr<Edit::Object> owner = sharedObject(object);

    Vec4 eye, target;
    if (freeView) {
        const CameraView free = readFreeView(*object.scene);
        eye = free.eye;
        target = free.target;
    } else {
        eye = {static_cast<float>(x.getValue(object)), static_cast<float>(y.getValue(object)),
               static_cast<float>(z.getValue(object)), 1.0f};
        target = getTargetPosition(object);
    }
    if (isFocused(object)) {
        const Vec4 clip = Media::transform(currentCamera.target, viewProjectionMatrix);
        object.anchorList->addCross(this, clip, nullptr);
    }
    if (object.firstCamera) {
        if (freeView)
            buttonBitmap = kButtonFreeView;
        else if (position.isEditableAt(object) && targetGroup.isEditableAt(object))
            buttonBitmap = kButtonEditable;
        else
            buttonBitmap = kButtonLocked;
        // The entry of the movie-camera bitmap: the preview makes and draws
        // it on the main thread.
        Anchor::AnchorItem& button =
            object.anchorList->addButton(owner, self, Anchor::AnchorId::CameraViewButton, nullptr);
        button.index = buttonBitmap;
        button.styleBitmap = buttonBitmap;
    }
    const bool constant = !targetLayer.movement || dynamic_cast<const NoMove*>(targetLayer.movement) != nullptr;
    const bool follows =
        constant && !targetLayer.values.empty() &&
        static_cast<std::int32_t>(std::trunc(targetLayer.getValueOf(0))) - 1 == object.object->layerIndex;
    const bool relative = !freeView && follows;

    const Vec4 d = minus(eye, target);
    const float pitch = std::atan2(std::sqrt(d[0] * d[0] + d[2] * d[2]), d[1]);
    const float yaw = std::atan2(d[0], d[2]);
    const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);

    std::int32_t id = Anchor::AnchorId::WholeObject;
    const std::int32_t boundaries = object.object->getSectionCount() - 1;
    if (object.frame == object.object->end)
        id = boundaries + 1;
    else if (object.sectionPosition.offset == 0.0)
        id = object.sectionPosition.sectionIndex;

    Anchor::AnchorItem& orbit = object.anchorList->items.emplace_back(Anchor::AnchorType::Background,
                                                                      Anchor::AnchorFlag::RawOffset, owner, self, id);
    orbit.owner = this;
    orbit.matrix = viewProjectionMatrix;
    orbit.startPoint = {static_cast<float>(targetX.getValue(object)), static_cast<float>(targetY.getValue(object)),
                        static_cast<float>(targetZ.getValue(object)), 1.0f};
    orbit.currentPoint = target;
    orbit.auxPoint = {pitch, yaw, distance, relative ? 1.0f : 0.0f};
}

bool CameraControl::anchorEvent(Anchor::AnchorEvent& event)
{
    switch (event.type) {
    case Anchor::AnchorEvent::Click:
        if (event.id == Anchor::AnchorId::CameraViewButton) {
            Render::RenderService* render = Render::RenderService::current();
            const bool on = render && render->getVideoWorker().cameraFreeView != 0;
            Edit::EditCommand::setCameraFreeView(!on);
        }
        selectAnchorSection(event);
        return true;
    case Anchor::AnchorEvent::RightDragStep:
        dragCamera(event);
        return true;
    default:
        return AnchorEffectBase::anchorEvent(event);
    }
}

bool CameraControl::canEditAnchorValues(const Anchor::AnchorEvent& event) const
{
    if (event.id == Anchor::AnchorId::WholeObject)
        return largestCount(position) <= 1 && largestCount(targetGroup) <= 1;
    if (event.id < 1)
        return true;
    const std::int32_t boundaries = event.object ? event.object->getSectionCount() - 1 : 0;
    for (const EffectItemNumberGroup* group : {&position, &targetGroup}) {
        const std::int32_t count = largestCount(*group);
        if (event.id < boundaries + 1 && count > 1 && count != boundaries + 2)
            return false;
    }
    return true;
}

void CameraControl::dragCamera(Anchor::AnchorEvent& event)
{
    const bool ctrl = event.ctrlKey;
    const bool shift = event.shiftKey;
    const bool editable = canEditAnchorValues(event);
    const float dx = static_cast<float>(event.deltaX);
    const float dy = static_cast<float>(event.deltaY);
    Vec4& offset = event.startPoint;
    Vec4& target = event.currentPoint;
    float& pitch = event.auxPoint[0];
    float& yaw = event.auxPoint[1];
    float& distance = event.auxPoint[2];
    const bool relative = event.auxPoint[3] == 1.0f;
    const Edit::Object* owner = event.object.get();

    if (relative) {
        // The target follows the camera: the camera and its target move.
        if (!editable || !owner) {
            showNotAllowedCursor();
            return;
        }
        std::array<double, 3> move{};
        if (ctrl) {
            std::array<double, 3> v{offset[0], offset[1], offset[2]};
            if (v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0)
                v = {0.0, 0.0, 1.0};
            const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            for (std::size_t i = 0; i < 3; ++i)
                move[i] = v[i] / length * (-dy * 8.0);
        } else {
            const auto moved = event.unprojectCursor({0.0f, 0.0f, 0.0f, 1.0f}, event.matrix, -dx, -dy);
            if (!moved)
                return;
            move = {(*moved)[0], (*moved)[1], (*moved)[2]};
        }
        x.addSectionValue(*owner, event.id, move[0]);
        y.addSectionValue(*owner, event.id, move[1]);
        z.addSectionValue(*owner, event.id, move[2]);
        return;
    }

    if (shift) {
        if (const auto moved = event.unprojectCursor({0.0f, 0.0f, 0.0f, 1.0f}, event.matrix, -dx, -dy)) {
            for (std::size_t i = 0; i < 3; ++i) {
                offset[i] += (*moved)[i];
                target[i] += (*moved)[i];
            }
        }
    } else if (ctrl) {
        distance = std::max(distance + dy * 8.0f, 4.0f);
    } else {
        yaw += dx * 2.0f * kPi * 0.0005f;
        pitch = std::clamp(pitch + dy * 2.0f * kPi * 0.0005f, kPitchMin, kPitchMax);
    }
    Vec4 eye{target[0] + std::sin(pitch) * distance * std::sin(yaw), target[1] + std::cos(pitch) * distance,
             target[2] + std::sin(pitch) * distance * std::cos(yaw), 1.0f};

    if (freeView) {
        if (eye[0] == target[0] && eye[1] == target[1] && eye[2] == target[2])
            target[2] += 1.0f;
        const Vec4 d = minus(target, eye);
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // The free view keeps its target at least 256 from the eye.
        if (length < 256.0f && length > 0.0f)
            for (std::size_t i = 0; i < 3; ++i)
                target[i] = eye[i] + 256.0f * d[i] / length;
        if (Edit::Scene* scene = owner ? owner->scene : nullptr) {
            std::lock_guard lock(freeViewMutex());
            scene->cameraView.eye = eye;
            scene->cameraView.target = {target[0], target[1], target[2], 1.0f};
        }
        return;
    }
    if (!editable || !owner) {
        showNotAllowedCursor();
        return;
    }
    x.setSectionValue(*owner, event.id, eye[0]);
    y.setSectionValue(*owner, event.id, eye[1]);
    z.setSectionValue(*owner, event.id, eye[2]);
    if (shift) {
        targetX.setSectionValue(*owner, event.id, offset[0]);
        targetY.setSectionValue(*owner, event.id, offset[1]);
        targetZ.setSectionValue(*owner, event.id, offset[2]);
    }
}

} // namespace Effect
