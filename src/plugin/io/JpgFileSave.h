#pragma once

// The JPEG writer "JPEGファイル出力": saves the frame under the edit cursor
// of the current scene with "quality" (1 to 100, default 90). Like the PNG
// writer it ignores the selected range and its end shows no balloon.

#include "plugin/io/OutputPlugin.h"

#include <memory>
#include <string>

namespace Plugin {

class JpgFileSave : public OutputPlugin {
public:
    JpgFileSave();
    ~JpgFileSave() override;

    std::shared_ptr<OutputFile> createFile() override;
    std::shared_ptr<OutputFile> createFileForPath(const std::wstring& path) override;
    // One integer item "JPEG品質" (1 to 100).
    void showSetting() override;
    // "JPEG品質:" and the quality.
    std::wstring getSettingText() override;
    void loadConfig(const std::string& section, System::IniFile* ini) override;

    // Saves a frame of format 88 as a JPEG file.
    static void saveJpeg(const Media::ImageBuffer& image, const std::wstring& path, int quality);

    std::int32_t quality = 90;

private:
    std::string section_;
    std::unique_ptr<System::Config> config_;
    std::unique_ptr<System::Config::Int> qualityParameter_;
    std::unique_ptr<System::Config::Binding> binding_;
};

class JpgFileSaveFile : public OutputFile {
public:
    JpgFileSaveFile(std::wstring path, const JpgFileSave& writer, ExportSupply* supply = nullptr);
    bool save() override;

private:
    const JpgFileSave& writer_;
};

} // namespace Plugin
