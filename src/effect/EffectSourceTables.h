#pragma once

// The constant tables that several effect sources share, built once at
// program start and read-only afterwards: the value lists of their select
// items, the waveform input's presets, the pattern of numbered file names
// and the filter texts of file items.

#include <cstdint>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace Effect {

// A select item's choices in display order: value and untranslated text.
// Values need not be consecutive.
using SelectEntries = std::vector<std::pair<std::int32_t, const wchar_t*>>;

namespace SourceTables {

// "閃光", "合成モード".
const SelectEntries& lightPlacement();
// "グロー", "形状".
const SelectEntries& glowShape();
// The luminance key, "モード".
const SelectEntries& luminanceKeyMode();
// "ディスプレイスメントマップ", "変形方法".
const SelectEntries& displacementMethod();
// "ノイズ", "合成モード" and "ノイズの種類".
const SelectEntries& noiseCombination();
const SelectEntries& noiseType();
// The colour shift, "色ずれの種類".
const SelectEntries& colorShiftType();
// "グラデーション", "形状".
const SelectEntries& gradationShape();
// The deinterlace filter, "解除方法".
const SelectEntries& deinterlaceMethod();
// "カメラ制御オプション", "オブジェクトの向き": 0 and 3 only (3 is the value
// the output drawing tests for facing the camera).
const SelectEntries& objectOrientation();

// The text of value in entries, or null when the list has none.
const wchar_t* findEntry(const SelectEntries& entries, std::int32_t value);

// One preset of the waveform input's "波形のプリセット" button: the values
// it writes into "横解像度", "縦解像度", "横スペース", "縦スペース",
// "スペクトラム表示" and "ミラー表示".
struct WaveformPreset {
    const wchar_t* name;
    std::int32_t horizontalResolution;
    std::int32_t verticalResolution;
    std::int32_t horizontalSpacing;
    std::int32_t verticalSpacing;
    std::uint8_t spectrum;
    std::uint8_t mirror;
};
// "Type1" to "Type5", in order.
const std::vector<WaveformPreset>& waveformPresets();

// "^(.+?)([0-9]+)(\.[^.]+)$" (ECMAScript): group 1 the shortest stem of at
// least one character, group 2 the digits just before the extension, group 3
// the extension with its dot.
const std::wregex& numberedFilePattern();

// The model input's file filter, "ObjFile (*.obj)" with its pattern, and the
// one of the file items that script headers declare, "AllFile (*.*)".
extern const wchar_t* const kObjFileFilter;
extern const wchar_t* const kAllFileFilter;

} // namespace SourceTables

} // namespace Effect
