// The palettes' preset colours: named colours by exact name, and a map that
// render threads read while the main thread publishes a new one.
#include "effect/PaletteManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using Effect::PaletteManager;
using Effect::PresetColorDefine;

TEST(PaletteManagerTest, NamedColoursAreFoundByTheirExactName)
{
    PaletteManager palettes;
    EXPECT_EQ(PaletteManager::current(), &palettes);
    EXPECT_TRUE(palettes.presetColors()->empty());
    palettes.setPresetColors({{L"朱", {{0.9f, 0.2f, 0.1f, 1.0f}}},
                              {L"", {{0.0f, 1.0f, 0.0f, 1.0f}}},
                              {L"Sky", {{0.5f, 0.7f, 1.0f, 0.5f}}},
                              {L"朱", {{0.0f, 0.0f, 0.0f, 1.0f}}}});
    EXPECT_EQ(palettes.presetColors()->size(), 2u); // no empty name; one entry per name
    PresetColorDefine color;
    ASSERT_TRUE(palettes.findPresetColor(L"朱", color));
    EXPECT_FLOAT_EQ(color.color[0], 0.9f); // the first colour of a name is kept
    ASSERT_TRUE(palettes.findPresetColor(L"Sky", color));
    EXPECT_FLOAT_EQ(color.color[3], 0.5f);
    EXPECT_FALSE(palettes.findPresetColor(L"sky", color)); // exact match only
    EXPECT_FALSE(palettes.findPresetColor(L"", color));
}

TEST(PaletteManagerTest, OnlyOneManagerAtATime)
{
    {
        PaletteManager palettes;
        EXPECT_THROW(PaletteManager second, std::exception);
        EXPECT_EQ(PaletteManager::current(), &palettes);
    }
    EXPECT_EQ(PaletteManager::current(), nullptr);
}

// A reader keeps the map it took, whole, while the main thread publishes new
// ones: every map seen holds all of its colours with one consistent value.
TEST(PaletteManagerTest, ReadersSeeWholeMapsWhileTheyAreRebuilt)
{
    PaletteManager palettes;
    auto colours = [](float value) {
        std::vector<std::pair<std::wstring, PresetColorDefine>> list;
        for (int index = 0; index < 64; ++index)
            list.push_back({L"c" + std::to_wstring(index), {{value, value, value, 1.0f}}});
        return list;
    };
    palettes.setPresetColors(colours(0.0f));
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const auto map = palettes.presetColors();
            const float first = map->at(L"c0").color[0];
            for (const auto& [name, colour] : *map)
                torn += colour.color[0] != first;
            torn += map->size() != 64;
            ++reads;
        }
    });
    for (int round = 1; round <= 200; ++round)
        palettes.setPresetColors(colours(static_cast<float>(round)));
    while (reads.load() < 10)
        std::this_thread::yield();
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    PresetColorDefine colour;
    ASSERT_TRUE(palettes.findPresetColor(L"c63", colour));
    EXPECT_FLOAT_EQ(colour.color[0], 200.0f);
}

} // namespace
