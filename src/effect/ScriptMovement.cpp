/*
 * Turns the header lines of a movement script into fields of the movement and later runs the
 * script to produce a value. The header pass must come before the first evaluation, because it
 * settles the engine name that evaluation looks up. Both steps catch standard exceptions and log
 * them, so a failing script costs a default or a zero rather than an exception in the caller.
 * Small text helpers cut a directive into its argument and comma-separated fields.
 */
#include "effect/ScriptMovement.h"

#include "effect/EffectHost.h"
#include "plugin/script/ScriptService.h"
#include "render/RenderObject.h"
#include "system/Log.h"
#include "system/NumberText.h"
#include "system/StringHelper.h"

#include <exception>
#include <string_view>

namespace Effect {

namespace {

bool startsWith(std::string_view line, std::string_view prefix)
{
    return line.substr(0, prefix.size()) == prefix;
}

// The text after the first ":", or empty.
std::string_view argumentOf(std::string_view line, bool skipBlanks)
{
    // Blanks are skipped for the numeric directives; the ones that carry text keep them as
    // written.
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return {};
    std::string_view rest = line.substr(colon + 1);
    if (skipBlanks)
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
    return rest;
}

// Field index of an argument: ends at "," or a control character, without
// trailing blanks.
std::string fieldOf(std::string_view argument, int index)
{
    std::size_t begin = 0;
    for (int field = 0;; ++field) {
        std::size_t end = begin;
        // The cast keeps bytes of 0x80 and above, as in UTF-8 text, from counting as negative and
        // ending the field where char is signed.
        while (end < argument.size() && argument[end] != ',' && static_cast<unsigned char>(argument[end]) >= 0x20)
            ++end;
        if (field == index) {
            std::string_view text = argument.substr(begin, end - begin);
            while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
                text.remove_suffix(1);
            return std::string(text);
        }
        // Only a comma leads to another field, so a missing one is empty. For "1,0" field 0 ends
        // at 1, begin becomes 2 and field 1 is "0".
        if (end >= argument.size() || argument[end] != ',')
            return {};
        begin = end + 1;
    }
}

} // namespace

ScriptMovement::ScriptMovement(std::wstring name, std::string scriptText)
    : MovementBase(std::move(name), -1, -1, -1, 0, 1, 1, 0), scriptText(std::move(scriptText))
{
}

void ScriptMovement::makeScriptParams(std::wstring* label, const std::string& defaultEngine)
{
    const std::string_view text = scriptText;
    std::size_t at = 0;
    try {
        // The whole text is scanned, not just its top, and a directive counts only at the very
        // start of a line.
        while (at < text.size()) {
            std::size_t end = text.find_first_of("\r\n", at);
            if (end == std::string_view::npos)
                end = text.size();
            const std::string_view line = text.substr(at, end - at);
            // A line ends at CR, LF or CR LF.
            std::size_t next = end;
            if (next < text.size())
                next += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
            if (startsWith(line, "--twopoint")) {
                twoPointDefault = 2;
            } else if (startsWith(line, "--speed")) {
                const auto argument = argumentOf(line, true);
                // Each flag is 0 or 1: "--speed:2,-1" sets accelerate to 1 and decelerate to 0,
                // and a missing field gives 0.
                const auto flagOf = [](const std::string& field) {
                    return field.empty() ? 0 : (System::textToInt(field) > 0 ? 1 : 0);
                };
                accelerateDefault = flagOf(fieldOf(argument, 0));
                decelerateDefault = flagOf(fieldOf(argument, 1));
            } else if (startsWith(line, "--param")) {
                const auto field = fieldOf(argumentOf(line, true), 0);
                // Each directive appends one value, so the order of the lines is the order of the
                // parameters, and a second pass over the same text would append them again.
                defaultParams.push_back(field.empty() ? 0.0 : System::textToDouble(field));
            } else if (startsWith(line, "--timecontrol")) {
                timeControl = 1;
                sectionSynced = 0;
            } else if (startsWith(line, "--script")) {
                engineName = std::string(argumentOf(line, false));
            } else if (startsWith(line, "--label")) {
                if (label)
                    *label = System::toWideString(argumentOf(line, false));
            } else if (startsWith(line, "--information")) {
                information = System::toWideString(argumentOf(line, false));
            } else if (startsWith(line, "--[[")) {
                // Skip to the line after the one holding the first "]]".
                const std::size_t close = text.find("]]", at);
                // Without a closing mark only this line is passed over, and the lines after it are
                // still read as directives.
                if (close != std::string_view::npos) {
                    std::size_t lineEnd = text.find_first_of("\r\n", close);
                    if (lineEnd == std::string_view::npos) {
                        next = text.size();
                    } else {
                        next = lineEnd + 1;
                        if (text[lineEnd] == '\r' && next < text.size() && text[next] == '\n')
                            ++next;
                    }
                }
            }
            at = next;
        }
    } catch (const std::exception& error) {
        System::Log::warn("Effect::ScriptMovement::makeScriptParams", "script params load faild [%s]\n%s",
                          System::toUtf8String(name).c_str(), error.what());
    }
    // This stands outside the try so that a header that failed halfway still gets an engine. An
    // empty "--script" argument also takes the default.
    if (engineName.empty())
        engineName = defaultEngine.empty() ? "luaJIT" : defaultEngine;
}

double ScriptMovement::getValue(const EffectItemNumber& item, const SectionPosition& position,
                                const Render::RenderObject& object) const
{
    try {
        // The script service's engine runs the script; where no service
        // exists (tools, tests) the effect host stands in for it.
        if (Plugin::ScriptService* service = getScriptService()) {
            const auto engine = service->findScriptPlugin(engineName.c_str());
            // A new instance is made for this item, position and object on each evaluation and
            // released on return.
            const auto instance = engine->createMovementInstance(*this, item, position, object);
            return instance->executeMovement(scriptText);
        }
        EffectHost* host = EffectHost::current();
        // With neither a service nor a host the value is 0, without a warning.
        return host ? host->executeMovement(engineName, scriptText) : 0.0;
    } catch (const std::exception& error) {
        System::Log::warn("Effect::ScriptMovement::getValue", "script exception: %s", error.what());
        return 0.0;
    }
}

} // namespace Effect
