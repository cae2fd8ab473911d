#pragma once

// The numbered-sequence writer "連番ファイル出力": saves every frame of the
// exported range as its own PNG or JPEG file. The kind comes from the chosen
// name's extension ("png" or "jpg" in any case; anything else is refused and
// the save dialog comes again); files are numbered from 0 within the export
// with as many digits as the frame count has: 250 frames to ".../shot.png"
// give "shot000.png" … "shot249.png". The extension is kept as typed.

#include "plugin/io/OutputPlugin.h"

#include <memory>
#include <string>

namespace Plugin {

class SequentialFileSave : public OutputPlugin {
public:
    SequentialFileSave();
    ~SequentialFileSave() override;

    // Shows the dialog again until a name is prepared or the user cancels.
    std::shared_ptr<OutputFile> createFile() override;
    std::shared_ptr<OutputFile> createFileForPath(const std::wstring& path) override;
    void showSetting() override;
    // "PNG透明色" "あり"/"なし" " / " "JPEG品質:" quality.
    std::wstring getSettingText() override;
    void loadConfig(const std::string& section, System::IniFile* ini) override;

    std::int32_t transparent = 1;
    std::int32_t quality = 90;

private:
    std::string section_;
    std::unique_ptr<System::Config> config_;
    std::unique_ptr<System::Config::Int> transparentParameter_;
    std::unique_ptr<System::Config::Int> qualityParameter_;
    std::unique_ptr<System::Config::Binding> binding_;
};

class SequentialFileSaveFile : public OutputFile {
public:
    enum Kind : std::int32_t { None = 0, Png = 1, Jpeg = 2 };

    SequentialFileSaveFile(std::wstring path, const SequentialFileSave& writer, ExportSupply* supply = nullptr);

    // Fixes the kind, the base path and the number format; refuses an
    // unsupported extension ("対応していないファイル拡張子です") and asks once
    // before existing files are replaced. False sends the user back to the
    // save dialog.
    bool prepare();
    // The name of file i: base path, i in the number format, extension.
    std::wstring getFileName(std::int32_t i) const;
    // Every frame to its file; false when a frame is missing (the files
    // before it stay).
    bool save() override;

    Kind getKind() const { return kind_; }
    std::int32_t getDigitCount() const { return digits_; }

private:
    const SequentialFileSave& writer_;
    Kind kind_ = None;
    std::wstring basePath_;
    std::wstring extension_;
    std::int32_t digits_ = 1;
    std::wstring currentName_;
};

} // namespace Plugin
