#pragma once

// The common operation settings "共通操作の設定": range selection while moving
// frames with Shift ("MoveFrameSelectRangeMode"), Enter confirming every
// dialog ("EnableEnterSubmit" of the setting service), Alt+left drag as a
// right drag ("AltLeftClickToRightClick") and the four custom move amounts
// "CustomMoveFrameA" .. "D" (seconds, or frames followed by "f"; required).
// Fields start from the owners' values; OK stores them back in memory (the
// owners save them at exit); Cancel changes nothing. Main thread only.

#include "dialog/DialogTemplate.h"

namespace Dialog {

class GeneralSettingDialog : public DialogTemplate {
public:
    static constexpr const wchar_t* kTitle = L"共通操作の設定";

    using DialogTemplate::DialogTemplate;

    // Runs the dialog over the edit and setting services (either missing:
    // false); true for OK.
    bool show();
};

} // namespace Dialog
