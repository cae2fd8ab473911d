#pragma once

// The camera control ("カメラ制御"): a control object that films the objects
// of the layers it covers in perspective. The render section calls
// controlVideo twice per frame: the opening call (the context names no
// camera object yet) builds the current camera from the items, runs the
// frame-time hook of the camera's chain (lights, camera scripts) and stores
// the view-projection matrix every object of the scope is drawn with; the
// closing call lights the scope when the frame has lights, draws the
// editing guides, resolves the translucent layer and runs the chain's filters
// on the finished frame. In the edit preview it adds a view-mode button and
// an orbit anchor, and with the free view on it films through the scene's
// free camera instead, which orbit drags move without changing any item.
// Scripts reach the current camera through the script interface's
// "camera_param" (getCameraParam / setCameraParam).

#include "effect/CameraView.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemLayerObject.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/MoveEffect.h"
#include "effect/OutputShaderEffect.h"
#include "media/ConstantBufferCommon.h"
#include "media/Matrix.h"
#include "media/PixelShader.h"
#include "media/VertexBufferCommon.h"
#include "media/VertexShader.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace Edit {
class Scene;
}

namespace Effect {

class CameraControl : public MoveEffect, protected OutputShaderEffect {
public:
    static constexpr const wchar_t* kName = L"カメラ制御";
    using CornerVector = std::array<float, 3>;
    // Bitmap entries of the view-mode button: green (camera view, editable),
    // white (camera view, not editable here), grey (free view).
    static constexpr std::int32_t kButtonEditable = 0;
    static constexpr std::int32_t kButtonLocked = 1;
    static constexpr std::int32_t kButtonFreeView = 2;

    CameraControl();
    CameraControl(const wchar_t* name, std::uint8_t type, std::uint8_t media);
    ~CameraControl() override;

    // The base view moved by X, Y and Z at the context's frame.
    OutputView getOutputView(Render::RenderObject& object) override;
    void updateAnchor(Render::RenderObject& object, std::int32_t width, std::int32_t height) override;
    // Opening call without a camera object in the context, else closing call.
    void controlVideo(Render::RenderObject& object) override;
    EffectItemInteger* getLayerRange() override { return &layerRange; }
    bool anchorEvent(Anchor::AnchorEvent& event) override;
    std::shared_ptr<EffectBase> create() override;
    // The guide shaders and their colour constant, made once and shared by
    // every camera control (nothing is made without a GPU device).
    void createResource() override;
    void shareResource(EffectBase& prototype) override;

    struct CommonResource {
        CommonResource();
        struct Constant {
            std::array<float, 4> color;
        };
        Media::VertexShader vertexShader;
        Media::PixelShader pixelShader;
        Media::ConstantBufferCommon constantBuffer;
    };
    static_assert(sizeof(CommonResource::Constant) == 16);
    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    // ---- camera ----
    // (X + 目標X, Y + 目標Y, Z + 目標Z) when 目標レイヤー constantly names the
    // camera's own layer, else the target offset plus the position the
    // item follows; w 1.
    std::array<float, 4> getTargetPosition(Render::RenderObject& object) const;
    // The current camera at the context's frame (eye, target, focal, tilt).
    CameraView makeCurrentCamera(Render::RenderObject& object) const;
    // Focal distance for the vertical field of view on a frame of that
    // height; 1024 for 0.
    static float focalFor(double fieldOfViewDegrees, std::int32_t frameHeight);
    // The unit rays from the corners (top-left, top-right, bottom-right,
    // bottom-left of a width × height screen at the focal distance) back to
    // the eye, in world space.
    static std::array<CornerVector, 4> getCornerRays(const CameraView& view, std::int32_t width, std::int32_t height);

    // ---- the script interface's "camera_param" ----
    // The fields in the order a script's table is written back.
    static constexpr std::array<const char*, 11> kCameraParamKeys{"x",  "y",  "z",  "d",  "tx", "ty",
                                                                  "tz", "rz", "ux", "uy", "uz"};
    // The values of those fields: eye x, y, z; focal distance d in pixels;
    // target tx, ty, tz; tilt rz in degrees; up ux, uy, uz as the script sees
    // it (the record keeps the up vector with the opposite sign, so reading
    // and writing both turn it).
    using CameraParam = std::array<double, kCameraParamKeys.size()>;
    // The index of a key in kCameraParamKeys, or -1.
    static int cameraParamIndex(std::string_view key);
    CameraParam getCameraParam() const;
    // Writes every field into the current camera (a script's missing field
    // arrives as 0). Only the opening call's frame-time hook comes before the
    // matrix is built; a later write lasts until the next opening call.
    void setCameraParam(const CameraParam& param);
    // The camera control of the context's camera scope; throws
    // std::runtime_error("no camera control") when there is none.
    static CameraControl& scopeCameraControl(const Render::RenderObject& object);

    // ---- the scene's free view ----
    // A copy of the scene's free view, taken under the lock that drags write
    // it with: the preview reads it on a render thread while the main thread
    // moves it.
    static CameraView readFreeView(const Edit::Scene& scene);
    static void writeFreeView(Edit::Scene& scene, const CameraView& view);

    // ---- guides ----
    // One guide line in clip space: the quad's four corners (x, y, z, w with
    // w = 1 after the division) in strip order, or nothing when the segment
    // lies wholly behind the near plane (where w / z - 1 <= 0).
    using LineQuad = std::array<std::array<float, 4>, 4>;
    static std::optional<LineQuad> drawLine(const std::array<float, 4>& p1, const std::array<float, 4>& p2,
                                            const Media::Matrix4& matrix, const std::array<float, 4>& viewport,
                                            float halfWidth);
    // Guide pieces are at most this many pixels long: a long line cut into
    // pieces lets one ordered batch carry pieces of many crossing lines.
    static constexpr float kGuidePiecePixels = 128.0f;
    // The quad of one line as triangle-list records (two triangles a piece),
    // its part outside a width × height screen dropped and the rest cut into
    // pieces; u runs along the whole line, v across it, alpha 1.
    static std::vector<Media::XYZ_UV> guideTriangles(const LineQuad& quad, std::int32_t width, std::int32_t height);
    // Where the ordered batches of guide records begin (piece indices, the
    // first batch starting at 0 not listed): a piece opens a new batch when
    // its screen rectangle overlaps one of the batch other than the piece
    // before it on the same line, with which it only shares an edge.
    // lineStarts holds the first piece of every line.
    static std::vector<std::size_t> guideBatchStarts(const std::vector<Media::XYZ_UV>& records,
                                                     const std::vector<std::size_t>& lineStarts, std::int32_t width,
                                                     std::int32_t height);
    // A guide segment with its colour and half width in pixels.
    struct GuideLine {
        std::array<float, 4> from;
        std::array<float, 4> to;
        std::array<float, 4> color;
        float halfWidth;
    };
    // Where the floor grid is seen from: the view-projection matrix and the
    // frame's size in pixels.
    struct GridView {
        Media::Matrix4 viewProjection;
        std::int32_t width = 0;
        std::int32_t height = 0;
    };
    // A grid drawn without a view keeps at most this many lines each way.
    static constexpr std::int64_t kGridLinesWithoutView = 65536;
    // The floor grid: lines every step from -range to range both ways on
    // y = 0. Empty unless step is positive and finite (a step of 0 would
    // never end the loop) and range is finite and not negative.
    // A grid of more lines each way than can be told apart (seen from a view:
    // twice the frame's width and height, the pixels around its edge; else
    // kGridLinesWithoutView) keeps the lines the view can show, in front of
    // the eye and on the frame, and of those no more than that many: every
    // m-th line of the grid.
    static std::vector<GuideLine> gridLines(float step, float range, const GridView* view = nullptr);
    // Every guide of the frame (grid, target axes, the real camera under the
    // free view), in drawing order.
    std::vector<GuideLine> collectGuides(Render::RenderObject& object);

    // ---- anchors ----
    void addCameraAnchors(Render::RenderObject& object);
    void dragCamera(Anchor::AnchorEvent& event);
    bool canEditAnchorValues(const Anchor::AnchorEvent& event) const;

    EffectItemNumber x{items, L"X", 0.0, -100000.0, 100000.0, 0.01};
    EffectItemNumber y{items, L"Y", 0.0, -100000.0, 100000.0, 0.01};
    EffectItemNumber z{items, L"Z", -1024.0, -100000.0, 100000.0, 0.01};
    EffectItemNumberGroup position{items, L"Group", {&x, &y, &z}};
    EffectItemNumber targetX{items, L"目標X", 0.0, -100000.0, 100000.0, 0.01};
    EffectItemNumber targetY{items, L"目標Y", 0.0, -100000.0, 100000.0, 0.01};
    EffectItemNumber targetZ{items, L"目標Z", 0.0, -100000.0, 100000.0, 0.01};
    EffectItemNumberGroup targetGroup{items, L"Group2", {&targetX, &targetY, &targetZ}};
    EffectItemLayerObject targetLayer{items, L"目標レイヤー", 0.0, 0.0, 1000.0, 1.0};
    EffectItemNumber tilt{items, L"傾き", 0.0, -3600.0, 3600.0, 0.01};
    EffectItemNumber fieldOfView{items, L"視野角", 0.0, 0.0, 120.0, 0.01};
    EffectItemLayerRange layerRange{items};

    // ---- per-frame state, rewritten by every opening call ----
    CameraView currentCamera;
    // The record the scope is filmed through: the free view or the current
    // camera.
    CameraView viewRecord;
    // Row vectors; clip w = view depth, clip z = focal / 20.
    Media::Matrix4 viewProjectionMatrix = Media::Matrix4::identity();
    // Target minus eye of the filmed record; the default camera looks along
    // +z.
    std::array<float, 3> direction{0.0f, 0.0f, 1.0f};
    // The view's corner rays of the last lit scope: 0 top-left, 1 top-right,
    // 2 bottom-right, 3 bottom-left.
    std::array<CornerVector, 4> cornerVectors{};
    // The focused target (w 1 when set): cleared by the opening call, set by
    // the guides or the focused object's anchor; the axes guide follows it.
    std::array<float, 4> focusPoint{};
    bool freeView = false;
    // The button entry the last addCameraAnchors chose; -1 for none.
    std::int32_t buttonBitmap = -1;

protected:
    // The passes of the closing call, in their order; each a seam of its own
    // so that the order can be checked without a GPU.
    virtual void lightScope(Render::RenderObject& object, const std::array<CornerVector, 4>& corners);
    virtual void drawGuides(Render::RenderObject& object);
    virtual void resolveScope(Render::RenderObject& object);
    // Shows the not-allowed cursor for a drag that may not change the items:
    // the mouse service's forbidden entry becomes current.
    virtual void showNotAllowedCursor();

private:
    // Draws lines of one colour in ordered batches through the bound guide
    // shaders and depth targets.
    void drawGuideGroup(const std::vector<GuideLine>& lines, std::size_t first, std::size_t last, std::int32_t width,
                        std::int32_t height);
    // The real camera under the free view as four translucent triangles from
    // its eye to its screen's corners at the focal distance.
    void drawCameraBody(Media::RenderBuffer& target);
    void openScope(Render::RenderObject& object);
    void closeScope(Render::RenderObject& object);

    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
