// The outputs' placement and mixing and the time control's re-timing,
// without a device: the views the outputs hand the drawing core, the choice
// of the simple output's drawing path, the gains and the mix (checked
// against numpy on samples made by ffmpeg), and the frames and times the
// time control maps to.

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemNumber.h"
#include "effect/SectionPosition.h"
#include "effect/object/AudioOutput.h"
#include "effect/object/GroupAudioControl.h"
#include "effect/object/MovieOutput.h"
#include "effect/object/OutputAudioEffect.h"
#include "effect/object/SimpleOutput.h"
#include "effect/object/TimeControl.h"
#include "effect/object/VideoOutput.h"
#include "media/AudioBuffer.h"
#include "render/AudioRenderObject.h"
#include "render/RenderObject.h"

#include "support/PythonOracle.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Effect::EffectItemNumber;

// A context at frame 0 of an object spanning 0..10.
struct Context {
    // The render context holds the address of this member, so a Context has to stay where it was
    // built: a copy's render would still point at the first one's object.
    Edit::Object object;
    Render::RenderObject render;

    Context()
    {
        object.start = 0;
        // With an end of 10, frame 5 lies exactly half-way, which the rounding test of the simple
        // output relies on.
        object.end = 10;
        render.object = &object;
        at(0);
    }
    // Moves the frame, the time and the section position together. Setting the frame alone would
    // leave the section position describing the old frame, and a moving item would be worked out
    // for the wrong place.
    void at(std::int32_t frame)
    {
        render.frame = frame;
        render.setTime(frame);
        render.sectionPosition = Effect::SectionPosition(object, frame, frame);
    }
};

void set(Effect::EffectItem& item, const char* value)
{
    // The text is in the units the user sees, whatever the item's denominator: "150" for a zoom
    // comes out as a scale of 1.5, and "50" for a volume as a gain of 0.5.
    item.fromString(value);
}

// Linear from first to last over the object, in item units.
void moveLinearly(EffectItemNumber& item, double first, double last)
{
    // The values are written raw, so they are first multiplied by the item's denominator and
    // rounded to whole numbers. With a denominator of 1, as the simple output's x has, 10 and 11
    // stay 10 and 11; a fraction then arises only between the two, from the movement.
    item.movement = Effect::findMovement(L"直線移動");
    item.values = {Effect::nearest(first * item.denominator), Effect::nearest(last * item.denominator)};
}

// ---- standard drawing ------------------------------------------------------

TEST(StandardOutput, ZoomAndAspectScaleTheIncomingView)
{
    struct Case {
        const char* zoom;
        const char* aspect;
        float x, y, z;
    };
    // Zoom multiplies all three axes. A positive aspect then shrinks x by that percentage and a
    // negative one shrinks y, while z never feels it. For "200" and "50" the incoming 2, 3, 4
    // become 2 × 2 × 0.5 = 2, 3 × 2 = 6 and 4 × 2 = 8. An aspect of 100 brings x down to 0.
    const Case cases[] = {
        {"100", "0", 2.0f, 3.0f, 4.0f},   {"200", "0", 4.0f, 6.0f, 8.0f},   {"100", "50", 1.0f, 3.0f, 4.0f},
        {"100", "-50", 2.0f, 1.5f, 4.0f}, {"100", "100", 0.0f, 3.0f, 4.0f}, {"200", "50", 2.0f, 6.0f, 8.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zoom) + " / " + c.aspect);
        Effect::VideoOutput output;
        Context context;
        // Three different scales, so that a factor applied to the wrong axis shows in the result.
        context.render.scaleX = 2.0f;
        context.render.scaleY = 3.0f;
        context.render.scaleZ = 4.0f;
        set(output.zoom, c.zoom);
        set(output.aspect, c.aspect);
        const Effect::OutputView view = output.getOutputView(context.render);
        EXPECT_FLOAT_EQ(view.scaleX, c.x);
        EXPECT_FLOAT_EQ(view.scaleY, c.y);
        EXPECT_FLOAT_EQ(view.scaleZ, c.z);
    }
}

TEST(StandardOutput, ItemsAddToTheIncomingPlacement)
{
    // Positions, rotations and centres are summed with what the context brings: 1 + 10.25 = 11.25,
    // 5 + 30 = 35 and -2 + 4 = 2. Alpha is the exception and is multiplied: 0.5 × (1 - 0.5) =
    // 0.25.
    Effect::MovieOutput output;
    Context context;
    context.render.positionX = 1;
    context.render.rotationZ = 5;
    context.render.centerY = -2;
    context.render.alpha = 0.5f;
    context.render.blend = 4;
    auto camera = std::make_shared<Edit::Object>();
    context.render.cameraObject = camera;
    set(output.x, "10.25");
    set(output.y, "-3");
    set(output.z, "7");
    set(output.rotationZ, "30");
    set(output.centerY, "4");
    set(output.transparency, "50");
    const Effect::OutputView view = output.getOutputView(context.render);
    EXPECT_FLOAT_EQ(view.positionX, 11.25f);
    EXPECT_FLOAT_EQ(view.positionY, -3.0f);
    EXPECT_FLOAT_EQ(view.positionZ, 7.0f);
    EXPECT_FLOAT_EQ(view.rotationZ, 35.0f);
    EXPECT_FLOAT_EQ(view.centerY, 2.0f);
    EXPECT_FLOAT_EQ(view.alpha, 0.25f);
    // Blend 0 keeps what the context brought (for example an enclosing
    // control's mode).
    EXPECT_EQ(view.blend, 4);
    EXPECT_EQ(view.cameraObject, camera);
    // The three owners are the local pointer, the render context and the view, so the view shares
    // ownership of the camera and does not merely refer to it.
    EXPECT_EQ(camera.use_count(), 3);
}

TEST(StandardOutput, TransparencyAndBlend)
{
    struct Case {
        const char* transparency;
        std::int32_t blend;
        float alpha;
        std::int32_t expectedBlend;
    };
    // Alpha is 1 less the transparency, so "25" gives 0.75. Only a blend of exactly 0 falls back
    // to the context's 6. Numbers outside the range are brought to its ends: 30 becomes 23, and -4
    // becomes 0 without then being taken as "keep the context's".
    for (const Case& c :
         {Case{"100", 0, 0.0f, 6}, Case{"0", 3, 1.0f, 3}, Case{"25", 30, 0.75f, 23}, Case{"0", -4, 1.0f, 0}}) {
        Effect::VideoOutput output;
        Context context;
        context.render.blend = 6;
        set(output.transparency, c.transparency);
        // Assigned directly to the item's value, so that 30 and -4 reach getOutputView() as they
        // are.
        output.blend.value = c.blend;
        const Effect::OutputView view = output.getOutputView(context.render);
        EXPECT_FLOAT_EQ(view.alpha, c.alpha) << c.transparency;
        EXPECT_EQ(view.blend, c.expectedBlend) << c.blend;
    }
}

TEST(StandardOutput, KeepFlagsLeavePlacementButNotAlphaOrBlend)
{
    Effect::VideoOutput output;
    Context context;
    // Both flags are set together, so the expectations below describe their joint effect:
    // position, centre, rotation and scale come from the context alone.
    context.render.keepPosition = 1;
    context.render.keepTransform = 1;
    context.render.positionX = 5;
    for (auto* item :
         {&output.x, &output.y, &output.z, &output.centerX, &output.rotationX, &output.rotationY, &output.rotationZ})
        set(*item, "12");
    set(output.zoom, "300");
    set(output.aspect, "50");
    set(output.transparency, "50");
    output.blend.value = 2;
    const Effect::OutputView view = output.getOutputView(context.render);
    // The context's own 5; adding the item would have made it 17.
    EXPECT_FLOAT_EQ(view.positionX, 5.0f);
    EXPECT_FLOAT_EQ(view.positionY, 0.0f);
    EXPECT_FLOAT_EQ(view.positionZ, 0.0f);
    EXPECT_FLOAT_EQ(view.centerX, 0.0f);
    // The sum is enough here: an item that got through would add 12, and equal positive amounts
    // cannot cancel out.
    EXPECT_FLOAT_EQ(view.rotationX + view.rotationY + view.rotationZ, 0.0f);
    // Had they been applied, the zoom of 300 and the aspect of 50 would have given 3 × 0.5 = 1.5.
    EXPECT_FLOAT_EQ(view.scaleX, 1.0f);
    EXPECT_FLOAT_EQ(view.alpha, 0.5f);
    EXPECT_EQ(view.blend, 2);
}

TEST(StandardOutput, KindBytesItemsAndAnchors)
{
    Effect::VideoOutput video;
    Effect::MovieOutput movie;
    // Gathered into vectors of int so that one comparison covers the three values and a failure
    // prints them as numbers.
    EXPECT_EQ((std::vector<int>{video.type, video.media, video.objectClass}), (std::vector<int>{2, 1, 1}));
    EXPECT_EQ((std::vector<int>{movie.type, movie.media, movie.objectClass}), (std::vector<int>{2, 3, 3}));
    // The movie output has one item more than the video output, the volume, and it must come last.
    EXPECT_EQ(video.items.size(), 14u);
    EXPECT_EQ(movie.items.size(), 15u);
    EXPECT_EQ(movie.items.back()->name, L"音量");
    // Addresses are compared: the pointers have to lead to the items of this very instance, not to
    // those of the prototype or of another copy.
    EXPECT_EQ(video.sizeItem, &video.zoom);
    EXPECT_EQ(video.positionGroup, &video.position);
    EXPECT_EQ(video.zoom.denominator, 1000);
    // Limits are held in raw units. With a denominator of 1000, a greatest zoom of 10000 is stored
    // as 10000000.
    EXPECT_EQ(video.zoom.maxValue, 10000 * 1000);
    // Every instance shares the prototype's common resource.
    video.createResource();
    auto made = std::dynamic_pointer_cast<Effect::VideoOutput>(video.create());
    made->shareResource(video);
    EXPECT_EQ(made->commonResource, video.commonResource);
    // Without this check the equality above would also hold if both pointers were null.
    EXPECT_NE(made->commonResource, nullptr);
}

// ---- simple output ---------------------------------------------------------

TEST(SimpleOutput, HalfPixelsRoundAwayFromZero)
{
    struct Case {
        double first, last;
        float expected;
    };
    // Frame 5 of 0..10 lies half-way: 10 → 11 gives 10.5.
    for (const Case& c : {Case{10, 11, 11.0f}, Case{-10, -11, -11.0f}, Case{3, 3, 3.0f}}) {
        Effect::SimpleOutput output;
        Context context;
        context.at(5);
        moveLinearly(output.x, c.first, c.last);
        // y runs through the mirrored values, so a single row checks both signs: 10.5 must become
        // 11 on x while -10.5 becomes -11 on y. Rounding half-way cases upwards would give -10
        // there.
        moveLinearly(output.y, -c.first, -c.last);
        const Effect::OutputView view = output.getOutputView(context.render);
        EXPECT_FLOAT_EQ(view.positionX, c.expected) << c.first;
        EXPECT_FLOAT_EQ(view.positionY, -c.expected) << c.first;
    }
}

TEST(SimpleOutput, ZoomTransparencyBlendAndKeepFlags)
{
    // The output and the context are used for two readings. The zoom of 150 set for the first is
    // still in place at the second, where keepTransform must hold it back.
    Effect::SimpleOutput output;
    Context context;
    context.render.blend = 5;
    set(output.zoom, "150");
    set(output.transparency, "100");
    Effect::OutputView view = output.getOutputView(context.render);
    EXPECT_FLOAT_EQ(view.scaleX, 1.5f);
    EXPECT_FLOAT_EQ(view.scaleZ, 1.5f);
    EXPECT_FLOAT_EQ(view.alpha, 0.0f);
    // The blend item has not been touched yet, so the context's mode passes through.
    EXPECT_EQ(view.blend, 5);
    output.blend.value = 99;
    set(output.x, "7");
    context.render.keepPosition = 1;
    context.render.keepTransform = 1;
    view = output.getOutputView(context.render);
    // 99 is brought down to the highest mode, 23, even with both keep flags set: they do not cover
    // the blend.
    EXPECT_EQ(view.blend, 23);
    EXPECT_FLOAT_EQ(view.positionX, 0.0f);
    EXPECT_FLOAT_EQ(view.scaleX, 1.0f);
}

TEST(SimpleOutput, PixelExactPlacementChoosesTheAlignedPath)
{
    struct Case {
        const char* what;
        const char* zoom;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*change)(Render::RenderObject&);
        bool exact;
    };
    // The path is exact only if zoom is 100, position and centre are whole pixels, and the context
    // brings neither rotation nor scale. A quarter turn counts as a rotation too, although it
    // would map pixels onto pixels.
    const Case cases[] = {
        {"untransformed", "100", [](Render::RenderObject&) {}, true},
        {"zoom 101", "101", [](Render::RenderObject&) {}, false},
        {"whole position", "100", [](Render::RenderObject& r) { r.positionX = -12; }, true},
        {"fractional position", "100", [](Render::RenderObject& r) { r.positionY = 0.5f; }, false},
        {"fractional centre", "100", [](Render::RenderObject& r) { r.centerX = 0.25f; }, false},
        {"inherited rotation", "100", [](Render::RenderObject& r) { r.rotationZ = 90; }, false},
        {"inherited scale", "100", [](Render::RenderObject& r) { r.scaleY = 2; }, false},
    };
    for (const Case& c : cases) {
        Effect::SimpleOutput output;
        // A new context for each row, since change() alters it in place and one row's transform
        // would otherwise spoil the next.
        Context context;
        set(output.zoom, c.zoom);
        c.change(context.render);
        EXPECT_EQ(output.isPixelExact(context.render), c.exact) << c.what;
    }
}

TEST(SimpleOutput, KindBytesAndItems)
{
    Effect::SimpleOutput output;
    EXPECT_EQ((std::vector<int>{output.type, output.media, output.objectClass}), (std::vector<int>{2, 1, 1}));
    ASSERT_EQ(output.items.size(), 6u);
    // x counts in whole pixels while zoom has three decimals, so a set position cannot itself be
    // fractional.
    EXPECT_EQ(output.x.denominator, 1);
    EXPECT_EQ(output.y.minValue, -10000);
    EXPECT_EQ(output.zoom.denominator, 1000);
}

// ---- audio -----------------------------------------------------------------

Media::AudioBuffer filled(std::uint32_t samples, std::uint32_t channels, float left, float right)
{
    Media::AudioBuffer buffer;
    // Meant for one or two channels; further ones would be allocated but not filled.
    buffer.allocate(samples, channels);
    for (std::uint32_t i = 0; i < samples; ++i) {
        buffer.getChannelData(0)[i] = left;
        // A mono buffer has no channel 1, so there the value for the right side is ignored.
        if (channels == 2)
            buffer.getChannelData(1)[i] = right;
    }
    return buffer;
}

TEST(AudioOutput, VolumeAndBalanceGains)
{
    struct Case {
        const char* volume;
        const char* balance;
        float left, right;
    };
    // Volume scales both sides, 100 being a gain of 1. Balance then only lowers the side it moves
    // away from: a positive one the left, a negative one the right. For "50" and "-25" the left is
    // 0.5 and the right 0.5 × (1 - 0.25) = 0.375.
    for (const Case& c : {Case{"100", "0", 1.0f, 1.0f}, Case{"0", "0", 0.0f, 0.0f}, Case{"1000", "0", 10.0f, 10.0f},
                          Case{"100", "100", 0.0f, 1.0f}, Case{"100", "-100", 1.0f, 0.0f},
                          Case{"100", "50", 0.5f, 1.0f}, Case{"50", "-25", 0.5f, 0.375f}}) {
        Effect::AudioOutput output;
        Context context;
        set(output.volume, c.volume);
        set(output.balance, c.balance);
        // The gains go in by reference and are multiplied, so they have to start at 1 for the
        // results to be the output's own factors.
        float left = 1.0f;
        float right = 1.0f;
        output.applyGains(context.render, left, right);
        EXPECT_FLOAT_EQ(left, c.left) << c.volume << " " << c.balance;
        EXPECT_FLOAT_EQ(right, c.right) << c.volume << " " << c.balance;

        // The mix adds the block with those gains.
        Media::AudioBuffer target = filled(16, 2, 1.0f, 2.0f);
        // The target already holds sound and the sides differ, so overwriting or swapping would
        // show. For "50" and "-25" the last samples become 1 + 0.5 × 0.5 = 1.25 and 2 + 0.25 ×
        // 0.375 = 2.09375.
        Media::AudioBuffer source = filled(16, 2, 0.5f, 0.25f);
        output.outputAudio(context.render, target, &source);
        EXPECT_FLOAT_EQ(target.getChannelData(0)[15], 1.0f + 0.5f * c.left);
        EXPECT_FLOAT_EQ(target.getChannelData(1)[15], 2.0f + 0.25f * c.right);
    }
}

TEST(AudioOutput, GainsStayInTheContextAndGroupGainsMultiply)
{
    Edit::Object object;
    object.end = 10;
    Render::AudioRenderObject context;
    context.object = &object;
    context.sectionPosition = Effect::SectionPosition(object, 0, 0);
    // Only the left gain is preset, which shows that the output multiplies the gain it finds
    // instead of replacing it.
    context.leftGain = 0.5f;
    Effect::AudioOutput output;
    set(output.volume, "200");
    set(output.balance, "50");

    // A group audio control in force multiplies its own gains in; the
    // context keeps only the object's.
    auto group = std::make_shared<Edit::Object>();
    auto control = std::make_shared<Effect::GroupAudioControl>();
    // Two different gains, so that a mix-up of the sides would show in the target.
    control->leftGain = 0.5f;
    control->rightGain = 0.25f;
    group->effects.push_back(control);
    context.audioGroupObject = group;

    Media::AudioBuffer target = filled(8, 2, 0, 0);
    const Media::AudioBuffer source = filled(8, 2, 1.0f, 1.0f);
    output.outputAudio(context, target, source);
    EXPECT_FLOAT_EQ(context.leftGain, 0.5f);  // 0.5 × 2 × (1 − 0.5)
    EXPECT_FLOAT_EQ(context.rightGain, 2.0f); // 1 × 2
    // The context's 0.5 times the group's 0.5; on the right it is 2 × 0.25 = 0.5. The group's
    // share is used for the mix only and is not written back into the context.
    EXPECT_FLOAT_EQ(target.getChannelData(0)[0], 0.25f);
    EXPECT_FLOAT_EQ(target.getChannelData(1)[0], 0.5f);

    // The movie output applies its volume to both sides.
    Effect::MovieOutput movie;
    set(movie.volume, "50");
    // With the group gone, the second mix is governed by the context's gains alone.
    context.audioGroupObject.reset();
    Media::AudioBuffer movieTarget = filled(8, 2, 0, 0);
    // The same context goes through a second output, so the gains build up: the left 0.5 × 0.5 =
    // 0.25, the right 2 × 0.5 = 1. A caller that wants fresh gains has to reset them between
    // outputs.
    movie.outputAudio(context, movieTarget, source);
    EXPECT_FLOAT_EQ(context.leftGain, 0.25f);
    EXPECT_FLOAT_EQ(context.rightGain, 1.0f);
    EXPECT_FLOAT_EQ(movieTarget.getChannelData(0)[7], 0.25f);
    EXPECT_FLOAT_EQ(movieTarget.getChannelData(1)[7], 1.0f);
}

TEST(AudioOutput, KindBytesAndItems)
{
    Effect::AudioOutput output;
    EXPECT_EQ((std::vector<int>{output.type, output.media, output.objectClass}), (std::vector<int>{2, 2, 2}));
    // Raw units are hundredths: the greatest volume of 1000 is stored as 100000 and the default of
    // 100 as 10000.
    EXPECT_EQ(output.volume.maxValue, 1000 * 100);
    EXPECT_EQ(output.volume.denominator, 100);
    EXPECT_EQ(output.volume.defaultValue, 100 * 100);
    EXPECT_EQ(output.balance.minValue, -100 * 100);
}

TEST(MixAudio, MonoSourceReachesBothChannelsAndMonoTargetTakesBoth)
{
    Media::AudioBuffer stereo = filled(8, 2, 0, 0);
    const Media::AudioBuffer mono = filled(8, 1, 1.0f, 0);
    // The gains come first, left then right, followed by the target and the source. The one source
    // channel is scaled separately for each side.
    Effect::OutputAudioEffect::mixAudio(0.5f, 2.0f, stereo, mono);
    EXPECT_FLOAT_EQ(stereo.getChannelData(0)[3], 0.5f);
    EXPECT_FLOAT_EQ(stereo.getChannelData(1)[3], 2.0f);

    Media::AudioBuffer monoTarget = filled(8, 1, 0, 0);
    Effect::OutputAudioEffect::mixAudio(0.5f, 2.0f, monoTarget, filled(8, 2, 1.0f, 3.0f));
    // Both scaled sides are summed, not averaged: 1 × 0.5 + 3 × 2 = 6.5.
    EXPECT_FLOAT_EQ(monoTarget.getChannelData(0)[7], 0.5f + 6.0f);
}

TEST(MixAudio, ShorterSourceChangesOnlyItsOwnSamples)
{
    Media::AudioBuffer target = filled(100, 2, 1.0f, -1.0f);
    Media::AudioBuffer source = filled(5, 2, 2.0f, 4.0f);
    // The padding of the source's channels holds garbage.
    for (std::uint32_t i = 5; i < 8; ++i) {
        // These writes lie beyond the five samples asked for and rely on allocate() padding a
        // channel to at least eight. A mix working in blocks of eight without cutting off the rest
        // would carry them into target samples 5 to 7.
        source.getChannelData(0)[i] = 1e6f;
        source.getChannelData(1)[i] = -1e6f;
    }
    Effect::OutputAudioEffect::mixAudio(1.0f, 0.5f, target, source);
    for (std::uint32_t i = 0; i < 100; ++i) {
        // Inside the source the left is 1 + 2 × 1 = 3 and the right -1 + 4 × 0.5 = 1; from sample
        // 5 on the target keeps its 1 and -1.
        EXPECT_FLOAT_EQ(target.getChannelData(0)[i], i < 5 ? 3.0f : 1.0f) << i;
        EXPECT_FLOAT_EQ(target.getChannelData(1)[i], i < 5 ? 1.0f : -1.0f) << i;
    }
    // A longer source is cut to the block.
    Media::AudioBuffer shortTarget = filled(3, 2, 0, 0);
    Effect::OutputAudioEffect::mixAudio(1.0f, 1.0f, shortTarget, filled(50, 2, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(shortTarget.getChannelData(1)[2], 1.0f);
}

// One second of a stereo sine made by ffmpeg, mixed at "音量" 50 and "左右"
// 50, against numpy's scaling of the same samples.
TEST(MixAudio, FfmpegSineMatchesNumpy)
{
    TestSupport::TempFolder folder;
    const std::string raw = (folder.path() / "sine.raw").string();
    // Two mono tones of different pitch are merged into left and right, so swapped channels cannot
    // pass unnoticed. The output is bare little-endian 32-bit floats without a header, which both
    // numpy and the reads below take as they are.
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -f lavfi -i "
        "sine=frequency=660:sample_rate=48000:duration=1 -filter_complex amerge=inputs=2 -c:a pcm_f32le -f f32le '" +
        raw + "'";
    // Everything after this needs the file, so the test stops here if ffmpeg is absent or fails.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The factors are worked out by hand from the items: volume 50 gives 0.5 on both sides, and
    // balance 50 halves the left again to 0.25. The script takes the path from its standard input,
    // leaves the result beside the raw file and prints the number of stereo samples.
    const std::string script = R"(
import sys, numpy as np
path = sys.stdin.read().strip()
s = np.fromfile(path, dtype='<f4').reshape(-1, 2)
out = np.empty_like(s)
out[:, 0] = s[:, 0] * np.float32(0.25)
out[:, 1] = s[:, 1] * np.float32(0.5)
out.astype('<f4').tofile(path + '.expected')
print(len(s))
)";
    const std::uint32_t count = std::stoul(TestSupport::runPython(script, raw));
    ASSERT_EQ(count, 48000u);

    // Left and right alternate in the file, hence two floats for each sample and four bytes for
    // each float.
    std::vector<float> interleaved(count * 2);
    std::ifstream(raw, std::ios::binary).read(reinterpret_cast<char*>(interleaved.data()), interleaved.size() * 4);
    std::vector<float> expected(count * 2);
    std::ifstream(raw + ".expected", std::ios::binary)
        .read(reinterpret_cast<char*>(expected.data()), expected.size() * 4);
    Media::AudioBuffer source;
    source.allocate(count, 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Media::AudioBuffer keeps its channels apart, so sample i is taken from places 2i and 2i
        // + 1 of the file's data.
        source.getChannelData(0)[i] = interleaved[2 * i];
        source.getChannelData(1)[i] = interleaved[2 * i + 1];
    }
    // The target starts silent, so after the mix it holds nothing but the scaled source.
    Media::AudioBuffer target = filled(count, 2, 0, 0);
    Effect::AudioOutput output;
    Context context;
    set(output.volume, "50");
    set(output.balance, "50");
    output.outputAudio(context.render, target, &source);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The tolerance leaves room for the last bits of float rounding. ASSERT rather than EXPECT
        // ends the test at the first difference instead of reporting thousands.
        ASSERT_NEAR(target.getChannelData(0)[i], expected[2 * i], 1e-7f) << i;
        ASSERT_NEAR(target.getChannelData(1)[i], expected[2 * i + 1], 1e-7f) << i;
    }
}

// ---- time control ------------------------------------------------------------

// A time control object spanning 100..199 with "位置" linear 0 → 100.
struct TimeFixture {
    // The context built below points at the object beside it, so a fixture must not be copied.
    Effect::TimeControl control;
    Edit::Object object;
    Render::RenderObject render;

    explicit TimeFixture(std::int32_t start = 100, std::int32_t end = 199)
    {
        // This is what sets up the linear position from 0 to 100 that the mapped times depend on.
        control.resetItems();
        object.start = start;
        object.end = end;
        render.object = &object;
    }
    // Maps one frame, counted on the timeline and not from the object's start. prepareVideo()
    // rewrites the frame and time of its argument, so it gets a copy and the fixture's context
    // stays fresh for the next call. The repeat and drop stay set in the control afterwards.
    Render::RenderObject video(std::int32_t frame, const char* repeat, const char* drop)
    {
        set(control.repeat, repeat);
        set(control.drop, drop);
        Render::RenderObject copy = render;
        copy.frame = frame;
        copy.setTime(frame);
        control.prepareVideo(copy);
        return copy;
    }
};

TEST(TimeControl, MapsFramesThroughRepeatAndDrop)
{
    struct Case {
        const char* repeat;
        const char* drop;
        std::int32_t frame;
        double time;
    };
    // The offset from the start is multiplied by the repeat and wraps at the object's 100 frames:
    // frame 151 at repeat 2 gives 51 × 2 = 102, wrapped to 2, so 102. The drop rounds the offset
    // down to a multiple of itself: frame 105 at drop 3 has offset 5, held at 3, so 103.
    const Case cases[] = {
        {"1", "1", 100, 100}, {"1", "1", 150, 150}, {"1", "1", 199, 199}, {"2", "1", 149, 198}, {"2", "1", 150, 100},
        {"2", "1", 151, 102}, {"1", "3", 101, 100}, {"1", "3", 102, 100}, {"1", "3", 103, 103}, {"1", "3", 105, 103},
    };
    TimeFixture fixture;
    for (const Case& c : cases) {
        const Render::RenderObject mapped = fixture.video(c.frame, c.repeat, c.drop);
        EXPECT_DOUBLE_EQ(mapped.time, c.time) << c.repeat << "/" << c.drop << " at " << c.frame;
        EXPECT_EQ(mapped.frame, static_cast<std::int32_t>(c.time));
        EXPECT_EQ(mapped.timeState, 0);
    }
}

TEST(TimeControl, HeldPositionAndOneFrameObjectFreeze)
{
    TimeFixture held;
    // Both ends of the movement are 0, so any frame of the object shows its first one, 100.
    held.control.position.values = {0, 0};
    EXPECT_DOUBLE_EQ(held.video(180, "1", "1").time, 100);

    // Start and end coincide, so there is no span to divide by; the mapping has to settle on frame
    // 50 whatever the repeat and drop.
    TimeFixture single(50, 50);
    for (const char* repeat : {"1", "7"})
        EXPECT_DOUBLE_EQ(single.video(50, repeat, "2").time, 50) << repeat;
}

TEST(TimeControl, AudioIgnoresDropAndGivesTheFirstSample)
{
    TimeFixture fixture;
    set(fixture.control.drop, "3");
    set(fixture.control.repeat, "1");
    Render::RenderObject audio = fixture.render;
    // Offset 2 lies inside a drop of 3: prepareVideo() would hold this frame at 100, whereas the
    // sound must go on to 102.
    audio.frame = 102;
    audio.setTime(102);
    fixture.control.prepareAudio(audio);
    EXPECT_DOUBLE_EQ(audio.time, 102);
    EXPECT_EQ(audio.frame, 102);
    // 48000 Hz at 30000/1001 frames per second.
    EXPECT_EQ(Effect::TimeControl::firstSample(48000, 102, 30000, 1001), 163363);
    // A fractional frame is allowed: 0.5 × 44100 / 30 is exactly 735. In the line above, 102 ×
    // 48000 × 1001 / 30000 is 163363.2, and the fraction is dropped.
    EXPECT_EQ(Effect::TimeControl::firstSample(44100, 0.5, 30, 1), 735);
}

TEST(TimeControl, AudioContextWindowStartsAtTheMappedTime)
{
    TimeFixture fixture;
    set(fixture.control.repeat, "2");
    set(fixture.control.drop, "3");
    Edit::Scene scene(0);
    // The window's start is a sample number, so it depends on the scene's frame rate as well as on
    // the audio rate set below.
    scene.setVideoRate(30000, 1001);
    Render::AudioRenderObject audio;
    // The video and audio contexts share only this base, so the assignment goes through it; it
    // brings over the object and leaves the audio context's own fields alone.
    static_cast<Render::RenderObjectBase&>(audio) = fixture.render;
    audio.scene = &scene;
    audio.frame = 151;
    audio.setTime(151);
    audio.sampleRange.audioRate = 48000;
    fixture.control.prepareAudio(audio);
    // Repeat 2 maps 151 to 102; the drop of 3 does not hold the sound.
    EXPECT_DOUBLE_EQ(audio.time, 102);
    EXPECT_EQ(audio.frame, 102);
    // Counted from the mapped frame 102, not from the 151 that was asked for, and the same number
    // firstSample() gives for these rates.
    EXPECT_EQ(audio.sampleRange.start, 163363);
}

TEST(TimeControl, ResetItemsAndKindBytes)
{
    Effect::TimeControl control;
    // A single stray value is put in first, to show that resetItems() replaces the whole list and
    // does not just add to it.
    control.position.values = {5000};
    control.resetItems();
    EXPECT_EQ(control.position.movement, Effect::findMovement(L"直線移動(時間制御)"));
    // Raw units again: 100000 is a position of 100 in thousandths.
    EXPECT_EQ(control.position.values, (std::vector<std::int32_t>{0, 100000}));
    EXPECT_EQ((std::vector<int>{control.type, control.media, control.objectClass}), (std::vector<int>{4, 3, 5}));
    EXPECT_EQ(control.getLayerRange(), &control.layerRange);
    EXPECT_EQ(std::wstring(control.category), L"オブジェクト制御");
}

} // namespace
