// The top-level window as its procedure sees it: the messages of opening,
// closing and painting, a placement off every screen brought back, what the
// procedure throws kept for the main loop, and the virtual keys of physical
// keys.
#include "platform/MainWindow.h"

#include "platform/Application.h"
#include "platform/MainDispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Platform::MainWindow;
using ::testing::ElementsAre;

struct Record {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    MainWindow::WindowPos position; // of kWindowPosChanged
};

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() : application({"test_platform"}) {}

    // Opens a window whose procedure records every message and then answers
    // with the default handling.
    MainWindow& open(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
    {
        window = std::make_unique<MainWindow>("Main", x, y, width, height);
        window->setProcedure([this](std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
            Record record{message, wParam, lParam, {}};
            if (message == MainWindow::kWindowPosChanged)
                record.position = *reinterpret_cast<const MainWindow::WindowPos*>(lParam);
            if (message == MainWindow::kGetMinMaxInfo) {
                auto* limits = reinterpret_cast<MainWindow::MinMaxInfo*>(lParam);
                limits->minTrackWidth = 256;
                limits->minTrackHeight = 256;
            }
            records.push_back(record);
            return window->defaultProcedure(message, wParam, lParam);
        });
        return *window;
    }
    bool received(std::uint32_t message) const
    {
        for (const Record& record : records)
            if (record.message == message)
                return true;
        return false;
    }
    // Handles events until the message has arrived (or 20 s passed).
    bool waitFor(std::uint32_t message)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!received(message)) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            Platform::MainDispatcher::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    Platform::Application application;
    std::unique_ptr<MainWindow> window;
    std::vector<Record> records;
};

TEST_F(MainWindowTest, OpeningAsksTheMinimumSizeThenReportsPlacementAndClientSize)
{
    MainWindow& main = open(30, 40, 400, 300);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().message, MainWindow::kGetMinMaxInfo);
    main.show(false);
    ASSERT_TRUE(waitFor(MainWindow::kSize));
    ASSERT_TRUE(waitFor(MainWindow::kPaint));
    bool placed = false;
    for (const Record& record : records) {
        if (record.message == MainWindow::kSize) {
            EXPECT_EQ(record.wParam, MainWindow::kSizeRestored);
            EXPECT_EQ(record.lParam, 400 | (300 << 16));
        }
        if (record.message == MainWindow::kWindowPosChanged && !(record.position.flags & MainWindow::kNoMove)) {
            EXPECT_EQ(record.position.x, 30);
            EXPECT_EQ(record.position.y, 40);
            placed = true;
        }
    }
    EXPECT_TRUE(placed);
    EXPECT_EQ(main.getClientWidth(), 400);
    EXPECT_EQ(main.getClientHeight(), 300);

    records.clear();
    main.invalidate();
    EXPECT_TRUE(waitFor(MainWindow::kPaint));
}

TEST_F(MainWindowTest, TheProceduresMinimumSizeHolds)
{
    MainWindow& main = open(0, 0, 300, 200);
    main.show(false);
    ASSERT_TRUE(waitFor(MainWindow::kSize));
    EXPECT_EQ(main.getClientWidth(), 300);
    EXPECT_EQ(main.getClientHeight(), 256);
}

TEST_F(MainWindowTest, APlacementOnNoScreenMovesOntoThePrimaryScreen)
{
    MainWindow& main = open(100000, -100000, 300, 200);
    main.show(false);
    ASSERT_TRUE(waitFor(MainWindow::kWindowPosChanged));
    const Record* last = nullptr;
    for (const Record& record : records)
        if (record.message == MainWindow::kWindowPosChanged)
            last = &record;
    ASSERT_NE(last, nullptr);
    EXPECT_LT(last->position.x, 10000);
    EXPECT_GT(last->position.y, -10000);
}

TEST_F(MainWindowTest, CloseReachesTheProcedureAndTheDefaultDestroysOnce)
{
    MainWindow& main = open(0, 0, 300, 200);
    main.show(false);
    records.clear();
    main.requestClose();
    ASSERT_TRUE(waitFor(MainWindow::kDestroy));
    std::vector<std::uint32_t> messages;
    for (const Record& record : records)
        messages.push_back(record.message);
    EXPECT_THAT(messages, ElementsAre(MainWindow::kClose, MainWindow::kDestroy));
    EXPECT_TRUE(main.isDestroyed());
    EXPECT_FALSE(main.isVisible());
    // Nothing more reaches the procedure.
    records.clear();
    main.destroy();
    main.invalidate();
    Platform::MainDispatcher::processEvents();
    EXPECT_TRUE(records.empty());
}

TEST_F(MainWindowTest, WhatTheProcedureThrowsIsKeptForTheMainLoop)
{
    MainWindow& main = open(0, 0, 300, 200);
    main.setProcedure([](std::uint32_t message, std::uintptr_t, std::intptr_t) -> std::intptr_t {
        if (message == MainWindow::kPaint)
            throw std::runtime_error("paint failed");
        return 0;
    });
    main.show(false);
    main.invalidate();
    bool thrown = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!thrown && std::chrono::steady_clock::now() < deadline) {
        try {
            Platform::MainDispatcher::processEvents();
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "paint failed");
            thrown = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(thrown);
    main.setProcedure(nullptr);
}

TEST(MainWindowKeys, PhysicalKeysMapToVirtualKeys)
{
    struct Case {
        std::uint32_t evdev;
        std::uint32_t virtualKey;
    };
    for (const Case& c : {Case{1, 0x1B}, Case{30, 'A'}, Case{44, 'Z'}, Case{11, '0'}, Case{59, 0x70}, Case{88, 0x7B},
                          Case{103, 0x26}, Case{111, 0x2E}, Case{29, 0x11}, Case{57, 0x20}, Case{999, 0}})
        EXPECT_EQ(MainWindow::virtualKeyFromEvdev(c.evdev), c.virtualKey) << c.evdev;
}

} // namespace
