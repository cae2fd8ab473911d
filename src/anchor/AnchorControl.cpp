#include "anchor/AnchorControl.h"

#include "component/SettingComponent.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "platform/Draw2D.h"
#include "resource/DrawingResource.h"
#include "system/Log.h"
#include "undo/UndoService.h"
#include "window/StyleBitmapList.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"
#include "window/WindowMouseService.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <unordered_set>

namespace Anchor {

namespace {

// Line widths of the drawing: normal items, and selected or hovered ones.
constexpr float kNormalWidth = 1.2f;
constexpr float kHighlightWidth = 2.2f;
// The dark outline under a shape is this much wider than the shape.
constexpr float kEdgeExtra = 0.6f;
// Shapes that ignore the given width use these.
constexpr float kFixedEdgeWidth = 2.8f;
constexpr float kFixedWidth = 2.2f;
// The dashed stroke of section anchors: the first shared stroke style.
constexpr std::size_t kSectionStrokeStyle = 0;

// Hands an event to its effect. A press or a drag step runs on the main
// thread inside a mouse or key event: an effect's failure (a table value it
// cannot read, say) is logged and the gesture goes on; it never unwinds into
// the event loop. A failed event counts as handled.
bool sendAnchorEvent(AnchorEvent& event)
{
    try {
        return event.effect->anchorEvent(event);
    } catch (const std::exception& failure) {
        System::Log::warn("Anchor::AnchorControl::sendAnchorEvent", "anchor event failed: %s", failure.what());
        return true;
    }
}

// Drawing in control pixels on a target whose origin is the control's.
class Painter {
public:
    Painter(Platform::DrawTarget& target, float originX, float originY)
        : target_(target), originX_(originX), originY_(originY)
    {
    }

    Platform::PointF at(const Float2& point) const { return {point[0] + originX_, point[1] + originY_}; }
    Platform::PointF at(float x, float y) const { return {x + originX_, y + originY_}; }

    void line(const Float2& from, const Float2& to, const Platform::Brush& brush, float width,
              const Platform::StrokeStyle* style)
    {
        target_.drawLine(at(from), at(to), brush, width, style);
    }
    void circle(const Float2& centre, float radius, const Platform::Brush& brush, float width,
                const Platform::StrokeStyle* style)
    {
        target_.drawGeometry(circlePath(centre, radius), brush, width, style);
    }
    void disc(const Float2& centre, float radius, const Platform::Brush& brush)
    {
        target_.fillGeometry(circlePath(centre, radius), brush);
    }
    void square(const Float2& centre, float half, const Platform::Brush& brush, float width,
                const Platform::StrokeStyle* style)
    {
        target_.drawRectangle(squareRect(centre, half), brush, width, style);
    }
    void fillSquare(const Float2& centre, float half, const Platform::Brush& brush)
    {
        target_.fillRectangle(squareRect(centre, half), brush);
    }
    void rectangle(const Float2& topLeft, const Float2& bottomRight, const Platform::Brush& brush, float width)
    {
        const Platform::PointF a = at(topLeft);
        const Platform::PointF b = at(bottomRight);
        target_.drawRectangle(Platform::RectF{a.x, a.y, b.x, b.y}, brush, width, nullptr);
    }
    void polygon(const std::vector<Float2>& points, const Platform::Brush& brush, float width,
                 const Platform::StrokeStyle* style)
    {
        if (points.empty())
            return;
        Platform::PathGeometry path;
        path.beginFigure(at(points[0]), false);
        for (std::size_t i = 1; i < points.size(); ++i)
            path.addLine(at(points[i]));
        path.endFigure(true);
        target_.drawGeometry(path, brush, width, style);
    }
    void bitmap(const Platform::Bitmap& image, const Float2& topLeft, const Float2& bottomRight)
    {
        const Platform::PointF a = at(topLeft);
        const Platform::PointF b = at(bottomRight);
        target_.drawBitmap(image, Platform::RectF{a.x, a.y, b.x, b.y}, 1.0f, Platform::Interpolation::Linear);
    }

private:
    Platform::RectF squareRect(const Float2& centre, float half) const
    {
        const Platform::PointF c = at(centre);
        return Platform::RectF{c.x - half, c.y - half, c.x + half, c.y + half};
    }
    Platform::PathGeometry circlePath(const Float2& centre, float radius) const
    {
        const Platform::PointF c = at(centre);
        Platform::PathGeometry path;
        path.beginFigure({c.x + radius, c.y});
        path.addArc(Platform::ArcSegment{{c.x - radius, c.y}, radius, radius, 0.0f, true, false});
        path.addArc(Platform::ArcSegment{{c.x + radius, c.y}, radius, radius, 0.0f, true, false});
        path.endFigure(true);
        return path;
    }

    Platform::DrawTarget& target_;
    float originX_;
    float originY_;
};

// What one paint draws is bounded by what the control can show. A mark
// reaches at most this far from its points (a point anchor's ring of radius
// 36 and its outline): one whose points all lie farther outside the control
// is not drawn, nor is such a segment of a line.
constexpr float kMarkReach = 40.0f;
// A paint draws at most this many marks of one kind (one type and look, of
// one effect) and this many segments of one line; beyond that they are
// thinned out (thinOut). A person sees no more of them: a thousand section
// anchors on a preview already cover one another.
constexpr std::size_t kMostMarksOfAKind = 512;
constexpr std::size_t kMostSegmentsOfALine = 8192;

// The control's rectangle in control pixels, grown by the marks' reach.
struct ViewBox {
    float left, top, right, bottom;

    // Whether a mark with points within [x0, x1] × [y0, y1] can show.
    bool reaches(float x0, float y0, float x1, float y1) const
    {
        return x1 >= left && x0 <= right && y1 >= top && y0 <= bottom;
    }
    bool reaches(const std::vector<Float2>& points) const
    {
        if (points.empty())
            return false;
        float x0 = points[0][0], y0 = points[0][1], x1 = x0, y1 = y0;
        for (const Float2& p : points) {
            x0 = std::min(x0, p[0]);
            y0 = std::min(y0, p[1]);
            x1 = std::max(x1, p[0]);
            y1 = std::max(y1, p[1]);
        }
        return reaches(x0, y0, x1, y1);
    }
    bool reaches(const Float2& a, const Float2& b) const
    {
        return reaches(std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1]));
    }
};

// The cell holding a point on a grid of cells of 2^shift pixels, as
// 16-bit column and row. The grid starts 4096 pixels before the control and
// spans 65536 pixels each way: a point beyond it (a line passing through
// from far away) counts at its edge.
std::uint32_t cellOf(const Float2& point, int shift)
{
    const auto along = [shift](float coordinate) {
        const float inside = coordinate >= -4096.0f ? std::min(coordinate, 61439.0f) : -4096.0f; // NaN too
        return static_cast<std::uint32_t>(std::floor(inside) + 4096.0f) >> shift;
    };
    return along(point[0]) << 16 | along(point[1]);
}

// A mark's cells as one key: exact for up to two points, else folded by
// splitmix64's finaliser (distinct cells give distinct keys but by a rare
// chance).
std::uint64_t cellsOf(const std::vector<Float2>& points, int shift)
{
    if (points.size() == 1)
        return cellOf(points[0], shift);
    if (points.size() == 2)
        return static_cast<std::uint64_t>(cellOf(points[0], shift)) << 32 | cellOf(points[1], shift);
    std::uint64_t key = points.size();
    for (const Float2& point : points) {
        std::uint64_t z = key + 0x9E3779B97F4A7C15ull + cellOf(point, shift);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        key = z ^ (z >> 31);
    }
    return key;
}

// Which of count marks to draw: every one when they are at most most. Else
// a mark whose points fall in the same cells of a grid as those of one
// before it is left out, the cells growing from a pixel (where the marks
// left out would change no more than the shading of edges) until at most
// most marks remain. keyOf(index, shift) gives a mark's cells on the grid
// of cells of 2^shift pixels.
template <typename KeyOf>
std::vector<bool> thinOut(std::size_t count, std::size_t most, const KeyOf& keyOf)
{
    std::vector<bool> drawn(count, true);
    if (count <= most)
        return drawn;
    std::unordered_set<std::uint64_t> seen;
    seen.reserve(most + 1);
    // On the last grid, one cell holds the whole control and its reach.
    for (int shift = 0;; ++shift) {
        seen.clear();
        bool few = true;
        for (std::size_t i = 0; i < count && few; ++i) {
            seen.insert(keyOf(i, shift));
            few = seen.size() <= most;
        }
        if (!few && shift < 16)
            continue;
        seen.clear();
        for (std::size_t i = 0; i < count; ++i)
            drawn[i] = seen.insert(keyOf(i, shift)).second;
        return drawn;
    }
}

// The control's rectangle of width × height pixels, grown by the marks'
// reach.
ViewBox viewOf(std::int32_t width, std::int32_t height)
{
    return {-kMarkReach, -kMarkReach, static_cast<float>(width) + kMarkReach, static_cast<float>(height) + kMarkReach};
}

// The segments of a line to draw, by their end point's index (segment i
// runs from point i - 1 to point i): those that can show, thinned out.
std::vector<std::size_t> segmentsToDraw(const std::vector<Float2>& points, const ViewBox& view)
{
    std::vector<std::size_t> segments;
    for (std::size_t i = 1; i < points.size(); ++i)
        if (view.reaches(points[i - 1], points[i]))
            segments.push_back(i);
    const std::vector<bool> kept = thinOut(segments.size(), kMostSegmentsOfALine, [&](std::size_t index, int shift) {
        const std::size_t i = segments[index];
        // Either way along: the same cells.
        const std::uint64_t a = cellOf(points[i - 1], shift);
        const std::uint64_t b = cellOf(points[i], shift);
        return std::min(a, b) << 32 | std::max(a, b);
    });
    std::vector<std::size_t> drawn;
    for (std::size_t index = 0; index < segments.size(); ++index)
        if (kept[index])
            drawn.push_back(segments[index]);
    return drawn;
}

bool isSelectedWholeObject(const AnchorItem& item)
{
    return item.id == AnchorId::WholeObject && item.object && item.object->selected != 0;
}

const char* axisKey(std::uint32_t flags, bool hovered)
{
    if (flags & AnchorFlag::AxisX)
        return hovered ? "HandleXHover" : "HandleX";
    if (flags & AnchorFlag::AxisY)
        return hovered ? "HandleYHover" : "HandleY";
    if (flags & AnchorFlag::AxisZ)
        return hovered ? "HandleZHover" : "HandleZ";
    return nullptr;
}

} // namespace

AnchorControl::AnchorControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height, Component::SettingComponent* settingWindow)
    : Window::WindowControlRenderTarget(area, x, y, width, height), settingWindow(settingWindow)
{
}

AnchorControl::AnchorControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height, Component::SettingComponent* settingWindow)
    : Window::WindowControlRenderTarget(parent, x, y, width, height), settingWindow(settingWindow)
{
}

// ---------------------------------------------------------------- screen data

void AnchorControl::updateAnchorList()
{
    const float left = videoRect[0];
    const float top = videoRect[1];
    const float right = videoRect[2];
    const float bottom = videoRect[3];
    const float cx = (left + right) / 2.0f;
    const float cy = (top + bottom) / 2.0f;
    const float sx = std::max(1.0f, right - left) / 2.0f;
    const float sy = -std::max(1.0f, bottom - top) / 2.0f; // clip y runs upward

    hitItems.clear();
    snapPoints.clear();
    ++planGeneration_;
    float columnHeight = 0.0f;
    for (AnchorItem& item : anchors.items) {
        if (item.flags & AnchorFlag::SideList) {
            // Buttons stack down from the top of the video (or of the
            // control), flush with the right edge of whichever is narrower.
            item.screenPoints.assign(item.points.size(), Float2{});
            if (item.screenPoints.size() >= 2) {
                const float buttonWidth = item.points[1][0];
                const float buttonHeight = item.points[1][1];
                const float xr = std::min(static_cast<float>(unclippedRect.width), right);
                item.screenPoints[0] = Float2{xr - buttonWidth, std::max(top, 0.0f) + columnHeight};
                item.screenPoints[1] = Float2{xr, item.screenPoints[0][1] + buttonHeight};
                columnHeight += buttonHeight;
            }
        } else {
            item.updateScreenPoints(cx, cy, sx, sy);
        }
        if (item.effect)
            hitItems.push_back(&item);
        if (item.flags & AnchorFlag::SnapTarget)
            for (const Float2& point : item.snapPoints)
                snapPoints.push_back(SnapPoint{item.object.get(), point[0], point[1]});
    }
    // The frame's corners.
    snapPoints.push_back(SnapPoint{nullptr, 1.0f, 1.0f});
    snapPoints.push_back(SnapPoint{nullptr, -1.0f, -1.0f});

    // The highlight survives a new list when the same anchor is in it.
    hoverItem = nullptr;
    if (hoverEffect) {
        for (AnchorItem* item : hitItems)
            if (item->effect == hoverEffect && item->id == hoverId && item->flags == hoverFlags) {
                hoverItem = item;
                break;
            }
        if (!hoverItem)
            hoverEffect.reset();
    }
}

const Edit::Object* AnchorControl::focusObject() const
{
    Edit::EditService* edit = getEditService();
    if (!edit)
        return nullptr;
    const std::shared_ptr<Edit::Scene> scene = edit->getProject().getScene(edit->getCurrentSceneId());
    return scene ? scene->getFocusObject().get() : nullptr;
}

AnchorItem* AnchorControl::findAnchor(std::int32_t x, std::int32_t y) const
{
    const float px = static_cast<float>(x);
    const float py = static_cast<float>(y);
    std::vector<AnchorItem*> hits = filterItems(
        hitItems, [&](AnchorItem* item) { return !(item->flags & AnchorFlag::NoHit) && item->hitTest(px, py); });
    if (hits.empty())
        return nullptr;
    const Edit::Object* focus = focusObject();
    auto score = [&](const AnchorItem* item) {
        const float dx = px - item->centre[0];
        const float dy = py - item->centre[1];
        return dx * dx + dy * dy + 2.0f * item->radius;
    };
    auto ofFocus = [&](const AnchorItem* item) { return focus != nullptr && item->object.get() == focus; };
    std::stable_sort(hits.begin(), hits.end(), [&](const AnchorItem* a, const AnchorItem* b) {
        if (a->type != b->type)
            return a->type < b->type;
        const float scoreA = score(a);
        const float scoreB = score(b);
        if (scoreA != scoreB)
            return scoreA < scoreB;
        if (ofFocus(a) != ofFocus(b))
            return ofFocus(a);
        return a->id < b->id;
    });
    return hits.front();
}

AnchorItem* AnchorControl::findBackgroundItem() const
{
    for (AnchorItem* item : hitItems)
        if (item->type == AnchorType::Background)
            return item;
    return nullptr;
}

bool AnchorControl::setHoverItem(AnchorItem* item)
{
    if (item == hoverItem)
        return false;
    hoverItem = item;
    if (item) {
        hoverEffect = item->effect;
        hoverId = item->id;
        hoverFlags = item->flags;
    } else {
        hoverEffect.reset();
    }
    return true;
}

void AnchorControl::clearHoverItem()
{
    hoverItem = nullptr;
    hoverEffect.reset();
}

// ---------------------------------------------------------------- mouse

void AnchorControl::procMouseMove(std::int32_t x, std::int32_t y)
{
    AnchorItem* item = findAnchor(x, y);
    if (setHoverItem(item))
        procPaint();
    if (item)
        trackMouseLeave();
}

void AnchorControl::procMouseLeave()
{
    if (!hoverItem)
        return;
    clearHoverItem();
    procPaint();
}

void AnchorControl::procMouseHover()
{
    const AnchorItem* item = hoverItem;
    if (!item || !(item->flags & AnchorFlag::ToolTip) || !item->object || item->object->layerIndex == -1 ||
        !item->effect)
        return;
    std::wstring text;
    if (item->id == AnchorId::ClippingButton) {
        text = L"クリッピングオブジェクトの視覚化";
    } else if (item->id == AnchorId::CameraViewButton) {
        text =
            L"カメラ制御の視点モードを切り替え\n緑色:カメラ視点\n白色:カメラ視点(編集不可)\n灰色:編集用視点(自由移動)";
    } else if (item->flags & AnchorFlag::Resize) {
        text = (item->flags & AnchorFlag::ResizeSize) ? L"サイズの変更" : L"拡大率の変更";
    } else {
        // An output effect's anchors are named after the object's input.
        Effect::EffectBase* named = item->effect.get();
        if (named->type == Effect::EffectType::Output && !item->object->effects.empty() &&
            item->object->effects.front())
            named = item->object->effects.front().get();
        Edit::EditService* edit = getEditService();
        const std::wstring layer = edit ? edit->getLayerName(item->object->layerIndex)
                                        : L"Layer" + std::to_wstring(item->object->layerIndex + 1);
        text = layer + L" : " + named->getDisplayName();
    }
    Window::ToolTips::showAtCursor(text, -1);
}

// ---------------------------------------------------------------- press, drag, release

namespace {

// Windows virtual-key codes of the arrow keys.
constexpr std::int32_t kKeyLeft = 0x25;
constexpr std::int32_t kKeyUp = 0x26;
constexpr std::int32_t kKeyRight = 0x27;
constexpr std::int32_t kKeyDown = 0x28;

// A drag record or click event carrying all of the item's data.
AnchorEvent eventFrom(AnchorControl* control, const AnchorItem& item, std::int32_t type)
{
    AnchorEvent event;
    event.control = control;
    event.object = item.object;
    event.effect = item.effect;
    event.id = item.id;
    event.flags = item.flags;
    event.type = type;
    event.matrix = item.matrix;
    event.startPoint = item.startPoint;
    event.currentPoint = item.currentPoint;
    event.auxPoint = item.auxPoint;
    event.auxVector = item.auxVector;
    event.basePoint = item.basePoint;
    event.name = item.name;
    event.index = item.index;
    if (control) {
        event.ctrlKey = control->ctrlKey;
        event.shiftKey = control->shiftKey;
    }
    return event;
}

} // namespace

void AnchorControl::procMouseDown(std::int32_t x, std::int32_t y)
{
    AnchorItem* item = hoverItem;
    if (ctrlKey && item) {
        if (item->id == AnchorId::WholeObject) {
            beginDrag(x, y, 1, item);
            return;
        }
        if (item->id < AnchorId::WholeObject) {
            // Ctrl on a section anchor drags the effect's whole-object anchor.
            AnchorItem* whole = nullptr;
            for (AnchorItem* candidate : hitItems)
                if (candidate->id == AnchorId::WholeObject && candidate->object == item->object &&
                    candidate->effect == item->effect) {
                    whole = candidate;
                    break;
                }
            item = whole;
        } else {
            item = nullptr; // the buttons
        }
    }
    if (item) {
        beginDrag(x, y, 1, item);
        return;
    }
    if (isDoubleClick())
        if (const AnchorItem* background = findBackgroundItem())
            if (Edit::EditService* edit = getEditService())
                edit->setFocusObject(background->object);
}

void AnchorControl::procRButtonDown(std::int32_t x, std::int32_t y)
{
    beginDrag(x, y, 2, findBackgroundItem());
}

void AnchorControl::captureDrag(std::int32_t x, std::int32_t y)
{
    // The press becomes a drag on the mouse service: moves, arrow keys and
    // the release come here until the capture ends.
    if (mouseService != nullptr)
        mouseService->beginDrag(x, y, Window::WindowMouseService::CursorMove);
}

void AnchorControl::beginDrag(std::int32_t x, std::int32_t y, std::int32_t mode, AnchorItem* item)
{
    if (dragState != 0)
        return;
    dragOffsetX = 0;
    dragOffsetY = 0;
    if (!item) {
        captureDrag(x, y);
        return;
    }
    Undo::UndoService* undo = getUndoService();
    Edit::EditService* edit = getEditService();

    if (mode == 2) {
        dragEvents.push_back(eventFrom(this, *item, AnchorEvent::RightDragStep));
        captureDrag(x, y);
        dragState = 2;
        if (undo) {
            undo->beginUndo();
            undo->pushEffectUpdate(dragEvents.back().effect);
        }
        return;
    }

    if (item->flags & AnchorFlag::ClickOnly) {
        AnchorEvent click = eventFrom(this, *item, AnchorEvent::Click);
        sendAnchorEvent(click);
        return;
    }
    // Focusing may replace the list the item lies in: work on a copy.
    const AnchorItem pressed = *item;
    const Edit::EditService::Options* options = edit ? &edit->getOptions() : nullptr;
    const std::int32_t singleClickFocus = options ? options->singleClickFocusAnchorObject : 0;
    const bool doubleClick = isDoubleClick();
    if (!ctrlKey && edit && ((singleClickFocus != 0 && !doubleClick) || (singleClickFocus == 0 && doubleClick)))
        edit->setFocusObject(pressed.object);

    if (doubleClick) {
        AnchorEvent event = eventFrom(this, pressed, AnchorEvent::DoubleClick);
        if (sendAnchorEvent(event))
            return;
    } else {
        if ((pressed.flags & AnchorFlag::ObjectAnchor) && edit)
            edit->selectObject(this, pressed.object, options->clickAnchorObjectSelectGroup != 0);
        AnchorEvent event = eventFrom(this, pressed, AnchorEvent::Click);
        sendAnchorEvent(event);
    }
    captureDrag(x, y);

    const Edit::Scene* scene = edit ? edit->getCurrentScene().get() : nullptr;
    if (scene && !scene->selection.objects.empty() && (pressed.flags & AnchorFlag::ObjectAnchor)) {
        // Every selected object's whole-object anchor moves with it.
        const auto& selected = scene->selection.objects;
        std::vector<AnchorItem*> group = filterItems(hitItems, [&](const AnchorItem* candidate) {
            return (candidate->flags & AnchorFlag::ObjectAnchor) && candidate->id == AnchorId::WholeObject &&
                   std::any_of(selected.begin(), selected.end(),
                               [&](const auto& object) { return object == candidate->object; });
        });
        if (group.empty())
            return;
        dragState = 1;
        if (undo)
            undo->beginUndo();
        for (const AnchorItem* member : group) {
            dragEvents.push_back(eventFrom(this, *member, AnchorEvent::DragStep));
            if (undo)
                undo->pushEffectUpdate(member->effect);
        }
        return;
    }

    dragEvents.push_back(eventFrom(this, pressed, AnchorEvent::DragStep));
    dragState = 1;
    if (undo) {
        undo->beginUndo();
        undo->pushEffectUpdate(pressed.effect);
        // A size handle of an output changes its input's "サイズ" as well.
        if ((pressed.flags & AnchorFlag::ResizeSize) && pressed.effect->type == Effect::EffectType::Output &&
            pressed.object && !pressed.object->effects.empty())
            undo->pushEffectUpdate(pressed.object->effects.front());
    }
}

void AnchorControl::procMouseDrag(std::int32_t dx, std::int32_t dy)
{
    updateDrag(dx, dy);
}

bool AnchorControl::procKeyDrag(std::int32_t virtualKey)
{
    if (dragState == 0)
        return false;
    std::int32_t x = dragOffsetX;
    std::int32_t y = dragOffsetY;
    switch (virtualKey) {
    case kKeyLeft:
        --x;
        break;
    case kKeyUp:
        --y;
        break;
    case kKeyRight:
        ++x;
        break;
    case kKeyDown:
        ++y;
        break;
    default:
        return false;
    }
    updateDrag(x, y);
    return true;
}

void AnchorControl::updateDrag(std::int32_t dx, std::int32_t dy)
{
    if (dragState == 0)
        return;
    dragOffsetX = dx;
    dragOffsetY = dy;
    // Shift keeps the longer axis; equal lengths keep x.
    if (shiftKey) {
        if (std::abs(dx) < std::abs(dy))
            dx = 0;
        else
            dy = 0;
    }
    Edit::EditService* edit = getEditService();
    if (!edit)
        return;
    // The drag's undo group is open already: the scope begins none.
    Edit::UpdateSection scope(*edit);
    scope.updateEffectState = true;
    scope.updateTimeSetting = true;
    scope.updateColorSetting = true;
    scope.notifyObject = true;
    for (AnchorEvent& event : dragEvents) {
        // Deltas are taken against the offset last sent to this record, so
        // they add up to it whenever Shift is pressed or released.
        const bool raw = (event.flags & AnchorFlag::RawOffset) != 0;
        const std::int32_t x = raw ? dragOffsetX : dx;
        const std::int32_t y = raw ? dragOffsetY : dy;
        event.deltaX = x - event.offsetX;
        event.deltaY = y - event.offsetY;
        event.offsetX = x;
        event.offsetY = y;
        event.ctrlKey = ctrlKey;
        event.shiftKey = shiftKey;
        sendAnchorEvent(event);
    }
}

void AnchorControl::endDrag()
{
    if (dragState == 0)
        return;
    dragEvents.clear();
    dragState = 0;
    if (Undo::UndoService* undo = getUndoService())
        undo->commitUndo();
}

void AnchorControl::procMouseRelease()
{
    endDrag();
    if (Edit::EditService* edit = getEditService())
        edit->clearSelectObject(this);
    std::int32_t x = 0;
    std::int32_t y = 0;
    getLastMousePoint(x, y);
    procMouseMove(x, y);
}

void AnchorControl::procKeyRelease()
{
    endDrag();
    if (Edit::EditService* edit = getEditService())
        edit->clearSelectObject(this);
}

void AnchorControl::procMouseCancel()
{
    endDrag();
}

// ---------------------------------------------------------------- drawing

const Platform::Brush* AnchorControl::styleBrush(const char* key)
{
    // The window's style brushes serve the keys of their table; "CenterGroup"
    // (and any key without a window) keeps a brush of this control's own.
    if (styleBrushList != nullptr) {
        const std::size_t entry = Window::StyleBrushList::findSolid(key);
        if (entry < Window::StyleBrushList::count)
            return styleBrushList->get(entry);
    }
    std::shared_ptr<Platform::SolidColorBrush>& brush = styleBrushes_[key];
    if (!brush)
        brush = Resource::ColorBrush::createFromStyle(this, key);
    return brush.get();
}

const Platform::Brush* AnchorControl::getItemBrush(const AnchorItem& item)
{
    switch (item.type) {
    case AnchorType::Point:
    case AnchorType::Area:
        // Unsigned: negative ids are no section points. While the setting
        // window shows no point (-1), no anchor is "in" and none is "out"
        // (point 0 would otherwise count as the one after it).
        if (static_cast<std::uint32_t>(item.id) < static_cast<std::uint32_t>(AnchorId::WholeObject) && settingWindow &&
            settingWindow->shownPoint >= 0) {
            if (item.id == settingWindow->shownPoint)
                return styleBrush("AnchorIn");
            if (settingWindow->sectionViewMode == 2 && item.id == settingWindow->shownPoint + 1)
                return styleBrush("AnchorOut");
        }
        return styleBrush("Anchor");
    case AnchorType::AxisHandle:
        if (const char* key = axisKey(item.flags, false))
            return styleBrush(key);
        return styleBrush("Anchor");
    default:
        return styleBrush("Anchor");
    }
}

void AnchorControl::makePaintPlan()
{
    PaintPlan& plan = paintPlan_;
    plan = PaintPlan{};
    plan.items = anchors.items.data();
    plan.count = anchors.items.size();
    plan.width = unclippedRect.width;
    plan.height = unclippedRect.height;
    plan.generation = planGeneration_;
    const ViewBox view = viewOf(plan.width, plan.height);
    for (AnchorItem& item : anchors.items)
        if (!(item.flags & AnchorFlag::Hidden) && view.reaches(item.screenPoints))
            plan.order.push_back(&item);
    // Higher types first: buttons (type 1) end on top.
    std::stable_sort(plan.order.begin(), plan.order.end(),
                     [](const AnchorItem* a, const AnchorItem* b) { return a->type > b->type; });

    // Marks of one kind (type, flags, owner, whole-object or not) share
    // their look but for what a paint singles out (drawAnchorList): each
    // kind is thinned out on its own.
    using Kind = std::tuple<std::int32_t, std::uint32_t, const Effect::EffectBase*, bool>;
    std::vector<std::pair<Kind, std::vector<std::size_t>>> kinds; // few: looked up in turn
    std::size_t last = 0;
    for (std::size_t i = 0; i < plan.order.size(); ++i) {
        const AnchorItem& item = *plan.order[i];
        const Kind kind{item.type, item.flags, item.owner, item.id == AnchorId::WholeObject};
        if (kinds.empty() || kinds[last].first != kind) {
            last = 0;
            while (last < kinds.size() && kinds[last].first != kind)
                ++last;
            if (last == kinds.size())
                kinds.emplace_back(kind, std::vector<std::size_t>{});
        }
        kinds[last].second.push_back(i);
    }
    plan.thinnedOut.assign(plan.order.size(), false);
    for (const auto& kind : kinds) {
        // Named, not a structured binding, which clang 14 lets no lambda
        // capture.
        const std::vector<std::size_t>& members = kind.second;
        const std::vector<bool> kept = thinOut(members.size(), kMostMarksOfAKind, [&](std::size_t index, int shift) {
            return cellsOf(plan.order[members[index]]->screenPoints, shift);
        });
        for (std::size_t i = 0; i < members.size(); ++i)
            plan.thinnedOut[members[i]] = !kept[i];
    }
    plan.segments.resize(plan.order.size());
    for (std::size_t i = 0; i < plan.order.size(); ++i) {
        const std::int32_t type = plan.order[i]->type;
        if (type == AnchorType::Polyline || type == AnchorType::ColorPolyline)
            plan.segments[i] = segmentsToDraw(plan.order[i]->screenPoints, view);
    }
}

void AnchorControl::drawAnchorList()
{
    if (anchors.items.empty())
        return;
    // Ends the pass also while an exception unwinds.
    const DrawScope scope = beginDraw(unclippedRect.x, unclippedRect.y, unclippedRect.x + unclippedRect.width,
                                      unclippedRect.y + unclippedRect.height, true);

    // What can show, in drawing order, is worked out once per list and
    // size: a paint only walks it.
    const PaintPlan& plan = paintPlan_;
    if (plan.items != anchors.items.data() || plan.count != anchors.items.size() || plan.width != unclippedRect.width ||
        plan.height != unclippedRect.height || plan.generation != planGeneration_) {
        makePaintPlan();
    }

    Edit::EditService* edit = getEditService();
    const bool hideOthers = edit != nullptr && edit->getOptions().mouseHoverHideOtherAnchor != 0;
    // A section point the setting window shows, or the one after it, takes
    // its own colour: it is drawn even where its kind was thinned out.
    const std::int32_t shownPoint = settingWindow ? settingWindow->shownPoint : -1;
    const std::int32_t nextPoint = settingWindow && settingWindow->sectionViewMode == 2 ? shownPoint + 1 : -1;
    const auto singledOut = [&](const AnchorItem& item) {
        if (isSelectedWholeObject(item))
            return true;
        return (item.type == AnchorType::Point || item.type == AnchorType::Area) && shownPoint >= 0 &&
               (item.id == shownPoint || item.id == nextPoint);
    };
    const Platform::StrokeStyle* dashed = nullptr;
    for (std::size_t i = 0; i < plan.order.size(); ++i) {
        const AnchorItem* item = plan.order[i];
        if (plan.thinnedOut[i] && !singledOut(*item))
            continue;
        const std::vector<std::size_t>* segments = &plan.segments[i];
        if (item->id == AnchorId::WholeObject && (item->flags & AnchorFlag::ObjectAnchor) &&
            isSelectedWholeObject(*item)) {
            drawItem(*item, styleBrush("AnchorSelect"), kHighlightWidth, nullptr, false, segments);
            continue;
        }
        if (item->flags & AnchorFlag::HoverOnly)
            continue;
        if (hideOthers && hoverItem && hoverItem->owner != item->owner && !(item->flags & AnchorFlag::SideList))
            continue;
        const Platform::StrokeStyle* style = nullptr;
        if (item->id != AnchorId::WholeObject) {
            if (!dashed && strokeStyleList)
                dashed = strokeStyleList->get(kSectionStrokeStyle);
            style = dashed;
        }
        drawItem(*item, getItemBrush(*item), kNormalWidth, style, false, segments);
    }

    if (hoverItem) {
        const char* key = "AnchorHover";
        if (hoverItem->type == AnchorType::AxisHandle && axisKey(hoverItem->flags, true))
            key = axisKey(hoverItem->flags, true);
        else if (isSelectedWholeObject(*hoverItem))
            key = "AnchorSelect";
        drawAnchorItem(*hoverItem, styleBrush(key), kHighlightWidth, nullptr, true);
    }
}

void AnchorControl::drawAnchorItem(const AnchorItem& item, const Platform::Brush* brush, float width,
                                   const Platform::StrokeStyle* style, bool hovered)
{
    const std::vector<std::size_t> segments =
        segmentsToDraw(item.screenPoints, viewOf(unclippedRect.width, unclippedRect.height));
    drawItem(item, brush, width, style, hovered, &segments);
}

void AnchorControl::drawItem(const AnchorItem& item, const Platform::Brush* brush, float width,
                             const Platform::StrokeStyle* style, bool hovered, const std::vector<std::size_t>* segments)
{
    Painter paint(*target, static_cast<float>(originX), static_cast<float>(originY));
    const std::vector<Float2>& s = item.screenPoints;
    const Platform::Brush& edge = *styleBrush("AnchorEdge");
    const float edgeWidth = width + kEdgeExtra;
    // Types that need more points than the item has draw nothing.
    auto has = [&](std::size_t count) { return s.size() >= count; };

    switch (item.type) {
    case AnchorType::Button:
        if (!has(2))
            break;
        if (hovered) {
            paint.rectangle(s[0], s[1], edge, kFixedEdgeWidth);
            paint.rectangle(s[0], s[1], *brush, kFixedWidth);
        } else if (item.icon) {
            paint.bitmap(*item.icon, s[0], s[1]);
        } else if (item.styleBitmap >= 0 && styleBitmapList != nullptr) {
            paint.bitmap(*styleBitmapList->get(static_cast<std::size_t>(item.styleBitmap)), s[0], s[1]);
        }
        break;
    case AnchorType::Cross:
        if (!has(1))
            break;
        for (const auto& [shapeBrush, lineWidth] :
             {std::pair<const Platform::Brush*, float>{&edge, kFixedEdgeWidth}, {brush, kFixedWidth}}) {
            paint.line({s[0][0] - 8.0f, s[0][1]}, {s[0][0] + 8.0f, s[0][1]}, *shapeBrush, lineWidth, nullptr);
            paint.line({s[0][0], s[0][1] - 8.0f}, {s[0][0], s[0][1] + 8.0f}, *shapeBrush, lineWidth, nullptr);
            paint.circle(s[0], 4.0f, *shapeBrush, lineWidth, nullptr);
        }
        break;
    case AnchorType::ColorRing: {
        if (!has(1))
            break;
        const auto colour = Resource::ColorBrush::create(target, item.colour.data());
        paint.circle(s[0], 4.0f, edge, kFixedEdgeWidth, nullptr);
        paint.circle(s[0], 4.0f, *colour, kFixedWidth, nullptr);
        break;
    }
    case AnchorType::AxisHandle:
        if (!has(2))
            break;
        paint.line(s[0], s[1], edge, kFixedEdgeWidth, nullptr);
        paint.disc(s[1], 5.3f, edge);
        paint.line(s[0], s[1], *brush, kFixedWidth, nullptr);
        paint.disc(s[1], 5.0f, *brush);
        break;
    case AnchorType::CornerHandle:
        if (!has(1))
            break;
        if (hovered) {
            paint.fillSquare(s[0], 6.0f, *brush);
        } else {
            paint.square(s[0], 6.0f, edge, edgeWidth, nullptr);
            paint.square(s[0], 6.0f, *brush, width, nullptr);
        }
        break;
    case AnchorType::MediumPoint:
    case AnchorType::SmallPoint:
    case AnchorType::Point: {
        if (!has(1))
            break;
        const float radius = item.type == AnchorType::MediumPoint  ? 20.0f
                             : item.type == AnchorType::SmallPoint ? 10.0f
                                                                   : 36.0f;
        paint.circle(s[0], radius, edge, edgeWidth, nullptr);
        paint.circle(s[0], radius, *brush, width, style);
        break;
    }
    case AnchorType::Area:
        paint.polygon(s, edge, edgeWidth, nullptr);
        paint.polygon(s, *brush, width, style);
        break;
    case AnchorType::ColorPolyline: {
        const auto colour = Resource::ColorBrush::create(target, item.colour.data());
        for (const std::size_t i : *segments) {
            paint.line(s[i - 1], s[i], edge, edgeWidth, nullptr);
            paint.line(s[i - 1], s[i], *colour, width, style);
        }
        break;
    }
    case AnchorType::Polyline: {
        const Platform::Brush& line = *styleBrush("AnchorLine");
        for (const std::size_t i : *segments) {
            paint.line(s[i - 1], s[i], edge, kFixedEdgeWidth, nullptr);
            paint.line(s[i - 1], s[i], line, kFixedWidth, nullptr);
        }
        break;
    }
    case AnchorType::PathPoint:
        if (!has(1))
            break;
        paint.disc(s[0], 3.3f, edge);
        paint.disc(s[0], 3.0f, *brush);
        break;
    case AnchorType::GridLine:
        if (!has(2))
            break;
        paint.line(s[0], s[1], *styleBrush("GridLine"), 1.0f, nullptr);
        break;
    default: // Background: nothing
        break;
    }
}

} // namespace Anchor
