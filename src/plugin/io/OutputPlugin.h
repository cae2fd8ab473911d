#pragma once

// The writer base: one way of exporting the current scene to a file, listed
// in the File menu's "ファイル出力" submenu. A writer is also the extra panel
// of its save dialog (a settings text and a "設定" button).
//
// Each writer has a configuration section, "Output." followed by its name,
// holding "order" (default: its registration index; kept for the file, not
// otherwise used) and the writer's own values, which loadConfig binds.

#include "dialog/SaveFileDialog.h"
#include "plugin/io/OutputFile.h"
#include "system/Config.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace System {
class IniFile;
}

namespace Plugin {

class OutputPlugin : public Dialog::FileDialogTemplate {
public:
    // The writer has settings: its save dialog shows the settings panel.
    static constexpr std::uint32_t kFlagHasSetting = 4;

    using Filter = std::vector<std::pair<std::wstring, std::wstring>>;

    OutputPlugin(std::wstring name, Filter filter, std::uint32_t flags);
    ~OutputPlugin() override;

    // The settings panel: it shows the settings text; the button shows the
    // settings, then the text is refreshed.
    void onInit() override;
    void onCommand(std::int32_t controlId) override;

    // Shows the save dialog and makes the export for the chosen path; empty
    // when the user cancelled (or the writer refused the name).
    virtual std::shared_ptr<OutputFile> createFile() = 0;
    // The export for path without any dialog (the headless export); empty
    // when the writer refuses the path.
    virtual std::shared_ptr<OutputFile> createFileForPath(const std::wstring& path) = 0;
    // Throws "not implement." here.
    virtual void showSetting();
    // The current settings summed up for the panel.
    virtual std::wstring getSettingText();
    // Binds the writer's own values to section and loads them (ini null:
    // defaults, not written back).
    virtual void loadConfig(const std::string& section, System::IniFile* ini);

    // Sets the section, binds "order" with the registration index as default
    // and calls loadConfig (registration).
    void configure(std::int32_t registrationIndex, System::IniFile* ini);

    const std::wstring& getName() const { return name_; }
    const Filter& getFilter() const { return filter_; }
    const std::wstring& getInformation() const { return information_; }
    std::uint32_t getFlags() const { return flags_; }
    const std::string& getSectionName() const { return sectionName_; }
    std::int32_t getOrder() const { return order_; }
    // The panel's text as last set by onInit or onCommand.
    const std::wstring& getPanelText() const { return panelText_; }

protected:
    // The save dialog's request for this writer: the filter, the name as
    // title, the settings panel when the flags say so. With the default
    // extension, a name typed without one takes the selected pair's.
    Dialog::SaveFileRequest makeSaveRequest(bool withDefaultExtension, bool overwritePrompt);

    std::wstring name_;
    Filter filter_;
    std::wstring information_;
    std::uint32_t flags_;

private:
    std::string sectionName_;
    std::int32_t order_ = 0;
    std::unique_ptr<System::Config> orderConfig_;
    std::unique_ptr<System::Config::Int> orderParameter_;
    std::unique_ptr<System::Config::Binding> orderBinding_;
    std::wstring panelText_;
};

} // namespace Plugin
