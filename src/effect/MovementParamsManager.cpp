/*
 * Keeps the presets in a map by name, filled from the shipped file and then the user files. Each
 * file is read into text pairs, each pair gets a name, a parsed curve and an order number, and
 * becomes an owned definition. The queries hand out bare pointers into these definitions, so
 * callers must drop them before the next load.
 */
#include "effect/MovementParamsManager.h"

#include "dialog/ErrorDialog.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/NumberText.h"
#include "system/StringHelper.h"

#include <algorithm>

namespace Effect {

namespace {

// Splits at every comma, so an empty piece, as in "1,,2" or after a trailing comma, also goes to
// the number conversion. For "0.5,1" the comma at 3 ends the first piece and the second starts at
// 4.
std::vector<double> parseCurve(const std::string& value)
{
    std::vector<double> curve;
    // Without this an empty value would go to the conversion as one empty piece instead of giving
    // an empty curve.
    if (value.empty())
        return curve;
    for (std::size_t begin = 0;;) {
        const std::size_t comma = value.find(',', begin);
        curve.push_back(System::textToDouble(
            std::string_view(value).substr(begin, comma == std::string::npos ? std::string::npos : comma - begin)));
        if (comma == std::string::npos)
            break;
        begin = comma + 1;
    }
    return curve;
}

} // namespace

void MovementParamsManager::loadMovementParams()
{
    // Destroys the definitions, and with them every pointer and label handed out earlier. The
    // shipped file must follow first, since the first preset of a name wins.
    presets_.clear();
    registerMovementParams(L"%AppInstall%/preset.params", true);
    std::wstring pattern = L"%Default%/*.params";
    System::FileName::expandVariable(pattern);
    for (const System::FileEntry& file : System::File::getFileList(pattern))
        registerMovementParams(file.path, false);
}

void MovementParamsManager::registerMovementParams(const std::wstring& path, bool shipped)
{
    std::wstring expanded = path;
    System::FileName::expandVariable(expanded);
    try {
        const std::wstring base = System::FileName::getBaseName(expanded);
        const auto pairs = MovementParamsDefine::loadMovementParamsFile(expanded);
        for (const auto& [key, value] : pairs) {
            std::wstring name;
            // Only pairs the loader accepted count. Adding a second one to x.params renames the
            // first: "a" alone is "x", beside "b" it is "a@x".
            if (pairs.size() == 1)
                name = base;
            else {
                name = System::toWideString(std::string_view(key));
                if (!shipped)
                    name += L"@" + base;
            }
            // Parsed before the number is taken, so a value that throws uses up none.
            std::vector<double> curve = parseCurve(value);
            // A refused duplicate still takes its number; it is never made,
            // so it never writes its menu settings over the first one's.
            const std::int32_t order = counter_++;
            if (presets_.count(name)) {
                Dialog::showError("Failed to register movement params. [%s]\n\n%s", System::toUtf8String(name).c_str(),
                                  "Duplicate params with the same key exist.");
                continue;
            }
            presets_.emplace(name, std::make_unique<MovementParamsDefine>(name, std::move(curve), order));
            System::Log::info("Effect::MovementParamsManager::registerMovementParams", "register movement params [%s]",
                              System::toUtf8String(name).c_str());
        }
    } catch (const std::exception& exception) {
        Dialog::showError("Failed to register movement params. [%s]\n\n%s", System::toUtf8String(expanded).c_str(),
                          exception.what());
    }
}

std::vector<MovementParamsDefine*> MovementParamsManager::getSortedList() const
{
    std::vector<MovementParamsDefine*> list;
    list.reserve(presets_.size());
    for (const auto& [name, preset] : presets_)
        list.push_back(preset.get());
    // Ties (equal order settings) by name, so the list never depends on the
    // hash map's order.
    std::sort(list.begin(), list.end(), [](const MovementParamsDefine* a, const MovementParamsDefine* b) {
        // Names are unique as map keys, so the tie-break decides every case.
        return a->order != b->order ? a->order < b->order : a->name < b->name;
    });
    return list;
}

std::vector<const wchar_t*> MovementParamsManager::getLabelList() const
{
    std::vector<const wchar_t*> labels;
    std::vector<std::wstring_view> seen;
    for (const MovementParamsDefine* preset : getSortedList()) {
        // The views in seen point into the presets' own labels, which stay in place during the
        // loop.
        if (preset->label.empty() || std::find(seen.begin(), seen.end(), preset->label) != seen.end())
            continue;
        seen.push_back(preset->label);
        labels.push_back(preset->label.c_str());
    }
    return labels;
}

// Needs the full registered name, including "@" and the base name where one was added.
MovementParamsDefine* MovementParamsManager::find(const std::wstring& name) const
{
    const auto found = presets_.find(name);
    return found == presets_.end() ? nullptr : found->second.get();
}

} // namespace Effect
