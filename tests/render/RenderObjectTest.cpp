// The render object context: the object chain, the group chain, the chain
// walkers (and how they restore the current object), the base object's
// output and view, and the object task.
#include "render/RenderObject.h"

#include "anchor/AnchorList.h"
#include "render/RenderVideoWorker.h"

#include "render/FakeEffects.h"
#include "support/GpuServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace EffectMedia = Effect::EffectMedia;
namespace EffectType = Effect::EffectType;
using RenderTest::FakeEffect;
using RenderTest::Journal;
using RenderTest::operations;
using RenderTest::place;
using testing::ElementsAre;

std::vector<Edit::Object*> chainOf(const Render::RenderObject& render)
{
    std::vector<Edit::Object*> objects;
    if (render.objectChain)
        for (const auto& object : *render.objectChain)
            objects.push_back(object.get());
    return objects;
}

// Layer 0: an image object (frames 0-99, a boundary at 50) whose chain the
// tests collect at frame 60. Layer 1 stays empty; layer 2 is hidden and holds
// an image object; layer 3 a filter object; layer 4 a filter object whose
// only filter is disabled; layer 5 an audio filter object; layer 6 an image
// object, which ends the chain; layer 7 one more filter object.
struct ChainScene {
    Journal journal;
    Edit::Scene scene{0};
    std::shared_ptr<FakeEffect> input = fake("in", EffectType::Input);
    std::shared_ptr<FakeEffect> output = fake("out", EffectType::Output);
    std::shared_ptr<FakeEffect> ownFilter = fake("own", EffectType::Filter);
    std::shared_ptr<Edit::Object> base = place(scene, 0, 0, 99, {input, output, ownFilter});
    std::shared_ptr<Edit::Object> hidden =
        place(scene, 2, 0, 99, {fake("hiddenIn", EffectType::Input), fake("hiddenOut", EffectType::Output)});
    std::shared_ptr<FakeEffect> filter3 = fake("f3", EffectType::Filter);
    std::shared_ptr<FakeEffect> filter3b = fake("f3b", EffectType::Filter, EffectMedia::Audio);
    std::shared_ptr<Edit::Object> filterObject = place(scene, 3, 40, 70, {filter3, filter3b});
    std::shared_ptr<FakeEffect> filter4 = fake("f4", EffectType::Filter);
    std::shared_ptr<Edit::Object> disabledFilterObject = place(scene, 4, 0, 99, {filter4});
    std::shared_ptr<Edit::Object> audioFilterObject =
        place(scene, 5, 0, 99, {fake("f5", EffectType::Filter, EffectMedia::Audio)});
    std::shared_ptr<Edit::Object> stopper =
        place(scene, 6, 0, 99, {fake("stopIn", EffectType::Input), fake("stopOut", EffectType::Output)});
    std::shared_ptr<Edit::Object> beyond = place(scene, 7, 0, 99, {fake("f7", EffectType::Filter)});
    Render::RenderObject render;

    ChainScene()
    {
        base->sectionOffsets = {50};
        filterObject->sectionOffsets = {10};
        filter4->disable = true;
        scene.setLayerHidden(2, true);
        render.scene = &scene;
        render.frame = 60;
        render.time = 60.0;
        render.layerIndex = 0;
        render.setCurrentObject(base.get());
    }

    std::shared_ptr<FakeEffect> fake(std::string tag, std::uint8_t type, std::uint8_t media = EffectMedia::Video)
    {
        return std::make_shared<FakeEffect>(journal, std::move(tag), type, media);
    }
};

TEST(ObjectChain, FiltersJoinPastEmptyAndHiddenLayersUntilAnotherObject)
{
    ChainScene s;
    s.render.collectObjectChain(1);
    // The disabled filter object renders nothing; the audio one is of the
    // other media; the image object on layer 6 ends the chain.
    EXPECT_THAT(chainOf(s.render), ElementsAre(s.base.get(), s.filterObject.get()));

    // For sound the media of a filter object's first filter counts: the
    // video filter object on layer 3 is passed, the audio one joins.
    s.render.collectObjectChain(2);
    EXPECT_THAT(chainOf(s.render), ElementsAre(s.base.get(), s.audioFilterObject.get()));

    // Showing layer 2 puts its image object in the way.
    s.scene.setLayerHidden(2, false);
    s.render.collectObjectChain(1);
    EXPECT_THAT(chainOf(s.render), ElementsAre(s.base.get()));
}

TEST(ObjectChain, WalkersVisitTheirEffectsAndRestoreTheCurrentObject)
{
    ChainScene s;
    s.render.collectObjectChain(1);
    const Effect::SectionPosition before = s.render.sectionPosition;
    ASSERT_EQ(before.sectionIndex, 1);
    Render::RenderObject& render = s.render;

    struct Case {
        const char* name;
        std::function<void()> walk;
        std::vector<std::string> calls;
    };
    Anchor::AnchorList anchors;
    const std::vector<Case> cases = {
        {"time hook: enabled inputs and filters",
         [&] { render.callVideoTimeHook(); },
         {"in.prepare", "own.prepare", "f3.prepare", "f3b.prepare"}},
        // Without an image the first filter's empty answer ends the walk (the
        // object task tests pass real images through the chain).
        {"filters: stop at the first empty result", [&] { render.applyFilters(nullptr, nullptr); }, {"own.filter"}},
        {"control: enabled filters of any media",
         [&] { render.controlFilters(); },
         {"own.control", "f3.control", "f3b.control"}},
        {"anchors without a list: nothing", [&] { render.filterAnchors(4, 2); }, {}},
        {"anchors with a list: enabled video filters",
         [&] {
             render.anchorList = &anchors;
             render.filterAnchors(4, 2);
             render.anchorList = nullptr;
         },
         {"own.anchor 4x2", "f3.anchor 4x2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.journal.clear();
        c.walk();
        EXPECT_EQ(operations(s.journal), c.calls);
        EXPECT_EQ(render.object, s.base.get());
        EXPECT_EQ(render.sectionPosition.sectionIndex, before.sectionIndex);
        EXPECT_EQ(render.sectionPosition.offset, before.offset);
        EXPECT_EQ(render.sectionPosition.sectionLength, before.sectionLength);
    }

    // Each object is current, with its own section position, while its
    // effects are called: the filter object (40-70, boundary at 50) is in its
    // second section at frame 60, the base object in its second.
    s.journal.clear();
    render.controlFilters();
    ASSERT_EQ(s.journal.size(), 3u);
    EXPECT_EQ(s.journal[0].current, s.base.get());
    EXPECT_EQ(s.journal[1].current, s.filterObject.get());
    EXPECT_EQ(s.journal[1].sectionIndex, 1);

    // The object is restored also when an effect throws.
    s.filter3->onCall = [](Render::RenderObject&) { throw std::runtime_error("failing filter"); };
    EXPECT_THROW(render.controlFilters(), std::runtime_error);
    EXPECT_EQ(render.object, s.base.get());
    EXPECT_EQ(render.sectionPosition.sectionIndex, before.sectionIndex);
}

TEST(ObjectChain, DrawOutputAndViewGoThroughTheBaseObjectsOutput)
{
    ChainScene s;
    s.render.collectObjectChain(1);
    s.output->view.positionX = 12.5f;
    // A filter object current (as while its filter runs): the base object's
    // output answers, called with the base object current, then restored.
    s.render.setCurrentObject(s.filterObject.get());
    const Effect::OutputView view = s.render.getOutputView();
    EXPECT_EQ(view.positionX, 12.5f);
    ASSERT_EQ(s.journal.size(), 1u);
    EXPECT_EQ(s.journal[0].what, "out.view");
    EXPECT_EQ(s.journal[0].current, s.base.get());
    EXPECT_EQ(s.render.object, s.filterObject.get());

    // No frame buffer, no image and no vertex list: nothing drawn.
    s.journal.clear();
    s.render.drawOutput(nullptr);
    s.render.updateAnchor(2, 2); // no anchor list
    EXPECT_TRUE(s.journal.empty());
}

TEST(ObjectChain, StartAfterSkipsEverythingUpToAndIncludingTheEffect)
{
    ChainScene s;
    s.render.collectObjectChain(1);
    s.render.applyFilters(nullptr, s.ownFilter.get());
    // No image: the walk stops at the first filter that is called.
    EXPECT_THAT(operations(s.journal), ElementsAre("f3.filter"));
}

// Groups on layers 2, 5 and 8, each enclosing the next; the innermost has
// only its control.
TEST(GroupChain, OnlyGroupsWithFiltersJoinButEnclosingGroupsAreStillVisited)
{
    Journal journal;
    Edit::Scene scene{0};
    auto filter = [&](const char* tag) { return std::make_shared<FakeEffect>(journal, tag, EffectType::Filter); };
    // Layer 2 encloses layer 5, which encloses layer 8; layer 8 has only its
    // control and its enclosing layer points back down at 9 (ignored: only
    // layers above are followed).
    auto outer = place(scene, 2, 0, 99, {std::make_shared<RenderTest::FakeGroupControl>(9), filter("outer")});
    auto middle = place(scene, 5, 0, 99, {std::make_shared<RenderTest::FakeGroupControl>(2), filter("middle")});
    auto inner = place(scene, 8, 0, 99, {std::make_shared<RenderTest::FakeGroupControl>(5)});

    Render::RenderObject render;
    render.scene = &scene;
    render.frame = 10;
    render.groupObject = inner;
    render.collectGroupChain();
    EXPECT_THAT(chainOf(render), ElementsAre(middle.get(), outer.get()));

    // A hidden enclosing layer ends the walk there.
    scene.setLayerHidden(5, true);
    render.objectChain.reset();
    render.collectGroupChain();
    EXPECT_TRUE(chainOf(render).empty());
    scene.setLayerHidden(5, false);

    // So does an enclosing object that is no group control.
    middle->effects.front()->name = L"カメラ制御";
    render.objectChain.reset();
    render.collectGroupChain();
    EXPECT_TRUE(chainOf(render).empty());
}

// ---- the object task, with real images on the GPU ----

class ObjectTask : public TestSupport::GpuTest {
protected:
    void SetUp() override
    {
        GpuTest::SetUp();
        frame = makeFrame(4, 4, filled(16, {0, 0, 0, 0}));
        input->onInput = [this](Render::RenderObject&) { return makeImage(3, 2); };
        render.scene = &scene;
        render.frame = 5;
        render.time = 5.0;
        render.setCurrentObject(base.get());
        render.collectObjectChain(1);
        render.frameBuffer = frame.get();
        render.anchorList = &anchors;
        render.videoWorker = &worker;
        worker.lastObjectImage = makeImage(1, 1);
        previous = worker.lastObjectImage.get();
    }

    static std::unique_ptr<Media::ResourceBuffer> makeImage(std::uint32_t width, std::uint32_t height)
    {
        return std::make_unique<Media::ResourceBuffer>(width, height);
    }

    Journal journal;
    Edit::Scene scene{0};
    std::shared_ptr<FakeEffect> input = std::make_shared<FakeEffect>(journal, "in", EffectType::Input);
    std::shared_ptr<FakeEffect> output = std::make_shared<FakeEffect>(journal, "out", EffectType::Output);
    std::shared_ptr<FakeEffect> filter = std::make_shared<FakeEffect>(journal, "f", EffectType::Filter);
    std::shared_ptr<FakeEffect> colour =
        std::make_shared<FakeEffect>(journal, "colour", EffectType::Filter, EffectMedia::Video, L"拡張色設定");
    std::shared_ptr<Edit::Object> base = place(scene, 0, 0, 9, {input, output});
    std::shared_ptr<Edit::Object> filterObject = place(scene, 1, 0, 9, {filter});
    std::unique_ptr<Media::RenderBuffer> frame;
    Anchor::AnchorList anchors;
    Render::RenderVideoWorker worker;
    Render::RenderObject render;
    Media::ResourceBuffer* previous = nullptr;
};

TEST_F(ObjectTask, DrawsTheFilteredImageAddsAnchorsAndKeepsTheImage)
{
    Media::ResourceBuffer* filtered = nullptr;
    filter->onFilter = [&](std::unique_ptr<Media::ResourceBuffer>) {
        auto image = makeImage(5, 7);
        filtered = image.get();
        return image;
    };
    render.renderObject();
    EXPECT_THAT(operations(journal),
                ElementsAre("in.input", "f.filter", "out.output", "f.anchor 5x7", "out.anchor 5x7"));
    EXPECT_EQ(output->drawnImage, filtered);
    EXPECT_EQ(worker.lastObjectImage.get(), filtered);
    EXPECT_FALSE(render.colorConversion);

    // Pixel-aligned: the filters add no anchors, the output still does.
    journal.clear();
    render.pixelAligned = 1;
    render.renderObject();
    EXPECT_THAT(operations(journal), ElementsAre("in.input", "f.filter", "out.output", "out.anchor 5x7"));
}

TEST_F(ObjectTask, AnInputWithoutImageDrawsNothingAndKeepsTheLastImage)
{
    input->onInput = [](Render::RenderObject&) { return nullptr; };
    render.renderObject();
    EXPECT_THAT(operations(journal), ElementsAre("in.input"));
    EXPECT_EQ(worker.lastObjectImage.get(), previous);
}

TEST_F(ObjectTask, AFilterReturningNothingSkipsTheOutputAndTheAnchors)
{
    auto later = std::make_shared<FakeEffect>(journal, "later", EffectType::Filter);
    filterObject->effects.push_back(later);
    filter->onFilter = [](std::unique_ptr<Media::ResourceBuffer>) { return nullptr; };
    render.renderObject();
    EXPECT_THAT(operations(journal), ElementsAre("in.input", "f.filter"));
    // The last image was given up once the input had delivered.
    EXPECT_EQ(worker.lastObjectImage, nullptr);
}

TEST_F(ObjectTask, AnEnabledExtendedColourFilterInTheChainSetsTheFlag)
{
    filterObject->effects.push_back(colour);
    bool flagAtInput = false;
    input->onCall = [&](Render::RenderObject& object) { flagAtInput = object.colorConversion; };
    colour->disable = true;
    render.renderObject();
    EXPECT_FALSE(flagAtInput);
    colour->disable = false;
    render.renderObject();
    EXPECT_TRUE(flagAtInput);
}

TEST_F(ObjectTask, AClippingObjectLosesItsCameraObject)
{
    auto camera = std::make_shared<Edit::Object>();
    render.cameraObject = camera;
    bool cameraAtInput = true;
    input->onCall = [&](Render::RenderObject& object) { cameraAtInput = object.cameraObject != nullptr; };
    render.renderObject();
    EXPECT_TRUE(cameraAtInput);
    base->clipping = 1;
    render.renderObject();
    EXPECT_FALSE(cameraAtInput);
    EXPECT_EQ(render.cameraObject, nullptr);
}

} // namespace
