/*
 * Turns an SVG file into a texture. The constructor reads and parses the file and settles two
 * facts: whether its coloured fills count as one colour, and whether its root has a size.
 * createResourceBuffer uses both to edit the parsed tree, then serialises the tree to XML, draws
 * that into a bitmap surface and uploads the surface to the new texture. The edits touch the tree
 * in memory, not the file.
 */
#include "media/SvgDocument.h"

#include "media/Direct3DService.h"
#include "media/RenderTargetDirect3D.h"
#include "media/ResourceBuffer.h"
#include "media/ResultCode.h"
#include "media/SvgPaint.h"
#include "system/Exception.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/LastError.h"
#include "system/StringHelper.h"

#include <fmt/format.h>
#include <charconv>
#include <exception>

namespace Media {

namespace {

constexpr std::int32_t resultFileNotFound = static_cast<std::int32_t>(0x80070002); // ERROR_FILE_NOT_FOUND
constexpr std::int32_t resultInvalidData = static_cast<std::int32_t>(0x8007000D);  // ERROR_INVALID_DATA

// The largest SVG file read: figures and drawings take kilobytes to a few
// megabytes, and the parsed tree takes several times the file's bytes.
constexpr std::uint64_t kMaxSvgFileBytes = 64ull << 20;

// fmt writes the shortest digits that read back as the same float, with a point whatever the
// locale, as attribute values need.
std::string floatText(float value)
{
    return fmt::format("{}", value);
}

// The renderer reads no alpha in a fill colour: a translucent colour fill is
// handed to it as the opaque colour with its alpha folded into
// "fill-opacity".
void moveFillAlphaToOpacity(const Platform::SvgElement& element)
{
    if (element.hasAttribute("fill")) {
        const SvgPaint paint = SvgPaint::parse(element.attribute("fill"));
        if (paint.type == SvgPaint::Type::Color && paint.color.a < 1.0f) {
            // A missing or unreadable "fill-opacity" counts as fully opaque.
            float opacity = 1.0f;
            if (element.hasAttribute("fill-opacity")) {
                const std::string text = element.attribute("fill-opacity");
                float parsed = 1.0f;
                const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
                if (error == std::errc())
                    opacity = parsed;
            }
            ColorF opaque = paint.color;
            opaque.a = 1.0f;
            Platform::SvgElement target = element;
            target.setAttribute("fill", SvgPaint::formatColor(opaque));
            // The two alphas multiply: rgba(255,0,0,0.5) with a "fill-opacity" of 0.5 becomes
            // #ff0000 with 0.25. A second run would change nothing, as the fill is opaque by then.
            target.setAttribute("fill-opacity", floatText(opacity * paint.color.a));
        }
    }
    for (Platform::SvgElement child = element.firstChild(); !child.isNull(); child = child.nextSibling())
        moveFillAlphaToOpacity(child);
}

} // namespace

SvgDocument::SvgDocument(const std::wstring& path) : document(std::make_unique<Platform::SvgDocument>())
{
    constexpr const char* place = "Media::SvgDocument::SvgDocument";
    const std::string utf8 = System::toUtf8String(path);
    std::string content;
    switch (System::File::readWhole(path, kMaxSvgFileBytes, content)) {
    case System::File::ReadResult::Read:
        break;
    case System::File::ReadResult::Missing:
        throw System::makeHResultException("SHCreateStreamOnFileEx", place, resultFileNotFound, utf8);
    case System::File::ReadResult::Failed:
        // Not a regular file, too large, unreadable: refused as a missing
        // file is, with the reason's own code.
        throw System::makeHResultException(
            "SHCreateStreamOnFileEx", place,
            System::hresultFromErrorCode(static_cast<std::int32_t>(System::getLastError())), utf8);
    }
    if (!document->parse(content))
        throw System::makeHResultException("Direct3DService::Get().d2dContext->CreateSvgDocument", place,
                                           resultInvalidData, utf8);
    Platform::SvgElement root = document->root();
    // Alpha 0 tells checkMonochrome that no colour has been recorded yet.
    ColorF recorded{0.0f, 0.0f, 0.0f, 0.0f};
    monochrome = checkMonochrome(root, recorded);
    // A file with nothing but black fills gets here too, as black equals the starting value. The
    // monochrome test always passes in this case, so createResourceBuffer later recolours this
    // white as well, and unfilled shapes take the colour asked for.
    if (recorded.a == 0.0f)
        root.setAttribute("fill", SvgPaint::formatColor(ColorF{1.0f, 1.0f, 1.0f, 1.0f}));
    // One of the two attributes is enough; setSize then writes both.
    hasSize = root.hasAttribute("width") || root.hasAttribute("height");
}

SvgDocument::~SvgDocument() = default;

bool SvgDocument::checkMonochrome(const Platform::SvgElement& element, ColorF& color)
{
    if (element.hasAttribute("fill")) {
        const SvgPaint paint = SvgPaint::parse(element.attribute("fill"));
        if (paint.type == SvgPaint::Type::Color) {
            const ColorF& c = paint.color;
            // Exact comparison: the same text gives the same floats.
            if (c.r != color.r || c.g != color.g || c.b != color.b) {
                // Alpha above 0 means an earlier fill was recorded. Red then blue fails here;
                // black then red passes, because black matched the start and left nothing
                // recorded; red then black fails.
                if (color.a > 0.0f)
                    return false;
                // The alpha is stored but not compared, so fills that differ in alpha alone still
                // count as one colour.
                color = c;
            }
        }
    }
    for (Platform::SvgElement child = element.firstChild(); !child.isNull(); child = child.nextSibling())
        if (!checkMonochrome(child, color))
            return false;
    return true;
}

void SvgDocument::setColor(const Platform::SvgElement& element, ColorF& color)
{
    if (element.hasAttribute("fill")) {
        const SvgPaint paint = SvgPaint::parse(element.attribute("fill"));
        if (paint.type == SvgPaint::Type::Color) {
            // The alpha is replaced for each coloured fill before it is used, so none carries over
            // to the next. With red asked for, rgba(0,0,0,0.5) becomes rgba(255,0,0,0.500000).
            color.a = paint.color.a;
            Platform::SvgElement target = element;
            target.setAttribute("fill", SvgPaint::formatColor(color));
        }
    }
    for (Platform::SvgElement child = element.firstChild(); !child.isNull(); child = child.nextSibling())
        setColor(child, color);
}

void SvgDocument::setSize(std::uint32_t width, std::uint32_t height)
{
    Platform::SvgElement root = document->root();
    root.setAttribute("width", floatText(static_cast<float>(width)));
    root.setAttribute("height", floatText(static_cast<float>(height)));
}

bool SvgDocument::canLoadFile(const std::wstring& path)
{
    return System::FileName::getFileExtension(path) == L"svg";
}

bool SvgDocument::isLoadable(const std::wstring& path)
{
    try {
        // Does the full read, parse and colour test and then drops the document, so a caller that
        // goes on to draw the file pays for loading it twice.
        SvgDocument document(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::unique_ptr<ResourceBuffer> SvgDocument::createResourceBuffer(const std::wstring& path, std::uint32_t width,
                                                                  std::uint32_t height, const ColorF& color,
                                                                  std::uint32_t format)
{
    if (format == 0)
        format = Direct3DService::Get().pixelFormat;
    auto buffer = std::make_unique<ResourceBuffer>(width, height, format);
    RenderTargetDirect3D surface(*buffer); // transparent
    {
        // The block ends the pass before the upload below. If loading throws, unwinding ends the
        // pass and frees the texture.
        RenderTargetDirect3D::Pass pass(surface);
        SvgDocument svg(path);
        if (svg.monochrome) {
            // setColor overwrites the alpha of the colour it is given, and the caller's is const.
            ColorF copy = color;
            setColor(svg.document->root(), copy);
        }
        if (svg.hasSize)
            svg.setSize(buffer->getWidth(), buffer->getHeight());
        // Needed for both kinds of document, since setColor leaves a translucent fill translucent.
        moveFillAlphaToOpacity(svg.document->root());
        // An unreadable document was refused when it was loaded; the
        // renderer's own verdict is not checked, like the end of drawing.
        surface.bitmap->drawSvg(svg.document->toXml(),
                                Platform::RectF{0.0f, 0.0f, static_cast<float>(buffer->getWidth()),
                                                static_cast<float>(buffer->getHeight())});
    }
    surface.upload();
    return buffer;
}

} // namespace Media
