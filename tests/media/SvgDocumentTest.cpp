// SVG figure documents: the single-colour test and recolouring, the root's
// size, the file tests, and a rendering compared with rsvg-convert's.
#include "media/SvgDocument.h"

#include "media/ResourceBuffer.h"

#include "support/GpuServices.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;

// The root element is left open, so each user must append its shapes and the closing tag. The view
// box is 8 × 8, the default size of render(), so one user unit covers one pixel.
constexpr const char* kOpen = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 8">)";

// Left half drawn with the first fill, right half with the second; an empty
// fill text leaves the attribute out.
std::string twoHalves(const std::string& left, const std::string& right)
{
    const auto rect = [](int x, const std::string& fill) {
        std::string text = "<rect x=\"" + std::to_string(x) + "\" y=\"0\" width=\"4\" height=\"8\"";
        if (!fill.empty())
            text += " fill=\"" + fill + "\"";
        return text + "/>";
    };
    return std::string(kOpen) + rect(0, left) + rect(4, right) + "</svg>";
}

class SvgDocumentTest : public TestSupport::GpuTest {
protected:
    std::wstring write(const std::string& name, const std::string& text) { return folder_.write(name, text).wstring(); }
    // Premultiplied RGBA of texel (x, y) of an 8 × 8 rendering.
    static std::vector<float> texel(const std::vector<float>& texels, std::uint32_t width, std::uint32_t x,
                                    std::uint32_t y)
    {
        // Texels lie row by row with four floats each: (6, 4) at width 8 starts at (4 · 8 + 6) · 4
        // = 152.
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
        return {texels[at], texels[at + 1], texels[at + 2], texels[at + 3]};
    }
    // Goes through a file because the renderer takes a path. It also checks the width and the
    // pixel format of each buffer, so the tests calling it need not repeat that.
    std::vector<float> render(const std::string& text, const Media::ColorF& color, std::uint32_t width = 8,
                              std::uint32_t height = 8)
    {
        const auto buffer =
            Media::SvgDocument::createResourceBuffer(write("figure.svg", text), width, height, color, 0);
        EXPECT_EQ(buffer->getWidth(), width);
        EXPECT_EQ(buffer->getFormat(), direct3D().pixelFormat);
        return buffer->texture->readFloat();
    }

    // Holds the written files for as long as the fixture lives, which covers the loading in the
    // constructor and in render().
    TestSupport::TempFolder folder_;
};

// One pair of fills with both outcomes expected from it: the flag found on loading, and the
// premultiplied texels after green was asked for.
struct MonochromeCase {
    const char* label;
    std::string left, right; // fills of the two halves
    bool monochrome;
    std::vector<float> leftTexel, rightTexel; // rendered with green
};

// The flag and the rendering are checked together: a single-colour document gives up its fills for
// the green asked for, while the others must come out in their own colours.
TEST_F(SvgDocumentTest, FillsDecideWhetherTheColourAskedForIsTaken)
{
    // Order matters for black. Before the first other colour it is passed over, so black then red
    // counts as one colour and both halves turn green; after red it counts as a second colour. A
    // half without a fill turns green only when no shape has one, since it then inherits the
    // root's fill. Beside a filled half it stays at SVG's default black. Texels are premultiplied,
    // so green at alpha 0.5 reads (0, 0.5, 0, 0.5).
    const std::vector<MonochromeCase> cases = {
        {"no fills: white root fill, recoloured", "", "", true, {0, 1, 0, 1}, {0, 1, 0, 1}},
        {"red then blue: own colours kept", "red", "blue", false, {1, 0, 0, 1}, {0, 0, 1, 1}},
        {"black then red: red recorded", "black", "#ff0000", true, {0, 1, 0, 1}, {0, 1, 0, 1}},
        {"red then black: fails", "red", "black", false, {1, 0, 0, 1}, {0, 0, 0, 1}},
        {"one red, one unfilled", "rgb(255,0,0)", "", true, {0, 1, 0, 1}, {0, 0, 0, 1}},
        {"none is neither tested nor changed", "none", "red", true, {0, 0, 0, 0}, {0, 1, 0, 1}},
        {"half-transparent red keeps its alpha", "rgba(255,0,0,0.5)", "", true, {0, 0.5f, 0, 0.5f}, {0, 0, 0, 1}},
    };
    for (const MonochromeCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string text = twoHalves(c.left, c.right);
        Media::SvgDocument document(write("case.svg", text));
        EXPECT_EQ(document.monochrome, c.monochrome);
        const auto texels = render(text, {0, 1, 0, 1});
        // Columns 1 and 6 lie well inside the halves, which meet at x = 4, so no edge blending
        // enters the comparison.
        TestSupport::expectHalfNear(texel(texels, 8, 1, 4), c.leftTexel);
        TestSupport::expectHalfNear(texel(texels, 8, 6, 4), c.rightTexel);
    }
}

TEST_F(SvgDocumentTest, UnfilledDocumentRendersInTheColourAskedFor)
{
    const auto texels = render(std::string(kOpen) + R"(<circle cx="4" cy="4" r="3"/></svg>)", {1, 0, 0, 1});
    // The centre of texel (4, 4) is about 0.7 from the circle's centre, inside the radius of 3.
    // That of texel (0, 0) is about 4.9 away and must stay transparent.
    TestSupport::expectHalfNear(texel(texels, 8, 4, 4), {1, 0, 0, 1});
    TestSupport::expectHalfNear(texel(texels, 8, 0, 0), {0, 0, 0, 0});
}

TEST_F(SvgDocumentTest, RedAtHalfAlphaRecolouredBlueStaysAtHalfAlpha)
{
    const auto texels = render(
        std::string(kOpen) + R"svg(<rect width="8" height="8" fill="rgba(255,0,0,0.5)"/></svg>)svg", {0, 0, 1, 1});
    // Only the hue is replaced: blue 1 times the fill's own alpha 0.5 gives 0.5 in the
    // premultiplied texel.
    TestSupport::expectHalfNear(texel(texels, 8, 3, 3), {0, 0, 0.5f, 0.5f}, 2);
}

TEST_F(SvgDocumentTest, GradientFillIsKept)
{
    // Both stops are the same blue, so the gradient half has one known colour wherever it is
    // sampled.
    const std::string text = std::string(kOpen) + R"(<defs><linearGradient id="g"><stop offset="0" stop-color="#00f"/>)"
                                                  R"(<stop offset="1" stop-color="#00f"/></linearGradient></defs>)"
                                                  R"svg(<rect width="4" height="8" fill="url(#g)"/>)svg"
                                                  R"svg(<rect x="4" width="4" height="8" fill="red"/></svg>)svg";
    Media::SvgDocument document(write("gradient.svg", text));
    // The reference is not counted as a colour, which leaves red as the only one.
    EXPECT_TRUE(document.monochrome);
    // The root's first child is the defs element and its sibling the first rectangle. This
    // document was only loaded; that recolouring leaves the reference alone too is shown by the
    // blue texel below.
    EXPECT_EQ(document.document->root().firstChild().nextSibling().attribute("fill"), "url(#g)");
    const auto texels = render(text, {0, 1, 0, 1});
    TestSupport::expectHalfNear(texel(texels, 8, 1, 4), {0, 0, 1, 1});
    TestSupport::expectHalfNear(texel(texels, 8, 6, 4), {0, 1, 0, 1});
}

TEST_F(SvgDocumentTest, RootWithAWidthTakesTheTextureSize)
{
    // Without a view box the user unit is one pixel once the root is
    // 200 × 100; kept at width 10 the square would be stretched twentyfold.
    const std::string text =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="10"><rect width="5" height="5" fill="red"/></svg>)";
    Media::SvgDocument document(write("sized.svg", text));
    // A width alone is enough for the flag, although the root has no height.
    EXPECT_TRUE(document.hasSize);
    // Writes both attributes, so the height that was missing is added and not just the width
    // replaced.
    document.setSize(200, 100);
    EXPECT_EQ(document.document->root().attribute("width"), "200");
    EXPECT_EQ(document.document->root().attribute("height"), "100");

    const auto texels = render(text, {0, 0, 1, 1}, 200, 100);
    // The square must cover 5 × 5 pixels: (4, 4) is inside and (6, 6) outside. Stretched
    // twentyfold it would reach 100 pixels and fill (50, 50) as well, which the last check rules
    // out.
    TestSupport::expectHalfNear(texel(texels, 200, 4, 4), {0, 0, 1, 1});
    TestSupport::expectHalfNear(texel(texels, 200, 6, 6), {0, 0, 0, 0});
    TestSupport::expectHalfNear(texel(texels, 200, 50, 50), {0, 0, 0, 0});

    // A view box does not count as a size. With no shape to give a colour, loading puts white on
    // the root, the fill that recolouring later replaces.
    Media::SvgDocument unsized(write("unsized.svg", std::string(kOpen) + "</svg>"));
    EXPECT_FALSE(unsized.hasSize);
    EXPECT_EQ(unsized.document->root().attribute("fill"), "#ffffff");
}

TEST_F(SvgDocumentTest, FileTestsLookAtTheExtensionAndTheContent)
{
    // None of these paths is written to disk, so the answer can come from the name alone. Case is
    // ignored, only the last extension counts, and an extension on a folder does not.
    for (const auto& [path, loadable] : std::vector<std::pair<std::wstring, bool>>{{L"a/b.svg", true},
                                                                                   {L"FIG.SVG", true},
                                                                                   {L"x.Svg", true},
                                                                                   {L"x.svgz", false},
                                                                                   {L"svg", false},
                                                                                   {L"x.svg.png", false},
                                                                                   {L"dir.svg/x", false}})
        EXPECT_EQ(Media::SvgDocument::canLoadFile(path), loadable) << std::string(path.begin(), path.end());

    // From here on every name ends in .svg, so a refusal comes from the content: plain text is not
    // XML, and the html file is well-formed but has the wrong root element.
    EXPECT_TRUE(Media::SvgDocument::isLoadable(write("good.svg", twoHalves("red", ""))));
    EXPECT_FALSE(Media::SvgDocument::isLoadable(write("text.svg", "just some text\n")));
    EXPECT_FALSE(Media::SvgDocument::isLoadable(write("html.svg", "<html><body/></html>")));
    // A missing file is a plain false here, whereas constructing a document from it throws, with a
    // text that names the step that failed.
    EXPECT_FALSE(Media::SvgDocument::isLoadable(folder_.wstr() + L"/missing.svg"));
    EXPECT_THAT(TestSupport::thrownText([&] { Media::SvgDocument(folder_.wstr() + L"/missing.svg"); }),
                HasSubstr("SHCreateStreamOnFileEx"));
    EXPECT_THAT(TestSupport::thrownText([&] { Media::SvgDocument(write("bad.svg", "<svg")); }),
                HasSubstr("CreateSvgDocument"));
}

TEST_F(SvgDocumentTest, RenderingMatchesRsvgConvert)
{
    // Several colours, so the document keeps them; shapes with curves and
    // slanted edges, so antialiasing is compared too.
    const std::string text = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">)"
                             R"(<rect x="2" y="3" width="12" height="10" fill="#3080ff"/>)"
                             R"(<circle cx="20" cy="20" r="9" fill="orange"/>)"
                             R"svg(<path d="M4 28 L14 16 L16 30 Z" fill="rgb(20,160,60)"/></svg>)svg";
    // 32 units become 48 pixels, a scale of 1.5, so even the rectangle has partly covered rows:
    // its top edge at y = 3 lands on 4.5.
    const std::wstring path = write("compare.svg", text);
    // Magenta is asked for but occurs nowhere in the figure, so wrongly recoloured shapes would
    // stand far off the reference.
    const auto buffer = Media::SvgDocument::createResourceBuffer(path, 48, 48, {1, 0, 1, 1}, 0);
    const std::vector<float> ours = buffer->texture->readFloat();

    const std::string png = (folder_.path() / "rsvg.png").string();
    // The script splits its input at white space to get the two paths, so neither path may contain
    // a blank.
    const std::string script = R"(
import subprocess, sys
import numpy as np
from PIL import Image
svg, png = sys.stdin.read().split()
subprocess.run(["rsvg-convert", "-w", "48", "-h", "48", "-o", png, svg], check=True)
a = np.asarray(Image.open(png).convert("RGBA"), dtype=np.float64) / 255.0
a[..., :3] *= a[..., 3:4]          # premultiply, as work textures hold colour
print(" ".join(repr(float(v)) for v in a.reshape(-1)))
)";
    const std::vector<float> theirs = TestSupport::parseFloats(
        TestSupport::runPython(script, std::string(folder_.path() / "compare.svg") + " " + png));
    // Both sides should hold 48 · 48 · 4 = 9216 values. The test must stop on a mismatch because
    // the loop indexes both lists by the length of one.
    ASSERT_EQ(theirs.size(), ours.size());
    double sum = 0;
    std::size_t far = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const double difference = std::fabs(ours[i] - theirs[i]);
        sum += difference;
        if (difference > 0.25)
            ++far;
    }
    // Antialiasing differs at edges only: small on average, few large.
    EXPECT_LT(sum / static_cast<double>(ours.size()), 0.01);
    // Counts colour channels, not pixels. The division is whole, 9216 / 100 = 92, so at most 91
    // values may differ by more than 0.25.
    EXPECT_LT(far, ours.size() / 100);
}

} // namespace
