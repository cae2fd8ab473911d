/*
 * Holds a multi-line text, converts its escaped and hexadecimal forms, and trims a pair of undo
 * copies to the part that differs. setEditRange cuts two whole copies and notes the lengths of
 * their shared ends; copyFrom later sets such a cut text between ends of the same lengths in the
 * live text. isEqual looks at the text alone, so copies have to be compared before they are cut.
 */
#include "effect/EffectItemText.h"

#include "effect/ItemControlFactory.h"
#include "system/NumberText.h"
#include "system/StringHelper.h"

#include <algorithm>

namespace Effect {

EffectItemText::EffectItemText(ItemList& owner, std::wstring name, std::wstring text)
    : EffectItem(owner, ItemKind::Text, std::move(name)), text(std::move(text))
{
}

// The edit range goes along; without it, a clone of a cut copy would replace the whole text in
// copyFrom.
EffectItemText::EffectItemText(const EffectItemText& source, std::nullptr_t)
    : EffectItem(source, nullptr), text(source.text), editPrefix(source.editPrefix), editSuffix(source.editSuffix)
{
}

void EffectItemText::copyFrom(const EffectItem& other)
{
    const auto& source = other.to<EffectItemText>();
    // Both lengths are 0 for a text that was never cut and for two versions with no common start
    // or end.
    if (source.editPrefix == 0 && source.editSuffix == 0) {
        text = source.text;
        return;
    }
    // With "abcd" changed to "abXd", the old copy holds "c", prefix 2 and suffix 1, so undoing on
    // "abXd" gives "ab" + "c" + "d". The prefix is limited first, so the subtraction below cannot
    // wrap and the two kept ends cannot overlap.
    const std::size_t prefix = std::min<std::size_t>(text.size(), static_cast<std::size_t>(source.editPrefix));
    const std::size_t suffix =
        std::min<std::size_t>(text.size() - prefix, static_cast<std::size_t>(std::max(source.editSuffix, 0)));
    text = text.substr(0, prefix) + source.text + text.substr(text.size() - suffix);
}

bool EffectItemText::isEqual(const EffectItem& other) const
{
    return text == other.to<EffectItemText>().text;
}

std::unique_ptr<EffectItem> EffectItemText::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemText(*this, nullptr));
}

std::string EffectItemText::toString() const
{
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\\') {
            out += L"\\\\";
        } else if (c == L'\r') {
            if (i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
            out += L"\\n";
        } else if (c == L'\n') {
            out += L"\\n";
        } else {
            out += c;
        }
    }
    return System::toUtf8String(out);
}

void EffectItemText::fromString(const std::string& value)
{
    std::wstring out = System::toWideString(std::string_view(value));
    std::size_t p = out.find(L'\\');
    while (p != std::wstring::npos) {
        if (p + 1 >= out.size())
            break; // a trailing single backslash stays
        if (out[p + 1] == L'\\')
            out.erase(p + 1, 1);
        else if (out[p + 1] == L'n')
            out.replace(p, 2, 1, L'\n');
        // The search goes on after the character left at p, so an unescaped backslash is not read
        // again: two backslashes and an n become a backslash and an n, not a line break.
        p = out.find(L'\\', p + 1);
    }
    text = std::move(out);
}

void EffectItemText::fromSkoKeyValue(const std::string& value, const std::wstring& key, const wchar_t* effectName,
                                     bool plain)
{
    if (key != L"text") {
        EffectItem::fromSkoKeyValue(value, key, effectName, plain);
        return;
    }
    // Decoding stops at the first zero unit: the text form ends there when
    // written again, so what is shown equals what is saved.
    std::u16string units;
    // "4230" gives low 0x42 and high 0x30, so the unit is 0x3042. A remainder of fewer than four
    // digits is ignored.
    for (std::size_t i = 0; i + 4 <= value.size(); i += 4) {
        const std::int32_t low = System::textToInt(value.substr(i, 2), 16);
        const std::int32_t high = System::textToInt(value.substr(i + 2, 2), 16);
        const auto unit = static_cast<char16_t>((low & 0xff) | ((high & 0xff) << 8));
        if (unit == 0)
            break;
        units += unit;
    }
    text = System::fromUtf16String(units);
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemText::createControl(
    Window::WindowControl* parent, const std::shared_ptr<EffectBase>& effect)
{
    return makeItemControl(ItemControlType::Text, parent, effect, *this);
}

void EffectItemText::setEditRange(EffectItemText& before, EffectItemText& after)
{
    const std::wstring& a = before.text;
    const std::wstring& b = after.text;
    if (a.empty() || b.empty())
        return;
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] != 0 && a[prefix] == b[prefix])
        ++prefix;
    if (prefix == a.size() && prefix == b.size())
        return;
    std::size_t suffix = 0;
    // Counting only within what the prefix leaves keeps the ends apart: for "aa" and "aaa" the
    // prefix is 2 and the suffix stays 0, which cuts the texts to "" and "a".
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    before.text = a.substr(prefix, a.size() - prefix - suffix);
    after.text = b.substr(prefix, b.size() - prefix - suffix);
    before.editPrefix = after.editPrefix = static_cast<std::int32_t>(prefix);
    before.editSuffix = after.editSuffix = static_cast<std::int32_t>(suffix);
}

} // namespace Effect
