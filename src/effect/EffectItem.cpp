/*
 * Gives effect items their shared defaults and two helpers that keep text values on one line.
 * Construction enters the item into its owner's list, while the clone constructor skips that step.
 * The legacy readers both end in the item's own fromString unless overridden.
 */
#include "effect/EffectItem.h"

#include "effect/ItemControlFactory.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/StringHelper.h"

namespace Effect {

EffectItem::EffectItem(ItemList& owner, std::uint8_t kind, std::wstring name) : kind(kind), name(std::move(name))
{
    // The list stores a plain pointer and does not own the item. The derived part is not built yet
    // here, so nothing may call the item's virtual methods through the list at this point.
    owner.push_back(this);
}

// The unused null argument sets this apart from the deleted copy constructor.
EffectItem::EffectItem(const EffectItem& source, std::nullptr_t)
    : kind(source.kind), name(source.name), notifyChange(source.notifyChange)
{
}

void EffectItem::fromSkoValue(const std::string& text)
{
    fromString(text);
}

void EffectItem::fromSkoKeyValue(const std::string& value, const std::wstring& /*key*/, const wchar_t* /*effectName*/,
                                 bool /*plain*/)
{
    fromString(value);
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItem::createControl(
    Window::WindowControl* /*parent*/, const std::shared_ptr<EffectBase>& /*effect*/)
{
    return nullptr;
}

const std::wstring* EffectItem::getFilePath() const
{
    return nullptr;
}

void EffectItem::setFilePath(const std::wstring& /*path*/)
{
    throw System::makeException("Effect::EffectItem::setFilePath", "not implement.", nullptr);
}

void EffectItem::throwInvalidType()
{
    throw System::makeException("Effect::EffectItem::to", "invalid effect item type.", nullptr);
}

bool replaceLineBreaks(std::wstring& text, const char* place)
{
    if (text.find_first_of(L"\r\n") == std::wstring::npos)
        return false;
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r') {
            // CR LF counts as one break: "a\r\nb\nc" becomes "a b c", while two CRs in a row give
            // two spaces.
            if (i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
            out += L' ';
        } else if (text[i] == L'\n') {
            out += L' ';
        } else {
            out += text[i];
        }
    }
    text = std::move(out);
    System::Log::warn(place, "line breaks in a one-line value were replaced by spaces: %s",
                      System::toUtf8String(text).c_str());
    return true;
}

// Working on single bytes is sound for UTF-8, since CR and LF bytes do not occur inside a
// multi-byte character.
std::string withoutLineBreaks(std::string text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += ' ';
        } else if (text[i] == '\n') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace Effect
