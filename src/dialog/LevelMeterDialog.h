#pragma once

// The level meter settings "音量レベルメーターの設定": the red and the yellow
// threshold in dB, each within -60 .. 0. The caller sets both start values
// and reads them after OK. An installed handler answers in place of the
// dialog (tests install a scripted one); without one the dialog opens.

#include <cstdint>
#include <functional>

namespace Dialog {

class LevelMeterDialog {
public:
    static constexpr const wchar_t* kTitle = L"音量レベルメーターの設定";
    static constexpr const wchar_t* kRedLabel = L"音量レベル(赤)のしきい値 [dB]";
    static constexpr const wchar_t* kYellowLabel = L"音量レベル(黄)のしきい値 [dB]";
    static constexpr std::int32_t kMinimum = -60;
    static constexpr std::int32_t kMaximum = 0;

    std::int32_t thresholdRed = -3;
    std::int32_t thresholdYellow = -20;

    // True for OK; both values then lie within kMinimum .. kMaximum.
    bool show();

    using Handler = std::function<bool(LevelMeterDialog& dialog)>;
    static void setHandler(Handler handler);

private:
    bool runDialog();
};

} // namespace Dialog
