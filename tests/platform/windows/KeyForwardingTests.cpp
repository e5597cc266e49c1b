// The host's window gets the key the page forwards: a test window stands in for the host, with
// a child window standing in for the editor inside it.

#include "platform/KeyForwarding.h"
#include "platform/windows/Win32.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// One key message as the window procedure got it; window tells which of the test windows it
// reached.
struct KeyMessage
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Global because a window procedure is a plain function with no access to the fixture. SetUp
// empties it, so no test sees another's keys.
std::vector<KeyMessage> received;

// Serves the host, the editor and the pop-up alike, so a key that went to the wrong one is
// recorded too and fails the size or window checks.
LRESULT CALLBACK recordKeys (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN || message == WM_KEYUP)
        received.push_back ({window, message, wParam, lParam});
    return ::DefWindowProcW (window, message, wParam, lParam);
}

/** A host window, an editor window inside it, and a pop-up window the host owns. */
class HostWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = recordKeys;
        windowClass.hInstance = ::GetModuleHandleW (nullptr);
        // The class outlives each test, so a later SetUp in the same process fails to register it
        // again and its windows use the first registration.
        windowClass.lpszClassName = L"VorlaKeyTestWindow";
        ::RegisterClassW (&windowClass);

        host = ::CreateWindowExW (0, windowClass.lpszClassName, L"host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
        editor = ::CreateWindowExW (0, windowClass.lpszClassName, L"editor", WS_CHILD, 0, 0, 200, 100, host, nullptr,
                                    windowClass.hInstance, nullptr);
        // The host argument means parent for the WS_CHILD editor but owner for this WS_POPUP
        // window, so the tests cover both links.
        ownedPopup = ::CreateWindowExW (0, windowClass.lpszClassName, L"pop-up", WS_POPUP, 0, 0, 200, 100, host,
                                        nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE (host, nullptr);
        ASSERT_NE (editor, nullptr);
        ASSERT_NE (ownedPopup, nullptr);
        received.clear();
    }

    // The editor needs no call of its own, because destroying the host destroys its children.
    void TearDown() override
    {
        ::DestroyWindow (ownedPopup);
        ::DestroyWindow (host);
    }

    // Posted messages wait in this thread's queue until dispatched, so tests call this before
    // looking at received. It returns once the queue is empty instead of waiting for more.
    static void deliverPosted()
    {
        MSG message;
        while (::PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW (&message);
    }

    HWND host = nullptr, editor = nullptr, ownedPopup = nullptr;
};
} // namespace

TEST_F (HostWindows, PressAndReleaseReachTheOutermostWindowWithTheKeyboardsBits)
{
    struct Case
    {
        int virtualKey;
        // For the left arrow, 0x014B0001 is repeat count 1, scan code 0x4B and the extended bit
        // 24. The release adds bits 30 and 31, key was down and key is going up, giving
        // 0xC14B0001.
        LPARAM down, up; // scan codes of the US layout; the arrows are extended keys
    };

    const Case cases[] = {
        {VK_SPACE, 0x00390001, 0xC0390001}, {'A', 0x001E0001, 0xC01E0001},       {VK_ESCAPE, 0x00010001, 0xC0010001},
        {VK_LEFT, 0x014B0001, 0xC14B0001},  {VK_DELETE, 0x01530001, 0xC1530001},
    };

    for (const auto& c : cases)
    {
        received.clear();
        EXPECT_EQ (alc::platform::forwardKeyToOutermostWindow (editor, c.virtualKey, true),
                   alc::platform::KeyForwardResult::posted);
        EXPECT_EQ (alc::platform::forwardKeyToOutermostWindow (editor, c.virtualKey, false),
                   alc::platform::KeyForwardResult::posted);
        deliverPosted();

        ASSERT_EQ (received.size(), 2u) << "key " << c.virtualKey;
        EXPECT_EQ (received[0].window, host);
        EXPECT_EQ (received[0].message, (UINT) WM_KEYDOWN);
        EXPECT_EQ (received[0].wParam, (WPARAM) c.virtualKey);
        EXPECT_EQ (received[0].lParam, c.down) << std::hex << received[0].lParam;
        EXPECT_EQ (received[1].window, host);
        EXPECT_EQ (received[1].message, (UINT) WM_KEYUP);
        EXPECT_EQ (received[1].lParam, c.up) << std::hex << received[1].lParam;
    }
}

TEST_F (HostWindows, AKeyFromAnOwnedPopupGoesToTheWindowThatOwnsIt)
{
    alc::platform::forwardKeyToOutermostWindow (ownedPopup, VK_SPACE, true);
    deliverPosted();

    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0].window, host);
}

TEST_F (HostWindows, NothingIsPostedWithoutAWindowOrForAKeyWithoutAScanCode)
{
    EXPECT_EQ (alc::platform::forwardKeyToOutermostWindow (nullptr, VK_SPACE, true),
               alc::platform::KeyForwardResult::noWindow);
    EXPECT_EQ (alc::platform::forwardKeyToOutermostWindow (editor, 0xFF, true),
               alc::platform::KeyForwardResult::unmappedKey);
    // The queue is drained even though it should hold no key; otherwise a wrongly posted one would
    // go unnoticed.
    deliverPosted();
    EXPECT_TRUE (received.empty());
}
