#pragma once

// The scene dialog's fields and what they write back: the edit service asks
// scene settings and a new project's settings through it.

#include "dialog/SceneDialog.h"
#include "edit/EditService.h"

#include <cstdint>
#include <string>

namespace Edit {

// Adds, in this order, a field for each value given: the name ("名前"), the
// size ("解像度", each side 32 .. 16384), the frame rate ("フレームレート",
// frames per second 0.001 .. 1000.0) and the audio rate ("サンプリングレート",
// 1 .. 3072000); runs the dialog; on OK writes the values back (the rate and
// scale made from the entered frames per second) and returns true. Cancel
// changes nothing.
bool showSceneDialog(Dialog::SceneDialog& dialog, std::wstring* name, std::int32_t* width, std::int32_t* height,
                     std::int32_t* rate, std::int32_t* scale, std::int32_t* audioRate);

// The edit service's scene dialog (EditService::setDialogs): the values'
// name is asked unless askName is off.
bool showSceneValuesDialog(const std::wstring& title, EditService::SceneValues& values);

} // namespace Edit
