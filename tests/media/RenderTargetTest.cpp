// Render-target drawing: nesting of draw scopes on the shared window target,
// clips and areas, the half-pixel placement of strokes, gradients, paths,
// and saved strips.
#include "media/RenderTarget.h"

#include "media/Direct2DService.h"
#include "media/ImageBuffer.h"
#include "media/RenderTargetDirect3D.h"
#include "media/ResourceBuffer.h"
#include "platform/Draw2D.h"

#include "media/RecordingDrawTarget.h"
#include "support/GpuServices.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using TestSupport::RecordingDrawTarget;

// Both targets draw into one recorder, so its call list shows the order of operations across
// window and control. Nesting is counted on the root, so a scope opened on either target counts on
// the window. GoogleTest builds a new fixture for each test, so areas, origins and recorded calls
// never carry over.
class RenderTargetTest : public ::testing::Test {
protected:
    RenderTargetTest()
    {
        window.target = &recorder;
        window.areaX = 0;
        window.areaY = 0;
        window.areaWidth = 200;
        window.areaHeight = 100;
        control.target = &recorder;
        control.root = &window;
    }

    Media::Direct2DService direct2D;
    // Declared ahead of the two targets that point at it, so it is destroyed after them.
    RecordingDrawTarget recorder;
    Media::RenderTargetWindow window;
    Media::RenderTarget control; // shares the window's target and root
    Platform::SolidColorBrush brush{Platform::ColorF{1, 0, 0, 1}};
};

TEST_F(RenderTargetTest, NestedScopesOpenTheTargetOnceAndRestoreAreaAndOrigin)
{
    // The origin (3, 4) differs from the area's corner (10, 20) on purpose: a scope that restored
    // one from the other would fail the checks at the end.
    control.areaX = 10;
    control.areaY = 20;
    control.areaWidth = 50;
    control.areaHeight = 40;
    control.originX = 3;
    control.originY = 4;
    {
        // The four numbers are left, top, right and bottom, so 10..60 by 20..60 is the 50 x 40
        // area set above. The last argument selects absolute coordinates; false makes them
        // relative to the current area.
        auto outer = control.beginDraw(10, 20, 60, 60, true);
        EXPECT_EQ(window.nestingCount, 1u);
        {
            // Adding the outer corner (10, 20) to 5, 6, 15, 16 gives 15, 26, 25, 36. Those
            // absolute edges are the recorded clip, and their differences the 10 x 10 area.
            auto inner = control.beginDraw(5, 6, 15, 16, false);
            EXPECT_EQ(window.nestingCount, 2u);
            // Relative to the outer area's top-left.
            EXPECT_EQ(control.areaX, 15);
            EXPECT_EQ(control.areaY, 26);
            EXPECT_EQ(control.areaWidth, 10);
            EXPECT_EQ(control.areaHeight, 10);
            EXPECT_EQ(control.originX, 15);
            EXPECT_EQ(control.originY, 26);
        }
        // Closing the inner scope returns to the outer scope's state, not the initial one: the
        // origin is (10, 20), which the outer scope took from its own corner, and not yet (3, 4).
        EXPECT_EQ(control.areaX, 10);
        EXPECT_EQ(control.originX, 10);
        EXPECT_EQ(control.originY, 20);
    }
    EXPECT_EQ(window.nestingCount, 0u);
    EXPECT_EQ(control.nestingCount, 0u); // only the root counts
    // The outer absolute scope equals the control's area: no clip.
    EXPECT_THAT(recorder.calls, ElementsAre("beginDraw", "pushClip 15 26 25 36", "popClip", "endDraw"));
    EXPECT_EQ(control.areaX, 10);
    EXPECT_EQ(control.areaY, 20);
    EXPECT_EQ(control.areaWidth, 50);
    EXPECT_EQ(control.areaHeight, 40);
    EXPECT_EQ(control.originX, 3);
    EXPECT_EQ(control.originY, 4);
}

TEST_F(RenderTargetTest, AbsoluteScopeOnAnotherAreaClipsToIt)
{
    {
        // This scope equals the window's whole area, so it pushes no clip. The relative innermost
        // scope adds (30, 40) to 1, 2, 3, 4 and clips to 31, 42, 33, 44. The three locals are
        // destroyed in reverse order, so both clips are popped before the single endDraw.
        auto outer = window.beginDraw(0, 0, 200, 100, true);
        auto inner = control.beginDraw(30, 40, 70, 90, true);
        auto innermost = control.beginDraw(1, 2, 3, 4, false);
    }
    EXPECT_THAT(recorder.calls, ElementsAre("beginDraw", "pushClip 30 40 70 90", "pushClip 31 42 33 44", "popClip",
                                            "popClip", "endDraw"));
}

TEST_F(RenderTargetTest, FailedEndOfTheOutermostScopeIsNotThrownOutOfTheScope)
{
    // The value has its top bit set, so the cast makes it negative, which is how an HRESULT marks
    // failure.
    recorder.endResult = static_cast<std::int32_t>(0x8899000C);
    // The scope has to be destroyed inside these braces, as its destructor is what ends the
    // drawing. An exception leaving a destructor that is noexcept, the C++ default, would
    // terminate the program instead of reaching a handler.
    EXPECT_NO_THROW({ auto scope = window.beginDraw(0, 0, 200, 100, true); });
    EXPECT_EQ(window.nestingCount, 0u);
    // endDraw itself reports the failure with its call text.
    window.beginNesting();
    // The level opened by hand is the outermost one, so this call reaches the target's EndDraw and
    // its failing result. With no scope object in between, the exception arrives at the caller.
    EXPECT_THAT(TestSupport::thrownText([&] { window.endDraw(); }),
                HasSubstr("target->EndDraw() failed.\n\n[Note]\nHRESULT: 0x8899000C"));
}

// Where each operation puts its geometry, origin included.
TEST_F(RenderTargetTest, OperationsPlaceStrokesOnPixelCentresAndAddTheOrigin)
{
    struct Case {
        const char* name;
        std::int32_t originX, originY;
        std::function<void(Media::RenderTarget&, const Platform::Brush*)> draw;
        const char* expected;
    };
    // Outlines move inward by half a pixel: edges 5 and 15 become 5.5 and 14.5, so a stroke of
    // width 1 stays within the rectangle. Lines shift both ends by +0.5 whatever their width, as
    // in 7 + 3 + 0.5 = 10.5 for width 2. Fills keep whole edges: 1 + 5 = 6 and 2 + 6 = 8.
    const std::vector<Case> cases = {
        {"drawRect", 5, 5, [](auto& r, auto* b) { r.drawRect(0, 0, 10, 10, b, 1, nullptr); },
         "drawRectangle 5.5 5.5 14.5 14.5 w1"},
        {"drawLine", 0, 0, [](auto& r, auto* b) { r.drawLine(0, 3, 10, 3, b, 1, nullptr); },
         "drawLine 0.5 3.5 10.5 3.5 w1"},
        {"drawLine at origin", 2, 7, [](auto& r, auto* b) { r.drawLine(0, 3, 10, 3, b, 2, nullptr); },
         "drawLine 2.5 10.5 12.5 10.5 w2"},
        {"fillRect", 5, 6, [](auto& r, auto* b) { r.fillRect(1, 2, 3, 4, b); }, "fillRectangle 6 8 8 10"},
        {"fillArea ignores the origin", 5, 6, [](auto& r, auto* b) { r.fillArea(b); }, "fillRectangle 10 20 60 60"},
        {"drawText width and height 0 reach the area's edges", 10, 20,
         [](auto& r, auto* b) {
             // Text starts at origin plus offset, (12, 23). The zero sizes extend it to the area's
             // right and bottom edges, 10 + 50 and 20 + 40.
             Platform::TextFormat format(L"DejaVu Sans", 12, 400, Platform::FontStyle::Normal, 5, L"");
             r.drawText(L"abc", &format, b, 2, 3, 0, 0);
         },
         "drawText 12 23 60 60 clip"},
        {"drawText with a size", 10, 20,
         [](auto& r, auto* b) {
             Platform::TextFormat format(L"DejaVu Sans", 12, 400, Platform::FontStyle::Normal, 5, L"");
             // The last two numbers are a width and a height, not edges as in fillRect: 12 + 30 =
             // 42 and 23 + 8 = 31.
             r.drawText(L"abc", &format, b, 2, 3, 30, 8);
         },
         "drawText 12 23 42 31 clip"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The recorder is shared by the cases, and ElementsAre with one matcher demands exactly
        // one call, so leftovers would fail the next case.
        recorder.calls.clear();
        control.areaX = 10;
        control.areaY = 20;
        control.areaWidth = 50;
        control.areaHeight = 40;
        control.originX = test.originX;
        control.originY = test.originY;
        test.draw(control, &brush);
        EXPECT_THAT(recorder.calls, ElementsAre(test.expected));
    }
}

TEST_F(RenderTargetTest, GradientsRunAcrossOrToTheVerticalMiddle)
{
    Platform::LinearGradientBrush gradient({{0.0f, {1, 0, 0, 1}}, {1.0f, {0, 0, 1, 1}}}, 2.2f);
    control.originX = 10;
    control.originY = 20;
    // The origin moves the rectangle to 10..50 by 20..50. The fill writes the axis into the brush
    // itself: left to right at the middle height, (20 + 50) / 2 = 35.
    control.fillHorizontalGradient(0, 0, 40, 30, &gradient);
    EXPECT_FLOAT_EQ(gradient.start.x, 10);
    EXPECT_FLOAT_EQ(gradient.start.y, 35);
    EXPECT_FLOAT_EQ(gradient.end.x, 50);
    EXPECT_FLOAT_EQ(gradient.end.y, 35);
    // The same brush is reused and its axis overwritten, which is why the horizontal values are
    // checked before this call. The axis now runs at the middle x, 30, from the top at 20 down to
    // 35 rather than 50, while the filled rectangle stays the same.
    control.fillVerticalGradient(0, 0, 40, 30, &gradient);
    EXPECT_FLOAT_EQ(gradient.start.x, 30);
    EXPECT_FLOAT_EQ(gradient.start.y, 20);
    EXPECT_FLOAT_EQ(gradient.end.x, 30);
    EXPECT_FLOAT_EQ(gradient.end.y, 35);
    EXPECT_THAT(recorder.calls, ElementsAre("fillRectangle 10 20 50 50", "fillRectangle 10 20 50 50"));
}

TEST_F(RenderTargetTest, VerticalGradientReachesItsLastColourAtTheMiddle)
{
    // The recorder keeps only call texts, so a real image takes its place to show the resulting
    // colours.
    Platform::ImageDrawTarget image(4, 40, Platform::ImageFormat::Rgba8Premultiplied);
    window.target = &image;
    Platform::LinearGradientBrush gradient({{0.0f, {0, 0, 0, 1}}, {1.0f, {1, 1, 1, 1}}}, 2.2f);
    {
        auto scope = window.beginDraw(0, 0, 4, 40, true);
        window.fillVerticalGradient(0, 0, 4, 40, &gradient);
    }
    // Top row near the first colour, rising to white at row 20 and white below.
    EXPECT_LT(image.pixel(1, 0).r, 0.05f);
    // Pixels are judged at their centres: row 10 lies at 10.5 / 20 = 0.525 of the way, within the
    // tolerance. Row 18, at 18.5 / 20, must still be short of white.
    EXPECT_NEAR(image.pixel(1, 10).r, 0.5f, 0.06f);
    for (std::uint32_t row : {20u, 21u, 30u, 39u})
        EXPECT_FLOAT_EQ(image.pixel(1, row).r, 1.0f) << "row " << row;
    EXPECT_LT(image.pixel(1, 18).r, 1.0f);
}

TEST_F(RenderTargetTest, PathsAreClosedAndAnEmptyPointListDrawsNothing)
{
    control.originX = 1;
    control.originY = 2;
    // Points are x, y pairs, so the count 3 stands for six floats. The origin (1, 2) turns (5, 8)
    // into (6, 10); unlike drawLine, paths get no half-pixel shift.
    const float triangle[] = {0, 0, 10, 0, 5, 8};
    control.drawPath(triangle, 3, &brush, 2.0f, nullptr);
    control.fillPath(triangle, &brush);
    control.drawPath(triangle, 0, &brush, 2.0f, nullptr);
    control.drawPath(nullptr, -1, &brush, 2.0f, nullptr);
    EXPECT_THAT(recorder.calls,
                ElementsAre("drawGeometry M 1 2 L 11 2 L 6 10 Z w2", "fillGeometry M 1 2 L 11 2 L 6 10 Z"));
}

TEST_F(RenderTargetTest, IconPartsAreScaledOffsetAndMovedByTheOrigin)
{
    control.originX = 100;
    control.originY = 200;
    // Icon coordinates are fractions of the icon's box. The point (0.5, 1) in a 20 x 10 box at (1,
    // 2) becomes 100 + 1 + 10 = 111 and 200 + 2 + 10 = 212.
    const float triangle[] = {0, 0, 1, 0, 0.5f, 1};
    // Left, top, right, bottom. The top, 202 + 0.25 * 10 = 204.5, shows that results are not
    // rounded to whole pixels.
    const float rectangle[] = {0.25f, 0.25f, 0.75f, 0.5f};
    Media::IconShape shape;
    shape.triangle = triangle;
    shape.rectangle = rectangle;
    control.drawIcon(shape, 1, 2, 20, 10, &brush);
    EXPECT_THAT(recorder.calls,
                ElementsAre("fillGeometry M 101 202 L 121 202 L 111 212 Z", "fillRectangle 106 204.5 116 207"));
}

TEST_F(RenderTargetTest, SavedStripKeepsItsBitmapWhileTheSizeStays)
{
    Media::WindowTemporaryImage strip;
    // Position, then width and height. A strip is placed by an x offset into this rectangle: 40 +
    // 5 = 45, so width 2 and height 30 copy 45..47 by 10..40.
    const Media::WindowTemporaryImage::ControlRect rect{40, 10, 100, 50};
    strip.pushImage(&rect, &control, 5, 2, 30);
    const Platform::Bitmap* first = strip.image.resource.get();
    // Only the offset changes, so the bitmap is reused and just copied into again. The next push
    // is 3 wide and needs a new one.
    strip.pushImage(&rect, &control, 9, 2, 30);
    EXPECT_EQ(strip.image.resource.get(), first);
    strip.pushImage(&rect, &control, 9, 3, 30);
    // Draws the latest strip back where it was taken, at 49..52. No scope is open here, so the
    // call brings its own beginDraw and endDraw.
    strip.popImage();
    EXPECT_THAT(recorder.calls, ElementsAre("createBitmap 2x30", "copyToBitmap 0 0 from 45 10 47 40",
                                            "copyToBitmap 0 0 from 49 10 51 40", "createBitmap 3x30",
                                            "copyToBitmap 0 0 from 49 10 52 40", "beginDraw",
                                            "drawBitmap 3x30 49 10 52 40 o1 nearest", "endDraw"));
}

TEST_F(RenderTargetTest, StripCopiedBackRestoresThePixels)
{
    Platform::ImageDrawTarget image(20, 10, Platform::ImageFormat::Rgba8Premultiplied);
    image.clear(Platform::ColorF{0, 0, 1, 1});
    window.target = &image;
    control.target = &image;
    Media::WindowTemporaryImage strip;
    const Media::WindowTemporaryImage::ControlRect rect{4, 2, 10, 6};
    // Saves columns 7 and 8 (4 + 3, width 2) over rows 2 to 7. This must come before the red fill,
    // or the strip would hold red.
    strip.pushImage(&rect, &control, 3, 2, 6);
    {
        auto scope = control.beginDraw(4, 2, 14, 8, true);
        // Coordinates count from the scope's corner (4, 2), so the fill covers the whole scope.
        control.fillRect(0, 0, 10, 6, &brush);
    }
    // Shows that the fill did reach the strip's pixels, without which the blue found after
    // popImage would prove nothing.
    EXPECT_FLOAT_EQ(image.pixel(7, 3).r, 1.0f);
    strip.popImage();
    EXPECT_FLOAT_EQ(image.pixel(7, 3).b, 1.0f); // inside the strip: back to blue
    EXPECT_FLOAT_EQ(image.pixel(8, 3).b, 1.0f);
    EXPECT_FLOAT_EQ(image.pixel(9, 3).r, 1.0f); // beside it: still red
}

// The fill appears in all three calls; a null stroke brush or a zero stroke width drops the
// stroke. With both, the fill comes second and so paints over the part of the stroke that lies
// inside the shape.
TEST(RenderTargetDirect3DTest, GeometryIsFilledOnlyWithoutStrokeAndStrokedBeforeTheFill)
{
    Media::Direct2DService direct2D;
    RecordingDrawTarget recorder;
    Platform::SolidColorBrush fill{Platform::ColorF{1, 1, 1, 1}};
    Platform::SolidColorBrush stroke{Platform::ColorF{0, 0, 0, 1}};
    Platform::PathGeometry geometry;
    geometry.beginFigure({0, 0});
    geometry.addLine({4, 0});
    geometry.addLine({4, 4});
    geometry.endFigure(true);
    // The offset (2, 3) is added to each point: (4, 4) becomes (6, 7).
    Media::RenderTargetDirect3D::drawGeometryOn(recorder, &geometry, &fill, 2, 3, nullptr, 1.0f, nullptr);
    Media::RenderTargetDirect3D::drawGeometryOn(recorder, &geometry, &fill, 0, 0, &stroke, 0.0f, nullptr);
    Media::RenderTargetDirect3D::drawGeometryOn(recorder, &geometry, &fill, 1, 1, &stroke, 2.0f, nullptr);
    EXPECT_THAT(recorder.calls, ElementsAre("fillGeometry M 2 3 L 6 3 L 6 7 Z", "fillGeometry M 0 0 L 4 0 L 4 4 Z",
                                            "drawGeometry M 1 1 L 5 1 L 5 5 Z w2", "fillGeometry M 1 1 L 5 1 L 5 5 Z"));
}

} // namespace

namespace {

using SurfaceTest = TestSupport::GpuTest;

TEST_F(SurfaceTest, GeometryDrawnOnASurfaceReachesTheTexture)
{
    Media::Direct2DService direct2D;
    Media::ResourceBuffer colour(8, 4);
    Media::ResourceBuffer mask(8, 4, Media::DxgiFormat::A8_UNORM);
    Platform::SolidColorBrush half{Platform::ColorF{1, 0, 0, 0.5f}};
    Platform::PathGeometry square;
    square.beginFigure({0, 0});
    square.addLine({4, 0});
    square.addLine({4, 4});
    square.addLine({0, 4});
    square.endFigure(true);
    // The same drawing goes to a four-channel buffer and to an alpha-only one, so the mask must
    // end up with the brush's alpha alone.
    for (Media::ResourceBuffer* buffer : {&colour, &mask}) {
        Media::RenderTargetDirect3D surface(*buffer);
        {
            // The inner block ends the pass before upload is called, so the drawing is complete by
            // then.
            Media::RenderTargetDirect3D::Pass pass(surface);
            surface.drawGeometry(&square, &half, 2, 0, nullptr, 0.0f, nullptr);
        }
        surface.upload();
    }
    // Premultiplied: (0.5, 0, 0, 0.5) inside columns 2..5, transparent beside.
    const std::vector<float> texels = colour.texture->readFloat();
    // Rows are 8 texels of 4 floats: at(3, 1, 0) reads index (8 + 3) * 4 = 44.
    const auto at = [&](int x, int y, int channel) {
        return texels[static_cast<std::size_t>((y * 8 + x) * 4 + channel)];
    };
    EXPECT_NEAR(at(3, 1, 0), 0.5f, 0.01f);
    EXPECT_NEAR(at(3, 1, 3), 0.5f, 0.01f);
    EXPECT_EQ(at(1, 1, 3), 0.0f);
    EXPECT_EQ(at(6, 1, 3), 0.0f);
    const std::vector<std::uint8_t> alpha = mask.texture->readBytes();
    // One byte for each of the 8 x 4 texels; stopping here on a mismatch keeps the indexing below
    // in bounds.
    ASSERT_EQ(alpha.size(), 32u);
    // 0.5 * 255 = 127.5 may round either way, hence the tolerance of 1.
    EXPECT_NEAR(alpha[1 * 8 + 3], 128, 1);
    EXPECT_EQ(alpha[1 * 8 + 6], 0);
}

TEST(RenderTargetBitmapTest, ImageBufferBecomesABitmapOfItsBytes)
{
    auto image = Media::ImageBuffer::create(Media::DxgiFormat::R8G8B8A8_UNORM, 2, 1);
    const std::uint8_t bytes[] = {10, 20, 30, 40, 50, 60, 70, 255};
    std::memcpy(image->getRow(0), bytes, sizeof bytes);
    RecordingDrawTarget recorder;
    Media::ComResource<Platform::Bitmap> kept =
        image->createRenderTargetBitmap(&recorder, Platform::BitmapFormat::Rgba8Premultiplied);
    ASSERT_NE(kept.resource, nullptr);
    EXPECT_FALSE(kept.generator);
    EXPECT_EQ(kept.resource->width(), 2u);
    // The pixel value has alpha in its top byte and red in its lowest: 40, 30, 20, 10 are 0x28,
    // 0x1e, 0x14, 0x0a.
    EXPECT_EQ(kept.resource->pixel(0, 0), 0x281e140au); // taken as premultiplied, unchanged
    Media::ComResource<Platform::Bitmap> opaque =
        image->createRenderTargetBitmap(&recorder, Platform::BitmapFormat::Rgba8Ignore);
    EXPECT_EQ(opaque.resource->pixel(0, 0), 0xff1e140au); // alpha ignored
}

} // namespace
