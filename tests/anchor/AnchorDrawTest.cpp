// The anchor drawing, painted into an offscreen image and read back with
// PIL: which items show, in which style colour, dashed or solid, and the
// hovered shapes.
#include "anchor/AnchorControl.h"

#include "component/SettingComponent.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "media/Direct2DService.h"
#include "media/ImageService.h"
#include "platform/Application.h"
#include "platform/Draw2D.h"
#include "resource/DrawingResource.h"
#include "setting/SettingService.h"
#include "window/StyleBitmapList.h"
#include "window/StyleBrushList.h"

#include "anchor/AnchorTestSupport.h"
#include "media/RecordingDrawTarget.h"
#include "setting/SettingTestEnvironment.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

using Anchor::AnchorItem;
using Anchor::Float2;
using namespace Anchor::AnchorType;
namespace Flag = Anchor::AnchorFlag;

constexpr std::uint32_t kSide = 200;

// Every style colour the drawing uses, each its own, so a pixel tells which
// brush painted it.
const std::map<std::string, std::array<int, 3>> kPalette = {
    {"Anchor", {255, 0, 0}},         {"AnchorIn", {0, 255, 0}},       {"AnchorOut", {0, 0, 255}},
    {"AnchorSelect", {255, 255, 0}}, {"AnchorHover", {0, 255, 255}},  {"AnchorEdge", {0, 0, 0}},
    {"Icon", {255, 0, 255}},         {"AnchorLine", {128, 128, 128}}, {"GridLine", {255, 255, 255}},
};

class AnchorDrawTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!Platform::Application::exists())
            application_ = std::make_unique<Platform::Application>(std::vector<std::string>{"test_anchor"});
    }
    static void TearDownTestSuite() { application_.reset(); }

    AnchorDrawTest()
    {
        environment.writeUser("style.conf",
                              "[Color]\n"
                              "Anchor=ff0000\nAnchorIn=00ff00\nAnchorOut=0000ff\nAnchorSelect=ffff00\n"
                              "AnchorHover=00ffff\nAnchorEdge=000000\nAnchorLine=808080\n"
                              "GridLine=ffffff\nHandleX=ff0000\nHandleXHover=00ffff\n");
        settings = std::make_unique<Setting::SettingService>(metrics);
        setting = std::make_unique<Component::SettingComponent>();
        control = std::make_unique<AnchorTest::TestAnchorControl>(setting.get(), kSide, kSide);
        control->strokeStyleList = &strokes;
        control->target = &image;
        control->videoRect = {0.0f, 0.0f, static_cast<float>(kSide), static_cast<float>(kSide)};
        control->anchors.items.reserve(32); // references returned by add() stay valid
    }

    // An item at pixel positions (mapped back through the video rectangle).
    AnchorItem& add(std::int32_t type, std::vector<Float2> pixels, std::uint32_t flags,
                    std::shared_ptr<Effect::EffectBase> itemEffect, std::int32_t id,
                    std::shared_ptr<Edit::Object> itemObject = nullptr)
    {
        AnchorItem& item = control->anchors.items.emplace_back(type, flags, itemObject ? itemObject : object,
                                                               std::move(itemEffect), id);
        for (const Float2& p : pixels)
            item.points.push_back(Float2{(p[0] - 100.0f) / 100.0f, (100.0f - p[1]) / 100.0f});
        return item;
    }

    void draw()
    {
        image.clear(Platform::ColorF{0, 0, 0, 0});
        control->updateAnchorList();
        control->drawAnchorList();
    }

    // The style colour name nearest each probed pixel, as PIL reads the
    // image; "none" where (almost) nothing was drawn.
    std::vector<std::string> colours(const std::vector<std::pair<int, int>>& probes)
    {
        const auto path = folder.path() / "anchors.rgba";
        {
            std::ofstream out(path, std::ios::binary);
            for (std::uint32_t y = 0; y < image.height(); ++y)
                out.write(reinterpret_cast<const char*>(image.bits() + y * image.stride()), image.width() * 4);
        }
        std::string input = fmt::format("{} {} {}", path.string(), image.width(), image.height());
        for (const auto& [x, y] : probes)
            input += fmt::format(" {} {}", x, y);
        const std::string script = R"(
import sys
from PIL import Image
args = sys.stdin.read().split()
w, h = int(args[1]), int(args[2])
img = Image.frombytes('RGBA', (w, h), open(args[0], 'rb').read())
c = [int(v) for v in args[3:]]
print(' '.join(str(v) for i in range(0, len(c), 2) for v in img.getpixel((c[i], c[i + 1]))))
)";
        const std::vector<float> rgba = TestSupport::parseFloats(TestSupport::runPython(script, input));
        std::vector<std::string> names;
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
            if (rgba[i + 3] < 128) {
                names.push_back("none");
                continue;
            }
            std::string best;
            float bestDistance = 1e9f;
            for (const auto& [name, rgb] : kPalette) {
                float d = 0;
                for (int k = 0; k < 3; ++k)
                    d += (rgba[i + k] - rgb[k]) * (rgba[i + k] - rgb[k]);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = name;
                }
            }
            names.push_back(best);
        }
        return names;
    }
    std::string colourAt(int x, int y) { return colours({{x, y}}).at(0); }

    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::unique_ptr<Setting::SettingService> settings;
    Media::Direct2DService direct2D;
    Resource::StrokeStyleList strokes;
    Edit::EditService edit;
    std::unique_ptr<Component::SettingComponent> setting;
    Platform::ImageDrawTarget image{kSide, kSide, Platform::ImageFormat::Rgba8Premultiplied};
    std::unique_ptr<AnchorTest::TestAnchorControl> control;
    TestSupport::TempFolder folder;
    std::shared_ptr<AnchorTest::TestEffect> effect = std::make_shared<AnchorTest::TestEffect>();
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>();

private:
    static inline std::unique_ptr<Platform::Application> application_;
};

TEST_F(AnchorDrawTest, EmptyListOpensNoDrawingPass)
{
    TestSupport::RecordingDrawTarget recording;
    control->target = &recording;
    control->updateAnchorList();
    control->drawAnchorList();
    EXPECT_TRUE(recording.calls.empty());

    add(Point, {{100.5f, 100.5f}}, 0, effect, 1);
    control->updateAnchorList();
    control->drawAnchorList();
    ASSERT_FALSE(recording.calls.empty());
    EXPECT_EQ(recording.calls.front(), "beginDraw");
    EXPECT_EQ(recording.calls.back(), "endDraw");
}

TEST_F(AnchorDrawTest, HiddenItemShowsOnlyWhenHoveredInTheHoverColour)
{
    // A point ring of radius 36 around the pixel centre (100.5, 100.5): its
    // rightmost stroke pixel is (136, 100).
    add(Point, {{100.5f, 100.5f}}, Flag::Hidden, effect, 1);
    draw();
    EXPECT_EQ(colourAt(136, 100), "none");
    control->procMouseMove(100, 100);
    ASSERT_NE(control->hoverItem, nullptr);
    draw();
    EXPECT_EQ(colourAt(136, 100), "AnchorHover");
    EXPECT_EQ(colourAt(100, 136), "AnchorHover");
}

TEST_F(AnchorDrawTest, HoverOnlyObjectAnchorOfASelectedObjectIsDrawnInSelectColour)
{
    add(Area, {{40.5f, 40.5f}, {40.5f, 160.5f}, {160.5f, 160.5f}, {160.5f, 40.5f}},
        Flag::HoverOnly | Flag::ObjectAnchor, effect, 100000000);
    draw();
    EXPECT_EQ(colourAt(100, 40), "none"); // not selected: only drawn when hovered
    object->selected = 1;
    draw();
    EXPECT_EQ(colourAt(100, 40), "AnchorSelect");
    EXPECT_EQ(colourAt(40, 100), "AnchorSelect");
    // Hovered too: the highlight pass keeps the select colour.
    control->procMouseMove(100, 100);
    draw();
    EXPECT_EQ(colourAt(100, 40), "AnchorSelect");
}

TEST_F(AnchorDrawTest, SectionPointsTakeTheInAndOutColours)
{
    EXPECT_EQ(setting->sectionViewMode, 2); // the default
    setting->shownPoint = 2;
    // Whole-object ids keep solid strokes; section ids are dashed, so the
    // probes sit on the top of each ring, where a dash begins.
    add(Point, {{40.5f, 40.5f}}, 0, effect, 2);
    add(Point, {{150.5f, 40.5f}}, 0, effect, 3);
    add(Point, {{40.5f, 150.5f}}, 0, effect, 4);
    add(SmallPoint, {{150.5f, 150.5f}}, 0, effect, 2); // other types keep "Anchor"
    draw();
    // The stroke at the ring's right end (x + r), where a dash starts.
    const std::vector<std::pair<int, int>> probes{{76, 40}, {186, 40}, {76, 150}, {160, 150}};
    EXPECT_EQ(colours(probes), (std::vector<std::string>{"AnchorIn", "AnchorOut", "Anchor", "Anchor"}));

    setting->sectionViewMode = 1;
    draw();
    EXPECT_EQ(colours(probes), (std::vector<std::string>{"AnchorIn", "Anchor", "Anchor", "Anchor"}));
}

TEST_F(AnchorDrawTest, SectionAnchorsAreDashedWholeObjectAnchorsSolid)
{
    // Two areas with a straight top edge along the pixel row 30 and 130. The
    // setting window shows no point, so section 0 is neither in nor out.
    add(Area, {{20.5f, 30.5f}, {20.5f, 90.5f}, {180.5f, 90.5f}, {180.5f, 30.5f}}, 0, effect, 0);
    add(Area, {{20.5f, 130.5f}, {20.5f, 190.5f}, {180.5f, 190.5f}, {180.5f, 130.5f}}, 0, effect, 100000000);
    draw();
    std::vector<std::pair<int, int>> probes;
    for (int x = 40; x < 160; ++x)
        probes.emplace_back(x, 30);
    for (int x = 40; x < 160; ++x)
        probes.emplace_back(x, 130);
    const std::vector<std::string> names = colours(probes);
    const auto count = [&](std::size_t from, const char* name) {
        return std::count(names.begin() + static_cast<std::ptrdiff_t>(from),
                          names.begin() + static_cast<std::ptrdiff_t>(from + 120), std::string(name));
    };
    // Dashes of 3.6 pixels with gaps as long, over the solid dark outline.
    EXPECT_GT(count(0, "Anchor"), 40);
    EXPECT_GT(count(0, "AnchorEdge"), 40);
    EXPECT_EQ(count(120, "Anchor"), 120);

    // The dashed style is the first shared one: custom dashes {3, 3}.
    const Platform::StrokeStyle* dashed = strokes.get(0);
    EXPECT_EQ(dashed->properties.dashStyle, Platform::DashStyle::Custom);
    EXPECT_EQ(dashed->dashes, (std::vector<float>{3.0f, 3.0f}));
}

TEST_F(AnchorDrawTest, HoveredCornerHandleIsAFilledSquare)
{
    add(CornerHandle, {{100.5f, 100.5f}, {100.5f, 180.5f}, {180.5f, 100.5f}}, Flag::Resize | Flag::ToolTip, effect,
        100000000);
    draw();
    EXPECT_EQ(colourAt(100, 100), "none"); // an outline only
    EXPECT_EQ(colourAt(106, 100), "Anchor");
    control->procMouseMove(101, 99);
    ASSERT_NE(control->hoverItem, nullptr);
    draw();
    EXPECT_EQ(colourAt(100, 100), "AnchorHover");
    EXPECT_EQ(colourAt(103, 97), "AnchorHover");
}

TEST_F(AnchorDrawTest, HoveringHidesOtherEffectsAnchorsButKeepsTheButtons)
{
    auto other = std::make_shared<AnchorTest::TestEffect>(L"Other");
    add(SmallPoint, {{40.5f, 40.5f}}, 0, effect, 100000000);
    add(SmallPoint, {{140.5f, 140.5f}}, 0, other, 100000000);
    std::vector<std::uint8_t> magenta(32 * 32 * 4);
    for (std::size_t i = 0; i < magenta.size(); i += 4) {
        magenta[i] = 255;
        magenta[i + 2] = 255;
        magenta[i + 3] = 255;
    }
    Platform::Bitmap icon(32, 32, magenta.data(), 32 * 4, Platform::BitmapFormat::Rgba8Ignore);
    control->anchors.addButton(object, other, 200000000, &icon);

    // Ring of radius 10: stroke at (x + 10, y).
    const std::vector<std::pair<int, int>> probes{{50, 40}, {150, 140}, {184, 16}};
    control->updateAnchorList();
    control->procMouseMove(40, 40);
    ASSERT_NE(control->hoverItem, nullptr);
    draw();
    EXPECT_EQ(colours(probes), (std::vector<std::string>{"AnchorHover", "Anchor", "Icon"}));

    edit.getOptions().mouseHoverHideOtherAnchor = 1;
    draw();
    EXPECT_EQ(colours(probes), (std::vector<std::string>{"AnchorHover", "none", "Icon"}));

    // Nothing hovered: everything shows again.
    control->procMouseLeave();
    draw();
    EXPECT_EQ(colours(probes), (std::vector<std::string>{"Anchor", "Anchor", "Icon"}));
}

TEST_F(AnchorDrawTest, HoveredButtonShowsAFrameInsteadOfItsIcon)
{
    std::vector<std::uint8_t> magenta(32 * 32 * 4, 255);
    Platform::Bitmap icon(32, 32, magenta.data(), 32 * 4, Platform::BitmapFormat::Rgba8Ignore);
    control->anchors.addButton(object, effect, 200000000, &icon);
    control->updateAnchorList();
    control->procMouseMove(184, 16);
    ASSERT_NE(control->hoverItem, nullptr);
    draw();
    // Over the icon's own pass, the highlight frame runs along the edges.
    EXPECT_EQ(colourAt(184, 0), "AnchorHover");
}

TEST_F(AnchorDrawTest, AButtonNamingAStyleBitmapDrawsItAndTableKeysUseTheWindowsBrushes)
{
    Media::ImageService images;
    Window::StyleBrushList brushes;
    Window::StyleBitmapList bitmaps;
    brushes.renderTarget = control.get();
    bitmaps.renderTarget = control.get();
    control->styleBrushList = &brushes;
    control->styleBitmapList = &bitmaps;

    // The camera's free-view button names entry 2, the grey movie camera;
    // the render workers never make the bitmap, the preview does as it draws.
    Anchor::AnchorItem& button = control->anchors.addButton(object, effect, 200000001, nullptr);
    button.styleBitmap = 2;
    EXPECT_EQ(bitmaps.entries[2].resource, nullptr);
    draw();
    ASSERT_NE(bitmaps.entries[2].resource, nullptr);
    // A pixel of the camera's body, grey (AnchorLine is 808080 here).
    EXPECT_EQ(colourAt(168 + 12, 18), "AnchorLine");
    control->anchors.items.back().styleBitmap = 1;
    draw();
    EXPECT_EQ(colourAt(168 + 12, 18), "GridLine");

    // A key of the table is the window's brush; no copy of the control's own.
    Anchor::AnchorItem& point = add(SmallPoint, {{40.5f, 40.5f}}, 0, effect, 100000000);
    EXPECT_EQ(control->getItemBrush(point), brushes.get(Window::StyleBrushList::findSolid("Anchor")));
}

} // namespace
