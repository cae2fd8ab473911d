// The docking layout of the panes and the separators between them: the
// default arrangement checked against a numpy float32 transcription of the
// layout rules, hiding and showing panes, the placement menu (answered by the
// menu chooser) and its configuration sections read by configparser, and
// separator grabbing and dragging through the real mouse-target service.
#include "window/WindowService.h"

#include "platform/MainDispatcher.h"
#include "setting/SettingService.h"
#include "system/Log.h"
#include "window/PopupMenu.h"
#include "window/WindowClientRenderTarget.h"
#include "window/WindowMouseService.h"
#include "window/WindowServiceFixture.h"

#include "media/RecordingDrawTarget.h"
#include "setting/SettingTestEnvironment.h"
#include "support/MenuChooser.h"
#include "support/PythonOracle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <bit>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using Window::WindowClient;
using Window::WindowMouseService;
using Window::WindowService;
namespace Layout = Window::Layout;

// A pane that counts its moves and paints.
class TestPane final : public Window::WindowClientRenderTarget {
public:
    // record picks the default fractions, area and visibility, while section names the
    // configuration section whose stored values replace those defaults after a restart.
    TestPane(const std::wstring& title, const std::string& section, std::int32_t record)
        : WindowClientRenderTarget(title, section, Window::defaultLayouts[record])
    {
        contextMenu = true;
    }
    // Counting without drawing leaves the pane's area untouched, so the pixels the tests read come
    // from the window's own background, frames and footer.
    void procPaint() override { ++paints; }
    void procMove() override { ++moves; }

    int paints = 0;
    int moves = 0;
};

// The format matches the tuple printed by the Python script character for character, because the
// two outputs are compared as strings.
std::string rectText(const WindowClient& pane)
{
    const WindowClient::Rect& r = pane.getRect();
    return fmt::format("({}, {}, {}, {})", r.x, r.y, r.width, r.height);
}

class DockingTest : public WindowTesting::WindowServiceFixture {
protected:
    DockingTest() { open(); }
    // The panes have to go while the base fixture still holds the window and setting services they
    // work with.
    ~DockingTest() override { panes.clear(); }

    // Constructing a pane is enough for the window service to lay it out; nothing else is
    // registered here. The vector holds pointers, so the returned reference survives later
    // additions and ends with panes.clear().
    TestPane& add(const std::wstring& title, const std::string& section, std::int32_t record)
    {
        panes.push_back(std::make_unique<TestPane>(title, section, record));
        return *panes.back();
    }
    // The panes start-up makes, in its order.
    void makeEditorPanes()
    {
        // The order of creation is also the order of the window's pane list, which decides between
        // panes equally near to the mouse when a separator is looked for.
        timeline = &add(L"レイヤー編集", "Window.edit", Layout::Timeline);
        setting = &add(L"オブジェクト設定", "Window.setting", Layout::Setting);
        preview = &add(L"プレビュー編集", "Window.preview", Layout::Preview);
        color = &add(L"色設定", "Window.setting.color", Layout::ColorEditor);
        time = &add(L"時間制御編集", "Window.setting.time", Layout::TimeEditor);
        text = &add(L"テキスト編集", "Window.setting.text", Layout::TextEditor);
        sceneList = &add(L"シーンリスト", "Window.scene.list", Layout::SceneList);
        objectList = &add(L"オブジェクトリスト", "Window.object.list", Layout::ObjectList);
        explorer = &add(L"メディアエクスプローラー:1", "Window.explorer:1", Layout::FirstExplorer);
        log = &add(L"ログ表示", "Window.log", Layout::Log);
    }
    // Shows a hidden pane the way the panes and menus do.
    void show(WindowClient& pane)
    {
        // Room is made while the pane is still hidden: layoutArea shifts the visible panes and
        // gives the new one its fractions. Once it counts as visible, redraw lays out all panes
        // and turns the fractions into pixels.
        window->layoutArea(pane);
        pane.setVisible(true);
        window->redraw();
    }

    // RRGGBB of a back-buffer pixel.
    std::string pixel(std::int32_t x, std::int32_t y)
    {
        const Platform::ImageDrawTarget& buffer = hwnd().getBackBuffer();
        // stride is the length of a row in bytes and a pixel takes four of them, of which the
        // first three are printed. Nothing checks the range, so x and y must lie inside the
        // buffer.
        const std::uint8_t* p = buffer.bits() + static_cast<std::size_t>(y) * buffer.stride() + x * 4;
        return fmt::format("{:02x}{:02x}{:02x}", p[0], p[1], p[2]);
    }

    // This vector owns the panes and the named pointers below merely refer into it. After
    // panes.clear() they dangle until makeEditorPanes sets them again.
    std::vector<std::unique_ptr<TestPane>> panes;
    TestPane* timeline = nullptr;
    TestPane* setting = nullptr;
    TestPane* preview = nullptr;
    TestPane* color = nullptr;
    TestPane* time = nullptr;
    TestPane* text = nullptr;
    TestPane* sceneList = nullptr;
    TestPane* objectList = nullptr;
    TestPane* explorer = nullptr;
    TestPane* log = nullptr;
};

// The layout rules transcribed in numpy float32: the stored fractions of
// each pane in, its normalized fractions (as float bits) and its pixel
// rectangle out.
std::string numpyLayout(std::int32_t width, std::int32_t height, const std::vector<TestPane*>& panes)
{
    // The first line carries the client size, the separator width S = 5 and the footer height F =
    // 24. For 1280 × 720 the script gets W = 1280 + 5 - 2 = 1283 and H = 720 + 5 - 24 = 701, the
    // lengths that the fractions are multiplied by.
    std::string input = fmt::format("{} {} 5 24\n", width, height);
    for (const TestPane* pane : panes) {
        const WindowClient::LayoutConfig& l = pane->layout;
        // Fractions travel as the integer value of their bits, since printing them in decimal
        // could round them and spoil the exact comparison.
        input += fmt::format("{} {} {} {} {} {}\n", std::bit_cast<std::uint32_t>(l.left),
                             std::bit_cast<std::uint32_t>(l.top), std::bit_cast<std::uint32_t>(l.right),
                             std::bit_cast<std::uint32_t>(l.bottom), l.area, l.hide);
    }
    // Stored edges are clamped first, hidden panes included. Then the areas 0 to 4 (left, right,
    // top, bottom, centre) each cut their part from the rectangle still free. The part is the
    // area's own extent divided by that extent plus the extent of the later areas; with no later
    // area in use it is everything left. Inside an area the panes are sorted by the sum of their
    // two edges, which orders them by their middle, and share the length in proportion to their
    // sizes. Left, right and centre stack panes vertically, top and bottom place them side by
    // side.
    return TestSupport::runPython(R"(import sys
import numpy as np
f32 = np.float32
def fl(bits): return np.array([int(bits)], dtype=np.uint32).view(np.float32)[0]
def bits(v): return int(np.array([v], dtype=np.float32).view(np.uint32)[0])
lines = sys.stdin.read().split('\n')
cw, ch, S, F = map(int, lines[0].split())
panes = []
for line in lines[1:]:
    if not line.strip(): continue
    l, t, r, b, area, hide = line.split()
    panes.append({'e': [fl(l), fl(t), fl(r), fl(b)], 'area': int(area), 'hide': int(hide)})
W = cw + S - 2
H = ch + S - F
for p in panes:
    e = p['e']
    e[0] = min(max(e[0], f32(0)), f32(0.999))
    e[1] = min(max(e[1], f32(0)), f32(0.999))
    e[2] = f32(1) if e[2] > f32(1) else max(e[2], e[0])
    e[3] = f32(1) if e[3] > f32(1) else max(e[3], e[1])
def bounds(pred):
    b = [f32(1), f32(1), f32(0), f32(0)]
    for p in panes:
        if p['hide'] or not pred(p): continue
        b = [min(b[0], p['e'][0]), min(b[1], p['e'][1]), max(b[2], p['e'][2]), max(b[3], p['e'][3])]
    if b[2] <= b[0] or b[3] <= b[1]: return [f32(0)] * 4
    return b
free = [f32(0), f32(0), f32(1), f32(1)]
for k in range(5):
    P = [p for p in panes if not p['hide'] and p['area'] == k]
    if not P: continue
    A = bounds(lambda p: p['area'] == k)
    if A[2] <= A[0] or A[3] <= A[1]: A = [f32(0), f32(0), f32(0.001), f32(0.001)]
    B = bounds(lambda p: p['area'] > k)
    R = list(free)
    def share(whole, a, b):
        if b > 0: return f32(np.float64(whole) * np.float64(a) / (np.float64(b) + np.float64(a)))
        return whole
    if k in (0, 1):
        w = share(free[2] - free[0], max(A[2] - A[0], f32(0)), max(B[2] - B[0], f32(0)))
        if k == 0:
            R[2] = free[0] + w; free[0] = R[2]
        else:
            R[0] = free[2] - w; free[2] = R[0]
    elif k in (2, 3):
        h = share(free[3] - free[1], max(A[3] - A[1], f32(0)), max(B[3] - B[1], f32(0)))
        if k == 2:
            R[3] = free[1] + h; free[1] = R[3]
        else:
            R[1] = free[3] - h; free[3] = R[1]
    lo, hi = (1, 3) if k in (0, 1) else (0, 2)
    P.sort(key=lambda p: p['e'][lo] + p['e'][hi])
    sizes = [max(p['e'][hi] - p['e'][lo], f32(0.001)) for p in P]
    total = f32(0)
    for s in sizes: total = total + s
    pos = R[lo]
    acc = f32(0)
    for p, s in zip(P, sizes):
        p['e'] = list(R)
        p['e'][lo] = pos
        acc = acc + s
        pos = R[lo] + (R[hi] - R[lo]) * acc / total
        p['e'][hi] = pos
out = []
for p in panes:
    e = p['e']
    if p['hide']:
        rect = (0x10000, 0x10000, 0, 0)
    else:
        L = int(f32(W) * e[0]); Rr = int(f32(W) * e[2]) - S
        T = int(f32(H) * e[1]); Bb = int(f32(H) * e[3]) - S
        rect = (L + 1, T, max(Rr - L, 0), max(Bb - T, 0))
    out.append(' '.join(str(bits(v)) for v in e) + ' (%d, %d, %d, %d)' % rect)
print('\n'.join(out))
)",
                                  input);
}

// Builds the same text as the script from the live panes, one line each with a newline at the end,
// in the order given. Both functions must therefore receive the same vector.
std::string ourLayout(const std::vector<TestPane*>& panes)
{
    std::string out;
    for (const TestPane* pane : panes) {
        const WindowClient::LayoutConfig& l = pane->layout;
        out +=
            fmt::format("{} {} {} {} {}\n", std::bit_cast<std::uint32_t>(l.left), std::bit_cast<std::uint32_t>(l.top),
                        std::bit_cast<std::uint32_t>(l.right), std::bit_cast<std::uint32_t>(l.bottom), rectText(*pane));
    }
    return out;
}

// ---------------------------------------------------------------- arranging

TEST_F(DockingTest, TheDefaultLayoutTilesTheWindowAsTheFloatRulesSay)
{
    makeEditorPanes();
    std::vector<TestPane*> all;
    for (auto& pane : panes)
        all.push_back(pane.get());
    // The script has to read the fractions before resize, because laying out overwrites them with
    // the normalized ones.
    const std::string expected = numpyLayout(1280, 720, all);
    window->resize(1280, 720);

    // The explorer's right edge at 0.2 gives 1283 × 0.2 = 256.6, cut to 256. Less the separator's
    // 5 that is a width of 251, and x is 1 because a pane starts one pixel after its left edge.
    // Its bottom at 0.7 gives 701 × 0.7 = 490.7, cut to 490, so the height is 485 and the scene
    // list starts at 490.
    EXPECT_EQ(rectText(*explorer), "(1, 0, 251, 485)");
    EXPECT_EQ(rectText(*sceneList), "(1, 490, 251, 206)");
    EXPECT_EQ(rectText(*objectList), "(1027, 0, 252, 295)");
    EXPECT_EQ(rectText(*setting), "(1027, 300, 252, 396)");
    EXPECT_EQ(rectText(*preview), "(257, 0, 765, 485)");
    EXPECT_EQ(rectText(*timeline), "(257, 490, 765, 206)");
    for (TestPane* hidden : {color, time, text, log})
        EXPECT_TRUE(hidden->isHidden());
    // Comparing bit patterns as well as rectangles also catches a difference in the order of float
    // operations that is too small to move a pixel.
    EXPECT_EQ(ourLayout(all), expected);

    // Other client sizes follow the same rules.
    for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{801, 333}, std::pair{256, 256}}) {
        // The input is now what the previous resize left behind, so repeated normalizing is
        // checked along with the new size.
        const std::string more = numpyLayout(width, height, all);
        window->resize(width, height);
        EXPECT_EQ(ourLayout(all), more) << width << "x" << height;
    }
}

TEST_F(DockingTest, APaintIsOneOutermostDrawPassOverTheVisiblePanes)
{
    makeEditorPanes();
    window->resize(1280, 720);
    TestSupport::RecordingDrawTarget recorder;
    window->target = &recorder;
    // Earlier layouts may have painted already, so the counters start again right before the one
    // paint that is examined.
    for (auto& pane : panes)
        pane->paints = 0;
    window->paintAll();
    // The recorder is a local of this test, so the window must point at the real back buffer again
    // before the recorder goes out of scope.
    window->target = &hwnd().getBackBuffer();
    EXPECT_EQ(std::count(recorder.calls.begin(), recorder.calls.end(), "beginDraw"), 1);
    EXPECT_EQ(recorder.calls.front(), "beginDraw");
    EXPECT_EQ(recorder.calls.back(), "endDraw");
    for (auto& pane : panes)
        EXPECT_EQ(pane->paints, pane->isHidden() ? 0 : 1) << pane->getSection();
}

TEST_F(DockingTest, HiddenPanesLeaveTheBackgroundAndAnAreaAloneTakesTheWidth)
{
    makeEditorPanes();
    window->resize(1280, 720);
    // Only the left area: it takes the whole width.
    for (TestPane* pane : {objectList, setting, preview, timeline})
        pane->setVisible(false);
    // redraw lays out the window's real client, below its menu bar.
    window->redraw();
    // A pane over the full width runs from 0 to layoutWidth and gives up the 5 pixels of a
    // separator at its right end, even with no neighbour there.
    const std::int32_t fullWidth = window->layoutWidth - 5;
    EXPECT_EQ(explorer->getRect().x, 1);
    EXPECT_EQ(explorer->getRect().width, fullWidth);
    EXPECT_EQ(sceneList->getRect().width, fullWidth);

    // Hidden: parked outside the window, moved but not painted.
    explorer->moves = explorer->paints = 0;
    // Parking happens in setVisible itself: the rectangle is checked before any redraw, and the
    // pane hears of it through exactly one procMove.
    explorer->setVisible(false);
    EXPECT_EQ(rectText(*explorer), "(65536, 65536, 0, 0)");
    EXPECT_EQ(explorer->moves, 1);
    EXPECT_EQ(explorer->paints, 0);

    // Every pane hidden: the framed background and the footer alone.
    sceneList->setVisible(false);
    window->redraw();
    // One point each for the inner background, its frame at x = 0 and the footer, which fills the
    // lowest 24 rows, so 5 above the bottom lies inside it.
    EXPECT_EQ(pixel(640, 300), "202020");
    EXPECT_EQ(pixel(0, 300), "3c3c3c");
    EXPECT_EQ(pixel(640, window->areaHeight - 5), "1a1a1a");
    // This point lay between explorer and preview in the default layout. Hidden panes offer no
    // separator, so nothing is found there now.
    EXPECT_FALSE(window->hitTestSeparator(254, 200));
}

TEST_F(DockingTest, StoredFractionsAreRepairedBeforeUse)
{
    TestPane& pane = add(L"A", "Window.a", Layout::FirstExplorer);
    TestPane& hidden = add(L"B", "Window.b", Layout::FurtherExplorer);
    // Left is clamped to 0.999 and right is then raised to it, which leaves the pane without
    // width. As the one visible pane it still gets the whole free rectangle, so its left edge
    // comes out as 0.
    pane.layout.left = 1.2f;
    pane.layout.right = 0.5f;
    pane.layout.top = -0.5f;
    pane.layout.bottom = 2.0f;
    hidden.layout.left = 0.6f;
    hidden.layout.right = 0.1f;
    window->normalizeLayout();
    // A lone left pane is then spread over its area's whole height; its
    // width keeps the clamped edges.
    EXPECT_FLOAT_EQ(pane.layout.left, 0.0f);
    EXPECT_FLOAT_EQ(pane.layout.top, 0.0f);
    EXPECT_FLOAT_EQ(pane.layout.bottom, 1.0f);
    // The hidden pane is clamped only: right below left becomes left.
    EXPECT_FLOAT_EQ(hidden.layout.left, 0.6f);
    EXPECT_FLOAT_EQ(hidden.layout.right, 0.6f);
    // The order of the repairs shows here: left is first brought down to 0.999 and right is then
    // compared with that value, not with 1.2.
    hidden.layout.left = 1.2f;
    hidden.layout.right = 0.5f;
    window->normalizeLayout();
    EXPECT_FLOAT_EQ(hidden.layout.left, 0.999f);
    EXPECT_FLOAT_EQ(hidden.layout.right, 0.999f);
}

TEST_F(DockingTest, ShowingAPaneOpensAGapOfItsSizeOrAStripOnItsSide)
{
    makeEditorPanes();
    window->resize(1280, 720);
    show(*color);
    // Before, the two panes filled the side with 300 and 401 of 701 pixels, about 3 to 4. The
    // colour pane brings a height of 0.3, and the others shrink into the remaining 0.7 at the same
    // ratio, which makes them 0.3 and 0.4 high.
    EXPECT_NEAR(objectList->layout.top, 0.0f, 1e-6);
    EXPECT_NEAR(objectList->layout.bottom, 0.3f, 1e-6);
    EXPECT_NEAR(setting->layout.top, 0.3f, 1e-6);
    EXPECT_NEAR(setting->layout.bottom, 0.7f, 1e-6);
    EXPECT_NEAR(color->layout.top, 0.7f, 1e-6);
    EXPECT_NEAR(color->layout.bottom, 1.0f, 1e-6);
    EXPECT_NEAR(color->layout.left, objectList->layout.left, 1e-6);

    // The centre area empty: making room for the log moves nothing; the
    // centre then takes what the other areas leave.
    std::vector<float> before;
    // The fractions of all panes, hidden ones too, are compared exactly, so even a rounding step
    // in layoutArea would show up.
    for (auto& pane : panes)
        before.insert(before.end(), {pane->layout.left, pane->layout.top, pane->layout.right, pane->layout.bottom});
    window->layoutArea(*log);
    std::vector<float> after;
    for (auto& pane : panes)
        after.insert(after.end(), {pane->layout.left, pane->layout.top, pane->layout.right, pane->layout.bottom});
    EXPECT_EQ(after, before);
    log->setVisible(true);
    window->redraw();
    EXPECT_GT(log->getRect().width, 0);
    // The log starts one separator of 5 pixels below the preview.
    EXPECT_EQ(log->getRect().y, preview->getRect().y + preview->getRect().height + 5);

    // An empty left area: the other panes yield a strip as wide as the pane.
    for (TestPane* pane : {explorer, sceneList})
        pane->setVisible(false);
    window->redraw();
    // The strip's width comes from the pane's own stored edges. 0.25 differs from the default 0.2,
    // so the checks below cannot pass on the old position.
    explorer->layout.left = 0.0f;
    explorer->layout.right = 0.25f;
    show(*explorer);
    EXPECT_NEAR(explorer->layout.right, 0.25f, 1e-6);
    EXPECT_NEAR(preview->layout.left, 0.25f, 1e-6);
}

// ---------------------------------------------------------------- the placement menu

TEST_F(DockingTest, ThePlacementMenuMovesReordersAndClosesPanes)
{
    TestSupport::MenuApplication application;
    makeEditorPanes();
    window->resize(1280, 720);
    show(*color);

    std::vector<Platform::NativeMenu::ItemInfo> placement;
    std::vector<Platform::NativeMenu::ItemInfo> moves;
    // Copies the item descriptions while the menu is open, so they can be checked after it has
    // closed. Returning 0 chooses no command and leaves the layout as it is. Each use overwrites
    // placement and moves, so the checks belong to the latest menu shown.
    const auto inspect = [&](Platform::MenuHandle menu) {
        placement = Platform::NativeMenu::items(Platform::NativeMenu::items(menu)[0].subMenu);
        for (const auto& item : placement)
            if (item.subMenu != nullptr)
                moves = Platform::NativeMenu::items(item.subMenu);
        return 0u;
    };
    {
        TestSupport::MenuChooser chooser(inspect);
        objectList->procContextMenu(10, 10);
    }
    // Five area choices, a separator, the submenu for moving, another separator and the close
    // command.
    ASSERT_EQ(placement.size(), 9u);
    std::vector<std::wstring> areaTexts;
    for (int index = 0; index < 5; ++index) {
        EXPECT_TRUE(placement[index].radio);
        // The choices stand in the order of the area numbers, and the object list lies in area 1,
        // on the right.
        EXPECT_EQ(placement[index].checked, index == 1) << index;
        areaTexts.push_back(placement[index].text);
    }
    EXPECT_THAT(areaTexts, ElementsAre(L"左側エリア", L"右側エリア", L"上側エリア", L"下側エリア", L"中央エリア"));
    EXPECT_TRUE(placement[5].separator);
    EXPECT_EQ(placement[6].text, L"ウィンドウの移動");
    EXPECT_TRUE(placement[7].separator);
    EXPECT_EQ(placement[8].text, L"ウィンドウを閉じる");
    ASSERT_EQ(moves.size(), 4u);
    EXPECT_EQ(moves[0].text, L"先頭に移動");
    EXPECT_EQ(moves[1].text, L"上に移動");
    EXPECT_EQ(moves[2].text, L"下に移動");
    EXPECT_EQ(moves[3].text, L"最後に移動");
    // The object list is the topmost of three panes, so both commands that lead upwards are
    // disabled and the two that lead downwards are enabled.
    EXPECT_FALSE(moves[0].enabled);
    EXPECT_FALSE(moves[1].enabled);
    EXPECT_TRUE(moves[2].enabled);
    EXPECT_TRUE(moves[3].enabled);
    // The last pane of the area: the other two.
    {
        TestSupport::MenuChooser chooser(inspect);
        color->procContextMenu(10, 10);
    }
    EXPECT_TRUE(moves[0].enabled);
    EXPECT_TRUE(moves[1].enabled);
    EXPECT_FALSE(moves[2].enabled);
    EXPECT_FALSE(moves[3].enabled);

    // "上に移動" on the setting window exchanges it with the object list.
    const float listTop = objectList->layout.top;
    // Both edges are read before the menu runs, because the command rewrites them. The setting
    // window then takes the slot from 0 to 0.3 and the object list the one from 0.3 to 0.7, which
    // is why the list is 0.4 high afterwards.
    const float listBottom = objectList->layout.bottom;
    {
        TestSupport::MenuChooser chooser(L"上に移動");
        setting->procContextMenu(10, 10);
        EXPECT_EQ(chooser.shown, 1);
    }
    EXPECT_FLOAT_EQ(setting->layout.top, listTop);
    EXPECT_LT(objectList->layout.top, color->layout.top);
    EXPECT_GT(objectList->layout.top, setting->layout.top);
    // The four fractions change hands: sizes too.
    EXPECT_NEAR(setting->layout.bottom - setting->layout.top, listBottom - listTop, 1e-6);
    EXPECT_NEAR(objectList->layout.bottom - objectList->layout.top, 0.4f, 1e-6);
    EXPECT_EQ(window->sortedClientsOfArea(Window::DockRight), (std::vector<WindowClient*>{setting, objectList, color}));

    // "最後に移動" and "先頭に移動".
    {
        TestSupport::MenuChooser chooser(L"最後に移動");
        setting->procContextMenu(10, 10);
    }
    EXPECT_EQ(window->sortedClientsOfArea(Window::DockRight), (std::vector<WindowClient*>{objectList, color, setting}));
    {
        TestSupport::MenuChooser chooser(L"先頭に移動");
        color->procContextMenu(10, 10);
    }
    EXPECT_EQ(window->sortedClientsOfArea(Window::DockRight), (std::vector<WindowClient*>{color, objectList, setting}));
    // After both moves the colour pane still has the height of 0.3 it was shown with. The
    // tolerance is wider here because several float steps add up.
    EXPECT_NEAR(color->layout.bottom - color->layout.top, 0.3f, 1e-5);

    // "中央エリア" moves the pane; it keeps its fractions until the layout.
    {
        TestSupport::MenuChooser chooser(L"中央エリア");
        objectList->procContextMenu(10, 10);
    }
    EXPECT_EQ(objectList->layout.area, Window::DockCentre);
    EXPECT_GT(objectList->getRect().width, 0);
    // The centre lies between the preview and the timeline, so the object list appears directly
    // below the preview.
    EXPECT_EQ(objectList->getRect().y, preview->getRect().y + preview->getRect().height + 5);

    // "ウィンドウを閉じる" hides it.
    {
        TestSupport::MenuChooser chooser(L"ウィンドウを閉じる");
        objectList->procContextMenu(10, 10);
    }
    EXPECT_TRUE(objectList->isHidden());
    EXPECT_EQ(objectList->getRect().x, WindowClient::kParked);
}

TEST_F(DockingTest, TheOnlyPaneOfAnAreaCannotBeMovedWithinIt)
{
    TestSupport::MenuApplication application;
    makeEditorPanes();
    window->resize(1280, 720);
    std::vector<Platform::NativeMenu::ItemInfo> moves;
    {
        TestSupport::MenuChooser chooser([&](Platform::MenuHandle menu) {
            for (const auto& item : Platform::NativeMenu::items(Platform::NativeMenu::items(menu)[0].subMenu))
                if (item.subMenu != nullptr)
                    moves = Platform::NativeMenu::items(item.subMenu);
            return 0u;
        });
        preview->procContextMenu(10, 10);
    }
    ASSERT_EQ(moves.size(), 4u);
    for (const auto& item : moves)
        EXPECT_FALSE(item.enabled) << std::string(item.text.begin(), item.text.end());
    const float left = preview->layout.left;
    // The menu merely greys these commands out. Calling the methods directly shows that they do
    // nothing on their own for a pane without neighbours in its area.
    preview->moveFirst();
    preview->moveEarlier();
    EXPECT_FLOAT_EQ(preview->layout.left, left);
}

TEST_F(DockingTest, PanesKeepTheirPlacesInTheirSectionsAcrossARestart)
{
    makeEditorPanes();
    window->resize(1280, 720);
    show(*color);
    // The values are copied now, because panes.clear() below destroys the objects these pointers
    // refer to.
    const float colorTop = color->layout.top;
    const float settingBottom = setting->layout.bottom;
    panes.clear();
    settings->saveMainIni();
    // The path reaches the script through standard input, where strip removes any stray line end.
    // Reading with configparser checks that the file is usable by an independent reader and not
    // just by the service that wrote it.
    const std::string read = TestSupport::runPython(R"(import configparser, sys
c = configparser.ConfigParser()
c.read(sys.stdin.read().strip(), encoding='utf-8')
for name in ('Window.setting.color', 'Window.log', 'Window.explorer:1'):
    s = c[name]
    print(name, list(s.keys()), s['area'], s['hide'], s['top'])
)",
                                                    environment.mainIniPath().string());
    // The main configuration writes its keys sorted.
    EXPECT_EQ(read, fmt::format("Window.setting.color ['area', 'bottom', 'hide', 'left', 'right', 'top'] 1 0 {:f}\n"
                                "Window.log ['area', 'bottom', 'hide', 'left', 'right', 'top'] 4 1 0.700000\n"
                                "Window.explorer:1 ['area', 'bottom', 'hide', 'left', 'right', 'top'] 0 0 "
                                "0.000000\n",
                                colorTop));

    // The next start reads them back.
    window.reset();
    // The window service is taken down before the settings and built up after them, the order in
    // which one relies on the other. The settings object is new, so the values checked below must
    // come from the file.
    settings.reset();
    settings = std::make_unique<Setting::SettingService>(metrics);
    window = std::make_unique<WindowService>();
    makeEditorPanes();
    window->resize(1280, 720);
    // The colour pane is hidden by default, so being visible proves that its section was read.
    EXPECT_FALSE(color->isHidden());
    EXPECT_NEAR(color->layout.top, colorTop, 1e-6);
    EXPECT_NEAR(setting->layout.bottom, settingBottom, 1e-6);
}

// ---------------------------------------------------------------- separators

TEST_F(DockingTest, APressBetweenTwoPanesGrabsTheirSeparator)
{
    makeEditorPanes();
    window->resize(1280, 720);
    // Between the object list (y 0..295) and the setting window (from 300).
    ASSERT_TRUE(window->hitTestSeparator(1100, 297));
    EXPECT_EQ(window->separatorOrientation, WindowService::SeparatorHorizontal);
    EXPECT_EQ(window->dragList, (std::vector<WindowClient*>{objectList, setting}));
    // extendSeparator adds panes whose edges continue the same line. No other visible pane has an
    // edge at this height, so the list stays at two.
    EXPECT_TRUE(window->extendSeparator());
    EXPECT_EQ(window->dragList.size(), 2u);
    // Inside a pane, more than S pixels from any other: nothing.
    EXPECT_FALSE(window->hitTestSeparator(600, 200));
    // A miss also empties the list of the previous hit, so no stale panes are left for a drag.
    EXPECT_TRUE(window->dragList.empty());
    // The mouse over it shows the north-south arrow.
    move(1100, 297);
    EXPECT_TRUE(mouse->isCursor(mouse->currentCursor, WindowMouseService::CursorSizeNorthSouth));
    // Column 254 lies between the explorer, which ends before 252, and the preview, which begins
    // at 257.
    move(254, 100);
    EXPECT_TRUE(mouse->isCursor(mouse->currentCursor, WindowMouseService::CursorSizeWestEast));
}

TEST_F(DockingTest, WhereFourPanesMeetTheTwoNearestDecide)
{
    // Two columns of two panes whose corners meet in the middle. Equal
    // distances keep the pane-list order.
    const auto grid = [&](std::vector<std::int32_t> order) {
        panes.clear();
        std::vector<TestPane*> made(4);
        // Panes are created in the order given but stored by their index, so p[0] is the top left
        // one for any order. Even indexes form the left column, and 0 and 1 the top row.
        for (std::int32_t index : order) {
            TestPane& pane = add(L"P", fmt::format("Window.p{}", index), Layout::FirstExplorer);
            pane.layout.area = index % 2 == 0 ? Window::DockLeft : Window::DockRight;
            pane.layout.left = index % 2 == 0 ? 0.0f : 0.5f;
            pane.layout.right = index % 2 == 0 ? 0.5f : 1.0f;
            pane.layout.top = index < 2 ? 0.0f : 0.5f;
            pane.layout.bottom = index < 2 ? 0.5f : 1.0f;
            made[index] = &pane;
        }
        // 1000 + 5 - 2 gives W = 1003 and 619 + 5 - 24 gives H = 600, so the middle falls at 501
        // and 300.
        window->resize(1000, 619); // W 1003, H 600
        return made;
    };
    // 0 top left, 1 top right, 2 bottom left, 3 bottom right.
    std::vector<TestPane*> p = grid({0, 3, 1, 2});
    const WindowClient::Rect& topLeft = p[0]->getRect();
    // The top left pane is 496 × 295, which puts the point at (498, 296). The right column starts
    // at 502 and the bottom row at 300, both 4 away, so the other three panes tie for second
    // place. The coordinates are copied because the next grid destroys this pane.
    const std::int32_t x = topLeft.x + topLeft.width + 1;
    const std::int32_t y = topLeft.y + topLeft.height + 1;
    // Nearest the top left; second the bottom right, touching at a corner.
    EXPECT_FALSE(window->hitTestSeparator(x, y));

    p = grid({0, 1, 2, 3});
    // Same point, but now the top right pane comes first among the equals. It shares a vertical
    // edge with the top left one, so a separator is found, and extending it brings in the lower
    // row, whose edges also lie at 0.5.
    ASSERT_TRUE(window->hitTestSeparator(x, y));
    EXPECT_EQ(window->separatorOrientation, WindowService::SeparatorVertical);
    ASSERT_TRUE(window->extendSeparator());
    EXPECT_EQ(window->dragList, (std::vector<WindowClient*>{p[0], p[1], p[2], p[3]}));
}

TEST_F(DockingTest, EdgesMoreThanATenThousandthApartShareNoSeparator)
{
    TestPane& left = add(L"A", "Window.a", Layout::FirstExplorer);
    TestPane& right = add(L"B", "Window.b", Layout::FirstExplorer);
    window->resize(1000, 619);
    // The limit is 0.0001, so one gap lies above it and one below. In pixels they are 0.2 and 0.05
    // of 1003, and the right pane's edge is cut to 501 both times: the rectangles are equal and
    // just the fractions decide.
    for (const auto& [gap, shared] : {std::pair{0.0002f, false}, std::pair{0.00005f, true}}) {
        for (TestPane* pane : {&left, &right}) {
            pane->layout.top = 0.0f;
            pane->layout.bottom = 1.0f;
        }
        left.layout.left = 0.0f;
        left.layout.right = 0.5f;
        right.layout.left = 0.5f + gap;
        right.layout.right = 1.0f;
        // The rectangles are computed by hand because a regular layout would normalize the
        // fractions and close the gap under test.
        left.rect = window->pixelRect(left);
        right.rect = window->pixelRect(right);
        EXPECT_EQ(window->hitTestSeparator(left.rect.x + left.rect.width + 2, 100), shared) << gap;
    }
}

TEST_F(DockingTest, ASeparatorLineAcrossTwoAreasMovesEveryPaneAlongIt)
{
    makeEditorPanes();
    window->resize(1280, 720);
    // Explorer | preview continues as scene list | timeline.
    press(254, 200);
    // The pair at the mouse comes first, followed by the pair that continues the line below it.
    ASSERT_EQ(window->dragList, (std::vector<WindowClient*>{explorer, preview, sceneList, timeline}));
    EXPECT_TRUE(mouse->isDragging(window.get()));
    // The dragged panes are outlined in "BorderFocus", the others not.
    EXPECT_EQ(pixel(0, 200), "4a90d9");
    EXPECT_EQ(pixel(256, 600), "4a90d9");
    EXPECT_EQ(pixel(1026, 100), "3c3c3c");

    now += 10;
    dragTo(354, 200);
    // A drag of 100 pixels changes the fraction by 100 / 1283. The edge goes from 256.6 to 356.6
    // and is cut to 356, so the right panes start at 357 and the explorer is 356 - 5 = 351 wide.
    const float moved = 0.2f + 100.0f / 1283.0f;
    for (TestPane* pane : {explorer, sceneList})
        EXPECT_NEAR(pane->layout.right, moved, 1e-6);
    for (TestPane* pane : {preview, timeline})
        EXPECT_NEAR(pane->layout.left, moved, 1e-6);
    EXPECT_EQ(preview->getRect().x, 357);
    EXPECT_EQ(timeline->getRect().x, 357);
    EXPECT_EQ(explorer->getRect().width, 351);
    release(354, 200);
    EXPECT_TRUE(window->dragList.empty());
    // Releasing also repaints: the frame that was highlighted has its normal colour again.
    EXPECT_EQ(pixel(0, 200), "3c3c3c");
}

TEST_F(DockingTest, ADragKeepsEveryPaneAtLeast24LayoutPixels)
{
    makeEditorPanes();
    window->resize(1280, 720);
    const float top = setting->layout.top;
    press(1100, 297);
    ASSERT_EQ(window->dragList, (std::vector<WindowClient*>{objectList, setting}));
    // H = 701: the setting window ends at 1.0; 24 px are 24 / 701.
    const auto largest = static_cast<std::int32_t>(701.0f * (1.0f - top) - 24.0f);
    now += 10;
    dragTo(1100, 297 + largest);
    EXPECT_TRUE(mouse->isCursor(mouse->currentCursor, WindowMouseService::CursorSizeNorthSouth));
    const float reached = setting->layout.top;
    EXPECT_NEAR(reached, top + static_cast<float>(largest) / 701.0f, 1e-6);
    EXPECT_GE(701.0f * (setting->layout.bottom - setting->layout.top), 24.0f);
    // One pixel more would squeeze it: the stop cursor, nothing moves.
    dragTo(1100, 297 + largest + 1);
    EXPECT_TRUE(mouse->isCursor(mouse->currentCursor, WindowMouseService::Cursor32652));
    // A refused step leaves the fractions at the last accepted position, not at the nearest one
    // allowed.
    EXPECT_FLOAT_EQ(setting->layout.top, reached);
    // Past its bottom: it is the last of its area, so nothing swaps.
    dragTo(1100, 710);
    EXPECT_FLOAT_EQ(setting->layout.top, reached);
    EXPECT_EQ(window->sortedClientsOfArea(Window::DockRight), (std::vector<WindowClient*>{objectList, setting}));
    release(1100, 710);
}

TEST_F(DockingTest, DraggingPastTheNeighbourSwapsThePanesOfAnArea)
{
    makeEditorPanes();
    window->resize(1280, 720);
    show(*time);
    show(*text);
    // Timeline | time editor | text editor across the bottom.
    timeline->layout.left = 0.2f;
    timeline->layout.right = 0.4f;
    time->layout.left = 0.4f;
    time->layout.right = 0.6f;
    text->layout.left = 0.6f;
    text->layout.right = 0.8f;
    window->redraw();
    ASSERT_EQ(window->sortedClientsOfArea(Window::DockBottom), (std::vector<WindowClient*>{timeline, time, text}));

    // Right past the time editor's right edge: time and text editors swap,
    // and the drag goes on at the separator after the moved pane.
    const std::int32_t x = timeline->getRect().x + timeline->getRect().width + 2;
    const std::int32_t y = timeline->getRect().y + 50;
    press(x, y);
    ASSERT_EQ(window->dragList, (std::vector<WindowClient*>{timeline, time}));
    now += 10;
    // Ten pixels into the text editor is past the time editor's right edge, the condition for a
    // swap. The argument is worked out before the drag starts, so it uses the old rectangle.
    dragTo(text->getRect().x + 10, y);
    EXPECT_EQ(window->sortedClientsOfArea(Window::DockBottom), (std::vector<WindowClient*>{timeline, text, time}));
    // The grabbed separator is now the one between text and time editor, so a further move resizes
    // these two and the timeline is out of the drag.
    EXPECT_EQ(window->dragList, (std::vector<WindowClient*>{text, time}));
    EXPECT_TRUE(mouse->isDragging(window.get()));
    release(text->getRect().x + 10, y);

    // Left past the timeline's left edge: timeline and the pane after it.
    const std::int32_t x2 = timeline->getRect().x + timeline->getRect().width + 2;
    press(x2, y);
    ASSERT_EQ(window->dragList, (std::vector<WindowClient*>{timeline, text}));
    now += 10;
    dragTo(timeline->getRect().x - 20, y);
    EXPECT_EQ(window->sortedClientsOfArea(Window::DockBottom), (std::vector<WindowClient*>{text, timeline, time}));
    release(timeline->getRect().x - 20, y);
    EXPECT_FALSE(mouse->isDragging(window.get()));
}

TEST_F(DockingTest, HiddenPanesOnASeparatorLineStayWhereTheyAre)
{
    makeEditorPanes();
    window->resize(1280, 720);
    // Hidden panes whose stored edges continue the separator between the
    // object list and the setting window to the left, one above and one
    // below it, the lower one in the setting window's area.
    const float line = objectList->layout.bottom;
    // Both edges are read from the live layout so that the hidden panes touch the separator's line
    // exactly, well within the tolerance for shared edges.
    const float edge = objectList->layout.left;
    log->layout.left = 0.6f;
    log->layout.right = edge;
    log->layout.top = 0.0f;
    log->layout.bottom = line;
    color->layout.left = 0.6f;
    color->layout.right = edge;
    color->layout.top = line;
    color->layout.bottom = 1.0f;
    // There is no redraw between setting the hidden panes' edges and the press, so the separator
    // search sees them exactly as written.
    press(1100, 297);
    EXPECT_EQ(window->dragList, (std::vector<WindowClient*>{objectList, setting}));
    now += 10;
    dragTo(1100, 337);
    release(1100, 337);
    EXPECT_FLOAT_EQ(color->layout.top, line);
    EXPECT_FLOAT_EQ(log->layout.bottom, line);
    // The visible edge did move, by about 40 / 701. Without this check the two above would also
    // pass if the drag had done nothing.
    EXPECT_NE(objectList->layout.bottom, line);
}

} // namespace
