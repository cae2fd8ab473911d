#pragma once

// The one interface through which the program handles effects: inputs,
// filters, outputs, controls, script effects and filter plug-ins. An effect
// has a fixed display name, three kind bytes, a menu category, three flags
// and an ordered list of typed items. The renderer drives it through the
// render operations; the setting window, the timeline, the edit commands and
// the registry use the rest.
//
// The effect's ini section (project, alias and default-setting files) is
// written by saveIniSectionParameter and read by loadIniSectionParameter;
// loadSkoSectionParameter reads the section of the legacy object file.

#include "effect/EffectItem.h"
#include "effect/OutputView.h"
#include "system/IniFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Anchor {
class AnchorEvent;
}
namespace Component {
class EffectSetting;
}
namespace Edit {
class Object;
class UpdateSection;
} // namespace Edit
namespace Media {
class AudioBuffer;
class RenderBuffer;
class ResourceBuffer;
class WaveformBuffer;
} // namespace Media
namespace Render {
class RenderObject;
}
namespace System {
class File;
}

namespace Effect {

class EffectDefine;
class EffectItemInteger;

// Kind bytes.
namespace EffectType {
inline constexpr std::uint8_t Input = 1;
inline constexpr std::uint8_t Output = 2;
inline constexpr std::uint8_t Filter = 3;
inline constexpr std::uint8_t Control = 4;
} // namespace EffectType
namespace EffectMedia {
inline constexpr std::uint8_t Video = 1;
inline constexpr std::uint8_t Audio = 2;
inline constexpr std::uint8_t VideoAudio = 3;
inline constexpr std::uint8_t Camera = 4;
// Object class only: a control whose effect another class-5 control may replace.
inline constexpr std::uint8_t ReplaceableControl = 5;
} // namespace EffectMedia

class EffectBase;

// What itemEvent receives.
struct ItemEvent {
    // 1 item changed through its control (value: the item), 2 object made
    // from a file (value: the wide path), 3 piece cut from an object (value:
    // the source object), 4 / 5 start / end dragged (value: the frame before
    // the drag), 6 audio track of a separated object (value: the track from
    // 0), 100 setting-window refresh (no value).
    std::int32_t type = 0;
    Edit::UpdateSection* scope = nullptr;
    Edit::Object* object = nullptr;
    std::shared_ptr<EffectBase> effect;
    // One pointer-sized field whose meaning the type gives.
    std::intptr_t value = 0;
};

class EffectBase {
public:
    using ItemList = EffectItem::ItemList;

    EffectBase(const wchar_t* name, std::uint8_t type, std::uint8_t media);
    virtual ~EffectBase();
    EffectBase(const EffectBase&) = delete;
    EffectBase& operator=(const EffectBase&) = delete;

    // Render operations. "throws" below means the base version throws
    // "not implement." with the operation's qualified name as the place.
    virtual std::unique_ptr<Media::ResourceBuffer> inputVideo(Render::RenderObject& object); // throws
    virtual void prepareVideo(Render::RenderObject& object);
    virtual void outputVideo(Render::RenderObject& object, Media::RenderBuffer& target,
                             Media::ResourceBuffer* image); // throws
    virtual void updateAnchor(Render::RenderObject& object, std::int32_t width, std::int32_t height);
    virtual OutputView getOutputView(Render::RenderObject& object); // throws
    // An empty result ends the filter chain.
    virtual std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                               std::unique_ptr<Media::ResourceBuffer> image); // throws
    virtual void controlVideo(Render::RenderObject& object);
    virtual std::unique_ptr<Media::AudioBuffer> inputAudio(Render::RenderObject& object); // throws
    virtual void prepareAudio(Render::RenderObject& object);
    virtual void outputAudio(Render::RenderObject& object, Media::AudioBuffer& target,
                             Media::AudioBuffer* audio); // throws
    // The incoming buffer is handed over: the effect owns it from the call.
    virtual std::unique_ptr<Media::AudioBuffer> filterAudio(Render::RenderObject& object,
                                                            std::unique_ptr<Media::AudioBuffer>&& audio); // throws
    virtual void controlAudio(Render::RenderObject& object);

    // The input definition an object made from this effect starts with; null.
    virtual const EffectDefine* getDefaultInput();
    // name, translated through the "Effect" table while translation is on.
    virtual std::wstring getDisplayName();
    // 0: does the input deliver sound now; 1: its audio track count. Base 0.
    virtual std::int32_t getMediaValue(std::int32_t what);
    // The control's layer-range item (value 0 = all layers below). Throws.
    virtual EffectItemInteger* getLayerRange();
    // Empty pointer: no waveform.
    virtual std::shared_ptr<Media::WaveformBuffer> getWaveform();
    virtual float getWaveformPosition(Render::RenderObject& object); // throws
    virtual bool anchorEvent(Anchor::AnchorEvent& event);            // throws
    // True when the effect acted on the event; base false.
    virtual bool itemEvent(ItemEvent& event);
    // Whether the effect's file item accepts the path; base false.
    virtual bool acceptFile(std::int32_t unused, const std::wstring& path);
    virtual void resetItems();
    virtual void updateItemVisibility();
    virtual void setupSetting(Component::EffectSetting& setting);
    // A new default instance of the effect's own class.
    virtual std::shared_ptr<EffectBase> create() = 0;
    virtual void createResource();
    virtual void shareResource(EffectBase& prototype);
    // Appends to key what this input or filter makes of the image at the
    // context, when that depends on nothing but what the text says (no time,
    // no randomness, no other object): the renderer then keeps the image of
    // an input and filters that all answer true, and reuses it while the
    // texts stay the same. Base false: the image is made afresh every frame.
    virtual bool describeVideo(Render::RenderObject& object, std::wstring& key);

    // Copies every item value of other (same class) into this effect, item i
    // from item i. Unequal item counts throw "different number of items."
    // before anything changes. Flags are not copied.
    void setItemData(const EffectBase& other);

    // The section body: "effect.name", the set flags, then one line per item,
    // each "key=value" CR LF in UTF-8. The caller writes the header line.
    std::string makeIniSectionText() const;
    void saveIniSectionParameter(System::File& file) const;
    // Flags and item values from a section. A flag value without digits
    // throws and stops the read with no item read; an item value its item
    // rejects logs one WARN and the item keeps its value.
    void loadIniSectionParameter(const System::IniFile::SectionRef& section);
    // The same from a legacy object file's effect section.
    void loadSkoSectionParameter(const System::IniFile::SectionRef& section);
    // The item that now holds a legacy parameter name, through the
    // "OldScript.<name>" section of the effect configuration; or null.
    EffectItem* findOldScriptItem(const std::wstring& key);

    // The first item named itemName, or null.
    EffectItem* findItem(const std::wstring& itemName) const;

    const wchar_t* name;
    std::uint8_t type;
    std::uint8_t media;
    std::uint8_t objectClass;
    const wchar_t* category = L"";
    ItemList items;
    bool disable = false;
    bool hide = false;
    bool lock = false;
};

} // namespace Effect
