#include "effect/BasicMovements.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Effect::EffectItemNumber;

const Effect::MovementBase* movementNamed(const wchar_t* name)
{
    return Effect::findMovement(name);
}

TEST(EffectItemNumber, StoresValuesInStepUnitsAndClamps)
{
    EffectItemNumber::ItemList items;
    EffectItemNumber item(items, L"X", 100, -1000, 1000, 0.1);
    EXPECT_EQ(item.values, (std::vector<std::int32_t>{1000}));
    EXPECT_EQ(item.denominator, 10);
    item.setValue(12.34, 0);
    EXPECT_EQ(item.values[0], 123);
    item.setValue(5000, 0);
    EXPECT_EQ(item.values[0], 10000);
    EXPECT_FALSE(item.addValue(0.01, 0));
    EXPECT_FALSE(item.addValue(1, 0)); // already at maxValue
    EXPECT_TRUE(item.addValue(-1, 0));
    EXPECT_EQ(item.values[0], 9990);
    item.setValue(1, 5); // outside: ignored
    EXPECT_EQ(item.values.size(), 1u);
}

TEST(EffectItemNumber, AddsInSixtyFourBitsAndOutOfRangeInputGivesZero)
{
    EffectItemNumber::ItemList items;
    EffectItemNumber item(items, L"X", 0, -3e9, 3e9, 1);
    // min/max beyond int32 become 0 through nearest.
    EXPECT_EQ(item.maxValue, 0);
    EffectItemNumber wide(items, L"W", 0, -2147483648.0, 2147483647.0, 1);
    wide.setValue(2147483647.0, 0);
    EXPECT_FALSE(wide.addValue(2147483647.0, 0));
    EXPECT_EQ(wide.values[0], 2147483647);
    wide.setValue(1e12, 0); // outside the int32 range: 0
    EXPECT_EQ(wide.values[0], 0);
    EXPECT_EQ(Effect::nearest(2.5), 3);
    EXPECT_EQ(Effect::nearest(-2.5), -3);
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

TEST(EffectItemNumber, NonDecimalStepsReadBackToTheSameStoredValue)
{
    for (const double step : {0.5, 0.25, 1.0 / 3.0, 0.01, 1.0}) {
        EffectItemNumber::ItemList items;
        EffectItemNumber item(items, L"X", 0, -100000, 100000, step);
        for (const std::int32_t stored : {7, -7, 1, 0, 12345}) {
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
    const auto message = [&](const std::string& text) {
        try {
            item.fromString(text);
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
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
    EXPECT_EQ(item.resizeValues(2), 2);
    EXPECT_EQ(item.values, (std::vector<std::int32_t>{1, 4}));
    EXPECT_EQ(item.resizeValues(4), 4);
    EXPECT_EQ(item.values, (std::vector<std::int32_t>{1, 4, 4, 4}));
    item.flags = EffectItemNumber::twoPoint;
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
    Effect::EffectItemNumberGroup group(items, L"Group", {&x, &y});
    EXPECT_EQ(group.kind, 20);
    EXPECT_EQ(x.group, &group);
    EXPECT_EQ(&x.getGroupItem(1), &y);
    EXPECT_EQ(&y.getGroupItem(1), &x);
    EXPECT_EQ(group.getGroupName(), L"[X,Y]");
    EXPECT_EQ(group.toString(), "1");
    group.fromString("0");
    EXPECT_FALSE(group.linked);
    EXPECT_EQ(&x.getGroupItem(1), &x);
    group.linked = true;
    y.flags = EffectItemNumber::accelerate; // other flags: not a sibling
    EXPECT_EQ(&x.getGroupItem(1), &x);
}

} // namespace
