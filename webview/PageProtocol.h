#pragma once

#include "webview/PageProtocolConstants.h"
#include "webview/Resource.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

/** The page side of the bridge, as pure rules: the script that gives every page its
    window.__JUCE__ object, the script that delivers an event to it, how a posted message reads,
    and how a provider's answer becomes an HTTP-like response. Shared by every back end.
*/
namespace web::protocol
{

/** True for addresses below resourceProviderRoot (its origin, any path). */
bool isUnderResourceProviderRoot (const juce::String& url);

/** The path the provider sees for an address under the root: starts with "/", keeps the query,
    drops a fragment.
*/
juce::String providerPathForUrl (const juce::String& url);

/** A double-quoted JavaScript string literal holding the text exactly. Quotes, backslashes,
    control characters, U+2028/U+2029 and "</" are escaped; other characters stay as they are.
*/
juce::String toJavascriptStringLiteral (const juce::String& text);

/** The script that hands an event to the page's window.__JUCE__.backend.emitByBackend. It does
    nothing (and throws nothing) in a page that has no bridge.
*/
juce::String makeEmitScript (const juce::String& eventId, const juce::String& payloadJson);

/** The script run at the start of every page: window.__JUCE__ with postMessage, backend
    (addEventListener, removeEventListener, emitEvent, emitByBackend) and initialisationData
    (__juce__platform ["linux"] or ["windows"], __juce__functions, and empty relay lists). postMessageCall is the
   expression that takes the JSON text to the native side, with the text as `message`.
*/
juce::String makePageStartScript (const juce::StringArray& nativeFunctionNames, const juce::String& postMessageCall);

/** The initialisation data object the page start script installs. */
juce::var makeInitialisationData (const juce::StringArray& nativeFunctionNames);

/** One message the page posted: {"eventId": ..., "payload": ...}. */
struct PageMessage
{
    juce::String eventId;
    juce::var payload;
};

/** How deeply a posted message may nest arrays and objects. */
inline constexpr int maxPageMessageDepth = 64;

/** Reads a posted message; nothing when it is not an object with a text eventId, or nests
    deeper than maxPageMessageDepth.
*/
std::optional<PageMessage> parsePageMessage (const juce::String& messageJson);

/** The JSON text of a value as the page will parse it (void becomes null). */
juce::String toPayloadJson (const juce::var& payload);

} // namespace web::protocol

namespace web
{

/** An answer to one resource request, as the browser receives it. */
struct ResourceResponse
{
    int status = 404;
    std::vector<std::pair<juce::String, juce::String>> headers;
    std::vector<std::byte> body;
};

namespace protocol
{
    /** 200 with Content-Type (and Access-Control-Allow-Origin when given) for a resource;
        404 with an empty body for none.
    */
    ResourceResponse makeResourceResponse (std::optional<Resource> resource,
                                           const std::optional<juce::String>& allowedOrigin);
} // namespace protocol

} // namespace web
