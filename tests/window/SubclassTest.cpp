// Hooked dialog items: a real text field's key events reach the callback as
// window messages, a callback that does not pass a message on swallows it,
// and a destroyed widget is unhooked before its callback hears WM_DESTROY.
#include "window/Subclass.h"

#include "support/TestWidgets.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using Message = std::tuple<std::uint32_t, std::uintptr_t>;

// The callback captures this object by address, so a Hooked must stay in place and outlive the
// hook. The tests declare it before the Subclass, which is therefore destroyed first.
struct Hooked {
    std::vector<Message> messages;
    // Messages the callback does not pass on.
    std::vector<std::uint32_t> swallow;
    // The hooked widget as the object saw it at WM_DESTROY.
    void* windowAtDestroy = reinterpret_cast<void*>(1);

    Window::Subclass::Callback callback()
    {
        return [this](Window::Subclass& subclass, Platform::WidgetHandle widget, std::uint32_t message,
                      std::uintptr_t wParam, std::intptr_t lParam) -> std::intptr_t {
            // Recorded before the swallow check, so saw() also finds messages that the callback
            // then swallows.
            messages.emplace_back(message, wParam);
            if (message == Window::Subclass::kMessageDestroy)
                windowAtDestroy = subclass.getWindow();
            // Returning 0 here skips defSubclassProc, which is what keeps the message from the
            // widget. With an empty list every message is passed on.
            for (std::uint32_t taken : swallow) {
                if (taken == message)
                    return 0;
            }
            return subclass.defSubclassProc(widget, message, wParam, lParam);
        };
    }
    // Both parts must match, at any position in the record; order and repeats are not checked.
    bool saw(std::uint32_t message, std::uintptr_t wParam) const
    {
        for (const Message& m : messages) {
            if (m == Message{message, wParam})
                return true;
        }
        return false;
    }
};

TEST(SubclassTest, KeysReachTheCallbackAndGoOnWhenPassed)
{
    void* field = TestWidgets::makeLineEdit(10, 10, 100, 20);
    Hooked hooked;
    Window::Subclass subclass;
    subclass.registerProc(field, hooked.callback());
    EXPECT_EQ(subclass.getWindow(), field);
    TestWidgets::sendKeyPress(field, 'A', "a");
    TestWidgets::sendKeyRelease(field, 'A', "a");
    TestWidgets::sendKeyRelease(field, TestWidgets::keyReturn(), "\r");
    // Key down and key up carry the key code 'A' (0x41), while the character message carries the
    // typed 'a' (0x61).
    EXPECT_TRUE(hooked.saw(0x100, 'A'));
    EXPECT_TRUE(hooked.saw(0x102, 'a'));
    EXPECT_TRUE(hooked.saw(0x101, 'A'));
    EXPECT_TRUE(hooked.saw(0x101, 0x0D));
    EXPECT_EQ(TestWidgets::lineEditText(field), "a");
    subclass.removeProc();
    TestWidgets::destroyWidget(field);
}

TEST(SubclassTest, AMessageNotPassedOnIsSwallowed)
{
    struct Case {
        std::vector<std::uint32_t> swallow;
        std::string text;
    };
    // Swallowing the key down or only its character keeps the text out.
    for (const Case& c : {Case{{0x100}, ""}, Case{{0x102}, ""}, Case{{0x101}, "b"}}) {
        // A fresh field for each case, so the text compared below comes from this one key press.
        // Swallowing 0x101 comes too late to matter: the "b" is already in.
        void* field = TestWidgets::makeLineEdit(10, 10, 100, 20);
        Hooked hooked;
        hooked.swallow = c.swallow;
        Window::Subclass subclass;
        subclass.registerProc(field, hooked.callback());
        TestWidgets::sendKeyPress(field, 'B', "b");
        TestWidgets::sendKeyRelease(field, 'B', "b");
        // Each case lists exactly one message, so its first entry names the case in a failure,
        // printed in decimal (0x100 shows as 256).
        EXPECT_EQ(TestWidgets::lineEditText(field), c.text) << c.swallow[0];
        EXPECT_TRUE(hooked.saw(0x100, 'B'));
        // A swallowed key down never makes a character.
        EXPECT_EQ(hooked.saw(0x102, 'b'), c.swallow[0] != 0x100);
        // The widget goes while still hooked, so hooked and subclass must both be alive here.
        TestWidgets::destroyWidget(field);
    }
}

TEST(SubclassTest, ADestroyedWidgetIsUnhookedBeforeItsCallbackHearsWmDestroy)
{
    void* field = TestWidgets::makeLineEdit(10, 10, 100, 20);
    Hooked hooked;
    Window::Subclass subclass;
    subclass.registerProc(field, hooked.callback());
    TestWidgets::destroyWidget(field);
    ASSERT_FALSE(hooked.messages.empty());
    // Being last in the record also shows that nothing reached the callback after the destroy
    // message.
    EXPECT_EQ(std::get<0>(hooked.messages.back()), Window::Subclass::kMessageDestroy);
    // The field starts as the non-null value 1, so null here can only have been stored by the
    // callback during the destroy message.
    EXPECT_EQ(hooked.windowAtDestroy, nullptr);
    EXPECT_EQ(subclass.getWindow(), nullptr);
    // Counted after the destruction, so a late removeProc that reached the callback again would
    // show up as a larger number.
    const std::size_t seen = hooked.messages.size();
    subclass.removeProc();
    EXPECT_EQ(hooked.messages.size(), seen);
}

TEST(SubclassTest, ANullWidgetThrowsAndRemovingNothingDoesNothing)
{
    Window::Subclass subclass;
    // The exception text has to name both the failing call and the method that made it.
    EXPECT_THAT(
        TestSupport::thrownText([&] { subclass.registerProc(nullptr, nullptr); }),
        testing::AllOf(testing::HasSubstr("SetWindowSubclass"), testing::HasSubstr("Window::Subclass::registerProc")));
    subclass.removeProc();
    EXPECT_EQ(subclass.getWindow(), nullptr);
}

TEST(SubclassTest, AnUnhookedWidgetGetsItsKeysUntouched)
{
    void* field = TestWidgets::makeLineEdit(10, 10, 100, 20);
    Hooked hooked;
    // With both swallowed, 'C' leaves no text, so the final "d" can only come from the key sent
    // after the hook ended.
    hooked.swallow = {0x100, 0x102};
    {
        Window::Subclass subclass;
        subclass.registerProc(field, hooked.callback());
        TestWidgets::sendKeyPress(field, 'C', "c");
    }
    // The object went, and its hook with it.
    TestWidgets::sendKeyPress(field, 'D', "d");
    EXPECT_EQ(TestWidgets::lineEditText(field), "d");
    // The one message is the key down of 'C': swallowing it prevents its character message, and
    // 'D' adds none.
    EXPECT_EQ(hooked.messages.size(), 1u);
    TestWidgets::destroyWidget(field);
}

} // namespace
