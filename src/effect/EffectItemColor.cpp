/*
 * Keeps a colour as three bytes plus an unset flag and converts it between saved hex text, legacy
 * values and the floating-point colour used for rendering. The legacy readers pick a form by key
 * and by whether the text is a number, then end in setBytes, fromString or a direct conversion.
 * Reading a colour clears the flag, while unsetting also blackens the bytes, so equality can
 * compare the four fields directly.
 */
#include "effect/EffectItemColor.h"

#include "effect/ItemControlFactory.h"
#include "render/RenderObject.h"
#include "system/NumberText.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Effect {

EffectItemColor::EffectItemColor(ItemList& owner, std::wstring name, std::uint8_t red, std::uint8_t green,
                                 std::uint8_t blue, std::uint8_t kind)
    : EffectItem(owner, kind, std::move(name)), red(red), green(green), blue(blue)
{
}

EffectItemColor::EffectItemColor(const EffectItemColor& source, std::nullptr_t)
    : EffectItem(source, nullptr), red(source.red), green(source.green), blue(source.blue), unset(source.unset)
{
}

void EffectItemColor::copyFrom(const EffectItem& other)
{
    const auto& source = other.to<EffectItemColor>();
    red = source.red;
    green = source.green;
    blue = source.blue;
    unset = source.unset;
}

bool EffectItemColor::isEqual(const EffectItem& other) const
{
    const auto& source = other.to<EffectItemColor>();
    return red == source.red && green == source.green && blue == source.blue && unset == source.unset;
}

std::unique_ptr<EffectItem> EffectItemColor::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemColor(*this, nullptr));
}

std::string EffectItemColor::toString() const
{
    if (unset)
        return {};
    return Media::ColorHelper::toHexString({red, green, blue});
}

void EffectItemColor::fromString(const std::string& text)
{
    if (text.empty()) {
        red = green = blue = 0;
        unset = true;
        return;
    }
    // Blanks around the digits are ignored. A text of another length than
    // six is refused (the hex reader would set no bytes), so the previous
    // colour stays and the caller reports it. Pairs are read like the
    // standard base-16 conversion; all three are read before any is stored.
    std::string_view trimmed = text;
    while (!trimmed.empty() && trimmed.front() == ' ')
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == ' ')
        trimmed.remove_suffix(1);
    if (trimmed.size() != 6)
        throw std::invalid_argument("RGB argument is invalid.");
    Media::ColorRgb8 color;
    color.r = static_cast<std::uint8_t>(System::textToInt(trimmed.substr(0, 2), 16));
    color.g = static_cast<std::uint8_t>(System::textToInt(trimmed.substr(2, 2), 16));
    color.b = static_cast<std::uint8_t>(System::textToInt(trimmed.substr(4, 2), 16));
    red = color.r;
    green = color.g;
    blue = color.b;
    unset = false;
}

void EffectItemColor::setBytes(std::int32_t rgb)
{
    // Bits above the low 24 are dropped. For example 16744448 is 0xff8000 and gives 255, 128, 0.
    red = static_cast<std::uint8_t>((rgb >> 16) & 0xff);
    green = static_cast<std::uint8_t>((rgb >> 8) & 0xff);
    blue = static_cast<std::uint8_t>(rgb & 0xff);
    unset = false;
}

void EffectItemColor::fromSkoValue(const std::string& text)
{
    std::int32_t rgb = 0;
    // Decimal is tried first, so six decimal digits are not read as hex here: "123456" is 0x01e240
    // and gives 1, 226, 64. A text such as "ff8000", where no number can start, falls back to the
    // hex form.
    try {
        rgb = System::textToInt(text);
    } catch (const std::invalid_argument&) {
        fromString(text);
        return;
    }
    setBytes(rgb);
}

void EffectItemColor::fromSkoKeyValue(const std::string& value, const std::wstring& key, const wchar_t* effectName,
                                      bool plain)
{
    if (key.starts_with(L"no_")) {
        // A value below 1 leaves the item as it is rather than restoring a colour. Since a colour
        // read later clears the flag, the order in which the keys arrive decides the result.
        if (System::textToInt(value) >= 1) {
            red = green = blue = 0;
            unset = true;
        }
        return;
    }
    if (key.starts_with(L"color_yc")) {
        if (value.size() != 12)
            return;
        // Each number: four hex digits, low byte first; parsed whole before
        // anything changes.
        double ycc[3];
        for (int i = 0; i < 3; ++i) {
            const std::int32_t low = System::textToInt(value.substr(i * 4, 2), 16);
            const std::int32_t high = System::textToInt(value.substr(i * 4 + 2, 2), 16);
            // Going through the unsigned type and then the signed one restores the sign: "0010"
            // becomes 0x1000, 4096, and "00f0" becomes 0xf000, -4096.
            ycc[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>((low & 0xff) | ((high & 0xff) << 8)));
        }
        const double y = ycc[0], cb = ycc[1], cr = ycc[2];
        const auto toByte = [](double x) {
            // Clamping comes before the narrowing cast, as an overshoot such as 306 would
            // otherwise wrap to 50.
            return static_cast<std::uint8_t>(std::clamp<long>(std::lround(x), 0, 255));
        };
        // Y of 4096 is full scale. With Y 2048, Cb 0 and Cr 2048, red overshoots and clamps to
        // 255, green becomes 36 and blue 127.5 rounds to 128.
        red = toByte((y + 1.402 * cr) * 255 / 4096);
        green = toByte((y - 0.344 * cb - 0.714 * cr) * 255 / 4096);
        blue = toByte((y + 1.772 * cb) * 255 / 4096);
        unset = false;
        return;
    }
    if (plain) {
        fromSkoValue(value);
        return;
    }
    (void)effectName;
    // The legacy form has no unset colour: an empty text is refused like
    // blanks.
    if (value.empty())
        throw std::invalid_argument("RGB argument is invalid.");
    fromString(value);
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemColor::createControl(
    Window::WindowControl* parent, const std::shared_ptr<EffectBase>& effect)
{
    return makeItemControl(ItemControlType::Color, parent, effect, *this);
}

Media::ColorF EffectItemColor::getColor(const Render::RenderObject* object) const
{
    // The unset flag is not looked at: an unset item gives opaque black unless the conversion
    // changes it, so a caller that treats unset differently must test the flag itself.
    std::uint8_t rgb[3] = {red, green, blue};
    if (object && object->colorConversion) {
        // The object's own converter wins over the installed one; when neither is set the bytes go
        // through unchanged.
        const auto& convert =
            object->convertColor ? object->convertColor : Render::RenderObject::installedColorConversion();
        if (convert)
            convert(*object, *this, rgb);
    }
    return {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f};
}

} // namespace Effect
