#include "effect/CameraView.h"

#include <gtest/gtest.h>

namespace {

TEST(EffectCameraView, TextFormKeepsDefaultsEmptyAndTakesExactlySixParts)
{
    Effect::CameraView view;
    EXPECT_EQ(view.toString(), "");
    view.fromString("1,2,3,4,5,6");
    EXPECT_EQ(view.toString(), "1.000000,2.000000,3.000000,4.000000,5.000000,6.000000");
    view.fromString("9,9,9");
    EXPECT_EQ(view.positionX, 1.0f);
    view.fromString("7,8,x,0,0,0");
    EXPECT_EQ(view.positionX, 7.0f);
    EXPECT_EQ(view.positionY, 8.0f);
    EXPECT_EQ(view.positionZ, 3.0f) << "conversion ended at the bad part";
    view.fromString("nan,0,0,0,0,0");
    EXPECT_EQ(view.positionX, 7.0f);
}

} // namespace
