#include "effect/registry/ShellEffect.h"

#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemText.h"
#include "effect/registry/EffectDefine.h"
#include "effect/registry/EffectService.h"
#include "system/Exception.h"
#include "system/StringHelper.h"

#include <cstring>
#include <cwchar>

namespace Effect {

namespace {

using Kind = ShellEffect::Item::Kind;
using Item = ShellEffect::Item;
using Row = ShellEffect::Row;

constexpr std::uint8_t kInput = EffectType::Input;
constexpr std::uint8_t kOutput = EffectType::Output;
constexpr std::uint8_t kFilter = EffectType::Filter;
constexpr std::uint8_t kControl = EffectType::Control;
constexpr std::uint8_t kVideo = EffectMedia::Video;
constexpr std::uint8_t kAudio = EffectMedia::Audio;
constexpr std::uint8_t kBoth = EffectMedia::VideoAudio;
constexpr std::uint8_t kCamera = EffectMedia::Camera;
constexpr std::uint8_t kReplaceable = EffectMedia::ReplaceableControl;

Item makeItem(Kind kind, const wchar_t* name)
{
    Item item;
    item.kind = kind;
    item.name = name;
    return item;
}

Item number(const wchar_t* name, double value, double minValue, double maxValue, double step)
{
    Item item = makeItem(Kind::Number, name);
    item.value = value;
    item.minValue = minValue;
    item.maxValue = maxValue;
    item.step = step;
    return item;
}

Item check(const wchar_t* name, bool on = false)
{
    Item item = makeItem(Kind::Check, name);
    item.value = on ? 1.0 : 0.0;
    return item;
}

Item checkButton(const wchar_t* name, float left, float right)
{
    Item item = makeItem(Kind::CheckButton, name);
    item.left = left;
    item.right = right;
    return item;
}

Item color(const wchar_t* name, std::uint32_t rgb)
{
    Item item = makeItem(Kind::Color, name);
    item.value = rgb;
    return item;
}

Item text(const wchar_t* name)
{
    return makeItem(Kind::Text, name);
}

Item selectButton(const wchar_t* name, std::vector<const wchar_t*> choices, float left, float right)
{
    Item item = makeItem(Kind::SelectButton, name);
    item.choices = std::move(choices);
    item.left = left;
    item.right = right;
    return item;
}

Item fontSelect(const wchar_t* name)
{
    return makeItem(Kind::FontSelect, name);
}

Row row(const wchar_t* name, std::uint8_t type, std::uint8_t media, std::uint8_t objectClass, const wchar_t* category,
        std::vector<Item> items = {}, const wchar_t* defaultInput = nullptr)
{
    Row made{name, type, media, objectClass, category, defaultInput, std::move(items), {}};
    for (const Item& item : made.items) {
        if (item.kind != Kind::SelectButton)
            continue;
        auto list = std::make_unique<EffectItemSelect::SharedList>();
        for (std::size_t value = 0; value < item.choices.size(); ++value)
            list->insert(static_cast<std::int32_t>(value), item.choices[value]);
        made.lists.push_back(std::move(list));
    }
    return made;
}

// The built-in effects not written yet, with their kind bytes, categories
// and, where they are known, their items. Categories empty where the effect
// has none (outputs, most inputs, the partial filter, offscreen drawing).
std::vector<Row> makeRows()
{
    std::vector<Row> rows;
    // Inputs.
    rows.push_back(row(L"動画ファイル", kInput, kBoth, kBoth, L""));
    rows.push_back(row(L"画像ファイル", kInput, kVideo, kVideo, L""));
    rows.push_back(row(L"音声ファイル", kInput, kAudio, kAudio, L""));
    rows.push_back(row(L"モデルファイル", kInput, kVideo, kVideo, L""));
    rows.push_back(row(L"テキスト", kInput, kVideo, kVideo, L"",
                       {
                           number(L"サイズ", 40, 1, 1000, 0.01),
                           number(L"字間", 0, -100, 100, 0.01),
                           number(L"行間", 0, -100, 100, 0.01),
                           number(L"表示速度", 0, 0, 100, 0.01),
                           fontSelect(L"フォント"),
                           color(L"文字色", 0xFFFFFF),
                           color(L"影・縁色", 0x000000),
                           selectButton(L"文字装飾",
                                        {L"標準文字", L"影付き文字", L"影付き文字(薄)", L"縁取り文字",
                                         L"縁取り文字(細)", L"縁取り文字(太)", L"縁取り文字(角)"},
                                        0.0f, 0.4f),
                           selectButton(L"文字揃え",
                                        {L"左寄せ[上]", L"中央揃え[上]", L"右寄せ[上]", L"左寄せ[中]", L"中央揃え[中]",
                                         L"右寄せ[中]", L"左寄せ[下]", L"中央揃え[下]", L"右寄せ[下]", L"縦書 上寄[右]",
                                         L"縦書 中央[右]", L"縦書 下寄[右]", L"縦書 上寄[中]", L"縦書 中央[中]",
                                         L"縦書 下寄[中]", L"縦書 上寄[左]", L"縦書 中央[左]", L"縦書 下寄[左]"},
                                        0.4f, 0.8f),
                           checkButton(L"B", 0.8f, 0.9f),
                           checkButton(L"I", 0.9f, 1.0f),
                           text(L"テキスト"),
                           check(L"文字毎に個別オブジェクト"),
                           check(L"移動座標上に表示"),
                           check(L"オブジェクトの長さを自動調節"),
                       }));
    rows.push_back(row(L"図形", kInput, kVideo, kVideo, L""));
    rows.push_back(row(L"シーン", kInput, kBoth, kBoth, L""));
    rows.push_back(row(L"フレームバッファ", kInput, kVideo, kVideo, L""));
    rows.push_back(row(L"オーディオバッファ", kInput, kAudio, kAudio, L""));
    rows.push_back(row(L"直前オブジェクト", kInput, kVideo, kVideo, L""));
    // Outputs.
    rows.push_back(row(L"標準描画", kOutput, kVideo, kVideo, L""));
    rows.push_back(row(L"音声再生", kOutput, kAudio, kAudio, L""));
    rows.push_back(row(L"映像再生", kOutput, kBoth, kBoth, L""));
    rows.push_back(row(L"基本出力", kOutput, kVideo, kVideo, L""));
    // The particle output is offered as an object of its own, starting
    // with a figure as its input.
    rows.push_back(row(L"パーティクル出力", kOutput, kVideo, kVideo, L"", {}, L"図形"));
    // Controls (the camera, time and scene-change controls set their object
    // class apart from their media).
    rows.push_back(row(L"部分フィルタ", kControl, kVideo, kVideo, L""));
    rows.push_back(row(L"グループ制御", kControl, kVideo, kVideo, L"オブジェクト制御"));
    rows.push_back(row(L"グループ制御(音声)", kControl, kAudio, kAudio, L"オブジェクト制御"));
    rows.push_back(row(L"カメラ制御", kControl, kVideo, kCamera, L"オブジェクト制御"));
    rows.push_back(row(L"時間制御(オブジェクト)", kControl, kBoth, kReplaceable, L"オブジェクト制御"));
    rows.push_back(row(L"音声波形表示", kInput, kVideo, kVideo, L"カスタムオブジェクト"));
    // Video filters.
    rows.push_back(row(L"色調補正", kFilter, kVideo, kVideo, L"色調整"));
    rows.push_back(row(L"グラデーション", kFilter, kVideo, kVideo, L"色調整"));
    rows.push_back(row(L"単色化", kFilter, kVideo, kVideo, L"色調整"));
    rows.push_back(row(L"特定色域変換", kFilter, kVideo, kVideo, L"色調整"));
    rows.push_back(row(L"拡張色設定", kFilter, kVideo, kVideo, L"色調整"));
    rows.push_back(row(L"クリッピング", kFilter, kVideo, kVideo, L"クリッピング"));
    rows.push_back(row(L"マスク", kFilter, kVideo, kVideo, L"クリッピング"));
    rows.push_back(row(L"レンズブラー", kFilter, kVideo, kVideo, L"ぼかし"));
    rows.push_back(row(L"放射ブラー", kFilter, kVideo, kVideo, L"ぼかし"));
    rows.push_back(row(L"方向ブラー", kFilter, kVideo, kVideo, L"ぼかし"));
    rows.push_back(row(L"境界ぼかし", kFilter, kVideo, kVideo, L"ぼかし"));
    rows.push_back(row(L"グロー", kFilter, kVideo, kVideo, L"光効果"));
    rows.push_back(row(L"発光", kFilter, kVideo, kVideo, L"光効果"));
    rows.push_back(row(L"閃光", kFilter, kVideo, kVideo, L"光効果"));
    rows.push_back(row(L"拡散光", kFilter, kVideo, kVideo, L"光効果"));
    rows.push_back(row(L"ライト", kFilter, kVideo, kVideo, L"光効果"));
    rows.push_back(row(L"色ずれ", kFilter, kVideo, kVideo, L"光効果"));
    rows.push_back(row(L"縁取り", kFilter, kVideo, kVideo, L"装飾"));
    rows.push_back(row(L"枠線", kFilter, kVideo, kVideo, L"装飾"));
    rows.push_back(row(L"ドロップシャドウ", kFilter, kVideo, kVideo, L"装飾"));
    rows.push_back(row(L"凸エッジ", kFilter, kVideo, kVideo, L"装飾"));
    rows.push_back(row(L"クロマキー", kFilter, kVideo, kVideo, L"抽出"));
    rows.push_back(row(L"ルミナンスキー", kFilter, kVideo, kVideo, L"抽出"));
    rows.push_back(row(L"カラーキー", kFilter, kVideo, kVideo, L"抽出"));
    rows.push_back(row(L"エッジ抽出", kFilter, kVideo, kVideo, L"抽出"));
    rows.push_back(row(L"波紋", kFilter, kVideo, kVideo, L"変形"));
    rows.push_back(row(L"ラスター", kFilter, kVideo, kVideo, L"変形"));
    rows.push_back(row(L"極座標変換", kFilter, kVideo, kVideo, L"変形"));
    rows.push_back(row(L"ディスプレイスメントマップ", kFilter, kVideo, kVideo, L"変形"));
    rows.push_back(row(L"リサイズ", kFilter, kVideo, kVideo, L"変形"));
    rows.push_back(row(L"シャープ", kFilter, kVideo, kVideo, L"加工"));
    rows.push_back(row(L"ノイズ除去", kFilter, kVideo, kVideo, L"加工"));
    rows.push_back(row(L"インターレース解除", kFilter, kVideo, kVideo, L"加工"));
    rows.push_back(row(L"ノイズ", kFilter, kVideo, kVideo, L"加工"));
    rows.push_back(row(L"モザイク", kFilter, kVideo, kVideo, L"加工"));
    rows.push_back(row(L"オフスクリーン描画", kFilter, kVideo, kVideo, L""));
    rows.push_back(row(L"画像ループ", kFilter, kVideo, kVideo, L"配置"));
    rows.push_back(row(L"オブジェクト分割", kFilter, kVideo, kVideo, L"配置"));
    rows.push_back(row(L"フェード", kFilter, kVideo, kVideo, L"切り替え効果"));
    rows.push_back(row(L"ワイプ", kFilter, kVideo, kVideo, L"切り替え効果"));
    rows.push_back(row(L"シーンチェンジ", kControl, kVideo, kReplaceable, L"シーンチェンジ"));
    rows.push_back(row(L"振動", kFilter, kVideo, kVideo, L"アニメーション効果"));
    rows.push_back(row(L"スクリプト制御", kFilter, kVideo, kVideo, L"アニメーション効果"));
    // The camera lights sit in a camera control's chain (media camera); the
    // material and camera options are ordinary video filters.
    rows.push_back(row(L"並行光源(カメラ制御)", kFilter, kCamera, kCamera, L"カメラ制御"));
    rows.push_back(row(L"環境光(カメラ制御)", kFilter, kCamera, kCamera, L"カメラ制御"));
    rows.push_back(row(L"ライトブルーム(カメラ制御)", kFilter, kCamera, kCamera, L"カメラ制御"));
    rows.push_back(row(L"材質設定(カメラ制御)", kFilter, kVideo, kVideo, L"カメラ制御"));
    rows.push_back(row(L"カメラ制御オプション", kFilter, kVideo, kVideo, L"カメラ制御"));
    rows.push_back(row(L"座標", kFilter, kVideo, kVideo, L"基本効果"));
    rows.push_back(row(L"拡大率", kFilter, kVideo, kVideo, L"基本効果"));
    rows.push_back(row(L"透明度", kFilter, kVideo, kVideo, L"基本効果"));
    rows.push_back(row(L"回転", kFilter, kVideo, kVideo, L"基本効果"));
    rows.push_back(row(L"領域拡張", kFilter, kVideo, kVideo, L"基本効果"));
    rows.push_back(row(L"反転", kFilter, kVideo, kVideo, L"基本効果"));
    // Audio filters.
    rows.push_back(row(L"音量フェード", kFilter, kAudio, kAudio, L"音声効果"));
    rows.push_back(row(L"モノラル化", kFilter, kAudio, kAudio, L"音声効果"));
    rows.push_back(row(L"音量調整", kFilter, kAudio, kAudio, L"音声効果"));
    return rows;
}

} // namespace

const std::vector<Row>& ShellEffect::rows()
{
    static const std::vector<Row> table = makeRows();
    return table;
}

const Row& ShellEffect::row(const wchar_t* name)
{
    for (const Row& candidate : rows())
        if (std::wcscmp(candidate.name, name) == 0)
            return candidate;
    throw System::makeException("Effect::ShellEffect::row", "shell effect not found",
                                System::toUtf8String(name).c_str());
}

ShellEffect::ShellEffect(const Row& row) : EffectBase(row.name, row.type, row.media), row_(row)
{
    makeItems();
    objectClass = row.objectClass;
    category = row.category;
}

ShellEffect::~ShellEffect() = default;

void ShellEffect::makeItems()
{
    std::size_t listIndex = 0;
    for (const Item& item : row_.items) {
        switch (item.kind) {
        case Kind::Number:
            ownedItems_.push_back(std::make_unique<EffectItemNumber>(items, item.name, item.value, item.minValue,
                                                                     item.maxValue, item.step));
            break;
        case Kind::Check:
            ownedItems_.push_back(std::make_unique<EffectItemCheck>(items, item.name, item.value != 0.0));
            break;
        case Kind::CheckButton:
            ownedItems_.push_back(
                std::make_unique<EffectItemCheckButton>(items, item.name, item.value != 0.0, item.left, item.right));
            break;
        case Kind::Color: {
            const auto rgb = static_cast<std::uint32_t>(item.value);
            ownedItems_.push_back(
                std::make_unique<EffectItemColor>(items, item.name, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
            break;
        }
        case Kind::Text:
            ownedItems_.push_back(std::make_unique<EffectItemText>(items, item.name, L""));
            break;
        case Kind::SelectButton:
            ownedItems_.push_back(
                std::make_unique<EffectItemSelectButton>(items, item.name, static_cast<std::int32_t>(item.value),
                                                         *row_.lists[listIndex++], item.left, item.right));
            break;
        case Kind::FontSelect:
            ownedItems_.push_back(std::make_unique<EffectItemFontSelect>(items, item.name, nullptr));
            break;
        }
    }
}

std::shared_ptr<EffectBase> ShellEffect::create()
{
    return std::make_shared<ShellEffect>(row_);
}

const EffectDefine* ShellEffect::getDefaultInput()
{
    if (!row_.defaultInput)
        return nullptr;
    EffectService* service = EffectService::current();
    return service ? &service->findEffect(row_.defaultInput) : nullptr;
}

} // namespace Effect
