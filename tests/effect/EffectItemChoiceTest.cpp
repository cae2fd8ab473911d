// Choice items: the shared list's name index, select texts and legacy
// numbers, figure and combo-file texts, the mask item's sources, its scene
// lookup by name, its time over a scene and its named image buffers.
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemComboFile.h"
#include "effect/EffectItemSelect.h"
#include "effect/FigureSet.h"
#include "effect/ImageSource.h"
#include "media/ImageBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"
#include "render/ResourceCache.h"
#include "support/ThrownText.h"

#include <gtest/gtest.h>

namespace {

using Items = Effect::EffectItem::ItemList;
using SharedList = Effect::EffectItemSelect::SharedList;

// Values run from 0 in array order, so 1 is 加算 and 3 is 乗算. The array is indexed without a check,
// so count must stay between 0 and 6.
SharedList makeList(int count)
{
    static const wchar_t* const names[] = {L"通常", L"加算", L"減算", L"乗算", L"スクリーン", L"オーバーレイ"};
    SharedList list;
    for (int i = 0; i < count; ++i)
        list.insert(i, names[i]);
    return list;
}

TEST(EffectItemSelectList, NameUnderTwoValuesKeepsTheFirstIndexedValue)
{
    SharedList list;
    // 5 goes in before 2 under the same name. The name then leads to 5, while value 2 still has
    // its own entry, as firstValue shows below.
    list.addItem(5, L"同じ");
    list.addItem(2, L"同じ");
    EXPECT_EQ(list.getValue(L"同じ"), 5);
    // A value already present keeps its name.
    list.addItem(5, L"別");
    EXPECT_STREQ(list.getName(5), L"同じ");
    // The refused name must not stay in the index either, or 別 would lead to a value that is
    // called something else.
    EXPECT_FALSE(list.contains(L"別"));
    // Both directions of lookup throw for a missing key instead of returning a default, so a
    // caller that must not fail has to allow for it.
    EXPECT_THROW(list.getValue(L"無い"), std::out_of_range);
    EXPECT_THROW(list.getName(9), std::out_of_range);
    // The answer is 2 although 5 was added first, so firstValue does not go by the order of
    // adding.
    EXPECT_EQ(list.firstValue(), 2);
}

TEST(EffectItemSelect, WritesTheNameOfItsValueAndIgnoresUnknownNames)
{
    SharedList list = makeList(6);
    Items items;
    // The third argument is a value of the list, not a text: 3 stands for 乗算 in makeList.
    Effect::EffectItemSelect select(items, L"合成モード", 3, list);
    EXPECT_EQ(select.kind, 8);
    EXPECT_EQ(select.toString(), "乗算");
    select.fromString("知らない");
    EXPECT_EQ(select.value, 3);
    select.fromString("加算");
    EXPECT_EQ(select.value, 1);
    // A value the list lacks saves as empty text, which reads back as no
    // change, so one item cannot fail a whole project save.
    select.value = 42;
    EXPECT_EQ(select.toString(), "");
    select.fromString(select.toString());
    EXPECT_EQ(select.value, 42);
}

TEST(EffectItemSelect, LegacyValuesAreShortNumbersOrNames)
{
    struct Case {
        const char* text;
        int listSize;
        int expected;
    };
    // The item starts at 3 in each case, so an expected 3 means that the text changed nothing. The
    // length of the text matters: "12" is short enough to count as a number and falls back to the
    // first value, while "100" is not and is treated as an unknown name.
    for (const Case& c : {Case{"12", 6, 0},   // two characters, not in the list: the first value
                          Case{"4", 6, 4},    // a number in the list
                          Case{"100", 6, 3},  // three characters: looked up as a name, none: unchanged
                          Case{"加算", 6, 1}, // a name
                          Case{"x", 6, 3}}) { // a short text that is no number: fromString
        // The cases share one EXPECT line, so the trace tells which text failed.
        SCOPED_TRACE(c.text);
        SharedList list = makeList(c.listSize);
        Items items;
        Effect::EffectItemSelect select(items, L"s", 3, list);
        select.fromSkoKeyValue(c.text, L"s", L"e", false);
        EXPECT_EQ(select.value, c.expected);
    }
}

TEST(EffectItemSelect, SharedOwnerKeepsTheListAliveForClones)
{
    auto list = std::make_shared<SharedList>();
    list->addItem(0, L"a");
    list->addItem(1, L"b");
    Items items;
    std::unique_ptr<Effect::EffectItem> copy;
    {
        // The inner block destroys the original item. After the reset below, the clone is the only
        // one left that can keep the list alive, and its toString still has to read a name from
        // it.
        Effect::EffectItemSelect select(items, L"s", 1, list);
        copy = select.clone();
    }
    list.reset();
    EXPECT_EQ(copy->toString(), "b");
}

TEST(EffectItemFontSelect, ListIsNumberedInTheGivenOrderWithTheDefaultFamily)
{
    // The list is built before the items, because their constructors look the font up in it. A
    // null name picks the default family, here at position 1 of 0 to 2, and a name that is not in
    // the list throws.
    Effect::EffectItemFontSelect::buildFontList({L"Alpha", L"Noto Sans CJK JP", L"Zeta"}, L"Noto Sans CJK JP");
    Items items;
    Effect::EffectItemFontSelect byDefault(items, L"フォント", nullptr);
    EXPECT_EQ(byDefault.kind, 16);
    EXPECT_EQ(byDefault.value, 1);
    Effect::EffectItemFontSelect named(items, L"フォント", L"Zeta");
    EXPECT_EQ(named.toString(), "Zeta");
    EXPECT_THROW(Effect::EffectItemFontSelect(items, L"フォント", L"Missing"), std::out_of_range);
}

// A figure set with three figures that draws nothing.
class FakeFigures : public Effect::FigureSet {
public:
    FakeFigures()
    {
        list.addItem(0, L"背景");
        list.addItem(1, L"円");
        list.addItem(2, L"四角形");
    }
    // Hands out the member itself, so a test that empties the list changes what existing items
    // find at their next lookup.
    SharedList& getNameList() override { return list; }
    std::unique_ptr<Media::ResourceBuffer> createImage(std::int32_t figure, Media::Direct3DService*, std::int32_t width,
                                                       std::int32_t height, const Media::ColorF& color, float lineWidth,
                                                       bool) override
    {
        // The result is null whatever is asked, so the recorded call is the only proof that an
        // item wanted a figure. The last, unnamed argument is not recorded.
        calls.push_back({figure, width, height, color, lineWidth});
        return nullptr;
    }
    struct Call {
        std::int32_t figure, width, height;
        Media::ColorF color;
        float lineWidth;
    };
    std::vector<Call> calls;
    SharedList list;
};

class FigureItems : public ::testing::Test {
protected:
    void SetUp() override { Effect::FigureSet::install(&figures); }
    // The installed pointer leads to a member of this fixture. It is cleared before the fixture
    // goes away, or later code would reach a destroyed object.
    void TearDown() override { Effect::FigureSet::install(nullptr); }
    FakeFigures figures;
};

TEST_F(FigureItems, FigureTakesNamesOrFileNamesWithADot)
{
    Items items;
    Effect::EffectItemFigureSelect figure(items, L"図形", L"四角形");
    EXPECT_EQ(figure.kind, 13);
    EXPECT_EQ(figure.index, 2);
    // A dot marks the text as a file name: index becomes -1 and path takes the text. "word" below
    // has no dot and is not in the list, so it changes neither.
    figure.fromString("circle.svg");
    EXPECT_EQ(figure.index, -1);
    EXPECT_EQ(figure.path, L"circle.svg");
    EXPECT_EQ(figure.toString(), "circle.svg");
    figure.fromString("word");
    EXPECT_EQ(figure.path, L"circle.svg");
    // A figure name clears the path again, so that just one of the two sources is set.
    figure.fromString("円");
    EXPECT_EQ(figure.index, 1);
    EXPECT_TRUE(figure.path.empty());
    // An empty path is ignored and does not deselect the figure.
    figure.setFilePath(L"");
    EXPECT_EQ(figure.index, 1);
    figure.setFilePath(L"/a/b/star.svg");
    EXPECT_EQ(figure.getDisplayName(), L"star.svg");
    EXPECT_THROW(Effect::EffectItemFigureSelect(items, L"図形", L"無い"), std::out_of_range);
    // A short number that the list lacks gives the list's first value: 7 is not among 0 to 2, so
    // index becomes 0. The path star.svg is dropped with it.
    figure.fromSkoKeyValue("7", L"図形", L"e", false);
    EXPECT_EQ(figure.index, 0);
    EXPECT_TRUE(figure.path.empty());
}

TEST_F(FigureItems, AnIndexTheFigureListLacksSavesAsEmptyText)
{
    Items items;
    Effect::EffectItemFigureSelect figure(items, L"図形", L"四角形");
    Effect::EffectItemMaskSelect mask(items, L"マスク");
    // The figure set was emptied after the items took their indices.
    figures.list.names.clear();
    // The list has two containers, one for each direction of lookup, and both are emptied so that
    // neither finds a leftover entry.
    figures.list.values.clear();
    EXPECT_EQ(figure.toString(), "");
    EXPECT_EQ(mask.toString(), "");
    figure.fromString("");
    EXPECT_EQ(figure.index, 2) << "reading the empty text back changes nothing";
}

TEST_F(FigureItems, MaskWithAFigureDrawsItFilledInWhite)
{
    Items items;
    // No figure is named here, and the mask starts with index 1, which is 円 in the fake set.
    Effect::EffectItemMaskSelect mask(items, L"マスク");
    EXPECT_EQ(mask.kind, 15);
    EXPECT_EQ(mask.toString(), "円");
    Render::RenderObject object;
    // The null comes from the fake createImage. The checks on the recorded call below show that
    // the mask did ask for its figure at the given size.
    EXPECT_EQ(mask.getMaskBuffer(object, 8, 4), nullptr);
    ASSERT_EQ(figures.calls.size(), 1u);
    EXPECT_EQ(figures.calls[0].figure, 1);
    EXPECT_EQ(figures.calls[0].width, 8);
    EXPECT_EQ(figures.calls[0].height, 4);
    EXPECT_EQ(figures.calls[0].color, (Media::ColorF{1, 1, 1, 1}));
    // The line width is far larger than the 8 by 4 image, so the outline leaves no hole and the
    // figure comes out filled.
    EXPECT_EQ(figures.calls[0].lineWidth, 65536.0f);
}

TEST_F(FigureItems, MaskSelectionKeepsItsSourceOnAnEmptyPathComparesAllThreeAndClonesTheLengthLink)
{
    Items items;
    Effect::EffectItemMaskSelect mask(items, L"マスク");
    Effect::EffectItemCheck fit(items, L"シーンの長さを合わせる", false);
    mask.fitSceneLength = &fit;
    // An empty path keeps the figure, and a scene.
    mask.setFilePath(L"");
    EXPECT_EQ(mask.index, 1);
    EXPECT_TRUE(mask.path.empty());
    // The fields are written directly, because setScene looks the id up in a project and this
    // fixture sets none up.
    mask.index = -1;
    mask.scene = 3;
    mask.setFilePath(L"");
    EXPECT_EQ(mask.scene, 3);
    // A path replaces both.
    mask.setFilePath(L"mask.png");
    EXPECT_EQ(mask.index, -1);
    EXPECT_EQ(mask.scene, -1);
    EXPECT_EQ(mask.path, L"mask.png");

    Effect::EffectItemMaskSelect first(items, L"マスク");
    Effect::EffectItemMaskSelect second(items, L"マスク");
    EXPECT_TRUE(first.isEqual(second));
    second.scene = 2;
    EXPECT_FALSE(first.isEqual(second)) << "same figure, another scene";
    // The scene is put back first, so that the path alone makes the two masks differ.
    second.scene = first.scene;
    second.path = L"other.png";
    EXPECT_FALSE(first.isEqual(second));

    const std::unique_ptr<Effect::EffectItem> copy = mask.clone();
    const auto& cloned = copy->to<Effect::EffectItemMaskSelect>();
    // The clone holds the address of the same check item, not a copy of it, so that check item
    // must still exist when the clone reads it.
    EXPECT_EQ(cloned.fitSceneLength, &fit);
    EXPECT_EQ(cloned.path, L"mask.png");
    EXPECT_TRUE(cloned.isEqual(mask));
}

TEST_F(FigureItems, MaskPathNamingAMissingImageBufferGivesNothing)
{
    Items items;
    Effect::EffectItemMaskSelect mask(items, L"マスク");
    // The text has no dot, yet it is taken as a path: the leading asterisk marks the name of an
    // image buffer. toString writes it back with the asterisk, so it survives saving and loading.
    mask.fromString("*abc");
    EXPECT_EQ(mask.index, -1);
    EXPECT_EQ(mask.scene, -1);
    EXPECT_EQ(mask.path, L"*abc");
    EXPECT_EQ(mask.toString(), "*abc");
    Render::ResourceCache cache;
    Render::RenderObject object;
    // The context gets an empty cache, so there is a place to look but no buffer of that name.
    object.resourceCache = &cache;
    EXPECT_EQ(mask.getMaskBuffer(object, 4, 4), nullptr);
    // A missing buffer must not make the mask fall back to drawing a figure.
    EXPECT_TRUE(figures.calls.empty());
}

// Records what the mask asks of the image cache.
class RecordingImageSource : public Effect::ImageSource {
public:
    std::shared_ptr<Media::ImageBuffer> getImageFile(const std::wstring& path) override
    {
        files.push_back(path);
        return nullptr;
    }
    std::shared_ptr<Media::ImageBuffer> getVideoFrame(const std::wstring& name, std::int32_t id,
                                                      double seconds) override
    {
        frames.push_back({name, id, seconds});
        return nullptr;
    }
    void preloadImageFile(const std::wstring& path) override { preloadedFiles.push_back(path); }
    void preloadVideoFrame(const std::wstring& name, std::int32_t id, double seconds) override
    {
        preloadedFrames.push_back({name, id, seconds});
    }
    struct Frame {
        std::wstring name;
        std::int32_t id;
        double seconds;
    };
    // Loads and preloads go to separate lists, so a test can tell which of the two the mask asked
    // for. Both loading methods return null, so null buffers say nothing about what was requested.
    std::vector<std::wstring> files, preloadedFiles;
    std::vector<Frame> frames, preloadedFrames;
};

// A project with the root scene and a 120-frame scene "マスクシーン" (id 1), a
// 60-frame object at frames 100-159 of the root scene at the same rate.
class MaskScenes : public ::testing::Test {
protected:
    void SetUp() override
    {
        Effect::ImageSource::install(&source);
        edit = std::make_unique<Edit::EditService>();
        auto& project = edit->getProject();
        root = std::make_shared<Edit::Scene>(0);
        project.addScene(root);
        maskScene = std::make_shared<Edit::Scene>(1);
        maskScene->setName(L"マスクシーン");
        auto filler = std::make_shared<Edit::Object>();
        filler->start = 0;
        // The end frame is included, so 0 to 119 makes 120 frames, twice the 60 frames of the
        // object in the root scene.
        filler->end = 119;
        maskScene->addObject(filler);
        project.addScene(maskScene);
        // A second scene of the same name gives the name lookup two candidates; this one is added
        // later and has id 2.
        auto other = std::make_shared<Edit::Scene>(2);
        other->setName(L"マスクシーン");
        project.addScene(other);
        object = std::make_shared<Edit::Object>();
        object->start = 100;
        object->end = 159;
        root->addObject(object);
        // The context takes plain pointers; the shared pointers of the fixture keep the scene and
        // the object alive.
        context.scene = root.get();
        context.object = object.get();
    }
    // The source is a member of the fixture, so the global pointer to it must not outlast the
    // test.
    void TearDown() override { Effect::ImageSource::install(nullptr); }

    RecordingImageSource source;
    std::unique_ptr<Edit::EditService> edit;
    std::shared_ptr<Edit::Scene> root, maskScene;
    std::shared_ptr<Edit::Object> object;
    Render::RenderObject context;
    // Declared before the mask and the check item, because members are built in this order and
    // both constructors take the list.
    Items items;
    Effect::EffectItemMaskSelect mask{items, L"マスク"};
    Effect::EffectItemCheck fit{items, L"シーンの長さを合わせる", false};
};

TEST_F(MaskScenes, SceneNameChoosesTheFirstSceneOfThatName)
{
    mask.fromString("マスクシーン");
    EXPECT_EQ(mask.scene, 1);
    EXPECT_EQ(mask.index, -1);
    EXPECT_EQ(mask.toString(), "マスクシーン");
    // After a rename the stored name no longer resolves.
    maskScene->setName(L"改名");
    // The item keeps the scene's id and not its name, so its text follows the rename.
    EXPECT_EQ(mask.toString(), "改名");
    // No scene has id 99, so the scene is cleared and the mask goes back to a figure.
    mask.setScene(99);
    EXPECT_EQ(mask.scene, -1);
    EXPECT_EQ(mask.index, 0); // no figure set: an empty list's first value
}

TEST_F(MaskScenes, FittedSceneMaskPlaysAtTheRatioOfTheLengths)
{
    mask.fitSceneLength = &fit;
    mask.setScene(1);
    context.frame = 130; // 30 frames in: 1 second at 30 fps
    EXPECT_DOUBLE_EQ(mask.getMaskTime(context), 1.0);
    fit.value = true;
    // With the lengths fitted, the elapsed second is scaled by scene length over object length:
    // 1.0 * 120 / 60 = 2.0.
    EXPECT_DOUBLE_EQ(mask.getMaskTime(context), 2.0);
    EXPECT_EQ(mask.getMaskBuffer(context, 4, 4), nullptr);
    ASSERT_EQ(source.frames.size(), 1u);
    // A scene is asked for like a video, under a name made of an asterisk and the scene's id.
    EXPECT_EQ(source.frames[0].name, L"*1");
    EXPECT_EQ(source.frames[0].id, 1);
    EXPECT_DOUBLE_EQ(source.frames[0].seconds, 2.0);
    mask.preloadMask(context);
    ASSERT_EQ(source.preloadedFrames.size(), 1u);
    // The preload must ask for the same time as the drawing; otherwise the cache would prepare a
    // different frame from the one needed.
    EXPECT_DOUBLE_EQ(source.preloadedFrames[0].seconds, 2.0);
}

TEST_F(MaskScenes, RootSceneEmptyPathAndFilesAskTheCacheOnlyWhenTheyMust)
{
    // Scene 0 is the root, which contains the object being masked. The mask asks for no frame of
    // it.
    mask.scene = 0;
    mask.index = -1;
    EXPECT_EQ(mask.getMaskBuffer(context, 4, 4), nullptr);
    mask.preloadMask(context);
    // With index and scene both -1 and an empty path, no source is left to ask.
    mask.scene = -1;
    EXPECT_EQ(mask.getMaskBuffer(context, 4, 4), nullptr);
    mask.preloadMask(context);
    // The source keeps its records over the whole test, so these checks cover both states above.
    EXPECT_TRUE(source.frames.empty());
    EXPECT_TRUE(source.preloadedFrames.empty());
    EXPECT_TRUE(source.files.empty());
    mask.setFilePath(L"/m/mask.png");
    EXPECT_EQ(mask.getMaskBuffer(context, 4, 4), nullptr);
    mask.preloadMask(context);
    // One entry in each list shows that drawing does not also preload, and that preloading does
    // not also load.
    EXPECT_EQ(source.files, std::vector<std::wstring>{L"/m/mask.png"});
    EXPECT_EQ(source.preloadedFiles, std::vector<std::wstring>{L"/m/mask.png"});
}

} // namespace
