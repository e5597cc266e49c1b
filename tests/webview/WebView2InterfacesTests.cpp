/*
 * Checks the declarations and helpers through which the program talks to WebView2 over COM. Calls
 * go by position in a method table, so slotOf turns a method pointer into its slot number to
 * compare with the published one. The other tests cover the callbacks handed to the browser, whose
 * reference count decides how long the captured function lives, and the reading of text the
 * browser returns.
 */
#include "webview/windows/ComObjects.h"
#include "webview/windows/WebView2Interfaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{

using namespace web::webview2;

/** The table slot of a virtual method, read from its pointer to member as GCC lays it out
    (the Itanium C++ ABI: one plus the byte offset into the table).
*/
template <typename Method> std::size_t slotOf (Method method)
{
    // In this ABI a pointer to member is two words, the method and an adjustment to this. Under a
    // layout of another size the arithmetic below would be meaningless, so the build stops.
    static_assert (sizeof (Method) == 2 * sizeof (std::uintptr_t));
    std::uintptr_t raw = 0;
    std::memcpy (&raw, &method, sizeof (raw));
    // With 8-byte pointers, slot 3 is stored as 3 * 8 + 1 = 25, and (25 - 1) / 8 gives 3 again.
    // This holds only for virtual methods; for others the word is a plain address.
    return (raw - 1) / sizeof (void*);
}

// Slots (IUnknown's three first) as WebView2's published ABI numbers them. A method left out of
// a declaration, or one too many, moves every slot after it and fails here.
TEST (WebView2Interfaces, MethodsSitInTheirPublishedSlots)
{
    EXPECT_EQ (slotOf (&Environment::CreateCoreWebView2Controller), 3u);
    EXPECT_EQ (slotOf (&Environment::CreateWebResourceResponse), 4u);
    EXPECT_EQ (slotOf (&Environment::remove_NewBrowserVersionAvailable), 7u);

    EXPECT_EQ (slotOf (&Controller::put_IsVisible), 4u);
    EXPECT_EQ (slotOf (&Controller::put_Bounds), 6u);
    EXPECT_EQ (slotOf (&Controller::Close), 24u);
    EXPECT_EQ (slotOf (&Controller::get_CoreWebView2), 25u);
    // Controller2 continues Controller's table, whose last slot is 25, so its own methods start at
    // 26.
    EXPECT_EQ (slotOf (&Controller2::put_DefaultBackgroundColor), 27u);

    EXPECT_EQ (slotOf (&WebView::get_Settings), 3u);
    EXPECT_EQ (slotOf (&WebView::get_Source), 4u);
    EXPECT_EQ (slotOf (&WebView::Navigate), 5u);
    EXPECT_EQ (slotOf (&WebView::add_NavigationStarting), 7u);
    EXPECT_EQ (slotOf (&WebView::add_ContentLoading), 9u);
    EXPECT_EQ (slotOf (&WebView::add_NavigationCompleted), 15u);
    EXPECT_EQ (slotOf (&WebView::AddScriptToExecuteOnDocumentCreated), 27u);
    EXPECT_EQ (slotOf (&WebView::ExecuteScript), 29u);
    EXPECT_EQ (slotOf (&WebView::add_WebMessageReceived), 34u);
    EXPECT_EQ (slotOf (&WebView::add_NewWindowRequested), 44u);
    EXPECT_EQ (slotOf (&WebView::add_WebResourceRequested), 55u);
    EXPECT_EQ (slotOf (&WebView::AddWebResourceRequestedFilter), 57u);
    EXPECT_EQ (slotOf (&WebView::remove_WindowCloseRequested), 60u);

    EXPECT_EQ (slotOf (&Settings::put_IsWebMessageEnabled), 6u);
    EXPECT_EQ (slotOf (&Settings::put_IsStatusBarEnabled), 10u);
    EXPECT_EQ (slotOf (&Settings::put_IsBuiltInErrorPageEnabled), 20u);

    EXPECT_EQ (slotOf (&WebResourceRequestedEventArgs::get_Request), 3u);
    EXPECT_EQ (slotOf (&WebResourceRequestedEventArgs::put_Response), 5u);
    EXPECT_EQ (slotOf (&WebResourceRequestedEventArgs::GetDeferral), 6u);
    EXPECT_EQ (slotOf (&WebResourceRequest::get_Uri), 3u);
    EXPECT_EQ (slotOf (&Deferral::Complete), 3u);
    EXPECT_EQ (slotOf (&WebMessageReceivedEventArgs::get_Source), 3u);
    EXPECT_EQ (slotOf (&WebMessageReceivedEventArgs::TryGetWebMessageAsString), 5u);
    EXPECT_EQ (slotOf (&NavigationStartingEventArgs::get_Uri), 3u);
    EXPECT_EQ (slotOf (&NavigationStartingEventArgs::put_Cancel), 8u);
    EXPECT_EQ (slotOf (&NavigationCompletedEventArgs::get_IsSuccess), 3u);
    EXPECT_EQ (slotOf (&NavigationCompletedEventArgs::get_WebErrorStatus), 4u);
    EXPECT_EQ (slotOf (&NewWindowRequestedEventArgs::put_Handled), 6u);
    EXPECT_EQ (slotOf (&EnvironmentCompletedHandler::Invoke), 3u);
    EXPECT_EQ (slotOf (&WebResourceRequestedHandler::Invoke), 3u);
}

TEST (WebView2Interfaces, CallbacksAnswerForTheirOwnInterfaceAndLiveWhileReferenced)
{
    // The shared count doubles as a lifetime probe: the test holds one reference and the
    // callback's captured copy another, so use_count() shows whether the function still exists.
    auto calls = std::make_shared<int> (0);
    HRESULT seenResult = S_OK;
    auto callback = makeCallback<ControllerCompletedHandler> (
        [calls, &seenResult] (HRESULT result, Controller* controller)
        {
            ++*calls;
            seenResult = result;
            EXPECT_EQ (controller, nullptr);
        });

    void* asked = nullptr;
    EXPECT_EQ (callback->QueryInterface (iidControllerCompletedHandler, &asked), S_OK);
    EXPECT_EQ (asked, callback.get());
    EXPECT_EQ (callback->QueryInterface (IID_IUnknown, &asked), S_OK);
    // A refused query must also clear the output. The pointer still holds the previous answer at
    // this point, so leaving it untouched would be noticed.
    EXPECT_EQ (callback->QueryInterface (iidEnvironmentCompletedHandler, &asked), E_NOINTERFACE);
    EXPECT_EQ (asked, nullptr);
    // One reference from callback plus two from the queries makes 3, so the releases report 2 and
    // then 1. They must match the queries exactly, as callback still releases its own later.
    EXPECT_EQ (callback->Release(), 2u); // the two answered queries added one each
    EXPECT_EQ (callback->Release(), 1u);

    // As the browser calls it: through the table.
    ControllerCompletedHandler* asBrowserSeesIt = callback.get();
    // Invoke returns S_OK although it was handed E_FAIL: the failure is an argument for the
    // function, not the outcome of the call.
    EXPECT_EQ (asBrowserSeesIt->Invoke (E_FAIL, nullptr), S_OK);
    EXPECT_EQ (*calls, 1);
    EXPECT_EQ (seenResult, E_FAIL);

    // Whoever holds a reference keeps the function; the last release frees it.
    auto held = callback;
    // The copy in held now owns the only reference, so the function and its captured pointer
    // survive: the count stays at 2 until held lets go.
    callback.reset();
    EXPECT_EQ (calls.use_count(), 2);
    held.reset();
    EXPECT_EQ (calls.use_count(), 1);
}

TEST (WebView2Interfaces, ReturnedTextIsReadAndFreed)
{
    // The last two characters take two and four bytes in UTF-8, and the final one needs a
    // surrogate pair in Windows' 16-bit text, so a conversion that goes unit by unit would fail.
    const wchar_t text[] = L"https://juce.backend/\u00e9\U0001F3B5";
    // Allocated with COM's task allocator because takeText takes ownership and frees it; the
    // pointer must not be used afterwards. sizeof counts bytes and includes the terminator.
    auto* copy = static_cast<LPWSTR> (CoTaskMemAlloc (sizeof (text)));
    std::memcpy (copy, text, sizeof (text));

    EXPECT_EQ (takeText (copy),
               juce::String (juce::CharPointer_UTF8 ("https://juce.backend/\xc3\xa9\xf0\x9f\x8e\xb5")));
    // A null pointer reads as empty text, so callers need no check of their own.
    EXPECT_EQ (takeText (nullptr), juce::String());
}

} // namespace
