// Fuzzes the language file: the input is a ".vol2" file, loaded by the
// translation service as the selected language. Every entry of the five
// tables must then be what a lookup of its built-in text gives, and no table
// holds more entries than the file has lines.

#include "ReaderFuzz.h"

#include "system/FileName.h"
#include "translate/TranslateService.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using Translate::TranslateService;

// The data folders live in the workspace: "%Language%" is its own.
struct LanguageWorkspace {
    LanguageWorkspace()
    {
        ::setenv("XDG_DATA_HOME", (workspace.folder() / "xdg").c_str(), 1);
        std::filesystem::create_directories(workspace.folder() / "install");
        System::FileName::clearVariableList();
        System::FileName::initializeVariableList((workspace.folder() / "install").wstring());
        languageFolder = System::FileName::getVariable(L"%Language%");
        std::filesystem::create_directories(languageFolder);
        service = std::make_unique<TranslateService>([] { return std::string("en-US"); });
    }

    ReaderFuzz::Workspace workspace;
    std::filesystem::path languageFolder;
    std::unique_ptr<TranslateService> service;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static LanguageWorkspace fixture;
    {
        std::ofstream out(fixture.languageFolder / "fuzz.vol2", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TranslateService& service = *fixture.service;
    service.setLanguage(L"fuzz");
    service.loadLanguage();
    if (service.getLanguage() != L"fuzz" || !TranslateService::isEnabled())
        std::abort(); // a language file of any content is taken

    const std::size_t lines = static_cast<std::size_t>(std::count(data, data + size, '\n')) + 1;
    for (std::size_t index = 0; index < TranslateService::kTableCount; ++index) {
        const auto table = static_cast<TranslateService::Table>(index);
        const TranslateService::TextTable& entries = service.getTable(table);
        if (entries.size() > lines)
            std::abort();
        for (const auto& [text, translated] : entries) {
            // A C-string lookup cannot name text holding a zero character.
            if (text.find(L'\0') != std::wstring::npos || translated.find(L'\0') != std::wstring::npos)
                continue;
            const wchar_t* found = service.translate(table, text.c_str());
            if (!found || translated != found)
                std::abort();
        }
    }
    return 0;
}
