#pragma once

// The file output settings "ファイル出力の設定": the sound played when an
// export ends ("OutputCompleteSoundFile" of the edit service, optional, with
// a "ファイル" button opening the open-file dialog on "WavFile (*.wav)"), the
// YUV colour space ("自動", then the colour tables' names in their order;
// "自動" stores the empty text) and range ("Limited", "Full") of the
// Direct3D service's "OutputYUVColorSpace" and "OutputYUVColorRange". OK
// stores the values in memory; Cancel changes nothing. Main thread only.

#include "dialog/DialogTemplate.h"

namespace Dialog {

class OutputFileSettingDialog : public DialogTemplate {
public:
    static constexpr const wchar_t* kTitle = L"ファイル出力の設定";
    // The open-file dialog's filter, in the zero-separated form.
    static const std::wstring kSoundFilter;

    using DialogTemplate::DialogTemplate;

    // Runs the dialog over the edit and Direct3D services (either missing:
    // false); true for OK.
    bool show();
};

} // namespace Dialog
