/*
 * Stores a colour space number and a range, and converts the pair to and from a short text. The
 * text carries the table entry's name instead of its number, so toString looks up the name by
 * number and fromString the number by name, both in the same YUV2RGB table.
 */
#include "effect/EffectItemYUV.h"

#include "media/YUVformat.h"
#include "system/NumberText.h"
#include "system/StringHelper.h"

#include <exception>
#include <string>

namespace Effect {

EffectItemYUV::EffectItemYUV(ItemList& owner, std::wstring name) : EffectItem(owner, ItemKind::YUV, std::move(name)) {}

EffectItemYUV::EffectItemYUV(const EffectItemYUV& source, std::nullptr_t)
    : EffectItem(source, nullptr), colorSpace(source.colorSpace), range(source.range)
{
}

void EffectItemYUV::copyFrom(const EffectItem& other)
{
    const auto& source = other.to<EffectItemYUV>();
    colorSpace = source.colorSpace;
    range = source.range;
}

bool EffectItemYUV::isEqual(const EffectItem& other) const
{
    const auto& source = other.to<EffectItemYUV>();
    return colorSpace == source.colorSpace && range == source.range;
}

std::unique_ptr<EffectItem> EffectItemYUV::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemYUV(*this, nullptr));
}

std::string EffectItemYUV::toString() const
{
    if (colorSpace == 0 && range == 0)
        return {};
    std::string out;
    if (colorSpace != 0) {
        const auto& entries = Media::YUVformat::getYUV2RGBTable().entries;
        // Numbers count from 1, so a value equal to the table size is still valid and means the
        // last entry. The sign is tested first because a negative number would turn into a huge
        // one in the cast.
        if (colorSpace < 0 || static_cast<std::size_t>(colorSpace) > entries.size())
            out = "自動";
        else
            out = System::toUtf8String(entries[static_cast<std::size_t>(colorSpace) - 1].name);
    }
    // With colour space 0 and range 1 the name part stays empty and the text is ",1".
    if (range != 0)
        out += "," + std::to_string(range);
    return out;
}

void EffectItemYUV::fromString(const std::string& text)
{
    colorSpace = 0;
    range = 0;
    if (text.empty())
        return;
    try {
        const auto pieces = System::split(text, ',');
        const auto& positions = Media::YUVformat::getYUV2RGBTable().positions;
        const auto it = positions.find(System::toWideString(std::string_view(pieces[0])));
        // Table positions count from 0, hence the added 1; a name the table does not have gives 0.
        // This is set before the range is read, so a range that fails to parse leaves the new
        // colour space beside range 0.
        colorSpace = it == positions.end() ? 0 : it->second + 1;
        if (pieces.size() >= 2)
            range = static_cast<std::uint32_t>(System::textToInt(pieces[1]));
    } catch (const std::exception&) {
        // The fields keep what was set before the failure.
    }
}

} // namespace Effect
