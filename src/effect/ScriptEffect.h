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
// So far the definition is set whole (setScriptDefinition) and the
// parameter map is filled by its users: the header directives that make its
// items, the anchor handling and the shader table come with the script
// files.
//
// ScriptEffectDropFile adds the file support of script effects: the first
// file item (kind 6) takes dropped files.

#include "effect/EffectBase.h"
#include "plugin/script/ScriptInstance.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace Plugin {
class ScriptPlugin;
class ScriptPluginInstance;
} // namespace Plugin

namespace Effect {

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
};

class ScriptEffect : public EffectBase, protected Plugin::ScriptInstance {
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
    // changes nothing).
    void shareResource(EffectBase& prototype) override;

    // Sets the definition's name, text and folder, points the display name
    // at the name, and looks the engine up in the script service (null
    // engineName: "luaJIT"). Makes a definition first when there is none.
    // Throws "not found script plugin." for an unknown engine.
    void setScriptDefinition(std::wstring scriptName, std::string scriptText, const char* engineName,
                             std::wstring folder = {});

    // A new run instance of the definition's engine for this effect and
    // object (null: no render context). Throws "not found script plugin." when the effect has no
    // engine.
    std::unique_ptr<Plugin::ScriptPluginInstance> makeRunInstance(Render::RenderObject* object);

    std::shared_ptr<CommonResource> commonResource;
    // The script's parameters by key. The items also stand in the effect's
    // item list, in the order they were made; the map owns them.
    ParameterMap parameterMap;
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
