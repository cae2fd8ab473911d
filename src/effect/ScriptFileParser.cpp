/*
 * Reads one script file from disk and cuts it into named scripts. The bytes are read whole,
 * converted from the legacy encoding when asked, and then either handed over as a single script or
 * scanned line by line for section headers. A missing file and a failed read both end in a warning
 * and an empty list. Nothing is kept between calls.
 */
#include "effect/ScriptFileParser.h"

#include "system/File.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <exception>
#include <string_view>

namespace Effect {

namespace {

// The file name without folder and without its last extension.
std::wstring baseNameOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"/\\");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // The dot is sought after the folder is cut off, so a dotted folder name cannot shorten the
    // result; "a.b.anm2" gives "a.b" and ".anm2" gives an empty name.
    const std::size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos)
        name.erase(dot);
    return name;
}

std::wstring trimmedSpaces(std::wstring text)
{
    const std::size_t first = text.find_first_not_of(L' ');
    // A text of spaces alone must leave here, since substr throws for a start of npos. For "  Wave
    // " first is 2 and last is 5, giving four characters.
    if (first == std::wstring::npos)
        return {};
    const std::size_t last = text.find_last_not_of(L' ');
    return text.substr(first, last - first + 1);
}

// The position after the line end at end (CR LF, CR or LF), or end.
std::size_t nextLineStart(std::string_view text, std::size_t end)
{
    if (end >= text.size())
        return text.size();
    // CR LF counts as one line end; otherwise a section's text would begin with a stray LF.
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
        return end + 2;
    return end + 1;
}

std::string readWholeFile(const std::wstring& path)
{
    System::File file;
    file.open(path, System::File::Read);
    std::string bytes;
    file.readToEnd(bytes, System::File::kMaxTextFileBytes);
    return bytes;
}

} // namespace

std::vector<ScriptFileParser::ScriptRecord> ScriptFileParser::loadScriptFile(const std::wstring& path, bool legacy,
                                                                             bool combined)
{
    std::vector<ScriptRecord> scripts;
    const std::wstring baseName = combined ? std::wstring() : baseNameOf(path);
    std::string text;
    // A missing file (an install without the combined files) is only a
    // warning: no exception, which would log an error as well.
    if (!System::FileName::exists(path)) {
        System::Log::warn("Effect::ScriptFileParser::loadScriptFile", "script file load faild.\nfile not found. [%s]",
                          System::toUtf8String(path).c_str());
        return scripts;
    }
    try {
        text = readWholeFile(path);
    } catch (const std::exception& error) {
        // "faild" is the text users and log readers know; kept as spelt.
        System::Log::warn("Effect::ScriptFileParser::loadScriptFile", "script file load faild.\n%s", error.what());
        return scripts;
    }
    if (legacy)
        text = System::toUtf8String(System::fromLegacyString(text));
    // The empty base name is tested first because front() needs at least one character.
    if (!combined && (baseName.empty() || baseName.front() != L'@')) {
        scripts.push_back({baseName, std::move(text)});
        return scripts;
    }
    // The view points into text, which must stay unchanged from here on.
    const std::string_view all = text;
    bool open = false;
    std::wstring sectionName;
    std::size_t sectionStart = 0;
    auto closeSection = [&](std::size_t end) {
        if (open && !sectionName.empty())
            scripts.push_back({sectionName + baseName, std::string(all.substr(sectionStart, end - sectionStart))});
    };
    std::size_t at = 0;
    while (at < all.size()) {
        std::size_t end = all.find_first_of("\r\n", at);
        if (end == std::string_view::npos)
            end = all.size();
        const std::size_t next = nextLineStart(all, end);
        if (all[at] == '@') {
            // The previous section ends where this header line starts, so its own last line end
            // stays in its text.
            closeSection(at);
            open = true;
            sectionName = trimmedSpaces(System::toWideString(all.substr(at + 1, end - at - 1)));
            sectionStart = next;
        }
        at = next;
    }
    // The last section has no header after it, so the end of the file closes it.
    closeSection(all.size());
    return scripts;
}

} // namespace Effect
