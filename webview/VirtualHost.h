#pragma once

#include "webview/PageProtocol.h"

#include <juce_core/juce_core.h>

/** How the page protocol reads in a browser that serves custom content only for http(s)
    addresses (WebView2): the resource-provider root juce://juce.backend/ is shown under the
    reserved origin https://juce.backend/, and the provider's answers travel as HTTP responses
    whose headers are one block of text.
*/
namespace web::virtualHost
{

/** The origin that stands for resourceProviderRoot in such a browser. */
inline constexpr const char* root = "https://juce.backend/";

/** The filter under which the browser hands every request for the origin to us. */
inline constexpr const char* requestFilter = "https://juce.backend/*";

/** The browser's address for a component address: an address under resourceProviderRoot moves
    to the same path under root; any other address comes back unchanged.
*/
juce::String toBrowserUrl (const juce::String& componentUrl);

/** The component address for what the browser reports: an address under root (its origin
    exactly, scheme and host in any case, any path) moves back under resourceProviderRoot; any
    other address comes back unchanged, so the bridge keeps refusing it.
*/
juce::String toComponentUrl (const juce::String& browserUrl);

/** Whether the browser may show this address: our own origin, or the blank page that stands in
    while the page is unloaded. Everything else (other sites, look-alike hosts, other ports,
    other schemes) is refused.
*/
bool isAllowedNavigation (const juce::String& browserUrl);

/** The response headers as one block, "Name: value" lines each ended by CR LF. Line breaks in
    a name or value are dropped, so no header can add another.
*/
juce::String toHeaderBlock (const std::vector<std::pair<juce::String, juce::String>>& headers);

/** The reason phrase of an HTTP status: "OK", "Not Found", and "Error" for any other. */
juce::String reasonPhrase (int status);

} // namespace web::virtualHost
