// The setting window's header row: its split between the section gauge and
// the add-filter button, the gauge's geometry and its frame/pixel mapping
// (64-bit products), seeking and jumping to section points with the mouse,
// the wheel, the texts and tooltip, what the gauge paints, the section menu
// and the add-filter menu.

#include "component/SettingComponent.h"
#include "component/SettingHeader.h"
#include "component/SettingHeaderGaugeControl.h"
#include "edit/Object.h"
#include "window/PopupMenu.h"
#include "window/ToolTips.h"

#include "component/ListPaneFixture.h"
#include "support/LogCapture.h"
#include "support/MenuChooser.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

namespace SettingHeaderTest {
namespace {

using ::testing::ElementsAre;

class QuietTipWindow final : public Platform::ToolTipWindow {
public:
    void setText(const std::wstring&) override {}
    void moveTo(std::int32_t, std::int32_t) override {}
    void setShown(bool) override {}
    Rect windowRect() const override { return Rect{0, 0, 100, 20}; }
    Rect virtualScreen() const override { return Rect{0, 0, 10000, 10000}; }
};

// A gauge 32 high (markerHeight 6, margin 8, top 7) on an area of its own at
// client x 320, beside the setting window, which it reads for the section
// mode and the shown point.
class Header : public ListPaneFixture::ListPaneFixture {
protected:
    Header()
    {
        pane = std::make_unique<Component::SettingComponent>();
        host.onRefreshSettingWindow = [this](const Edit::UpdateSection& scope) { pane->refresh(scope); };
        bind(*pane, pane->paneArea);
        layout(*pane, 300, 400);
        Window::ToolTips::setWindow(std::make_unique<QuietTipWindow>());
    }
    ~Header() override
    {
        Window::ToolTips::setWindow(nullptr);
        host.onRefreshSettingWindow = nullptr;
        gauge_.reset();
        pane.reset();
    }

    // The stand-alone gauge, width pixels wide (trackWidth = width - 16).
    Control::SettingHeaderGaugeControl& gauge(std::int32_t width)
    {
        areaRect_ = {kGaugeLeft, 0, width, 32};
        gauge_ = std::make_unique<Control::SettingHeaderGaugeControl>(*pane, area_, 0, 0, 0, 0);
        gauge_->target = &recorder;
        gauge_->root = &root;
        gauge_->styleBrushList = &brushes;
        area_.updateLayout();
        gauge_->updateGeometry();
        return *gauge_;
    }
    // Shows object in the window and in the stand-alone gauge.
    void show(const std::shared_ptr<Edit::Object>& object)
    {
        edit.setFocusObject(object);
        if (gauge_)
            gauge_->setObject(object);
    }
    // Mouse actions at gauge pixels.
    void moveOnGauge(std::int32_t x) { dispatch.move(kGaugeLeft + x, 16); }
    void pressOnGauge(std::int32_t x)
    {
        moveOnGauge(x);
        dispatch.press(kGaugeLeft + x, 16);
        dispatch.release(kGaugeLeft + x, 16);
    }
    std::size_t undoSteps() { return scene().undoHistory.groups.size(); }
    // The texts of menu and its sub-menus, depth first.
    static std::vector<std::string> allTexts(Platform::MenuHandle menu)
    {
        std::vector<std::string> result;
        for (const Platform::NativeMenu::ItemInfo& item : Platform::NativeMenu::items(menu)) {
            if (item.subMenu != nullptr) {
                const std::vector<std::string> inner = allTexts(item.subMenu);
                result.insert(result.end(), inner.begin(), inner.end());
            } else if (!item.separator) {
                result.push_back(ControlTest::utf8(item.text));
            }
        }
        return result;
    }
    // The calls of one paint of the stand-alone gauge.
    std::vector<std::string> paintGauge()
    {
        recorder.calls.clear();
        gauge_->procPaint();
        return recorder.drawing();
    }
    void nameBrush(const char* key) { recorder.name(brushes.get(Window::StyleBrushList::findSolid(key)), key); }

    static constexpr std::int32_t kGaugeLeft = 320;
    std::unique_ptr<Component::SettingComponent> pane;

private:
    Window::WindowMouse::Rect areaRect_{kGaugeLeft, 0, 0, 32};
    Window::ControlArea area_{&areaRect_, &areaRect_};
    std::unique_ptr<Control::SettingHeaderGaugeControl> gauge_;
};

// ---- layout and geometry ----

TEST_F(Header, TheRowSplitsAtAQuarterOfItsHeight)
{
    struct Case {
        std::int32_t height;
        std::int32_t gaugeWidth; // of a 300-wide row
        std::int32_t buttonX, buttonY, buttonWidth, buttonHeight;
    };
    // q = h / 4; the gauge ends h - (3q)/2 short; the button is h - 2q wide
    // from y q to h - q.
    for (const Case c : {Case{32, 280, 280, 8, 16, 16}, Case{24, 285, 285, 6, 12, 12}, Case{26, 283, 283, 6, 14, 14},
                         Case{40, 275, 275, 10, 20, 20}}) {
        Window::WindowMouse::Rect rowRect{0, 500, 300, c.height};
        Window::ControlArea area(&rowRect, &rowRect);
        Component::SettingHeader row(*pane, area, 0, 0, 0, c.height);
        area.updateLayout();
        EXPECT_EQ(row.gauge.unclippedRect.x, 0) << c.height;
        EXPECT_EQ(row.gauge.unclippedRect.width, c.gaugeWidth) << c.height;
        EXPECT_EQ(row.gauge.unclippedRect.height, c.height) << c.height;
        const auto& button = row.addButton.unclippedRect;
        EXPECT_EQ(button.x, c.buttonX) << c.height;
        EXPECT_EQ(button.y - 500, c.buttonY) << c.height;
        EXPECT_EQ(button.width, c.buttonWidth) << c.height;
        EXPECT_EQ(button.height, c.buttonHeight) << c.height;
        EXPECT_EQ(row.addButton.toolTipText, L"フィルタ効果を追加");
    }
    // The window's own row: the button follows what is shown.
    EXPECT_FALSE(pane->header.addButton.enabled);
    show(place(ModelTest::kVideoInput, 0, 0, 99));
    EXPECT_TRUE(pane->header.addButton.enabled);
    show(nullptr);
    EXPECT_FALSE(pane->header.addButton.enabled);
}

TEST_F(Header, GaugeGeometryRoundsHalvesAwayFromZero)
{
    struct Case {
        std::int32_t height, markerHeight, margin, top;
    };
    // 36 / 8 = 4.5 and 10 / 4 = 2.5 go up; 20 / 4.5 = 4.44 goes down.
    for (const Case c : {Case{32, 6, 8, 7}, Case{36, 7, 9, 8}, Case{20, 5, 5, 4}, Case{10, 3, 3, 2}}) {
        Window::WindowMouse::Rect rect{0, 500, 200, c.height};
        Window::ControlArea area(&rect, &rect);
        Control::SettingHeaderGaugeControl gauge(*pane, area, 0, 0, 0, 0);
        area.updateLayout();
        EXPECT_EQ(gauge.markerHeight, c.markerHeight) << c.height;
        EXPECT_EQ(gauge.margin, c.margin) << c.height;
        EXPECT_EQ(gauge.top, c.top) << c.height;
        gauge.updateGeometry();
        EXPECT_EQ(gauge.trackWidth, 200 - 2 * c.margin);
        // The text line below the bar never pushes its bottom above 0.
        EXPECT_GE(gauge.trackBottom, 0);
        EXPECT_LE(gauge.trackBottom, c.height - c.top);
    }
    Control::SettingHeaderGaugeControl& narrow = gauge(10);
    EXPECT_EQ(narrow.trackWidth, 0);
}

TEST_F(Header, FramesAndPixelsMapInSixtyFourBits)
{
    struct Case {
        std::int32_t start, end, width, x;
        std::int64_t frame;
    };
    // Expected values from Python with truncating division; margin 8, so the
    // bar is width - 16 wide. 2999999 × 800 overflows 32 bits.
    for (const Case c : {Case{0, 2999999, 1017, 808, 2399999}, Case{0, 2999999, 1017, 1008, 2999999},
                         Case{0, 2999999, 1017, 0, -23999}, Case{100, 3000099, 1017, 720, 2136099},
                         Case{0, 99, 116, 0, -7}, Case{0, 99, 116, 57, 49}, Case{-50, 49, 116, 8, -50},
                         // One frame, and a bar one pixel wide: always the start.
                         Case{5, 5, 116, 90, 5}, Case{0, 99, 17, 50, 0}, Case{0, 99, 17, 3, 0}}) {
        Control::SettingHeaderGaugeControl& g = gauge(c.width);
        g.start = c.start;
        g.length = c.end - c.start + 1;
        EXPECT_EQ(g.frameAt(c.x), c.frame) << c.end << " x " << c.x;
    }
    struct Back {
        std::int32_t start, end, width, frame;
        bool onBar;
        std::int32_t x;
    };
    for (const Back c :
         {Back{0, 2999999, 1017, 2400000, true, 800}, Back{0, 2999999, 1017, 2999999, true, 1000},
          Back{0, 2999999, 1017, 1234567, true, 411}, Back{0, 2999999, 1017, 3000000, false, 0},
          Back{0, 2999999, 1017, -1, false, 0}, Back{5, 5, 116, 5, true, 0}, Back{0, 99, 17, 60, true, 0}}) {
        Control::SettingHeaderGaugeControl& g = gauge(c.width);
        g.start = c.start;
        g.length = c.end - c.start + 1;
        std::int32_t x = -1;
        EXPECT_EQ(g.xOfFrame(c.frame, x), c.onBar) << c.frame;
        if (c.onBar) {
            EXPECT_EQ(x, c.x) << c.frame;
        }
    }
}

// ---- the mouse ----

TEST_F(Header, APressJumpsToAPointWithinEightPixelsAndSeeksElsewhere)
{
    // Frames 10..109 over a 100-pixel bar: frame f lies at gauge x f - 2.
    // Points at 10, 50, 80 and 110 (the end point, one past the last frame).
    // The scene reaches past the object, so that only the gauge keeps the
    // cursor on its last frame.
    place(ModelTest::kVideoInput, 1, 0, 300);
    auto object = place(ModelTest::kVideoInput, 0, 10, 109);
    object->sectionOffsets = {40, 70};
    gauge(116);
    show(object);
    struct Case {
        std::int32_t x;
        std::int32_t frame;
    };
    for (const Case c : {Case{53, 50}, Case{40, 50}, Case{39, 41}, Case{78, 80}, Case{69, 71}, Case{110, 109},
                         Case{0, 10}, Case{60, 62}}) {
        edit.setFrame(0);
        pressOnGauge(c.x);
        EXPECT_EQ(scene().cursorFrame, c.frame) << "x " << c.x;
    }
    // A drag from the body seeks on and stays within the object.
    dispatch.move(kGaugeLeft + 60, 16);
    dispatch.press(kGaugeLeft + 60, 16);
    dispatch.move(kGaugeLeft + 30, 16);
    EXPECT_EQ(scene().cursorFrame, 32);
    dispatch.move(kGaugeLeft + 300, 16);
    EXPECT_EQ(scene().cursorFrame, 109);
    dispatch.release(kGaugeLeft + 300, 16);
}

TEST_F(Header, HoveringAPointShowsTheHandAndItsTime)
{
    // At 30 / 1: the point at frame 40 of an object from 10 is 1.33 s into
    // the scene and 1.00 s into the object.
    auto object = place(ModelTest::kVideoInput, 0, 10, 109);
    object->sectionOffsets = {30};
    Control::SettingHeaderGaugeControl& g = gauge(116);
    show(object);
    moveOnGauge(40 - 2 + 3);
    EXPECT_EQ(g.hoverPoint, 1);
    EXPECT_TRUE(dispatch.service.isCursor(dispatch.service.currentCursor, Window::WindowMouseService::CursorHand));
    dispatch.send(Platform::MainWindow::Message::kMouseHover, 0, 0);
    EXPECT_EQ(Window::ToolTips::current().text, L"00:00:01.33 ( 00:01.00 )");
    EXPECT_TRUE(Window::ToolTips::current().visible);
    EXPECT_EQ(g.getToolTipText(2), L"00:00:03.66 ( 00:03.33 )"); // the end point, frame 110

    moveOnGauge(70);
    EXPECT_EQ(g.hoverPoint, -1);
    EXPECT_FALSE(Window::ToolTips::current().visible);
    EXPECT_TRUE(dispatch.service.isCursor(dispatch.service.currentCursor, Window::WindowMouseService::CursorArrow));

    // An object taken out of its scene shows no time.
    moveOnGauge(40 - 2);
    object->layerIndex = -1;
    dispatch.send(Platform::MainWindow::Message::kMouseHover, 0, 0);
    EXPECT_FALSE(Window::ToolTips::current().visible);
    object->layerIndex = 0;
}

TEST_F(Header, TheWheelStepsOneFrameWithinTheObject)
{
    place(ModelTest::kVideoInput, 1, 0, 300); // the scene reaches past the object
    auto object = place(ModelTest::kVideoInput, 0, 10, 109);
    show(object);
    const auto& row = pane->header.clippedRect;
    struct Case {
        std::int32_t from;
        std::int16_t delta;
        std::int32_t to;
    };
    // Back for a positive delta; the object's ends hold; a cursor outside
    // comes to the nearer end.
    for (const Case c : {Case{50, 120, 49}, Case{50, -120, 51}, Case{10, 120, 10}, Case{109, -120, 109},
                         Case{200, 120, 109}, Case{200, -120, 109}, Case{0, -120, 10}}) {
        edit.setFrame(c.from);
        dispatch.now += 10000;
        dispatch.wheel(row.x + 20, row.y + row.height / 2, c.delta);
        EXPECT_EQ(scene().cursorFrame, c.to) << c.from << " " << c.delta;
    }
}

TEST_F(Header, TheGaugeTakesTheCursorFrameWhenAnObjectComesIntoView)
{
    place(ModelTest::kVideoInput, 1, 0, 300);
    auto object = place(ModelTest::kVideoInput, 0, 10, 109);
    // The window follows the cursor only while it shows an object.
    edit.setFrame(77);
    show(object);
    EXPECT_EQ(pane->header.gauge.frame, 77);
    edit.setFrame(12);
    EXPECT_EQ(pane->header.gauge.frame, 12);
}

// ---- texts and painting ----

TEST_F(Header, ShortTimesCountHundredthsExactly)
{
    struct Case {
        std::int64_t frames;
        std::int32_t rate, scale;
        const wchar_t* text;
    };
    for (const Case c :
         {Case{45, 30, 1, L"00:01.50"}, Case{90, 30, 1, L"00:03.00"},
          // 0.29 × 100 is 28.999... in doubles.
          Case{29, 100, 1, L"00:00.29"}, Case{-1, 30, 1, L"-00:00.03"}, Case{-1, 1000, 1, L"-00:00.00"},
          Case{108015, 30, 1, L"60:00.50"}, Case{30000, 30000, 1001, L"16:41.00"}, Case{0, 30, 1, L"00:00.00"}}) {
        EXPECT_EQ(Control::SettingHeaderGaugeControl::formatShortTime(c.frames, c.rate, c.scale), c.text) << c.frames;
    }
}

TEST_F(Header, TheTextsSitRightAlignedUnderTheBar)
{
    Control::SettingHeaderGaugeControl& g = gauge(116);
    const std::int32_t right = kGaugeLeft + 8 + 99;
    const std::int32_t textTop = 7 + g.trackBottom - 1;
    auto textOf = [](const std::vector<std::string>& calls, const std::string& prefix) {
        for (const std::string& call : calls)
            if (call.rfind("text '" + prefix, 0) == 0)
                return call;
        return std::string();
    };
    // Without an object: the placeholder, disabled.
    const std::string placeholder = textOf(paintGauge(), "--:--.-- / --:--.--'");
    ASSERT_FALSE(placeholder.empty());
    EXPECT_THAT(placeholder, ::testing::EndsWith("TextDisable clip"));
    EXPECT_THAT(placeholder, ::testing::HasSubstr(fmt::format(" {} {} ", textTop, right)));

    auto object = place(ModelTest::kVideoInput, 0, 0, 89);
    show(object);
    edit.setFrame(45);
    g.frame = 45;
    const std::vector<std::string> calls = paintGauge();
    const std::string length = textOf(calls, " 00:03.00'");
    const std::string cursor = textOf(calls, "00:01.50 /'");
    ASSERT_FALSE(length.empty());
    ASSERT_FALSE(cursor.empty());
    EXPECT_THAT(length, ::testing::EndsWith(" Text clip"));
    EXPECT_THAT(cursor, ::testing::EndsWith(" Text clip"));
    // The length ends at the bar's last pixel and the cursor text where the
    // length begins.
    float lengthLeft = 0, lengthTop = 0, lengthRight = 0, cursorRight = 0, ignored = 0;
    std::sscanf(length.substr(length.rfind("' ") + 2).c_str(), "%f %f %f", &lengthLeft, &lengthTop, &lengthRight);
    std::sscanf(cursor.substr(cursor.rfind("' ") + 2).c_str(), "%f %f %f", &ignored, &ignored, &cursorRight);
    EXPECT_EQ(lengthRight, right);
    EXPECT_EQ(lengthTop, textTop);
    EXPECT_EQ(cursorRight, lengthLeft);
    // A cursor outside the object is written disabled.
    g.frame = 90;
    EXPECT_THAT(textOf(paintGauge(), "00:03.00 /'"), ::testing::EndsWith("TextDisable clip"));
}

TEST_F(Header, PaintMarksEachBoundaryPixelOnceAndTheCursorAndTheShownPoint)
{
    for (const char* key : {"FrameCursor", "ObjectSection", "BorderSelect", "ObjectVideoSelect"})
        nameBrush(key);
    // 1000 frames over 100 pixels: 300 and 301 share pixel 29.
    auto object = place(ModelTest::kVideoInput, 0, 0, 999);
    object->sectionOffsets = {300, 301, 600};
    Control::SettingHeaderGaugeControl& g = gauge(116);
    pane->sectionViewMode = 0;
    show(object);
    edit.setFrame(500);
    g.frame = 500;
    const std::vector<std::string> calls = paintGauge();
    const std::int32_t x0 = kGaugeLeft + 8;
    const float bottom = static_cast<float>(7 + g.trackBottom) + 0.5f;
    auto count = [&](const std::string& text) { return std::count(calls.begin(), calls.end(), text); };
    auto line = [&](std::int32_t x, std::int32_t from, const char* brush) {
        return fmt::format("line {} {} {} {} w1 {}", x0 + x + 0.5f, 7 + from + 0.5f, x0 + x + 0.5f, bottom, brush);
    };
    EXPECT_EQ(count(line(29, 6, "Border")), 1);
    EXPECT_EQ(count(line(59, 6, "Border")), 1);
    EXPECT_EQ(count(line(0, 0, "Border")), 1);
    EXPECT_EQ(count(line(99, 0, "Border")), 1);
    // The cursor: 500 × 99 / 999 = 49.
    EXPECT_EQ(count(line(49, 0, "FrameCursor")), 1);
    // Two dots and one triangle (shown point 3: frame 500 is past 301 + 299 / 2).
    std::int32_t dots = 0;
    std::vector<std::string> triangles;
    for (const std::string& call : calls) {
        if (call.rfind("path ", 0) == 0 && call.find("Border") != std::string::npos)
            ++dots;
        if (call.rfind("path ", 0) == 0 && call.find("ObjectSection") != std::string::npos)
            triangles.push_back(call);
    }
    EXPECT_EQ(dots, 2);
    EXPECT_EQ(pane->shownPoint, 3);
    ASSERT_EQ(triangles.size(), 1u);
    // Corners (x - 4, 1), (x + 5, 1), (x + 0.5, 6) around x = 600 × 99 / 999 = 59.
    EXPECT_EQ(triangles[0], fmt::format("path {} 8, {} 8, {} 13 ObjectSection", x0 + 55, x0 + 64, x0 + 59.5f));
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(),
                      [](const std::string& call) { return call.find("ObjectVideoSelect") != std::string::npos; }),
        0);

    // A one-frame object draws its cursor at x 0.
    auto single = place(ModelTest::kVideoInput, 1, 2000, 2000);
    show(single);
    g.frame = 2000;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), line(0, 0, "FrameCursor")), 0);
    const std::vector<std::string> one = paintGauge();
    EXPECT_EQ(std::count(one.begin(), one.end(), line(0, 0, "FrameCursor")), 1);
}

TEST_F(Header, TheHoveredSectionIsMarkedButInModeTwoTheShownOne)
{
    nameBrush("ObjectVideoSelect");
    auto object = place(ModelTest::kVideoInput, 0, 0, 99);
    object->sectionOffsets = {30, 60};
    Control::SettingHeaderGaugeControl& g = gauge(116);
    auto marked = [&] {
        std::vector<std::string> fills;
        for (const std::string& call : paintGauge())
            if (call.find("ObjectVideoSelect") != std::string::npos)
                fills.push_back(call);
        return fills;
    };
    const std::int32_t x0 = kGaugeLeft + 8;
    const std::int32_t barTop = 7 + 6;
    const std::int32_t bottom = 7 + g.trackBottom;
    auto fill = [&](std::int32_t from, std::int32_t to) {
        return fmt::format("fill {} {} {} {} ObjectVideoSelect", x0 + from, barTop, x0 + to, bottom);
    };

    pane->sectionViewMode = 0;
    show(object);
    edit.setFrame(10);
    moveOnGauge(8 + 45);
    EXPECT_EQ(g.hoverSection, 1);
    EXPECT_THAT(marked(), ElementsAre(fill(30, 60)));
    // The last section reaches the bar's end.
    moveOnGauge(8 + 90);
    EXPECT_THAT(marked(), ElementsAre(fill(60, 99)));
    dispatch.move(10, 300); // off the gauge
    EXPECT_EQ(g.hoverSection, -1);
    EXPECT_THAT(marked(), ElementsAre());

    // Mode 2: the hover marks nothing; the shown section is marked.
    pane->sectionViewMode = 2;
    edit.setFrame(50);
    moveOnGauge(8 + 10);
    EXPECT_EQ(g.hoverSection, -1);
    EXPECT_THAT(marked(), ElementsAre(fill(30, 60)));
    // One section only: nothing to tell apart.
    object->sectionOffsets.clear();
    pane->updateSectionPosition(50);
    EXPECT_THAT(marked(), ElementsAre());
}

// ---- the menus ----

TEST_F(Header, TheSectionMenuEnablesEachCommandOnlyWhereItApplies)
{
    place(ModelTest::kVideoInput, 1, 0, 300);
    auto object = place(ModelTest::kVideoInput, 0, 0, 99);
    const auto& row = pane->header.clippedRect;
    struct Case {
        std::vector<std::int32_t> offsets;
        std::int32_t cursor, mode;
        std::int32_t hoverX; // row x the mouse rests on before the menu, -1 none
        std::vector<bool> enabled;
    };
    // Add: strictly inside a section. Delete: 1 <= shownPoint <= k. Even:
    // two sections or more. Length: a section chosen (hovered, or in mode 2
    // the shown one).
    for (const Case& c :
         {Case{{50}, 20, 0, -1, {true, false, true, false}}, Case{{50}, 50, 0, -1, {false, true, true, false}},
          Case{{50}, 80, 0, -1, {true, false, true, false}}, Case{{50}, 80, 0, 30, {true, false, true, true}},
          Case{{50}, 80, 2, -1, {true, true, true, true}}, Case{{}, 40, 2, -1, {true, false, false, true}},
          Case{{}, 99, 0, -1, {false, false, false, false}}}) {
        object->sectionOffsets = c.offsets;
        pane->sectionViewMode = c.mode;
        show(nullptr);
        show(object);
        edit.setFrame(c.cursor);
        dispatch.move(c.hoverX < 0 ? 10 : row.x + c.hoverX, c.hoverX < 0 ? 300 : row.y + row.height / 2);
        TestSupport::MenuChooser chooser([](Platform::MenuHandle) { return 0u; });
        contextMenu(row.x + 50, row.y + row.height / 2);
        ASSERT_EQ(chooser.shown, 1);
        EXPECT_THAT(texts(chooser.lastItems), ElementsAre("カーソル位置に中間点を追加", "中間点を削除", "-",
                                                          "中間点を均等配置", "選択区間の長さを変更"));
        std::vector<bool> enabled;
        for (const auto& item : chooser.lastItems)
            if (!item.separator)
                enabled.push_back(item.enabled);
        EXPECT_EQ(enabled, c.enabled) << "cursor " << c.cursor << " mode " << c.mode << " hover " << c.hoverX;
    }
    // The closed menu leaves no section marked.
    EXPECT_EQ(pane->header.gauge.hoverSection, -1);

    // Without an object the row holds the window's own menu.
    show(nullptr);
    TestSupport::MenuChooser chooser([](Platform::MenuHandle) { return 0u; });
    contextMenu(row.x + 50, row.y + row.height / 2);
    ASSERT_FALSE(chooser.lastItems.empty());
    EXPECT_EQ(ControlTest::utf8(chooser.lastItems.front().text), "オプション");
}

TEST_F(Header, SpacingEvenlyFromTheMenuIsOneUndoStep)
{
    auto object = place(ModelTest::kVideoInput, 0, 0, 99);
    object->sectionOffsets = {10, 20, 30};
    show(object);
    TestSupport::LogCapture log;
    const std::size_t before = undoSteps();
    TestSupport::MenuChooser chooser(
        [](Platform::MenuHandle menu) { return TestSupport::findMenuId(menu, L"中間点を均等配置"); });
    const auto& row = pane->header.clippedRect;
    contextMenu(row.x + 50, row.y + row.height / 2);
    EXPECT_THAT(object->sectionOffsets, ElementsAre(25, 50, 75));
    EXPECT_EQ(undoSteps(), before + 1);
    bool logged = false;
    for (const auto& line : log.lines())
        logged = logged || line.message == "change section space evenly";
    EXPECT_TRUE(logged);
    undo.undo();
    EXPECT_THAT(object->sectionOffsets, ElementsAre(10, 20, 30));
}

TEST_F(Header, TheAddButtonPutsTheChosenFilterAtTheEndOfTheChainAsOneStep)
{
    const auto& button = pane->header.addButton.clippedRect;
    // Disabled while nothing is shown: no menu.
    {
        TestSupport::MenuChooser chooser([](Platform::MenuHandle) { return 0u; });
        click(button.x + button.width / 2, button.y + button.height / 2, false);
        EXPECT_EQ(chooser.shown, 0);
    }
    auto object = place(ModelTest::kVideoInput, 0, 0, 99);
    show(object);
    const std::size_t chain = object->effects.size();
    const std::size_t before = undoSteps();
    std::vector<std::string> offered;
    TestSupport::MenuChooser chooser([&](Platform::MenuHandle menu) {
        offered = allTexts(menu);
        return TestSupport::findMenuId(menu, ModelTest::kVideoFilter);
    });
    click(button.x + button.width / 2, button.y + button.height / 2, false);
    ASSERT_EQ(chooser.shown, 1);
    // Video filters only: the audio filter is not offered.
    EXPECT_THAT(offered, ::testing::Contains(ControlTest::utf8(ModelTest::kVideoFilter)));
    EXPECT_THAT(offered, ::testing::Not(::testing::Contains(ControlTest::utf8(ModelTest::kAudioFilter))));
    ASSERT_EQ(object->effects.size(), chain + 1);
    EXPECT_EQ(std::wstring(object->effects.back()->name), ModelTest::kVideoFilter);
    EXPECT_EQ(undoSteps(), before + 1);
}

} // namespace
} // namespace SettingHeaderTest
