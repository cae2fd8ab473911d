/*
 * Converts palette entries to and from the lines of a palette file, keeping no state between
 * calls. Loading starts from a full set of black entries and lets each valid line replace one, so
 * a bad line costs no more than itself. Saving builds the complete text in memory before it opens
 * the writer. Both directions scale by 255, so a component that was loaded from a byte is saved as
 * the same byte.
 */
#include "effect/PaletteDefine.h"

#include "system/File.h"
#include "system/FileName.h"
#include "system/IniFile.h"
#include "system/Log.h"
#include "system/NumberText.h"
#include "system/StringHelper.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>

namespace Effect {

namespace {

// Gives -1 for a character that is no hexadecimal digit, which parseColorPiece tests before it
// combines two digits.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "RRGGBB" with blanks around it; anything else is refused, so no entry
// ever takes bytes that the line did not set.
std::optional<std::array<int, 3>> parseColorPiece(std::string_view piece)
{
    while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t'))
        piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t'))
        piece.remove_suffix(1);
    // The exact length keeps piece[2 * i + 1] in range below, where the highest index is 5.
    if (piece.size() != 6)
        return std::nullopt;
    std::array<int, 3> bytes{};
    for (std::size_t i = 0; i < 3; ++i) {
        const int high = hexDigit(piece[2 * i]);
        const int low = hexDigit(piece[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "ff8000" gives 255, 128 and 0.
        bytes[i] = high * 16 + low;
    }
    return bytes;
}

int componentByte(float value)
{
    // Single precision, halves away from zero.
    const float scaled = std::round(255.0f * value);
    // The test is negated because NaN fails every comparison; converting NaN to int would be
    // undefined.
    if (!(scaled >= 0.0f)) // also NaN
        return 0;
    // The limit is applied while the value is still a float, so infinity gives 255 and the cast
    // stays in range. For example, 0.5 scales to 127.5 and rounds to 128.
    return static_cast<int>(std::min(scaled, 255.0f));
}

} // namespace

std::vector<Palette::Color> PaletteDefine::loadPaletteFile(const std::wstring& path)
{
    std::wstring expanded = path;
    System::FileName::expandVariable(expanded);
    // A file that is missing, not a regular file or beyond the ini files'
    // size cannot be opened: no entries, and no message.
    std::string text;
    if (System::File::readWhole(expanded, System::IniFile::kMaxFileBytes, text) != System::File::ReadResult::Read)
        return {};
    std::istringstream in(std::move(text));
    std::vector<Palette::Color> colors(Palette::kColorCount);
    std::string line;
    while (std::getline(in, line)) {
        // getline removes the LF but leaves the CR of a CR LF ending, which would otherwise end up
        // in the name or make the colour piece too long.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.empty() || line.front() == ';')
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos || line.find('=', equals + 1) != std::string::npos)
            continue;
        std::int32_t index = 0;
        try {
            index = System::textToInt(std::string_view(line).substr(0, equals));
        } catch (const std::exception&) {
            continue; // a key that is no integer
        }
        if (index < 0 || index >= static_cast<std::int32_t>(Palette::kColorCount))
            continue;
        const std::string_view value = std::string_view(line).substr(equals + 1);
        const std::size_t bar = value.find('|');
        // Without a bar, find returns npos and substr takes the whole value. "3=ff8000|Orange"
        // sets entry 3 to 1.0, about 0.502 and 0, named Orange.
        const auto bytes = parseColorPiece(value.substr(0, bar));
        if (!bytes)
            continue;
        Palette::Color& entry = colors[static_cast<std::size_t>(index)];
        for (std::size_t i = 0; i < 3; ++i)
            entry.color[i] = static_cast<float>((*bytes)[i]) / 255.0f;
        entry.color[3] = 1.0f;
        // When an index occurs twice the later line wins entirely: if it has no name, the name
        // from the earlier line goes too.
        entry.name.clear();
        if (bar != std::string_view::npos) {
            const std::string_view rest = value.substr(bar + 1);
            entry.name = System::toWideString(rest.substr(0, rest.find('|')));
        }
    }
    return colors;
}

void PaletteDefine::savePaletteFile(const std::wstring& path, const std::vector<Palette::Color>& colors)
{
    std::wstring expanded = path;
    System::FileName::expandVariable(expanded);
    System::Log::info("Effect::PaletteDefine::savePaletteFile", "save palette file : %s",
                      System::toUtf8String(expanded).c_str());
    std::string text;
    // Unnamed and black entries are written as well, so the key is simply the position in the
    // vector.
    for (std::size_t k = 0; k < colors.size(); ++k) {
        const Palette::Color& entry = colors[k];
        text += fmt::format("{}={:02x}{:02x}{:02x}", k, componentByte(entry.color[0]), componentByte(entry.color[1]),
                            componentByte(entry.color[2]));
        if (!entry.name.empty()) {
            // A line break in a name would cut the entry's line in two.
            std::string name = System::toUtf8String(entry.name);
            std::replace_if(
                name.begin(), name.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
            text += '|' + name;
        }
        text += "\r\n";
    }
    // Nothing touches the file until here, so an exception while the text is being built leaves it
    // as it was.
    System::IniFile::Save writer(expanded);
    writer.writeText(text);
    writer.commit();
}

} // namespace Effect
