#include "edit/ProjectConvert.h"

#include "dialog/ErrorDialog.h"
#include "edit/LayerObjectManager.h"
#include "setting/SettingService.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/NumberText.h"
#include "system/StringHelper.h"

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace Edit {

namespace {

// The legacy script containers: their effect is named by a script number.
constexpr std::array<std::wstring_view, 3> kScriptContainers = {L"アニメーション効果", L"カスタムオブジェクト",
                                                                L"カメラ効果"};

// A section of "effect.conf", or the shared empty section without settings.
System::IniFile::SectionRef effectSettingSection(const std::string& name)
{
    static const System::IniFile empty;
    const Setting::SettingService* settings = Setting::SettingService::current();
    return settings ? settings->effectIni.getSection(name) : empty.getSection(name);
}

// A header number that sizes or divides: 0 or below, or above the maximum,
// is refused. Without a default the key is required; with one, an empty
// value gives it and a malformed one fails with the text of the getter with
// a default.
std::int32_t positiveHeaderValue(const System::IniFile::SectionRef& section, const char* key, std::int32_t maximum,
                                 std::optional<std::int32_t> defaultValue = {})
{
    const std::int32_t number =
        defaultValue ? section.findValue(key).toIntDefault(*defaultValue) : section.getValue(key).toInt();
    if (number <= 0 || number > maximum) {
        const std::wstring note = section.getKeyInfo(key);
        throw System::makeExceptionFormat("Edit::ProjectConvert::loadSceneFromSko", "ini file parameter invalid.",
                                          L"%ls", note.c_str());
    }
    return number;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Takes a chained object that was joined into its predecessor off the
// timeline, the way deleting it does.
void dropJoinedObject(Scene& scene, Object& object)
{
    SceneLayer& slot = scene.getLayerSlot(object.layerIndex);
    slot.removeNeeded = 1;
    if (object.layerRange)
        slot.rangesNeeded = 1;
    object.leaveGroup();
    object.layerIndex = -1;
}

// Takes an object whose section failed half way off the timeline again: an
// object with a partial chain (or none) must never be rendered. object is
// taken by value, as it is erased from its layer.
void dropFailedObject(Scene& scene, const std::shared_ptr<Object> object)
{
    if (!object || object->layerIndex < 0)
        return;
    std::erase(scene.getLayerSlot(object->layerIndex).objects, object);
    object->leaveGroup();
    object->layerIndex = -1;
    object->scene = nullptr;
}

// The value at the item's last point in item units; false when it has none.
bool lastPointValue(const Effect::EffectItemNumber& item, double& value)
{
    if (item.values.empty())
        return false;
    value = item.getValueOf(static_cast<std::int32_t>(item.values.size()) - 1);
    return true;
}

} // namespace

std::wstring ProjectConvert::sceneNameFromPath(const std::wstring& path)
{
    std::wstring name = path;
    if (const std::size_t slash = name.find_last_of(L"/\\"); slash != std::wstring::npos)
        name.erase(0, slash + 1);
    if (const std::size_t dot = name.rfind(L'.'); dot != std::wstring::npos)
        name.erase(dot);
    // A scene name is shown and stored on one line.
    for (wchar_t& c : name)
        if (c == L'\r' || c == L'\n')
            c = L' ';
    return name;
}

void ProjectConvert::loadSceneFromSko(Scene& scene, const std::wstring& path)
{
    std::wstring expanded = path;
    System::FileName::expandVariable(expanded);
    System::IniFile ini;
    // A file that cannot be read leaves no sections, so the header test
    // below reports it.
    ini.loadFile(expanded, false, true);
    const System::IniFile::SectionRef header = ini.getSection("skorva");
    if (!header.exists())
        throw System::makeException("Edit::ProjectConvert::loadSceneFromSko", "skorva section not found",
                                    System::toUtf8String(expanded).c_str());

    const std::wstring name = sceneNameFromPath(expanded);
    scene.setName(name.empty() ? Scene::getDefaultName(scene.getId()) : name);
    // The same bounds as a project's scene: sides up to the largest frame
    // the renderer makes, frame and sampling rates within the scene dialog's.
    constexpr std::int32_t anyRate = std::numeric_limits<std::int32_t>::max();
    const std::int32_t width = positiveHeaderValue(header, "width", Scene::kMaxFrameSide);
    const std::int32_t height = positiveHeaderValue(header, "height", Scene::kMaxFrameSide);
    const std::int32_t rate = positiveHeaderValue(header, "rate", anyRate);
    const std::int32_t scale = positiveHeaderValue(header, "scale", anyRate);
    if (!isFrameRateInDialogRange(rate, scale)) {
        const std::wstring note = header.getKeyInfo("rate");
        throw System::makeExceptionFormat("Edit::ProjectConvert::loadSceneFromSko", "ini file parameter invalid.",
                                          L"%ls", note.c_str());
    }
    const std::int32_t audioRate = positiveHeaderValue(header, "audio_rate", Scene::kMaxAudioRate, 48000);
    scene.setFrameSize(width, height);
    scene.setVideoRate(rate, scale);
    scene.audioRate = audioRate;

    GroupNumberMap groups;
    bool failed = false;
    std::shared_ptr<Object> previous;
    for (std::int32_t number = 0;; ++number) {
        const System::IniFile::SectionRef section = ini.getSection(std::to_string(number));
        if (!section.exists())
            break;
        std::shared_ptr<Object> object;
        try {
            object = LayerObjectManager::loadObjectSkoFile(scene, ini, section, groups);
            if (section.findValue("chain").toIntDefault(0) != 0 && previous && mergeChainObject(*object, *previous))
                dropJoinedObject(scene, *object);
            else
                previous = object;
        } catch (const std::exception& exception) {
            System::Log::warn("Edit::ProjectConvert::loadSceneFromSko", "object section skipped. [%d]\n%s", number,
                              exception.what());
            dropFailedObject(scene, object);
            failed = true;
        }
    }
    scene.rebuildLayers();
    if (failed)
        Dialog::postError(L"一部のオブジェクトの読み込みに失敗しました");
}

std::wstring ProjectConvert::convertSkoEffectName(const System::IniFile::SectionRef& section)
{
    const std::wstring legacyName = section.getValue("_name").toString();
    for (const std::wstring_view container : kScriptContainers) {
        if (legacyName != container)
            continue;
        const System::IniFile::VALUE& scriptName = section.findValue("name");
        if (!scriptName.text.empty())
            return scriptName.toString();
        const std::string& type = section.getValue("type").text;
        const System::IniFile::SectionRef table = effectSettingSection("OldScript." + System::toUtf8String(legacyName));
        const auto found = table.getKeys().find(type);
        if (found == table.getKeys().end())
            return {};
        return System::toWideString(std::string_view(found->second.text));
    }
    return legacyName;
}

std::string ProjectConvert::convertSkoTrackValue(const std::string& text)
{
    std::vector<std::string> fields;
    for (std::size_t begin = 0;;) {
        const std::size_t comma = text.find(',', begin);
        fields.push_back(text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin));
        if (comma == std::string::npos)
            break;
        begin = comma + 1;
    }
    // A single value needs no conversion.
    if (fields.size() < 3)
        return text;

    const std::string& movementField = fields[2];
    std::size_t begin = 0;
    while (begin < movementField.size() && isBlank(movementField[begin]))
        ++begin;
    std::size_t end = begin;
    while (end < movementField.size() && static_cast<unsigned char>(movementField[end]) >= 32 &&
           movementField[end] != '@')
        ++end;
    std::size_t numberEnd = end;
    while (numberEnd > begin && isBlank(movementField[numberEnd - 1]))
        --numberEnd;
    std::string scriptName;
    if (const std::size_t at = movementField.find('@'); at != std::string::npos)
        scriptName = movementField.substr(at + 1);

    const std::int32_t movement = System::textToInt(std::string_view(movementField).substr(begin, numberEnd - begin));
    std::int32_t flags = 0;
    if (movement & 0x40)
        flags |= 1; // accelerate
    if (movement & 0x20)
        flags |= 2; // decelerate
    const std::int32_t kind = movement & 15;

    const System::IniFile::SectionRef table = effectSettingSection("OldScript.trackmode");
    std::string movementName = scriptName;
    if (const auto found = table.getKeys().find(std::to_string(kind)); found != table.getKeys().end())
        movementName = found->second.text;
    // A broken "SingleSection" setting names no movement rather than
    // failing every legacy value.
    std::int32_t singleSection = -1;
    if (!System::IniFile::VALUE::parseInt(table.findValue("SingleSection").text, singleSection))
        singleSection = -1;
    if (singleSection == kind)
        flags |= 4; // the values ignore inner section points

    std::string result = fields[0] + ',' + fields[1] + ',' + movementName + ',' + std::to_string(flags);
    if (fields.size() >= 4)
        result += '|' + fields[3];
    return result;
}

bool ProjectConvert::mergeChainObject(Object& next, Object& previous)
{
    if (next.layerIndex != previous.layerIndex || static_cast<std::int64_t>(previous.end) + 1 != next.start)
        return false;

    // A: next's end values for the items at the same places in previous.
    Object::Presets endValues;
    for (std::size_t e = 0; e < next.effects.size() && e < previous.effects.size(); ++e) {
        const auto& nextItems = next.effects[e]->items;
        const auto& previousItems = previous.effects[e]->items;
        for (std::size_t i = 0; i < nextItems.size() && i < previousItems.size(); ++i) {
            const auto* from = dynamic_cast<const Effect::EffectItemNumber*>(nextItems[i]);
            const auto* to = dynamic_cast<const Effect::EffectItemNumber*>(previousItems[i]);
            double value = 0.0;
            if (from && to && lastPointValue(*from, value))
                endValues[to] = {value, -1};
        }
    }
    // B: previous's own end values, for the new point at the join.
    Object::Presets joinValues;
    for (const auto& effect : previous.effects)
        for (const Effect::EffectItem* item : effect->items)
            if (const auto* number = dynamic_cast<const Effect::EffectItemNumber*>(item)) {
                double value = 0.0;
                if (lastPointValue(*number, value))
                    joinValues[number] = {value, -1};
            }

    previous.end = next.end;
    previous.addSection(next.start, &joinValues);
    const std::int32_t lastPoint = previous.getSectionCount();
    for (const auto& effect : previous.effects)
        for (Effect::EffectItem* item : effect->items)
            if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item); number && !number->values.empty())
                number->resetSectionValue(lastPoint, &endValues);
    return true;
}

} // namespace Edit
