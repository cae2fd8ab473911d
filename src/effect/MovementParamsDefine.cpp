/*
 * Builds a preset's menu entry and moves its curve to and from preset files. Loading stops at
 * text: it gives back key and value strings, and the caller turns values into numbers, so a bad
 * number doesn't fail here. Saving writes one pair that the loader accepts.
 */
#include "effect/MovementParamsDefine.h"

#include "system/File.h"
#include "system/FileName.h"
#include "system/IniFile.h"
#include "system/Log.h"
#include "system/NumberText.h"

#include <sstream>

namespace Effect {

// The base class is built before the members, so presetName still holds its text when the base
// reads it; only afterwards is it moved into name.
MovementParamsDefine::MovementParamsDefine(std::wstring presetName, std::vector<double> curve, std::int32_t order)
    : MenuDefineBase("Params", presetName.c_str(), order, L"", true),
      params(std::move(curve)),
      name(std::move(presetName))
{
}

std::vector<std::pair<std::string, std::string>> MovementParamsDefine::loadMovementParamsFile(const std::wstring& path)
{
    std::wstring expanded = path;
    System::FileName::expandVariable(expanded);
    std::vector<std::pair<std::string, std::string>> pairs;
    // A file that is missing, not a regular file or beyond the ini files'
    // size cannot be opened: no pairs, and no message.
    std::string text;
    if (System::File::readWhole(expanded, System::IniFile::kMaxFileBytes, text) != System::File::ReadResult::Read)
        return pairs;
    std::istringstream in(std::move(text));
    std::string line;
    while (std::getline(in, line)) {
        // getline splits at LF only, so the CR of a CR LF file is still here and would end up in
        // the value.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.empty() || line.front() == ';')
            continue;
        const std::size_t equals = line.find('=');
        // Exactly two pieces: one "=" and no other.
        if (equals == std::string::npos || line.find('=', equals + 1) != std::string::npos)
            continue;
        // Either piece may be empty: "params=" gives the key "params" and an empty value.
        pairs.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    return pairs;
}

void MovementParamsDefine::saveMovementParamsFile(const std::wstring& path, const std::vector<double>& curve)
{
    std::wstring expanded = path;
    System::FileName::expandVariable(expanded);
    System::Log::info("Effect::MovementParamsDefine::saveMovementParamsFile", "save movement params file : %s",
                      System::toUtf8String(expanded).c_str());
    std::string text = "params";
    for (std::size_t i = 0; i < curve.size(); ++i) {
        // The separator goes before each number: {0.5, 1} becomes "params=0.5,1".
        text += i == 0 ? '=' : ',';
        text += System::trimmedFixed(curve[i]);
    }
    // The loop wrote no "=" for an empty curve, and the loader skips a line without one.
    if (curve.empty())
        text += '=';
    text += "\r\n";
    System::IniFile::Save writer(expanded);
    writer.writeText(text);
    writer.commit();
}

} // namespace Effect
