#pragma once

// The base of every media reader: its name, the file-dialog filter that
// names its extensions, its type flags, and its settings in the main ini
// (section "Input." + name): "priority" (smaller first; the default is the
// reader's registration index) and "ext" (a comma-separated list that, when
// not empty, replaces the reader's own extensions, used as typed).

#include "system/Config.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Plugin {

class InputFile;

class InputPlugin {
public:
    // Type flags.
    static constexpr std::uint32_t kVideo = 1;      // claims its extensions as video files
    static constexpr std::uint32_t kAudio = 2;      // ... as audio files
    static constexpr std::uint32_t kHasSetting = 4; // has a setting dialog
    static constexpr std::uint32_t kImage = 8;      // ... as image files

    InputPlugin() = default;
    InputPlugin(std::wstring name, std::wstring fileFilter, std::uint32_t typeFlags);
    virtual ~InputPlugin();
    InputPlugin(const InputPlugin&) = delete;
    InputPlugin& operator=(const InputPlugin&) = delete;

    // The opened file, or null when this reader cannot read it. path has no
    // track prefix; track is the requested track (0 without one).
    virtual std::shared_ptr<InputFile> open(const std::wstring& path, std::int32_t track) = 0;
    // The reader's own setting dialog; the base throws "not implement.".
    virtual void showSetting(void* parentWindow);

    // "ext" split at ',' when it is not empty, else the extensions of the
    // filter's patterns, lower-cased.
    std::vector<std::wstring> getExtensionText() const;
    // Stores text as "ext", or the empty text when text is empty or equals
    // the filter's own extensions joined with ','.
    void setExtensionText(const std::wstring& text);

    // Sets the section "Input." + name and reads it from ini (null: the
    // defaults, nothing written back); the values are written back to ini
    // when the reader goes.
    void loadConfig(System::IniFile* ini, std::int32_t defaultPriority);

    const std::wstring& getName() const { return name_; }
    const std::wstring& getFileFilter() const { return fileFilter_; }
    const std::wstring& getInformation() const { return information_; }
    std::uint32_t getTypeFlags() const { return typeFlags_; }
    const std::string& getSectionName() const { return sectionName_; }
    std::int32_t getPriority() const { return priority_; }
    void setPriority(std::int32_t priority) { priority_ = priority; }

protected:
    std::wstring name_;
    std::wstring fileFilter_; // description/pattern pairs, each with its NUL
    std::wstring information_;
    std::uint32_t typeFlags_ = 0;

private:
    std::string sectionName_;
    std::int32_t priority_ = 0;
    std::wstring ext_;
    // Declared in this order so the binding (which writes the values back)
    // goes before the parameters it writes.
    std::unique_ptr<System::Config> config_;
    std::unique_ptr<System::Config::Int> priorityParameter_;
    std::unique_ptr<System::Config::String> extParameter_;
    std::unique_ptr<System::Config::Binding> binding_;
};

} // namespace Plugin
