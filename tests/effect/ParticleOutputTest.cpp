// The particle output on the headless device: which particles a frame
// holds, where each one is and how opaque, what the view adds, and the
// pixels of a drawn particle compared with the standard output's.

#include "edit/Object.h"
#include "effect/object/ParticleOutput.h"
#include "effect/object/VideoOutput.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/VertexList.h"
#include "render/RenderObject.h"

#include "support/GpuServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Media::VertexListQuadPosUv;

// Tests set the emitter's items as text, choose the time with at() and read the corners back from
// build(). Particles come newest first with four corners each, so corner 4 is the first corner of
// the second newest.
class ParticleOutputTest : public TestSupport::GpuTest {
protected:
    void SetUp() override
    {
        // The base class has to set up first, because the device is asked for below.
        GpuTest::SetUp();
        particles = std::make_shared<Effect::ParticleOutput>();
        object = std::make_shared<Edit::Object>();
        object->start = 0;
        object->end = 3000;
        // The output is the object's second effect; the input is not called
        // here, the image stands for it.
        object->effects = {std::make_shared<Effect::ParticleOutput>(), particles};
        // The context holds a plain pointer, so the object must stay in the fixture's shared
        // pointer for as long as the context is used.
        render.object = object.get();
        render.objectChain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{object});
        render.device = &direct3D();
        at(0);
    }

    void at(double frame)
    {
        // Frame, time and section position describe the same moment and are changed together.
        // Updating only one would evaluate moving values at a different time from the births.
        render.frame = static_cast<std::int32_t>(frame);
        render.setTime(frame);
        render.sectionPosition = Effect::SectionPosition(*object, render.frame, frame);
    }

    // The particle list of the current frame for a 4 × 4 image.
    std::vector<Media::XYZ_UV> build()
    {
        // Only the image's size is passed, no image. A null list becomes an empty vector here, so
        // the test of the null case calls buildParticles directly.
        const auto list = particles->buildParticles(render, 4, 4);
        if (!list)
            return {};
        const auto* quads = dynamic_cast<const VertexListQuadPosUv*>(list.get());
        EXPECT_NE(quads, nullptr);
        // The expectation above records a failure but does not stop, so the pointer is checked
        // again before use.
        return quads ? quads->vertices : std::vector<Media::XYZ_UV>{};
    }

    // The centre of particle i (its four corners averaged).
    static std::array<float, 3> centre(const std::vector<Media::XYZ_UV>& vertices, std::size_t i)
    {
        // Averaging cancels the corner offsets, so the result is the particle's position even when
        // it is turned or enlarged.
        std::array<float, 3> sum{};
        for (std::size_t corner = 0; corner < 4; ++corner) {
            sum[0] += vertices[i * 4 + corner].x * 0.25f;
            sum[1] += vertices[i * 4 + corner].y * 0.25f;
            sum[2] += vertices[i * 4 + corner].z * 0.25f;
        }
        return sum;
    }

    void straightFlight(double direction)
    {
        // Without spread the flight is exactly along the direction. One birth a second means that
        // frame 30 holds two particles, aged 0 s and 1 s.
        particles->spread.fromString("0");
        particles->speed.fromString("400");
        particles->frequency.fromString("1");
        particles->direction.setValue(direction, 0);
    }

    std::shared_ptr<Effect::ParticleOutput> particles;
    std::shared_ptr<Edit::Object> object;
    Render::RenderObject render;
};

// ---- emission ------------------------------------------------------------

TEST_F(ParticleOutputTest, NoFrequencyGivesNoListAndDrawsNotEvenTheImage)
{
    particles->frequency.fromString("0");
    at(30);
    EXPECT_EQ(particles->buildParticles(render, 4, 4), nullptr);
    // The frame starts fully transparent and the image is opaque white, so a single drawn pixel
    // would show as a value other than 0.
    auto frame = makeFrame(16, 16, filled(256, {0, 0, 0, 0}));
    auto image = makeBuffer(4, 4, filled(16, {1, 1, 1, 1}));
    render.frameBuffer = frame.get();
    particles->outputVideo(render, *frame, image.get());
    EXPECT_EQ(render.vertexList, nullptr);
    for (float value : frame->texture->readFloat())
        ASSERT_EQ(value, 0.0f);
}

TEST_F(ParticleOutputTest, FirstFrameHoldsExactlyTheFirstParticleAtTheEmitter)
{
    // The first particle is born at time 0. With the emitter at (7, -3) and half an image size of
    // 2, the corners lie at x 5 and 9 and y -5 and -1.
    particles->x.fromString("7");
    particles->y.fromString("-3");
    const auto vertices = build();
    ASSERT_EQ(vertices.size(), 4u);
    // Age 0: no flight, no turn; the 4 × 4 quad around the emitter.
    const float expected[4][2] = {{5, -5}, {9, -5}, {9, -1}, {5, -1}};
    for (int corner = 0; corner < 4; ++corner) {
        EXPECT_FLOAT_EQ(vertices[corner].x, expected[corner][0]) << corner;
        EXPECT_FLOAT_EQ(vertices[corner].y, expected[corner][1]) << corner;
        EXPECT_FLOAT_EQ(vertices[corner].alpha, 1.0f);
    }
}

TEST_F(ParticleOutputTest, LifetimeKeepsFortyOneParticlesAliveAndNeverMore)
{
    // The count fits 20 births a second with both ends of the 2 s counted: 20 × 2 + 1 = 41.
    particles->lifetime.fromString("2");
    at(90); // 3 s at 30/1
    EXPECT_EQ(build().size(), 41u * 4);
    // The sweep covers the first two seconds, while the list still fills, and three more after
    // that. It includes frames that fall between two births.
    for (int frame = 0; frame <= 150; ++frame) {
        at(frame);
        ASSERT_LE(build().size(), 41u * 4) << frame;
    }
}

TEST_F(ParticleOutputTest, AtMostTenThousandParticlesNewestFirst)
{
    // 500 × 30 + 1 = 15001 births, of which the oldest 5001 are dropped. The last one kept is
    // almost 20 s old, so it is the cap and not age that ends the list.
    particles->frequency.fromString("500");
    particles->spread.fromString("0");
    at(900); // 30 s: 15001 emitted
    const auto vertices = build();
    ASSERT_EQ(vertices.size(), 10000u * 4);
    // The newest is just born at the emitter; each older one has flown
    // 1/500 s longer at 400 px/s, straight down.
    EXPECT_NEAR(centre(vertices, 0)[1], 0.0f, 1e-4);
    EXPECT_NEAR(centre(vertices, 1)[1], 0.8f, 1e-3);
    // 9999 × 0.8 is about 7999 px. The tolerance is wider than for the neighbour because float
    // rounding grows with the distance.
    EXPECT_NEAR(centre(vertices, 9999)[1], 9999 * 0.8f, 0.05);
}

// ---- motion --------------------------------------------------------------

TEST_F(ParticleOutputTest, OneSecondOldParticleFliesFourHundredPixelsAlongTheDirection)
{
    struct Case {
        double direction;
        const char* gravity;
        const char* acceleration;
        float x, y;
    };
    // Direction 0 is down, 90 is left and 180 is up. After 1 s gravity 100 adds ½ × 100 = 50 px
    // downwards, and acceleration 200 adds ½ × 200 = 100 px along the flight. The last case
    // combines both: 400 + 100 to the left and 50 down.
    const Case cases[] = {
        {0, "0", "0", 0, 400},   {90, "0", "0", -400, 0}, {180, "0", "0", 0, -400},
        {0, "100", "0", 0, 450}, {0, "0", "200", 0, 500}, {90, "100", "200", -500, 50},
    };
    for (const Case& c : cases) {
        // The emitter is shared by the cases, so each one sets direction, gravity and acceleration
        // again; a value left out would carry over.
        straightFlight(c.direction);
        particles->gravity.fromString(c.gravity);
        particles->acceleration.fromString(c.acceleration);
        at(30);
        const auto vertices = build();
        ASSERT_EQ(vertices.size(), 8u);
        // Particle 1 was born now, particle 0 one second ago.
        const auto newest = centre(vertices, 0);
        const auto older = centre(vertices, 1);
        EXPECT_NEAR(newest[0], 0.0f, 1e-4);
        EXPECT_NEAR(newest[1], 0.0f, 1e-4);
        EXPECT_NEAR(older[0], c.x, 1e-3) << c.direction;
        EXPECT_NEAR(older[1], c.y, 1e-3) << c.direction;
    }
}

TEST_F(ParticleOutputTest, TransparencyFadesAndEndsTheParticle)
{
    straightFlight(0);
    // Transparency starts at 50 % and grows by 25 % a second: alpha is 0.5 at birth, 0.25 after 1
    // s and 0 after 2 s, when the particle is dropped.
    particles->transparency.fromString("50");
    particles->transparencySpeed.fromString("25");
    at(30);
    auto vertices = build();
    ASSERT_EQ(vertices.size(), 8u);
    EXPECT_FLOAT_EQ(vertices[0].alpha, 0.5f);
    EXPECT_FLOAT_EQ(vertices[4].alpha, 0.25f);
    at(60);
    vertices = build();
    // The particle born at 0 s reached 100 % at 2 s; the ones of 1 s and 2 s remain.
    ASSERT_EQ(vertices.size(), 8u);
    EXPECT_FLOAT_EQ(vertices[4].alpha, 0.25f);
}

TEST_F(ParticleOutputTest, MovingEmitterLeavesATrailOfBirthPositions)
{
    // The path of x spans the object, so ending it at frame 30 makes x run from 0 to 300 in
    // exactly the frames tested.
    object->end = 30;
    particles->x.fromString("0.00,300.00,直線移動,0");
    particles->speed.fromString("0");
    // 30 births a second at 30 frames a second is one per frame, 31 with both ends. At speed 0
    // each particle stays where it was born.
    particles->frequency.fromString("30");
    at(30);
    const auto vertices = build();
    ASSERT_EQ(vertices.size(), 31u * 4);
    for (std::size_t i = 0; i <= 30; ++i) {
        // Particle k was born at frame k, where the emitter was.
        const double birth = 30.0 - static_cast<double>(i);
        EXPECT_NEAR(centre(vertices, i)[0], particles->x.getValueAt(render, birth), 1e-3) << i;
    }
    EXPECT_NEAR(centre(vertices, 0)[0], 300.0f, 1e-3);
    EXPECT_NEAR(centre(vertices, 30)[0], 0.0f, 1e-3);

    // From a random point of the path instead: every particle lies on the
    // path, not all at the birth positions.
    particles->randomPosition.value = true;
    const auto scattered = build();
    ASSERT_EQ(scattered.size(), 31u * 4);
    // Birth positions lie about 10 px apart, so a move of more than 1 px counts as off. Asking for
    // more than half leaves room for particles that land near their old place by chance.
    int offBirth = 0;
    for (std::size_t i = 0; i <= 30; ++i) {
        const float x = centre(scattered, i)[0];
        EXPECT_GE(x, -1e-3f);
        EXPECT_LE(x, 300.001f);
        offBirth += std::fabs(x - centre(vertices, i)[0]) > 1.0f;
    }
    EXPECT_GT(offBirth, 15);
}

TEST_F(ParticleOutputTest, DirectionFromAStillEmittersMotionLeavesOnlyGravity)
{
    // A still emitter has no motion to take a direction from, so the speed of 400 moves nothing.
    // Gravity does not depend on the direction and still adds ½ × 100 = 50 px after 1 s.
    particles->directionFromMotion.value = true;
    particles->frequency.fromString("1");
    particles->speed.fromString("400");
    particles->x.fromString("10");
    at(30);
    auto vertices = build();
    ASSERT_EQ(vertices.size(), 8u);
    EXPECT_NEAR(centre(vertices, 1)[0], 10.0f, 1e-4);
    EXPECT_NEAR(centre(vertices, 1)[1], 0.0f, 1e-4);
    particles->gravity.fromString("100");
    // The same context is used again: a changed item takes effect at the next build without a
    // reset.
    vertices = build();
    EXPECT_NEAR(centre(vertices, 1)[0], 10.0f, 1e-4);
    EXPECT_NEAR(centre(vertices, 1)[1], 50.0f, 1e-3);
}

TEST_F(ParticleOutputTest, DirectionFromMotionFliesAgainstAMovingEmitter)
{
    // The emitter moves right; particles fly back towards -x.
    object->end = 30;
    particles->x.fromString("0.00,300.00,直線移動,0");
    particles->directionFromMotion.value = true;
    particles->spread.fromString("0");
    particles->frequency.fromString("1");
    particles->speed.fromString("400");
    at(30);
    const auto vertices = build();
    ASSERT_EQ(vertices.size(), 8u);
    const auto older = centre(vertices, 1);
    // The older particle was born at frame 0, where x is 0, and has flown 400 px against the
    // motion, so it is at about -400.
    EXPECT_NEAR(older[0], particles->x.getValueAt(render, 0) - 400.0, 1e-2);
    EXPECT_NEAR(older[1], 0.0f, 1e-2);
}

TEST_F(ParticleOutputTest, RotationTurnsAndZoomScalesEachParticle)
{
    straightFlight(0);
    particles->speed.fromString("0");
    particles->rotation.fromString("90");
    // Zoom grows with age: 100 % at birth plus 100 % a second makes 200 % after 1 s.
    particles->zoomSpeed.fromString("100");
    at(30);
    const auto vertices = build();
    ASSERT_EQ(vertices.size(), 8u);
    // The older particle is 200 % large and turned 90°: corner (-2, -2)
    // goes to (4, -4) for row vectors (+x turns towards +y).
    EXPECT_NEAR(vertices[4].x, 4.0f, 1e-4);
    EXPECT_NEAR(vertices[4].y, -4.0f, 1e-4);
}

TEST_F(ParticleOutputTest, RandomSpinIsAProperRotationOfTheParticle)
{
    straightFlight(0);
    particles->speed.fromString("0");
    particles->randomRotation3D.value = true;
    at(30);
    const auto vertices = build();
    ASSERT_EQ(vertices.size(), 8u);
    // Every corner keeps its distance from the centre: a turn, no shear.
    for (std::size_t i = 0; i < 2; ++i) {
        const auto c = centre(vertices, i);
        for (std::size_t corner = 0; corner < 4; ++corner) {
            const auto& v = vertices[i * 4 + corner];
            // A corner of the 4 × 4 quad is √(2² + 2²) = √8 from the centre. The z part has to be
            // counted, because a turn in space tips the quad out of the picture plane.
            const float distance = std::hypot(v.x - c[0], v.y - c[1], v.z - c[2]);
            EXPECT_NEAR(distance, std::sqrt(8.0f), 1e-4);
        }
    }
}

TEST_F(ParticleOutputTest, RotationFromMotionTurnsTheParticlesUpAxisOntoTheTrail)
{
    // The emitter moves right, so the particle's +Y turns towards -x and its
    // +X towards +y.
    object->end = 30;
    particles->x.fromString("0.00,300.00,直線移動,0");
    // For the corner (-2, -2), x turns into (0, -2) and y into (2, 0), together (2, -2). Added to
    // the birth positions 300 and 0 this gives 302 and 2.
    particles->rotationFromMotion.value = true;
    particles->speed.fromString("0");
    particles->frequency.fromString("1");
    at(30);
    auto vertices = build();
    ASSERT_EQ(vertices.size(), 8u);
    // Corner (-2, -2) of the particles born at frames 30 and 0.
    EXPECT_NEAR(vertices[0].x, 302.0f, 1e-3);
    EXPECT_NEAR(vertices[0].y, -2.0f, 1e-5);
    EXPECT_NEAR(vertices[4].x, 2.0f, 1e-5);
    EXPECT_NEAR(vertices[4].y, -2.0f, 1e-5);
    // A still emitter turns nothing.
    particles->x.fromString("0");
    vertices = build();
    EXPECT_NEAR(vertices[4].x, -2.0f, 1e-5);
    EXPECT_NEAR(vertices[4].y, -2.0f, 1e-5);
}

// ---- determinism and view ------------------------------------------------

TEST_F(ParticleOutputTest, SameFrameTwiceGivesByteIdenticalLists)
{
    // The random turn and gravity are switched on so that the comparison covers random values as
    // well as computed ones. Frame 417 is far enough in for many particles to be alive.
    particles->randomRotation3D.value = true;
    particles->gravity.fromString("37.5");
    render.layerIndex = 3;
    at(417);
    const auto first = build();
    const auto second = build();
    ASSERT_EQ(first.size(), second.size());
    ASSERT_FALSE(first.empty());
    // The bytes are compared, not values within a tolerance, so random state carried over from the
    // first build would be noticed.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(Media::XYZ_UV)), 0);
    // Another layer seeds other particles.
    render.layerIndex = 4;
    const auto other = build();
    // The layer changes the random values but not the number of births, so the sizes have to agree
    // before the bytes are compared.
    ASSERT_EQ(other.size(), first.size());
    EXPECT_NE(std::memcmp(first.data(), other.data(), first.size() * sizeof(Media::XYZ_UV)), 0);
}

TEST_F(ParticleOutputTest, ObjectWithItsOwnPolygonEmitsCopiesOfIt)
{
    auto triangle = std::make_shared<Media::VertexListTrianglePosColor>();
    // Each corner has its own colour, which identifies it in the copies below.
    triangle->vertices = {{0, -1, 0, 1, 0, 0, 1}, {1, 1, 0, 0, 1, 0, 1}, {-1, 1, 0, 0, 0, 1, 1}};
    render.vertexList = triangle;
    straightFlight(0);
    at(30);
    // No image size is needed, since the context's own triangle gives the shape.
    const auto list = particles->buildParticles(render, 0, 0);
    const auto* copies = dynamic_cast<const Media::VertexListTrianglePosColor*>(list.get());
    ASSERT_NE(copies, nullptr);
    // Two particles with three corners each. The copy from index 3 is the older one: its tip
    // started at y -1 and flew 400 px down, to 399.
    ASSERT_EQ(copies->vertices.size(), 6u);
    EXPECT_FLOAT_EQ(copies->vertices[3].x, 0.0f);
    EXPECT_NEAR(copies->vertices[3].y, 399.0f, 1e-3);
    EXPECT_FLOAT_EQ(copies->vertices[4].r, 0.0f);
    EXPECT_FLOAT_EQ(copies->vertices[4].g, 1.0f);
}

TEST_F(ParticleOutputTest, ViewAddsThePositionClampsTheBlendAndMarksTranslucency)
{
    // The context's offset and the emitter add up: 1 + 10 = 11. The blend value 30 is above the
    // highest accepted one and becomes 23.
    render.positionX = 1;
    render.alpha = 0.5f;
    render.keepPosition = 1; // not consulted
    particles->x.fromString("10");
    particles->y.fromString("20");
    particles->z.fromString("30");
    particles->blend.value = 30;
    Effect::OutputView view = particles->getOutputView(render);
    EXPECT_FLOAT_EQ(view.positionX, 11.0f);
    EXPECT_FLOAT_EQ(view.positionY, 20.0f);
    EXPECT_FLOAT_EQ(view.positionZ, 30.0f);
    EXPECT_EQ(view.blend, 23);
    EXPECT_EQ(view.alpha, 0.5f);
    particles->transparency.fromString("0.01");
    view = particles->getOutputView(render);
    // The factor is 0.999999 and not the 0.9999 that 0.01 % would give. It only takes the alpha
    // just below full as a mark; the fading itself is in the corners.
    EXPECT_EQ(view.alpha, 0.5f * 0.999999f);
}

// ---- drawing ---------------------------------------------------------------

TEST_F(ParticleOutputTest, StillParticleLandsWhereTheStandardOutputDrawsTheFigure)
{
    // Both outputs draw the same white 4 × 4 image at (5, -3), so the two frames can be compared
    // directly.
    auto image = makeBuffer(4, 4, filled(16, {1, 1, 1, 1}));
    particles->x.fromString("5");
    particles->y.fromString("-3");
    particles->speed.fromString("0");
    auto particleFrame = makeFrame(64, 48, filled(64 * 48, {0, 0, 0, 0}));
    render.frameBuffer = particleFrame.get();
    particles->outputVideo(render, *particleFrame, image.get());
    // The context keeps its placement and gets the particle list.
    EXPECT_EQ(render.positionX, 0.0f);
    EXPECT_EQ(render.cameraSpace, 1);
    ASSERT_NE(render.vertexList, nullptr);

    auto standard = std::make_shared<Effect::VideoOutput>();
    standard->x.fromString("5");
    standard->y.fromString("-3");
    auto plain = std::make_shared<Edit::Object>();
    // The output stands as the object's second effect, as in the fixture, so the same effect also
    // fills the first place.
    plain->effects = {standard, standard};
    Render::RenderObject reference;
    reference.object = plain.get();
    reference.objectChain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{plain});
    auto standardFrame = makeFrame(64, 48, filled(64 * 48, {0, 0, 0, 0}));
    reference.frameBuffer = standardFrame.get();
    standard->outputVideo(reference, *standardFrame, image.get());

    const auto drawn = particleFrame->texture->readFloat();
    const auto expected = standardFrame->texture->readFloat();
    // The whole frames are compared exactly, so a pixel outside the figure or a shifted edge fails
    // as well.
    EXPECT_EQ(drawn, expected);
    // The particle covers columns 35-38 and rows 19-22.
    int covered = 0;
    // Index 3 in steps of 4 visits the alpha values. A full 4 × 4 image gives 16 opaque pixels, so
    // none may be half covered.
    for (std::size_t i = 3; i < drawn.size(); i += 4)
        covered += drawn[i] == 1.0f;
    EXPECT_EQ(covered, 16);
    // The frame's centre (32, 24) plus (5, -3) is (37, 21), and half the image takes it to column
    // 35 and row 19, the top left pixel drawn.
    EXPECT_EQ(drawn[(19 * 64 + 35) * 4 + 3], 1.0f);
}

} // namespace
