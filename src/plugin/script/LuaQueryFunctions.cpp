// obj.getpoint (what a movement script knows of the item it moves) and
// obj.getvalue (a value of the script's object, or of the object on another
// layer, at another moment).

#include "plugin/script/LuaUtilityFunctions.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/SectionPosition.h"
#include "plugin/script/LuaInstance.h"
#include "render/RenderObject.h"
#include "system/Log.h"
#include "system/NumberText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Plugin::LuaFunctions {

namespace {

// A Lua integer as a 32-bit index, held to the int32 range (every index
// beyond the values selects the last point either way).
std::int32_t clampIndex(Lua::lua_Integer value)
{
    // A plain cast would wrap instead: 5000000000 would turn into 705032704, while the clamp gives
    // 2147483647.
    return static_cast<std::int32_t>(std::clamp<Lua::lua_Integer>(value, INT32_MIN, INT32_MAX));
}

// Both the plain and the grouped form of getPoint read their values here. The index passes through
// clampValueIndex before it subscripts values, so callers need not check it. The cast keeps the
// fraction: a stored 1234 with a denominator of 100 gives 12.34.
double pointValue(const Effect::EffectItemNumber& item, std::int32_t index)
{
    return static_cast<double>(item.values[item.clampValueIndex(index)]) / item.denominator;
}

// The member of the item's linked group (own place + step) places on; the
// sum wraps in 32 bits and is read as an unsigned 64-bit number, so a
// negative sum does not count backwards. A member whose movement or flags
// differ stands for nothing: the item itself is used.
const Effect::EffectItemNumber& groupMember(const Effect::EffectItemNumber& item, std::int32_t step)
{
    const Effect::EffectItemNumberGroup* group = item.group;
    // Beyond this check members has at least one entry, so the modulo below cannot divide by zero.
    if (!group || !group->linked || group->members.empty())
        return item;
    const auto& members = group->members;
    // The search compares addresses, so it finds this very item and not another one with equal
    // values.
    const auto own = std::find(members.begin(), members.end(), &item);
    if (own == members.end())
        return item;
    // Adding as unsigned makes an overflow wrap instead of being undefined. With three members,
    // own place 1 and step 4, the sum is 5 and the place below is 5 % 3 = 2.
    const auto sum =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(own - members.begin()) + static_cast<std::uint32_t>(step));
    // With three members, own place 0 and step -1, the sum -1 widens to 2^64 - 1. Its remainder by
    // 3 is 0, so the result is the item itself and not the last member.
    const auto place = static_cast<std::uint64_t>(static_cast<std::int64_t>(sum)) % members.size();
    const Effect::EffectItemNumber* member = members[place];
    if (member->movement != item.movement || member->flags != item.flags)
        return item;
    return *member;
}

// Frames per second as a fraction, rate / scale: 30000 and 1001 stand for about 29.97. The
// defaults are what callers work with when there is no usable scene.
struct FrameRate {
    double rate = 30.0;
    double scale = 1.0;
};

// A missing scene, or a zero in either part, gives the default 30 / 1. Callers divide by both
// parts without a check of their own, so neither may come back as zero.
FrameRate frameRateOf(const Edit::Scene* scene)
{
    if (!scene || scene->getVideoRate() == 0 || scene->getVideoScale() == 0)
        return {};
    return {static_cast<double>(scene->getVideoRate()), static_cast<double>(scene->getVideoScale())};
}

// The section position of the item at a time (in frames) of the context's
// object.
double sectionPositionAt(const Effect::EffectItemNumber& item, const Render::RenderObjectBase& context, double time)
{
    // The probe gets just the scene and the object; its other fields keep their defaults. The
    // context is left untouched, so a script can ask about another time without moving the run.
    Render::RenderObject probe;
    probe.scene = context.scene;
    probe.object = context.object;
    return item.getSectionPosition(probe, time);
}

// Handles getPoint when the first argument is not a number. Each branch pushes its own results and
// returns how many there are; a name that matches none raises a Lua error. Without a render
// context the object counts as running from 0 to 0 at the default frame rate, so most names still
// answer.
int pushNamedPoint(Lua::lua_State* state, const LuaInstance& run, const Effect::EffectItemNumber& item)
{
    const LuaModule& lua = LuaInstance::currentModule();
    std::size_t length = 0;
    const char* raw = lua.luaL_checklstring(state, 1, &length);
    const std::string_view name(raw, length);
    const Render::RenderObjectBase* context = run.renderContext;
    const Edit::Object* object = context ? context->object : nullptr;
    const double start = object ? object->start : 0.0;
    const double end = object ? object->end : 0.0;
    const FrameRate rate = frameRateOf(context ? context->scene : nullptr);
    // Frames to seconds: 60 frames at 30000 / 1001 are 60 * 1001 / 30000 = 2.002 seconds.
    const auto seconds = [&](double frames) { return frames * rate.scale / rate.rate; };

    if (name == "index") {
        lua.lua_pushnumber(state, context ? sectionPositionAt(item, *context, context->time) : 0.0);
        return 1;
    }
    if (name == "num") {
        lua.lua_pushinteger(state, static_cast<Lua::lua_Integer>(item.values.size()));
        return 1;
    }
    if (name == "param") {
        // An item without settings raises an error instead of returning nil, and of several
        // settings just the first is handed out.
        const std::vector<double> settings = item.getMovementParams();
        if (settings.empty())
            return lua.luaL_error(state, "no set param");
        lua.lua_pushnumber(state, settings.front());
        return 1;
    }
    if (name == "accelerate" || name == "decelerate") {
        const auto flag =
            name == "accelerate" ? Effect::EffectItemNumber::accelerate : Effect::EffectItemNumber::decelerate;
        lua.lua_pushboolean(state, item.hasFlag(flag) ? 1 : 0);
        return 1;
    }
    if (name == "time") {
        // The type codes for a missing argument and for nil are the two lowest, so
        // getpoint("time") and getpoint("time", nil) both mean the current time since the object's
        // start.
        if (lua.lua_type(state, 2) <= Lua::kTypeNil) {
            lua.lua_pushnumber(state, seconds((context ? context->time : 0.0) - start));
            return 1;
        }
        const Lua::lua_Integer k = lua.luaL_checkinteger(state, 2);
        const auto points = static_cast<Lua::lua_Integer>(item.values.size());
        // Point k becomes a frame: the last point and beyond give the end, 0 or less the start,
        // and those between the section boundary k - 1. With start 100, end 199, offsets 30 and 60
        // and four points, points 0 to 3 lie at 100, 130, 160 and 199. At 30 frames per second
        // point 1 is then pushed as 1.0 second.
        double frame = start;
        if (k >= points - 1) {
            frame = end;
        } else if (k >= 1) {
            const auto boundary = static_cast<std::size_t>(k - 1);
            // Fewer boundaries than points: the frame after the end.
            frame = object && boundary < object->sectionOffsets.size() ? start + object->sectionOffsets[boundary]
                                                                       : end + 1.0;
        }
        lua.lua_pushnumber(state, seconds(frame - start));
        return 1;
    }
    if (name == "timecontrol") {
        const Effect::SectionPosition& target = run.getTargetSection();
        std::size_t optionLength = 0;
        const char* rawOption = lua.luaL_checklstring(state, 2, &optionLength);
        const std::string_view option(rawOption, optionLength);
        // An item without a movement uses the ratio as it is, so no easing is asked of it.
        const double eased = item.movement ? item.applyEasing(target.objectRatio) : target.objectRatio;
        if (option == "index") {
            // The eased ratio is turned back into a frame: 0.5 in an object from 100 to 199 gives
            // 149.5, whose section position is then looked up.
            lua.lua_pushnumber(state, context ? sectionPositionAt(item, *context, start + eased * (end - start)) : 0.0);
            return 1;
        }
        if (option == "time") {
            // The same ratio as a time since the start: 0.5 * 99 = 49.5 frames, or 1.65 seconds at
            // 30 frames per second.
            lua.lua_pushnumber(state, seconds(eased * (end - start)));
            return 1;
        }
        return lua.luaL_error(state, "invalid get point timecontrol option");
    }
    if (name == "framerate") {
        lua.lua_pushnumber(state, rate.rate / rate.scale);
        return 1;
    }
    if (name == "link") {
        // Pushes two values, the item's place counted from 0 and the group's size. An item that is
        // not linked, or not found among the members, reports 0 and 1, as if it were a group of
        // its own.
        const Effect::EffectItemNumberGroup* group = item.group;
        Lua::lua_Integer place = 0;
        Lua::lua_Integer size = 1;
        if (group && group->linked) {
            const auto own = std::find(group->members.begin(), group->members.end(), &item);
            if (own != group->members.end()) {
                place = own - group->members.begin();
                size = static_cast<Lua::lua_Integer>(group->members.size());
            }
        }
        lua.lua_pushinteger(state, place);
        lua.lua_pushinteger(state, size);
        return 2;
    }
    return lua.luaL_error(state, "invalid get point target");
}

// ---- getvalue ----

bool hasInputFirst(const Edit::Object& object)
{
    // Tells an object that brings its own picture or sound from a filter object. The list and the
    // first pointer are tested before the type is read, so an object without effects simply
    // answers false.
    return !object.effects.empty() && object.effects.front() &&
           object.effects.front()->type == Effect::EffectType::Input;
}

// Makes the copy's current object the object on layer number (counted from
// 1) at the copy's frame. False (nothing to return) for a layer outside the
// scene, a hidden layer, or no enabled video input there.
bool selectLayerObject(Render::RenderObject& copy, std::int32_t number)
{
    const std::int32_t layer = number - 1;
    Edit::Scene* scene = copy.scene;
    if (number < 1 || !Edit::isValidLayerIndex(layer) || !scene ||
        static_cast<std::size_t>(layer) >= scene->getLayers().size())
        return false;
    if (scene->isLayerHidden(layer))
        return false;
    // The frame used here is the one the copy holds on entry. getValue applies its time argument
    // later, so the object chosen is the one on the layer at the run's own moment, not at the
    // requested one.
    const std::shared_ptr<Edit::Object>& found = scene->getObjectAt(layer, copy.frame);
    if (!found || !hasInputFirst(*found))
        return false;
    const Effect::EffectBase& input = *found->effects.front();
    if (input.disable || (input.media != Effect::EffectMedia::Video && input.media != Effect::EffectMedia::VideoAudio))
        return false;
    // The placement is that object's own: its chain starts with it.
    copy.objectChain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{found});
    // The copy takes a raw pointer here, while the chain built above holds the shared pointer to
    // the same object.
    copy.setCurrentObject(found.get());
    return true;
}

// readable stays false until the number has been parsed, so number means something just when
// readable is true. remainder is what followed the dot and names the value wanted from that layer.
struct LayerTarget {
    bool readable = false;
    std::int32_t number = 0;
    std::string remainder;
};

// "layer" N ["." rest]: spaces after "layer" are skipped, the number runs
// to the first "." or control character, trailing spaces are dropped, and
// the number is read by the standard string-to-integer rules.
LayerTarget parseLayerTarget(std::string_view target)
{
    LayerTarget parsed;
    // Skips the five characters of "layer", which the caller has already matched.
    std::size_t at = 5;
    while (at < target.size() && target[at] == ' ')
        ++at;
    // For "layer 3 .x" the number starts at 6, the dot stops the scan at 8 and dropping the space
    // moves the end to 7. That leaves "3" as the number and "x" as the remainder.
    std::size_t stop = at;
    while (stop < target.size() && target[stop] != '.' && static_cast<unsigned char>(target[stop]) >= 32)
        ++stop;
    std::size_t last = stop;
    while (last > at && target[last - 1] == ' ')
        --last;
    // Text that is no number, or one too large, leaves readable false. Catching the exceptions
    // here lets getValue log the problem and return nothing.
    try {
        parsed.number = System::textToInt(target.substr(at, last - at));
        parsed.readable = true;
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    // A scan stopped by a control character or by the end of the text leaves the remainder empty.
    if (stop < target.size() && target[stop] == '.')
        parsed.remainder = std::string(target.substr(stop + 1));
    return parsed;
}

// Pushes exactly one value and returns true, or pushes nothing and returns false, which lets
// getValue raise the error for an unknown name.
bool pushPlacement(Lua::lua_State* state, std::string_view name, const Effect::OutputView& view)
{
    const struct {
        std::string_view name;
        float value;
    } fields[] = {
        {"x", view.positionX},  {"y", view.positionY},  {"z", view.positionZ}, {"rx", view.rotationX},
        {"ry", view.rotationY}, {"rz", view.rotationZ}, {"cx", view.centerX},  {"cy", view.centerY},
        {"cz", view.centerZ},   {"alpha", view.alpha},
    };
    for (const auto& field : fields) {
        if (field.name == name) {
            LuaInstance::currentModule().lua_pushnumber(state, field.value);
            return true;
        }
    }
    if (name == "zoom") {
        // The largest factor; the first wins a tie.
        float largest = view.scaleX;
        if (view.scaleY > largest)
            largest = view.scaleY;
        if (view.scaleZ > largest)
            largest = view.scaleZ;
        // Scripts see the zoom in percent: a factor of 1.5 is pushed as 150.
        LuaInstance::currentModule().lua_pushnumber(state, static_cast<double>(largest) * 100.0);
        return true;
    }
    if (name == "aspect") {
        const double sx = view.scaleX;
        const double sy = view.scaleY;
        double aspect = 0.0;
        // The shorter side is divided by the longer one, and the sign tells which is longer.
        // Factors 1 and 2 give 1 - 0.5 = 0.5, factors 2 and 1 give 0.5 - 1 = -0.5, equal ones give
        // 0. With both at or below zero ruled out first, the divisor in the other branches is
        // positive.
        if (sx <= 0.0 && sy <= 0.0)
            aspect = 0.0;
        else if (sy > sx)
            aspect = 1.0 - sx / sy;
        else
            aspect = sy / sx - 1.0;
        LuaInstance::currentModule().lua_pushnumber(state, aspect);
        return true;
    }
    return false;
}

} // namespace

// A number as first argument selects a point by index, anything else goes to pushNamedPoint. One
// argument reads the item itself; a second and third read a run of members from its linked group.
int getPoint(Lua::lua_State* state)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const LuaInstance& run = LuaInstance::current();
    run.getMovement();
    const Effect::EffectItemNumber& item = run.getEffectItem();
    // The type itself is tested, so the string "1" is taken as a name and ends in the invalid
    // target error.
    if (lua.lua_type(state, 1) != Lua::kTypeNumber)
        return pushNamedPoint(state, run, item);

    const std::int32_t index = clampIndex(lua.luaL_checkinteger(state, 1));
    const int given = lua.lua_gettop(state);
    if (given < 2) {
        lua.lua_pushnumber(state, pointValue(item, index));
        return 1;
    }
    // The offset wraps to 32 bits instead of being clamped: 4294967295 becomes -1.
    const auto offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(lua.luaL_checkinteger(state, 2)));
    const Lua::lua_Integer count = given >= 3 ? lua.luaL_checkinteger(state, 3) : 1;
    // A count below 1 returns no values and raises no error.
    if (count < 1)
        return 0;
    // Lua promises only a few free slots to a C function.
    if (count > INT_MAX / 2 || !lua.lua_checkstack(state, static_cast<int>(count)))
        return lua.luaL_error(state, "stack overflow");
    // Pushes the same point of successive members, starting offset places from the item. Called as
    // getpoint(0, 0, 3) on the first of three linked items with matching movement and flags, it
    // returns point 0 of each in group order; a larger count goes round again.
    for (Lua::lua_Integer j = 0; j < count; ++j) {
        const auto step = static_cast<std::int32_t>(static_cast<std::uint32_t>(offset) + static_cast<std::uint32_t>(j));
        lua.lua_pushnumber(state, pointValue(groupMember(item, step), index));
    }
    return static_cast<int>(count);
}

// Works on a copy of the run's target, so choosing another layer or moment does not disturb the
// run. The order matters: the object is settled first, because the start and the section offsets
// used for the time are those of the chosen object, and the value is read last.
int getValue(Lua::lua_State* state)
{
    const LuaModule& lua = LuaInstance::currentModule();
    LuaInstance& run = LuaInstance::current();
    Render::RenderObject copy = run.getRenderVideoTarget();

    // lua_isnumber also accepts a string that reads as a number, so 1 and "1" are treated alike.
    // "-1" passes here as well but fails the digit test further down.
    const bool numeric = lua.lua_isnumber(state, 1) != 0;
    std::size_t length = 0;
    const char* raw = lua.luaL_checklstring(state, 1, &length);
    std::string target(raw, length);
    const int given = lua.lua_gettop(state);
    // nil counts as left out, for the time and for the point.
    const bool timeGiven = given >= 2 && lua.lua_type(state, 2) != Lua::kTypeNil;
    const bool pointGiven = given >= 3 && lua.lua_type(state, 3) != Lua::kTypeNil;
    const double seconds = timeGiven ? lua.luaL_checknumber(state, 2) : 0.0;
    const Lua::lua_Integer point = pointGiven ? lua.luaL_checkinteger(state, 3) : 0;

    // Answered before any object is looked up, so it depends on neither the layer nor the time.
    if (target == "scenechange") {
        lua.lua_pushnumber(state, run.sceneChangeProgress);
        return 1;
    }

    Effect::EffectItemNumber* parameter = nullptr;
    // Only a text that begins with a digit names a "track" parameter.
    if (numeric && !target.empty() && target[0] >= '0' && target[0] <= '9')
        parameter = run.findNumberItem(target.c_str());
    // A parameter found above belongs to the run's own script, so the copy keeps its object and
    // both redirections are skipped.
    if (!parameter) {
        if (target.compare(0, 5, "layer") == 0) {
            const LayerTarget layer = parseLayerTarget(target);
            if (!layer.readable) {
                // An unreadable number is logged and returns nothing, so the script carries on. A
                // layer without a suitable object also returns nothing, but without a log entry.
                System::Log::script(run.getScriptName(), "invalid layer parameter");
                return 0;
            }
            if (!selectLayerObject(copy, layer.number))
                return 0;
            // From here the layer form is handled like a plain target. A text such as "layer2" has
            // nothing after the number, matches no name below and ends in the invalid target
            // error.
            target = layer.remainder;
        } else if (copy.object && !hasInputFirst(*copy.object) && copy.objectChain && !copy.objectChain->empty()) {
            // A filter object: the values are those of the object it acts on.
            copy.setCurrentObject((*copy.objectChain)[0].get());
        }
    }

    const FrameRate rate = frameRateOf(copy.scene);
    const double start = copy.object ? copy.object->start : 0.0;
    // Without a time the copy keeps its current moment, and a point given alone has no effect.
    if (timeGiven) {
        // Seconds count from the object's start: 2 seconds at 30 frames per second in an object
        // that starts at 100 give frame 160.
        double position = start + seconds * rate.rate / rate.scale;
        if (pointGiven && copy.object) {
            const Edit::Object& object = *copy.object;
            // The point moves the origin of the time. Point 0 leaves it at the start, a negative
            // one puts it at the end, and k from 1 up at section boundary k, or at the end if
            // there are fewer. For an object from 100 to 199 with one offset of 30, 0.5 seconds at
            // 30 frames per second give 145 for point 1 and 214 for points 2 and -1.
            const double last = static_cast<double>(object.end) - object.start;
            if (point < 0)
                position += last;
            else if (point >= 1)
                position += static_cast<std::size_t>(point) <= object.sectionOffsets.size()
                                ? object.sectionOffsets[static_cast<std::size_t>(point - 1)]
                                : last;
        }
        // Truncated toward zero, held to the int32 range.
        const double truncated = std::trunc(position);
        // Converting NaN or a value outside the range to an integer is undefined, so NaN becomes 0
        // and the rest is clamped before the cast.
        copy.frame =
            std::isnan(truncated) ? 0 : static_cast<std::int32_t>(std::clamp(truncated, -2147483648.0, 2147483647.0));
        // The time keeps the fraction that the frame drops: a position of 145.7 gives frame 145
        // and time 145.7.
        copy.time = position;
        if (copy.object)
            copy.sectionPosition = Effect::SectionPosition(*copy.object, copy.frame, copy.time);
    }

    if (parameter) {
        // The value is narrowed to single precision before it is pushed, so 0.1 reaches the script
        // as about 0.1000000015.
        lua.lua_pushnumber(state, static_cast<float>(parameter->getValue(copy)));
        return 1;
    }
    if (target == "time") {
        // Reverses the conversion above, relative to the start of the chosen object. For a layer
        // target without a time this is how far that other object has run.
        lua.lua_pushnumber(state, (copy.time - start) * rate.scale / rate.rate);
        return 1;
    }
    // Without an object that starts with an input, the placement names read the defaults of an
    // empty OutputView.
    const Effect::OutputView view =
        copy.object && hasInputFirst(*copy.object) ? copy.getOutputView() : Effect::OutputView{};
    if (pushPlacement(state, target, view))
        return 1;
    return lua.luaL_error(state, "invalid get value target");
}

} // namespace Plugin::LuaFunctions
