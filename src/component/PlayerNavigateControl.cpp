/*
 * Runs the playback bar: a time counter, a track bar over the scene's frames, a row of buttons and
 * the volume and zoom buttons. Clicks and drags go out to the player, the edit service or the
 * preview; the new state comes back through hub events, whose listeners call update(),
 * updateButtons() or setPlaying(). update() copies the scene's frame values into the track bar and
 * repaints only if one of them differs. The player is handed over with setPlayer() and may be
 * absent, as may the preview, so the handlers test for null.
 */
#include "component/PlayerNavigateControl.h"

#include "component/EditComponent.h"
#include "component/PreviewControl.h"
#include "control/VectorIcon.h"
#include "edit/EditCommand.h"
#include "edit/Scene.h"
#include "event/EventService.h"
#include "resource/DrawingResource.h"
#include "system/StringHelper.h"
#include "window/PopupMenu.h"
#include "window/StyleBitmapList.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"
#include "window/WindowMouseService.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Component {

namespace {

// Index into the text format list. Painting the counter and measuring its width both use it; with
// two different formats the text would no longer fit the width that procMove() reserves.
constexpr std::size_t kPreviewTimeFormat = 4;
// Zoom limits in percent, applied by zoomFrom().
constexpr std::int32_t kMinZoom = 10;
constexpr std::int32_t kMaxZoom = 4000;

const wchar_t* const kPlayTip = L"プレビュー再生";
const wchar_t* const kPauseTip = L"プレビュー一時停止";

// The laid-out width of text in the format, rounded up; 0 without formats.
std::int32_t textWidth(Resource::TextFormatList* formats, std::size_t index, const std::wstring& text)
{
    if (formats == nullptr)
        return 0;
    Resource::TextLayout layout;
    layout.resource = Resource::TextLayout::create((*formats)[index].get(), text.c_str(), text.size());
    return layout.getSize();
}

Edit::Scene* currentScene(Edit::EditService* edit)
{
    // A borrowed pointer: it takes no share of the scene, so use it within the current call and
    // fetch it again next time.
    return edit != nullptr ? edit->getCurrentScene().get() : nullptr;
}

std::int32_t shownFrame(const Edit::Scene& scene)
{
    // While playback runs, playStartFrame takes the cursor's place in both the counter and the
    // track bar.
    return scene.playing.load() != 0 ? scene.playStartFrame : scene.cursorFrame;
}

} // namespace

// ---------------------------------------------------------------- counter

TimeCounterControl::TimeCounterControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y,
                                       std::int32_t width, std::int32_t height)
    : Window::WindowControlRenderTarget(parent, x, y, width, height)
{
}

std::wstring TimeCounterControl::getText() const
{
    const Edit::Scene* scene = currentScene(getEditService());
    if (scene == nullptr)
        return {};
    // One frame lasts scale / rate seconds. Frame 300 at scale 1001 and rate 30000 gives 300 *
    // 1001 / 30000 = 10.01. The cast comes first so that the whole expression is computed in
    // double; an integer division would drop the fraction.
    const double seconds = static_cast<double>(shownFrame(*scene)) * scene->getVideoScale() / scene->getVideoRate();
    return System::formatTimeCode(seconds);
}

void TimeCounterControl::procPaint()
{
    if (!visible || unclippedRect.width < 1 || unclippedRect.height < 1 || target == nullptr ||
        styleBrushList == nullptr)
        return;
    const Media::RenderTarget::DrawScope scope =
        beginDraw(unclippedRect.x, unclippedRect.y, unclippedRect.x + unclippedRect.width,
                  unclippedRect.y + unclippedRect.height, true);
    // The fill also erases the previous time, because update() repaints the counter without
    // repainting the bar behind it. It is done even when there is no text, which leaves the
    // counter blank while no scene exists.
    fillArea(styleBrushList->get(Window::StyleBrushList::Background));
    const std::wstring text = getText();
    if (text.empty() || textFormatList == nullptr)
        return;
    Platform::TextFormat* format = (*textFormatList)[kPreviewTimeFormat].get();
    Resource::TextLayout layout;
    layout.resource = Resource::TextLayout::create(format, text.c_str(), text.size());
    const Platform::TextMetrics metrics = layout.getMetrics();
    // Rounded up to whole units, then centred: text 60 wide in a control 100 wide starts at (100 -
    // 60) / 2 = 20. Text wider than the control gets a negative start and overhangs on both sides.
    const auto textW = static_cast<std::int32_t>(std::ceil(metrics.width));
    const auto textH = static_cast<std::int32_t>(std::ceil(metrics.height));
    drawText(text.c_str(), format, styleBrushList->get(Window::StyleBrushList::Text), (unclippedRect.width - textW) / 2,
             (unclippedRect.height - textH) / 2, 0, 0);
}

// ---------------------------------------------------------------- volume

VolulmeButtonControl::VolulmeButtonControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y,
                                           std::int32_t width, std::int32_t height)
    : SliderButtonControl(parent, x, y, width, height)
{
    toolTipText = L"プレビュー再生の音量を変更";
    contextMenu = true;
}

void VolulmeButtonControl::procMouseRelease()
{
    SliderButtonControl::procMouseRelease();
}

std::int32_t VolulmeButtonControl::getValue()
{
    // Without a player the value reads 100, so the text and the menu still have something to show.
    return player != nullptr ? player->volume : 100;
}

std::wstring VolulmeButtonControl::getText()
{
    return std::to_wstring(getValue()) + L"%";
}

void VolulmeButtonControl::setValue(std::int32_t base, std::int32_t delta)
{
    // The sum is limited to 0 to 100: base 95 with delta 10 gives 100. The menu passes the wanted
    // volume as base with delta 0.
    if (player != nullptr)
        player->setVolume(std::clamp(base + delta, 0, 100));
}

void VolulmeButtonControl::buildMenu(Window::PopupMenu& menu)
{
    const std::int32_t current = getValue();
    // The tick needs an exact match, so a volume of 55 leaves all eleven entries unticked.
    for (std::int32_t value = 0; value <= 100; value += 10)
        menu.insertItem(std::to_wstring(value) + L"%", [this, value] { setValue(value, 0); })
            .setChecked(value == current);
}

void VolulmeButtonControl::procContextMenu(std::int32_t, std::int32_t)
{
    Window::PopupMenu menu;
    buildMenu(menu);
    menu.show({});
}

// ---------------------------------------------------------------- zoom

ZoomButtonControl::ZoomButtonControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                                     std::int32_t height)
    : Control::BitmapButtonControl(parent, x, y, width, height)
{
    toolTipText = L"プレビュー表示の拡大率を変更";
    contextMenu = true;
    rightButton = true;
}

// Scales base by 1% per step, compounded; negative steps enlarge. From 100, -10 steps give 100 *
// 1.01^10 = 110.46, rounded to 110, and 10 steps give 90.53, rounded to 91.
std::int32_t ZoomButtonControl::zoomFrom(std::int32_t base, std::int32_t steps)
{
    // Clamped as a double: a long drag passes any 32-bit zoom long before
    // it reaches the limits' end of the bar.
    double zoom = std::round(std::pow(1.01, -steps) * base);
    // At small zooms 1% is lost in rounding: one step up from 20 gives 20.2, which rounds back to
    // 20. The result is then forced to move by 1, here to 21, so that a drag has an effect until a
    // limit is reached.
    if (zoom == base && steps != 0)
        zoom = steps < 0 ? base + 1.0 : base - 1.0;
    // The clamp has to come before the cast, since converting a double outside the 32-bit range is
    // undefined.
    return static_cast<std::int32_t>(std::clamp(zoom, static_cast<double>(kMinZoom), static_cast<double>(kMaxZoom)));
}

std::wstring ZoomButtonControl::zoomText(std::int32_t zoom)
{
    // 0 is not a percentage but the marker for fitting the window; procMouseDrag() has to resolve
    // it before it can scale.
    return zoom == 0 ? std::wstring(L"WindowSize") : std::to_wstring(zoom) + L"%";
}

void ZoomButtonControl::procMouseDown(std::int32_t x, std::int32_t y)
{
    // The mode chosen at the press decides how procMouseDrag() reads the movement: the left button
    // zooms, the right button scrolls.
    mode = Mode::Zoom;
    if (mouseService != nullptr)
        mouseService->beginDrag(x, y, Window::WindowMouseService::Cursor143);
    else
        pressed = true;
    procPaint();
    // The zoom at the press is the base for the whole drag, so rounding errors do not add up from
    // one movement to the next. Without a preview or a displayZoom it is 0, the window-size value.
    pressZoom = preview != nullptr && preview->displayZoom != nullptr ? *preview->displayZoom : 0;
    Window::ToolTips::showAtControl(*this, zoomText(pressZoom));
}

void ZoomButtonControl::procRButtonDown(std::int32_t x, std::int32_t y)
{
    mode = Mode::Pan;
    if (mouseService != nullptr)
        mouseService->beginDrag(x, y, Window::WindowMouseService::CursorMove);
    else
        pressed = true;
    if (preview != nullptr) {
        scrollStartX = preview->horizontalScrollBar.start;
        scrollStartY = preview->verticalScrollBar.start;
    }
}

void ZoomButtonControl::procMouseDrag(std::int32_t dx, std::int32_t dy)
{
    if (preview == nullptr)
        return;
    if (mode == Mode::Pan) {
        // dx and dy count from the press, so the target comes from the saved start and not from
        // the current position. Starting at 200, a dx of 30 scrolls to 170, which makes the
        // picture follow the pointer.
        preview->scrollTo(scrollStartX - dx, scrollStartY - dy);
        return;
    }
    // A zoom of 0 cannot be scaled, so the first movement replaces it with the percentage that
    // fits now. Even a movement too short for a step then passes a fixed percentage to setZoom().
    if (pressZoom == 0)
        pressZoom = preview->getFitZoom();
    // Two units of dy make one step and the division truncates, so a dy of 1 or -1 gives 0 steps.
    // A negative dy enlarges: -20 from a zoom of 100 gives 110.
    const std::int32_t zoom = zoomFrom(pressZoom, dy / 2);
    preview->setZoom(zoom);
    Window::ToolTips::showAtControl(*this, zoomText(zoom));
}

void ZoomButtonControl::procMouseRelease()
{
    BitmapButtonControl::procMouseRelease();
    Window::ToolTips::hide();
}

void ZoomButtonControl::procContextMenu(std::int32_t, std::int32_t)
{
    if (preview == nullptr)
        return;
    Window::PopupMenu menu;
    preview->insertZoomMenu(menu);
    menu.show({});
}

// ---------------------------------------------------------------- bar

PlayerNavigateControl::PlayerNavigateControl(Window::ControlArea& area, std::int32_t x, std::int32_t y,
                                             std::int32_t width, std::int32_t height)
    : Window::WindowControlRenderTarget(area, x, y, width, height),
      barHeight(height),
      contentCell(*this, 6, 0, -6, 0),
      timeCounter(contentCell, 0, 0, 1, 0),
      trackBar(contentCell, 9, 0, 76 - 10 * height, 0),
      buttonCell(contentCell, 82 - 10 * height, 6, (14 - height) * 2, -6),
      playButton(buttonCell, 0, 0, height - 12, 0),
      stopButton(buttonCell, height - 6, 0, height - 12, 0),
      prevFrameButton(buttonCell, 2 * height - 12, height - 12, &Control::IconStepBack),
      nextFrameButton(buttonCell, 3 * (height - 6), height - 12, &Control::IconStepForward),
      prevSectionButton(buttonCell, 4 * height - 24, 0, height - 12, 0),
      nextSectionButton(buttonCell, 5 * (height - 6), 0, height - 12, 0),
      rangeStartButton(buttonCell, 6 * (height - 6), 0, height - 12, 0),
      rangeEndButton(buttonCell, 7 * (height - 6), 0, height - 12, 0),
      rightCell(contentCell, (17 - height) * 2, 10, 0, -10),
      volumeButton(rightCell, 0, 0, height - 20, 0),
      zoomButton(rightCell, height - 14, 0, height - 20, 0),
      lifetime_(std::make_shared<Lifetime>())
{
    // The initialisers above derive the positions from height. The eight buttons stand height - 6
    // apart with a size of height - 12, which leaves gaps of 6. At height 40 that is a pitch of 34
    // and a size of 28, in total 8 * 34 - 6 = 266, the distance between the cell's -318 and -52.
    // Another button in the row would need the 10 * height terms of the cell and the track bar
    // changed as well. The counter's width 1 and the track bar's x of 9 hold only until procMove()
    // sets them from the font.
    contextMenu = true;
    struct Button {
        Control::IconButtonControl& button;
        const Control::VectorIcon* icon;
        const wchar_t* tip;
    };
    const Button buttons[] = {
        {playButton, &Control::IconTriangleRight, kPlayTip},
        {stopButton, &Control::IconSquare, L"プレビュー停止"},
        {prevFrameButton, &Control::IconStepBack, L"前のフレームに移動"},
        {nextFrameButton, &Control::IconStepForward, L"次のフレームに移動"},
        {prevSectionButton, &Control::IconDoubleLeft, L"前のセクションに移動"},
        {nextSectionButton, &Control::IconDoubleRight, L"次のセクションに移動"},
        {rangeStartButton, &Control::IconSkipStart, L"範囲選択の開始フレームに設定"},
        {rangeEndButton, &Control::IconSkipEnd, L"範囲選択の終了フレームに設定"},
    };
    for (const Button& b : buttons) {
        b.button.icon = b.icon;
        b.button.framed = false;
        b.button.toolTipText = b.tip;
    }

    // This only requests the frame; the bar's position is written in update(), which the
    // CursorFrame listener calls.
    trackBar.changeCallback = [this](Control::TrackBarControl&, std::int32_t frame) {
        if (Edit::EditService* edit = getEditService())
            edit->setFrame(frame);
    };
    // One button serves two actions, chosen by the player's state at the click. Its icon is not
    // touched here: it follows the PlaybackChanged event through setPlaying().
    playButton.clickCallback = [this](Control::ButtonControl&) {
        if (player == nullptr)
            return;
        // stop(false) is also the call behind the menu's pause item, while the stop button and the
        // stop item pass true.
        if (player->isPlaying())
            player->stop(false);
        else
            player->play(false);
    };
    stopButton.clickCallback = [this](Control::ButtonControl&) {
        if (player != nullptr)
            player->stop(true);
    };
    prevFrameButton.clickCallback = [this](Control::ButtonControl&) {
        // A non-null scene proves that the edit service exists, so the second getEditService()
        // needs no test. The step is held at 0 here and at the last end frame in the next handler.
        if (const Edit::Scene* scene = currentScene(getEditService()))
            getEditService()->setFrame(std::max(scene->cursorFrame - 1, 0));
    };
    nextFrameButton.clickCallback = [this](Control::ButtonControl&) {
        if (const Edit::Scene* scene = currentScene(getEditService()))
            getEditService()->setFrame(std::min(scene->cursorFrame + 1, scene->getLastEndFrame()));
    };
    prevSectionButton.clickCallback = [this](Control::ButtonControl&) {
        if (Edit::EditService* edit = getEditService())
            edit->movePrevSectionFrame();
    };
    nextSectionButton.clickCallback = [this](Control::ButtonControl&) {
        if (Edit::EditService* edit = getEditService())
            edit->moveNextSectionFrame();
    };
    rangeStartButton.clickCallback = [this](Control::ButtonControl&) { setRangeStart(); };
    rangeEndButton.clickCallback = [this](Control::ButtonControl&) { setRangeEnd(); };

    // The listeners find the bar through this pointer, so it is set before they are registered.
    lifetime_->bar = this;
    registerListeners();
}

void PlayerNavigateControl::setPlayer(Render::MoviePlayer* next)
{
    // Both pointers are borrowed and must change together, or the volume button would go on using
    // the former player. Pass null or another player before the current one is destroyed.
    player = next;
    volumeButton.player = next;
}

void PlayerNavigateControl::registerListeners()
{
    Edit::EditService* edit = getEditService();
    // The constructor calls this, so the edit service and its hub must exist before the bar is
    // built; otherwise no listener is added.
    Event::EventService* hub = edit != nullptr ? edit->getEventService() : nullptr;
    if (hub == nullptr)
        return;
    // The hub keeps its listeners for good: they reach the bar only while
    // it exists.
    std::weak_ptr<Lifetime> weak = lifetime_;
    auto bar = [weak]() -> PlayerNavigateControl* {
        const std::shared_ptr<Lifetime> life = weak.lock();
        return life ? life->bar : nullptr;
    };
    hub->add<Event::EventService::PlaybackChanged>([bar](bool playing) {
        if (PlayerNavigateControl* self = bar())
            self->setPlaying(playing);
    });
    hub->add<Event::EventService::ViewRange>([bar](std::int32_t first, std::int32_t count) {
        PlayerNavigateControl* self = bar();
        if (self == nullptr)
            return;
        // The event carries a start and a count, while the track bar wants two ends: first 100 and
        // count 200 give the band 100 to 300.
        const std::int32_t end = first + count;
        if (self->trackBar.bandStart == first && self->trackBar.bandEnd == end)
            return;
        // In spite of their names, setStart() takes both ends of the band and setEnd() both ends
        // of the selection.
        self->trackBar.setStart(first, end);
        self->paintButton(self->trackBar);
    });
    hub->add<Event::EventService::SelectRange>([bar](std::int32_t start, std::int32_t end) {
        PlayerNavigateControl* self = bar();
        if (self == nullptr)
            return;
        if (self->trackBar.selectStart == start && self->trackBar.selectEnd == end)
            return;
        self->trackBar.setEnd(start, end);
        self->paintButton(self->trackBar);
    });
    hub->add<Event::EventService::CursorFrame>([bar](std::int32_t) {
        if (PlayerNavigateControl* self = bar())
            self->update();
    });
    // Focus has no part in the track bar or the counter, so checking the buttons is enough.
    hub->add<Event::EventService::FocusObject>([bar](const std::shared_ptr<Edit::Object>&) {
        if (PlayerNavigateControl* self = bar())
            self->updateButtons();
    });
    hub->add<Event::EventService::ObjectsChanged>([bar](const std::shared_ptr<Edit::Object>&) {
        if (PlayerNavigateControl* self = bar())
            self->update();
    });
    hub->add<Event::EventService::CurrentScene>([bar](std::int32_t) {
        if (PlayerNavigateControl* self = bar())
            self->update();
    });
}

void PlayerNavigateControl::setPlaying(bool playing)
{
    playButton.icon = playing ? &Control::IconPause : &Control::IconTriangleRight;
    playButton.toolTipText = playing ? kPauseTip : kPlayTip;
    paintButton(playButton);
}

void PlayerNavigateControl::paintButton(Window::WindowControlRenderTarget& button)
{
    // The caller has already changed the control's values, so a skipped paint loses nothing: the
    // bar's next procPaint() shows them.
    if (!visible || target == nullptr)
        return;
    button.procPaint();
}

void PlayerNavigateControl::update()
{
    const Edit::Scene* scene = currentScene(getEditService());
    if (scene == nullptr)
        return;
    const bool playing = scene->playing.load() != 0;
    const std::int32_t position = shownFrame(*scene);
    // During playback the band collapses to 0 to 0. Otherwise it covers the displayed part:
    // displayFrame 100 with a count of 200 gives 100 to 300.
    const std::int32_t bandStart = playing ? 0 : scene->displayFrame;
    const std::int32_t bandEnd = playing ? 0 : scene->displayFrame + scene->displayFrameCount;
    const std::int32_t last = scene->getLastEndFrame();
    Control::TrackBarControl& bar = trackBar;
    // Several events lead here, often with nothing new to show, so equal values end the call
    // before any drawing. This also skips updateButtons(), which is why a change of focus alone
    // has its own listener.
    if (bar.position == position && bar.bandStart == bandStart && bar.bandEnd == bandEnd &&
        bar.selectStart == scene->frameRangeStart && bar.selectEnd == scene->frameRangeEnd && bar.maximum == last)
        return;
    bar.position = position;
    bar.setRange(last);
    bar.setStart(bandStart, bandEnd);
    bar.setEnd(scene->frameRangeStart, scene->frameRangeEnd);
    // The track bar's values are stored by now, so a bar that cannot draw yet is up to date when
    // it is next painted. updateButtons() makes the same test and then only sets the enabled
    // flags.
    if (!visible || target == nullptr || unclippedRect.width < 1 || unclippedRect.height < 1) {
        updateButtons();
        return;
    }
    // One drawing pass over the bar: the track bar and the counter, then
    // the buttons.
    const Media::RenderTarget::DrawScope scope =
        beginDraw(unclippedRect.x, unclippedRect.y, unclippedRect.x + unclippedRect.width,
                  unclippedRect.y + unclippedRect.height, true);
    trackBar.procPaint();
    timeCounter.procPaint();
    // The scope above is still open here, so the one that updateButtons() may open nests inside
    // it.
    updateButtons();
}

void PlayerNavigateControl::updateButtons()
{
    const Edit::Scene* scene = currentScene(getEditService());
    if (scene == nullptr)
        return;
    // Takes the cursor even during playback, unlike the counter and the track bar, which use
    // shownFrame().
    const std::int32_t cursor = scene->cursorFrame;
    const Edit::Scene::ObjectPointer& focus = scene->getFocusObject();
    struct State {
        Control::IconButtonControl& button;
        bool enabled;
    };
    // With a focus object from 30 to 60, a cursor at 30 enables only the next of the two section
    // buttons, at 45 both, and at 60 only the previous one. Without a focus object both are off.
    const State states[] = {
        {prevFrameButton, cursor != 0},
        {nextFrameButton, cursor != scene->getLastEndFrame()},
        {prevSectionButton, focus != nullptr && cursor > focus->start},
        {nextSectionButton, focus != nullptr && cursor < focus->end},
    };
    const bool painting = visible && target != nullptr && unclippedRect.width > 0 && unclippedRect.height > 0;
    // Opened at the first button whose state changed and kept until the function returns, so
    // several changes share one pass and an unchanged row opens none.
    std::optional<Media::RenderTarget::DrawScope> scope;
    for (const State& s : states) {
        if (s.button.enabled == s.enabled)
            continue;
        s.button.enabled = s.enabled;
        if (!painting)
            continue;
        if (!scope)
            scope.emplace(*this, unclippedRect.x, unclippedRect.y, unclippedRect.x + unclippedRect.width,
                          unclippedRect.y + unclippedRect.height, true);
        s.button.procPaint();
    }
}

void PlayerNavigateControl::storeRange(std::int32_t start, std::int32_t end)
{
    Edit::Scene* scene = currentScene(getEditService());
    if (scene == nullptr)
        return;
    // The callback repaints the timeline's gauge if that pane exists. The bar's own selection is
    // not written here; it follows through the SelectRange listener or update().
    Edit::EditCommand::setFrameRange(*scene, start, end, [] {
        if (EditComponent* timeline = EditComponent::current())
            timeline->timeGauge.procPaint();
    });
}

void PlayerNavigateControl::setRangeStart()
{
    const Edit::Scene* scene = currentScene(getEditService());
    if (scene == nullptr)
        return;
    std::int32_t c = scene->cursorFrame;
    std::int32_t end = scene->frameRangeEnd;
    // A missing end, or one before the cursor, is replaced by the last end frame: cursor 50 with a
    // range end of 40 and a last frame of 200 stores 50 to 200.
    if (end < 0 || c > end)
        end = scene->getLastEndFrame();
    // The cursor may still stand beyond the last object. At 250 with a last end frame of 200 the
    // two are swapped, so the stored range is 200 to 250 and start never exceeds end.
    if (c > end)
        std::swap(c, end);
    storeRange(c, end);
}

void PlayerNavigateControl::setRangeEnd()
{
    const Edit::Scene* scene = currentScene(getEditService());
    if (scene == nullptr)
        return;
    const std::int32_t c = scene->cursorFrame;
    // A start that is unset or after the cursor falls back to 0. With the cursor at 80, a start of
    // 30 gives 30 to 80, while a start of 100 or -1 gives 0 to 80.
    const std::int32_t start = scene->frameRangeStart >= 0 && scene->frameRangeStart <= c ? scene->frameRangeStart : 0;
    storeRange(start, c);
}

void PlayerNavigateControl::clearRange()
{
    // Negative ends mean that no range is set; buildMenu() enables the clearing item only when
    // both ends are 0 or more.
    storeRange(-1, -1);
}

void PlayerNavigateControl::buildMenu(Window::PopupMenu& menu)
{
    const Edit::Scene* scene = currentScene(getEditService());
    // Without a scene playback counts as stopped, so both play items are enabled and pause and
    // stop are not.
    const bool playing = scene != nullptr && scene->playing.load() != 0;
    menu.insertItem(L"再生",
                    [this] {
                        // The player is tested when the item is chosen, not when the menu is
                        // built, so the items can be offered without one.
                        if (player != nullptr)
                            player->play(false);
                    })
        .setEnabled(!playing);
    menu.insertItem(L"一時停止",
                    [this] {
                        if (player != nullptr)
                            player->stop(false);
                    })
        .setEnabled(playing);
    menu.insertItem(L"停止",
                    [this] {
                        if (player != nullptr)
                            player->stop(true);
                    })
        .setEnabled(playing);
    menu.insertSeparator();
    menu.insertItem(L"再生バッファの最大まで取得して再生",
                    [this] {
                        if (player != nullptr)
                            player->play(true);
                    })
        .setEnabled(!playing);
    menu.insertSeparator();
    menu.insertItem(L"指定時間に移動", [this] {
        if (Edit::EditService* edit = getEditService())
            edit->showMoveFrameDialog();
    });
    menu.insertItem(L"フレーム範囲選択を解除", [this] { clearRange(); })
        .setEnabled(scene != nullptr && scene->frameRangeStart >= 0 && scene->frameRangeEnd >= 0);
}

void PlayerNavigateControl::procContextMenu(std::int32_t, std::int32_t)
{
    Window::PopupMenu menu;
    buildMenu(menu);
    menu.show({});
}

std::int32_t PlayerNavigateControl::counterWidth()
{
    // A fixed pattern is measured instead of the current time, so the layout does not shift as the
    // cursor moves. Without text formats the width is 0 + 2 = 2.
    return textWidth(timeCounter.textFormatList, kPreviewTimeFormat, L"00:00:00.00") + 2;
}

void PlayerNavigateControl::procMove()
{
    // Runs before the children are placed: the counter's width and the
    // track bar's left edge follow the counter font.
    const std::int32_t tw = counterWidth();
    // A pattern 70 wide gives tw = 72 and puts the track bar at 80, 8 beyond the counter's width.
    timeCounter.relativeRect.width = tw;
    trackBar.relativeRect.x = tw + 8;
    // Fetched again at each layout; without a bitmap list the buttons keep the bitmaps they have.
    if (styleBitmapList != nullptr) {
        volumeButton.bitmap = styleBitmapList->get(Window::StyleBitmapList::Speaker);
        zoomButton.bitmap = styleBitmapList->get(Window::StyleBitmapList::Magnifier);
    }
}

void PlayerNavigateControl::forEachChild(const std::function<void(Window::WindowControlRenderTarget&)>& f)
{
    // The twelve children that paint, in paint order; the cells, which serve only for placement,
    // are left out. A control added to the bar must be entered here too, or procPaint() will skip
    // it.
    Window::WindowControlRenderTarget* children[] = {
        &timeCounter,       &trackBar,          &playButton,       &stopButton,     &prevFrameButton, &nextFrameButton,
        &prevSectionButton, &nextSectionButton, &rangeStartButton, &rangeEndButton, &volumeButton,    &zoomButton,
    };
    for (Window::WindowControlRenderTarget* child : children)
        f(*child);
}

void PlayerNavigateControl::procPaint()
{
    // Counted before the test, so calls that draw nothing are included.
    ++paintCount;
    if (!visible || unclippedRect.width < 1 || unclippedRect.height < 1 || target == nullptr)
        return;
    const Media::RenderTarget::DrawScope scope =
        beginDraw(unclippedRect.x, unclippedRect.y, unclippedRect.x + unclippedRect.width,
                  unclippedRect.y + unclippedRect.height, true);
    // The fill has to come before the children, which it would otherwise cover; it shows in the
    // gaps between them.
    if (styleBrushList != nullptr)
        fillArea(styleBrushList->get(Window::StyleBrushList::Background));
    forEachChild([](Window::WindowControlRenderTarget& child) { child.procPaint(); });
}

} // namespace Component
