/*
 * Supplies the default behaviour of an effect and moves its flags and item values to and from ini
 * text. Operations an effect must bring itself throw when not overridden, while the optional ones
 * do nothing or give a neutral answer. Saving walks the item list in order and writes one line per
 * item. The two readers work in opposite directions: loadIniSectionParameter goes through the
 * items and looks up their keys, loadSkoSectionParameter goes through the entries and looks up
 * their items, trying old parameter names second. In both, a failing item costs only its own
 * value.
 */
#include "effect/EffectBase.h"

#include "media/ResourceBuffer.h"
#include "setting/SettingService.h"
#include "system/Exception.h"
#include "system/File.h"
#include "system/Log.h"
#include "system/StringHelper.h"
#include "translate/TranslateService.h"

#include <algorithm>
#include <exception>

namespace Effect {

namespace {

// Being noreturn, it lets the base versions with a result type end without a return statement.
[[noreturn]] void notImplemented(const char* place)
{
    throw System::makeException(place, "not implement.", nullptr);
}

// Key and value go out unescaped, so the caller must pass them free of line breaks; one inside a
// value would start a new entry.
void appendLine(std::string& out, std::string_view key, std::string_view value)
{
    out += key;
    out += '=';
    out += value;
    out += "\r\n";
}

} // namespace

// Only the pointer to the name is kept, so the string must outlive the effect. objectClass starts
// equal to media; an effect of another class has to set it afterwards.
EffectBase::EffectBase(const wchar_t* name, std::uint8_t type, std::uint8_t media)
    : name(name), type(type), media(media), objectClass(media)
{
}

EffectBase::~EffectBase() = default;

std::unique_ptr<Media::ResourceBuffer> EffectBase::inputVideo(Render::RenderObject&)
{
    notImplemented("Effect::EffectBase::inputVideo");
}

void EffectBase::prepareVideo(Render::RenderObject&) {}

void EffectBase::outputVideo(Render::RenderObject&, Media::RenderBuffer&, Media::ResourceBuffer*)
{
    notImplemented("Effect::EffectBase::outputVideo");
}

void EffectBase::updateAnchor(Render::RenderObject&, std::int32_t, std::int32_t) {}

OutputView EffectBase::getOutputView(Render::RenderObject&)
{
    notImplemented("Effect::EffectBase::getOutputView");
}

bool EffectBase::describeVideo(Render::RenderObject&, std::wstring&)
{
    return false;
}

std::unique_ptr<Media::ResourceBuffer> EffectBase::filterVideo(Render::RenderObject&,
                                                               std::unique_ptr<Media::ResourceBuffer>)
{
    notImplemented("Effect::EffectBase::filterVideo");
}

void EffectBase::controlVideo(Render::RenderObject&) {}

std::unique_ptr<Media::AudioBuffer> EffectBase::inputAudio(Render::RenderObject&)
{
    notImplemented("Effect::EffectBase::inputAudio");
}

void EffectBase::prepareAudio(Render::RenderObject&) {}

void EffectBase::outputAudio(Render::RenderObject&, Media::AudioBuffer&, Media::AudioBuffer*)
{
    notImplemented("Effect::EffectBase::outputAudio");
}

// The parameter is only a reference and nothing is moved out of it before the throw, so the caller
// still holds the buffer afterwards. filterVideo takes its image by value, and there the image is
// destroyed with the call.
std::unique_ptr<Media::AudioBuffer> EffectBase::filterAudio(Render::RenderObject&,
                                                            std::unique_ptr<Media::AudioBuffer>&&)
{
    notImplemented("Effect::EffectBase::filterAudio");
}

void EffectBase::controlAudio(Render::RenderObject&) {}

const EffectDefine* EffectBase::getDefaultInput()
{
    return nullptr;
}

// Looked up at each call and not stored, so the result follows a change of the translation
// setting.
std::wstring EffectBase::getDisplayName()
{
    if (Translate::TranslateService::isEnabled())
        return Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, std::wstring(name));
    return name;
}

std::int32_t EffectBase::getMediaValue(std::int32_t)
{
    return 0;
}

EffectItemInteger* EffectBase::getLayerRange()
{
    notImplemented("Effect::EffectBase::getLayerRange");
}

std::shared_ptr<Media::WaveformBuffer> EffectBase::getWaveform()
{
    return nullptr;
}

float EffectBase::getWaveformPosition(Render::RenderObject&)
{
    notImplemented("Effect::EffectBase::getWaveformPosition");
}

bool EffectBase::anchorEvent(Anchor::AnchorEvent&)
{
    notImplemented("Effect::EffectBase::anchorEvent");
}

bool EffectBase::itemEvent(ItemEvent&)
{
    return false;
}

bool EffectBase::acceptFile(std::int32_t, const std::wstring&)
{
    return false;
}

void EffectBase::resetItems() {}

void EffectBase::updateItemVisibility() {}

void EffectBase::setupSetting(Component::EffectSetting&) {}

void EffectBase::createResource() {}

void EffectBase::shareResource(EffectBase&) {}

void EffectBase::setItemData(const EffectBase& other)
{
    if (items.size() != other.items.size())
        throw System::makeException("Effect::EffectBase::setItemData", "different number of items.", nullptr);
    // Items are paired by position alone, and copyFrom expects the same value class on both sides.
    // Both effects must therefore have built their items in the same order.
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i]->copyFrom(*other.items[i]);
}

std::string EffectBase::makeIniSectionText() const
{
    std::string out;
    appendLine(out, "effect.name", System::toUtf8String(name));
    // Flags are written only when set; the reader takes a missing key as 0, so a cleared flag
    // survives the round trip without a line.
    if (disable)
        appendLine(out, "effect.disable", "1");
    if (hide)
        appendLine(out, "display.hide", "1");
    if (lock)
        appendLine(out, "display.lock", "1");
    // The items keep their text forms on one line; the last guard here keeps
    // a value that slipped past them from adding lines to the file.
    for (const EffectItem* item : items)
        appendLine(out, withoutLineBreaks(System::toUtf8String(item->name)), withoutLineBreaks(item->toString()));
    return out;
}

void EffectBase::saveIniSectionParameter(System::File& file) const
{
    // The whole section is built first and handed over in a single write.
    const std::string text = makeIniSectionText();
    file.write(text.data(), static_cast<std::uint32_t>(text.size()));
}

void EffectBase::loadIniSectionParameter(const System::IniFile::SectionRef& section)
{
    // An absent key clears its flag; a value without digits throws here,
    // before any item is read.
    disable = section.findValue("effect.disable").toIntDefault(0) != 0;
    hide = section.findValue("display.hide").toIntDefault(0) != 0;
    lock = section.findValue("display.lock").toIntDefault(0) != 0;
    const auto& keys = section.getKeys();
    // An item without a key keeps the value it has, so loading into a fresh effect leaves its
    // default there, while loading into a used one leaves the old value. Keys that match no item
    // are passed over silently.
    for (EffectItem* item : items) {
        const auto it = keys.find(System::toUtf8String(item->name));
        if (it == keys.end())
            continue;
        // The try stands inside the loop so that one rejected value does not keep the items after
        // it from being read.
        try {
            item->fromString(it->second.text);
        } catch (const std::exception& e) {
            System::Log::warn("Effect::EffectBase::loadIniSectionParameter",
                              "ini file effect parameter invalid. [%s](%s)\n%s", System::toUtf8String(name).c_str(),
                              it->first.c_str(), e.what());
        }
    }
}

// Only the disable flag is read here; hide and lock keep their values. A throw from that flag
// leaves before any entry is handled, as it lies outside the try below.
void EffectBase::loadSkoSectionParameter(const System::IniFile::SectionRef& section)
{
    disable = section.findValue("_disable").toIntDefault(0) != 0;
    // The entries in the order of the file.
    std::vector<const std::pair<const std::string, System::IniFile::VALUE>*> entries;
    for (const auto& entry : section.getKeys())
        entries.push_back(&entry);
    std::stable_sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) {
        if (a->second.line != b->second.line)
            return a->second.line < b->second.line;
        return a->first < b->first;
    });
    for (const auto* entry : entries) {
        if (entry->first == "_name")
            continue;
        try {
            // The conversion lies inside the try, so a key that makes it throw is logged and
            // skipped like a bad value.
            const std::wstring key = System::toWideString(std::string_view(entry->first));
            // The current name is tried first, so an old-name entry in the configuration cannot
            // redirect a key that still names an item.
            EffectItem* item = findItem(key);
            if (!item)
                item = findOldScriptItem(key);
            if (!item)
                continue;
            // The item receives the key as the file has it, not its own name, so it can tell which
            // old parameter the value came from.
            item->fromSkoKeyValue(entry->second.text, key, name, false);
        } catch (const std::exception&) {
            System::Log::warn("Effect::EffectBase::loadSkoSectionParameter",
                              "ini file effect parameter invalid. [%s](%s)", System::toUtf8String(name).c_str(),
                              entry->first.c_str());
        }
    }
}

// The configuration maps old name to current name. If it holds "a=b" for this effect, key "a"
// returns the item named "b". The mapping is followed once only: "b" must be an item's name, not
// another old one, or the result is null.
EffectItem* EffectBase::findOldScriptItem(const std::wstring& key)
{
    auto* settings = Setting::SettingService::current();
    if (!settings)
        return nullptr;
    const auto section = settings->effectIni.getSection("OldScript." + System::toUtf8String(name));
    if (!section.exists())
        return nullptr;
    const auto& keys = section.getKeys();
    const auto it = keys.find(System::toUtf8String(key));
    if (it == keys.end())
        return nullptr;
    return findItem(it->second.toString());
}

EffectItem* EffectBase::findItem(const std::wstring& itemName) const
{
    for (EffectItem* item : items)
        if (item->name == itemName)
            return item;
    return nullptr;
}

} // namespace Effect
