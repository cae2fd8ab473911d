#pragma once

// The PNG writer "PNGファイル出力": saves the frame under the edit cursor of
// the current scene, with alpha ("transparent" 1, the default) or without
// (0). It ignores the selected range and uses no progress; the end of its
// export shows no balloon and plays no sound.

#include "plugin/io/OutputPlugin.h"
#include "window/BaseMenu.h"

#include <memory>
#include <string>

namespace Plugin {

class PngFileSave : public OutputPlugin {
public:
    PngFileSave();
    ~PngFileSave() override;

    std::shared_ptr<OutputFile> createFile() override;
    std::shared_ptr<OutputFile> createFileForPath(const std::wstring& path) override;
    // The two-item popup of buildSettingMenu, shown at the mouse.
    void showSetting() override;
    std::wstring getSettingText() override;
    void loadConfig(const std::string& section, System::IniFile* ini) override;

    // "PNGファイル(透過付き)" sets "transparent" to 1, "PNGファイル(透過無し)"
    // to 0; the current one carries the check mark.
    void buildSettingMenu(Window::BaseMenu& menu);

    // Saves a frame (format 87 with alpha, else 88) as a PNG file.
    static void savePng(const Media::ImageBuffer& image, const std::wstring& path, bool transparent);

    std::int32_t transparent = 1;

private:
    std::string section_;
    std::unique_ptr<System::Config> config_;
    std::unique_ptr<System::Config::Int> transparentParameter_;
    std::unique_ptr<System::Config::Binding> binding_;
};

class PngFileSaveFile : public OutputFile {
public:
    PngFileSaveFile(std::wstring path, const PngFileSave& writer, ExportSupply* supply = nullptr);
    // The cursor frame; false when the renderer delivered none.
    bool save() override;

private:
    const PngFileSave& writer_;
};

} // namespace Plugin
