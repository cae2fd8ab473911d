// Fuzzes the ini reader and writer: the input is an ini file, read as UTF-8
// or, when its first byte is odd, as code page 932. Whatever loads is written
// out and read back, and the two readings must hold the same sections, keys
// and value texts; every value is also put through the number, colour and
// list conversions, which may refuse it but nothing worse.

#include "ReaderFuzz.h"

#include "system/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// The content as plain ordered text, so two readings compare directly.
std::map<std::string, std::map<std::string, std::string>> flatten(const System::IniFile& ini)
{
    std::map<std::string, std::map<std::string, std::string>> out;
    for (const auto& [section, keys] : ini.getSections()) {
        auto& flat = out[section];
        for (const auto& [key, value] : keys)
            flat[key] = value.text;
    }
    return out;
}

void convertEveryValue(const System::IniFile& ini)
{
    for (const auto& [name, keys] : ini.getSections()) {
        for (const auto& entry : keys) {
            const System::IniFile::VALUE& value = entry.second;
            std::int32_t integer = 0;
            float single = 0;
            double twice = 0;
            float colour[4] = {};
            System::IniFile::VALUE::parseInt(value.text, integer);
            System::IniFile::VALUE::parseFloat(value.text, single);
            System::IniFile::VALUE::parseDouble(value.text, twice);
            System::IniFile::VALUE::parseRGBA(value.text, colour);
            ReaderFuzz::tolerate([&] { (void)value.toString(); });
            std::size_t total = 0;
            for (const auto& piece : value.split(",:"))
                total += piece.text.size();
            if (total > value.text.size())
                std::abort(); // the pieces are cut from the text, never more
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ReaderFuzz::Workspace workspace;
    const bool ansi = size > 0 && (data[0] & 1) != 0;
    const std::wstring input = workspace.write("input.ini", data, size);
    const std::wstring saved = workspace.write("saved.ini", nullptr, 0);

    System::IniFile first;
    if (!first.loadFile(input, false, ansi))
        return 0;
    convertEveryValue(first);
    first.saveFile(saved);

    // What was written is UTF-8 whichever way the input was read.
    System::IniFile second;
    if (!second.loadFile(saved))
        std::abort();
    if (flatten(first) != flatten(second)) {
        std::fprintf(stderr, "the saved ini file reads back differently\n");
        std::abort();
    }
    return 0;
}
