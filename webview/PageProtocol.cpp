/*
 * Builds the scripts and reads the messages that link a page to the native side, and shapes
 * resource answers as HTTP-like responses. The start script installs window.__JUCE__ in the page;
 * events then go in through the emit script, and the JSON text the page posts comes back through
 * parsePageMessage. The functions keep no state between calls. The scripts, the JSON property
 * names and StandInBrowser's reading of the start script depend on each other, so they must change
 * together.
 */
#include "webview/PageProtocol.h"

#include "support/JsonNesting.h"

namespace web::protocol
{

bool isUnderResourceProviderRoot (const juce::String& url)
{
    const juce::String root (resourceProviderRoot);
    return url.startsWithIgnoreCase (root) || url.equalsIgnoreCase (root.dropLastCharacters (1));
}

juce::String providerPathForUrl (const juce::String& url)
{
    const juce::String origin = juce::String (resourceProviderRoot).dropLastCharacters (1);
    auto rest = url.substring (origin.length());
    rest = rest.upToFirstOccurrenceOf ("#", false, false).upToFirstOccurrenceOf ("?", false, false);
    return rest.startsWithChar ('/') ? rest : "/" + rest;
}

juce::String toJavascriptStringLiteral (const juce::String& text)
{
    // Works on UTF-8 bytes. Bytes of multi-byte characters are copied unchanged, except for the
    // two line separators caught below.
    std::string out;
    const auto utf8 = text.toStdString();
    out.reserve (utf8.size() + 16);
    out += '"';

    static constexpr char hex[] = "0123456789abcdef";
    const auto appendUnicodeEscape = [&out] (unsigned int code)
    {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += hex[(code >> shift) & 0xf];
    };

    for (size_t i = 0; i < utf8.size(); ++i)
    {
        const auto c = static_cast<unsigned char> (utf8[i]);

        // Each continue moves the for loop on to the next byte, so a character escaped here is not
        // written again below.
        switch (c)
        {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            default:
                break;
        }

        if (c < 0x20 || c == 0x7f)
        {
            appendUnicodeEscape (c);
        }
        else if (c == '<' && i + 1 < utf8.size() && utf8[i + 1] == '/')
        {
            // Keeps the literal safe if it ever ends up inside an inline <script>.
            out += "<\\/";
            // The slash went out together with the "<", so it is skipped. JavaScript reads "<\/"
            // back as "</", which leaves the text unchanged.
            ++i;
        }
        else if (c == 0xe2 && i + 2 < utf8.size() && static_cast<unsigned char> (utf8[i + 1]) == 0x80 &&
                 (static_cast<unsigned char> (utf8[i + 2]) == 0xa8 || static_cast<unsigned char> (utf8[i + 2]) == 0xa9))
        {
            // U+2028 and U+2029 end a line inside older JavaScript string literals.
            appendUnicodeEscape (static_cast<unsigned char> (utf8[i + 2]) == 0xa8 ? 0x2028u : 0x2029u);
            // U+2028 is the three bytes e2 80 a8: this skips two of them and the loop's own step
            // the third.
            i += 2;
        }
        else
        {
            out += static_cast<char> (c);
        }
    }

    out += '"';
    // Zero bytes are escaped above, so the text ends at the terminator; no length to cast to int.
    return juce::String (juce::CharPointer_UTF8 (out.c_str()));
}

juce::String makeEmitScript (const juce::String& eventId, const juce::String& payloadJson)
{
    // The payload travels as a string literal holding JSON, not as script source; emitByBackend
    // runs JSON.parse on it. The checks on j make the script do nothing in a page without the
    // bridge.
    return "(function(){var j=window.__JUCE__;"
           "if(j&&j.backend&&typeof j.backend.emitByBackend==='function')"
           "j.backend.emitByBackend(" +
           toJavascriptStringLiteral (eventId) + "," + toJavascriptStringLiteral (payloadJson) + ");})();";
}

juce::var makeInitialisationData (const juce::StringArray& nativeFunctionNames)
{
    // Reference-counted: the var returned at the end takes ownership, so nothing deletes it by
    // hand.
    auto* data = new juce::DynamicObject();
#if JUCE_WINDOWS
    data->setProperty ("__juce__platform", juce::Array<juce::var> {juce::var ("windows")});
#else
    data->setProperty ("__juce__platform", juce::Array<juce::var> {juce::var ("linux")});
#endif

    juce::Array<juce::var> functions;
    for (const auto& name : nativeFunctionNames)
        functions.add (name);
    data->setProperty ("__juce__functions", functions);

    // Pages written for JUCE 8 may look up parameter relays by name; there are none here, but
    // the lists exist so those look-ups find nothing instead of throwing.
    for (const auto* relayKind : {"__juce__sliders", "__juce__toggles", "__juce__comboBoxes"})
        data->setProperty (relayKind, juce::Array<juce::var>());

    return juce::var (data);
}

juce::String makePageStartScript (const juce::StringArray& nativeFunctionNames, const juce::String& postMessageCall)
{
    // Written on one line, as the data is pasted into the script and StandInBrowser reads it back
    // up to the first ";" followed by a line end.
    const auto initialisationData = juce::JSON::toString (makeInitialisationData (nativeFunctionNames), true);

    // The script leaves an existing backend alone, so running it twice in one page keeps the
    // listeners already registered. postMessageCall becomes the body of a function whose parameter
    // is named message, and must use that name. callListeners goes through a copy of the list, so
    // a listener may remove itself while it runs.
    return juce::String (R"JS(
(function () {
  "use strict";
  if (window.__JUCE__ !== undefined && window.__JUCE__.backend !== undefined)
    return;

  class ListenerList {
    constructor() { this.listeners = new Map(); this.nextId = 0; }
    addListener(fn) { const id = this.nextId++; this.listeners.set(id, fn); return id; }
    removeListener(id) { this.listeners.delete(id); }
    callListeners(payload) {
      for (const fn of Array.from(this.listeners.values()))
        fn(payload);
    }
  }

  class Backend {
    constructor() { this.listeners = new Map(); }
    addEventListener(eventId, fn) {
      if (!this.listeners.has(eventId))
        this.listeners.set(eventId, new ListenerList());
      return [eventId, this.listeners.get(eventId).addListener(fn)];
    }
    removeEventListener(token) {
      if (!Array.isArray(token))
        return;
      const list = this.listeners.get(token[0]);
      if (list !== undefined)
        list.removeListener(token[1]);
    }
    emitEvent(eventId, object) {
      window.__JUCE__.postMessage(JSON.stringify({ eventId: eventId, payload: object }));
    }
    emitByBackend(eventId, objectJson) {
      const list = this.listeners.get(eventId);
      if (list !== undefined)
        list.callListeners(JSON.parse(objectJson));
    }
  }

  const juce = window.__JUCE__ !== undefined ? window.__JUCE__ : {};
  juce.postMessage = function (message) { )JS") +
           postMessageCall + R"JS(; };
  juce.backend = new Backend();
  juce.initialisationData = )JS" +
           initialisationData + R"JS(;
  window.__JUCE__ = juce;
})();
)JS";
}

std::optional<PageMessage> parsePageMessage (const juce::String& messageJson)
{
    // Checked on the raw text before parsing, because juce::JSON::parse recurses into nested
    // arrays and objects and deep input could exhaust the stack.
    if (alc::jsonNestsDeeperThan (messageJson.toRawUTF8(), maxPageMessageDepth))
        return std::nullopt;

    juce::var parsed;
    if (juce::JSON::parse (messageJson, parsed).failed() || ! parsed.isObject())
        return std::nullopt;

    // A number or an empty string as eventId is refused. A missing payload is accepted and arrives
    // as a void var.
    const auto eventId = parsed.getProperty ("eventId", {});
    if (! eventId.isString() || eventId.toString().isEmpty())
        return std::nullopt;

    return PageMessage {eventId.toString(), parsed.getProperty ("payload", {})};
}

juce::String toPayloadJson (const juce::var& payload)
{
    // JSON has no undefined, and the page's JSON.parse would throw on it.
    if (payload.isVoid() || payload.isUndefined())
        return "null";

    return juce::JSON::toString (payload, true);
}

ResourceResponse makeResourceResponse (std::optional<Resource> resource,
                                       const std::optional<juce::String>& allowedOrigin)
{
    ResourceResponse response;

    // Added before the 404 branch, so a page of the allowed origin can read a "not found" answer
    // as well.
    if (allowedOrigin.has_value())
        response.headers.emplace_back ("Access-Control-Allow-Origin", *allowedOrigin);

    if (! resource.has_value())
    {
        response.status = 404;
        response.headers.emplace_back ("Content-Type", "text/plain");
        return response;
    }

    response.status = 200;
    // WebKit hides the MIME type from the page unless it is also a header.
    response.headers.emplace_back ("Content-Type", resource->mimeType.isNotEmpty()
                                                       ? resource->mimeType
                                                       : juce::String ("application/octet-stream"));
    // The length must be taken before the next line moves the data away.
    response.headers.emplace_back ("Content-Length", juce::String (static_cast<juce::int64> (resource->data.size())));
    response.body = std::move (resource->data);
    return response;
}

} // namespace web::protocol
