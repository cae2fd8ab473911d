#pragma once

// The question asked once before a plug-in library or script file that the
// trusted-module list does not know is used: it names the danger and offers
// "このプラグイン・スクリプトを信頼して使用する" and "使用しない". Modal and
// centred over the main window, with the warning icon and the file list
// framed in the strong font; Enter does not answer it and closing it
// declines.

#include <string>

namespace Dialog {

class ConfirmTrustModule {
public:
    // Asks about the module (its key as the file line) under the caller's
    // title; true only when the user chose to trust it.
    static bool show(const std::wstring& title, const std::wstring& moduleText);

    static constexpr const char* kHeading = "下記のプラグインまたはスクリプトのファイルが追加されています";
    static constexpr const char* kRisk =
        "プラグインやスクリプトは有用ですがマルウェア等のプログラムが含まれるリスクがあります";
    static constexpr const char* kAdvice = "信頼できる開発元から提供されていることを確認して使用してください";
    static constexpr const char* kDeleteHint = "※使用しない場合はファイルを削除してください";
    static constexpr const char* kTrustButton = "このプラグイン・スクリプトを信頼して使用する";
    static constexpr const char* kDeclineButton = "使用しない";
};

} // namespace Dialog
