// The 2-D members of the drawing-resource service: font and colour keys of
// the style file, brushes, stroke styles, text formats and their line
// heights, the dialog fonts, and the aggregate's order of making.
#include "resource/DrawingResource.h"

#include "media/Direct2DService.h"
#include "media/RenderTarget.h"
#include "platform/Application.h"
#include "resource/FontResource.h"
#include "resource/ResourceService.h"
#include "resource/StrokeStyleResource.h"
#include "setting/SettingService.h"

#include "media/RecordingDrawTarget.h"
#include "setting/SettingTestEnvironment.h"
#include "support/GpuServices.h"
#include "support/PythonOracle.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using ::testing::HasSubstr;

// The services a drawing resource needs: settings over a private style file
// (its "Font" and "Color" sections given by the test), the Direct2D service,
// and the Qt application that text measuring needs.
class DrawingResourceTest : public ::testing::Test {
protected:
    // Runs once for each suite, ResourceServiceTest included since it inherits this. An
    // application is made only when none exists yet; otherwise application_ stays empty, and the
    // reset at the end of the suite destroys nothing that was made elsewhere.
    static void SetUpTestSuite()
    {
        if (!Platform::Application::exists())
            application_ = std::make_unique<Platform::Application>(std::vector<std::string>{"test_resource"});
    }
    static void TearDownTestSuite() { application_.reset(); }

    // The file is written before the service is made, so the text is in place whenever the service
    // reads it. A second call in one test would build the new service while the old one is still
    // alive, because the assignment destroys the old one last.
    void useStyle(const std::string& font, const std::string& color)
    {
        environment.writeUser("style.conf", "[Font]\n" + font + "\n[Color]\n" + color + "\n");
        settings = std::make_unique<Setting::SettingService>(metrics);
    }

    // Declaration order matters here: members are destroyed in reverse, so the settings go before
    // the metrics they were given, and the environment with the style file goes last.
    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::unique_ptr<Setting::SettingService> settings;
    Media::Direct2DService direct2D;
    Media::RenderTargetWindow owner;

private:
    static inline std::unique_ptr<Platform::Application> application_;
};

TEST_F(DrawingResourceTest, FontKeysGiveSizeAndFamilyOrTheDefaultFamily)
{
    // A has no family and falls back to DefaultFamily. B shows that a third field is dropped, C
    // that a family name may contain spaces. Empty and Bad both lack a number, and a valid family
    // after the comma does not rescue Bad.
    useStyle(
        "DefaultFamily=DejaVu Sans\nA=9\nB=12,IPAGothic,ignored\nC=12.5,Noto Sans CJK JP\nEmpty=\nBad=x,DejaVu Sans",
        "");
    struct Case {
        const char* key;
        float size;
        const wchar_t* family;
    };
    for (const Case& test :
         {Case{"A", 9.0f, L"DejaVu Sans"}, Case{"B", 12.0f, L"IPAGothic"}, Case{"C", 12.5f, L"Noto Sans CJK JP"}}) {
        const Resource::FontKey font = Resource::readFontKey(test.key);
        // Exact comparison is fine: 9, 12 and 12.5 have exact float values.
        EXPECT_EQ(font.size, test.size) << test.key;
        EXPECT_EQ(font.family, test.family) << test.key;
    }
    // An empty value, a value that is no number and a key absent from the file all end in the same
    // error; none of them falls back to a default size.
    for (const char* key : {"Empty", "Bad", "Missing"})
        EXPECT_THAT(TestSupport::thrownText([&] { Resource::readFontKey(key); }),
                    HasSubstr("ini file parameter invalid format(float) or undefined."))
            << key;
}

TEST_F(DrawingResourceTest, SmallControlFormatIsTheControlFamilyAtEightTenths)
{
    useStyle("Control=15,IPAGothic\nEditControl=11\nLog=", "");
    Resource::TextFormatList formats;
    Platform::TextFormat* small = formats[1].get();
    // Entry 1 has no key of its own in this style: it takes the Control size times 0.8, so 15
    // gives 12, and the Control family with it.
    EXPECT_EQ(small->size, 12.0f);
    EXPECT_EQ(small->family, L"IPAGothic");
    EXPECT_EQ(formats[0].getName(), L"IPAGothic");
    EXPECT_FALSE(small->wordWrapping);
    EXPECT_EQ(small->weight, 400);
    EXPECT_EQ(small->stretch, 5);
    EXPECT_EQ(formats[2].get()->size, 11.0f);
    // A key that fails leaves its entry not made: the next request tries again.
    EXPECT_THAT(TestSupport::thrownText([&] { formats[9].get(); }),
                HasSubstr("ini file parameter invalid format(float) or undefined."));
    EXPECT_EQ(formats[9].format.resource, nullptr);
}

TEST_F(DrawingResourceTest, LineHeightIsMeasuredOnceAndKept)
{
    useStyle("Control=20,DejaVu Sans", "");
    Resource::TextFormatList formats;
    const float height = formats[0].getHeight();
    // The bounds are loose around the size of 20 because the exact height depends on the tables of
    // the font that is found.
    EXPECT_GT(height, 18.0f);
    EXPECT_LT(height, 30.0f);
    formats[0].height = 7.0f; // a stored height is returned without measuring
    EXPECT_EQ(formats[0].getHeight(), 7.0f);
    // Both calls must return the same pointer, so the sign is kept with its format instead of
    // being made for each request.
    EXPECT_EQ(formats[0].getTrimmingSign(), formats[0].getTrimmingSign());
}

TEST_F(DrawingResourceTest, LayoutSizeRoundsUpAndTrimmingCutsToTheWidth)
{
    useStyle("Control=20,DejaVu Sans", "");
    Resource::TextFormatList formats;
    Resource::TextLayout layout;
    // A length of 0 does not give an empty layout: the text must be there to be cut to 60 below.
    // The 3 further down keeps "abc" of "abcdef".
    layout.resource = Resource::TextLayout::create(formats[0].get(), L"Wide text to be cut", 0);
    const float width = layout.getMetrics().width;
    // Rounding up keeps the whole text inside a box of that many pixels: a width of 150.2 gives
    // 151, where truncation would lose the last fraction.
    EXPECT_EQ(layout.getSize(), static_cast<std::int32_t>(std::ceil(width)));
    layout.setTrimming(60, formats[0].getTrimmingSign());
    EXPECT_LE(layout.getMetrics().width, 60.0f);
    EXPECT_EQ(layout.resource->displayText().back(), L'\u2026');
    // A negative width is clamped to 0 and does not reach the layout as it stands.
    layout.setTrimming(-5, formats[0].getTrimmingSign());
    EXPECT_EQ(layout.resource->maxWidth, 0.0f);
    Resource::TextLayout part;
    part.resource = Resource::TextLayout::create(formats[0].get(), L"abcdef", 3);
    EXPECT_EQ(part.resource->text, L"abc");
}

TEST_F(DrawingResourceTest, ColourKeysMakeSolidAndGradientBrushes)
{
    // Six hex digits are red, green and blue; two more are alpha, so the 80 of Half is 128 / 255,
    // about 0.502.
    useStyle("", "Red=ff0000\nThree=ff0000,00ff00,0000ff\nHalf=ff000080\nBroken=zz");
    // An index past the end takes the last colour: 5 in a list of three gives 0000ff. Index 1
    // below is inside the list and gives the green.
    auto third = Resource::ColorBrush::createFromStyleIndex(&owner, "Three", 5);
    EXPECT_EQ(third->color.b, 1.0f);
    EXPECT_EQ(third->color.r, 0.0f);
    auto second = Resource::ColorBrush::createFromStyleIndex(&owner, "Three", 1);
    EXPECT_EQ(second->color.g, 1.0f);
    // A single colour still makes a gradient, with the same colour at both stops. Start and end
    // share x = 0, so the colour does not change from left to right.
    auto red = Resource::GradientBrush::createFromStyle(&owner, "Red");
    ASSERT_EQ(red->stops.size(), 2u);
    EXPECT_EQ(red->stops[0].color.r, 1.0f);
    EXPECT_EQ(red->stops[1].color.r, 1.0f);
    EXPECT_EQ(red->stops[1].position, 1.0f);
    EXPECT_EQ(red->gamma, 2.2f);
    EXPECT_EQ(red->start.x, 0.0f);
    EXPECT_EQ(red->end.x, 0.0f);
    auto across = Resource::GradientBrush::createFromStyle(&owner, "Three");
    EXPECT_EQ(across->stops[0].color.r, 1.0f);
    // Stop 1 is the last colour of the key, blue; the green in the middle is passed over.
    EXPECT_EQ(across->stops[1].color.b, 1.0f);
    // The 0 makes the first stop transparent but leaves its red at 1. The second stop keeps the
    // alpha from the file.
    auto fade = Resource::GradientBrush::createFromStyleFade(&owner, "Half", 0.0f);
    EXPECT_EQ(fade->stops[0].color.r, 1.0f);
    EXPECT_EQ(fade->stops[0].color.a, 0.0f);
    EXPECT_NEAR(fade->stops[1].color.a, 128.0f / 255.0f, 1e-6f);
    for (const char* key : {"Missing", "Broken"})
        EXPECT_THAT(TestSupport::thrownText([&] { Resource::ColorBrush::createFromStyle(&owner, key); }),
                    HasSubstr("ini file parameter invalid format(RGB) or undefined."))
            << key;
}

TEST_F(DrawingResourceTest, StrokeStylesFollowTheirTable)
{
    useStyle("", "");
    Resource::StrokeStyleList styles;
    const Platform::StrokeStyle* dotted = styles[0].createResource();
    EXPECT_EQ(dotted->properties.dashStyle, Platform::DashStyle::Custom);
    EXPECT_EQ(dotted->dashes, (std::vector<float>{3.0f, 3.0f}));
    EXPECT_EQ(dotted->properties.miterLimit, 10.0f);
    EXPECT_EQ(styles[1].createResource()->properties.dashStyle, Platform::DashStyle::Dash);
    const Platform::StrokeStyle* round = styles[2].createResource();
    EXPECT_EQ(round->properties.startCap, Platform::CapStyle::Round);
    EXPECT_EQ(round->properties.dashCap, Platform::CapStyle::Round);
    EXPECT_EQ(round->properties.lineJoin, Platform::LineJoin::Round);
    EXPECT_EQ(round->properties.miterLimit, 1.0f);
    EXPECT_EQ(styles[3].createResource()->properties.lineJoin, Platform::LineJoin::Bevel);
    EXPECT_EQ(styles[2].createResource(), round); // made once
    EXPECT_EQ(styles.get(2), round);
}

TEST_F(DrawingResourceTest, DialogFontsTruncateTheControlSize)
{
    useStyle("Control=12.9,IPAGothic", "");
    // Both fonts are there as soon as the list is constructed, unlike the text formats, which are
    // made on request. A bad Control key therefore fails the constructor.
    Resource::GdiFontList fonts;
    ASSERT_TRUE(fonts.normal && fonts.bold);
    // 12.9 becomes 12, not 13. In GDI a negative height asks for the character height, a positive
    // one for the cell height including internal leading.
    EXPECT_EQ(fonts.normal->height, -12);
    EXPECT_EQ(fonts.normal->weight, 400);
    EXPECT_EQ(fonts.bold->weight, 700);
    EXPECT_EQ(fonts.bold->faceName, L"IPAGothic");
}

// The line metrics of a face, read from its tables by fontTools.
const char* const kFontMetricsOracle = R"PY(
import sys
from fontTools.ttLib import TTFont
path, index = sys.stdin.read().split("\n")[:2]
font = TTFont(path, fontNumber=int(index), lazy=True)
os2 = font["OS/2"]
hhea = font["hhea"]
if os2.fsSelection & (1 << 7):
    ascent, descent, gap = os2.sTypoAscender, -os2.sTypoDescender, os2.sTypoLineGap
else:
    ascent, descent = os2.usWinAscent, os2.usWinDescent
    gap = max(0, hhea.ascent - hhea.descent + hhea.lineGap - ascent - descent)
print(font["head"].unitsPerEm, ascent, descent, gap, os2.yStrikeoutPosition, os2.yStrikeoutSize)
)PY";

TEST_F(DrawingResourceTest, FontFaceTakesItsLineMetricsFromTheFontTables)
{
    useStyle("DefaultFamily=DejaVu Sans", "");
    Resource::FontFace font;
    font.setFont(L"DejaVu Sans", 20.0f, false, false, true, false);
    ASSERT_TRUE(font.face);
    // The oracle gets the file and index of the very face that was chosen, so both sides read the
    // same tables whichever file the system picks for the family. It returns units per em, ascent,
    // descent, gap, strikeout position and strikeout size, in that order.
    const std::vector<float> table = TestSupport::parseFloats(TestSupport::runPython(
        kFontMetricsOracle, font.face->filePath + "\n" + std::to_string(font.face->faceIndex) + "\n"));
    ASSERT_EQ(table.size(), 6u);
    // Converts font units to pixels: at 2048 units per em the scale is 20 / 2048, and an ascent of
    // 1900 units becomes about 18.55.
    const float scale = 20.0f / table[0];
    EXPECT_FLOAT_EQ(font.scale, scale);
    EXPECT_FLOAT_EQ(font.lineHeight, (table[1] + table[2] + table[3]) * scale);
    EXPECT_FLOAT_EQ(font.ascent, table[1] * scale);
    EXPECT_FLOAT_EQ(font.strikethroughPosition, table[4] * scale);
    EXPECT_FLOAT_EQ(font.strikethroughThickness, table[5] * scale);
    EXPECT_GT(font.strikethroughThickness, 0.0f);
    EXPECT_EQ(font.vertical, 0);

    // Vertical writing, no strikethrough; bold takes a heavier face.
    font.setFont(L"DejaVu Sans", 30.0f, true, false, false, true);
    // The same object is set again, so every value of the first call must be replaced. Vertical
    // writing leaves the tables aside: the line height is the size, 30, and the ascent is half of
    // it, 15. The strikethrough thickness must fall back to 0.
    EXPECT_EQ(font.vertical, 1);
    EXPECT_EQ(font.lineHeight, 30.0f);
    EXPECT_EQ(font.ascent, 15.0f);
    EXPECT_EQ(font.strikethroughThickness, 0.0f);
    EXPECT_GT(font.face->weight, 400);
}

// The aggregate with its GPU members needs the Direct3D service too.
class ResourceServiceTest : public DrawingResourceTest {
protected:
    // The sink answers each message box with OK, so a message raised while services are made
    // cannot stop the run waiting for a user.
    void SetUp() override
    {
        Platform::MessageBox::setSink(
            [](const Platform::MessageBox::Request&) { return Platform::MessageBox::kAnswerOk; });
    }
    // The sink is set through a static function and outlives the fixture, so it is emptied for the
    // tests that follow.
    void TearDown() override { Platform::MessageBox::setSink({}); }
};

TEST_F(ResourceServiceTest, MembersAreMadeInOrderAndReachedThroughTheMixIns)
{
    useStyle("Control=14,DejaVu Sans", "");
    // Declared before the aggregate, and so destroyed after it: the aggregate's GPU members are
    // released while this service still exists.
    Media::Direct3DService direct3D;
    Resource::ResourceService service;
    // Declared, and so made, in this order (and released in reverse).
    const std::vector<const void*> members = {
        &service.strokeStyleList, &service.textFormatList,      &service.figurePathList,     &service.samplerStateList,
        &service.blendStateList,  &service.rasterizerStateList, &service.shaderList,         &service.gdiFontList,
        &service.figureList,      &service.transitionList,      &service.permutationTexture, &service.noiseTexture};
    // C++ makes members in declaration order and places later ones at higher addresses, so rising
    // addresses prove the order in which they were made.
    for (std::size_t i = 1; i < members.size(); ++i)
        EXPECT_LT(members[i - 1], members[i]) << "member " << i;
    EXPECT_EQ(service.gdiFontList.normal->height, -14);

    struct User : Resource::FontResource, Resource::StrokeStyleResource {};
    // User gets no arguments: its mix-ins find the current service by themselves, so it has to be
    // made after the aggregate.
    User user;
    EXPECT_EQ(user.textFormatList, &service.textFormatList);
    EXPECT_EQ(user.gdiFontList, &service.gdiFontList);
    EXPECT_EQ(user.strokeStyleList, &service.strokeStyleList);
}

TEST_F(ResourceServiceTest, IconLinesUseTheRoundStrokeScaledByTheIconHeight)
{
    useStyle("Control=14,DejaVu Sans", "");
    Media::Direct3DService direct3D;
    Resource::ResourceService service;
    TestSupport::RecordingDrawTarget recorder;
    Media::RenderTargetWindow window;
    window.target = &recorder;
    window.originX = 10;
    // Each line is x1, y1, x2, y2 and a thickness, as fractions of the icon's box. At 40 × 20 with
    // origin 10 the first runs from 0 × 40 + 10 = 10 to 50 at y = 0.5 × 20 = 10. The thickness
    // scales with the height: 0.1 × 20 = 2 and 0.2 × 20 = 4.
    const std::vector<Media::IconShape::Line> lines = {{0, 0.5f, 1, 0.5f, 0.1f}, {0.5f, 0, 0.5f, 1, 0.2f}};
    Media::IconShape shape;
    shape.lines = &lines;
    Platform::SolidColorBrush brush{Platform::ColorF{1, 1, 1, 1}};
    window.drawIcon(shape, 0, 0, 40, 20, &brush);
    EXPECT_THAT(recorder.calls, ::testing::ElementsAre("drawLine 10 10 50 10 w2", "drawLine 30 0 30 20 w4"));
    // The field is read without calling createResource, so the style must already have been made
    // by this point.
    EXPECT_EQ(service.strokeStyleList[2].resource->properties.lineJoin, Platform::LineJoin::Round);
}

TEST_F(ResourceServiceTest, MissingControlFontFailsTheWholeAggregate)
{
    useStyle("Control=", "");
    Media::Direct3DService direct3D;
    // The dialog fonts read Control in their constructor, so the exception leaves the aggregate
    // half made. C++ then destroys the finished members but does not run the aggregate's own
    // destructor, so the current pointer must be null without its help.
    EXPECT_THAT(TestSupport::thrownText([] { Resource::ResourceService service; }),
                HasSubstr("ini file parameter invalid format(float) or undefined."));
    EXPECT_EQ(Resource::ResourceService::current(), nullptr);
}

} // namespace
