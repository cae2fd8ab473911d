#include "effect/registry/EffectDefine.h"

#include "system/Exception.h"
#include "system/FileName.h"
#include "system/IniFile.h"
#include "system/Log.h"
#include "system/StringHelper.h"
#include "translate/TranslateService.h"

#include <filesystem>
#include <system_error>

namespace Effect {

namespace {

EffectMenuDefine::EditCommands& editCommands()
{
    static EffectMenuDefine::EditCommands commands;
    return commands;
}

[[noreturn]] void throwNotImplemented(const char* place)
{
    throw System::makeException(place, "not implement.", nullptr);
}

} // namespace

void EffectMenuDefine::setEditCommands(EditCommands commands)
{
    editCommands() = std::move(commands);
}

const EffectMenuDefine::EditCommands& EffectMenuDefine::getEditCommands()
{
    return editCommands();
}

bool EffectMenuDefine::isDefineOf(const EffectBase&) const
{
    return false;
}

EffectDefine::EffectDefine(std::shared_ptr<EffectBase> effect, std::int32_t number)
    : EffectMenuDefine("Effect", effect->name, number, effect->category ? effect->category : L"", true),
      prototype(std::move(effect))
{
}

std::wstring EffectDefine::getDisplayName() const
{
    if (Translate::TranslateService::isEnabled())
        return Translate::TranslateService::getText(Translate::TranslateService::Table::Effect,
                                                    std::wstring(prototype->name));
    return prototype->name;
}

void EffectDefine::createObject(std::int32_t layer, std::int32_t frame)
{
    const auto& command = getEditCommands().createObject;
    if (!command)
        throwNotImplemented("Effect::EffectDefine::createObject");
    command(prototype->name, layer, frame);
}

void EffectDefine::setEffect(const std::shared_ptr<Edit::Object>& object, const std::shared_ptr<EffectBase>& effect,
                             bool replace)
{
    const auto& command = getEditCommands().setEffect;
    if (!command)
        throwNotImplemented("Effect::EffectDefine::setEffect");
    command(*this, object, effect, replace);
}

std::shared_ptr<EffectBase> EffectDefine::createEffect() const
{
    std::shared_ptr<EffectBase> effect = prototype->create();
    effect->shareResource(*prototype);
    return effect;
}

std::wstring EffectDefine::getDefaultFilePath() const
{
    std::wstring path = L"%Default%/" + std::wstring(prototype->name) + L".effect";
    System::FileName::expandVariable(path);
    return path;
}

EffectBase* EffectDefine::loadDefaultSetting()
{
    if (defaultLoaded)
        return prototype.get();
    // Set first: a file that is absent, or that fails to read, is not tried
    // again on every new effect.
    defaultLoaded = true;
    const std::wstring path = getDefaultFilePath();
    if (!System::FileName::exists(path))
        return prototype.get();
    // A damaged file must not stop every new effect of this kind from being
    // made: what it could give stays, the rest keeps the initial values.
    try {
        System::IniFile file;
        file.loadFile(path);
        const System::IniFile::SectionRef section = file.getSection("Effect.0");
        if (section.exists())
            prototype->loadIniSectionParameter(section);
    } catch (const std::exception& exception) {
        System::Log::warn("Effect::EffectDefine::loadDefaultSetting", "default setting not loaded [%s]\n%s",
                          System::toUtf8String(path).c_str(), exception.what());
    }
    return prototype.get();
}

void EffectDefine::saveDefaultSetting(const EffectBase& effect)
{
    if (!isDefineOf(effect))
        return;
    defaultLoaded = false;
    // Written to a temporary file that replaces the old one only when
    // complete: a failed write never leaves half a defaults file behind.
    System::IniFile::Save save(getDefaultFilePath());
    save.writeSection(std::string("Effect.0"));
    save.writeText(effect.makeIniSectionText());
    save.commit();
}

void EffectDefine::resetDefaultSetting(const EffectBase& effect)
{
    if (!isDefineOf(effect))
        return;
    std::error_code ignored; // a missing file is no error
    std::filesystem::remove(System::toUtf8String(getDefaultFilePath()), ignored);
    std::shared_ptr<EffectBase> fresh = prototype->create();
    fresh->resetItems();
    prototype->setItemData(*fresh);
}

} // namespace Effect
