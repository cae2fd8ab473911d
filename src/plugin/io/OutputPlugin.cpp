/*
 * Gives the writers their shared behaviour: the settings panel of the save dialog, the "order"
 * value in the configuration, and the base of a save request. Registration calls configure, which
 * names the section and then lets the writer bind its own values through loadConfig. The panel
 * text comes from getSettingText and is read again after the settings were shown.
 */
#include "plugin/io/OutputPlugin.h"

#include "system/Exception.h"
#include "system/StringHelper.h"

namespace Plugin {

OutputPlugin::OutputPlugin(std::wstring name, Filter filter, std::uint32_t flags)
    : name_(std::move(name)), filter_(std::move(filter)), flags_(flags)
{
}

OutputPlugin::~OutputPlugin()
{
    // Saves "order" before the group it belongs to goes.
    orderBinding_.reset();
}

void OutputPlugin::onInit()
{
    panelText_ = getSettingText();
    Platform::DialogWindow::setText(settingText, panelText_);
}

void OutputPlugin::onCommand(std::int32_t controlId)
{
    if (controlId != kSettingButtonId)
        return;
    showSetting();
    panelText_ = getSettingText();
    Platform::DialogWindow::setText(settingText, panelText_);
}

void OutputPlugin::showSetting()
{
    throw System::makeException("Plugin::OutputPlugin::showSetting", "not implement.", nullptr);
}

std::wstring OutputPlugin::getSettingText()
{
    return {};
}

void OutputPlugin::loadConfig(const std::string&, System::IniFile*) {}

void OutputPlugin::configure(std::int32_t registrationIndex, System::IniFile* ini)
{
    // Released in the reverse of the order they are built below, because the parameter and the
    // binding are both constructed on the config.
    orderBinding_.reset();
    orderParameter_.reset();
    orderConfig_.reset();
    sectionName_ = "Output." + System::toUtf8String(name_);
    orderConfig_ = std::make_unique<System::Config>(sectionName_.c_str());
    orderParameter_ = std::make_unique<System::Config::Int>(*orderConfig_, "order", &order_, registrationIndex);
    order_ = registrationIndex;
    // Without an ini nothing is bound and order_ stays at the registration index; loadConfig still
    // runs and receives the null.
    if (ini != nullptr)
        orderBinding_ = std::make_unique<System::Config::Binding>(*orderConfig_, ini);
    loadConfig(sectionName_, ini);
}

Dialog::SaveFileRequest OutputPlugin::makeSaveRequest(bool withDefaultExtension, bool overwritePrompt)
{
    Dialog::SaveFileRequest request;
    request.title = name_;
    request.filter = filter_;
    request.defaultExtension = withDefaultExtension;
    request.overwritePrompt = overwritePrompt;
    // A bit test: flags 6 attaches the panel, flags 3 does not. The panel is this writer itself,
    // so it must outlive the dialog.
    if ((flags_ & kFlagHasSetting) != 0)
        request.panel = this;
    return request;
}

} // namespace Plugin
