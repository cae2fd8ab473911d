#pragma once

// A colour parameter: kind 7 always holds a colour, kind 14 may be left
// unset ("未指定"). Text form: six lower-case hex digits (orange "ff8000"), or
// the empty text when unset.

#include "effect/EffectItem.h"
#include "media/ColorHelper.h"

#include <cstdint>

namespace Render {
class RenderObject;
}

namespace Effect {

class EffectItemColor : public EffectItem {
public:
    EffectItemColor(ItemList& owner, std::wstring name, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                    std::uint8_t kind = ItemKind::Color);

    void copyFrom(const EffectItem& other) override;
    bool isEqual(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    // "" sets black and unset. Otherwise six hex digits, blanks around them
    // ignored: blanks only throw "RGB argument is invalid.", a pair without a
    // hex digit "invalid stoi argument"; a text of another length is refused
    // with "RGB argument is invalid." too. A refused text changes nothing.
    void fromString(const std::string& text) override;
    // A decimal integer 0xRRGGBB; a text that is no number goes to fromString.
    void fromSkoValue(const std::string& text) override;
    // Legacy names: "no_…" (1 or more: unset), "color_yc…" (twelve hex
    // digits: Y, Cb, Cr as signed 16-bit, low byte first); otherwise a
    // number when plain, else the hex text.
    void fromSkoKeyValue(const std::string& value, const std::wstring& key, const wchar_t* effectName,
                         bool plain) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(Window::WindowControl* parent,
                                                                    const std::shared_ptr<EffectBase>& effect) override;

    // R, G, B each / 255 and alpha 1. With a render context whose colour
    // conversion is on, the bytes pass through its conversion first.
    Media::ColorF getColor(const Render::RenderObject* object) const;

    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    bool unset = false;

private:
    EffectItemColor(const EffectItemColor& source, std::nullptr_t);
    void setBytes(std::int32_t rgb);
};

} // namespace Effect
