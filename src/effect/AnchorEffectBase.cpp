/*
 * Decides whether an effect shows handles on the preview, lets the variant build them without
 * disturbing the render context, and routes the events that come back. While a frame renders,
 * updateAnchor checks locks, chain and focus, then calls the variant's addAnchor, for which the
 * helpers here supply points, centre marks and the movement path. Later anchorEvent hands drags to
 * the variant and answers clicks and double clicks itself. Both directions share the section point
 * index: sectionValueIndices turns it into a value index per item, and getSectionPoint turns it
 * into a frame.
 */
#include "effect/AnchorEffectBase.h"

#include "anchor/AnchorEvent.h"
#include "anchor/AnchorList.h"
#include "component/SettingComponent.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/MovementBase.h"
#include "render/RenderObject.h"
#include "render/RenderService.h"
#include "setting/SettingService.h"
#include "system/Exception.h"
#include "system/Log.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>

namespace Effect {

namespace {

// The edit options, or their defaults when no edit service exists.
const Edit::EditService::Options& editOptions()
{
    // Static because the function returns a reference, which has to stay valid after the call.
    static const Edit::EditService::Options defaults;
    if (Edit::EditService* edit = Edit::EditService::current())
        return edit->getOptions();
    return defaults;
}

} // namespace

// ---------------------------------------------------------------- helpers

std::vector<EffectItemNumber*> AnchorEffectBase::positionItems() const
{
    // Without a group the list is empty, so moves() is false and sectionValueIndices ends with
    // nothing, as no item can make the point editable.
    if (!positionGroup)
        return {};
    return positionGroup->members;
}

bool AnchorEffectBase::moves() const
{
    for (const EffectItemNumber* item : positionItems())
        if (item->values.size() >= 2)
            return true;
    return false;
}

// With n inner boundaries the points run from 0 to n + 1, so an item with one value per point
// holds n + 2 of them. Three sections give n = 2, points 0 to 3 and four values.
std::optional<std::vector<std::int32_t>> AnchorEffectBase::sectionValueIndices(std::int32_t point,
                                                                               std::int32_t sectionCount) const
{
    const std::vector<EffectItemNumber*> items = positionItems();
    const std::int32_t n = sectionCount - 1; // offsets
    // Inner points need one value per point. The first and last point skip this test, because
    // every item has a first and a last value to stand for them.
    if (point > 0 && point < n + 1) {
        std::int32_t most = 0;
        for (const EffectItemNumber* item : items)
            most = std::max(most, static_cast<std::int32_t>(item->values.size()));
        if (most >= 2 && most != n + 2)
            return std::nullopt;
    }
    std::vector<std::int32_t> indices;
    bool editable = false;
    for (const EffectItemNumber* item : items) {
        const auto count = static_cast<std::int32_t>(item->values.size());
        std::int32_t index;
        // Traced for n = 2: an item with four values gives index 2 at point 2; one with two values
        // gives index 1 at point 3 but refuses point 2, since no stored value belongs to that
        // boundary; a single value serves every point as index 0.
        if (count < 2 || point <= 0)
            index = 0;
        else if (point >= n + 1)
            index = count - 1;
        else if (count == n + 2)
            index = point;
        else
            return std::nullopt;
        indices.push_back(index);
        // One editable item is enough for the point to get an anchor. The movement is asked about
        // the point, not about the index just found, and an item without a movement does not
        // count.
        if (item->movement && item->movement->canEditValue(*item, point))
            editable = true;
    }
    if (!editable)
        return std::nullopt;
    return indices;
}

std::shared_ptr<Edit::Object> AnchorEffectBase::sharedObject(const Render::RenderObject& object)
{
    if (!object.object)
        return nullptr;
    // The chain is searched before the scene's layer, and in both the match is by address, so the
    // result shares ownership with the entry found.
    if (object.objectChain)
        for (const std::shared_ptr<Edit::Object>& entry : *object.objectChain)
            if (entry.get() == object.object)
                return entry;
    if (object.scene)
        for (const std::shared_ptr<Edit::Object>& entry : object.scene->getLayerObjects(object.object->layerIndex))
            if (entry.get() == object.object)
                return entry;
    // Neither holds it (a detached object): a pointer that owns nothing; the
    // caller keeps the object alive for the frame.
    return std::shared_ptr<Edit::Object>(std::shared_ptr<Edit::Object>(), object.object);
}

bool AnchorEffectBase::isFocused(const Render::RenderObject& object)
{
    // The test of object.object matters: a null object would otherwise equal an empty focus
    // pointer and count as focused.
    return object.scene && object.object && object.scene->getFocusObject().get() == object.object;
}

void AnchorEffectBase::setContextTime(Render::RenderObject& object, double time)
{
    // Time 12.75 gives frame 12 and time -0.5 gives frame 0, while the time itself keeps its
    // fraction.
    object.frame = static_cast<std::int32_t>(time); // toward zero
    object.setTime(time);
    object.setCurrentObject(object.object);
}

Media::Matrix4 AnchorEffectBase::getViewProjectionMatrix(const OutputView& view)
{
    return Render::RenderObject::getWorldMatrix(view) * Render::RenderObject::getViewMatrix(view);
}

Anchor::Float4 AnchorEffectBase::getStyleColor(const char* key, const Anchor::Float4& fallback)
{
    Anchor::Float4 colour = fallback;
    bool found = false;
    if (Setting::SettingService* settings = Setting::SettingService::current()) {
        const auto& value = settings->styleIni.getSection("Color").findValue(key);
        found = System::IniFile::VALUE::parseRGBA(value.text, colour.data());
    }
    if (found)
        return colour;
    // One warning per key for the life of the process: the marks are added
    // on every preview frame.
    static std::mutex mutex;
    // Shared by every thread that asks for a colour, hence the mutex. The set stores copies of the
    // keys, so it does not depend on the lifetime of the caller's text.
    static std::set<std::string> warned;
    std::lock_guard<std::mutex> lock(mutex);
    if (warned.insert(key).second)
        System::Log::warn("Effect::AnchorEffectBase::getStyleColor",
                          "style colour [Color] %s is missing or no hex colour; a built-in colour is used.", key);
    // The caller's fallback is returned rather than colour, which was handed to the parser as its
    // output and need not be unchanged after a failed parse.
    return fallback;
}

// ---------------------------------------------------------------- update

void AnchorEffectBase::updateAnchor(Render::RenderObject& object, std::int32_t width, std::int32_t height)
{
    if (lock || !object.object || !object.scene)
        return;
    // Has to follow the null test above, since it reads both the scene and the object.
    if (object.scene->getLayer(object.object->layerIndex).layer->lock)
        return;
    // The anchors take the effect as a shared pointer, and the chain is where an owning one for
    // this object is found. The search also proves that the effect still belongs to the object.
    std::shared_ptr<EffectBase> self;
    for (const std::shared_ptr<EffectBase>& effect : object.object->effects)
        if (effect.get() == this)
            self = effect;
    if (!self)
        return;
    if (type == EffectType::Filter && !isFocused(object))
        return;

    // The variants move the time (the path samples it) and the basic move
    // moves the base position; the next effect must see the context as it
    // was, also after a throw.
    struct Restore {
        // A reference, while the fields after it are copies taken at the initialisation below.
        // That list is positional, so a new field must go into the same place in both.
        Render::RenderObject& object;
        std::int32_t frame;
        double time;
        std::int32_t timeState;
        SectionPosition section;
        float x, y, z;
        // Writes each field back directly instead of calling setContextTime, so the frame returns
        // exactly as saved and is not derived again from the time.
        ~Restore()
        {
            object.frame = frame;
            object.time = time;
            object.timeState = timeState;
            object.sectionPosition = section;
            object.positionX = x;
            object.positionY = y;
            object.positionZ = z;
        }
    } restore{object,           object.frame,     object.time,     object.timeState, object.sectionPosition,
              object.positionX, object.positionY, object.positionZ};
    addAnchor(object, self, width, height);
}

// ---------------------------------------------------------------- shared adds

Anchor::AnchorItem& AnchorEffectBase::addPointAnchor(Anchor::AnchorList& list, std::shared_ptr<Edit::Object> object,
                                                     std::shared_ptr<EffectBase> effect, std::int32_t id,
                                                     const Anchor::Float3& point, const Media::Matrix4& matrix,
                                                     std::uint32_t flags)
{
    if (type == EffectType::Filter)
        return list.addMediumPoint(std::move(object), std::move(effect), id, point, matrix, flags);
    return list.addPoint(std::move(object), std::move(effect), id, point, matrix, flags);
}

// This and setSectionAnchor are not pure, so a variant that never calls them need not define them.
// One that calls them without an override gets the exception, and updateAnchor still restores the
// context while it unwinds.
void AnchorEffectBase::setCurrentAnchor(Render::RenderObject&, const std::shared_ptr<EffectBase>&, std::int32_t,
                                        std::uint32_t)
{
    throw System::makeException("Effect::AnchorEffectBase::setCurrentAnchor", "not implement.", nullptr);
}

void AnchorEffectBase::setSectionAnchor(Render::RenderObject&, const std::shared_ptr<EffectBase>&, std::int32_t,
                                        std::uint32_t)
{
    throw System::makeException("Effect::AnchorEffectBase::setSectionAnchor", "not implement.", nullptr);
}

void AnchorEffectBase::addCenterMark(Anchor::AnchorList& list, const std::shared_ptr<EffectBase>& effect,
                                     const Anchor::Float3& point, const Media::Matrix4& matrix)
{
    // The fourth component 1 makes the matrix's translation count, as it must for a position.
    const Anchor::Float4 centre = Media::transform({point[0], point[1], point[2], 1.0f}, matrix);
    if (type == EffectType::Filter) {
        // Built-in stand-in for the style's anchor colour.
        static constexpr Anchor::Float4 kAnchorFallback{1.0f, 1.0f, 1.0f, 1.0f};
        const Anchor::Float4 colour = getStyleColor("Anchor", kAnchorFallback);
        list.addCross(effect.get(), centre, &colour);
    } else {
        list.addCross(effect.get(), centre, nullptr);
    }
}

void AnchorEffectBase::addMovementPath(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect)
{
    if (!moves() || !object.anchorList || !object.object)
        return;
    const std::vector<EffectItemNumber*> items = positionItems();
    bool allTwoPoint = true;
    for (const EffectItemNumber* item : items) {
        // A single item with a movement that is not smooth drops the whole path, because each path
        // point combines all position items.
        if (item->movement && !item->movement->isSmooth(*item))
            return;
        allTwoPoint = allTwoPoint && item->hasFlag(EffectItemNumber::twoPoint);
    }
    const Edit::Object& target = *object.object;
    const std::vector<std::int32_t>& offsets = target.sectionOffsets;
    const auto n = static_cast<std::int32_t>(offsets.size());
    // One inner boundary gives 32 × 2 = 64 steps. The loop below includes both ends, so that makes
    // 65 samples, 17 of which also become path points when those are on.
    const std::int32_t steps = allTwoPoint ? 64 : 32 * (n + 1);
    const double start = target.start;
    const double step = static_cast<double>(target.end - target.start) / steps;
    // Boundaries count from 1. Past the last one the result is end + 1, so the index into offsets
    // never exceeds n - 1 and an object without boundaries does not read the empty list.
    const auto boundary = [&](std::int32_t k) {
        return k <= n ? static_cast<double>(target.start + offsets[static_cast<std::size_t>(k - 1)])
                      : static_cast<double>(target.end + 1);
    };
    std::int32_t k = 1;
    double next = boundary(1);
    const bool pathPoints = editOptions().displayObjectMovePoint != 0;

    std::vector<Anchor::Float4> points;
    // Room for steps + 1 samples and at most n boundary points, so the vector does not reallocate
    // while it fills.
    points.reserve(static_cast<std::size_t>(steps + n + 2));
    double t = start;
    for (std::int32_t i = 0; i <= steps; ++i) {
        // Each call leaves the context at time t. Calling this method outside updateAnchor
        // therefore needs its own restore.
        const Anchor::Float4 q = getAnchorTransform(object, t);
        points.push_back(q);
        if (pathPoints && i % 4 == 0)
            object.anchorList->addPathPoint(effect.get(), q);
        // Accumulated, not i × step: the end is reached up to the rounding
        // of the sum, as the sampling has always done.
        t += step;
        // The time has already advanced here, so the boundary point lands between its two
        // neighbouring samples. With start 0, end 48 and offset 20 the step is 0.75: after the
        // sample at 19.5 the time is 20.25, and the point at exactly 20 is added first. This keeps
        // the corner that evenly spaced samples would cut.
        if (t >= next && k <= n) {
            points.push_back(getAnchorTransform(object, next));
            ++k;
            next = boundary(k);
        }
    }
    object.anchorList->addPolyline(effect.get(), points.data(), static_cast<std::int32_t>(points.size()), nullptr);
}

// ---------------------------------------------------------------- events

bool AnchorEffectBase::anchorEvent(Anchor::AnchorEvent& event)
{
    switch (event.type) {
    case Anchor::AnchorEvent::DragStep:
        dragAnchor(event);
        return true;
    case Anchor::AnchorEvent::Click:
        selectAnchorSection(event);
        return true;
    case Anchor::AnchorEvent::DoubleClick:
        // Ids below WholeObject are section point indices, so the id can be passed to
        // getSectionPoint unchanged. The range test keeps the whole-object and clipping ids out of
        // that call.
        if (event.id >= 0 && event.id < Anchor::AnchorId::WholeObject &&
            (event.flags & Anchor::AnchorFlag::SectionJump) && event.object)
            if (Edit::EditService* edit = Edit::EditService::current())
                edit->setFrame(event.object->getSectionPoint(event.id));
        // Also true when nothing jumped: the double click counts as handled either way.
        return true;
    default:
        return false;
    }
}

void AnchorEffectBase::selectAnchorSection(Anchor::AnchorEvent& event)
{
    // Tested before the range check below, which would reject this id because it lies above
    // WholeObject.
    if (event.id == Anchor::AnchorId::ClippingButton) {
        // The clipping objects' view of the edit preview: the click toggles
        // it and the preview renders again.
        Render::RenderService* render = Render::RenderService::current();
        Edit::EditService* edit = Edit::EditService::current();
        if (!render || !edit)
            return;
        Edit::UpdateSection scope(*edit);
        std::int32_t& visible = render->getVideoWorker().visibleClippingObject;
        visible = visible == 0 ? 1 : 0;
        scope.notifyObject = true;
        return;
    }
    if (event.id < 0 || event.id >= Anchor::AnchorId::WholeObject || !event.object)
        return;
    Component::SettingComponent* setting = Component::SettingComponent::current();
    if (!setting || !setting->shownObject)
        return;
    // The setting window is addressed by frame, so the point index is converted first.
    const std::int32_t frame = event.object->getSectionPoint(event.id);
    const bool changed = setting->updateSectionPosition(frame);
    setting->redrawItems();
    // The gauge takes the scene's cursor frame, not the clicked point's frame, because a click
    // changes the point shown and leaves the cursor where it is.
    if (Edit::EditService* edit = Edit::EditService::current())
        setting->setSectionGauge(edit->getCurrentScene()->cursorFrame);
    // Comes last so listeners find the window already redrawn, and is skipped when the shown point
    // stayed the same.
    if (changed)
        setting->notifySectionListeners(setting->shownPoint);
}

} // namespace Effect
