#pragma once

// The camera grid dialog "グリッド(カメラ制御)の設定": the spacing "表示間隔"
// (1.0 .. 10000.0) and the range "表示範囲" (10.0 .. 100000.0) of the camera
// grid. The caller sets the start values and reads them after OK. An
// installed handler answers in place of the dialog (tests install a
// scripted one); without one the dialog opens.

#include <functional>
#include <string>

namespace Dialog {

class GridCameraDialog {
public:
    static constexpr const wchar_t* kTitle = L"グリッド(カメラ制御)の設定";
    static constexpr const wchar_t* kStepLabel = L"表示間隔";
    static constexpr const wchar_t* kRangeLabel = L"表示範囲";
    static constexpr float kMinStep = 1.0f;
    static constexpr float kMaxStep = 10000.0f;
    static constexpr float kMinRange = 10.0f;
    static constexpr float kMaxRange = 100000.0f;

    std::wstring title = kTitle;
    float step = 200.0f;
    float range = 10000.0f;

    // True for OK; both values then lie within their limits (a value that
    // is not a number becomes the lower limit).
    bool show();

    using Handler = std::function<bool(GridCameraDialog& dialog)>;
    static void setHandler(Handler handler);

private:
    bool runDialog();
};

} // namespace Dialog
