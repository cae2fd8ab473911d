/*
 * Pins how an effect's numeric item turns user values into scaled 32-bit integers and back into
 * text. The step given at construction fixes a denominator, so values are stored as value times
 * denominator, rounded and clamped, and reads divide by it again. Most tests drive setValue,
 * addValue or fromString and then look at the stored integers directly, while the text tests write
 * an item with toString and read it into a second one. Movement, flags and parameters travel in
 * that same text. The last test joins two items in a group and checks when one of them finds the
 * other.
 */
#include "effect/BasicMovements.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"

#include "support/ThrownText.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using Effect::EffectItemNumber;

// Movements are compared by address further down, so looking up one name twice has to give the
// same object.
const Effect::MovementBase* movementNamed(const wchar_t* name)
{
    return Effect::findMovement(name);
}

TEST(EffectItemNumber, StoresValuesInStepUnitsAndClamps)
{
    EffectItemNumber::ItemList items;
    // Step 0.1 gives 10 units to the whole, so the default 100 is stored as 1000 and the limits as
    // -10000 and 10000.
    EffectItemNumber item(items, L"X", 100, -1000, 1000, 0.1);
    EXPECT_EQ(item.values, (std::vector<std::int32_t>{1000}));
    EXPECT_EQ(item.denominator, 10);
    // 12.34 * 10 = 123.4, which rounds to 123; the digits finer than the step are lost here.
    item.setValue(12.34, 0);
    EXPECT_EQ(item.values[0], 123);
    item.setValue(5000, 0);
    EXPECT_EQ(item.values[0], 10000);
    // False means that the stored value did not change. 0.01 is only a tenth of a unit, and the
    // value already stands at the limit that setValue(5000) clamped it to.
    EXPECT_FALSE(item.addValue(0.01, 0));
    EXPECT_FALSE(item.addValue(1, 0)); // already at maxValue
    EXPECT_TRUE(item.addValue(-1, 0));
    EXPECT_EQ(item.values[0], 9990);
    item.setValue(1, 5); // outside: ignored
    EXPECT_EQ(item.values.size(), 1u);
}

TEST(EffectItemNumber, AddsInSixtyFourBitsAndLimitsBeyondTheIntegersAreHeldAtTheirEnds)
{
    EffectItemNumber::ItemList items;
    EffectItemNumber item(items, L"X", 0, -3e9, 3e9, 1);
    // Limits beyond int32 are held at its ends, not turned into 0.
    EXPECT_EQ(item.maxValue, 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so the plain literal would
    // have a wider type.
    EXPECT_EQ(item.minValue, -2147483647 - 1);
    // Step 1 makes stored and user values the same number, and these limits are exactly the ends
    // of int32, so clamping alone cannot hide a sum that wrapped around.
    EffectItemNumber wide(items, L"W", 0, -2147483648.0, 2147483647.0, 1);
    wide.setValue(2147483647.0, 0);
    // The sum is 4294967294, which would wrap to -2 in 32 bits. Added in 64 bits it is clamped to
    // the maximum, where the value already was, hence false.
    EXPECT_FALSE(wide.addValue(2147483647.0, 0));
    EXPECT_EQ(wide.values[0], 2147483647);
    wide.setValue(-1e12, 0);
    EXPECT_EQ(wide.values[0], -2147483647 - 1);
    // Halves round away from zero on both sides.
    EXPECT_EQ(Effect::nearest(2.5), 3);
    EXPECT_EQ(Effect::nearest(-2.5), -3);
    // nearest gives 0 for a number outside int32, whereas nearestSaturated stops at the nearer
    // end. Swapping one for the other in a limit or a clamp would turn a huge value into 0.
    EXPECT_EQ(Effect::nearest(1e12), 0);
    EXPECT_EQ(Effect::nearestSaturated(2147483647.4), 2147483647);
    // Rounding this half up would give 2147483648, one past the end, so the range has to be
    // checked with the rounding in mind.
    EXPECT_EQ(Effect::nearestSaturated(2147483647.5), 2147483647);
    EXPECT_EQ(Effect::nearestSaturated(-2147483648.5), -2147483647 - 1);
    EXPECT_EQ(Effect::nearestSaturated(-2.5), -3);
}

// A typed or read value whose scaled integer leaves the 32-bit range is
// clamped to the item's limit like any other value out of range, through
// every way a value comes in; NaN keeps the value there was.
TEST(EffectItemNumber, ValuesBeyondTheIntegersClampToTheLimitAndNaNKeepsTheValue)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        std::int32_t stored; // with 12.34 stored before
    };
    // X of a move: -100000 .. 100000 in steps of 0.01.
    for (const Case& c :
         {Case{1e9, 10000000}, Case{21474837, 10000000}, Case{-21474837, -10000000}, Case{inf, 10000000},
          Case{-inf, -10000000}, Case{1e300, 10000000}, Case{nan, 1234}, Case{-0.004, 0}}) {
        // With 100 units to the whole the limits are stored as -10000000 and 10000000. 21474837 is
        // the first whole number whose scaled form, 2147483700, leaves int32, and -0.004 scales to
        // -0.4 and rounds to 0.
        SCOPED_TRACE(c.value);
        EffectItemNumber::ItemList items;
        EffectItemNumber item(items, L"X", 0, -100000, 100000, 0.01);
        // Gives the NaN case a known earlier value, 1234, to keep.
        item.setValue(12.34, 0);
        item.setValue(c.value, 0);
        EXPECT_EQ(item.values[0], c.stored) << "setValue";

        item.setValue(12.34, 0);
        // The format call writes infinities and NaN as inf and nan, which stod accepts, so these
        // values really reach the clamp through the text reader.
        item.fromString(fmt::format("{}", c.value));
        EXPECT_EQ(item.values[0], c.stored) << "fromString";

        // Stores two values first, so that a NaN in the first place of the next text has an old
        // value at the same index to fall back on. The -5 beside it must still be read, as -500.
        item.fromString("12.34,12.34,直線移動,0");
        item.fromString(fmt::format("{},-5,直線移動,0", c.value));
        EXPECT_EQ(item.values, (std::vector<std::int32_t>{c.stored, -500})) << "fromString with a movement";
    }
    EffectItemNumber::ItemList items;
    EffectItemNumber item(items, L"X", 0, -100000, 100000, 0.01);
    item.setValue(12.34, 0);
    // Adding NaN counts as no change, so the caller is told false.
    EXPECT_FALSE(item.addValue(nan, 0));
    EXPECT_EQ(item.values[0], 1234);
    EXPECT_TRUE(item.addValue(1e12, 0));
    EXPECT_EQ(item.values[0], 10000000);
    EXPECT_TRUE(item.addValue(-inf, 0));
    EXPECT_EQ(item.values[0], -10000000);
}

// Section presets are values computed by the movement; they are not held to
// the item's range (the curve keeps its shape) but to the integers', and a
// NaN preset counts as none.
TEST(EffectItemNumber, SectionPresetsBeyondTheIntegersAreHeldAndNaNGivesTheDefault)
{
    EffectItemNumber::ItemList items;
    EffectItemNumber item(items, L"X", 1, -100, 100, 0.01);
    item.movement = movementNamed(L"直線移動");
    item.values = {0, 500};
    // Presets are looked up by the item's address, and they are in user units: the item scales
    // them by its own denominator.
    EffectItemNumber::SectionPresets presets{{&item, {1e12, -1}}};
    // Inserting into section 0 puts the new value between the values at 0 and 1. 1e12 * 100 is
    // held at 2147483647, although the item's own limit is 10000.
    item.insertSectionValue(0, &presets);
    EXPECT_EQ(item.values, (std::vector<std::int32_t>{0, 2147483647, 500}));
    presets[&item] = {200.0, -1};
    item.resetSectionValue(1, &presets);
    EXPECT_EQ(item.values[1], 20000) << "outside min..max, as the curve had it";
    presets[&item] = {std::numeric_limits<double>::quiet_NaN(), -1};
    // A NaN preset falls back to the default 1, stored as 100. It goes in front of the 20000,
    // which moves to index 2 and is reset there next.
    item.insertSectionValue(0, &presets);
    EXPECT_EQ(item.values, (std::vector<std::int32_t>{0, 100, 20000, 500}));
    item.resetSectionValue(2, &presets);
    EXPECT_EQ(item.values[2], 100);
}

// A step above 1 stores whole item units: the denominator is at least 1
// (never 0, which read every value back as 0 and divided by it), and
// default, limits and typed values read back as themselves.
TEST(EffectItemNumber, StepsAboveOneKeepWholeUnits)
{
    struct Case {
        double step;
        std::int32_t denominator;
        std::int32_t stored; // of the default 10
    };
    for (const Case& c :
         {Case{5, 1, 10}, Case{3, 1, 10}, Case{2.5, 1, 10}, Case{2, 1, 10}, Case{1.5, 1, 10}, Case{1, 1, 10},
          Case{0.4, 3, 30}, Case{0.1, 10, 100}, Case{static_cast<double>(0.1f), 10, 100}}) {
        // The expected denominators fit 1 / step rounded, with 1 as the floor: 0.4 gives 2.5 and
        // so 3, while 5 gives 0.2, which would be 0 without the floor. The float 0.1 is slightly
        // more than a tenth and still gives 10.
        SCOPED_TRACE(c.step);
        EffectItemNumber::ItemList items;
        EffectItemNumber item(items, L"S", 10, -50, 500, c.step);
        EXPECT_EQ(item.denominator, c.denominator);
        EXPECT_EQ(item.values[0], c.stored);
        EXPECT_DOUBLE_EQ(item.getValueOf(0), 10.0);
        EXPECT_DOUBLE_EQ(item.maxValue / static_cast<double>(item.denominator), 500.0);
        EXPECT_DOUBLE_EQ(item.minValue / static_cast<double>(item.denominator), -50.0);
        // 35 is no multiple of 3 or 2, yet it is kept under those steps: the step sets the stored
        // precision and does not snap values to a grid.
        item.fromString("35");
        EXPECT_DOUBLE_EQ(item.getValueOf(0), 35.0);
        item.setValue(1000, 0);
        EXPECT_DOUBLE_EQ(item.getValueOf(0), 500.0);
        const std::string text = item.toString();
        // Starts at the default 10 while the text says 500, so the two can only be equal if the
        // text was really read.
        EffectItemNumber back(items, L"S", 10, -50, 500, c.step);
        back.fromString(text);
        EXPECT_TRUE(back.isEqual(item)) << text;
    }
}

TEST(EffectItemNumber, TextFormsAndReadBack)
{
    struct Case {
        const wchar_t* movement;
        std::vector<std::int32_t> values;
        std::uint32_t flags;
        std::vector<double> params;
        std::string text;
    };
    // Two decimals follow from step 0.01. An item without movement writes its value alone, and -5
    // keeps its sign although the whole part is 0. Otherwise the movement name and the flags
    // follow the values, and parameters come after a bar.
    const Case cases[] = {
        {L"直線移動", {250, -75}, 0, {}, "2.50,-0.75,直線移動,0"},
        {L"移動無し", {5}, 0, {}, "0.05"},
        {L"移動無し", {-5}, 0, {}, "-0.05"},
        {L"ランダム移動", {0, 10000}, 4, {15}, "0.00,100.00,ランダム移動,4|15"},
        {L"直線移動", {0, 1000, 2000}, 3, {}, "0.00,10.00,20.00,直線移動,3"},
    };
    for (const auto& c : cases) {
        EffectItemNumber::ItemList items;
        EffectItemNumber item(items, L"X", 0, -10000, 10000, 0.01);
        // The fields are set directly, not read from text, so a mistake shared by reader and
        // writer cannot cancel itself out.
        item.movement = movementNamed(c.movement);
        item.values = c.values;
        item.flags = c.flags;
        item.movementParams = c.params;
        EXPECT_EQ(item.toString(), c.text);
        EffectItemNumber back(items, L"X", 0, -10000, 10000, 0.01);
        back.fromString(c.text);
        EXPECT_TRUE(back.isEqual(item)) << c.text;
    }
}

// The flags field is written unsigned and read back as the same 32 bits,
// also when an older writer wrote them signed; every bit is kept, and a
// load, save and load gives the item it started with.
TEST(EffectItemNumber, FlagsReadBackAsTheSame32Bits)
{
    struct Case {
        const char* text;
        std::uint32_t flags;
        std::vector<std::int32_t> values;
        const char* written;
    };
    // A negative number stands for its 32-bit pattern: -4 is 0xFFFFFFFC, written back as
    // 4294967292. The two-point bit is among those -4 sets, but it is not the top bit, since
    // -2147483648 keeps all three values.
    const Case cases[] = {
        // All bits: accelerate, decelerate and two-point among them.
        {"1,2,直線移動,-1", 0xFFFFFFFFu, {100, 200}, "1.00,2.00,直線移動,4294967295"},
        {"1,2,直線移動,4294967295", 0xFFFFFFFFu, {100, 200}, "1.00,2.00,直線移動,4294967295"},
        // Two-point keeps two values; the third is dropped.
        {"1,2,3,直線移動,-4", 0xFFFFFFFCu, {100, 200}, "1.00,2.00,直線移動,4294967292"},
        {"1,2,3,直線移動,-2147483648", 0x80000000u, {100, 200, 300}, "1.00,2.00,3.00,直線移動,2147483648"},
        {"1,2,直線移動,3", 3u, {100, 200}, "1.00,2.00,直線移動,3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EffectItemNumber::ItemList items;
        EffectItemNumber item(items, L"X", 0, -10000, 10000, 0.01);
        item.fromString(c.text);
        EXPECT_EQ(item.flags, c.flags);
        EXPECT_EQ(item.values, c.values);
        EXPECT_EQ(item.toString(), c.written);
        EffectItemNumber back(items, L"X", 0, -10000, 10000, 0.01);
        back.fromString(item.toString());
        EXPECT_TRUE(back.isEqual(item));
        EXPECT_EQ(back.toString(), c.written);
    }
    EffectItemNumber::ItemList items;
    EffectItemNumber item(items, L"X", 0, -10000, 10000, 0.01);
    item.fromString("1,2,直線移動,4");
    // These are 2^32 and its negative, the first magnitude with no 32-bit form. Where unsigned
    // long has 64 bits stoul accepts both, so the range needs a check of its own.
    for (const char* bad : {"1,2,直線移動,4294967296", "1,2,直線移動,-4294967296"})
        EXPECT_EQ(TestSupport::thrownText([&] { item.fromString(bad); }), "stoul argument out of range") << bad;
    EXPECT_EQ(TestSupport::thrownText([&] { item.fromString("1,2,直線移動,x"); }), "invalid stoul argument");
    // The three refused texts must not have touched the flags read before them.
    EXPECT_EQ(item.toString(), "1.00,2.00,直線移動,4");
}

TEST(EffectItemNumber, NonDecimalStepsReadBackToTheSameStoredValue)
{
    for (const double step : {0.5, 0.25, 1.0 / 3.0, 0.01, 1.0}) {
        EffectItemNumber::ItemList items;
        EffectItemNumber item(items, L"X", 0, -100000, 100000, step);
        for (const std::int32_t stored : {7, -7, 1, 0, 12345}) {
            // Stored as units, so 7 with step 1/3 is 7/3 = 2.333... in text. The writer needs
            // enough digits for the reader to round back to 7.
            item.values = {stored};
            const std::string text = item.toString();
            EffectItemNumber back(items, L"X", 0, -100000, 100000, step);
            back.fromString(text);
            EXPECT_EQ(back.values[0], stored) << step << " " << text;
        }
    }
    EffectItemNumber::ItemList items;
    EffectItemNumber half(items, L"X", 0, -100, 100, 0.5);
    half.values = {3};
    EXPECT_EQ(half.toString(), "1.5");
}

TEST(EffectItemNumber, ReadingErrors)
{
    EffectItemNumber::ItemList items;
    EffectItemNumber item(items, L"X", 0, -100, 100, 0.01);
    // Turns an exception into its text, and a read that passes into "no error", so each
    // expectation shows what happened.
    const auto message = [&](const std::string& text) {
        try {
            item.fromString(text);
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    // rfind with position 0 tests for a prefix; whatever follows it in the message is left open.
    // This text has a movement name but no flags field after it.
    EXPECT_EQ(message("1.5,直線移動").rfind("invalid effect parameter.", 0), 0u);
    EXPECT_EQ(message("1,2,無い移動,0").rfind("not found movement.", 0), 0u);
    EXPECT_EQ(message("abc"), "invalid stod argument");
    item.fromString("0,10,20,直線移動,0");
    EXPECT_EQ(item.movement, movementNamed(L"直線移動"));
    EXPECT_EQ(item.values, (std::vector<std::int32_t>{0, 1000, 2000}));
}

TEST(EffectItemNumber, TextThatFailsToReadLeavesTheItemAsItWas)
{
    EffectItemNumber::ItemList items;
    EffectItemNumber item(items, L"X", 0, -10000, 10000, 0.01);
    item.fromString("0.00,100.00,ランダム移動,4|15");
    const std::string before = item.toString();
    // Each text breaks at another point: a lone value, the flags, the second value, a parameter,
    // the movement name. Several have good fields before the bad one, so the reader must not store
    // anything until all of it has parsed.
    for (const char* bad : {"abc", "1,2,直線移動,x", "1,x,直線移動,0", "1,2,ランダム移動,0|x", "1,2,無い移動,0"}) {
        EXPECT_ANY_THROW(item.fromString(bad)) << bad;
        EXPECT_EQ(item.toString(), before) << bad;
    }
}

TEST(EffectItemNumber, ResizeKeepsFirstAndLastValues)
{
    EffectItemNumber::ItemList items;
    EffectItemNumber item(items, L"X", 0, -100, 100, 1);
    item.movement = movementNamed(L"直線移動");
    item.values = {1, 2, 3, 4};
    // Returns the count the item really has afterwards, which may be less than what was asked for.
    // Shrinking keeps the end of the curve, so 4 moves to index 1 and the middle values go.
    EXPECT_EQ(item.resizeValues(2), 2);
    EXPECT_EQ(item.values, (std::vector<std::int32_t>{1, 4}));
    // Growing repeats the last value, so the end of the movement stays where it was.
    EXPECT_EQ(item.resizeValues(4), 4);
    EXPECT_EQ(item.values, (std::vector<std::int32_t>{1, 4, 4, 4}));
    item.flags = EffectItemNumber::twoPoint;
    // The two-point flag overrides the requested 5.
    EXPECT_EQ(item.resizeValues(5), 2);
    item.setMovement(movementNamed(L"再生範囲"));
    EXPECT_EQ(item.resizeValues(7), 2);
}

TEST(EffectItemNumber, SettingsOfAnotherCountAreNotWrittenWhileRead)
{
    EffectItemNumber::ItemList items;
    EffectItemNumber item(items, L"X", 0, -100, 100, 1);
    item.movement = movementNamed(L"ランダム移動");
    item.movementParams = {1, 2};
    // Two parameters do not match the one this movement takes, so the getter answers with the
    // movement's default and leaves the field alone. Only repairMovementParams stores that
    // default, and it returns true when it changed something.
    EXPECT_EQ(item.getMovementParams(), (std::vector<double>{15}));
    EXPECT_EQ(item.movementParams, (std::vector<double>{1, 2})); // unchanged by the read
    EXPECT_TRUE(item.repairMovementParams());
    EXPECT_EQ(item.movementParams, (std::vector<double>{15}));
}

TEST(EffectItemNumberGroup, LinksMembersAndReadsLikeACheck)
{
    EffectItemNumber::ItemList items;
    EffectItemNumber x(items, L"X", 0, -100, 100, 1);
    EffectItemNumber y(items, L"Y", 0, -100, 100, 1);
    // The group enters itself into its members' group pointers, so the items need no setup of
    // their own.
    Effect::EffectItemNumberGroup group(items, L"Group", {&x, &y});
    EXPECT_EQ(group.kind, 20);
    EXPECT_EQ(x.group, &group);
    EXPECT_EQ(&x.getGroupItem(1), &y);
    // The index counts from the asking item and not from the start of the group: 1 asked of y
    // gives x.
    EXPECT_EQ(&y.getGroupItem(1), &x);
    EXPECT_EQ(group.getGroupName(), L"[X,Y]");
    EXPECT_EQ(group.toString(), "1");
    group.fromString("0");
    EXPECT_FALSE(group.linked);
    // An unlinked member is handed back itself, so callers always get a usable item.
    EXPECT_EQ(&x.getGroupItem(1), &x);
    group.linked = true;
    y.flags = EffectItemNumber::accelerate; // other flags: not a sibling
    EXPECT_EQ(&x.getGroupItem(1), &x);
}

} // namespace
