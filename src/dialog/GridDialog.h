#pragma once

// The XY grid dialog "グリッド(XY軸)の設定": the grid width "横幅" and height
// "縦幅" (8 .. 10000 pixels) and the free axes "任意X軸" and "任意Y軸" as
// comma-separated integers. The caller sets the start values and reads them
// after OK; the axis texts are not checked here (the list parser keeps the
// integers before the first word). An installed handler answers in place
// of the dialog (tests install a scripted one); without one the dialog
// opens.

#include <cstdint>
#include <functional>
#include <string>

namespace Dialog {

class GridDialog {
public:
    static constexpr const wchar_t* kTitle = L"グリッド(XY軸)の設定";
    static constexpr const wchar_t* kWidthLabel = L"横幅";
    static constexpr const wchar_t* kHeightLabel = L"縦幅";
    static constexpr const wchar_t* kXAxesLabel = L"任意X軸";
    static constexpr const wchar_t* kYAxesLabel = L"任意Y軸";
    static constexpr std::int32_t kMinSize = 8;
    static constexpr std::int32_t kMaxSize = 10000;

    std::wstring title = kTitle;
    std::int32_t width = 200;
    std::int32_t height = 200;
    std::wstring xAxes;
    std::wstring yAxes;

    // True for OK; width and height then lie within their limits.
    bool show();

    using Handler = std::function<bool(GridDialog& dialog)>;
    static void setHandler(Handler handler);

private:
    bool runDialog();
};

} // namespace Dialog
