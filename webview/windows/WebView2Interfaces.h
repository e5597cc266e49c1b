/*
 * Describes to the compiler the binary layout of the WebView2 objects that the browser calls, and
 * of the handlers it implements for WebView2 to call back. The calls start at the environment,
 * which makes the controller; the controller gives access to the browser, and the browser raises
 * events whose argument objects are declared near the end. Results of longer work come through
 * handlers, while short queries write to "out" parameters. Objects returned that way carry a
 * reference for the caller to release, and returned strings are memory for the caller to free.
 * Moving, adding or removing a virtual method shifts those after it and makes calls land on the
 * wrong function.
 */
#pragma once

// Our own declarations of the part of Microsoft's WebView2 COM API this browser uses.
//
// Where the facts come from: the interface names, method names, parameter types and the
// meaning of each call are those of Microsoft's public WebView2 Win32 reference
// (learn.microsoft.com/microsoft-edge/webview2/reference/win32/). The interface ids and the
// order of the methods in each interface's table are the published ABI of that API (the same
// ids and order every language binding of WebView2 uses); a COM table must list its methods in
// exactly that order. Methods we never call are still declared, only to hold their place, with
// untyped parameters. Nothing here is taken from Microsoft's SDK header.
//
// Every interface derives from IUnknown (QueryInterface, AddRef, Release first) and has no
// virtual destructor, so the compiler lays its table out as COM expects.

#include <objidl.h>
#include <unknwn.h>
#include <windows.h>

#include <cstdint>

namespace web::webview2
{

/** The token an add_... call returns, needed only to remove the handler again. */
struct EventToken
{
    // Eight bytes, passed by value to the remove_... methods, so the size is part of the binary
    // interface.
    std::int64_t value;
};

/** A colour as WebView2 takes it: alpha, red, green, blue. */
struct Colour
{
    // The order of these four bytes is fixed, because the struct is passed by value and filled by
    // position: {255, 10, 20, 30} is opaque with red 10, green 20 and blue 30.
    BYTE a;
    BYTE r;
    BYTE g;
    BYTE b;
};

/** COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL: a resource filter that matches every kind of request. */
inline constexpr int webResourceContextAll = 0;

//==============================================================================
// Interface ids.

// {b96d755e-0319-4e92-a296-23436f46a1fc}
inline constexpr GUID iidEnvironment {0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
// {4d00c0d1-9434-4eb6-8078-8697a560334f}
inline constexpr GUID iidController {0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
// {c979903e-d4ca-4228-92eb-47ee3fa96eab}
inline constexpr GUID iidController2 {0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
// {76eceacb-0462-4d94-ac83-423a6793775e}
inline constexpr GUID iidWebView {0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};

// The handlers we implement answer QueryInterface for these.
// {4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d}
inline constexpr GUID iidEnvironmentCompletedHandler {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
// {6c4819f3-c9b7-4260-8127-c9f5bde7f68c}
inline constexpr GUID iidControllerCompletedHandler {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
// {57213f19-00e6-49fa-8e07-898ea01ecbd2}
inline constexpr GUID iidWebMessageReceivedHandler {
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
// {ab00b74c-15f1-4646-80e8-e76341d25d71}
inline constexpr GUID iidWebResourceRequestedHandler {
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
// {9adbe429-f36d-432b-9ddc-f8881fbd76e3}
inline constexpr GUID iidNavigationStartingHandler {
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
// {364471e7-f2be-4910-bdba-d72077d51c4b}
inline constexpr GUID iidContentLoadingHandler {
    0x364471e7, 0xf2be, 0x4910, {0xbd, 0xba, 0xd7, 0x20, 0x77, 0xd5, 0x1c, 0x4b}};
// {d33a35bf-1c49-4f98-93ab-006e0533fe1c}
inline constexpr GUID iidNavigationCompletedHandler {
    0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};
// {d4c185fe-c81c-4989-97af-2d3fa7ab5651}
inline constexpr GUID iidNewWindowRequestedHandler {
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
// {b99369f3-9b11-47b5-bc6f-8e7895fcea17}
inline constexpr GUID iidAddScriptCompletedHandler {
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
// {49511172-cc67-4bca-9923-137112f4c4cc}
inline constexpr GUID iidExecuteScriptCompletedHandler {
    0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};

//==============================================================================
// Completed and event handlers: IUnknown and one Invoke.

template <const GUID& Id, typename... Args> struct Handler : public IUnknown
{
    static constexpr const GUID& iid = Id;
    // The fourth entry of the table, after the three of IUnknown. The id is part of the type, so
    // two handlers with equal parameters stay distinct: AddScriptCompletedHandler and
    // ExecuteScriptCompletedHandler both take HRESULT and LPCWSTR, yet neither can be passed for
    // the other.
    virtual HRESULT STDMETHODCALLTYPE Invoke (Args... args) = 0;
};

// Named ahead because the handler aliases below use pointers to these types, while the interfaces
// in turn take those handlers as parameters.
struct Environment;
struct Controller;
struct WebView;
struct Settings;
struct WebResourceRequestedEventArgs;
struct WebResourceRequest;
struct WebResourceResponse;
struct Deferral;
struct WebMessageReceivedEventArgs;
struct NavigationStartingEventArgs;
struct NavigationCompletedEventArgs;
struct NewWindowRequestedEventArgs;

using EnvironmentCompletedHandler = Handler<iidEnvironmentCompletedHandler, HRESULT, Environment*>;
using ControllerCompletedHandler = Handler<iidControllerCompletedHandler, HRESULT, Controller*>;
using WebMessageReceivedHandler = Handler<iidWebMessageReceivedHandler, WebView*, WebMessageReceivedEventArgs*>;
using WebResourceRequestedHandler = Handler<iidWebResourceRequestedHandler, WebView*, WebResourceRequestedEventArgs*>;
using NavigationStartingHandler = Handler<iidNavigationStartingHandler, WebView*, NavigationStartingEventArgs*>;
using ContentLoadingHandler = Handler<iidContentLoadingHandler, WebView*, IUnknown*>;
using NavigationCompletedHandler = Handler<iidNavigationCompletedHandler, WebView*, NavigationCompletedEventArgs*>;
using NewWindowRequestedHandler = Handler<iidNewWindowRequestedHandler, WebView*, NewWindowRequestedEventArgs*>;
using AddScriptCompletedHandler = Handler<iidAddScriptCompletedHandler, HRESULT, LPCWSTR>;
using ExecuteScriptCompletedHandler = Handler<iidExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;

//==============================================================================
/** ICoreWebView2Environment */
struct Environment : public IUnknown
{
    // Returns before the controller exists. The HRESULT says only whether the request was
    // accepted; the handler later receives the real result and a controller that it must AddRef to
    // keep.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller (HWND parentWindow,
                                                                    ControllerCompletedHandler* handler) = 0;
    // Builds an answer for a page request without sending it; put_Response on the event's
    // arguments does that. All headers go in one string, and the new response arrives with a
    // reference that the caller owns.
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse (IStream* content, int statusCode, LPCWSTR reasonPhrase,
                                                                 LPCWSTR headers, WebResourceResponse** response) = 0;
    // This entry and the two after it end the table at slot 7, counting from zero with IUnknown in
    // 0 to 2.
    virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString (LPWSTR* versionInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable (IUnknown*, EventToken*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable (EventToken) = 0;
};

/** ICoreWebView2Controller */
struct Controller : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE get_IsVisible (BOOL* isVisible) = 0;
    // The partner of get_IsVisible. The start sets TRUE only once the bounds are in place, so the
    // browser does not show at a wrong size.
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible (BOOL isVisible) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Bounds (RECT* bounds) = 0;
    // The rectangle is relative to the parent window's client area, not to the screen, so filling
    // the parent means starting at 0,0. The browser does not follow its parent's size by itself;
    // this has to be called again on each change.
    virtual HRESULT STDMETHODCALLTYPE put_Bounds (RECT bounds) = 0;
    // From here to put_ParentWindow the entries hold places. Events come as an add_... and
    // remove_... pair, so each takes two slots.
    virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor (double*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor (double) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged (IUnknown*, EventToken*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged (EventToken) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor (RECT, double) = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveFocus (int) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested (IUnknown*, EventToken*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested (EventToken) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_GotFocus (IUnknown*, EventToken*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_GotFocus (EventToken) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_LostFocus (IUnknown*, EventToken*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_LostFocus (EventToken) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed (IUnknown*, EventToken*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed (EventToken) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ParentWindow (HWND*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ParentWindow (HWND) = 0;
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
    // Shuts the browser down, which releasing references alone does not do at a definite moment.
    // Objects obtained from the controller are of no further use afterwards.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    // The last of 23 methods here, in slot 25. It returns a new reference, so the pointer can be
    // held apart from the controller's.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2 (WebView** webView) = 0;
};

/** ICoreWebView2Controller2 */
struct Controller2 : public Controller
{
    // The table continues from Controller's, which is why this type derives from Controller and
    // not from IUnknown: the two methods take slots 26 and 27. An object must be asked for this
    // interface with QueryInterface; casting a Controller pointer would call past the end of a
    // table on runtimes that lack it.
    virtual HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor (Colour*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor (Colour backgroundColor) = 0;
};

/** ICoreWebView2 */
struct WebView : public IUnknown
{
    // Returns a settings object that stays tied to this browser, so changes made through it act
    // here. They apply from the next navigation, hence they are made before the first one.
    virtual HRESULT STDMETHODCALLTYPE get_Settings (Settings** settings) = 0;
    // The address of the top-level document. The string is allocated for the caller, who frees it
    // with CoTaskMemFree, as takeText does.
    virtual HRESULT STDMETHODCALLTYPE get_Source (LPWSTR* uri) = 0;
    // Only begins a navigation. What becomes of it shows in the events: NavigationStarting, where
    // it may be cancelled, then ContentLoading, then NavigationCompleted.
    virtual HRESULT STDMETHODCALLTYPE Navigate (LPCWSTR uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE NavigateToString (LPCWSTR) = 0;
    // The browser takes its own reference to the handler, so the caller can drop its one after the
    // call. The same holds for the other add_... methods.
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting (NavigationStartingHandler* handler,
                                                              EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting (EventToken) = 0;
    // The event's arguments are typed as plain IUnknown in the handler, because nothing is read
    // from them.
    virtual HRESULT STDMETHODCALLTYPE add_ContentLoading (ContentLoadingHandler* handler, EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading (EventToken) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_SourceChanged (IUnknown*, EventToken*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged (EventToken) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged (IUnknown*, EventToken*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged (EventToken) = 0;
    // Raised for failed loads as well, so the handler must ask its arguments whether the page
    // succeeded.
    virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted (NavigationCompletedHandler* handler,
                                                               EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted (EventToken) = 0;
    // The next ten entries, five events in pairs, fill slots 17 to 26 and so bring
    // AddScriptToExecuteOnDocumentCreated to slot 27.
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting (IUnknown*, EventToken*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting (EventToken) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted (IUnknown*, EventToken*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted (EventToken) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening (IUnknown*, EventToken*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening (EventToken) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested (IUnknown*, EventToken*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested (EventToken) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed (IUnknown*, EventToken*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed (EventToken) = 0;
    // Affects documents created after the script is registered, not one already shown.
    // Registration finishes when the handler is called, so a navigation started earlier could miss
    // the script.
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated (LPCWSTR javaScript,
                                                                           AddScriptCompletedHandler* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated (LPCWSTR) = 0;
    // Runs in the document shown at that moment and returns at once; the handler gets the outcome,
    // with the script's value as JSON text. A script meant for every page belongs in the method
    // above instead.
    virtual HRESULT STDMETHODCALLTYPE ExecuteScript (LPCWSTR javaScript, ExecuteScriptCompletedHandler* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE CapturePreview (int, IStream*, IUnknown*) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson (LPCWSTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString (LPCWSTR) = 0;
    // Raised when a page calls window.chrome.webview.postMessage, provided that web messages are
    // enabled in Settings.
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived (WebMessageReceivedHandler* handler,
                                                              EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived (EventToken) = 0;
    // Eight placeholders from here to Stop keep add_NewWindowRequested in slot 44.
    virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod (LPCWSTR, LPCWSTR, IUnknown*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId (UINT32*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanGoBack (BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanGoForward (BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
    virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver (LPCWSTR, IUnknown**) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    // Covers window.open and links that ask for a new window. If the handler neither supplies a
    // window nor marks the request as handled, the browser opens one of its own.
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested (NewWindowRequestedHandler* handler,
                                                              EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested (EventToken) = 0;
    // Placeholders again, up to get_ContainsFullScreenElement in slot 54; some have no remove_...
    // partner, so the slots cannot be counted simply in pairs.
    virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged (IUnknown*, EventToken*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged (EventToken) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle (LPWSTR*) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript (LPCWSTR, VARIANT*) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript (LPCWSTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged (IUnknown*, EventToken*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged (EventToken) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement (BOOL*) = 0;
    // Adding the handler is only half of it: without a matching AddWebResourceRequestedFilter call
    // the event is not raised.
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested (WebResourceRequestedHandler* handler,
                                                                EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested (EventToken) = 0;
    // The address may hold wildcards, and the context narrows the match by kind of resource. It is
    // an enumeration in the published API and has the size of an int.
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter (LPCWSTR uri, int resourceContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter (LPCWSTR, int) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested (IUnknown*, EventToken*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested (EventToken) = 0;
};

/** ICoreWebView2Settings */
struct Settings : public IUnknown
{
    // Each setting is a get_ and put_ pair, so a property's setter sits directly after its getter:
    // put_IsWebMessageEnabled is slot 6 and put_IsStatusBarEnabled slot 10.
    virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled (BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled (BOOL) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled (BOOL*) = 0;
    // Takes a Windows BOOL, which is an int, not a C++ bool; the widths differ, so the type must
    // stay as it is.
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled (BOOL isWebMessageEnabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled (BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled (BOOL) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled (BOOL*) = 0;
    // The status bar is the small text shown, for example, while the pointer rests on a link.
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled (BOOL isStatusBarEnabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled (BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled (BOOL) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled (BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled (BOOL) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed (BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed (BOOL) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled (BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled (BOOL) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled (BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled (BOOL) = 0;
};

/** ICoreWebView2WebResourceRequestedEventArgs */
struct WebResourceRequestedEventArgs : public IUnknown
{
    // Gives a new reference to the request, which has to be released like any other returned
    // object.
    virtual HRESULT STDMETHODCALLTYPE get_Request (WebResourceRequest** request) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Response (WebResourceResponse**) = 0;
    // Supplies the answer in place of a real fetch. It counts only while the browser still waits:
    // before the handler returns, or before Complete() when a deferral was taken.
    virtual HRESULT STDMETHODCALLTYPE put_Response (WebResourceResponse* response) = 0;
    // Must be called inside the handler. It keeps the request open after the handler returns, so
    // the answer can be made later; the arguments then need a reference of their own to stay
    // usable.
    virtual HRESULT STDMETHODCALLTYPE GetDeferral (Deferral** deferral) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ResourceContext (int*) = 0;
};

/** ICoreWebView2WebResourceRequest */
struct WebResourceRequest : public IUnknown
{
    // The full address requested, in memory the caller frees. The other methods of this interface
    // only hold their places.
    virtual HRESULT STDMETHODCALLTYPE get_Uri (LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Uri (LPCWSTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Method (LPWSTR*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Method (LPCWSTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Content (IStream**) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Content (IStream*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Headers (IUnknown**) = 0;
};

/** ICoreWebView2WebResourceResponse: made by the environment and handed back; never called. */
struct WebResourceResponse : public IUnknown
{
};

/** ICoreWebView2Deferral */
struct Deferral : public IUnknown
{
    // Ends the wait begun by GetDeferral. Until it is called the request stays pending, so it must
    // follow put_Response and also be reached when no response could be made.
    virtual HRESULT STDMETHODCALLTYPE Complete() = 0;
};

/** ICoreWebView2WebMessageReceivedEventArgs */
struct WebMessageReceivedEventArgs : public IUnknown
{
    // The address of the document that sent the message, which lets the receiver judge where the
    // text comes from.
    virtual HRESULT STDMETHODCALLTYPE get_Source (LPWSTR* source) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson (LPWSTR*) = 0;
    // Fails when the page posted something other than a string, such as an object or a number;
    // get_WebMessageAsJson is the form that covers those.
    virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString (LPWSTR* webMessageAsString) = 0;
};

/** ICoreWebView2NavigationStartingEventArgs */
struct NavigationStartingEventArgs : public IUnknown
{
    // The address about to be loaded. At this point get_Source on the browser does not yet name
    // it, so a decision about the navigation has to use this one.
    virtual HRESULT STDMETHODCALLTYPE get_Uri (LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated (BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsRedirected (BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders (IUnknown**) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Cancel (BOOL*) = 0;
    // Sixth of the seven entries here. TRUE stops the navigation and leaves the present page in
    // place; the value is read when the handler returns.
    virtual HRESULT STDMETHODCALLTYPE put_Cancel (BOOL cancel) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId (UINT64*) = 0;
};

/** ICoreWebView2NavigationCompletedEventArgs */
struct NavigationCompletedEventArgs : public IUnknown
{
    // Writes a BOOL through the pointer. The HRESULT tells whether the query worked, not whether
    // the page loaded, so the two must not be confused.
    virtual HRESULT STDMETHODCALLTYPE get_IsSuccess (BOOL* isSuccess) = 0;
    // An enumeration in the published API, received as an int of the same size. It is worth
    // reading when get_IsSuccess gave FALSE.
    virtual HRESULT STDMETHODCALLTYPE get_WebErrorStatus (int* webErrorStatus) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId (UINT64*) = 0;
};

/** ICoreWebView2NewWindowRequestedEventArgs */
struct NewWindowRequestedEventArgs : public IUnknown
{
    // The address the new window would have shown, in memory the caller frees.
    virtual HRESULT STDMETHODCALLTYPE get_Uri (LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_NewWindow (WebView*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NewWindow (WebView**) = 0;
    // TRUE tells the browser that the request has been dealt with. If no window was given through
    // put_NewWindow, none is opened, and the page that asked stays as it is.
    virtual HRESULT STDMETHODCALLTYPE put_Handled (BOOL handled) = 0;
};

/** CreateCoreWebView2EnvironmentWithOptions, the loader's documented entry point. */
using CreateEnvironmentWithOptions = HRESULT (STDMETHODCALLTYPE*) (LPCWSTR browserExecutableFolder,
                                                                   LPCWSTR userDataFolder, IUnknown* environmentOptions,
                                                                   EnvironmentCompletedHandler* handler);

} // namespace web::webview2
