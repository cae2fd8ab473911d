#pragma once

// The scene dialog, titled by the operation that asks ("シーンを作成",
// "シーンの設定", "プロジェクトを新規作成"), and its two-field size item. The
// edit service fills it and takes the values back (Edit::showSceneDialog).

#include "dialog/DialogTemplate.h"

#include <cstdint>
#include <string>

namespace Dialog {

class SceneDialog : public DialogTemplate {
public:
    using DialogTemplate::DialogTemplate;
};

// A width and a height side by side: two digit-only edits, each half the
// field less 2 pixels wide, 4 pixels apart. Accepted only when both hold
// integers within minimum .. maximum (checked width first).
class DialogItemImageSize : public DialogItem {
public:
    DialogItemImageSize(std::wstring label, std::int32_t imageWidth, std::int32_t imageHeight, std::int32_t minimum,
                        std::int32_t maximum)
        : DialogItem(std::move(label)),
          imageWidth(imageWidth),
          imageHeight(imageHeight),
          minimum(minimum),
          maximum(maximum)
    {
    }
    void create(Platform::DialogWindow& dialog, std::int32_t x, std::int32_t y, std::int32_t fieldWidth,
                std::int32_t fieldHeight) override;
    bool submit() override;
    void update() override;

    std::int32_t imageWidth = 0;
    std::int32_t imageHeight = 0;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    Platform::WidgetHandle heightControl = nullptr; // control is the width's
};

} // namespace Dialog
