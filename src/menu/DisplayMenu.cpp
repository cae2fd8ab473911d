/*
 * Builds the entries for panes, zoom, display aids and playback, and the callbacks that run them.
 * Little is decided while the menu is built: callbacks look up the view, scene or flag when they
 * are called, so they act on the state of that moment and do nothing, or read as off, when it is
 * absent. Pane entries are the exception, since they keep the pane pointer found during create.
 * Views are found by casting the window service's panes to the interfaces of DisplayMenu. Several
 * callbacks capture this, so the menu object must outlive its entries.
 */
#include "menu/DisplayMenu.h"

#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "render/MoviePlayer.h"
#include "render/RenderService.h"
#include "render/RenderVideoWorker.h"
#include "setting/SettingService.h"
#include "system/IniFile.h"
#include "system/StringHelper.h"
#include "translate/TranslateService.h"
#include "window/WindowClient.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace Menu {

namespace {

constexpr std::string_view kExplorerSection = "Window.explorer";

// Whether the pane's section, up to its colon, is the explorers' one:
// "Window.explorer:2" is an explorer pane.
bool isExplorerSection(const std::string& section)
{
    // Without a colon find gives npos and substr keeps the whole text, so plain "Window.explorer"
    // matches as well; "Window.explorer2" does not, because the part before the colon must be
    // equal.
    return std::string_view(section).substr(0, section.find(':')) == kExplorerSection;
}

// The first pane of the window service that is a view of the kind, or null.
template <class View>
View* findView()
{
    // Searched anew at every call instead of being stored, so a command never works on a view
    // remembered from an earlier pane list. With two panes of one kind, the earlier in the list
    // wins.
    Window::WindowService* windows = Window::WindowService::current();
    if (windows == nullptr)
        return nullptr;
    for (Window::WindowClient* pane : windows->getPanes())
        if (auto* view = dynamic_cast<View*>(pane))
            return view;
    return nullptr;
}

} // namespace

DisplayMenu::DisplayMenu(Window::WindowMenuManager::TopMenu* menu) : MenuBase(menu) {}

// The order of these calls is the order of the entries on screen. The top-level menu must exist,
// since getMenu is dereferenced without a test.
void DisplayMenu::create()
{
    Window::BaseMenu& top = *getMenu();
    addPaneEntries(top);
    top.insertSeparator();
    addZoomEntries(top);
    top.insertSeparator();
    addDisplayAids(top);
    top.insertSeparator();
    addPlaybackEntries(top);
}

void DisplayMenu::addPaneEntries(Window::BaseMenu& top)
{
    Window::WindowService* windows = Window::WindowService::current();
    if (windows == nullptr)
        return;
    // A copy: the entries stay valid whatever the list does later.
    const std::vector<Window::WindowClient*> panes = windows->getPanes();
    // Explorers are set aside in the first pass, so their submenu follows all other panes wherever
    // they stand in the list.
    std::vector<Window::WindowClient*> explorers;
    for (Window::WindowClient* pane : panes) {
        if (isExplorerSection(pane->getSection())) {
            explorers.push_back(pane);
            continue;
        }
        // The placement menu's close: a hidden pane gets its dock area laid
        // out again and is shown, a shown one is hidden, then the window is
        // redrawn.
        addEntry(top, {.text = pane->getTitle(),
                       .command = [pane] { pane->close(); },
                       .check = [pane] { return !pane->isHidden(); }});
    }
    Window::BaseMenu submenu(top, L"メディアエクスプローラー");
    for (Window::WindowClient* pane : explorers) {
        // The section name alone is not enough: a pane in an explorer section that does not
        // implement ExplorerView gets no entry in either place.
        auto* explorer = dynamic_cast<ExplorerView*>(pane);
        if (explorer == nullptr)
            continue;
        addEntry(submenu, {.text = pane->getTitle(),
                           .command = [pane] { pane->close(); },
                           .check = [pane] { return !pane->isHidden(); },
                           .label =
                               [pane, explorer] {
                                   // The folder can change while the menu exists, so the text is
                                   // computed at each request. Only the fallback, the pane's
                                   // title, goes through translation; a path is shown as it is.
                                   std::wstring text = explorer->getDisplayPath();
                                   if (text.empty())
                                       text = Translate::TranslateService::getText(
                                           Translate::TranslateService::Table::Menu, pane->getTitle());
                                   return text;
                               }});
    }
}

std::vector<std::int32_t> DisplayMenu::previewZoomList()
{
    std::vector<std::int32_t> list;
    Setting::SettingService* settings = Setting::SettingService::current();
    if (settings == nullptr)
        return list;
    // The parts are rebuilt as values with the owner and line of the whole setting, so that an
    // error in one part can be reported at the place where the setting stands.
    const System::IniFile::VALUE& whole = settings->config.findValue("PreviewZoom");
    for (const std::string& part : System::split(whole.text, ',')) {
        // An empty part reads as -1 and is skipped; text that is no number
        // is the configuration error of the value.
        const System::IniFile::VALUE value(part, whole.owner, &whole, whole.line);
        const std::int32_t percent = value.toIntDefault(-1);
        if (percent >= 0)
            list.push_back(percent);
    }
    return list;
}

// Examples: 100 goes in to 110 and out to 90. With zoom 0 and a fitted 37 percent, one step in is
// 40.7, rounded to 41. From 10 a step out gives 9, which is raised to 10; from 4000 a step in
// gives 4400, which is cut to 4000. The result is never 0, so stepping always leaves the fitted
// mode.
std::int32_t DisplayMenu::stepPreviewZoom(std::int32_t zoom, std::int32_t fitZoom, bool in)
{
    const float from = static_cast<float>(zoom == 0 ? fitZoom : zoom);
    const float to = from * (in ? 1.1f : 0.9f);
    const long rounded = std::lround(to);
    return static_cast<std::int32_t>(std::clamp<long>(rounded, kMinimumZoom, kMaximumZoom));
}

void DisplayMenu::addZoomEntries(Window::BaseMenu& top)
{
    {
        Window::BaseMenu preview(top, L"プレビュー編集の拡大表示");
        for (const std::int32_t percent : previewZoomList()) {
            // The value 0 means fitting the window, so it gets a word as its text instead of "0%".
            addEntry(preview, {.text = percent == 0 ? std::wstring(L"WindowSize") : std::to_wstring(percent) + L"%",
                               .command = [percent] {
                                   if (PreviewView* view = findView<PreviewView>())
                                       view->setDisplayZoom(percent);
                               }});
        }
        preview.insertSeparator();
        // Makes the command for one direction. Zoom and fit are read when it runs, so repeated
        // steps build on each other.
        const auto step = [](bool in) {
            return [in] {
                if (PreviewView* view = findView<PreviewView>())
                    view->setDisplayZoom(stepPreviewZoom(view->getDisplayZoom(), view->getFitZoom(), in));
            };
        };
        addEntry(preview, {.text = L"ズームイン", .command = step(true), .key = 0x6B});
        addEntry(preview, {.text = L"ズームアウト", .command = step(false), .key = 0x6D});
    }
    Window::BaseMenu timeline(top, L"レイヤー編集の拡大表示");
    // Unlike the preview, the timeline steps through the scene's zoom table: 1 is one step in, -1
    // one step out. The cursor frame is passed as the anchor, so the cursor keeps its place on
    // screen while the scale changes around it.
    const auto step = [this](std::int32_t steps) {
        return [this, steps] {
            TimelineView* view = findView<TimelineView>();
            Edit::EditService* edit = getEditService();
            if (view == nullptr || edit == nullptr || !edit->getCurrentScene())
                return;
            const Edit::Scene& scene = *edit->getCurrentScene();
            // Out from a zoom outside the table gives the table's first entry.
            view->setTimelineZoom(scene.zoom.step(steps), scene.cursorFrame);
        };
    };
    addEntry(timeline, {.text = L"ズームイン(レイヤー)", .command = step(1), .key = 0xDE});
    addEntry(timeline, {.text = L"ズームアウト(レイヤー)", .command = step(-1), .key = 0xDC});
}

void DisplayMenu::addDisplayAids(Window::BaseMenu& top)
{
    // Each entry shows its flag and sets the inverted one through the edit
    // command.
    const auto add = [this, &top](const wchar_t* text, std::function<bool()> flag, void (*set)(bool)) {
        // One reader serves both the check mark and the command, so the command inverts the state
        // as it is when it runs, not as it was when the menu was built.
        addEntry(top, {.text = text, .command = [flag, set] { set(!flag()); }, .check = flag});
    };
    // Wraps a getter of the timeline as a flag. Without a timeline pane it reads false, so the
    // entry is unchecked and its command asks for true.
    const auto timeline = [](bool (TimelineView::*read)() const) {
        return [read] {
            const TimelineView* view = findView<TimelineView>();
            return view != nullptr && (view->*read)();
        };
    };
    // Takes a pointer to the member instead of its value, so the integer flag is read from the
    // video worker at each call; any value but 0 counts as on.
    const auto video = [this](std::int32_t Render::RenderVideoWorker::*value) {
        return [this, value] {
            Render::RenderService* render = getRenderService();
            return render != nullptr && render->getVideoWorker().*value != 0;
        };
    };
    add(L"グリッド(BPM)の表示", timeline(&TimelineView::isTempoGridShown), Edit::EditCommand::setTempoGrid);
    add(L"グリッド(XY軸)の表示", video(&Render::RenderVideoWorker::gridXY), Edit::EditCommand::setGridXY);
    add(L"グリッド(カメラ制御)の表示", video(&Render::RenderVideoWorker::cameraGrid), Edit::EditCommand::setCameraGrid);
    add(L"音声波形の表示", timeline(&TimelineView::isWaveformShown), Edit::EditCommand::setWaveform);
    add(L"編集視点(カメラ制御)表示", video(&Render::RenderVideoWorker::cameraFreeView),
        Edit::EditCommand::setCameraFreeView);
    add(L"クリッピングオブジェクトの視覚化", video(&Render::RenderVideoWorker::visibleClippingObject),
        Edit::EditCommand::setVisibleClippingObjectView);
    add(
        L"音量レベルメーターの表示",
        [this] {
            Render::RenderService* render = getRenderService();
            return render != nullptr && render->getPlayer().visibleLevelMeter != 0;
        },
        Edit::EditCommand::setVisibleLevelMeter);
}

void DisplayMenu::addPlaybackEntries(Window::BaseMenu& top)
{
    Window::BaseMenu playback(top, L"プレビュー再生");
    // Playing: stop, back to where playback began or where it is; stopped:
    // play, filling the buffer first or not.
    const auto toggle = [this](bool backToStart, bool fillBuffer) {
        // The player's state picks the branch when the command runs. backToStart matters only for
        // stopping and fillBuffer only for starting, so each entry below needs both values.
        return [this, backToStart, fillBuffer] {
            Render::RenderService* render = getRenderService();
            if (render == nullptr)
                return;
            Render::MoviePlayer& player = render->getPlayer();
            if (player.isPlaying())
                player.stop(backToStart);
            else
                player.play(fillBuffer);
        };
    };
    addEntry(playback, {.text = L"プレビュー再生・停止", .command = toggle(true, false)});
    addEntry(playback, {.text = L"プレビュー再生・一時停止", .command = toggle(false, false), .key = 0x20});
    addEntry(playback, {.text = L"再生バッファの最大まで取得して再生", .command = toggle(true, true)});
}

} // namespace Menu
