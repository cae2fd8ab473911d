#pragma once

// Style values: a static int or wide string computed once from the style
// settings by a getter, when the setting service has loaded them. Before that
// a value holds 0 or the empty string. Reading a value is a plain load.
//
//     Setting::SettingValue<int32_t> LayerHeight{[](Setting::SettingService& s) {
//         return s.layout.getValueRef("LayerHeight").toInt(); }};

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Setting {

class SettingService;

// One entry of the update list: the id (always 0) and the callback.
struct UpdateCallback {
    int32_t id = 0;
    std::function<void(SettingService&)> callback;
};

// The process-wide update list, in registration order. The setting service
// runs it once at the end of its construction.
std::vector<UpdateCallback>& updateCallbacks();

template <typename T>
class SettingValue {
public:
    using Getter = std::function<T(SettingService&)>;

    // Registers a callback that stores getter(service) into this value.
    explicit SettingValue(Getter getter)
    {
        updateCallbacks().push_back(
            {0, [this, getter = std::move(getter)](SettingService& service) { value_ = getter(service); }});
    }
    SettingValue(const SettingValue&) = delete;
    SettingValue& operator=(const SettingValue&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; }

private:
    T value_{};
};

// The style values every part of the interface shares. "Layout" sizes are in
// device pixels: the service has scaled them for the screen's DPI first.
extern SettingValue<std::wstring> DefaultFamily;     // "Font" "DefaultFamily"
extern SettingValue<int32_t> WindowSeparatorSize;    // "Layout", default 5
extern SettingValue<int32_t> FooterHeight;           // "Layout", default 24
extern SettingValue<int32_t> ScrollBarSize;          // "Layout", default 20
extern SettingValue<int32_t> TitleHeaderHeight;      // "Layout", default 22
extern SettingValue<int32_t> SettingItemHeight;      // "Layout", required
extern SettingValue<int32_t> SettingItemHeightPlus2; // the same plus 2

// The family used when a style font names none; it must be installed, since
// the platform substitutes silently for a missing family.
inline constexpr const wchar_t* kDefaultFontFamily = L"Noto Sans CJK JP";

} // namespace Setting
