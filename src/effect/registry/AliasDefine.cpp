/*
 * Lets an alias file take part in the effect menus like a registered effect. Its kind is looked up
 * on demand through the file's first effect in EffectService and then remembered. Creating or
 * applying it passes the expanded path to the edit commands, which must be set beforehand or the
 * call throws.
 */
#include "effect/registry/AliasDefine.h"

#include "effect/registry/EffectDefine.h"
#include "effect/registry/EffectService.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/IniFile.h"

namespace Effect {

// The base is initialised first, so the section key is built from both strings before the members
// move them away.
AliasDefine::AliasDefine(std::wstring aliasName, std::wstring extensionWord, std::uint8_t aliasType,
                         std::int32_t number)
    : EffectMenuDefine("Effect", (extensionWord + L"." + aliasName).c_str(), number, L"", true),
      name(std::move(aliasName)),
      extension(std::move(extensionWord)),
      type(aliasType)
{
}

std::uint8_t AliasDefine::getMedia()
{
    if (media == 0)
        loadAliasKind();
    return media;
}

std::uint8_t AliasDefine::getObjectClass()
{
    // Tests media, not objectClass, because loadAliasKind fills both and media at 0 is the mark
    // for not read yet.
    if (media == 0)
        loadAliasKind();
    return objectClass;
}

std::wstring AliasDefine::getFilePath() const
{
    std::wstring path = L"%Alias%/" + name + L"." + extension;
    System::FileName::expandVariable(path);
    return path;
}

void AliasDefine::loadAliasKind()
{
    System::IniFile file;
    file.loadFile(getFilePath());
    const System::IniFile::SectionRef section = file.getSection("Effect.0");
    if (!section.exists() || section.getKeys().empty())
        return;
    const std::wstring effectName = section.getValue("effect.name").toString();
    EffectService* service = EffectService::current();
    if (!service)
        throw System::makeException("Effect::AliasDefine::loadAliasKind", "effect service not found", nullptr);
    EffectDefine& define = service->findEffect(effectName);
    // Both are taken together, so a throw above leaves media at 0.
    objectClass = define.getObjectClass();
    media = define.getMedia();
}

void AliasDefine::createObject(std::int32_t layer, std::int32_t frame)
{
    // An unset command throws, so the menu action cannot fail silently.
    const auto& command = getEditCommands().loadObjectAlias;
    if (!command)
        throw System::makeException("Effect::AliasDefine::createObject", "not implement.", nullptr);
    command(getFilePath(), layer, frame);
}

void AliasDefine::setEffect(const std::shared_ptr<Edit::Object>& object, const std::shared_ptr<EffectBase>& effect,
                            bool replace)
{
    const auto& command = getEditCommands().loadEffectAlias;
    if (!command)
        throw System::makeException("Effect::AliasDefine::setEffect", "not implement.", nullptr);
    // The target effect and the replace flag pass through unchanged; only the path is added here.
    command(object, getFilePath(), effect, replace);
}

} // namespace Effect
