/*
 * Exercises the scene model: layer slots and their object lists, lookups by frame, default names,
 * the project's scene list, object groups and serials. An object's position is kept twice, in its
 * own layerIndex and in the list of a slot, and the two may disagree until rebuildLayers brings
 * them together. Most layer tests therefore create or move objects first, rebuild, and only then
 * read the lists. A layerIndex of -1 marks an object as off the timeline, even while a slot or a
 * group still holds it.
 */
#include "ModelTestEffects.h"
#include "edit/EditService.h"
#include "edit/Project.h"
#include "edit/Scene.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <latch>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Edit::Scene;

// The start frames of a layer's objects, in list order.
std::vector<std::int32_t> startsOf(const Scene& scene, std::int32_t layer)
{
    std::vector<std::int32_t> starts;
    // An index outside the scene reads the shared empty layer, so the result is then an empty
    // vector, not an error.
    for (const auto& object : scene.getLayer(layer).objects)
        starts.push_back(object->start);
    return starts;
}

// One object per layer 0..last, each starting at 100 x its layer.
void fillLayers(Scene& scene, std::int32_t last)
{
    for (std::int32_t layer = 0; layer <= last; ++layer)
        scene.createObject(layer, layer * 100, layer * 100 + 10);
    // Callers read lists, ranges and last-used values straight after this helper, so the rebuild
    // belongs here.
    scene.rebuildLayers();
}

TEST(EditSceneLayers, OutsideIndicesGiveTheSharedEmptyLayerWithoutGrowing)
{
    Scene scene(1);
    fillLayers(scene, 2);
    // Slots 0 to 2 exist, so 3 is the first index past the end.
    for (const std::int32_t index : {-1, 3, 1000}) {
        const Edit::SceneLayer& layer = scene.getLayer(index);
        // Comparing addresses shows that one shared instance is returned, not a new empty layer
        // per call.
        EXPECT_EQ(&layer, &Edit::SceneLayer::getEmpty()) << index;
        EXPECT_TRUE(layer.objects.empty());
        EXPECT_EQ(layer.layer->index, -1);
        EXPECT_EQ(layer.layer->hide, 0);
        EXPECT_FALSE(scene.getObjectAt(index, 5));
    }
    EXPECT_EQ(scene.getLayers().size(), 3u);
}

TEST(EditSceneLayers, DeleteLayerMovesTheLayersBelowUpAndLeavesAFreshLastLayer)
{
    Scene scene(1);
    fillLayers(scene, 5);
    scene.getLayerSlot(2).layer->name = L"two";
    scene.getLayerSlot(3).layer->name = L"three";
    // Both pointers are copied before the deletion, because afterwards slot 2 holds the object and
    // setting that came from slot 3.
    const auto deleted = scene.getLayer(2).objects.front();
    const auto oldSetting = scene.getLayer(2).layer;

    const auto fresh = scene.deleteLayer(2);
    EXPECT_EQ(deleted->layerIndex, -1);
    EXPECT_EQ(oldSetting->index, -1);
    // The starts were 0, 100, 200, 300, 400 and 500; with 200 gone, 300 now sits in slot 2, 400 in
    // 3 and 500 in 4.
    EXPECT_EQ(startsOf(scene, 2), std::vector<std::int32_t>{300});
    EXPECT_EQ(startsOf(scene, 3), std::vector<std::int32_t>{400});
    EXPECT_EQ(startsOf(scene, 4), std::vector<std::int32_t>{500});
    EXPECT_TRUE(scene.getLayer(5).objects.empty());
    // The returned setting is the one of the new last slot, so index 5 stays usable after the
    // deletion.
    EXPECT_EQ(scene.getLayer(5).layer, fresh);
    EXPECT_EQ(fresh->index, 5);
    EXPECT_TRUE(fresh->name.empty());
    // The name travels with the setting, while the setting's index is renumbered to its new slot.
    EXPECT_EQ(scene.getLayer(2).layer->name, L"three");
    EXPECT_EQ(scene.getLayer(2).layer->index, 2);
    // Objects follow their slot.
    for (std::int32_t layer = 0; layer <= 4; ++layer)
        EXPECT_EQ(scene.getLayer(layer).objects.front()->layerIndex, layer);
}

TEST(EditSceneLayers, InsertLayerAtTopShiftsEveryUsedLayerDown)
{
    Scene scene(1);
    fillLayers(scene, 3);
    // With a null setting the scene makes one itself and returns the pointer held in the slot.
    auto& inserted = scene.insertLayer(0, nullptr);
    EXPECT_TRUE(scene.getLayer(0).objects.empty());
    EXPECT_EQ(inserted, scene.getLayer(0).layer);
    EXPECT_EQ(inserted->index, 0);
    // The object made on layer n - 1 is now on layer n, so layer 4 must have been added for the
    // one starting at 300.
    for (std::int32_t layer = 1; layer <= 4; ++layer) {
        EXPECT_EQ(startsOf(scene, layer), std::vector<std::int32_t>{(layer - 1) * 100}) << layer;
        EXPECT_EQ(scene.getLayer(layer).objects.front()->layerIndex, layer);
        EXPECT_EQ(scene.getLayer(layer).layer->index, layer);
    }
}

TEST(EditSceneLayers, MoveLayerRefusesSameOrOutsideIndices)
{
    Scene scene(1);
    fillLayers(scene, 2);
    EXPECT_FALSE(scene.moveLayer(1, 1));
    EXPECT_FALSE(scene.moveLayer(-1, 1));
    // The target has to be an existing slot: with slots 0 to 2, moving to 3 is refused and not
    // clamped.
    EXPECT_FALSE(scene.moveLayer(0, 3));
    EXPECT_TRUE(scene.moveLayer(0, 2));
    // The starts 0, 100, 200 become 100, 200, 0: the moved layer lands exactly on the target index
    // and the others close the gap.
    EXPECT_EQ(startsOf(scene, 2), std::vector<std::int32_t>{0});
    EXPECT_EQ(startsOf(scene, 0), std::vector<std::int32_t>{100});
}

TEST(EditSceneLayers, MovedObjectIsInBothSlotsUntilTheRebuild)
{
    Scene scene(1);
    auto a = scene.createObject(0, 50, 60);
    scene.createObject(1, 0, 10);
    scene.createObject(1, 100, 110);
    scene.rebuildLayers();

    // The object is added to the new slot at once, but its old entry stays, hence one object in
    // slot 0 and three in slot 1.
    scene.setObjectLayer(a, 1);
    EXPECT_EQ(scene.getLayer(0).objects.size(), 1u);
    EXPECT_EQ(scene.getLayer(1).objects.size(), 3u);
    scene.rebuildLayers();
    EXPECT_TRUE(scene.getLayer(0).objects.empty());
    // The rebuild drops the stale entry and orders by start frame, so 50 goes between 0 and 100
    // although it was added last.
    EXPECT_EQ(startsOf(scene, 1), (std::vector<std::int32_t>{0, 50, 100}));
    EXPECT_EQ(scene.getLastUsedLayer(), 1);
    EXPECT_EQ(scene.getLastEndFrame(), 110);
}

TEST(EditSceneLayers, PuttingADeletedObjectBackBeforeTheRebuildListsItOnce)
{
    Scene scene(1);
    auto a = scene.createObject(0, 0, 10);
    scene.rebuildLayers();
    // Only the index is cleared; slot 0 still lists the object, so putting it back must not leave
    // a second entry.
    a->layerIndex = -1;
    scene.setObjectLayer(a, 0);
    scene.rebuildLayers();
    EXPECT_EQ(scene.getLayer(0).objects.size(), 1u);
}

TEST(EditSceneLayers, LayerIndicesOutsideTheBoundAreRefused)
{
    ModelTest::QuietLog quiet;
    Scene scene(1);
    // Covers both sides of the range, including the first index past the bound and one far too
    // large to make slots for.
    for (const std::int32_t layer : {-1, -5, Edit::kMaxLayerIndex + 1, 2000000000}) {
        EXPECT_THROW(scene.createObject(layer, 0, 10), std::runtime_error) << layer;
        EXPECT_THROW(scene.setObjectLayer(std::make_shared<Edit::Object>(), layer), std::runtime_error);
        // These two calls ignore a bad index silently, where the two above throw.
        scene.setLayerHidden(layer, true);
        scene.addLayerSlot(layer);
    }
    // The refused calls must not have grown the scene beyond the single slot it starts with.
    EXPECT_EQ(scene.getLayers().size(), 1u);
    EXPECT_TRUE(Edit::SceneLayer::getEmpty().objects.empty());
    EXPECT_NO_THROW(scene.createObject(Edit::kMaxLayerIndex, 0, 10));
    // Slots have no gaps: using the highest index creates every one below it, and index 0 adds one
    // to the count.
    EXPECT_EQ(scene.getLayers().size(), static_cast<std::size_t>(Edit::kMaxLayerIndex) + 1);
}

TEST(EditSceneLookups, NearestObjectAndObjectAt)
{
    Scene scene(1);
    scene.createObject(0, 14, 30);
    // Created after the object at 14 but listed before it once rebuilt, which the tie further down
    // relies on.
    scene.createObject(0, 0, 12);
    scene.rebuildLayers();
    const auto& layer = scene.getLayer(0);
    // Middle 15: distance 3 to the first, 1 to the second.
    ASSERT_TRUE(layer.findNearestObject(10, 20));
    EXPECT_EQ(layer.findNearestObject(10, 20)->start, 14);
    // Middle 13 is one frame from both: the first one wins.
    ASSERT_TRUE(layer.findNearestObject(10, 16));
    EXPECT_EQ(layer.findNearestObject(10, 16)->start, 0);
    // Only objects that reach from and start by to count.
    EXPECT_FALSE(layer.findNearestObject(13, 13));
    EXPECT_FALSE(layer.findNearestObject(40, 50));
    // The end frame belongs to the object: 12 still hits the one spanning 0 to 12, while 13 falls
    // in the gap before 14.
    EXPECT_EQ(layer.getObjectAt(12)->start, 0);
    EXPECT_FALSE(layer.getObjectAt(13));
    EXPECT_EQ(layer.getObjectAt(14)->start, 14);
}

TEST(EditSceneLookups, ActiveObjectByMediaKind)
{
    ModelTest::TestRegistry test;
    Scene scene(1);
    auto video = scene.createObjectByEffect(ModelTest::kVideoInput, 0, 0, 10);
    auto audio = scene.createObjectByEffect(ModelTest::kAudioInput, 1, 0, 10);
    auto filter = scene.createObjectByEffect(ModelTest::kBothFilter, 2, 0, 10);
    scene.rebuildLayers();
    struct Case {
        std::int32_t layer, media;
        bool found;
    };
    // Each row is layer, media, found. The video input answers to 1 but not 2, the audio input to
    // 2 but not 1, and the filter to both; both inputs answer to 3.
    const Case cases[] = {{0, 0, true},  {0, 1, true}, {0, 2, false}, {0, 3, true}, {0, 4, false}, {1, 2, true},
                          {1, 1, false}, {1, 3, true}, {2, 1, true},  {2, 2, true}, {2, 4, false}};
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<bool>(scene.findActiveObject(c.layer, 5, c.media)), c.found) << c.layer << " " << c.media;
    // With its first effect disabled the object is not found even for media 0, and no rebuild is
    // needed for that.
    video->effects.front()->disable = true;
    EXPECT_FALSE(scene.findActiveObject(0, 5, 0));
    // Hiding the layer has the same result, although the audio object's own effect is still
    // enabled.
    scene.setLayerHidden(1, true);
    EXPECT_FALSE(scene.findActiveObject(1, 5, 0));
    filter->effects.front()->disable = true;
    EXPECT_FALSE(scene.findActiveObject(2, 5, 0));
}

TEST(EditSceneLookups, ControlRangesReachTheLayersBelow)
{
    ModelTest::TestRegistry test;
    Scene scene(1);
    auto camera = scene.createObjectByEffect(ModelTest::kCameraControl, 1, 10, 20);
    ASSERT_EQ(camera->layerRange, 1);
    auto limited = scene.createObjectByEffect(ModelTest::kCameraControl, 2, 30, 40);
    // The limit counts layers below the control's own: from layer 2 a value of 2 reaches layers 3
    // and 4. It is set before the rebuild, which works out the ranges.
    limited->effects.front()->getLayerRange()->value = 2;
    scene.rebuildLayers();
    EXPECT_EQ(scene.getLayer(1).objectRanges.front().layerCount, Scene::kAllLayersBelow);

    std::vector<std::tuple<std::int32_t, std::int32_t, bool>> seen;
    const auto collect = [&](std::int32_t s, std::int32_t e, bool last) { seen.emplace_back(s, e, last); };
    // Layer 4 is within reach of both controls; the flag passed to the callback is true for the
    // final range only.
    scene.forEachObjectRange(4, 0, 100, collect);
    EXPECT_EQ(seen, (std::vector<std::tuple<std::int32_t, std::int32_t, bool>>{{10, 20, false}, {30, 40, true}}));
    seen.clear();
    // Frames 21 to 29 lie between the ranges 10 to 20 and 30 to 40, so the callback must not run.
    scene.forEachObjectRange(5, 21, 29, collect);
    EXPECT_TRUE(seen.empty());
    // A control does not cover its own layer, and the one on layer 2 does not reach upwards.
    scene.forEachObjectRange(1, 0, 100, collect);
    EXPECT_TRUE(seen.empty());
}

TEST(EditSceneNames, DefaultNamesLayerNamesAndZoom)
{
    EXPECT_EQ(Scene::getDefaultName(0), L"Root");
    EXPECT_EQ(Scene::getDefaultName(3), L"Scene3");
    EXPECT_EQ(Scene(3).getName(), L"Scene3");

    Edit::EditService service;
    auto root = service.getProject().getOrCreateScene(0);
    EXPECT_EQ(service.getLayerName(0), L"Layer1");
    root->getLayerSlot(1).layer->name = L"BG";
    EXPECT_EQ(service.getLayerName(1), L"BG");
    // Default names count from one, so index 0 is Layer1 and the outside index -1 gives Layer0
    // without failing.
    EXPECT_EQ(service.getLayerName(-1), L"Layer0");
    EXPECT_EQ(service.getSceneName(0), L"Root");
    EXPECT_EQ(service.getSceneName(9), L"");

    // This is no clamp to a range: 123 falls back to 10000 although the smaller 75 and the larger
    // 100000 are kept.
    for (const auto& [given, kept] : std::vector<std::pair<std::int32_t, std::int32_t>>{
             {123, 10000}, {75, 75}, {100000, 100000}, {0, 10000}, {-20, 10000}}) {
        root->zoom.set(given);
        EXPECT_EQ(root->zoom.get(), kept) << given;
    }
}

TEST(EditProjectScenes, DisplayOrderFreeIdsAndDeletion)
{
    Edit::Project project;
    auto root = project.getOrCreateScene(0);
    EXPECT_EQ(root->displayOrder, 0);
    auto four = project.getOrCreateScene(2);
    four->displayOrder = 4;
    auto seven = project.getOrCreateScene(7);
    // A new scene goes after the highest display order in use: 4 + 1 = 5.
    EXPECT_EQ(seven->displayOrder, 5);
    EXPECT_EQ(project.getOrCreateScene(7), seven);
    // The lowest unused id is given: with 0, 2 and 7 taken it is 1, and once 1 exists it is 3.
    EXPECT_EQ(project.getFreeSceneId(), 1);
    auto one = project.getOrCreateScene(1);
    EXPECT_EQ(project.getFreeSceneId(), 3);
    // The list follows display order, not id, so scene 1, created last, comes last.
    EXPECT_EQ(project.getSceneList(), (std::vector<std::shared_ptr<Scene>>{root, four, seven, one}));

    // Scene 0 and the current scene both refuse deletion, so 7 is made current before trying.
    project.currentSceneId = 7;
    project.deleteScene(0);
    project.deleteScene(7);
    EXPECT_TRUE(project.getScene(0));
    EXPECT_TRUE(project.getScene(7));
    auto object = four->createObject(0, 0, 10);
    project.deleteScene(2);
    EXPECT_FALSE(project.getScene(2));
    // Deleting a scene also takes its objects off the timeline, which holders of such a pointer
    // can see.
    EXPECT_EQ(object->layerIndex, -1);

    project.path = L"/tmp/a.vop2";
    project.clear();
    EXPECT_EQ(project.getSceneCount(), 0u);
    EXPECT_EQ(project.currentSceneId, 0);
    EXPECT_TRUE(project.path.empty());
}

TEST(EditProjectScenes, SceneIdHashIsFnv1aOverTheLowByteFirst)
{
    // Values computed with Python over the bytes 01 00 00 00 and 78 56 34 12.
    EXPECT_EQ(Edit::SceneIdHash{}(1), 0xfb69b604u);
    // Four different bytes make the result depend on the order in which they are hashed.
    EXPECT_EQ(Edit::SceneIdHash{}(0x12345678), 0xa3649785u);
}

TEST(EditGroups, DestroyedMemberLeavesItsGroup)
{
    Scene scene(1);
    auto group = std::make_shared<Edit::Group>();
    auto a = scene.createObject(0, 0, 10);
    a->joinGroup(group);
    {
        // The group stores plain pointers to its members, so an object has to remove itself on
        // destruction or a dangling one would remain.
        auto loose = std::make_shared<Edit::Object>();
        loose->joinGroup(group);
        EXPECT_EQ(group->getMembers().size(), 2u);
    }
    EXPECT_EQ(group->getMembers().size(), 1u);
    scene.rebuildLayers();
    const auto list = group->getObjectList(scene);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front(), a);
    // Being off the timeline does not end membership: the object list skips the object, but it
    // stays a member until leaveGroup.
    a->layerIndex = -1;
    EXPECT_TRUE(group->getObjectList(scene).empty());
    a->leaveGroup();
    EXPECT_TRUE(group->getMembers().empty());
    EXPECT_FALSE(a->group);
}

TEST(EditIntList, ParsesCommaSeparatedIntegers)
{
    EXPECT_EQ(Edit::parseIntList(L"16,-16"), (std::vector<std::int32_t>{16, -16}));
    // The first part that is no number ends the list.
    EXPECT_EQ(Edit::parseIntList(L" 3 , x, 4,"), (std::vector<std::int32_t>{3}));
    EXPECT_TRUE(Edit::parseIntList(L"").empty());
}

} // namespace

namespace {

TEST(EditGroups, CopiesJoinTheGroupAndLeaveItWhenDestroyed)
{
    auto group = std::make_shared<Edit::Group>();
    Edit::Object original;
    original.joinGroup(group);
    {
        Edit::Object copy(original);
        // A copy is an object of its own: it gets a new serial and is registered in the group
        // under its own address.
        EXPECT_NE(copy.serial, original.serial);
        EXPECT_EQ(group->getMembers().size(), 2u);
        Edit::Object assigned;
        // Assignment has to join the group as well, which makes three members: original, copy and
        // assigned.
        assigned = copy;
        EXPECT_EQ(group->getMembers().size(), 3u);
    }
    EXPECT_EQ(group->getMembers(), std::unordered_set<Edit::Object*>{&original});
}

TEST(EditObjectSerials, StayUniqueWhenObjectsAreMadeOnSeveralThreadsAtOnce)
{
    // Workers make scratch objects of their own, by construction and by copy,
    // all released together so their counters really overlap.
    constexpr int threads = 4;
    constexpr int perThread = 2000;
    // Each worker writes only to its own inner vector, and the outer one is sized beforehand, so
    // no lock is needed.
    std::vector<std::vector<std::uint64_t>> serials(threads);
    std::latch start(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            start.arrive_and_wait();
            Edit::Object made;
            serials[t].push_back(made.serial);
            // Starts at 1 because the constructed object already gave the first of the 2000
            // serials.
            for (int i = 1; i < perThread; ++i) {
                Edit::Object copy(made);
                serials[t].push_back(copy.serial);
            }
        });
    // Joining before the vectors are read makes the workers' writes visible here.
    for (std::thread& worker : workers)
        worker.join();
    std::set<std::uint64_t> distinct;
    for (const auto& own : serials)
        distinct.insert(own.begin(), own.end());
    // The set drops duplicates, so all 4 x 2000 = 8000 serials remain only if none was given
    // twice.
    EXPECT_EQ(distinct.size(), std::size_t{threads * perThread});
    EXPECT_EQ(distinct.count(0), 0u);
}

} // namespace

namespace {

TEST(EditSceneLayers, DeletingAnEmptyLayerBelowTheLastUsedOneMovesNothing)
{
    Scene scene(1);
    fillLayers(scene, 2);
    // Slots now run from 0 to 6 with objects on 0 to 2 only, so layer 5 is empty and 7 is the
    // first index outside.
    scene.addLayerSlot(6);
    scene.deleteLayer(5);
    for (std::int32_t layer = 0; layer <= 2; ++layer)
        EXPECT_EQ(startsOf(scene, layer), std::vector<std::int32_t>{layer * 100}) << layer;
    EXPECT_EQ(scene.deleteLayer(-1), nullptr);
    EXPECT_EQ(scene.deleteLayer(7), nullptr);
}

TEST(EditSceneLayers, MovingLayersLeavesDeletedObjectsOffTheTimeline)
{
    Scene scene(1);
    fillLayers(scene, 2);
    const auto deleted = scene.getLayer(0).objects.front();
    deleted->layerIndex = -1;
    // Moving renumbers the objects of the shifted slots, but must skip those at -1, or a deleted
    // object would return to the timeline.
    ASSERT_TRUE(scene.moveLayer(0, 2));
    EXPECT_EQ(deleted->layerIndex, -1);
    // The index was written directly above, so the slot, now at 2 after the move, is marked by
    // hand before the rebuild that drops the object.
    scene.getLayerSlot(2).removeNeeded = 1;
    scene.rebuildLayers();
    EXPECT_TRUE(scene.getLayer(2).objects.empty());
    // The objects of layers 1 and 2 moved up to 0 and 1, and the emptied slot 2 no longer counts
    // as used.
    EXPECT_EQ(scene.getLastUsedLayer(), 1);
}

TEST(EditSceneLayers, InsertLayerTakesTheGivenSetting)
{
    Scene scene(1);
    fillLayers(scene, 1);
    auto setting = std::make_shared<Edit::Layer>(1);
    setting->name = L"kept";
    // The given setting itself goes into the slot, not a copy, so holders of the pointer keep
    // referring to the live layer.
    EXPECT_EQ(scene.insertLayer(1, setting), setting);
    EXPECT_EQ(scene.getLayer(1).layer->name, L"kept");
    EXPECT_EQ(startsOf(scene, 2), std::vector<std::int32_t>{100});
}

TEST(EditSceneLayers, ClearTakesEveryObjectOffAndLeavesOneSlot)
{
    Scene scene(1);
    fillLayers(scene, 3);
    // Holding the pointer keeps the object alive through clear, so its index can still be checked.
    const auto object = scene.getLayer(3).objects.front();
    scene.clear();
    EXPECT_EQ(object->layerIndex, -1);
    EXPECT_EQ(scene.getLayers().size(), 1u);
    EXPECT_EQ(scene.getLastEndFrame(), 0);
    EXPECT_EQ(scene.getLastUsedLayer(), 0);
}

} // namespace
