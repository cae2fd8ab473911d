#pragma once

// The tempo grid dialog "グリッド(BPM)の設定": the tempo "テンポ" (beats per
// minute, 1.0 .. 1000.0), the beats per bar "拍子" (0 .. 100) and the base
// time "基準時間" (seconds, -3600.0 .. 3600.0). The caller sets the three
// start values and reads them after OK. Tests of its callers install a
// scripted handler; without one, show runs the real dialog.

#include <cstdint>
#include <functional>
#include <string>

namespace Dialog {

class GridTempDialog {
public:
    static constexpr const wchar_t* kTitle = L"グリッド(BPM)の設定";
    static constexpr float kMinTempo = 1.0f;
    static constexpr float kMaxTempo = 1000.0f;
    static constexpr std::int32_t kMinBeat = 0;
    static constexpr std::int32_t kMaxBeat = 100;
    static constexpr float kMinOffset = -3600.0f;
    static constexpr float kMaxOffset = 3600.0f;

    std::wstring title = kTitle;
    float tempo = 120.0f;
    std::int32_t beat = 4;
    float offset = 0.0f;

    // True for OK; the three values then lie within their limits (a value
    // that is not a number becomes the lower limit).
    bool show();

    using Handler = std::function<bool(GridTempDialog& dialog)>;
    static void setHandler(Handler handler);

private:
    bool runDialog();
};

} // namespace Dialog
