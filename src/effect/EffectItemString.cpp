/*
 * Keeps one wide string per item and converts it to and from UTF-8. Text given to the public
 * constructor or to fromString goes through setText, which replaces line breaks, while copyFrom
 * and clone take another item's text as it is. A direct write to the text member skips that
 * replacement, so new text should come in through setText.
 */
#include "effect/EffectItemString.h"

#include "effect/ItemControlFactory.h"
#include "system/StringHelper.h"

namespace Effect {

EffectItemString::EffectItemString(ItemList& owner, std::wstring name, std::wstring text, std::uint8_t kind)
    : EffectItem(owner, kind, std::move(name))
{
    setText(std::move(text));
}

EffectItemString::EffectItemString(const EffectItemString& source, std::nullptr_t)
    : EffectItem(source, nullptr), text(source.text)
{
}

void EffectItemString::copyFrom(const EffectItem& other)
{
    text = other.to<EffectItemString>().text;
}

bool EffectItemString::isEqual(const EffectItem& other) const
{
    return text == other.to<EffectItemString>().text;
}

std::unique_ptr<EffectItem> EffectItemString::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemString(*this, nullptr));
}

std::string EffectItemString::toString() const
{
    return System::toUtf8String(text);
}

void EffectItemString::fromString(const std::string& value)
{
    setText(System::toWideString(std::string_view(value)));
}

void EffectItemString::setText(std::wstring value)
{
    // Works on value in place, so it has to run before the move below.
    replaceLineBreaks(value, "Effect::EffectItemString::setText");
    text = std::move(value);
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemString::createControl(
    Window::WindowControl* parent, const std::shared_ptr<EffectBase>& effect)
{
    return makeItemControl(ItemControlType::String, parent, effect, *this);
}

} // namespace Effect
