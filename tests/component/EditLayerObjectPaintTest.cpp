// Painting of the timeline's object area: which colour fills what on a row
// (bars by object type, fades, the part beyond the scene's end, the border,
// the cursor), pixel sharing when zoomed out, names and section marks, the
// focus outline, and the overlays that save and put back a strip, read from
// a real back buffer. The object area lies at (100, 20), rows 26 pixels
// high, one pixel per frame at zoom 10000.

#include "component/TimelineFixture.h"
#include "media/WaveformBuffer.h"
#include "render/RenderObject.h"
#include "support/TempFolder.h"
#include "window/DropTarget.h"
#include "window/PopupMenu.h"
#include "window/ToolTips.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace ObjectPaintTest {
namespace {

using ObjectPointer = std::shared_ptr<Edit::Object>;
using ::testing::Contains;
using ::testing::Not;

constexpr int kAreaX = 100;
constexpr int kAreaY = 20;

// Rows are checked through the text lines that `recorder` keeps, one per drawing call, so an
// expected string must match a call's wording and number format exactly. The subclasses below add
// a real picture or dropped files to this.
class Paint : public TimelineTest::TimelineFixture {
protected:
    Component::EditLayerObjectControl& area() { return timeline().layerObject; }
    // Taken from the rectangle before clipping, because the row's background and border are
    // expected to span the whole area.
    int areaWidth() { return area().unclippedRect.width; }
    // Window y of the top of a layer's row at scroll layer 0.
    static int rowTop(int layer) { return kAreaY + 26 * layer; }

    // The object is made inside an UpdateSection with updateLayer set, and the section closes when
    // the function returns, before a test repaints the row. `start` and `end` are both inside the
    // object: 500 to 549 is 50 frames.
    ObjectPointer add(const wchar_t* effect, std::int32_t layer, std::int32_t start, std::int32_t end)
    {
        Edit::UpdateSection scope(edit);
        scope.updateLayer = true;
        return scope.scene->createObjectByEffect(effect, layer, start, end);
    }
    // The calls of one row's repaint.
    std::vector<std::string> row(std::int32_t layer)
    {
        // Emptied first so that the list holds this repaint alone. The result is a copy, so a list
        // a test keeps is not changed by a later call.
        recorder.calls.clear();
        area().drawLayerRow(layer);
        return recorder.calls;
    }
    // The numbers are two corners, not a corner and a size, and the right and bottom edges lie
    // just outside the filled pixels.
    static std::string fill(int x1, int y1, int x2, int y2, const std::string& brush)
    {
        return fmt::format("fill {} {} {} {} {}", x1, y1, x2, y2, brush);
    }
    // The first fill of a row is its background, so this tells which brush lies under everything
    // else. A list without a fill gives an empty string, which equals no expected call.
    static std::string firstFill(const std::vector<std::string>& calls)
    {
        // rfind with position 0 matches only at the start of the string, so a call that merely
        // contains the word is passed over.
        for (const std::string& call : calls)
            if (call.rfind("fill", 0) == 0)
                return call;
        return {};
    }
    // A bar of a row in window pixels.
    static std::string bar(int layer, int xs, int xe, const std::string& brush)
    {
        // A bar leaves the top 6 pixels of its row free. On layer 6 the row starts at 20 + 156 =
        // 176, so the bar runs from 182 to 202.
        return fill(kAreaX + xs, rowTop(layer) + 6, kAreaX + xe, rowTop(layer) + 26, brush);
    }
};

// Each case paints the same object unselected and selected. A filter for both picture and sound
// takes the colours of a video filter.
TEST_F(Paint, BarsTakeTheColoursOfTheirObjectType)
{
    const struct {
        const wchar_t* effect;
        const char* unselected;
        const char* selected;
    } cases[] = {
        {ModelTest::kVideoInput, "ObjectVideo", "ObjectVideoSelect"},
        {ModelTest::kAudioInput, "ObjectAudio", "ObjectAudioSelect"},
        {ModelTest::kVideoFilter, "ObjectVideoFilter", "ObjectVideoFilterSelect"},
        {ModelTest::kAudioFilter, "ObjectAudioFilter", "ObjectAudioFilterSelect"},
        {ModelTest::kBothFilter, "ObjectVideoFilter", "ObjectVideoFilterSelect"},
        {ModelTest::kCameraControl, "ObjectControl", "ObjectControlSelect"},
    };
    // Objects of 50 frames start 60 apart, at 420, 480 and so on up to 720, so they never touch
    // and each bar has a position of its own in the shared row.
    int start = 420;
    for (const auto& test : cases) {
        const ObjectPointer object = add(test.effect, 6, start, start + 49);
        // The object's last frame is start + 49, and its bar ends one pixel later because that
        // frame still takes its full width.
        EXPECT_THAT(row(6), Contains(bar(6, start, start + 50, test.unselected))) << test.unselected;
        object->selected = 1;
        EXPECT_THAT(row(6), Contains(bar(6, start, start + 50, test.selected))) << test.selected;
        object->selected = 0;
        start += 60;
    }
}

TEST_F(Paint, VideoWithSoundAndClippingObjectsFadeTheirLowerPart)
{
    // The effect must be registered before `add` asks for it by name. The movie's answers are
    // static, so they are reset in case an earlier test changed them.
    registry.registry.registerEffect<ModelTest::MovieInput>();
    ModelTest::MovieEvents::reset();
    const ObjectPointer movie = add(ModelTest::kMovieInput, 6, 500, 549);
    ASSERT_GE(movie->effects.size(), 2u);
    // The sound fade covers rows 16 to 26, the lower half of the 20-pixel bar.
    const std::string sound = fill(kAreaX + 500, rowTop(6) + 16, kAreaX + 550, rowTop(6) + 26, "fade ObjectAudio");
    EXPECT_THAT(row(6), Contains(sound));

    // Only the static answer changes, not the object, so this shows that each repaint asks again
    // whether the movie has sound.
    ModelTest::MovieEvents::hasSound = 0;
    EXPECT_THAT(row(6), Not(Contains(sound))) << "no sound now";
    ModelTest::MovieEvents::hasSound = 1;
    movie->selected = 1;
    EXPECT_THAT(row(6), Not(Contains(sound))) << "selected bars are solid";
    movie->selected = 0;

    // The clipping fade is just the bottom 2 pixels, rows 24 to 26. The movie has sound again
    // here, and Contains does not mind other fades in the same row.
    movie->clipping = 1;
    EXPECT_THAT(row(6),
                Contains(fill(kAreaX + 500, rowTop(6) + 24, kAreaX + 550, rowTop(6) + 26, "fade ClippingObject")));
}

TEST_F(Paint, RowBackgroundBorderEndOfSceneAndCursor)
{
    // The scene ends at frame 400.
    scene().cursorFrame = 20;
    // One repaint serves all the checks of this part, so they also hold together in a single list
    // of calls.
    const std::vector<std::string> calls = row(1);
    const int top = rowTop(1);
    EXPECT_EQ(firstFill(calls), fill(kAreaX, top, kAreaX + areaWidth(), top + 26, "Layer"));
    // Frame 400 still belongs to the scene, so the disabled colour starts at pixel 401.
    EXPECT_THAT(calls, Contains(fill(kAreaX + 401, top, kAreaX + areaWidth(), top + 26, "LayerDisable")));
    // Lines one pixel wide are placed on half coordinates, which is the middle of a pixel: 401.5
    // fills column 401 alone instead of spreading over two.
    EXPECT_THAT(calls, Contains(fmt::format("line {} {} {} {} w1 GuideLine", kAreaX + 401.5, top + 1.5, kAreaX + 401.5,
                                            top + 26.5)));
    EXPECT_THAT(calls, Contains(fmt::format("line {} {} {} {} w1 Border", kAreaX - 0.5, top + 0.5,
                                            kAreaX + areaWidth() + 1.5, top + 0.5)));
    EXPECT_THAT(calls, Contains(fmt::format("line {} {} {} {} w1 FrameCursor", kAreaX + 20.5, top + 0.5, kAreaX + 20.5,
                                            top + 26.5)));
    // The drawing must be closed by the last call; anything recorded after it would have been
    // drawn outside the begun frame.
    EXPECT_EQ(calls.back(), "end");

    // A hidden layer takes the disabled colour for its whole width, so the very first fill changes
    // and not just the part after the scene's end.
    scene().getLayerSlot(1).layer->hide = 1;
    EXPECT_EQ(firstFill(row(1)), fill(kAreaX, top, kAreaX + areaWidth(), top + 26, "LayerDisable"));
    scene().getLayerSlot(1).layer->hide = 0;

    // At this zoom a frame is 10 pixels wide, so the cursor on frame 20 becomes a filled band from
    // 200 to 210 instead of a line.
    scene().zoom.set(100000);
    scene().cursorFrame = 20;
    EXPECT_THAT(row(1), Contains(fill(kAreaX + 200, top, kAreaX + 210, top + 26, "FrameCursorWide")));
}

TEST_F(Paint, ObjectsNarrowerThanAPixelShareOneColumn)
{
    add(ModelTest::kAudioInput, 6, 0, 9);
    add(ModelTest::kAudioInput, 6, 10, 19);
    add(ModelTest::kAudioInput, 6, 20, 29);
    // Zoom 20 puts 500 frames on a pixel, so all three objects, 30 frames together, fall into
    // column 0.
    scene().zoom.set(20);
    std::vector<std::string> bars;
    for (const std::string& call : row(6))
        if (call.find(" ObjectAudio") != std::string::npos && call.rfind("fill", 0) == 0)
            bars.push_back(call);
    // The search above also lets through longer brush names that start the same way. Matching the
    // full list therefore proves that one plain bar was drawn and nothing else of that kind.
    EXPECT_THAT(bars, ::testing::ElementsAre(bar(6, 0, 1, "ObjectAudio")));
}

TEST_F(Paint, NamesAndSectionMarksNeedMoreThanFivePixels)
{
    // 100 frames are 100 pixels at the fixture's zoom, wide enough for both the name and the mark
    // of the section made at frame 40.
    const ObjectPointer object = add(ModelTest::kVideoInput, 6, 0, 99);
    Edit::EditCommand::createSection(object, 40);
    std::vector<std::string> calls = row(6);
    const int top = rowTop(6);
    // The mark is a triangle pointing down. It is 9 pixels wide, centred on 40.5, the middle of
    // the section frame's pixel, and its tip at row 6 touches the top of the bar.
    EXPECT_THAT(calls, Contains(fmt::format("path {} {}, {} {}, {} {} ObjectSection", kAreaX + 36, top + 2, kAreaX + 45,
                                            top + 2, kAreaX + 40.5, top + 6)));
    const auto named = [](const std::vector<std::string>& list) {
        return std::count_if(list.begin(), list.end(),
                             [](const std::string& call) { return call.rfind("text '", 0) == 0; });
    };
    EXPECT_EQ(named(calls), 1);

    // 100 frames at zoom 500 are 5 pixels.
    scene().zoom.set(500);
    calls = row(6);
    // The bar itself is still drawn at 5 pixels; only the name and the section mark are dropped.
    EXPECT_THAT(calls, Contains(bar(6, 0, 5, "ObjectVideo")));
    EXPECT_EQ(named(calls), 0);
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(), [](const std::string& call) { return call.rfind("path", 0) == 0; }),
        0);
}

TEST_F(Paint, NameFromTheHeadStaysInView)
{
    add(ModelTest::kVideoInput, 6, 0, 99);
    scene().displayFrame = 10;
    const int top = rowTop(6);
    // Looks for a name drawn at area x, whatever its text: the pattern starts at the quote that
    // closes the text, and the spaces around the numbers keep 1 from matching 10. The row is
    // painted anew on each call, so option changes take effect.
    auto nameAt = [&](int x) {
        for (const std::string& call : row(6))
            if (call.rfind("text '", 0) == 0 &&
                call.find(fmt::format("' {} {} ", kAreaX + x, top + timeline().getObjectTextOffset())) !=
                    std::string::npos)
                return true;
        return false;
    };
    // x(0) = -9 (halves round towards the scroll frame).
    EXPECT_TRUE(nameAt(-5)) << "from the bar's start, out of view";
    // With the option on, the name moves from -5, left of the area, to 1, just inside it, although
    // the bar still starts out of view.
    timeline().getOptions().displayObjectNameFromHead = 1;
    EXPECT_TRUE(nameAt(1));
    timeline().getOptions().displayObjectNameFromHead = 0;
}

TEST_F(Paint, FocusOutlineOfAnUnselectedObject)
{
    const ObjectPointer object = add(ModelTest::kVideoInput, 6, 500, 549);
    // The area learns of the focused object through this event; the row repaint is given nothing
    // but the layer number.
    hub.fire<Event::EventService::FocusObject>(object);
    EXPECT_THAT(row(6), Contains("outline w1.2 BorderSelect"));
    object->selected = 1;
    // Selecting the object removes the outline although it still has the focus.
    EXPECT_THAT(row(6), Not(Contains("outline w1.2 BorderSelect")));
}

// The overlays on a real back buffer: putting the strip back restores every
// byte.
class Overlay : public Paint {
protected:
    // The controls are pointed at the picture first, then everything is painted once. The overlays
    // save what lies under them, so the picture needs its full content before a test draws one.
    Overlay()
    {
        retarget(image);
        image.clear(Platform::ColorF{0, 0, 0, 1});
        timeline().procPaint();
    }
    // Copies the whole picture, padding at the row ends included, so that a later change to the
    // picture does not alter the copy and two states can be compared with ==.
    std::vector<std::uint8_t> bytes() const
    {
        const std::uint8_t* bits = image.bits();
        return {bits, bits + image.stride() * image.height()};
    }
    // Whether the column at area x shows the key's colour in row 0's middle.
    bool shows(int x, const std::string& key)
    {
        // The fixture gives each colour key a colour by its place in the list, so a key is turned
        // into its index first and then into the hex text compared below.
        const std::size_t index = std::find(TimelineTest::kColorKeys.begin(), TimelineTest::kColorKeys.end(), key) -
                                  TimelineTest::kColorKeys.begin();
        const std::string hex = TimelineTest::colorOf(index);
        // Row 3 of layer 0 lies above the bars, which start at row 6, so an object at that frame
        // cannot hide the line being looked for.
        const Platform::ColorF c = image.pixel(static_cast<std::uint32_t>(kAreaX + x), kAreaY + 3);
        return fmt::format("{:02x}{:02x}{:02x}", std::lround(c.r * 255), std::lround(c.g * 255),
                           std::lround(c.b * 255)) == hex;
    }
    // Each drawing control holds a target pointer of its own, so all of them are changed along
    // with the root and the timeline; one left out would go on drawing to its former target. The
    // cast skips controls that do not draw. The pointers own nothing, so the target has to outlive
    // the painting.
    void retarget(Platform::DrawTarget& drawTarget)
    {
        root.target = &drawTarget;
        timeline().target = &drawTarget;
        for (Window::WindowControl* control : timeline().controlArea.controls)
            if (auto* drawing = dynamic_cast<Window::WindowControlRenderTarget*>(control))
                drawing->target = &drawTarget;
    }
    Platform::ImageDrawTarget image{1116, 300, Platform::ImageFormat::Rgba8Premultiplied};
};

TEST_F(Overlay, PlayerCursorIsPutBackByteForByte)
{
    const std::vector<std::uint8_t> before = bytes();
    scene().playStartFrame = 250;
    area().drawPlayerCursor();
    EXPECT_TRUE(shows(250, "PlayerCursor"));
    // Shows that the cursor really changed the picture; without this the equality after putting
    // back could hold with nothing drawn.
    EXPECT_NE(bytes(), before);
    ASSERT_TRUE(area().hasSavedStrip());
    // Putting back also forgets the strip, so it works once for each drawing.
    area().restoreStrip();
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(area().hasSavedStrip());
}

TEST_F(Overlay, InsertMarkerMovesAndARowRepaintDropsTheStrip)
{
    const std::vector<std::uint8_t> before = bytes();
    area().drawInsertMarker(300);
    EXPECT_TRUE(shows(300, "GuideLine"));
    // Drawing the marker elsewhere first puts back the strip saved at 300. If it only saved a new
    // one, the old line would stay in the picture for good.
    area().drawInsertMarker(320);
    EXPECT_FALSE(shows(300, "GuideLine")) << "the previous marker is gone";
    EXPECT_TRUE(shows(320, "GuideLine"));
    area().restoreStrip();
    EXPECT_EQ(bytes(), before);

    // At zoom 100000 a frame is 10 pixels: the line sits in the middle.
    scene().zoom.set(100000);
    // A full repaint at the new zoom comes first, so that the marker saves pixels that belong to
    // it.
    timeline().procPaint();
    // Frame 3 covers pixels 30 to 39 here, and the line is drawn at 35.
    area().drawInsertMarker(3);
    EXPECT_TRUE(shows(35, "GuideLine"));
    area().restoreStrip();

    scene().playStartFrame = 5;
    area().drawPlayerCursor();
    // Repainting a row the strip crosses makes the saved pixels out of date. The strip is dropped,
    // since putting it back would lay the old row and anything changed since over the new one.
    area().drawLayerRow(0);
    EXPECT_FALSE(area().hasSavedStrip());
    const std::vector<std::uint8_t> repainted = bytes();
    area().restoreStrip();
    EXPECT_EQ(bytes(), repainted) << "after a row repaint putting back changes nothing";
}

// ---------------------------------------------------------------- drops

// An input whose display name is its loaded file's, unlike its name.
inline const wchar_t* const kNamedInput = L"名前付き入力";
// The display name differs from the registered name, which is the case where the hover text has to
// show both.
class NamedInput : public ModelTest::TestEffect<kNamedInput, Effect::EffectType::Input, 1> {
public:
    std::shared_ptr<EffectBase> create() override { return std::make_shared<NamedInput>(); }
    std::wstring getDisplayName() override { return L"clip.png"; }
};

class Drops : public Paint {
protected:
    // The files exist on disk because a dropped text file is read. All four hold the same text, so
    // x.zzz differs from the others only in its extension.
    Drops()
    {
        for (const char* name : {"a.txt", "b.txt", "c.txt", "x.zzz"})
            std::ofstream(folder.path() / name) << "text";
    }
    std::wstring path(const char* name) { return (folder.path() / name).wstring(); }
    Window::DropRecord record(std::vector<std::wstring> paths)
    {
        Window::DropRecord drop;
        drop.paths = std::move(paths);
        return drop;
    }
    // Area pixels of a frame and of the middle of a layer's row.
    static std::int32_t x(std::int32_t frame) { return frame; }
    static std::int32_t y(std::int32_t layer) { return 26 * layer + 13; }
    // The coordinates are relative to the area, so kAreaX and kAreaY are not added. The result is
    // that of procDrop: false once a file stops the drop.
    bool drop(std::int32_t frame, std::int32_t layer, std::vector<std::wstring> paths)
    {
        Window::DropRecord data = record(std::move(paths));
        return area().procDrop(x(frame), y(layer), data);
    }
    static bool isText(const ObjectPointer& object)
    {
        // Tells by the first effect, and gives false for no object or one without effects. The
        // view makes this a comparison of characters even if the name is a plain pointer.
        return object && !object->effects.empty() && std::wstring_view(object->effects.front()->name) == L"テキスト";
    }
    TestSupport::TempFolder folder{TestSupport::TempFolder::memoryBase()};
};

TEST_F(Drops, FilesBecomeObjectsOnConsecutiveLayersAtOneFrame)
{
    EXPECT_TRUE(drop(250, 5, {path("a.txt"), path("b.txt"), path("c.txt")}));
    for (std::int32_t layer = 5; layer <= 7; ++layer) {
        const ObjectPointer& object = scene().getObjectAt(layer, 250);
        ASSERT_TRUE(isText(object)) << layer;
        EXPECT_EQ(object->start, 250) << layer;
    }
    EXPECT_FALSE(scene().getObjectAt(8, 250));
    // Steps are undone last file first, so the object on layer 5 goes with the third. Finding it
    // gone shows that the drop left no more than three steps.
    for (int step = 0; step < 3; ++step)
        undo.undo();
    EXPECT_FALSE(scene().getObjectAt(5, 250)) << "three undo steps";
}

TEST_F(Drops, AnUnsupportedFileStopsTheDrop)
{
    // The recorder has to exist before the drop so that it catches the message box. The box
    // arrives through the event loop, which is why the test waits for it below.
    MainLoopTest::MessageBoxRecorder boxes;
    EXPECT_FALSE(drop(250, 5, {path("a.txt"), path("x.zzz"), path("b.txt")}));
    EXPECT_TRUE(isText(scene().getObjectAt(5, 250)));
    // The bad file leaves its layer empty, and b.txt is made neither there nor on the layer after
    // it, although it could be read by itself.
    EXPECT_FALSE(scene().getObjectAt(6, 250));
    EXPECT_FALSE(scene().getObjectAt(7, 250));
    ASSERT_TRUE(MainLoopTest::processEventsUntil([&] { return !boxes.requests().empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(boxes.requests()[0].text, "このファイルには対応していません");
}

TEST_F(Drops, DropFrameSnapsToAnUnselectedObjectsEnd)
{
    // Layer 2's object ends at 400: within 8 pixels the drop lands at 401.
    EXPECT_EQ(area().getPlaceFrame(x(406)), 401);
    EXPECT_EQ(area().getPlaceFrame(x(396)), 401);
    EXPECT_EQ(area().getPlaceFrame(x(410)), 410) << "9 frames away";
    scene().getLayerSlot(2).objects.front()->selected = 1;
    EXPECT_EQ(area().getPlaceFrame(x(406)), 406) << "selected objects do not attract";
    // Deselected again so that it attracts the drop below. That drop is on layer 8, so an object's
    // end counts for other layers than its own.
    scene().getLayerSlot(2).objects.front()->selected = 0;
    EXPECT_TRUE(drop(406, 8, {path("a.txt")}));
    EXPECT_TRUE(isText(scene().getObjectAt(8, 401)));
    EXPECT_EQ(scene().getObjectAt(8, 401)->start, 401);
}

TEST_F(Drops, DragOverTakesInputFilesAndAliasesWithTheGuideLine)
{
    // The first path decides: with a.txt in front the drag is taken in spite of x.zzz, and the
    // reverse order further down is refused.
    Window::DropRecord text = record({path("a.txt"), path("x.zzz")});
    EXPECT_TRUE(area().procDragOver(x(250), y(5), text));
    EXPECT_TRUE(area().hasSavedStrip()) << "the guide line is drawn";
    EXPECT_EQ(Window::ToolTips::current().text, L"レイヤーに追加");
    EXPECT_EQ(Window::ToolTips::current().timeout, 0);
    // Leaving puts back the strip under the guide line, so the next drag starts from an unmarked
    // picture.
    area().procDragLeave();
    EXPECT_FALSE(area().hasSavedStrip());

    // No file of this name was made, so the drag is taken on the path alone and the alias is not
    // read before the drop.
    Window::DropRecord alias = record({path("saved.object")});
    EXPECT_TRUE(area().procDragOver(x(250), y(5), alias));
    area().procDragLeave();

    // Hidden here so that the last check can be put down to the refused drag and not to a tip from
    // the drags before.
    Window::ToolTips::hide();
    Window::DropRecord other = record({path("x.zzz"), path("a.txt")});
    EXPECT_FALSE(area().procDragOver(x(250), y(5), other));
    EXPECT_FALSE(area().hasSavedStrip());
    EXPECT_FALSE(Window::ToolTips::current().visible);
}

class HoverText : public TimelineTest::TimelineFixture {
protected:
    HoverText() : TimelineFixture(true) {}
    Component::EditLayerObjectControl& area() { return timeline().layerObject; }
};

TEST_F(HoverText, NamesTheEffectAndItsDisplayNameWhenTheyDiffer)
{
    registry.registry.registerEffect<NamedInput>();
    ObjectPointer named;
    {
        Edit::UpdateSection scope(edit);
        scope.updateLayer = true;
        named = scope.scene->createObjectByEffect(kNamedInput, 6, 500, 599);
    }
    // Before the pointer has moved over the area there is no target, which gives an empty text
    // rather than an error.
    EXPECT_EQ(area().getHoverText(), L"");
    pointer->move(kAreaX + 250, kAreaY + 26 * 2 + 13);
    ASSERT_TRUE(area().getHoverTarget().object);
    // The video object's display name equals its effect name, so the name appears once and without
    // the colon.
    EXPECT_EQ(area().getHoverText(), L"テスト映像");
    // The tip appears only on this call; moving the pointer just sets the target that the text is
    // made from.
    area().procMouseHover();
    EXPECT_EQ(Window::ToolTips::current().text, L"テスト映像");
    EXPECT_EQ(Window::ToolTips::current().timeout, -1);
    pointer->move(kAreaX + 550, kAreaY + 26 * 6 + 13);
    EXPECT_FALSE(Window::ToolTips::current().visible) << "hidden at the next move";
    EXPECT_EQ(area().getHoverText(), std::wstring(kNamedInput) + L" : clip.png");
    // The object is still the hover target, but a layer index of -1 marks it as being on no layer,
    // and the text comes out empty.
    named->layerIndex = -1;
    EXPECT_EQ(area().getHoverText(), L"") << "an object on no layer";
    // Put back because the object still stands in layer 6's list.
    named->layerIndex = 6;
}

// ---------------------------------------------------------------- menus

class ContextMenu : public TimelineTest::TimelineFixture {
protected:
    ContextMenu() : TimelineFixture(true) {}
    Component::EditLayerObjectControl& area() { return timeline().layerObject; }
    // The menu for a right click at (frame, layer) as "text" or "text-" for a
    // grayed item, separators as "|", up to the pane's own items.
    std::vector<std::string> menuAt(std::int32_t frame, std::int32_t layer, bool ctrl = false)
    {
        // Set on every call, so a Ctrl from an earlier menu does not carry over to the next one.
        area().ctrlKey = ctrl;
        // This step already acts like the right click: it may change the selection and draws the
        // guide line. Several checks rely on the selection it leaves behind.
        const auto place = area().prepareMenu(frame, 26 * layer + 13);
        Window::PopupMenu menu;
        area().buildMenu(menu, place);
        // Takes the guide line off again, since no menu is shown here whose closing would do it.
        area().restoreStrip();
        std::vector<std::string> items;
        for (const auto& item : menu.getItems()) {
            if (item.separator)
                items.emplace_back("|");
            else
                items.push_back(ControlTest::utf8(item.text) + (item.enabled ? "" : "-"));
            // Reading stops after 22 entries, so an item further down would not be found by the
            // checks. The plain object menu has 19 entries and is compared as a whole.
            if (items.size() == 22)
                break;
        }
        return items;
    }
};

TEST_F(ContextMenu, EmptyPlaceOffersAddingPastingAndSelecting)
{
    const std::vector<std::string> items = menuAt(250, 6);
    // Stops the test here when the menu is too short, because taking eight entries from a shorter
    // list would run past its end.
    ASSERT_GE(items.size(), 8u);
    EXPECT_THAT(std::vector<std::string>(items.begin(), items.begin() + 8),
                ::testing::ElementsAre("オブジェクトを追加", "フィルタ効果を追加", "|", "貼り付け-",
                                       "空のフレームを挿入", "|", "オブジェクト選択-", "|"));
    EXPECT_TRUE(scene().selection.objects.empty());
    EXPECT_EQ(menuAt(250, 6, true).at(6), "オブジェクト選択") << "with Ctrl";
}

TEST_F(ContextMenu, ObjectMenuSelectsTheObjectAndGraysByPlace)
{
    // Layer 1's object spans [50, 199] and is grouped with layer 2's.
    const std::vector<std::string> items = menuAt(120, 1);
    // The click selects the object together with the other one in its group, hence two and not
    // one.
    EXPECT_EQ(scene().selection.objects.size(), 2u);
    EXPECT_THAT(items,
                ::testing::ElementsAre("切り取り", "コピー", "貼り付け-", "削除", "複製", "分割", "|", "左側に詰める",
                                       "切り取りして詰める", "切り出し-", "長さを変更", "|", "中間点を追加",
                                       "中間点を削除-", "|", "グループ化", "グループ解除", "|", "エイリアスを作成"));
}

TEST_F(ContextMenu, SectionItemsFollowThePointAndTheCursorOption)
{
    // Layer 0's object [0, 99] has section points at 30 and 60.
    std::vector<std::string> items = menuAt(31, 0);
    EXPECT_THAT(items, Contains("中間点を削除"));
    EXPECT_THAT(items, Contains("分割"));
    edit.getOptions().addSectionSplitByCursorFrame = 1;
    // Frame 0 is the object's first frame, so a cut there would leave nothing on its left side.
    scene().cursorFrame = 0;
    items = menuAt(31, 0);
    EXPECT_THAT(items, Contains("分割-")) << "the cursor frame 0 splits nothing";
    // Frame 50 lies inside [0, 99], so the same option now allows the split.
    scene().cursorFrame = 50;
    EXPECT_THAT(menuAt(150, 0), Contains("分割")) << "the cursor frame, not the clicked one";
    edit.getOptions().addSectionSplitByCursorFrame = 0;
}

TEST_F(ContextMenu, WithCtrlTheObjectUnderThePointerIsNotHit)
{
    // This is the spot that gives the object menu in the test above; with Ctrl it gives the menu
    // of an empty place.
    const std::vector<std::string> items = menuAt(120, 1, true);
    EXPECT_TRUE(scene().selection.objects.empty());
    EXPECT_EQ(items.at(0), "オブジェクトを追加");
}

// The items the object menu shows only for some selections, and running
// them through the menu the way the user does.
class ObjectMenuItems : public ContextMenu {
protected:
    ObjectPointer add(const wchar_t* effect, std::int32_t layer, std::int32_t start, std::int32_t end)
    {
        Edit::UpdateSection scope(edit);
        scope.updateLayer = true;
        return scope.scene->createObjectByEffect(effect, layer, start, end);
    }
    // The item at index after text's item in the menu at (frame, layer), ""
    // when text is not shown (grayed or not).
    std::string after(const std::vector<std::string>& items, const std::string& text, int offset)
    {
        auto at = std::find(items.begin(), items.end(), text);
        if (at == items.end())
            at = std::find(items.begin(), items.end(), text + "-");
        if (at == items.end() || at + offset < items.begin() || at + offset >= items.end())
            return "";
        return *(at + offset);
    }
    bool shows(const std::vector<std::string>& items, const std::string& text)
    {
        return std::find(items.begin(), items.end(), text) != items.end() ||
               std::find(items.begin(), items.end(), text + "-") != items.end();
    }
    // A right click at (frame, layer) choosing the item with text.
    void choose(std::int32_t frame, std::int32_t layer, const wchar_t* text, bool ctrl = false)
    {
        area().ctrlKey = ctrl;
        // The chooser has to live while procContextMenu runs, because it answers the menu opened
        // in there. Unlike menuAt, this goes the whole way from the click to the chosen command.
        TestSupport::MenuChooser chooser{std::wstring(text)};
        area().procContextMenu(frame, 26 * layer + 13);
        EXPECT_EQ(chooser.shown, 1);
        EXPECT_FALSE(area().hasSavedStrip()) << "the guide line is gone after the menu";
    }
    static std::wstring outputOf(const ObjectPointer& object)
    {
        // The output is the last effect. An object with fewer than two effects gives an empty
        // name, so that a lone input is not mistaken for an output.
        return object->effects.size() < 2 ? L"" : std::wstring(object->effects.back()->name);
    }
};

TEST_F(ObjectMenuItems, SeparatingTheSoundOnlyForAMovieWithSound)
{
    registry.registry.registerEffect<ModelTest::MovieInput>();
    ModelTest::MovieEvents::reset();
    const ObjectPointer movie = add(ModelTest::kMovieInput, 6, 500, 599);
    // Kept from before the command, so that the end of the test can tell whether undo brought it
    // back.
    const std::wstring output = outputOf(movie);

    std::vector<std::string> items = menuAt(550, 6);
    ASSERT_TRUE(shows(items, "音声を分離"));
    EXPECT_EQ(after(items, "音声を分離", 0), "音声を分離");
    EXPECT_EQ(after(items, "音声を分離", -2), "長さを変更");
    EXPECT_EQ(after(items, "音声を分離", 1), "|");
    EXPECT_EQ(after(items, "音声を分離", 2), "中間点を追加");
    // With Ctrl the selected movie is the target but not under the pointer.
    EXPECT_EQ(after(menuAt(550, 6, true), "音声を分離", 0), "音声を分離-");
    // menuAt leaves the movie selected, and a selected object counts as the target even when it is
    // not hit, so the selection is cleared before each new case.
    scene().selection.clear();

    ModelTest::MovieEvents::hasSound = 0;
    EXPECT_FALSE(shows(menuAt(550, 6), "音声を分離")) << "a movie without sound";
    scene().selection.clear();
    ModelTest::MovieEvents::hasSound = 1;
    EXPECT_FALSE(shows(menuAt(120, 1), "音声を分離")) << "a video object";
    scene().selection.clear();

    choose(550, 6, L"音声を分離");
    // The sound goes to the first free layer below, playing the sound only;
    // the movie keeps the picture.
    const std::vector<ObjectPointer>& sound = scene().getLayerObjects(7);
    ASSERT_EQ(sound.size(), 1u);
    EXPECT_EQ(sound.front()->start, 500);
    EXPECT_EQ(sound.front()->end, 599);
    // Both objects keep the movie as their input and differ only in their output effect.
    EXPECT_EQ(std::wstring(sound.front()->effects.front()->name), ModelTest::kMovieInput);
    EXPECT_EQ(outputOf(sound.front()), L"音声再生");
    EXPECT_EQ(outputOf(movie), L"標準描画");

    // One undo takes away the new object and also gives the movie its former output, so the two
    // changes form a single step.
    undo.undo();
    EXPECT_TRUE(scene().getLayerObjects(7).empty());
    EXPECT_EQ(outputOf(movie), output);
}

TEST_F(ObjectMenuItems, AdjustingTheLayerRangeNeedsAControlObjectAmongSeveral)
{
    // Layer 4's camera control spans [0, 300].
    const ObjectPointer camera = scene().getLayerObjects(4).front();
    // A reference into the camera's first effect, so the checks after the command and after undo
    // read the live value. It relies on that effect having a layer range.
    Effect::EffectItemInteger& range = *camera->effects.front()->getLayerRange();
    const std::int32_t before = range.value;
    const ObjectPointer below = add(ModelTest::kVideoInput, 7, 100, 150);
    const std::string item = "対象レイヤー範囲を調整";

    edit.addSelectObject(below, false);
    edit.addSelectObject(scene().getLayerObjects(0).front(), false);
    // Ctrl keeps the click from selecting anything, so the menu is built for the selection made by
    // hand above.
    EXPECT_FALSE(shows(menuAt(500, 9, true), item)) << "no control object";
    scene().selection.clear();
    edit.addSelectObject(camera, false);
    EXPECT_FALSE(shows(menuAt(500, 9, true), item)) << "the control object alone";
    edit.addSelectObject(below, false);
    const std::vector<std::string> items = menuAt(500, 9, true);
    EXPECT_EQ(after(items, item, 0), item);
    EXPECT_EQ(after(items, item, 1), "|");
    EXPECT_EQ(after(items, item, 2), "中間点を追加-");

    // The camera's range reaches down to the lowest selected layer.
    choose(500, 9, L"対象レイヤー範囲を調整", true);
    // The range is counted from the control object's own layer: from layer 4 down to layer 7 makes
    // 3.
    EXPECT_EQ(range.value, 7 - 4);
    undo.undo();
    EXPECT_EQ(range.value, before);
}

// ---------------------------------------------------------------- waveforms

// An audio input whose summary holds one loud entry per frame: position =
// frames since the object's start.
inline const wchar_t* const kWaveInput = L"波形入力";
class WaveInput : public ModelTest::TestEffect<kWaveInput, Effect::EffectType::Input, 2> {
public:
    std::shared_ptr<EffectBase> create() override { return std::make_shared<WaveInput>(); }
    // The summary is ready at once, so the waveform shows in the first repaint with no cache or
    // waiting involved.
    std::shared_ptr<Media::WaveformBuffer> getWaveform() override
    {
        auto buffer = std::make_shared<Media::WaveformBuffer>();
        buffer->allocate(1000);
        for (std::int32_t i = 0; i < buffer->columnCount; ++i) {
            // Each column has two values, the low one first and then the high one. They lie evenly
            // around the middle 128, which gives a bar of the same height in each column.
            buffer->columns.getData()[2 * i] = 64;
            buffer->columns.getData()[2 * i + 1] = 192;
        }
        return buffer;
    }
    float getWaveformPosition(Render::RenderObject& object) override
    {
        // One column per frame: frame 500 reads column 0 and frame 599 column 99, well within the
        // 1000 columns allocated.
        return static_cast<float>(object.time - object.object->start);
    }
};

class Waveform : public TimelineTest::TimelineFixture {
protected:
    Waveform() : TimelineFixture(true)
    {
        // Registered before the object is made, since it is created by the effect's name.
        registry.registry.registerEffect<WaveInput>();
        Edit::UpdateSection scope(edit);
        scope.updateLayer = true;
        wave = scope.scene->createObjectByEffect(kWaveInput, 6, 500, 599);
    }
    std::vector<std::string> row()
    {
        recorder.calls.clear();
        timeline().layerObject.drawLayerRow(6);
        return recorder.calls;
    }
    // Counts the calls that contain the text anywhere, so leaving off the number after the slash
    // counts the waveform in all its colours.
    static long count(const std::vector<std::string>& calls, const std::string& part)
    {
        return std::count_if(calls.begin(), calls.end(),
                             [&](const std::string& call) { return call.find(part) != std::string::npos; });
    }
    ObjectPointer wave;
};

TEST_F(Waveform, ColumnsInTheSecondColourAndTheNameUnlessHovered)
{
    const int top = kAreaY + 26 * 6;
    std::vector<std::string> calls = row();
    // Columns 500..598 of the bar [500, 600): 0.5 pixels in, from y(64) = 21
    // up to y(192) = 11.
    EXPECT_EQ(count(calls, " ObjectWaveform/1"), 99);
    // The 20 rows of the bar stand for 256 values counted from the bottom edge 26, so 64 lies 5
    // rows up at 21 and 192 lies 15 rows up at 11.
    EXPECT_THAT(calls, Contains(fmt::format("fill {} {} {} {} ObjectWaveform/1", kAreaX + 500.5, top + 11,
                                            kAreaX + 501.5, top + 21)));
    EXPECT_EQ(count(calls, "text '"), 1);

    pointer->move(kAreaX + 550, top + 13);
    // Makes sure the pointer really hit the object, so that the change of colour below comes from
    // hovering.
    ASSERT_EQ(timeline().layerObject.getHoverTarget().object, wave);
    calls = row();
    EXPECT_EQ(count(calls, " ObjectWaveform/0"), 99);
    EXPECT_EQ(count(calls, "text '"), 0) << "the hovered object's name gives way";

    // Switched off while the object is still hovered, so neither of the two colours may appear.
    timeline().getOptions().displayWaveform = 0;
    calls = row();
    EXPECT_EQ(count(calls, " ObjectWaveform/"), 0);
    timeline().getOptions().displayWaveform = 1;
}

} // namespace
} // namespace ObjectPaintTest
