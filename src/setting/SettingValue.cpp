#include "setting/SettingValue.h"

#include "setting/SettingService.h"

namespace Setting {

std::vector<UpdateCallback>& updateCallbacks()
{
    // Made on first use: style values in other files register while the
    // program's statics are made, in no fixed order.
    static std::vector<UpdateCallback> callbacks;
    return callbacks;
}

// These live beside the update list so that they are registered whenever the
// setting service is linked in.
SettingValue<std::wstring> DefaultFamily{[](SettingService& service) {
    return service.font.getValueRef("DefaultFamily").toStringDefault(kDefaultFontFamily);
}};
SettingValue<int32_t> WindowSeparatorSize{
    [](SettingService& service) { return service.layout.getValueRef("WindowSeparatorSize").toIntDefault(5); }};
SettingValue<int32_t> FooterHeight{
    [](SettingService& service) { return service.layout.getValueRef("FooterHeight").toIntDefault(24); }};
SettingValue<int32_t> ScrollBarSize{
    [](SettingService& service) { return service.layout.getValueRef("ScrollBarSize").toIntDefault(20); }};
SettingValue<int32_t> TitleHeaderHeight{
    [](SettingService& service) { return service.layout.getValueRef("TitleHeaderHeight").toIntDefault(22); }};
SettingValue<int32_t> SettingItemHeight{
    [](SettingService& service) { return service.layout.getValueRef("SettingItemHeight").toInt(); }};
SettingValue<int32_t> SettingItemHeightPlus2{
    [](SettingService& service) { return service.layout.getValueRef("SettingItemHeight").toInt() + 2; }};

} // namespace Setting
