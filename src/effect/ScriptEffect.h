#pragma once

// The base of every effect whose behaviour is a script: custom objects,
// animation effects, cameras and scene changes read from script files, and
// the text input, which runs the scripts embedded in its text. Besides an
// ordinary effect it holds the script's definition, shared by the registered
// prototype and every effect made from it (CommonResource).
//
// A run asks the definition's engine for a run instance for this effect and
// the render object (makeRunInstance), hands it an image where it has one,
// executes the script text and reads back what it left; the caller catches
// a failed run and logs it at WARN as "script exception: %s".
//
// The registry hands each prototype its script (setScriptText), whose header
// directives make the prototype's parameter items (makeScriptParams); every
// effect made from the prototype shares the definition and makes its own
// items from the prototype's (shareResource). A reload replaces only the
// text (setScriptSource) and drops the compiled shader blocks. Anchors a
// script binds to "track" or to a table parameter move those values when
// dragged.
//
// ScriptEffectDropFile adds the file support of script effects: the first
// file item (kind 6) takes dropped files.

#include "effect/EffectBase.h"
#include "effect/ScriptFileParser.h"
#include "plugin/script/ScriptInstance.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Media {
class ComputeShader;
class PixelShader;
} // namespace Media
namespace Plugin {
class ScriptPlugin;
class ScriptPluginInstance;
} // namespace Plugin

namespace Effect {

class EffectItemNumber;
// The compiled shader blocks of a script by block name, built on first use.
class ScriptShaderTable;

// The definition of one script, shared by the prototype effect and every
// effect made from it; a run instance reads its name and folder.
struct ScriptDefinition {
    // The script's name; the effect's display name points at it.
    std::wstring name;
    std::wstring information;
    // The folder of the script file ("require" looks there).
    std::wstring folder;
    // The whole script, UTF-8.
    std::string text;
    // The engine that runs the script; empty until one is found.
    std::shared_ptr<Plugin::ScriptPlugin> engine;
    // The prototype's parameters, one per parameter directive in directive
    // order: the key and the prototype's item, which every effect made from
    // the prototype copies.
    std::vector<std::pair<std::string, EffectItem*>> parameterOrder;
    // Dropped when the text is replaced, so the shaders compile again.
    std::shared_ptr<ScriptShaderTable> shaderTable;

    // Installs a new shader table and compiles the text's shader blocks
    // into it. A block that fails ends the compiling with one WARN line
    // "script shader load faild [<name>]\n<exception text>"; the table stays
    // built with the blocks before it. Runs of one script are serialised by
    // their engine's lock, so building needs no lock of its own.
    void createShaderList();
    // The shader of that block name and kind, the table built first when
    // there is none; null for a missing, failed or other-kind block.
    Media::PixelShader* findPixelShader(const std::string& blockName);
    Media::ComputeShader* findComputeShader(const std::string& blockName);
};

class ScriptEffect : public EffectBase, protected Plugin::ScriptInstance, public ScriptFileParser {
public:
    using CommonResource = ScriptDefinition;
    // Script parameter key -> the item made for it. The key decides how the
    // value reaches the script: "@name" a global, "@local name" a local of
    // the chunk, "track…"/"check…" a field of obj.
    using ParameterMap = std::unordered_map<std::string, std::unique_ptr<EffectItem>>;

    // The object class byte equals media; the menu category is empty.
    ScriptEffect(const wchar_t* name, std::uint8_t type, std::uint8_t media);
    ~ScriptEffect() override;

    // A new empty definition.
    void createResource() override;
    // Shares the definition of a prototype of the same class (another class
    // changes nothing) and makes this effect's own parameter items from the
    // prototype's, with the prototype's values, under the same keys. Once
    // per effect: sharing the same definition again changes nothing. Throws
    // "not implement." for a kind without a copy rule and "invalid effect
    // item type." for an item whose class does not fit its kind.
    void shareResource(EffectBase& prototype) override;

    // Moves the record's name and text into the definition (made first when
    // there is none), keeps the folder, points the display name at the name
    // and reads the header (makeScriptParams). Throws "not found script
    // plugin." when no engine could be bound.
    void setScriptText(ScriptRecord&& record, std::wstring folder, std::wstring* label, const char* defaultEngine);
    // Replaces the definition's text and drops its shader table; the header
    // is not read again, so the items stay as they are.
    void setScriptSource(ScriptRecord&& record);

    // Reads the header directives of the whole text: makes the parameter
    // items, sets the engine ("--script"), the information and, when label
    // is given, the label ("--label"). A malformed directive or an unknown
    // engine logs WARN "script params load faild [%s]\n%s" and ends the
    // reading; the items made so far stay. Without an engine afterwards the
    // default engine (null: "luaJIT") is bound; without a script service
    // none is, and runs fail with "not found script plugin.".
    void makeScriptParams(std::wstring* label, const char* defaultEngine);

    // Make an item for a script parameter and enter it under key.
    void addFileItem(const std::string& key, std::wstring label, std::wstring path);
    void addTextItem(const std::string& key, std::wstring label, std::wstring text);

    // A drag of an anchor the script bound: to "track", dx, dy (and dz)
    // are added to track0..2 in the section the anchor addresses (its id);
    // to another name, to the numbers of point id of that table parameter,
    // once the table has the anchor's value count (index), new values 0
    // (nothing without such a table or when the count leaves out the
    // point). Other event types: false.
    bool anchorEvent(Anchor::AnchorEvent& event) override;
    // For each of the object's m section points (start, boundaries, end),
    // the values of the first n tracks as floats, point by point: stored
    // values where the item keeps one per point, else its value at the
    // point's frame; 0 for a missing track.
    std::vector<float> getTrackPointValues(const Render::RenderObject& render, std::int32_t n, std::int32_t m) const;
    // The number item of "track0".."track2" (index 0..2), or null.
    EffectItemNumber* getTrackItem(std::int32_t index) const;
    // The numbers of the table parameter (kind 101) name or "@local name";
    // empty without one.
    std::vector<float> getTableValues(const std::string& name) const;
    // Rewrites that table as "%1.2f" numbers joined by ","; nothing without
    // one.
    void setTableValues(const std::string& name, const std::vector<float>& values);

    // A new run instance of the definition's engine for this effect and
    // object (null: no render context). Throws "not found script plugin." when the effect has no
    // engine.
    std::unique_ptr<Plugin::ScriptPluginInstance> makeRunInstance(Render::RenderObject* object);

    std::shared_ptr<CommonResource> commonResource;
    // The script's parameters by key. The items also stand in the effect's
    // item list, in the order they were made; the map owns them.
    ParameterMap parameterMap;

private:
    friend class ScriptHeaderReader;

    // Enters the item under key (a key already held keeps its first item;
    // the new one stays in the item list) and, for a prototype, in the
    // definition's parameter order.
    EffectItem* addParameter(const std::string& key, std::unique_ptr<EffectItem> item, bool record = true);
    // The items of keys met twice: in the item list, not in the map.
    std::vector<std::unique_ptr<EffectItem>> shadowedItems_;
};

class ScriptEffectDropFile : public ScriptEffect {
public:
    using ScriptEffect::ScriptEffect;

    // True when the effect has a file item.
    bool acceptFile(std::int32_t unused, const std::wstring& path) override;
    // answerFileItemEvent over the effect's items.
    bool itemEvent(ItemEvent& event) override;
    // Installs the hover notice (event 100) on the control of its first file item.
    void setupSetting(Component::EffectSetting& setting) override;

    // The first item of kind 6, or null.
    EffectItem* findFileItem() const;

    // The answer of every effect with a file item (script effects, filter
    // plug-ins), false without one. Type 2: the event's wide path becomes
    // the first file item's path. Type 100: that path shows as a tool tip
    // below the pointer until the next mouse move. Other types: false.
    static bool answerFileItemEvent(const ItemList& items, ItemEvent& event);
    // Makes the control of the first file item send event 100 after it
    // changed the item.
    static void installFileItemHover(const ItemList& items, Component::EffectSetting& setting);
};

} // namespace Effect
