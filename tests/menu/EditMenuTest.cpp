// The Edit menu as built: its entries, submenus, separators and default
// keys in order; the frame range and object selection it decides itself;
// the enable conditions and a greyed command reached by its key; undo and
// redo; the custom moves; discarding the caches.
#include "menu/EditMenu.h"

#include "cache/CacheService.h"
#include "edit/EditCommand.h"
#include "edit/Object.h"
#include "effect/EffectBase.h"
#include "media/ModelBuffer.h"
#include "platform/Clipboard.h"
#include "plugin/io/InputService.h"
#include "render/RenderService.h"
#include "system/Clipboard.h"

#include "event/MainLoopSupport.h"
#include "support/GpuServices.h"

#include "menu/MainMenusFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace MenuTest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Span = std::pair<std::int32_t, std::int32_t>;

// The menu flattened: "-" for a separator, "<submenu>/" before its entries
// (which carry the prefix), else the entry's label and its bound key in hex.
void flatten(Platform::MenuHandle menu, const std::wstring& prefix, const std::wstring& title,
             const Window::Shortcut& keys, std::vector<std::wstring>& out)
{
    // Walks the menu depth first, so the entries of a submenu follow its own line directly. Each
    // level adds its text to the prefix, and the title stays that of the top menu, because command
    // names do not contain the submenu.
    for (const ItemInfo& item : Platform::NativeMenu::items(menu)) {
        if (item.separator) {
            out.push_back(prefix + L"-");
        } else if (item.subMenu != nullptr) {
            out.push_back(prefix + item.text + L"/");
            flatten(item.subMenu, prefix + item.text + L"/", title, keys, out);
        } else {
            // A bound entry shows its key after a tab. Without a tab, find gives npos and substr
            // keeps the whole text.
            const std::wstring label = item.text.substr(0, item.text.find(L'\t'));
            // Differs from 0, which is a command without a key, so an entry whose command is
            // missing prints FFFFFFFF and stands out in the list.
            std::uint32_t code = 0xFFFFFFFF; // no command of that name
            for (const Window::Shortcut::Command& command : keys.getCommands())
                if (command.name == title + L":" + label)
                    code = command.code;
            // Room for the eight digits of a 32-bit code and the terminator.
            wchar_t hex[16];
            std::swprintf(hex, 16, L"%X", code);
            out.push_back(prefix + label + L" " + hex);
        }
    }
}

class EditMenuTest : public MainMenusFixture {
protected:
    EditMenuTest()
    {
        // Builds the window and the menus first; the listener is added afterwards, so ranges holds
        // only what the tests themselves cause.
        open();
        hub->add<Event::EventService::SelectRange>(
            [this](std::int32_t first, std::int32_t last) { ranges.emplace_back(first, last); });
    }
    std::shared_ptr<Edit::Object> focus() { return scene().getFocusObject(); }
    // Writes the field directly, without limits, so a test can put the cursor behind the last
    // frame, such as at 120 or 500.
    void setCursor(std::int32_t frame) { scene().cursorFrame = frame; }

    // Each range reported by the SelectRange event, in order; it shows how often listeners were
    // called as well as with what.
    std::vector<Span> ranges;
};

TEST_F(EditMenuTest, EntriesSubmenusSeparatorsAndDefaultKeysInOrder)
{
    std::vector<std::wstring> flat;
    flatten(window->getTopMenu(Index::EditMenu).getHandle(), L"", L"編集", *shortcut, flat);
    // The codes are the key plus 0x4000 for Ctrl and 0x2000 for Shift: undo is 5A with Ctrl, 405A,
    // and redo adds Shift, 605A. A 0 is an entry without a default key, which can be reached by
    // the menu only.
    const std::vector<std::wstring> expected = {
        L"移動/",
        L"移動/次のフレームに移動 27",
        L"移動/前のフレームに移動 25",
        L"移動/次のセクションに移動 28",
        L"移動/前のセクションに移動 26",
        L"移動/先頭のフレームに移動 24",
        L"移動/最後のフレームに移動 23",
        L"移動/選択開始フレームに移動 0",
        L"移動/選択終了フレームに移動 0",
        L"移動/-",
        L"移動/カスタムフレーム次移動A 22",
        L"移動/カスタムフレーム前移動A 21",
        L"移動/カスタムフレーム次移動B 0",
        L"移動/カスタムフレーム前移動B 0",
        L"移動/カスタムフレーム次移動C 0",
        L"移動/カスタムフレーム前移動C 0",
        L"移動/カスタムフレーム次移動D 0",
        L"移動/カスタムフレーム前移動D 0",
        L"移動/-",
        L"移動/指定時間に移動 0",
        L"-",
        L"オブジェクトを切り取り 4058",
        L"オブジェクトをコピー 4043",
        L"オブジェクトを貼り付け 4056",
        L"オブジェクトを削除 2E",
        L"オブジェクトを複製 4044",
        L"オブジェクトを分割 53",
        L"-",
        L"オブジェクトを左側に詰める 0",
        L"オブジェクトを切り取りして詰める 6058",
        L"オブジェクトを切り出し 4054",
        L"オブジェクトの長さを変更 0",
        L"-",
        L"クリップボードにイメージをコピー 0",
        L"クリップボードにイメージをコピー(背景透過) 0",
        L"-",
        L"オブジェクトの中間点を追加 50",
        L"オブジェクトの中間点を削除 0",
        L"-",
        L"オブジェクトのグループ化 4047",
        L"オブジェクトのグループ解除 6047",
        L"-",
        L"オブジェクトの表示・非表示 0",
        L"-",
        L"フレーム範囲選択/",
        L"フレーム範囲選択/現在のフレームを選択開始フレームにする DB",
        L"フレーム範囲選択/現在のフレームを選択終了フレームにする DD",
        L"フレーム範囲選択/フレーム範囲選択を解除 0",
        L"-",
        L"現在のフレームのオブジェクトを選択 9",
        L"次のオブジェクトを選択 BE",
        L"前のオブジェクトを選択 BC",
        L"-",
        L"元に戻す 405A",
        L"やり直し 605A",
        L"-",
        L"キャッシュを破棄 74",
    };
    EXPECT_THAT(flat, ElementsAreArray(expected));
}

TEST_F(EditMenuTest, ShiftSFallsBackToSplitAndCtrlShiftSReachesSaveAs)
{
    int saveDialogs = 0;
    // Counts the question and answers false, so nothing is saved; only whether the dialog was
    // asked for matters.
    edit->setSaveFileDialog([&saveDialogs](const std::wstring&, std::wstring&) { return ++saveDialogs, false; });
    const auto object = createObject(0, 0, 99);
    edit->setFocusObject(object);
    setCursor(50);

    // No command has S with Shift alone, so the press falls back to plain S, code 53, the split.
    // At frame 50 the object 0 to 99 can be split.
    EXPECT_TRUE(press(0x53, false, true));
    // A split takes the original object off its layer and leaves two others there, hence index -1
    // here and two objects below.
    EXPECT_EQ(object->layerIndex, -1) << "Shift+S split the object";
    EXPECT_EQ(scene().getLayerObjects(0).size(), 2u);
    EXPECT_EQ(saveDialogs, 0);

    // Ctrl+Shift+S has a command of its own, so the fallback must not take it.
    EXPECT_TRUE(press(0x53, true, true));
    EXPECT_EQ(saveDialogs, 1) << "Ctrl+Shift+S asked for a file name";
}

TEST_F(EditMenuTest, RangeStartEndAndClearFollowTheCursorAndTheLastFrame)
{
    createObject(0, 0, 99);
    // With no range set, the commands use the last end frame, so the numbers below rest on 99.
    ASSERT_EQ(scene().getLastEndFrame(), 99);
    const std::wstring start = L"編集:現在のフレームを選択開始フレームにする";
    const std::wstring end = L"編集:現在のフレームを選択終了フレームにする";
    // Reads the scene at each call, so it gives the range after the latest command.
    const auto range = [this] { return Span{scene().frameRangeStart, scene().frameRangeEnd}; };

    // Without a range the cursor's moves go to the scene's ends.
    setCursor(40);
    ASSERT_TRUE(run(L"編集:選択終了フレームに移動"));
    EXPECT_EQ(scene().cursorFrame, 99);
    ASSERT_TRUE(run(L"編集:選択開始フレームに移動"));
    EXPECT_EQ(scene().cursorFrame, 0);
    EXPECT_FALSE(enabled(L"編集:フレーム範囲選択を解除"));

    // A start beyond the last frame swaps: (last, cursor).
    setCursor(120);
    // No end is set, so the last frame 99 is taken for it. The cursor at 120 lies behind that, and
    // the two are exchanged to keep the start at or before the end.
    ASSERT_TRUE(run(start));
    EXPECT_EQ(range(), (Span{99, 120}));
    // An end before the start takes 0 as the start.
    setCursor(50);
    // The start is 99 and the cursor 50, so keeping the start would turn the range round.
    ASSERT_TRUE(run(end));
    EXPECT_EQ(range(), (Span{0, 50}));
    // The start is at or before the cursor: it stays.
    setCursor(60);
    ASSERT_TRUE(run(end));
    EXPECT_EQ(range(), (Span{0, 60}));
    // The same range again notifies nobody.
    ASSERT_TRUE(run(end));
    // A start at or before the end keeps the end.
    setCursor(10);
    ASSERT_TRUE(run(start));
    EXPECT_EQ(range(), (Span{10, 60}));
    EXPECT_TRUE(enabled(L"編集:フレーム範囲選択を解除"));
    ASSERT_TRUE(run(L"編集:選択終了フレームに移動"));
    EXPECT_EQ(scene().cursorFrame, 60);
    ASSERT_TRUE(run(L"編集:選択開始フレームに移動"));
    EXPECT_EQ(scene().cursorFrame, 10);

    ASSERT_TRUE(run(L"編集:フレーム範囲選択を解除"));
    // -1 in both fields is the state without a range.
    EXPECT_EQ(range(), (Span{-1, -1}));
    // Six commands changed or set the range but only five calls arrive: the repeated (0, 60) is
    // missing.
    EXPECT_THAT(ranges, ElementsAre(Span{99, 120}, Span{0, 50}, Span{0, 60}, Span{10, 60}, Span{-1, -1}));

    // The end with the start unset.
    setCursor(50);
    // An unset start is -1, which is also before the cursor. It must not be kept as a real start
    // but has to become 0.
    ASSERT_TRUE(run(end));
    EXPECT_EQ(range(), (Span{0, 50}));
}

TEST_F(EditMenuTest, TabCyclesThroughTheObjectsUnderTheCursorInLayerOrder)
{
    const auto top = createObject(0, 0, 99);
    const auto middle = createObject(2, 40, 60);
    // End frames are inclusive, so an object from 50 to 50 is one frame long and lies under the
    // cursor at 50.
    const auto bottom = createObject(5, 50, 50);
    createObject(3, 0, 10); // not under the cursor
    setCursor(50);
    std::vector<std::shared_ptr<Edit::Object>> seen;
    // Four presses for three objects, so the last one shows the wrap back to the top layer. The
    // loop variable hides the fixture's press, which is why the call goes through this.
    for (int press = 0; press < 4; ++press) {
        ASSERT_TRUE(this->press(0x09));
        seen.push_back(focus());
    }
    EXPECT_THAT(seen, ElementsAre(top, middle, bottom, top));

    // Nothing under the cursor: the focus stays.
    setCursor(500);
    ASSERT_TRUE(this->press(0x09));
    EXPECT_EQ(focus(), top);
}

TEST_F(EditMenuTest, NextAndPreviousObjectOnTheFocusLayer)
{
    const auto first = createObject(1, 0, 9);
    const auto second = createObject(1, 20, 29);
    // Ends at the largest 32-bit frame, so the frame after it cannot be represented; the last step
    // below depends on this.
    const auto last = createObject(1, 2147483600, std::numeric_limits<std::int32_t>::max());
    // Lies in time between the first two objects, so a search that ignored the layer would pick
    // it.
    createObject(0, 10, 15); // another layer
    // Without a focus object nothing happens.
    ASSERT_TRUE(run(L"編集:次のオブジェクトを選択"));
    EXPECT_EQ(focus(), nullptr);

    edit->setFocusObject(second);
    setCursor(25);
    // Selecting also moves the cursor to the start of the found object: from 25 in the second
    // object to 0, and with the next key to 20.
    ASSERT_TRUE(press(0xBC));
    EXPECT_EQ(focus(), first);
    EXPECT_EQ(scene().cursorFrame, 0);
    // Before the first object there is nothing.
    ASSERT_TRUE(press(0xBC));
    EXPECT_EQ(focus(), first);
    ASSERT_TRUE(press(0xBE));
    EXPECT_EQ(focus(), second);
    EXPECT_EQ(scene().cursorFrame, 20);
    ASSERT_TRUE(press(0xBE));
    EXPECT_EQ(focus(), last);

    // The search after an object ending at the last 32-bit frame finds
    // nothing rather than wrapping to the layer's first object.
    ASSERT_TRUE(press(0xBE));
    EXPECT_EQ(focus(), last);
}

TEST_F(EditMenuTest, VisibilityToggleGivesEveryTargetTheOppositeOfTheFirst)
{
    const auto hidden = createObject(0, 0, 9);
    const auto shown = createObject(1, 0, 9);
    // An object's visibility is the disable flag of its first effect.
    hidden->effects.front()->disable = true;
    // Nothing is selected or focused yet, so the entry has no target.
    ASSERT_FALSE(enabled(L"編集:オブジェクトの表示・非表示"));
    // The order of the pushes matters, because the first target decides for all.
    scene().selection.pushSelectObject(hidden);
    scene().selection.pushSelectObject(shown);
    // The first target is hidden, so both become visible and the second does not change. On the
    // next run the first is visible, so both are hidden. Inverting each one separately would leave
    // them different for good.
    ASSERT_TRUE(run(L"編集:オブジェクトの表示・非表示"));
    EXPECT_FALSE(hidden->effects.front()->disable);
    EXPECT_FALSE(shown->effects.front()->disable);
    ASSERT_TRUE(run(L"編集:オブジェクトの表示・非表示"));
    EXPECT_TRUE(hidden->effects.front()->disable);
    EXPECT_TRUE(shown->effects.front()->disable);
}

TEST_F(EditMenuTest, EnableConditionsFollowTheSelectionAndTheCursor)
{
    const std::wstring split = L"編集:オブジェクトを分割";
    const std::wstring add = L"編集:オブジェクトの中間点を追加";
    const std::wstring remove = L"編集:オブジェクトの中間点を削除";
    const std::wstring ungroup = L"編集:オブジェクトのグループ解除";
    const auto object = createObject(0, 10, 30);
    // Offsets count from the object's start: 10 + 10 puts the boundary at frame 20.
    object->sectionOffsets = {10}; // sections 10..19 and 20..30
    // No target: everything that needs one is greyed.
    for (const std::wstring& name : {split, add, remove, ungroup, std::wstring(L"編集:オブジェクトをコピー")})
        EXPECT_FALSE(enabled(name));

    // The focus object is the target as long as nothing is selected.
    edit->setFocusObject(object);
    // A split makes the cursor frame the first of the right part, so it needs a frame to its left:
    // 10 is refused, while 30 still works. Adding a point needs a frame inside a section, so 20,
    // the existing boundary, is refused; that is the only frame here where a point can be removed.
    const struct {
        std::int32_t cursor;
        bool split, add, remove;
    } cases[] = {
        {10, false, false, false},                          // the start: no split, a boundary that cannot go
        {11, true, true, false},   {20, true, false, true}, // the inner boundary
        {30, true, false, false},                           // the end: split leaves one frame on the right
        {31, false, false, false},
    };
    for (const auto& entry : cases) {
        setCursor(entry.cursor);
        EXPECT_EQ(enabled(split), entry.split) << entry.cursor;
        EXPECT_EQ(enabled(add), entry.add) << entry.cursor;
        EXPECT_EQ(enabled(remove), entry.remove) << entry.cursor;
    }

    // Ungroup needs every target grouped.
    const auto other = createObject(1, 10, 30);
    scene().selection.pushSelectObject(object);
    scene().selection.pushSelectObject(other);
    EXPECT_TRUE(enabled(L"編集:オブジェクトのグループ化"));
    EXPECT_FALSE(enabled(ungroup));
    // Groups both selected objects; the ungroup entry becomes available only now.
    ASSERT_TRUE(press(0x47, true));
    ASSERT_TRUE(object->group);
    EXPECT_TRUE(enabled(ungroup));
    // One ungrouped object among the targets is enough to grey the entry again.
    const auto third = createObject(2, 10, 30);
    scene().selection.pushSelectObject(third);
    EXPECT_FALSE(enabled(ungroup));
}

TEST_F(EditMenuTest, GreyedCommandsReachedByTheirKeysChangeNothing)
{
    const auto object = createObject(0, 10, 30);
    edit->setFocusObject(object);
    setCursor(10); // split, sections greyed
    // Taken after the object was created, so the creation step is part of the count and any
    // further step shows as a difference.
    const std::size_t steps = scene().undoHistory.groups.size();
    ASSERT_FALSE(enabled(L"編集:オブジェクトを分割"));
    ASSERT_FALSE(enabled(L"編集:オブジェクトを切り出し"));
    ASSERT_FALSE(enabled(L"編集:オブジェクトを貼り付け"));
    // The key still counts as handled and reaches the command although the entry is greyed, so
    // each command has to check its own condition. Relying on the grey entry alone would let the
    // key change the scene.
    EXPECT_TRUE(press(0x53));             // split
    EXPECT_TRUE(press(0x50));             // section point
    EXPECT_TRUE(press(0x54, true));       // trim without a range
    EXPECT_TRUE(press(0x56, true));       // paste of an empty clipboard
    EXPECT_TRUE(press(0x5A, true, true)); // redo without a step
    // The number of steps and the position are both checked: a new edit would add a step, while an
    // undo or redo would move only the position.
    EXPECT_EQ(scene().undoHistory.groups.size(), steps);
    EXPECT_EQ(scene().undoHistory.position, 0u);
    EXPECT_EQ((Span{object->start, object->end}), (Span{10, 30}));
    EXPECT_EQ(object->layerIndex, 0);
    EXPECT_TRUE(object->sectionOffsets.empty());
    EXPECT_EQ(scene().getLayerObjects(0).size(), 1u);
}

TEST_F(EditMenuTest, UndoAndRedoFollowTheHistoryPosition)
{
    EXPECT_FALSE(enabled(L"編集:元に戻す"));
    EXPECT_FALSE(enabled(L"編集:やり直し"));
    const auto object = createObject(0, 0, 9);
    EXPECT_TRUE(enabled(L"編集:元に戻す"));
    EXPECT_FALSE(enabled(L"編集:やり直し"));
    // Undoing the creation takes the object off its layer, which shows as index -1. Redo puts this
    // same object back on layer 0.
    ASSERT_TRUE(press(0x5A, true));
    EXPECT_EQ(object->layerIndex, -1);
    EXPECT_FALSE(enabled(L"編集:元に戻す"));
    EXPECT_TRUE(enabled(L"編集:やり直し"));
    ASSERT_TRUE(press(0x5A, true, true));
    EXPECT_EQ(object->layerIndex, 0);
    // A new edit after an undo leaves nothing to redo.
    ASSERT_TRUE(press(0x5A, true));
    // A new edit drops the undone step, so the redo key below has nothing to do and the first
    // object stays off its layer.
    createObject(1, 0, 9);
    EXPECT_FALSE(enabled(L"編集:やり直し"));
    ASSERT_TRUE(press(0x5A, true, true));
    EXPECT_EQ(object->layerIndex, -1);
}

TEST_F(EditMenuTest, FrameMovesAndCustomMoves)
{
    createObject(0, 0, 299);
    // One second is 30 / 1 = 30 frames only at this rate; the expected frames below are worked out
    // with it.
    ASSERT_EQ(scene().getVideoRate(), 30);
    ASSERT_EQ(scene().getVideoScale(), 1);
    setCursor(100);
    // Each row: the command, the text of the A step it runs with (empty:
    // unchanged) and the cursor after it.
    const struct {
        std::wstring command;
        std::wstring stepA;
        std::int32_t expected;
    } cases[] = {
        {L"編集:次のフレームに移動", L"", 101},
        {L"編集:前のフレームに移動", L"", 100},
        {L"編集:最後のフレームに移動", L"", 299},
        {L"編集:先頭のフレームに移動", L"", 0},
        {L"編集:前のフレームに移動", L"", 0}, // held at 0
        {L"編集:カスタムフレーム次移動A", L"5f", 5},
        {L"編集:カスタムフレーム次移動A", L"1", 35}, // one second at 30/1
        {L"編集:カスタムフレーム前移動A", L"1", 5},
        {L"編集:カスタムフレーム次移動A", L"abc", 5},
        // The other pairs read their own texts ("1", "30", "60").
        {L"編集:カスタムフレーム次移動B", L"", 35},
        {L"編集:カスタムフレーム次移動D", L"", 299}, // 1800 frames: held at the last
        {L"編集:カスタムフレーム前移動C", L"", 0},
    };
    for (const auto& entry : cases) {
        if (!entry.stepA.empty())
            edit->getOptions().customMoveFrameA = entry.stepA;
        ASSERT_TRUE(run(entry.command));
        EXPECT_EQ(scene().cursorFrame, entry.expected) << entry.expected;
    }
}

TEST_F(EditMenuTest, DiscardingTheCachesEmptiesThemClosesInputsAndReloadsScriptsInOneScope)
{
    // Both services have to exist before the key is pressed, since the command works on them.
    Cache::CacheService caches(nullptr);
    Plugin::InputService input;
    // Two entries with different keys, so that an empty store afterwards is the work of the
    // command.
    caches.getModelCache().getStore().setBuffer({L"model", 0}, std::make_shared<Media::ModelBuffer>(), 10);
    caches.getModelCache().getStore().setBuffer({L"model", 1}, std::make_shared<Media::ModelBuffer>(), 10);
    ASSERT_EQ(caches.getModelCache().getStore().getEntryCount(), 2u);
    // The number grows by one when the inputs are closed, so the test needs no open file to see
    // it.
    const std::uint32_t generation = input.getGeneration();
    std::vector<bool> reloads;
    // Notes at each reload whether an update section is open. The single true expected below thus
    // proves two things: the scripts were reloaded once, and inside the scope.
    Menu::EditMenu::setScriptReload([&reloads] { reloads.push_back(Edit::UpdateSection::isOpen()); });

    ASSERT_TRUE(press(0x74));
    // The hook refers to the local vector, so it is removed before that goes out of scope.
    Menu::EditMenu::setScriptReload({});

    EXPECT_EQ(caches.getModelCache().getStore().getEntryCount(), 0u);
    EXPECT_EQ(caches.getImageCache().getStore().getEntryCount(), 0u);
    EXPECT_EQ(caches.getAudioCache().getStore().getEntryCount(), 0u);
    EXPECT_EQ(caches.getWaveformCache().getStore().getEntryCount(), 0u);
    EXPECT_EQ(caches.getVramCache().getStore().getEntryCount(), 0u);
    EXPECT_EQ(input.getGeneration(), generation + 1);
    EXPECT_THAT(reloads, ElementsAre(true));
    // The scope has to be closed again when the command returns, or later edits would find it
    // still open.
    EXPECT_FALSE(Edit::UpdateSection::isOpen());
}

TEST_F(EditMenuTest, ClipboardCopiesRenderTheCursorFrameOpaqueOrWithAlpha)
{
    // The render service is declared last and so is destroyed first, while the GPU services and
    // the caches still stand.
    TestSupport::GpuServices gpu;
    Cache::CacheService caches(nullptr);
    {
        // The block closes the update section before the render service is created. The small size
        // makes rendering quick and gives width and height different numbers to find in the
        // header.
        Edit::UpdateSection scope(*edit);
        scope.scene->setFrameSize(64, 36);
    }
    Render::RenderService render;
    // The finished picture comes through this handler, which puts it on the clipboard; without it
    // the wait below would end without an image.
    Event::EventService::setClipboardImageHandler(
        [](const Media::ImageBuffer& image) { System::Clipboard::setImage(image); });
    // The clipboard's BMP: width, height and bits per pixel.
    const auto header = [] {
        const std::vector<std::uint8_t> bytes = Platform::Clipboard::getData("image/bmp");
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::uint16_t bits = 0;
        // A BMP starts with a 14-byte file header and a 40-byte info header, 54 bytes in all. With
        // less data the three values stay 0 and the comparison fails. The fields are copied out
        // because their offsets are not aligned for a direct read.
        if (bytes.size() >= 54) {
            std::memcpy(&width, bytes.data() + 18, 4);
            std::memcpy(&height, bytes.data() + 22, 4);
            std::memcpy(&bits, bytes.data() + 28, 2);
        }
        return std::array<std::int32_t, 3>{width, height, bits};
    };
    const struct {
        std::wstring command;
        std::int32_t bits;
    } cases[] = {
        {L"編集:クリップボードにイメージをコピー", 24},
        {L"編集:クリップボードにイメージをコピー(背景透過)", 32},
    };
    for (const auto& entry : cases) {
        // Removes the picture of the previous row, which would otherwise end the wait at once with
        // the old bit depth.
        Platform::Clipboard::clear();
        ASSERT_TRUE(run(entry.command));
        // The command returns before the picture is ready, so the main loop has to run until it
        // arrives, for at most 30 seconds.
        ASSERT_TRUE(
            MainLoopTest::processEventsUntil([] { return Platform::Clipboard::hasImage(); }, std::chrono::seconds(30)))
            << entry.bits;
        // The opaque copy has 24 bits per pixel; the transparent one has 32, the extra eight being
        // the alpha.
        EXPECT_EQ(header(), (std::array<std::int32_t, 3>{64, 36, entry.bits}));
    }
    // The handler is static, so it is removed to leave nothing behind for the next test.
    Event::EventService::setClipboardImageHandler({});
}

} // namespace
} // namespace MenuTest
