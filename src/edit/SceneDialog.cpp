/*
 * Fills a caller's dialog with a field for each value it is given, runs it and copies the entered
 * values back on success. showSceneValuesDialog builds such a dialog and passes addresses inside
 * its SceneValues, so the entries land straight in the caller's struct. The frame rate is shown as
 * one number: getFrameRateValue makes it from rate and scale, and setFrameRateValue splits it
 * again.
 */
#include "edit/SceneDialog.h"

#include "dialog/DialogItems.h"
#include "edit/Scene.h"

namespace Edit {

bool showSceneDialog(Dialog::SceneDialog& dialog, std::wstring* name, std::int32_t* width, std::int32_t* height,
                     std::int32_t* rate, std::int32_t* scale, std::int32_t* audioRate)
{
    Dialog::DialogItemText* nameField = nullptr;
    Dialog::DialogItemImageSize* sizeField = nullptr;
    Dialog::DialogItemNumber* rateField = nullptr;
    Dialog::DialogItemInteger* audioField = nullptr;
    if (name != nullptr)
        nameField = dialog.addItem<Dialog::DialogItemText>(L"名前", *name);
    // Half a pair is ignored: with only one of the two pointers, no field is added and that value
    // stays untouched.
    if (width != nullptr && height != nullptr)
        sizeField = dialog.addItem<Dialog::DialogItemImageSize>(L"解像度", *width, *height, 32, Scene::kMaxFrameSide);
    if (rate != nullptr && scale != nullptr)
        rateField = dialog.addItem<Dialog::DialogItemNumber>(L"フレームレート", getFrameRateValue(*rate, *scale),
                                                             1.0 / Scene::kMaxFramesPerSecond,
                                                             double{Scene::kMaxFramesPerSecond});
    if (audioRate != nullptr)
        audioField =
            dialog.addItem<Dialog::DialogItemInteger>(L"サンプリングレート", *audioRate, 1, Scene::kMaxAudioRate);
    if (!dialog.create())
        return false;
    if (nameField != nullptr)
        *name = nameField->value;
    if (sizeField != nullptr) {
        *width = sizeField->imageWidth;
        *height = sizeField->imageHeight;
    }
    // The pair is rebuilt even if nobody edited it: 60/2 with no matching list entry goes in as
    // 30.0 and comes back as 30/1.
    if (rateField != nullptr)
        setFrameRateValue(*rate, *scale, rateField->value);
    if (audioField != nullptr)
        *audioRate = audioField->value;
    return true;
}

bool showSceneValuesDialog(const std::wstring& title, EditService::SceneValues& values)
{
    Dialog::SceneDialog dialog(title);
    return showSceneDialog(dialog, values.askName ? &values.name : nullptr, &values.width, &values.height, &values.rate,
                           &values.scale, &values.audioRate);
}

} // namespace Edit
