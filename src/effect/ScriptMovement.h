#pragma once

// A movement written as a script. Its header lines ("--twopoint",
// "--speed", "--param", "--timecontrol", "--script", "--label",
// "--information") set the movement's fields; its body runs for every value
// in a run instance of the named engine of the script service that existed
// when the movement was made (the effect host stands in where none did).

#include "effect/MovementBase.h"
#include "plugin/script/ScriptInstance.h"

namespace Effect {

class ScriptMovement : public MovementBase, protected Plugin::ScriptInstance {
public:
    // Starts with the fields of an enrolled script movement: per-section
    // values, no accelerate/decelerate, section-synced, in the menu.
    ScriptMovement(std::wstring name, std::string scriptText);

    // Reads the header of the script text. label (when given) receives the
    // "--label" text; defaultEngine names the engine used when the header
    // names none (empty: "luaJIT"). A header error is logged at WARN and
    // ends the reading.
    void makeScriptParams(std::wstring* label, const std::string& defaultEngine = {});
    // The script's number; 0 (and a WARN) when the script fails.
    double getValue(const EffectItemNumber& item, const SectionPosition& position,
                    const Render::RenderObject& object) const override;

    std::wstring information;
    // The folder of the script file ("require" looks there).
    std::wstring folder;
    std::string scriptText;
    std::string engineName;
};

} // namespace Effect
