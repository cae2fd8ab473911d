/*
 * Holds one file path as a parameter that can be copied, compared, written as text and edited
 * through a file control. The constructor, fromString and setFilePath pass their input through
 * normalizeItemPath, so copyFrom and clone can take over a stored path without treating it again.
 */
#include "effect/EffectItemFile.h"

#include "effect/ItemControlFactory.h"
#include "system/FileName.h"
#include "system/StringHelper.h"

namespace Effect {

// The explicit zero after the pattern and the one that ends the literal together close the list of
// pairs.
const wchar_t* const EffectItemFile::kAllFileFilter = L"AllFile (*.*)\0*.*\0";

std::wstring normalizeItemPath(std::wstring path, const char* place)
{
    replaceLineBreaks(path, place);
    System::FileName::expandVariable(path);
    return path;
}

EffectItemFile::EffectItemFile(ItemList& owner, std::wstring name, const wchar_t* filter, std::wstring path)
    : EffectItem(owner, ItemKind::File, std::move(name)),
      filter(filter),
      path(normalizeItemPath(std::move(path), "Effect::EffectItemFile::EffectItemFile"))
{
}

EffectItemFile::EffectItemFile(const EffectItemFile& source, std::nullptr_t)
    : EffectItem(source, nullptr), filter(source.filter), path(source.path), placeholder(source.placeholder)
{
}

// Only the path moves across: filter and placeholder stay those of the target, whereas a clone
// takes them too.
void EffectItemFile::copyFrom(const EffectItem& other)
{
    path = other.to<EffectItemFile>().path;
}

bool EffectItemFile::isEqual(const EffectItem& other) const
{
    return path == other.to<EffectItemFile>().path;
}

std::unique_ptr<EffectItem> EffectItemFile::clone() const
{
    // The copying constructor is private, which std::make_unique could not reach, hence the plain
    // new.
    return std::unique_ptr<EffectItem>(new EffectItemFile(*this, nullptr));
}

std::string EffectItemFile::toString() const
{
    return System::toUtf8String(path);
}

void EffectItemFile::fromString(const std::string& text)
{
    path = normalizeItemPath(System::toWideString(std::string_view(text)), "Effect::EffectItemFile::fromString");
}

void EffectItemFile::setFilePath(const std::wstring& value)
{
    path = normalizeItemPath(value, "Effect::EffectItemFile::setFilePath");
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemFile::createControl(
    Window::WindowControl* parent, const std::shared_ptr<EffectBase>& effect)
{
    return makeItemControl(ItemControlType::File, parent, effect, *this);
}

} // namespace Effect
