#pragma once

// The colour editor's hue circle: a hue ring with a saturation/value square
// inside it, drawn from an image the control builds itself (8-bit RGBA,
// premultiplied, format 28). The hue shown at the top of the ring is the
// editor's circle angle and hue grows clockwise; saturation runs left to
// right in the square and value bottom to top.
//
// A press on the ring (or up to 8 pixels outside it) starts a hue drag, one
// in the square a saturation/value drag; each move writes the colour
// through the editor, and the whole drag is one undo step. A mouse or key
// release ends it.
//
// The image is rebuilt only for a new hue or a new size (a ring drag
// rebuilds it at every move, a square drag never). A square side below 2
// counts as nothing to draw (every hit is 0); the angle is read modulo 360
// into 0..359, so any stored angle draws a whole ring. Main thread only.

#include "edit/EditInstance.h"
#include "media/ImageBuffer.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>

namespace Component {

class EffectColorSettingComponent;

class EffectColorCircleControl : public Window::WindowControlRenderTarget, public Edit::EditInstance {
public:
    // The 8-bit RGBA format of the image.
    static constexpr std::uint32_t kImageFormat = 28;

    // Where ring and square lie in a box of size × size pixels.
    struct Geometry {
        std::int32_t size = 0; // 0: nothing to draw
        std::int32_t ring = 0;
        std::int32_t square = 0;
        std::int32_t squareOffset = 0;
    };
    enum Part : std::int32_t { PartNone = 0, PartRing = 1, PartSquare = 2 };

    EffectColorCircleControl(EffectColorSettingComponent& owner, Window::ControlArea& area);

    // The geometry of a control of width × height.
    static Geometry computeGeometry(std::int32_t width, std::int32_t height);
    // angle modulo 360, in 0..359.
    static std::int32_t normalizeAngle(std::int32_t angle);
    // Builds the image of geometry for hue (0..1) with the ring's top at
    // angle degrees: size × size pixels, red, green, blue, alpha in memory
    // order, premultiplied. Nothing for size 0.
    static void buildImage(Media::ImageBuffer& image, const Geometry& geometry, float hue, std::int32_t angle);

    // The part under (x, y) in control pixels.
    std::int32_t hitTest(std::int32_t x, std::int32_t y) const;
    // Rebuilds the image when the owner's hue or the size changed.
    void updateImage();
    // Applies a drag point (control pixels) to the owner's colour.
    void updateDrag(std::int32_t x, std::int32_t y);
    // Ends a drag: commits its undo group and tests the pointer again.
    void endDrag();

    void procMouseMove(std::int32_t x, std::int32_t y) override;
    void procMouseDrag(std::int32_t dx, std::int32_t dy) override;
    void procKeyRelease() override;
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    void procMouseLeave() override;
    void procMouseRelease() override;
    void procPaint() override;
    void procMove() override;

    EffectColorSettingComponent* owner;
    Media::ImageBuffer image{kImageFormat};
    // The hue the image was made for; -1 marks it stale (a new angle).
    float imageHue = -1.0f;
    // Times the image was built.
    std::int32_t imageBuilds = 0;
    Geometry geometry;
    std::int32_t boxX = 0;
    std::int32_t boxY = 0;
    std::int32_t dragPart = PartNone;
    std::int32_t hoverPart = PartNone;
    std::int32_t pressX = 0;
    std::int32_t pressY = 0;
};

} // namespace Component
