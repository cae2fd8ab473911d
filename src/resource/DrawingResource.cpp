#include "resource/DrawingResource.h"

#include "media/Direct2DService.h"
#include "media/ImageBuffer.h"
#include "media/RenderTarget.h"
#include "media/ResourceBuffer.h"
#include "platform/FontMetrics.h"
#include "setting/SettingService.h"
#include "setting/SettingValue.h"
#include "system/Exception.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace Resource {

namespace {

::System::IniFile::VALUE& styleValue(const char* section, const char* key)
{
    Setting::SettingService* settings = Setting::SettingService::current();
    if (!settings)
        throw System::makeException("Resource::ResourceService", "setting service not created.", nullptr);
    return settings->styleIni.getValueRef(section, key);
}

Platform::ColorF toColor(const float* rgba)
{
    return Platform::ColorF{rgba[0], rgba[1], rgba[2], rgba[3]};
}

} // namespace

FontKey readFontKey(const char* key)
{
    const std::vector<::System::IniFile::VALUE> pieces = styleValue("Font", key).split(",");
    FontKey font;
    font.size = pieces.at(0).toFloat();
    // Pieces after the family are ignored.
    font.family = pieces.size() >= 2 ? pieces[1].toString() : Setting::DefaultFamily.get();
    return font;
}

std::vector<std::array<float, 4>> readColorKey(const char* key)
{
    std::vector<std::array<float, 4>> colors;
    for (const ::System::IniFile::VALUE& piece : styleValue("Color", key).split(",")) {
        std::array<float, 4> rgba{};
        piece.toRGBA(rgba.data());
        colors.push_back(rgba);
    }
    return colors;
}

// ---------------------------------------------------------------- brushes

std::shared_ptr<Platform::SolidColorBrush> ColorBrush::create(Platform::DrawTarget* target, const float* rgba)
{
    (void)target; // brushes serve every target
    return std::make_shared<Platform::SolidColorBrush>(toColor(rgba));
}

std::shared_ptr<Platform::SolidColorBrush> ColorBrush::createFromStyle(Media::RenderTarget* owner, const char* key)
{
    float rgba[4];
    styleValue("Color", key).toRGBA(rgba);
    return create(owner->target, rgba);
}

std::shared_ptr<Platform::SolidColorBrush> ColorBrush::createFromStyleIndex(Media::RenderTarget* owner, const char* key,
                                                                            std::size_t index)
{
    const std::vector<std::array<float, 4>> colors = readColorKey(key);
    return create(owner->target, colors[std::min(index, colors.size() - 1)].data());
}

std::shared_ptr<Platform::LinearGradientBrush> GradientBrush::create(Platform::DrawTarget* target, const float* start,
                                                                     const float* end)
{
    (void)target;
    std::vector<Platform::GradientStop> stops{{0.0f, toColor(start)}, {1.0f, toColor(end)}};
    return std::make_shared<Platform::LinearGradientBrush>(std::move(stops), 2.2f);
}

std::shared_ptr<Platform::LinearGradientBrush> GradientBrush::createFromStyle(Media::RenderTarget* owner,
                                                                              const char* key)
{
    const std::vector<std::array<float, 4>> colors = readColorKey(key);
    return create(owner->target, colors.front().data(), colors.back().data());
}

std::shared_ptr<Platform::LinearGradientBrush> GradientBrush::createFromStyleFade(Media::RenderTarget* owner,
                                                                                  const char* key, float factor)
{
    const std::vector<std::array<float, 4>> colors = readColorKey(key);
    std::array<float, 4> faded = colors.back();
    faded[3] *= factor;
    return create(owner->target, faded.data(), colors.back().data());
}

// ---------------------------------------------------------------- stroke styles

StrokeStyleList::StrokeStyleList()
{
    using Platform::CapStyle;
    using Platform::DashStyle;
    using Platform::LineJoin;
    struct Entry {
        CapStyle cap;
        LineJoin join;
        float miterLimit;
        DashStyle dash;
        std::vector<float> dashes;
    };
    const Entry table[count] = {
        {CapStyle::Flat, LineJoin::Miter, 10.0f, DashStyle::Custom, {3.0f, 3.0f}},
        {CapStyle::Flat, LineJoin::Miter, 10.0f, DashStyle::Dash, {}},
        {CapStyle::Round, LineJoin::Round, 1.0f, DashStyle::Solid, {}},
        {CapStyle::Flat, LineJoin::Bevel, 1.0f, DashStyle::Solid, {}},
    };
    for (std::size_t i = 0; i < count; ++i) {
        const Entry entry = table[i];
        entries_[i].generator = [entry](std::shared_ptr<Platform::StrokeStyle>* slot) {
            Platform::StrokeStyleProperties properties;
            properties.startCap = properties.endCap = properties.dashCap = entry.cap;
            properties.lineJoin = entry.join;
            properties.miterLimit = entry.miterLimit;
            properties.dashStyle = entry.dash;
            properties.dashOffset = 0.0f;
            *slot = Media::Direct2DService::Get().factory->createStrokeStyle(properties, entry.dashes);
            if (!*slot)
                throw System::makeHResultException("Direct2DService::Get().factory->CreateStrokeStyle",
                                                   "Resource::StrokeStyleList::StrokeStyleList::<lambda>", -1);
        };
    }
}

Platform::StrokeStyle* StrokeStyleList::get(std::size_t index)
{
    std::lock_guard<std::mutex> lock(createLock_);
    return entries_.at(index).createResource();
}

// ---------------------------------------------------------------- text formats

std::shared_ptr<Platform::TextFormat> TextFormat::create(const std::wstring& family, float size)
{
    std::shared_ptr<Platform::TextFormat> format = Media::Direct2DService::Get().writeFactory->createTextFormat(
        family, 400, Platform::FontStyle::Normal, 5, size, L"");
    if (!format)
        throw System::makeHResultException("Direct2DService::Get().writeFactory->CreateTextFormat",
                                           "Resource::TextFormat::create", -1);
    format->wordWrapping = false;
    return format;
}

std::wstring TextFormat::getName()
{
    return get()->family;
}

Platform::TrimmingSign* TextFormat::getTrimmingSign()
{
    if (!trimmingSign)
        trimmingSign = Media::Direct2DService::Get().writeFactory->createEllipsisTrimmingSign(*get());
    return trimmingSign.get();
}

float TextFormat::getHeight()
{
    if (height != 0.0f)
        return height;
    TextLayout layout;
    layout.resource = TextLayout::create(get(), L"", 0);
    height = layout.getMetrics().height;
    return height;
}

TextFormatList::TextFormatList()
{
    static const char* const keys[count] = {"Control",   "",           "EditControl", "LayerObject", "PreviewTime",
                                            "TimeGauge", "LevelMeter", "Footer",      "TextEdit",    "Log"};
    for (std::size_t i = 0; i < count; ++i) {
        if (i == 1) {
            // The smaller font of the controls: entry 0's family at 0.8 times
            // its size (entry 0 is made first when needed).
            entries_[1].format.generator = [this](std::shared_ptr<Platform::TextFormat>* slot) {
                TextFormat& control = entries_[0];
                *slot = TextFormat::create(control.getName(), control.get()->size * 0.8f);
            };
            continue;
        }
        const char* key = keys[i];
        entries_[i].format.generator = [key](std::shared_ptr<Platform::TextFormat>* slot) {
            const FontKey font = readFontKey(key);
            *slot = TextFormat::create(font.family, font.size);
        };
    }
}

std::shared_ptr<Platform::TextLayout> TextLayout::create(const Platform::TextFormat* format, const wchar_t* text,
                                                         std::size_t length)
{
    const std::wstring content = length == 0 ? std::wstring(text) : std::wstring(text, length);
    std::shared_ptr<Platform::TextLayout> layout =
        Media::Direct2DService::Get().writeFactory->createTextLayout(content, *format, 65536.0f, 65536.0f);
    if (!layout)
        throw System::makeHResultException("Direct2DService::Get().writeFactory->CreateTextLayout",
                                           "Resource::TextLayout::create", -1);
    return layout;
}

Platform::TextMetrics TextLayout::getMetrics()
{
    return createResource()->getMetrics();
}

std::int32_t TextLayout::getSize()
{
    return static_cast<std::int32_t>(std::ceil(createResource()->getMetrics().width));
}

void TextLayout::setTrimming(std::int32_t maxWidth, const Platform::TrimmingSign* sign)
{
    Platform::TextLayout* layout = createResource();
    layout->setTrimming(sign);
    layout->setMaxWidth(static_cast<float>(std::max(maxWidth, 0)));
}

// ---------------------------------------------------------------- font faces

void FontFace::setFont(const wchar_t* familyName, float fontSize, bool bold, bool italic, bool strikethrough,
                       bool verticalWriting)
{
    Media::FontManager::Font font;
    Media::Direct2DService::Get().fontManager.getFont(font, familyName, bold, italic);
    if (!font)
        throw System::makeHResultException("font->CreateFontFace", "Resource::FontFace::setFont",
                                           static_cast<std::int32_t>(0x80004005)); // E_FAIL
    Platform::FontMetrics metrics;
    try {
        metrics = Platform::readFontMetrics(*font);
    } catch (const std::exception& error) {
        throw System::makeHResultException("font->CreateFontFace", "Resource::FontFace::setFont",
                                           static_cast<std::int32_t>(0x80004005), error.what());
    }
    if (metrics.designUnitsPerEm <= 0)
        throw System::makeHResultException("fontFace->QueryInterface", "Resource::FontFace::setFont",
                                           static_cast<std::int32_t>(0x80004002)); // E_NOINTERFACE
    face = std::move(font);
    size = fontSize;
    vertical = verticalWriting ? 1 : 0;
    scale = size / static_cast<float>(metrics.designUnitsPerEm);
    if (verticalWriting) {
        lineHeight = size;
        ascent = size * 0.5f;
    } else {
        lineHeight = static_cast<float>(metrics.ascent + metrics.descent + metrics.lineGap) * scale;
        ascent = static_cast<float>(metrics.ascent) * scale;
    }
    strikethroughPosition = static_cast<float>(metrics.strikethroughPosition) * scale;
    strikethroughThickness = strikethrough ? static_cast<float>(metrics.strikethroughThickness) * scale : 0.0f;
}

// ---------------------------------------------------------------- dialog fonts

GdiFontList::GdiFontList()
{
    if (!Setting::SettingService::current())
        return;
    for (std::int32_t weight : {400, 700}) {
        const FontKey font = readFontKey("Control");
        auto made = std::make_unique<GdiFont>();
        made->faceName = font.family;
        // A character height: the size truncated, negated.
        made->height = -static_cast<std::int32_t>(font.size);
        made->weight = weight;
        (weight == 400 ? normal : bold) = std::move(made);
    }
}

// ---------------------------------------------------------------- figures

void FigureList::fill(ResourceService& service)
{
    (void)service;
}

// ---------------------------------------------------------------- noise textures

LazyResourceBuffer::~LazyResourceBuffer() = default;

const std::shared_ptr<Media::ResourceBuffer>& LazyResourceBuffer::get()
{
    if (!buffer_)
        buffer_ = generator_();
    return buffer_;
}

std::uint64_t advanceNoiseState(std::uint64_t state)
{
    // The quotient is of the state itself, not of state × 97555.
    std::uint64_t s = state * 97555u - (state / 135829u) * 135829u;
    s = (s << 17) ^ s ^ 0x137bd137bd137bd1ULL;
    s = (s >> 19) ^ s ^ 0x37bd137bd137bd13ULL;
    s = (s << 41) ^ s ^ 0x7bd137bd137bd137ULL;
    s = (s >> 47) ^ s ^ 0xbd137bd137bd137bULL;
    return s;
}

namespace {

constexpr std::size_t kNoiseCount = static_cast<std::size_t>(kNoiseSide) * kNoiseSide;

std::vector<float> allocateNoise()
{
    try {
        return std::vector<float>(kNoiseCount);
    } catch (const std::bad_alloc&) {
        throw System::makeErrorCodeException("System::AlignedBuffer::allocMemory", 14); // out of memory
    }
}

} // namespace

std::vector<float> makePermutationValues()
{
    std::vector<float> values = allocateNoise();
    for (std::size_t k = 0; k < kNoiseCount; ++k)
        values[k] = static_cast<float>(k) / 65535.0f;
    std::uint64_t state = kNoiseSeed;
    for (std::size_t k = 0; k < kNoiseCount; ++k)
        for (int turn = 0; turn < 4; ++turn) {
            state = advanceNoiseState(state);
            std::swap(values[k], values[state & 0xffffu]);
        }
    return values;
}

std::vector<float> makeNoiseValues()
{
    std::vector<float> smooth = allocateNoise();
    std::vector<float> random = allocateNoise();
    std::uint64_t state = kNoiseSeed;
    for (std::size_t k = 0; k < kNoiseCount; ++k) {
        state = advanceNoiseState(state);
        random[k] = static_cast<float>(state % 4294967297ULL) * 0x1p-32f;
    }
    // 1 2 1 / 2 4 2 / 1 2 1, wrapping at every edge, not divided; summed row
    // by row, left to right.
    const int side = static_cast<int>(kNoiseSide);
    static const float weights[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            float sum = 0.0f;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int sx = (x + dx + side) % side;
                    const int sy = (y + dy + side) % side;
                    sum += weights[dy + 1][dx + 1] * random[static_cast<std::size_t>(sy * side + sx)];
                }
            smooth[static_cast<std::size_t>(y * side + x)] = sum;
        }
    float smallest = std::numeric_limits<float>::max();
    float largest = std::numeric_limits<float>::lowest();
    for (float value : smooth) {
        smallest = std::min(smallest, value);
        largest = std::max(largest, value);
    }
    const float range = largest - smallest;
    for (float& value : smooth)
        value = (value - smallest) / range - 0.5f;
    return smooth;
}

} // namespace Resource
