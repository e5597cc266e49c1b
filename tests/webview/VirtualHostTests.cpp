#include "webview/PageProtocol.h"
#include "webview/VirtualHost.h"

#include <gtest/gtest.h>

namespace
{

using namespace web;

TEST (VirtualHost, ComponentAddressesMoveToTheReservedOriginAndBack)
{
    // Only the origin changes: path, query, fragment and escapes such as %20 must come through
    // exactly as written.
    const std::vector<std::pair<juce::String, juce::String>> pairs {
        {"juce://juce.backend/", "https://juce.backend/"},
        {"juce://juce.backend/index.html", "https://juce.backend/index.html"},
        {"juce://juce.backend/api/library.json?since=3#top", "https://juce.backend/api/library.json?since=3#top"},
        {"juce://juce.backend/covers/Pack%20One/cover.png", "https://juce.backend/covers/Pack%20One/cover.png"},
    };

    for (const auto& [componentUrl, browserUrl] : pairs)
    {
        EXPECT_EQ (virtualHost::toBrowserUrl (componentUrl), browserUrl);
        EXPECT_EQ (virtualHost::toComponentUrl (browserUrl), componentUrl);
        EXPECT_TRUE (protocol::isUnderResourceProviderRoot (virtualHost::toComponentUrl (browserUrl)));
    }

    // What WebView2 reports may differ in case and lack the root's slash.
    EXPECT_EQ (virtualHost::toComponentUrl ("HTTPS://Juce.Backend/x.js"), "juce://juce.backend/x.js");
    // The slash is added right after the host, even before a query, because the root check needs
    // it.
    EXPECT_EQ (virtualHost::toComponentUrl ("https://juce.backend"), "juce://juce.backend/");
    EXPECT_EQ (virtualHost::toComponentUrl ("https://juce.backend?a=1"), "juce://juce.backend/?a=1");
}

TEST (VirtualHost, OtherOriginsStayOutsideTheRoot)
{
    // Near misses of the origin: a longer host, a port, the wrong scheme, and the origin's text
    // inside a path or query. Matching on part of the text would let some of them in.
    for (const juce::String url :
         {"https://juce.backend.example.com/", "https://juce.backend:8443/", "https://juce.backendx/",
          "http://juce.backend/", "https://example.com/juce.backend/", "https://evil.example/?https://juce.backend/",
          "about:blank", "file:///C:/x.html", ""})
    {
        EXPECT_EQ (virtualHost::toComponentUrl (url), url);
        EXPECT_FALSE (protocol::isUnderResourceProviderRoot (virtualHost::toComponentUrl (url))) << url;
        // about:blank is the one exception: it may be navigated to although it is outside the
        // root.
        EXPECT_EQ (virtualHost::isAllowedNavigation (url), url == "about:blank") << url;
    }

    EXPECT_TRUE (virtualHost::isAllowedNavigation ("https://juce.backend/"));
    EXPECT_TRUE (virtualHost::isAllowedNavigation ("https://juce.backend/index.html#/pack/3"));
    EXPECT_EQ (virtualHost::toBrowserUrl ("https://example.com/"), "https://example.com/");
}

TEST (VirtualHost, ProviderAnswersBecomeOneHeaderBlock)
{
    Resource resource {{std::byte {'{'}, std::byte {'}'}}, "application/json"};
    // The length comes from the body, here the two bytes {}, and the origin header appears because
    // an allowed origin was passed.
    const auto found = protocol::makeResourceResponse (resource, juce::String ("https://juce.backend"));
    EXPECT_EQ (virtualHost::toHeaderBlock (found.headers), "Access-Control-Allow-Origin: https://juce.backend\r\n"
                                                           "Content-Type: application/json\r\n"
                                                           "Content-Length: 2\r\n");
    EXPECT_EQ (virtualHost::reasonPhrase (found.status), "OK");

    const auto missing = protocol::makeResourceResponse (std::nullopt, std::nullopt);
    EXPECT_EQ (virtualHost::reasonPhrase (missing.status), "Not Found");
    // A status without a phrase of its own falls back to "Error", so the phrase is never empty
    // here.
    EXPECT_EQ (virtualHost::reasonPhrase (504), "Error");

    // A MIME type from a provider must not be able to add headers of its own.
    EXPECT_EQ (virtualHost::toHeaderBlock ({{"Content-Type", "text/html\r\nSet-Cookie: a=b"}, {"X\nY", "1"}}),
               "Content-Type: text/htmlSet-Cookie: a=b\r\nXY: 1\r\n");
}

} // namespace
