#pragma once

// The reference composition as a project of the editor: 10 s at 1920 × 1080,
// 30 fps and 48 kHz stereo, built from three inputs (two MJPEG AVI clips with
// PCM sound and an RGBA still) that make-inputs writes with ffmpeg. Shared by
// bench/reference (which times its export) and the test suite (which checks
// frame 150 and the exported AVI).
//
// Layers, counted from 0 (lower layers are drawn first):
//   0  clip A ("動画ファイル", 標準描画) frames 0–134, then clip B 135–299;
//      each plays from its own start, so frame f of clip B is source frame
//      f − 135.
//   1  "シーンチェンジ" "クロスフェード" over frames 135–164. It renders layer 0
//      once more at frame 134 moved on by f − 134 frames (clip A's frame f,
//      "before") and blends it with what layer 0 drew (clip B, "after"):
//      after's weight at frame f is (f − 134) / 30, so 1/30 at 135, 16/30 at
//      frame 150 and 1 at 164. The dissolve thus covers frames 135–164 and
//      frame 165 is clip B alone.
//   2  still.png ("画像ファイル") over 0–299 with "ぼかし" 範囲 10 (a
//      triangular kernel reaching 10 px in the still's own pixels, 5 px after
//      the scale), drawn by 標準描画 at 拡大率 50, 透明度 20, centred.
//   3  "テキスト" "Reference 参照 テスト": Noto Sans CJK JP, サイズ 96, white,
//      "縁取り文字(細)" black (a 0.075 × 96 = 7.2 px stroke centred on the
//      outline, 3.6 px outside the glyph), "中央揃え[中]", centred
//      horizontally in the lower third (Y = kTextY).
//   4  clip A's sound ("音声ファイル", 音声再生) frames 0–164, "音量" 100
//      until frame 134, then linearly to 0 at frame 164;
//   5  clip B's sound frames 135–299, "音量" linearly from 100/30 at frame 135
//      to 100 at frame 164, then 100. Across 134–164 the two gains add up to
//      100 % and B's gain matches the picture's weight of clip B.

#include <cstdint>
#include <filesystem>
#include <string>

namespace Edit {
class EditService;
}

namespace ReferenceComposition {

inline constexpr std::int32_t kWidth = 1920;
inline constexpr std::int32_t kHeight = 1080;
inline constexpr std::int32_t kFrames = 300;
inline constexpr std::int32_t kAudioRate = 48000;
inline constexpr std::int32_t kClipAEnd = 134;
inline constexpr std::int32_t kFadeStart = 135;
inline constexpr std::int32_t kFadeEnd = 164;
inline constexpr std::int32_t kBlurRange = 10;
inline constexpr double kStillZoom = 50.0;
inline constexpr double kStillTransparency = 20.0;
inline constexpr double kTextSize = 96.0;
// Offset of the text block's centre below the frame's centre, in pixels of a
// 1080-line frame.
inline constexpr double kTextY = 360.0;
inline constexpr const wchar_t* kText = L"Reference 参照 テスト";
inline constexpr const wchar_t* kFontFamily = L"Noto Sans CJK JP";

struct Inputs {
    std::filesystem::path clipA;
    std::filesystem::path clipB;
    std::filesystem::path still;
};

// The three input files in folder.
Inputs inputsIn(const std::filesystem::path& folder);

// Runs the make-inputs script into folder unless all three files are there.
// False, with a reason in error, when the script fails or leaves a file out.
bool makeInputs(const std::filesystem::path& script, const std::filesystem::path& folder, std::string& error);

// Replaces the current scene of edit with the composition at width × height
// (the standard size unless given; other sizes keep every item and move the
// text with the frame height) and writes it as a project through the
// editor's own writer. The registry (Effect::EffectService) must exist, and
// the font list must hold kFontFamily. False when the save failed.
bool writeProject(Edit::EditService& edit, const Inputs& inputs, const std::filesystem::path& project,
                  std::int32_t width = kWidth, std::int32_t height = kHeight);

} // namespace ReferenceComposition
