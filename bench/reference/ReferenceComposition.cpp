#include "ReferenceComposition.h"

#include "edit/EditService.h"
#include "edit/EffectManager.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/EffectItem.h"

#include <fmt/format.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

namespace ReferenceComposition {

namespace {

// Sets the item by its text form, the form the project file keeps.
void setItem(const std::shared_ptr<Effect::EffectBase>& effect, const std::wstring& item, const std::string& text)
{
    Effect::EffectItem* found = effect->findItem(item);
    if (found == nullptr)
        throw std::runtime_error("the composition names an item its effect lacks");
    found->fromString(text);
}

// An input object on layer with its input's default output replaced by
// output; sections holds the section offsets from start.
Edit::Scene::ObjectPointer makeInput(Edit::Scene& scene, const wchar_t* input, const wchar_t* output,
                                     std::int32_t layer, std::int32_t start, std::int32_t end,
                                     std::vector<std::int32_t> sections = {})
{
    Edit::Scene::ObjectPointer object = scene.createObjectByEffect(input, layer, start, end);
    Edit::EffectManager::addEffectByName(*object, output, nullptr);
    object->sectionOffsets = std::move(sections);
    for (const auto& effect : object->effects)
        Edit::EffectManager::resizeSectionValue(*effect, object->getSectionCount() + 1);
    return object;
}

std::string utf8(const std::filesystem::path& path)
{
    return path.string();
}

} // namespace

Inputs inputsIn(const std::filesystem::path& folder)
{
    return {folder / "clipA.avi", folder / "clipB.avi", folder / "still.png"};
}

bool makeInputs(const std::filesystem::path& script, const std::filesystem::path& folder, std::string& error)
{
    const Inputs inputs = inputsIn(folder);
    auto present = [&] {
        return std::filesystem::exists(inputs.clipA) && std::filesystem::exists(inputs.clipB) &&
               std::filesystem::exists(inputs.still);
    };
    if (present())
        return true;
    const std::string command = fmt::format("'{}' '{}' >/dev/null", script.string(), folder.string());
    if (std::system(command.c_str()) != 0) {
        error = "make-inputs failed: " + command;
        return false;
    }
    if (!present()) {
        error = "make-inputs left an input out in " + folder.string();
        return false;
    }
    return true;
}

bool writeProject(Edit::EditService& edit, const Inputs& inputs, const std::filesystem::path& project,
                  std::int32_t width, std::int32_t height)
{
    edit.clearProject();
    Edit::Scene& scene = *edit.getCurrentScene();
    scene.setFrameSize(width, height);
    scene.setVideoRate(30, 1);
    scene.audioRate = kAudioRate;
    const std::int32_t last = kFrames - 1;

    // Layer 0: the two clips, each from its own start.
    auto clipA = makeInput(scene, L"動画ファイル", L"標準描画", 0, 0, kClipAEnd);
    setItem(clipA->effects[0], L"ファイル", utf8(inputs.clipA));
    auto clipB = makeInput(scene, L"動画ファイル", L"標準描画", 0, kFadeStart, last);
    setItem(clipB->effects[0], L"ファイル", utf8(inputs.clipB));

    // Layer 1: the cross-fade over the layers above it.
    auto change = scene.createObjectByEffect(L"シーンチェンジ", 1, kFadeStart, kFadeEnd);
    setItem(change->effects[0], L"種類", "クロスフェード");

    // Layer 2: the still, blurred in its own pixels, then drawn at half size.
    auto still = makeInput(scene, L"画像ファイル", L"標準描画", 2, 0, last);
    setItem(still->effects[0], L"ファイル", utf8(inputs.still));
    setItem(still->effects[1], L"拡大率", fmt::format("{}", kStillZoom));
    setItem(still->effects[1], L"透明度", fmt::format("{}", kStillTransparency));
    Edit::EffectManager::addEffectByName(*still, L"ぼかし", nullptr);
    setItem(still->effects.back(), L"範囲", fmt::format("{}", kBlurRange));

    // Layer 3: the text, its block centred kTextY below the middle (scaled
    // with the frame height).
    auto text = makeInput(scene, L"テキスト", L"標準描画", 3, 0, last);
    setItem(text->effects[0], L"テキスト", "Reference 参照 テスト");
    setItem(text->effects[0], L"サイズ", fmt::format("{}", kTextSize));
    setItem(text->effects[0], L"フォント", "Noto Sans CJK JP");
    setItem(text->effects[0], L"文字色", "ffffff");
    setItem(text->effects[0], L"影・縁色", "000000");
    setItem(text->effects[0], L"文字装飾", "縁取り文字(細)");
    setItem(text->effects[0], L"文字揃え", "中央揃え[中]");
    setItem(text->effects[1], L"Y", fmt::format("{}", kTextY * height / kHeight));

    // Layers 4 and 5: the two clips' sound, faded across the change by a
    // linear movement of the output's volume on a second section.
    auto soundA = makeInput(scene, L"音声ファイル", L"音声再生", 4, 0, kFadeEnd, {kClipAEnd});
    setItem(soundA->effects[0], L"ファイル", utf8(inputs.clipA));
    setItem(soundA->effects[1], L"音量", "100,100,0,直線移動,0");
    auto soundB = makeInput(scene, L"音声ファイル", L"音声再生", 5, kFadeStart, last, {kFadeEnd - kFadeStart});
    setItem(soundB->effects[0], L"ファイル", utf8(inputs.clipB));
    // 100/30 at frame 135 rising by 100/30 a frame: the weight the dissolve
    // gives clip B at the same frame.
    setItem(soundB->effects[1], L"音量", fmt::format("{:.2f},100,100,直線移動,0", 100.0 / 30.0));

    scene.rebuildLayers();
    scene.cursorFrame = 0;
    return edit.saveProject(project.wstring(), true);
}

} // namespace ReferenceComposition
