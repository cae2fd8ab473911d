#pragma once

// The slider dialog "スライダーの移動量の設定" of the object setting window:
// the basis of the slider movement "スライダーの移動量の基準" (0 固定の移動量,
// 1 数値の範囲とスクリーンの幅, 2 数値の範囲とスライダーの幅) and its
// sensitivity "スライダーの移動量の感度" (1 .. 1000). The caller sets the
// start values and reads them after OK. An installed handler answers in
// place of the dialog (tests install a scripted one); without one the dialog
// opens.

#include <cstdint>
#include <functional>

namespace Dialog {

class DialogTemplate;
class DialogItemInteger;
class DialogItemListBox;

class SliderSettingDialog {
public:
    static constexpr const wchar_t* kTitle = L"スライダーの移動量の設定";
    static constexpr const wchar_t* kModeLabel = L"スライダーの移動量の基準";
    static constexpr const wchar_t* kRatioLabel = L"スライダーの移動量の感度";
    static constexpr const wchar_t* kModes[3] = {L"固定の移動量", L"数値の範囲とスクリーンの幅",
                                                 L"数値の範囲とスライダーの幅"};
    static constexpr std::int32_t kMinRatio = 1;
    static constexpr std::int32_t kMaxRatio = 1000;

    std::int32_t moveMode = 1;
    std::int32_t moveRatio = 100;

    // True for OK; both values then lie within their limits.
    bool show();
    // The dialog itself (what show runs without a handler).
    bool runDialog();

    // The two fields, added to dialog with the current values.
    struct Fields {
        DialogItemListBox* mode = nullptr;
        DialogItemInteger* ratio = nullptr;
    };
    Fields addFields(DialogTemplate& dialog) const;
    // Takes the values of the fields after OK.
    void takeFields(const Fields& fields);

    using Handler = std::function<bool(SliderSettingDialog& dialog)>;
    static void setHandler(Handler handler);
};

} // namespace Dialog
