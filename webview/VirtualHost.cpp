/*
 * Translates addresses between the component's own root and the https origin the browser uses, and
 * builds the text parts of an HTTP answer. Both translations and the navigation check rest on one
 * strict origin match, so they agree on which addresses count as ours. The functions keep no state
 * and can be called in any order.
 */
#include "webview/VirtualHost.h"

namespace web::virtualHost
{

namespace
{
    /** The rest of the address after origin when it names origin exactly (its host ends there);
        nothing otherwise.
    */
    std::optional<juce::String> pathAfterOrigin (const juce::String& url, const juce::String& originWithSlash)
    {
        const auto origin = originWithSlash.dropLastCharacters (1);
        if (! url.startsWithIgnoreCase (origin))
            return std::nullopt;

        const auto rest = url.substring (origin.length());
        if (rest.isEmpty())
            return juce::String ("/");

        // "https://juce.backend.example/" or "https://juce.backend:8443/" are other origins.
        const auto next = rest[0];
        if (next != '/' && next != '?' && next != '#')
            return std::nullopt;

        return next == '/' ? rest : "/" + rest;
    }
} // namespace

juce::String toBrowserUrl (const juce::String& componentUrl)
{
    if (const auto path = pathAfterOrigin (componentUrl, protocol::resourceProviderRoot))
        return juce::String (root).dropLastCharacters (1) + *path;

    return componentUrl;
}

juce::String toComponentUrl (const juce::String& browserUrl)
{
    if (const auto path = pathAfterOrigin (browserUrl, root))
        return juce::String (protocol::resourceProviderRoot).dropLastCharacters (1) + *path;

    return browserUrl;
}

bool isAllowedNavigation (const juce::String& browserUrl)
{
    // The blank page must match to the letter, so "about:blank#x" is refused.
    return pathAfterOrigin (browserUrl, root).has_value() || browserUrl == "about:blank";
}

juce::String toHeaderBlock (const std::vector<std::pair<juce::String, juce::String>>& headers)
{
    const auto oneLine = [] (const juce::String& text) { return text.removeCharacters ("\r\n"); };

    juce::String block;
    for (const auto& [name, value] : headers)
        block << oneLine (name) << ": " << oneLine (value) << "\r\n";
    return block;
}

juce::String reasonPhrase (int status)
{
    // The provider's answers are only ever found or missing.
    if (status == 200)
        return "OK";
    if (status == 404)
        return "Not Found";
    return "Error";
}

} // namespace web::virtualHost
