// The time-curve editor and its window: the list forms of a curve, adding
// and removing points, drags and their limits, the hit test, the curve's
// samples against a Python transcription, copy and paste over a linked
// group, the window's target (focus, number controls, target menu, scope
// refreshes), its title, notices, options and presets.

#include "component/EffectTimeSettingComponent.h"
#include "edit/EditCommand.h"
#include "edit/Object.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/MovementBase.h"
#include "effect/registry/EffectService.h"
#include "platform/MessageBox.h"
#include "setting/SettingService.h"
#include "system/FileName.h"
#include "window/PopupMenu.h"
#include "window/ToolTips.h"

#include "component/ListPaneFixture.h"
#include "support/MenuChooser.h"
#include "support/PythonOracle.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace EffectTimeSettingTest {
namespace {

using Anchor = Component::EffectTimeSettingControl::ControlAnchor;
using Control = Component::EffectTimeSettingControl;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Lays the points out as x, y, dx, dy, the order of the long list form, so that points and lists
// can be compared as plain vectors.
std::vector<double> flatten(const std::vector<Anchor>& points)
{
    std::vector<double> list;
    for (const Anchor& p : points)
        list.insert(list.end(), {p.x, p.y, p.dx, p.dy});
    return list;
}

// ---- the list forms ----

TEST(TimeCurveList, EncodesTheDiagonalEmptyTwoCornersInFourValuesAndElseFourPerPoint)
{
    struct Case {
        const char* name;
        std::vector<Anchor> points;
        std::vector<double> list;
    };
    // A curve between the plain corners whose handles have dx equal to dy is the straight line y =
    // x and becomes an empty list, whatever the handle lengths. Corners with another handle store
    // just the two handles. A moved end point or an inner point needs the full form.
    const Case cases[] = {
        {"default diagonal", {{0, 0, 0.25, 0.25}, {1, 1, 0.25, 0.25}}, {}},
        {"other diagonal handles", {{0, 0, 0.1, 0.1}, {1, 1, 0.4, 0.4}}, {}},
        {"one handle off", {{0, 0, 0.25, 0.5}, {1, 1, 0.25, 0.25}}, {0.25, 0.5, 0.25, 0.25}},
        {"two free points", {{0, 0.2, 0.1, 0.1}, {1, 1, 0.1, 0.1}}, {0, 0.2, 0.1, 0.1, 1, 1, 0.1, 0.1}},
        {"three points",
         {{0, 0, 0.25, 0.25}, {0.5, 0.5, 0.2, 0}, {1, 1, 0.25, 0.25}},
         {0, 0, 0.25, 0.25, 0.5, 0.5, 0.2, 0, 1, 1, 0.25, 0.25}},
        {"one point", {{0, 0, 0.25, 0.25}}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Control::encodePoints(c.points), c.list) << c.name;
}

TEST(TimeCurveList, DecodesFourValuesAsCornersEightAsFreePointsAndOtherLengthsAsTheDefault)
{
    // Four values are the two handles, and the corners (0, 0) and (1, 1) are filled in. Together
    // with the encoder this means that a diagonal loses its handle lengths: 0.1 and 0.4 are stored
    // as an empty list and come back as 0.25.
    EXPECT_EQ(flatten(Control::decodePoints({0.1, 0.2, 0.3, 0.4})),
              (std::vector<double>{0, 0, 0.1, 0.2, 1, 1, 0.3, 0.4}));
    const std::vector<double> eight = {0, 0.3, 0.1, 0.1, 1, 0.6, 0.2, 0.2};
    EXPECT_EQ(flatten(Control::decodePoints(eight)), eight);
    const std::vector<double> standard = {0, 0, 0.25, 0.25, 1, 1, 0.25, 0.25};
    // The lengths 0, 5 and 9 are neither 4 nor a multiple of 4 that describes points, so the
    // values in them are ignored.
    for (const std::vector<double>& list :
         {std::vector<double>{}, std::vector<double>{1, 2, 3, 4, 5}, std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}})
        EXPECT_EQ(flatten(Control::decodePoints(list)), standard) << list.size();
}

// ---- the curve's samples ----

// The Part's segments and Newton solve, written again in Python.
const char* const kCurveOracle = R"(
import sys
v = [float(t) for t in sys.stdin.read().split()]
w = int(v[0]); pts = [v[i:i+4] for i in range(1, len(v), 4)]
def solve(x0, x1, x2, x3, x, tol):
    r = x3 - x0
    if not r > 0: return 0.5
    c = lambda a: min(max(a, 0.0), 1.0)
    u = c((x - x0) / r); p1 = c((x1 - x0) / r); p2 = c((x2 - x0) / r)
    t = u
    for _ in range(64):
        s = 1 - t
        f = 3*s*s*t*p1 + 3*s*t*t*p2 + t**3 - u
        if abs(f) < tol: break
        d = (9*t*t - 12*t + 3)*p1 + (6*t - 9*t*t)*p2 + 3*t*t
        if d == 0: break
        t -= f / d
    return t
n = w // 3
out = []
for i in range(n + 1):
    t = i / n
    k = 0
    while k < len(pts) - 2 and not t <= pts[k+1][0]: k += 1
    p, q = pts[k], pts[k+1]
    s = solve(p[0], p[0]+p[2], q[0]-q[2], q[0], t, 1e-6)
    y0, y1, y2, y3 = p[1], p[1]+p[3], q[1]-q[3], q[1]
    r = 1 - s
    out.append(repr(r**3*y0 + 3*r*r*s*y1 + 3*r*s*s*y2 + s**3*y3))
print(" ".join(out))
)";

TEST(TimeCurveSamples, FollowThePythonTranscriptionAndNeedThreePixels)
{
    const std::vector<Anchor> points = {
        {0, 0, 0.3, 0.05}, {0.35, 0.8, 0.1, 0.2}, {0.6, 0.4, 0.05, -0.1}, {1, 1, 0.2, 0.3}};
    // Integer division sets the number of segments: 100 gives 33 and thus 34 samples, 31 gives 10
    // and 11, and 3 gives the smallest curve, one segment with 2 samples.
    for (const std::int32_t width : {100, 31, 3}) {
        const auto samples = Control::sampleCurve(points, width);
        ASSERT_EQ(samples.size(), static_cast<std::size_t>(width / 3 + 1)) << width;
        // The script takes the width as its first number and then reads four numbers per point, so
        // this order is part of the contract between the two.
        std::string input = fmt::format("{} ", width);
        for (const Anchor& p : points)
            input += fmt::format("{} {} {} {} ", p.x, p.y, p.dx, p.dy);
        std::istringstream expected(TestSupport::runPython(kCurveOracle, input));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            double y = 0;
            expected >> y;
            // Samples are spaced evenly in x by the integer segment count. At width 100 sample 1
            // is at 1/33, not at 3/100.
            EXPECT_DOUBLE_EQ(samples[i].first, static_cast<double>(i) / (width / 3));
            // The bound matches the 1e-6 at which the script's solver stops. Two solvers may stop
            // at slightly different parameters, so exact equality would ask too much.
            EXPECT_NEAR(samples[i].second, y, 1e-6) << width << " sample " << i;
        }
    }
    // A width of 2 gives 2 / 3 = 0 segments, a negative width has none either, and a single point
    // has no neighbour to draw a segment to.
    EXPECT_TRUE(Control::sampleCurve(points, 2).empty());
    EXPECT_TRUE(Control::sampleCurve(points, -5).empty());
    EXPECT_TRUE(Control::sampleCurve({{0, 0, 0.25, 0.25}}, 100).empty());
}

// ---- the window over the editing services ----

class TimeCurveWindow : public ListPaneFixture::ListPaneFixture {
protected:
    TimeCurveWindow()
    {
        // Options and layout are kept in the main ini, which outlives a test. The section has to
        // go before the component is built, or values saved by an earlier test could replace the
        // defaults.
        if (System::IniFile* ini = Setting::SettingServiceSystem::getMainIni())
            ini->getSections().erase("Window.setting.time");
        pane = std::make_unique<Component::EffectTimeSettingComponent>();
        // Focusing an object gives a hidden window no target, so the pane is made visible before
        // any test sets the focus.
        pane->layout.hide = 0;
        // Passes the scope's object on, so the window can tell a refresh meant for its target from
        // one for another object. The object may be unset, as in the scope refresh test.
        host.onRefreshSettingWindow = [this](const Edit::UpdateSection& scope) {
            if (scope.updateTimeSetting)
                pane->refreshTarget(scope.object);
        };
        bind(*pane, pane->paneArea);
        // With a plot of 100 by 100, one pixel is 0.01 on either axis. The drag tests rely on this
        // when they turn pixel offsets into curve values.
        resize(100, 100);
        timeControl = &registry.registry.findMovement(L"直線移動(時間制御)");
        boxes = std::make_unique<BoxRecorder>();
    }
    ~TimeCurveWindow() override
    {
        // The refresh callback uses pane, and the name question may hold a lambda that captured
        // this fixture. The question is set through a static function and would outlive the test,
        // so both are cleared before pane is destroyed.
        host.onRefreshSettingWindow = nullptr;
        Component::EffectTimeSettingComponent::setPresetNameQuestion({});
        pane.reset();
    }

    // The editor's plot W × H.
    void resize(std::int32_t w, std::int32_t h)
    {
        // The plot has a margin of 10 pixels on every side, hence the 20 added to both sizes, and
        // the header comes on top of the height. The assertions below confirm that the layout
        // agrees.
        layout(*pane, w + 20, pane->headerHeight + h + 20);
        ASSERT_EQ(control().plotWidth, w);
        ASSERT_EQ(control().plotHeight, h);
    }
    Control& control() { return pane->control; }
    // A point of the curve in window pixels.
    std::pair<std::int32_t, std::int32_t> pixel(double x, double y)
    {
        // Curve y grows upwards and pixel y downwards, so y is flipped. In the 100 by 100 plot the
        // point (0.25, 0.7) lies 25 + 10 = 35 pixels right of and 30 + 10 = 40 pixels below the
        // control's corner.
        const auto& r = control().unclippedRect;
        return {r.x + static_cast<std::int32_t>(std::lround(control().plotWidth * x)) + 10,
                r.y + static_cast<std::int32_t>(std::lround((1 - y) * control().plotHeight)) + 10};
    }

    // A video object from 0 to 100 whose output's X (and, with group, Y and
    // Z) moves with time control.
    std::shared_ptr<Edit::Object> timedObject(std::int32_t layer = 0, bool group = false)
    {
        // Effect 0 of the placed object is the input and effect 1 its output. The movement goes on
        // the output, so the input's items have no time control unless a test adds it.
        auto object = place(ModelTest::kVideoInput, layer, 0, 100);
        for (const wchar_t* name : {L"X", L"Y", L"Z"}) {
            // Wrapping one side in a wstring compares the characters and not the pointers. Without
            // group the loop stops at Y, leaving X as the one timed item.
            if (name != std::wstring(L"X") && !group)
                break;
            number(*object->effects.at(1), name).setMovement(timeControl->prototype.get());
        }
        return object;
    }
    static Effect::EffectItemNumber& number(Effect::EffectBase& effect, const std::wstring& name)
    {
        // Returns the first number item with this name and skips items of other types. It throws
        // when there is none, so a wrong name fails the test at once and callers get a reference
        // without a null check.
        for (Effect::EffectItem* item : effect.items)
            if (auto* n = dynamic_cast<Effect::EffectItemNumber*>(item); n && n->name == name)
                return *n;
        throw std::runtime_error("no such item");
    }
    Effect::EffectItemNumber& outputX(const Edit::Object& object) { return number(*object.effects.at(1), L"X"); }
    void focus(const std::shared_ptr<Edit::Object>& object)
    {
        // The scene's focus is set before the event fires, so a listener that asks the scene for
        // its focus finds the new object.
        scene().setFocusObject(object);
        hub.fire<Event::EventService::FocusObject>(object);
    }
    std::size_t undoGroups() { return scene().undoHistory.groups.size(); }

    // A drag through the mouse dispatcher, from one curve point by a pixel
    // offset; shift is held throughout.
    void drag(double x, double y, std::int32_t dx, std::int32_t dy, bool shift = false)
    {
        const auto [px, py] = pixel(x, y);
        const std::uintptr_t flags = shift ? std::uintptr_t{Platform::MainWindow::kFlagShift} : 0u;
        // The move without a button comes first, so the control already knows which point or
        // handle is under the cursor when the press arrives. The drag itself is one move by the
        // whole offset.
        dispatch.send(Platform::MainWindow::Message::kMouseMove, flags, ControlTest::MouseDispatch::point(px, py));
        dispatch.send(Platform::MainWindow::Message::kLButtonDown, Platform::MainWindow::kFlagLButton | flags,
                      ControlTest::MouseDispatch::point(px, py));
        dispatch.send(Platform::MainWindow::Message::kMouseMove, Platform::MainWindow::kFlagLButton | flags,
                      ControlTest::MouseDispatch::point(px + dx, py + dy));
        // The release is sent at the position of the last move and without the left button flag,
        // so it ends the drag without moving anything further.
        dispatch.send(Platform::MainWindow::Message::kLButtonUp, flags,
                      ControlTest::MouseDispatch::point(px + dx, py + dy));
    }

    // Records every message box and answers with answer.
    struct BoxRecorder {
        BoxRecorder()
        {
            // The sink keeps a pointer to this recorder, so the recorder must stay at one address.
            // The fixture holds it through a unique_ptr. The answer is read on each call, which
            // lets a test change it between boxes.
            Platform::MessageBox::setSink([this](const Platform::MessageBox::Request& request) {
                texts.push_back(request.text);
                return answer;
            });
        }
        // Puts back the sink for unexpected boxes, so the pointer to this recorder is not left
        // behind after the test.
        ~BoxRecorder() { MainLoopTest::installUnexpectedBoxSink(); }
        std::vector<std::string> texts;
        int answer = Platform::MessageBox::kAnswerCancel;
    };

    // Points into the registry and owns nothing. The prototype handed to setMovement comes from
    // the same entry.
    const Effect::MovementDefine* timeControl = nullptr;
    std::unique_ptr<Component::EffectTimeSettingComponent> pane;
    std::unique_ptr<BoxRecorder> boxes;
};

TEST_F(TimeCurveWindow, FollowsTheFocusToTheOutputsFirstTimeControlledItem)
{
    auto object = timedObject();
    focus(object);
    // Compares addresses, since the control edits the object's own item and not a copy of its
    // curve.
    EXPECT_EQ(control().item, &outputX(*object));
    EXPECT_EQ(control().effect, object->effects.at(1));
    // X is a member of the linked position group: the title names all three.
    EXPECT_EQ(pane->header.title, L"テスト映像 [X,Y,Z] 直線移動(時間制御)");
    EXPECT_EQ(pane->header.titleColour, Window::StyleBrushList::Text);
    // The static current() gives the live window, which lets other code reach it without holding a
    // pointer.
    EXPECT_EQ(Component::EffectTimeSettingComponent::current(), pane.get());

    // An object whose looked-at effect has no time control: no target.
    auto plain = place(ModelTest::kVideoInput, 1, 0, 50);
    focus(plain);
    EXPECT_FALSE(control().hasTarget());
    EXPECT_EQ(pane->header.title, L"時間制御");
    EXPECT_EQ(pane->header.titleColour, Window::StyleBrushList::TextDisable);

    // Hidden, a focus change clears the target; shown again, none returns
    // until the focus changes.
    focus(object);
    ASSERT_TRUE(control().hasTarget());
    // Hiding is set directly in the layout, so nothing reacts to it by itself. The following focus
    // change is what makes the window drop its target, and unhiding brings nothing back.
    pane->layout.hide = 1;
    focus(plain);
    EXPECT_FALSE(control().hasTarget());
    pane->layout.hide = 0;
    EXPECT_FALSE(control().hasTarget());
    focus(object);
    EXPECT_TRUE(control().hasTarget());
}

TEST_F(TimeCurveWindow, ANumberControlPointsItAtAnItemAndShowsTheHiddenWindow)
{
    auto object = timedObject();
    pane->layout.hide = 1;
    Effect::EffectItemNumber& inputX = number(*object->effects.at(0), L"X");
    // The item gets time control before it is handed over. It belongs to the input effect, which
    // shows that setTarget can select an item other than the output's one chosen on focus.
    inputX.setMovement(timeControl->prototype.get());
    pane->setTarget(object, &inputX);
    EXPECT_EQ(control().item, &inputX);
    EXPECT_EQ(control().effect, object->effects.at(0));
    EXPECT_FALSE(pane->isHidden());
    // An item no effect of the object holds changes nothing.
    auto other = timedObject(1);
    // The item belongs to the other object, so the lookup among this object's effects fails and
    // the earlier target stays.
    pane->setTarget(object, &outputX(*other));
    EXPECT_EQ(control().item, &inputX);
}

TEST_F(TimeCurveWindow, FrameCursorRatioInsideTheObjectAndMinusOneOutside)
{
    auto object = timedObject();
    object->end = 80;
    object->start = 20;
    focus(object);
    struct Case {
        std::int32_t frame;
        float ratio;
    };
    // The ratio is the frame's distance from the start over the object's length. With 20 to 80 the
    // length is 60, so frame 50 gives 30 / 60 = 0.5 and the end frame still counts as inside with
    // 1.0.
    for (const Case c : {Case{20, 0.0f}, Case{50, 0.5f}, Case{80, 1.0f}, Case{81, -1.0f}, Case{19, -1.0f}}) {
        control().updateFrameCursor(c.frame);
        EXPECT_FLOAT_EQ(control().frameCursorRatio, c.ratio) << c.frame;
    }
    // A one-frame object: the length counts as 1.
    object->end = 20;
    // With start and end both 20 the length would be 0. Counting it as 1 avoids the division by
    // zero and gives 0 / 1 = 0.
    control().updateFrameCursor(20);
    EXPECT_FLOAT_EQ(control().frameCursorRatio, 0.0f);
}

TEST_F(TimeCurveWindow, AddingAPointShiftsATakenXSortsAndIsOneUndoStep)
{
    auto object = timedObject();
    focus(object);
    Effect::EffectItemNumber& x = outputX(*object);
    const std::size_t groups = undoGroups();
    control().addControlPoint(0.5, 0.3);
    // One new point between the two corners leaves the short form: 3 points of 4 values each.
    // Values 4 to 7 are the new point.
    ASSERT_EQ(x.timeCurve.size(), 12u);
    EXPECT_EQ(undoGroups(), groups + 1);
    EXPECT_DOUBLE_EQ(x.timeCurve[4], 0.5);
    EXPECT_DOUBLE_EQ(x.timeCurve[6], 1.0 / 5); // 1 / (2 points + 3)
    EXPECT_DOUBLE_EQ(x.timeCurve[7], 0.0);

    control().addControlPoint(0.5, 0.9); // taken: one step up
    control().addControlPoint(0.0, 2.0); // x held to 1e-7, y to 1
    control().addControlPoint(0.25, -1);
    ASSERT_EQ(control().points.size(), 6u);
    std::vector<double> xs;
    for (const Anchor& p : control().points)
        xs.push_back(p.x);
    // Points stay strictly ascending in x although they were added out of order. The second 0.5
    // moves up by 1e-7, and the point asked for at 0.0 lands just right of the first corner, which
    // keeps its place at the front.
    EXPECT_THAT(xs, ElementsAre(0.0, 1e-7, 0.25, 0.5, 0.5 + 1e-7, 1.0));
    EXPECT_DOUBLE_EQ(control().points[1].y, 1.0);
    EXPECT_DOUBLE_EQ(control().points[2].y, 0.0);
    // This is the second point asked for at 0.5. It was added when the curve had 3 points, so its
    // handle is 1 / (3 + 3).
    EXPECT_DOUBLE_EQ(control().points[4].dx, 1.0 / 6);
    EXPECT_EQ(x.timeCurve, control().getControlPoints());

    // Near the end the shift runs downwards instead.
    control().addControlPoint(1.0, 0.5);
    control().addControlPoint(1.0, 0.5);
    // Both points were asked for at 1.0. The first is held at 1 - 1e-7. The second finds this
    // taken and has no room above, so it steps down to 1 - 2e-7 and sorts before the first.
    EXPECT_DOUBLE_EQ(control().points[5].x, 1.0 - 2e-7);
    EXPECT_DOUBLE_EQ(control().points[6].x, 1.0 - 1e-7);

    undo.undo();
    EXPECT_EQ(control().points.size(), 7u); // the undo's scope reloaded the points
    // Eight points less the one undone leave 7, at 4 values each. The item and the control are
    // checked separately because the undo restores the item and the control has to reload from it.
    EXPECT_EQ(x.timeCurve.size(), 28u);
}

TEST_F(TimeCurveWindow, MenuOffersRemovalOnlyOnAnInnerPointAndRemovesIt)
{
    auto object = timedObject();
    focus(object);
    control().applyPreset({0, 0, 0.1, 0.1, 0.5, 0.5, 0.1, 0, 1, 1, 0.1, 0.1});
    struct Case {
        double x, y;
        bool enabled;
    };
    for (const Case c : {Case{0, 0, false}, Case{0.5, 0.5, true}, Case{1, 1, false}, Case{0.3, 0.8, false}}) {
        const auto [px, py] = pixel(c.x, c.y);
        // The hit test takes positions relative to the control, so the corner is subtracted from
        // the window pixels. It must run before createMenu, which enables the removal entry
        // according to what was hit.
        control().hitTest(px - control().unclippedRect.x, py - control().unclippedRect.y);
        Window::PopupMenu menu;
        control().createMenu(menu, 0.2, 0.2);
        const auto items = menu.getItems();
        ASSERT_GE(items.size(), 6u);
        EXPECT_EQ(items[1].text, L"制御点を削除");
        EXPECT_EQ(items[1].enabled, c.enabled) << c.x;
        EXPECT_EQ(items[6].text, L"中間点の位置を表示"); // the window's entries follow
    }
    const std::size_t groups = undoGroups();
    // Indexes 0 and 2 are the end points of this three-point curve. Removing them is refused, and
    // the unchanged group count shows that a refusal leaves no empty undo step.
    control().removeControlPoint(0);
    control().removeControlPoint(2);
    EXPECT_EQ(undoGroups(), groups);
    control().removeControlPoint(1);
    EXPECT_EQ(undoGroups(), groups + 1);
    // What remains are the two corners with handles of (0.1, 0.1). These lie on the diagonal, so
    // the curve is stored as an empty list.
    EXPECT_TRUE(outputX(*object).timeCurve.empty()); // back to the diagonal
}

TEST_F(TimeCurveWindow, HitTestKeepsTwelvePixelsAndPrefersHandlesAndEarlierPoints)
{
    auto object = timedObject();
    focus(object);
    // Hovers a curve point plus an optional pixel offset and returns what was hit and the index of
    // its point. The offset tests the reach without depending on how curve values round to pixels.
    auto hover = [this](double x, double y, std::int32_t ox = 0, std::int32_t oy = 0) {
        const auto [px, py] = pixel(x, y);
        control().hitTest(px - control().unclippedRect.x + ox, py - control().unclippedRect.y + oy);
        return std::pair{control().hoverKind, control().hoverIndex};
    };
    using P = std::pair<std::int32_t, std::int32_t>;
    // Handles of length 0 end on their point: the handle wins; the inner
    // points 1e-7 apart share a pixel: the earlier one wins.
    control().setControlPoints({0, 0, 0, 0, 0.5, 0.5, 0.2, 0.2, 0.5000001, 0.5, 0.1, 0, 1, 1, 0.25, 0.25});
    EXPECT_EQ(hover(0, 0), (P{Control::OutHandle, 0}));
    // The second inner point's handles end at 0.6 and 0.4, 10 pixels away and thus in reach, but
    // they lose to the point right under the cursor. The preference for handles and earlier points
    // decides between equal distances.
    EXPECT_EQ(hover(0.5, 0.5), (P{Control::InnerPoint, 1}));
    EXPECT_EQ(hover(0.7, 0.7), (P{Control::OutHandle, 1}));
    // An inner point stores one handle vector. The out handle adds it, 0.5 + 0.2 = 0.7, and the in
    // handle subtracts it, 0.5 - 0.2 = 0.3.
    EXPECT_EQ(hover(0.3, 0.3), (P{Control::InHandle, 1}));
    EXPECT_EQ(hover(1, 1), (P{Control::EndPoint, 3}));
    EXPECT_EQ(hover(1, 1, -11, 0), (P{Control::EndPoint, 3})); // 11 pixels away
    EXPECT_EQ(hover(0.9, 0.2), (P{Control::None, -1}));
    // The reach is less than 12 pixels: 11 still hits the end point and 12 does not.
    EXPECT_EQ(hover(1, 1, -12, 0), (P{Control::None, -1}));
    // Without a target nothing hovers.
    control().clearTarget();
    EXPECT_EQ(hover(0.5, 0.5), (P{Control::None, -1}));
}

TEST_F(TimeCurveWindow, DragsKeepEndPointsOnTheirEdgesAndInnerPointsBetweenTheirNeighbours)
{
    auto object = timedObject();
    focus(object);
    Effect::EffectItemNumber& x = outputX(*object);
    const std::vector<double> start = {0, 0, 0.1, 0.1, 0.5, 0.5, 0.1, 0, 1, 1, 0.1, 0.1};
    // fromX and fromY name the spot that is grabbed, and dx and dy are pixels with y downwards.
    // The index is that of the point to check, which for a handle is its owner. An empty start
    // means the common curve above.
    struct Case {
        const char* name;
        double fromX, fromY;
        std::int32_t dx, dy;
        bool shift;
        std::size_t index;
        Anchor expected;
        std::vector<double> start = {};
    };
    // An inner point near the right edge.
    const std::vector<double> near = {0, 0, 0.1, 0.1, 0.8, 0.5, 0.1, 0, 1, 1, 0.1, 0.1};
    // Upward drags raise y, so -20 pixels add 0.2. Shift on a handle works on the handle's vector,
    // not on the mouse offset: (0.1, 0) dragged by (10, -30) becomes (0.2, 0.3), and keeping the
    // larger part gives (0, 0.3). The in handle moves to (0.3, 0.3), which is 0.2 left of and
    // below its point, so the shared vector is (0.2, 0.2). In the last case the left edge is 0.8
    // away and allows dx 0.3, while dy 0.6 is cut to the 0.5 up to the edge.
    const Case cases[] = {
        {"end point: only y", 0, 0, 30, -20, false, 0, {0, 0.2, 0.1, 0.1}},
        {"end point held to 1", 1, 1, -30, -50, false, 2, {1, 1, 0.1, 0.1}},
        {"inner point", 0.5, 0.5, 10, -20, false, 1, {0.6, 0.7, 0.1, 0}},
        {"inner point past its neighbour", 0.5, 0.5, 80, 0, false, 1, {1 - 1e-7, 0.5, 0.1, 0}},
        {"shift keeps the larger offset", 0.5, 0.5, 10, -20, true, 1, {0.5, 0.7, 0.1, 0}},
        {"shift: a tie keeps mx", 0.5, 0.5, 15, -15, true, 1, {0.65, 0.5, 0.1, 0}},
        {"first point's out handle up", 0.1, 0.1, 0, -150, false, 0, {0, 0, 0.1, 1}},
        {"out handle with shift", 0.6, 0.5, 10, -30, true, 1, {0.5, 0.5, 0, 0.3}},
        {"in handle mirrors", 0.4, 0.5, -10, 20, false, 1, {0.5, 0.5, 0.2, 0.2}},
        {"inner handle cut at the farther edge", 0.9, 0.5, 20, -60, false, 1, {0.8, 0.5, 0.3, 0.5}, near},
    };
    for (const Case& c : cases) {
        control().applyPreset(c.start.empty() ? start : c.start);
        // A ratio of -1 takes the frame cursor out of play, so an inner point cannot snap to it
        // and spoil the expected position.
        control().frameCursorRatio = -1.0f;
        // Counted after applyPreset, which may add a step of its own, so the difference below
        // belongs to the drag.
        const std::size_t groups = undoGroups();
        drag(c.fromX, c.fromY, c.dx, c.dy, c.shift);
        const Anchor& p = control().points.at(c.index);
        EXPECT_NEAR(p.x, c.expected.x, 1e-9) << c.name;
        EXPECT_NEAR(p.y, c.expected.y, 1e-9) << c.name;
        EXPECT_NEAR(p.dx, c.expected.dx, 1e-9) << c.name;
        EXPECT_NEAR(p.dy, c.expected.dy, 1e-9) << c.name;
        EXPECT_EQ(x.timeCurve, control().getControlPoints()) << c.name;
        EXPECT_EQ(undoGroups(), groups + 1) << c.name;
        EXPECT_EQ(control().dragKind, Control::None) << c.name;
    }
}

TEST_F(TimeCurveWindow, AnInnerPointSnapsToTheFrameCursorAndToSectionsWhenShown)
{
    auto object = timedObject();
    // The offset of 30 puts a section boundary at 0.3 of the object's 100 frames, and the frame
    // cursor goes to 0.6. The two are far enough apart for a point to be clear of both.
    object->sectionOffsets = {30};
    focus(object);
    const std::vector<double> start = {0, 0, 0.1, 0.1, 0.5, 0.5, 0.1, 0, 1, 1, 0.1, 0.1};
    control().applyPreset(start);
    control().updateFrameCursor(60);
    drag(0.5, 0.5, 5, 0); // 0.55: 5 pixels from the cursor
    // The cursor's ratio is a float.
    EXPECT_DOUBLE_EQ(control().points[1].x, 0.6f);
    control().applyPreset(start);
    // 0.5 less 18 pixels is 0.32. The boundary is 2 pixels away, yet the point stays at 0.32
    // because boundaries attract points only while the section time option is on.
    drag(0.5, 0.5, -18, 0); // 0.32: near the boundary, not shown
    EXPECT_DOUBLE_EQ(control().points[1].x, 0.32);
    pane->displaySectionTime = 1;
    control().applyPreset(start);
    drag(0.5, 0.5, -18, 0);
    // The same drag with the option on now ends exactly on the boundary, not merely near it.
    EXPECT_DOUBLE_EQ(control().points[1].x, 0.3);
    control().applyPreset(start);
    drag(0.5, 0.5, -5, 0); // 15 pixels from both: no snap
    EXPECT_DOUBLE_EQ(control().points[1].x, 0.45);
}

TEST_F(TimeCurveWindow, AKeyReleaseEndsTheDragAndUndoReloadsThePoints)
{
    auto object = timedObject();
    focus(object);
    Effect::EffectItemNumber& x = outputX(*object);
    const std::size_t groups = undoGroups();
    const auto [px, py] = pixel(0.25, 0.25); // the first point's out handle
    dispatch.move(px, py);
    dispatch.press(px, py);
    // Two moves are sent within one press. The handle follows the cursor to 20 pixels above its
    // start, so dy grows from 0.25 to 0.45, and both moves must end up in the same undo step.
    dispatch.send(Platform::MainWindow::Message::kMouseMove, Platform::MainWindow::kFlagLButton,
                  ControlTest::MouseDispatch::point(px, py - 10));
    dispatch.send(Platform::MainWindow::Message::kMouseMove, Platform::MainWindow::kFlagLButton,
                  ControlTest::MouseDispatch::point(px, py - 20));
    EXPECT_EQ(x.timeCurve, (std::vector<double>{0.25, 0.45, 0.25, 0.25}));
    // The key release finishes the drag while the mouse button is still down. The button's own
    // release comes later and must find no drag left, or it would add a second undo group.
    control().procKeyRelease();
    EXPECT_EQ(control().dragKind, Control::None);
    EXPECT_EQ(undoGroups(), groups + 1);
    dispatch.release(px, py - 20);
    EXPECT_EQ(undoGroups(), groups + 1);
    undo.undo();
    EXPECT_TRUE(x.timeCurve.empty());
    // Checks the control after the item: the undo restores the stored curve, and the control has
    // to follow by reloading its points.
    EXPECT_EQ(control().getControlPoints(), std::vector<double>{});
}

TEST_F(TimeCurveWindow, ATinyPlotStartsNoDragAndItsMenuAddsNoNaN)
{
    auto object = timedObject();
    focus(object);
    // A width of 20 is used up by the two margins of 10, which leaves a plot width of 0. Turning
    // pixels into curve values would then divide by zero.
    layout(*pane, 20, pane->headerHeight + 100);
    ASSERT_EQ(control().plotWidth, 0);
    Effect::EffectItemNumber& x = outputX(*object);
    const std::size_t groups = undoGroups();
    drag(0, 0, 0, -30);
    EXPECT_TRUE(x.timeCurve.empty());
    EXPECT_EQ(undoGroups(), groups);
    EXPECT_EQ(control().dragKind, Control::None);

    TestSupport::MenuChooser chooser(std::wstring(L"制御点を追加"));
    const auto& r = control().unclippedRect;
    control().procContextMenu(15, 40);
    ASSERT_EQ(chooser.shown, 1);
    ASSERT_EQ(x.timeCurve.size(), 12u);
    // A NaN x would compare false with every neighbour and break the sorting of the points, so
    // each stored value must be finite. The x must also respect the 1e-7 distance from both ends.
    for (const double value : x.timeCurve)
        EXPECT_TRUE(std::isfinite(value));
    EXPECT_GE(x.timeCurve[4], 1e-7);
    EXPECT_LE(x.timeCurve[4], 1 - 1e-7);
    (void)r;
}

TEST_F(TimeCurveWindow, ALinkedGroupStoresEveryMemberAndCopyPasteRoundTrips)
{
    auto object = timedObject(0, true);
    focus(object);
    Effect::EffectBase& output = *object->effects.at(1);
    control().addControlPoint(0.4, 0.7);
    const std::vector<double> curve = control().getControlPoints();
    // The curve was added through X alone, so finding it in Y and Z shows that a linked group is
    // written as a whole.
    for (const wchar_t* name : {L"X", L"Y", L"Z"})
        EXPECT_EQ(number(output, name).timeCurve, curve) << System::toUtf8String(name);
    control().copyPoints();
    // A different curve replaces the copied one first. Otherwise the paste would have nothing to
    // change and could not be told from a paste that did nothing.
    control().applyPreset({0.1, 0.2, 0.3, 0.4});
    EXPECT_EQ(number(output, L"Z").timeCurve, (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
    control().pastePoints();
    EXPECT_EQ(number(output, L"Y").timeCurve, curve);
    EXPECT_EQ(control().getControlPoints(), curve);
    // Unlinked, only the target changes.
    number(output, L"X").group->linked = false;
    // The buffer is emptied by hand, which makes the paste write an empty list. Y keeps the old
    // curve, so X and Y now differ although they belong to the same group.
    control().copyBuffer.clear();
    control().pastePoints(); // an empty buffer: the straight diagonal
    EXPECT_TRUE(number(output, L"X").timeCurve.empty());
    EXPECT_EQ(number(output, L"Y").timeCurve, curve);
}

TEST_F(TimeCurveWindow, TargetMenuListsALinkedGroupOnceAndChoosesAnEntry)
{
    auto object = timedObject(0, true);
    Effect::EffectItemNumber& inputX = number(*object->effects.at(0), L"X");
    inputX.setMovement(timeControl->prototype.get());
    focus(object);
    // Both effects have a timed item, and the input comes first in the effect list. The focus
    // still picks the output's item.
    ASSERT_EQ(control().item, &outputX(*object));
    {
        TestSupport::MenuChooser chooser(std::wstring(L"テスト映像 [X]"));
        pane->showTargetMenu();
        ASSERT_EQ(chooser.shown, 1);
        // Three timed items of the output share one entry because they are linked. With the
        // input's X that makes two entries, in the order of the effects.
        ASSERT_EQ(chooser.lastItems.size(), 2u);
        EXPECT_EQ(chooser.lastItems[0].text, L"テスト映像 [X]");
        EXPECT_FALSE(chooser.lastItems[0].checked);
        EXPECT_EQ(chooser.lastItems[1].text, L"テスト映像 [X,Y,Z]");
        EXPECT_TRUE(chooser.lastItems[1].checked);
    }
    // The chooser picked the entry that was not checked, so the target moves from the output to
    // the input.
    EXPECT_EQ(control().item, &inputX);
    EXPECT_EQ(pane->header.title, L"テスト映像 [X] 直線移動(時間制御)");
    // The entry text of a group starts at the item and wraps round.
    EXPECT_EQ(Component::EffectTimeSettingComponent::getEntryText(*object, *object->effects.at(1),
                                                                  number(*object->effects.at(1), L"Y")),
              L"テスト映像 [Y,Z,X]");
}

TEST_F(TimeCurveWindow, NoticesShowForThreeSecondsWhenThereIsNothingToChoose)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> open;
        std::wstring text;
    };
    // The order of the cases matters. The first needs a scene without a focus, and the third uses
    // the object that the second one focused, which leaves the window without a target.
    const Case cases[] = {
        {"no focus", [] {}, [this] { pane->showTargetMenu(); },
         L"設定対象のオブジェクトをフォーカスすると表示されます"},
        {"no timed item", [this] { focus(place(ModelTest::kVideoInput, 2, 0, 9)); }, [this] { pane->showTargetMenu(); },
         L"時間制御の設定対象の項目がありません"},
        {"no target", [] {}, [this] { pane->showPresetMenu(); }, L"時間制御の設定対象を選択すると表示されます"},
    };
    for (const Case& c : cases) {
        c.prepare();
        // Hides the tip of the previous case, so that each notice starts from a hidden tip.
        Window::ToolTips::hide();
        // Would dismiss a menu if one opened. It is here for its counter, which must stay at 0
        // because the notice replaces the menu.
        TestSupport::MenuChooser chooser([](Platform::MenuHandle) { return 0u; });
        c.open();
        EXPECT_EQ(chooser.shown, 0) << c.name;
        EXPECT_EQ(Window::ToolTips::current().text, c.text) << c.name;
        EXPECT_EQ(Window::ToolTips::current().timeout, 3000) << c.name;
    }
}

TEST_F(TimeCurveWindow, ScopeRefreshesLeaveOtherObjectsAndDropADeletedTarget)
{
    auto object = timedObject();
    auto other = timedObject(1);
    focus(object);
    Effect::EffectItemNumber& x = outputX(*object);
    {
        // Another object's scope: the window keeps its points.
        x.timeCurve = {0.1, 0.2, 0.3, 0.4};
        Edit::UpdateSection scope(edit);
        scope.updateTimeSetting = true;
        scope.object = other;
    }
    // The item already holds the new values, so the empty list shows that the window ignored a
    // scope naming another object and kept its old points.
    EXPECT_EQ(control().getControlPoints(), std::vector<double>{});
    {
        // The same flag, now with the target's own object, makes the window read the curve again.
        Edit::UpdateSection scope(edit);
        scope.updateTimeSetting = true;
        scope.object = object;
    }
    EXPECT_EQ(control().getControlPoints(), (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
    // A movement without time control drops the target.
    x.setMovement(Effect::EffectService::defaultMovement());
    {
        // This scope names no object, so the refresh is not tied to one and the window checks its
        // target again. The item is still there, but its movement no longer has time control.
        Edit::UpdateSection scope(edit);
        scope.updateTimeSetting = true;
    }
    EXPECT_FALSE(control().hasTarget());
    EXPECT_EQ(pane->header.title, L"時間制御");

    // Deleting the target object clears the target.
    focus(other);
    ASSERT_TRUE(control().hasTarget());
    // Works on the focused object, which is why the focus was moved to the other one above. Its
    // layer index becomes -1, and the window must not go on editing a curve that belongs to no
    // timeline object.
    Edit::EditCommand::deleteObject();
    ASSERT_EQ(other->layerIndex, -1);
    EXPECT_FALSE(control().hasTarget());
}

TEST_F(TimeCurveWindow, OptionsDefaultAndToggleFromTheMenu)
{
    // These are the defaults of a missing ini section. The fixture's constructor erases the
    // section before it builds the window, so values toggled by other tests do not show up here.
    EXPECT_EQ(pane->displaySectionPosition, 0);
    EXPECT_EQ(pane->displaySectionTime, 0);
    EXPECT_EQ(pane->showWindowTargetMovement, 1);
    // Each turn opens the menu anew and picks one entry. The first two options start at 0 and the
    // last at 1, so toggling is seen in both directions.
    for (const wchar_t* text :
         {L"中間点の位置を表示", L"中間点の時間を表示", L"時間制御の設定対象へ変更した時にウィンドウを表示"}) {
        TestSupport::MenuChooser chooser{std::wstring(text)};
        pane->procContextMenu(5, 5);
    }
    EXPECT_EQ(pane->displaySectionPosition, 1);
    EXPECT_EQ(pane->displaySectionTime, 1);
    EXPECT_EQ(pane->showWindowTargetMovement, 0);
}

TEST_F(TimeCurveWindow, PaintsThePlotTheCurveInAnchorAndTheFrameCursor)
{
    // The test style leaves "Anchor" and "FrameCursor" at the shipped colours.
    const std::string anchor = "#ff8000";
    const std::string cursor = "#ff5050";
    // Picks out the drawn lines of width 1 in the anchor colour, which leaves out the centre lines
    // and the cursor. Comparing rfind at position 0 tests whether the call starts with "line ".
    auto curveLines = [&] {
        std::vector<std::string> lines;
        for (const std::string& call : recorder.drawing())
            if (call.rfind("line ", 0) == 0 && call.find(" w1 " + anchor) != std::string::npos)
                lines.push_back(call);
        return lines;
    };
    // Drops what was drawn before, so the checks see one paint of a window without a target.
    recorder.calls.clear();
    pane->procPaint();
    EXPECT_THAT(recorder.drawing(), ::testing::Contains(::testing::HasSubstr("text '時間制御'")));
    EXPECT_THAT(recorder.drawing(), ::testing::Contains(::testing::EndsWith("TextDisable clip")));
    EXPECT_TRUE(curveLines().empty());

    auto object = timedObject();
    focus(object);
    // Frame 50 of 100 puts the cursor at 10 + 50 + 0.5 = 60.5, the same x as the vertical centre
    // line. They are told apart by colour and by length: the cursor also crosses the margins, from
    // 0.5 to 120.5.
    control().updateFrameCursor(50);
    recorder.calls.clear();
    pane->procPaint();
    const std::int32_t top = control().unclippedRect.y;
    // The plot, its frame and the dashed centre lines.
    EXPECT_THAT(recorder.drawing(),
                ::testing::IsSupersetOf({fmt::format("fill 10 {} 111 {} Grouping", top + 10, top + 111),
                                         fmt::format("line 10.5 {} 110.5 {} w1 Border styled", top + 60.5, top + 60.5),
                                         fmt::format("line 60.5 {} 60.5 {} w1 Border styled", top + 10.5, top + 110.5),
                                         fmt::format("line 60.5 {} 60.5 {} w1 {}", top + 0.5, top + 120.5, cursor)}));
    // W / 3 = 33 segments along the diagonal: x + y stays the same.
    const std::vector<std::string> lines = curveLines();
    ASSERT_EQ(lines.size(), 33u);
    for (const std::string& line : lines) {
        float x1, y1, x2, y2;
        ASSERT_EQ(std::sscanf(line.c_str(), "line %f %f %f %f", &x1, &y1, &x2, &y2), 4) << line;
        // A sample at t lies at x = 10 + 100t and y = top + 10 + 100(1 - t), so t cancels and the
        // sum is top + 120. The small tolerance is for the float coordinates in the recorded text.
        EXPECT_NEAR(x1 + y1, top + 120.0f, 1e-3f) << line;
        EXPECT_NEAR(x2 + y2, top + 120.0f, 1e-3f) << line;
    }
    // Two filled points.
    const std::vector<std::string> drawn = recorder.drawing();
    EXPECT_EQ(std::count_if(drawn.begin(), drawn.end(),
                            [&](const std::string& call) {
                                return call.rfind("path ", 0) == 0 && call.find(anchor) != std::string::npos;
                            }),
              2);

    // A plot narrower than 3 pixels draws no curve.
    resize(2, 100);
    // Without clearing, the 33 lines of the previous paint would still be counted. A plot width of
    // 2 gives 2 / 3 = 0 segments.
    recorder.calls.clear();
    pane->procPaint();
    EXPECT_TRUE(curveLines().empty());
}

// ---- presets ----

class TimeCurvePresets : public TimeCurveWindow {
protected:
    // Gives the path of a preset's file. The variable is expanded in place in the wide string, and
    // the result is converted to UTF-8 for the file system.
    std::filesystem::path presetPath(const std::wstring& name)
    {
        std::wstring path = L"%Default%/" + name + L".params";
        System::FileName::expandVariable(path);
        return std::filesystem::path(System::toUtf8String(path));
    }
    static std::string read(const std::filesystem::path& path)
    {
        // Binary mode keeps the line ends as they are in the file, so the tests can check for
        // "\r\n". A file that cannot be opened reads as an empty string.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Answers the name question with the entries of answers in turn (an
    // empty name cancels), recording the values it was asked with.
    void answer(std::vector<std::pair<std::wstring, std::wstring>> answers)
    {
        // The lambda owns a copy of the answers and counts through them, so it stays valid after
        // this function returns. Another call to answer installs a new question that starts from
        // the first entry.
        Component::EffectTimeSettingComponent::setPresetNameQuestion(
            [this, answers, index = std::size_t{0}](std::wstring& name, std::wstring& label,
                                                    const std::vector<std::wstring>&) mutable {
                // Recorded before the answer is written into name and label, so this is what the
                // dialog was opened with. A question that ends in a cancel is recorded too.
                asked.emplace_back(name, label);
                // Running out of answers counts as a cancel. A caller that asks again after a
                // refusal therefore comes to an end instead of looping.
                if (index >= answers.size() || answers[index].first.empty())
                    return false;
                name = answers[index].first;
                label = answers[index].second;
                ++index;
                return true;
            });
    }
    std::vector<std::pair<std::wstring, std::wstring>> asked;
};

TEST_F(TimeCurvePresets, SaveWritesOneParamsLineAndReloadsWithTheLabel)
{
    auto object = timedObject();
    focus(object);
    control().applyPreset({0.25, 0.5, 0, 0});
    // Files left by an earlier run would raise the question about overwriting, so they go first.
    // Removing a file that does not exist is not an error.
    std::filesystem::remove(presetPath(L"ease"));
    std::filesystem::remove(presetPath(L"flat"));
    answer({{L"ease", L"自作"}});
    pane->createPreset();
    // The four-value form is written as it is, separated by commas. The label is not in this file,
    // so finding it through the registry below shows that it is stored apart and read back.
    EXPECT_EQ(read(presetPath(L"ease")), "params=0.25,0.5,0,0\r\n");
    Effect::MovementParamsDefine* saved = registry.registry.getMovementParamsManager().find(L"ease");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->label, L"自作");
    EXPECT_EQ(saved->params, (std::vector<double>{0.25, 0.5, 0, 0}));

    // The empty list; the new preset is offered in its label's folder.
    control().applyPreset({});
    answer({{L"flat", L""}});
    pane->createPreset();
    EXPECT_EQ(read(presetPath(L"flat")), "params=\r\n");
    // Saving the second preset reloads the list, and the label given to the first one must survive
    // that.
    EXPECT_EQ(registry.registry.getMovementParamsManager().find(L"ease")->label, L"自作");
    // Moves the curve away from the saved preset, so that choosing "ease" from the menu makes a
    // visible change.
    control().applyPreset({0.1, 0.1, 0.1, 0.9});
    {
        TestSupport::MenuChooser chooser(std::wstring(L"ease"));
        pane->showPresetMenu();
        ASSERT_EQ(chooser.shown, 1);
        const auto folder = std::find_if(chooser.lastItems.begin(), chooser.lastItems.end(),
                                         [](const auto& item) { return item.text == L"自作"; });
        ASSERT_NE(folder, chooser.lastItems.end());
        EXPECT_NE(folder->subMenu, nullptr);
        EXPECT_EQ(chooser.lastItems.back().text, L"現在の設定でプリセットを作成");
    }
    EXPECT_EQ(outputX(*object).timeCurve, (std::vector<double>{0.25, 0.5, 0, 0}));
    std::filesystem::remove(presetPath(L"ease"));
    std::filesystem::remove(presetPath(L"flat"));
}

TEST_F(TimeCurvePresets, AnExistingNameAsksAndNoReturnsToTheDialogWithTheValues)
{
    auto object = timedObject();
    focus(object);
    std::filesystem::remove(presetPath(L"dup"));
    std::filesystem::remove(presetPath(L"dup2"));
    // The curve is still the default diagonal, so this first save writes an empty list. That
    // content later proves that the file was not overwritten.
    answer({{L"dup", L""}});
    pane->createPreset();
    control().applyPreset({0.3, 0.3, 0.2, 0.1});
    // Forgets the question of the first save, so the count below covers the second call alone.
    asked.clear();
    boxes->answer = Platform::MessageBox::kAnswerCancel;
    // The first answer repeats the taken name and the box refuses it. The question then comes
    // again and gets a free name, which needs no box.
    answer({{L"dup", L"棚"}, {L"dup2", L"棚"}});
    pane->createPreset();
    EXPECT_THAT(boxes->texts, ElementsAre("同名のプリセットが存在しています\n上書きしますか？"));
    ASSERT_EQ(asked.size(), 2u);
    // The second question opens with the name and label just entered, so refusing to overwrite
    // does not cost the user the input.
    EXPECT_EQ(asked[1], (std::pair<std::wstring, std::wstring>{L"dup", L"棚"}));
    // The old file still holds the empty list, and the new values went to the second name.
    EXPECT_EQ(read(presetPath(L"dup")), "params=\r\n");
    EXPECT_EQ(read(presetPath(L"dup2")), "params=0.3,0.3,0.2,0.1\r\n");
    std::filesystem::remove(presetPath(L"dup"));
    std::filesystem::remove(presetPath(L"dup2"));
}

TEST_F(TimeCurvePresets, AFailedWriteShowsTheErrorAndStillReloads)
{
    auto object = timedObject();
    focus(object);
    // A folder where the file should go: it cannot be opened for writing.
    std::filesystem::create_directories(presetPath(L"blocked"));
    answer({{L"blocked", L""}});
    // OK lets the save go on past the first box, so that it reaches the write that has to fail.
    boxes->answer = Platform::MessageBox::kAnswerOk;
    pane->createPreset();
    // Something already exists under that path, so the question about overwriting comes first and
    // the error second.
    ASSERT_EQ(boxes->texts.size(), 2u);
    EXPECT_EQ(boxes->texts[1], "プリセットの保存に失敗しました");
    // The folder is still empty, so remove can delete it like a file and later runs start without
    // it.
    std::filesystem::remove(presetPath(L"blocked"));
}

} // namespace
} // namespace EffectTimeSettingTest
