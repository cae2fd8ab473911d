#pragma once

// The effect registry: every built-in movement and effect, and every alias
// file, by its untranslated display name (the registry key, the name written
// into project files and the key of the menu settings). It creates effects
// from the registered prototypes, supplies the sorted lists the menus are
// built from, tells which input effect a dropped file needs and which output
// an input needs.
//
// Everything enrolled takes the next registration number, which is the
// default of the definition's "order" setting, so an untouched menu lists
// entries in enrolment order. A registration that fails still consumes its
// number. The construction registers the nine built-in movements (numbers 0
// to 8), publishes three of them, registers the 81 built-in effects (9 to 89),
// enrols the script effects and script movements (the combined files
// "%AppInstall%/script.<kind>2", then the files directly in "%Script%", then
// those of each folder directly under it), the filter plug-ins, the object
// and effect aliases, then loads the movement presets and, last, the
// palettes. Running the script enrolment again later (the reload command,
// inside an edit section) only replaces the texts of scripts already
// registered. A dropped media file is recognised by its extension only
// (reading it comes with the input readers). Every built-in effect is a
// class of its own.
//
// No lock: the registry is filled on the main thread at start-up and changed
// afterwards only on the main thread (menu settings, alias saving); render
// workers read prototypes and create effects by name. One registry exists at
// a time; while it does, current() reaches it.

#include "effect/EffectBase.h"
#include "effect/MovementBase.h"
#include "effect/MovementParamsManager.h"
#include "effect/PaletteManager.h"
#include "effect/registry/AliasDefine.h"
#include "effect/registry/EffectDefine.h"
#include "effect/registry/MovementDefine.h"
#include "system/Exception.h"

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace Effect {

class EffectService {
public:
    // Builds the registry and registers everything. Throws when a registry
    // exists already.
    EffectService();
    // The definitions write their menu settings into the main ini's data.
    ~EffectService();
    EffectService(const EffectService&) = delete;
    EffectService& operator=(const EffectService&) = delete;

    // The registry that exists now, or null.
    static EffectService* current();

    // The movements every registry publishes: "移動無し" (every new number
    // item's), "直線移動(時間制御)" (the time control's) and "再生範囲" (the
    // media inputs' play range). Null while no registry was made.
    static const MovementBase* defaultMovement();
    static const MovementBase* linearSpeedMovement();
    static const MovementBase* playRangeMovement();

    // Throws "not found effect." (note: the name) when absent.
    EffectDefine& findEffect(const std::wstring& name);
    // A new effect of that name sharing its prototype's resources; empty,
    // without an error, when the name is not registered.
    std::shared_ptr<EffectBase> createEffect(const std::wstring& name);
    // A name from a legacy object file: itself when registered, else the
    // name the "OldScript" section of "effect.conf" maps it to. Throws
    // "not found effect." when neither is registered.
    EffectDefine& findSkoEffect(const std::wstring& name);
    // The name mapped through the "OldScript" section, or the name itself.
    std::wstring getOldScriptName(const std::wstring& name) const;
    // Throws "not found movement." when absent.
    MovementDefine& findMovement(const std::wstring& name);

    // The effect and alias definitions that pass the three filters, sorted
    // by order (equal orders by registration number). type: 0 all, 200 what can
    // be created as an object, 201 what can be added to an object, else that
    // type byte. media, objectClass: 0 all; an entry of 1 or 2 passes a 3;
    // an entry of 3 passes anything but 4. An alias whose file cannot be
    // typed is left out with a WARN line, so one broken alias never breaks
    // the menus.
    std::vector<EffectMenuDefine*> getEffectMenuList(std::uint8_t type, std::uint8_t media, std::uint8_t objectClass);
    // The distinct non-empty labels of the effect and alias definitions, in
    // order of the definitions' order settings; they point at those labels.
    std::vector<const std::wstring*> getLabelList() const;
    // The movements the menus offer ("再生範囲" only when the callback adds
    // it), sorted by order.
    std::vector<MovementDefine*> getMovementList(
        const std::function<void(std::vector<MovementDefine*>&)>& extend = nullptr);

    // Whether a dropped file of this kind can become an object.
    bool isInputFile(const std::wstring& path) const;
    // The input effect for a dropped file, or null.
    const wchar_t* getInputEffectName(const std::wstring& path) const;
    // The output effect an object with this input needs. Throws
    // "invalid input effect type." for a media byte other than 1, 2 and 3.
    EffectDefine& getOutputEffect(EffectMenuDefine& input);

    // Sets the label of the first alias of that name; none: nothing.
    void setAliasLabel(const std::wstring& name, const std::wstring& label);
    // Rows [information (else name), group] of the scripts read from files
    // in "%Script%": the filter scripts ("フィルタ効果"), then the object
    // ("オブジェクト"), camera ("カメラ効果") and movement ("トラックバー")
    // scripts, each group in registration order. The group texts are
    // untranslated.
    std::vector<std::array<std::wstring, 2>> getScriptInformationList() const;

    // At start-up: enrols every script of the combined files, of "%Script%"
    // and of each folder directly under it. Afterwards (a reload, run inside
    // the caller's edit section): replaces the text of each script already
    // registered under its name; new scripts, renamed scripts and changed
    // headers wait for the next start.
    void registerScriptEffects();

    // Enrols every "%Alias%/*.<extension>" file as an alias of the type
    // (100 object, 101 effect), in name order.
    void registerAlias(const std::wstring& extension, std::uint8_t type);
    // Destroys every alias definition (each writes its menu settings), then
    // enrols the object and the effect aliases again.
    void reloadAliases();

    // The movement presets and the palettes with their preset colours.
    MovementParamsManager& getMovementParamsManager() { return movementParams_; }
    PaletteManager& getPaletteManager() { return palettes_; }

    // Registers a movement of class T (arguments go to its constructor);
    // the prototype, or empty when the registration failed (a duplicate
    // name or a constructor that threw: both shown in the error box).
    template <typename T, typename... Args>
    std::shared_ptr<const MovementBase> registerMovement(Args&&... args)
    {
        std::shared_ptr<const MovementBase> prototype;
        try {
            prototype = makeMovementPrototype<T>(std::forward<Args>(args)...);
        } catch (const std::exception& exception) {
            // Failed before it took a number.
            reportMovementFailure(className(typeid(T)), exception.what());
            return nullptr;
        }
        return insertMovement(std::move(prototype), className(typeid(T)));
    }
    // Registers an effect of class T the same way; its common resources are
    // built before it enters the map, and its items reset after.
    template <typename T, typename... Args>
    std::shared_ptr<EffectBase> registerEffect(Args&&... args)
    {
        std::shared_ptr<EffectBase> prototype;
        try {
            prototype = std::make_shared<T>(std::forward<Args>(args)...);
        } catch (const std::exception& exception) {
            reportEffectFailure(className(typeid(T)), exception.what());
            return nullptr;
        }
        return insertEffect(std::move(prototype), className(typeid(T)));
    }

    // The registered prototype of the effect named T::kName, as a T; the
    // registry keeps it. Throws "default effect not found" (note: T's class
    // name) when no registry exists, the name is not registered or its
    // prototype is not a T.
    template <typename T>
    static T* getDefaultEffect()
    {
        EffectService* service = current();
        T* prototype = service ? dynamic_cast<T*>(service->findPrototype(T::kName)) : nullptr;
        if (!prototype)
            throw System::makeException("Effect::EffectService::getDefaultEffect", "default effect not found",
                                        className(typeid(T)).c_str());
        return prototype;
    }

    // The registered prototype of the effect with the name, or null.
    EffectBase* findPrototype(const std::wstring& name) const;

    // The next registration number.
    std::uint32_t getRegistrationCounter() const { return registrationCounter_; }
    const std::unordered_map<std::wstring, std::unique_ptr<EffectDefine>>& getEffects() const { return effects_; }
    const std::unordered_map<std::wstring, std::unique_ptr<MovementDefine>>& getMovements() const { return movements_; }
    const std::vector<std::unique_ptr<AliasDefine>>& getAliases() const { return aliases_; }

private:
    // The readable qualified name of the class ("Effect::BokashiFilter").
    static std::string className(const std::type_info& type);

    // A built-in movement's prototype is the program's one static instance,
    // so number items compare movements by pointer across the whole program;
    // other classes get a new instance.
    template <typename T, typename... Args>
    static std::shared_ptr<const MovementBase> makeMovementPrototype(Args&&... args)
    {
        if constexpr (sizeof...(Args) == 0) {
            if (const MovementBase* builtIn = findBuiltInMovement(typeid(T)))
                return std::shared_ptr<const MovementBase>(std::shared_ptr<const MovementBase>(), builtIn);
        }
        return std::make_shared<T>(std::forward<Args>(args)...);
    }
    static const MovementBase* findBuiltInMovement(const std::type_info& type);

    std::shared_ptr<const MovementBase> insertMovement(std::shared_ptr<const MovementBase> prototype,
                                                       const std::string& typeName);
    std::shared_ptr<EffectBase> insertEffect(std::shared_ptr<EffectBase> prototype, const std::string& typeName);
    static void reportMovementFailure(const std::string& what, const char* why);
    static void reportEffectFailure(const std::string& what, const char* why);

    void registerBuiltInMovements();
    void registerBuiltInEffects();
    // One effect per loaded filter plug-in (the filter plug-in service's
    // list, in order), after the built-in ones; its menu label is the
    // stored one, else the table's, else "カスタムオブジェクト" for an input
    // and "加工" for a filter. A plug-in whose effect cannot be built is
    // reported and left out.
    void registerFilterPlugin();

    // The script files of "%Script%/<folder>/" (none: "%Script%" itself),
    // the newer kinds first, each file once the trust list accepts it.
    void registerScriptFolder(const std::wstring* folder);
    // The scripts of one file as effects of class T (or, below, as
    // movements); legacy files are CP932 text and run on engine unless a
    // header names another.
    template <typename T>
    void registerScriptEffect(const std::wstring& path, const std::wstring* folder, bool combined, bool legacy,
                              const char* engine);
    void registerScriptMovement(const std::wstring& path, const std::wstring* folder, bool combined, bool legacy,
                                const char* engine);
    // Whether the trust list lets the file be read (asking the user about a
    // file it does not know); true without a trust list.
    bool isTrustedScriptFile(const std::wstring& path, const std::wstring* folder);

    bool initialised_ = false;
    std::uint32_t registrationCounter_ = 0;
    // Destroyed in reverse: palettes, presets, aliases, movements, effects.
    std::unordered_map<std::wstring, std::unique_ptr<EffectDefine>> effects_;
    std::unordered_map<std::wstring, std::unique_ptr<MovementDefine>> movements_;
    std::vector<std::unique_ptr<AliasDefine>> aliases_;
    MovementParamsManager movementParams_;
    PaletteManager palettes_;
};

} // namespace Effect
