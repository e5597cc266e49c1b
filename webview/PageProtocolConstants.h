#pragma once

// The names both sides of the page bridge agree on; free of JUCE so the helper can use them.

namespace web::protocol
{

/** The address under which the resource provider answers. */
inline constexpr const char* resourceProviderRoot = "juce://juce.backend/";

/** The URI scheme and host of resourceProviderRoot. */
inline constexpr const char* resourceScheme = "juce";
inline constexpr const char* resourceHost = "juce.backend";

/** The message handler through which the page posts its JSON text. */
inline constexpr const char* messageHandlerName = "__JUCE__";

/** How the page start script hands a message to each browser. */
inline constexpr const char* webKitPostMessageCall = "window.webkit.messageHandlers.__JUCE__.postMessage(message)";
inline constexpr const char* webView2PostMessageCall = "window.chrome.webview.postMessage(message)";

/** Event names of the native-function calls. */
inline constexpr const char* invokeEventId = "__juce__invoke";
inline constexpr const char* completeEventId = "__juce__complete";

} // namespace web::protocol
