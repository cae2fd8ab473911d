/*
 * Holds the settings media readers share: a priority and an extension list, kept in an ini section
 * of the reader's own. The list comes from the file filter while the stored text is empty, so a
 * text that merely repeats the filter is stored as empty.
 */
#include "plugin/io/InputPlugin.h"

#include "system/Exception.h"
#include "system/FileName.h"
#include "system/StringHelper.h"

namespace Plugin {

InputPlugin::InputPlugin(std::wstring name, std::wstring fileFilter, std::uint32_t typeFlags)
    : name_(std::move(name)), fileFilter_(std::move(fileFilter)), typeFlags_(typeFlags)
{
}

InputPlugin::~InputPlugin() = default;

void InputPlugin::showSetting(void*)
{
    throw System::makeException("Plugin::InputPlugin::showSetting", "not implement.", nullptr);
}

std::vector<std::wstring> InputPlugin::getExtensionText() const
{
    if (!ext_.empty())
        return System::splitW(ext_, L',');
    return System::FileName::getFilterExtensions(fileFilter_);
}

void InputPlugin::setExtensionText(const std::wstring& text)
{
    std::wstring own;
    for (const std::wstring& extension : System::FileName::getFilterExtensions(fileFilter_)) {
        if (!own.empty())
            own += L',';
        own += extension;
    }
    // With filter extensions avi and mp4, "avi,mp4" is stored as empty, but "mp4,avi" is kept
    // because the comparison includes the order.
    ext_ = text == own ? std::wstring() : text;
}

void InputPlugin::loadConfig(System::IniFile* ini, std::int32_t defaultPriority)
{
    // On a repeated load the old binding goes first, while the parameters it writes back still
    // exist.
    binding_.reset();
    extParameter_.reset();
    priorityParameter_.reset();
    config_.reset();
    sectionName_ = "Input." + System::toUtf8String(name_);
    config_ = std::make_unique<System::Config>(sectionName_.c_str());
    priorityParameter_ = std::make_unique<System::Config::Int>(*config_, "priority", &priority_, defaultPriority);
    extParameter_ = std::make_unique<System::Config::String>(*config_, "ext", &ext_, L"");
    if (ini != nullptr) {
        binding_ = std::make_unique<System::Config::Binding>(*config_, ini);
    } else {
        // No binding reads the values in this case, so the defaults are assigned directly.
        priority_ = defaultPriority;
        ext_.clear();
    }
}

} // namespace Plugin
