// The real-window tests' shared project, and its frames rendered headless:
//   gui_project FOLDER [--figure=NAME] [--text=TEXT] [FRAME...]
//   gui_project --rows
// writes FOLDER/tone.wav (two seconds of 1 kHz at amplitude
// 0.25, made by the ffmpeg command line) and FOLDER/project.vop2: 320 × 180 at
// 30 fps, 60 frames; layer 0 a "図形" square (四角形, size 60) moving from
// X -100 to X 100 over the whole object; layer 1 the tone as an "音声ファイル"
// object; with --text, layer 2 a "テキスト" object over the whole length
// holding TEXT (UTF-8, may be empty); the cursor at frame 15. Then each FRAME is written by the editor's
// PNG writer (the output service's export of the frame under the cursor) to
// FOLDER/frameN.png. Exit code 0 when everything was written. With
// --figure the square is that figure instead ("円", ...).
//
// --rows prints the rows of the square's panel in the setting window, as
// the editor's items ask for their controls (the output's items first, then
// the input's): one line per control, "ROW<Tab>ITEM NAME" in UTF-8, controls
// that end before the row's right end sharing the row with the next.

#include "cache/CacheService.h"
#include "edit/EditService.h"
#include "edit/EffectManager.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/EffectItem.h"
#include "effect/EffectItemButton.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemSelect.h"
#include "effect/ItemControlFactory.h"
#include "effect/registry/EffectService.h"
#include "event/EventService.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/ImageService.h"
#include "platform/MessageBox.h"
#include "plugin/io/InputService.h"
#include "plugin/io/OutputService.h"
#include "render/RenderService.h"
#include "resource/ResourceService.h"
#include "setting/SettingValue.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>
#include <optional>

namespace {

constexpr std::int32_t kWidth = 320;
constexpr std::int32_t kHeight = 180;
constexpr std::int32_t kFrames = 60;
constexpr std::int32_t kCursor = 15;

int fail(const std::string& text)
{
    std::fprintf(stderr, "gui_project: %s\n", text.c_str());
    return 1;
}

void setItem(const std::shared_ptr<Effect::EffectBase>& effect, const std::wstring& item, const std::string& text)
{
    Effect::EffectItem* found = effect->findItem(item);
    if (found == nullptr)
        throw std::runtime_error("the project names an item its effect lacks");
    found->fromString(text);
}

Edit::Scene::ObjectPointer makeInput(Edit::Scene& scene, const wchar_t* input, const wchar_t* output,
                                     std::int32_t layer)
{
    Edit::Scene::ObjectPointer object = scene.createObjectByEffect(input, layer, 0, kFrames - 1);
    Edit::EffectManager::addEffectByName(*object, output, nullptr);
    for (const auto& effect : object->effects)
        Edit::EffectManager::resizeSectionValue(*effect, object->getSectionCount() + 1);
    return object;
}

bool writeProject(Edit::EditService& edit, const std::filesystem::path& folder, const std::string& figure,
                  const std::string* text)
{
    edit.clearProject();
    Edit::Scene& scene = *edit.getCurrentScene();
    scene.setFrameSize(kWidth, kHeight);
    scene.setVideoRate(30, 1);
    scene.audioRate = 48000;
    auto square = makeInput(scene, L"図形", L"標準描画", 0);
    setItem(square->effects[0], L"図形の種類", figure);
    setItem(square->effects[0], L"サイズ", "60");
    setItem(square->effects[1], L"X", "-100,100,直線移動,0");
    auto tone = makeInput(scene, L"音声ファイル", L"音声再生", 1);
    setItem(tone->effects[0], L"ファイル", (folder / "tone.wav").string());
    if (text != nullptr) {
        auto written = makeInput(scene, L"テキスト", L"標準描画", 2);
        setItem(written->effects[0], L"テキスト", *text);
    }
    scene.rebuildLayers();
    scene.cursorFrame = kCursor;
    return edit.saveProject((folder / "project.vop2").wstring(), true);
}

// Records the controls the items ask for, making none.
class RowRecorder final : public Effect::ItemControlFactory {
public:
    RowRecorder() { install(this); }
    ~RowRecorder() override { install(nullptr); }
    std::shared_ptr<Component::EffectItemBaseControl> createControl(Effect::ItemControlType, Window::WindowControl*,
                                                                    const std::shared_ptr<Effect::EffectBase>&,
                                                                    Effect::EffectItem& item) override
    {
        items.push_back(&item);
        return nullptr;
    }
    std::vector<Effect::EffectItem*> items;
};

// Where a control ends in its row: the buttons that share rows carry their
// own span, every other control fills the row.
float rowEnd(const Effect::EffectItem& item)
{
    if (const auto* check = dynamic_cast<const Effect::EffectItemCheckButton*>(&item))
        return check->right;
    if (const auto* button = dynamic_cast<const Effect::EffectItemButton*>(&item))
        return button->right;
    if (const auto* select = dynamic_cast<const Effect::EffectItemSelectButton*>(&item))
        return select->right;
    return 1.0f;
}

int printRows(Effect::EffectService& registry)
{
    const std::shared_ptr<Effect::EffectBase> input = registry.createEffect(L"図形");
    const std::shared_ptr<Effect::EffectBase> output = registry.createEffect(L"標準描画");
    if (!input || !output)
        return fail("the square's effects are not registered");
    RowRecorder recorder;
    for (const auto& effect : {output, input}) {
        effect->updateItemVisibility();
        for (Effect::EffectItem* item : effect->items)
            if (item != nullptr)
                item->createControl(nullptr, effect);
    }
    int row = 0;
    for (const Effect::EffectItem* item : recorder.items) {
        std::printf("%d\t%s\n", row, System::toUtf8String(item->name).c_str());
        if (rowEnd(*item) >= 1.0f)
            ++row;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return fail("usage: gui_project FOLDER [--figure=NAME] [--text=TEXT] [FRAME...] | gui_project --rows");
    const bool rows = std::string(argv[1]) == "--rows";
    // --rows keeps its settings in a folder of its own, removed at the end.
    const std::filesystem::path folder =
        rows ? std::filesystem::temp_directory_path() / ("vomira2-rows-" + std::to_string(::getpid()))
             : std::filesystem::absolute(argv[1]);
    std::string figure = "四角形";
    std::optional<std::string> text;
    std::vector<int> frames;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with("--figure="))
            figure = argument.substr(9);
        else if (argument.starts_with("--text="))
            text = argument.substr(7);
        else
            frames.push_back(std::atoi(argv[i]));
    }
    std::filesystem::create_directories(folder);
    const std::string tone =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
        "'aevalsrc=0.25*sin(2*PI*1000*t):s=48000:d=2' -c:a pcm_s16le '" +
        (folder / "tone.wav").string() + "'";
    if (!rows && std::system(tone.c_str()) != 0)
        return fail("ffmpeg could not make the tone");

    System::Log::setHandler([](const System::Log::Type& type, const char* function, const char* message) {
        if (type.level >= System::Log::Type::warning.level)
            std::fprintf(stderr, "%s\n", System::Log::formatLine(type, function, message).c_str());
    });
    Platform::MessageBox::setSink([](const Platform::MessageBox::Request&) { return Platform::MessageBox::kAnswerOk; });
    ::setenv("XDG_DATA_HOME", (folder / "xdg").c_str(), 1);
    try {
        auto direct3D = std::make_unique<Media::Direct3DService>();
        auto direct2D = std::make_unique<Media::Direct2DService>();
        auto images = std::make_unique<Media::ImageService>();
        auto resources = std::make_unique<Resource::ResourceService>();
        auto input = std::make_unique<Plugin::InputService>();
        auto caches = std::make_unique<Cache::CacheService>();
        // The font items' list, as start-up builds it before the registry.
        Effect::EffectItemFontSelect::buildFontList(direct2D->fontManager, Setting::DefaultFamily.get().empty()
                                                                               ? Setting::kDefaultFontFamily
                                                                               : Setting::DefaultFamily.get());
        auto registry = std::make_unique<Effect::EffectService>();
        if (rows) {
            const int result = printRows(*registry);
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            return result;
        }
        auto edit = std::make_unique<Edit::EditService>();
        if (!writeProject(*edit, folder, figure, text ? &*text : nullptr))
            return fail("the project could not be written");
        if (frames.empty())
            return 0;
        if (!edit->loadProject((folder / "project.vop2").wstring(), false, true))
            return fail("the project could not be loaded");
        auto render = std::make_unique<Render::RenderService>();
        auto output = std::make_unique<Plugin::OutputService>();
        for (const int frame : frames) {
            edit->getCurrentScene()->cursorFrame = frame;
            const std::filesystem::path png = folder / ("frame" + std::to_string(frame) + ".png");
            // Writer 1: the PNG writer.
            if (output->exportFile(1, png.wstring()) != Plugin::OutputService::Outcome::Complete)
                return fail("frame " + std::to_string(frame) + " could not be written");
        }
    } catch (const std::exception& exception) {
        return fail(exception.what());
    }
    return 0;
}
