/*
 * Drives WebBrowserComponent with a simulated page in place of a real web engine. A
 * StandInBrowser::ScopedEnable has to be alive before the browser is built, after which
 * StandInBrowser::of gives the test the page's side of it. Tests push page messages, native calls
 * and resource requests in through that pointer, and read the effects back from captured listener
 * calls, recorded events, navigations and the log. Events reach the page only once it is visible
 * and loaded, which LoadedBrowser arranges. Answers from other threads need the message queue to
 * be pumped before they are checked.
 */
#include "webview/StandInBrowser.h"

#include "support/DiagnosticLog.h"

#include "tests/TestUtilities.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using testing_utilities::loggedText;
using testing_utilities::makeObject;
using testing_utilities::pumpUntil;

using web::StandInBrowser;
using web::WebBrowserComponent;

/** Lets whatever was posted to the message queue run. */
void pumpBriefly()
{
    // The wait is 100 milliseconds. Checks that nothing happened need it, because work posted to
    // the queue has not yet run when the posting call returns.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}

/** A browser on the stand-in, loaded at the root, with the given options. */
struct LoadedBrowser
{
    explicit LoadedBrowser (const WebBrowserComponent::Options& options)
        : browser (options),
          page (StandInBrowser::of (browser))
    {
        // Going to the root here makes it the first entry in getNavigations(), which the tests
        // that compare that list count on.
        browser.setVisible (true);
        browser.goToURL (WebBrowserComponent::getResourceProviderRoot());
    }

    StandInBrowser::ScopedEnable standIn;
    WebBrowserComponent browser;
    // Not owned: it is looked up from the browser, so it must be declared after it and is of no
    // use once the browser is gone.
    StandInBrowser* page;
};

TEST (StandInBrowser, ScopedEnableMakesEveryBrowserAStandInThatTestsCanFind)
{
    {
        StandInBrowser::ScopedEnable standIn;
        juce::Component editor;
        auto* browser = new WebBrowserComponent (
            WebBrowserComponent::Options().withBackend (WebBrowserComponent::Backend::webview2));
        juce::Component wrapper;
        // The browser sits two levels below the editor, so findIn has to search all descendants
        // and not just direct children.
        editor.addChildComponent (wrapper);
        wrapper.addChildComponent (browser);

        EXPECT_TRUE (browser->getBackend().isStandIn());
        EXPECT_EQ (StandInBrowser::findIn (editor), StandInBrowser::of (*browser));
        // A deleted component removes itself from its parent, so the next search walks a tree
        // without it and returns null.
        delete browser;
        EXPECT_EQ (StandInBrowser::findIn (editor), nullptr);
    }
    EXPECT_FALSE (StandInBrowser::isEnabledForAllBrowsers());
}

TEST (StandInBrowser, PageEventsReachEveryListenerOfTheirName)
{
    // Declared before the browser, since the listeners hold it by reference and must not outlive
    // it.
    std::vector<juce::String> calls;
    LoadedBrowser loaded (
        WebBrowserComponent::Options()
            .withNativeIntegrationEnabled()
            .withEventListener ("setVolume",
                                [&] (const juce::var& p) { calls.push_back ("a" + p["volume"].toString()); })
            .withEventListener ("setVolume",
                                [&] (const juce::var& p) { calls.push_back ("b" + p["volume"].toString()); })
            .withEventListener ("stopPlayback", [&] (const juce::var& p)
                                { calls.push_back ("stop:" + juce::String (p.isVoid() ? "void" : "set")); }));

    loaded.page->emitEventFromPage ("setVolume", makeObject ({{"volume", 0.25}}));
    // An empty payload has to arrive as a void var, which the listener records as "stop:void".
    loaded.page->emitEventFromPage ("stopPlayback", {});
    loaded.page->emitEventFromPage ("unknownEvent", makeObject ({{"x", 1}}));
    loaded.page->postMessageFromPage ("not json at all");

    // Comparing the whole list also proves the order of registration (a before b), and that the
    // unknown event and the text that is not JSON called nothing.
    EXPECT_EQ (calls, (std::vector<juce::String> {"a0.25", "b0.25", "stop:void"}));
}

TEST (StandInBrowser, MessagesFromPagesOutsideTheRootOrWithoutIntegrationAreIgnored)
{
    int calls = 0;
    const auto listener = [&] (const juce::var&) { ++calls; };

    LoadedBrowser integrated (
        WebBrowserComponent::Options().withNativeIntegrationEnabled().withEventListener ("ping", listener));
    integrated.page->postMessageFromPage (R"({"eventId":"ping","payload":{}})", "https://example.com/");
    integrated.page->postMessageFromPage (R"({"eventId":"ping","payload":{}})", "juce://juce.backend.evil.com/");
    EXPECT_EQ (calls, 0);
    // With no source given, the message counts as coming from the root, so the same text that was
    // ignored twice now raises the count from 0 to 1.
    integrated.page->postMessageFromPage (R"({"eventId":"ping","payload":{}})");
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (loggedText().contains (
        "[WEBVIEW] ignored a page message from outside the resource root: https://example.com/"));

    // The listener is registered here too, but without native integration its event is not
    // delivered and the count stays at 1.
    LoadedBrowser plain (WebBrowserComponent::Options().withEventListener ("ping", listener));
    plain.page->emitEventFromPage ("ping", {});
    EXPECT_EQ (calls, 1);
}

TEST (StandInBrowser, NativeFunctionsCompleteOnceFromAnyThread)
{
    LoadedBrowser loaded (
        WebBrowserComponent::Options()
            .withNativeIntegrationEnabled()
            .withNativeFunction ("sum",
                                 [] (const juce::Array<juce::var>& args, auto completion)
                                 {
                                     // Completing inside the call makes the result, 2 + 40 = 42,
                                     // readable as soon as callNativeFunction returns, with no
                                     // pumping.
                                     completion (static_cast<int> (args[0]) + static_cast<int> (args[1]));
                                     completion (-1); // a second completion is ignored
                                 })
            .withNativeFunction ("later", [] (const juce::Array<juce::var>& args, auto completion)
                                 { std::thread ([completion, value = args[0]] { completion (value); }).detach(); }));

    const auto sumId = loaded.page->callNativeFunction ("sum", {2, 40});
    ASSERT_TRUE (loaded.page->getNativeFunctionResult (sumId).has_value());
    EXPECT_EQ (static_cast<int> (*loaded.page->getNativeFunctionResult (sumId)), 42);

    const auto laterId = loaded.page->callNativeFunction ("later", {"from a thread"});
    // The answer comes from a detached thread, so the message loop has to run until it arrives.
    // That thread takes copies of the completion and the argument, as it can outlast the call.
    ASSERT_TRUE (pumpUntil ([&] { return loaded.page->getNativeFunctionResult (laterId).has_value(); }));
    EXPECT_EQ (loaded.page->getNativeFunctionResult (laterId)->toString(), "from a thread");

    // The page sees JUCE 8's completion event: {promiseId, result}, once per call.
    const auto completions = loaded.page->getEmittedEvents ("__juce__complete");
    // Three completions were made, two by "sum" and one by "later", yet the page gets two events
    // because the repeat is dropped.
    ASSERT_EQ (completions.size(), 2u);
    EXPECT_EQ (static_cast<int> (completions[0].payload["promiseId"]), sumId);

    // An unknown function still yields an id, but no result is ever stored under it. Pumping first
    // gives a late answer the chance to show up and fail the check.
    const auto unknownId = loaded.page->callNativeFunction ("nope", {});
    pumpBriefly();
    EXPECT_FALSE (loaded.page->getNativeFunctionResult (unknownId).has_value());
    EXPECT_TRUE (loggedText().contains ("[WEBVIEW] the page called an unknown native function: nope"));
}

TEST (StandInBrowser, ACompletionAfterTheBrowserIsGoneIsDropped)
{
    // Lives outside the inner block so that it survives the browser it belongs to.
    WebBrowserComponent::NativeFunctionCompletion kept;
    {
        LoadedBrowser loaded (WebBrowserComponent::Options().withNativeIntegrationEnabled().withNativeFunction (
            "keep", [&] (const juce::Array<juce::var>&, auto completion) { kept = completion; }));
        loaded.page->callNativeFunction ("keep", {});
    }
    // Proves that the function ran and handed over its completion; otherwise the calls below would
    // test nothing.
    ASSERT_TRUE (kept != nullptr);
    kept (1);
    // Tried on the message thread first, then on another. Joining before the pump means that
    // whatever the thread posted is already queued. There is nothing to compare afterwards: the
    // test passes if no call touches the destroyed browser and crashes.
    std::thread ([kept] { kept (2); }).join();
    pumpBriefly();
}

TEST (StandInBrowser, EventsReachThePageOnlyWhileVisibleAndLoaded)
{
    // Built by hand because LoadedBrowser would already have loaded the page, and the first event
    // must be sent before that.
    StandInBrowser::ScopedEnable standIn;
    WebBrowserComponent browser (
        WebBrowserComponent::Options().withNativeIntegrationEnabled().withKeepPageLoadedWhenBrowserIsHidden());
    auto* page = StandInBrowser::of (browser);
    browser.setVisible (true);

    browser.emitEventIfBrowserIsVisible ("early", {});
    browser.goToURL (WebBrowserComponent::getResourceProviderRoot());
    browser.emitEventIfBrowserIsVisible ("bpmChanged", makeObject ({{"bpm", 133}}));
    page->setBrowserVisible (false);
    browser.emitEventIfBrowserIsVisible ("hidden", {});
    page->setBrowserVisible (true);
    browser.emitEventIfBrowserIsVisible ("playbackStopped", {});

    const auto& events = page->getEmittedEvents();
    // Four events were sent. "early" had no page and "hidden" had no visible browser; both are
    // dropped for good, not queued for later.
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].eventId, "bpmChanged");
    EXPECT_EQ (static_cast<int> (events[0].payload["bpm"]), 133);
    EXPECT_EQ (events[1].eventId, "playbackStopped");
    // A void payload is sent as the JSON text null, not as an empty string.
    EXPECT_EQ (events[1].payloadJson, "null");
    // Kept loaded while hidden: no reload.
    EXPECT_EQ (page->getNavigations().size(), 1);
}

TEST (StandInBrowser, WithoutKeepLoadedHidingUnloadsAndShowingReloads)
{
    LoadedBrowser loaded (WebBrowserComponent::Options().withNativeIntegrationEnabled());
    loaded.page->setBrowserVisible (false);
    EXPECT_FALSE (loaded.page->isPageLoaded());
    loaded.page->setBrowserVisible (true);
    EXPECT_TRUE (loaded.page->isPageLoaded());
    // The second root entry is the reload made when the browser is shown again.
    EXPECT_EQ (loaded.page->getNavigations(), juce::StringArray ({"juce://juce.backend/", "juce://juce.backend/"}));
}

TEST (StandInBrowser, OnlyPagesUnderTheRootAreShown)
{
    LoadedBrowser loaded (WebBrowserComponent::Options().withNativeIntegrationEnabled());
    loaded.browser.goToURL ("https://example.com/");
    loaded.browser.goToURL ("file:///etc/passwd");
    loaded.browser.goToURL ("juce://juce.backend/settings");

    // A refused address leaves no navigation entry and does not replace the last URL; only the two
    // pages under the root count.
    EXPECT_EQ (loaded.page->getNavigations(),
               juce::StringArray ({"juce://juce.backend/", "juce://juce.backend/settings"}));
    EXPECT_EQ (loaded.browser.getLastURL(), "juce://juce.backend/settings");
    EXPECT_TRUE (
        loggedText().contains ("[WEBVIEW] refused to show a page outside the resource root: file:///etc/passwd"));
}

TEST (StandInBrowser, ResourcesComeFromTheProviderWithTheRequestedPath)
{
    juce::StringArray asked;
    LoadedBrowser loaded (WebBrowserComponent::Options().withResourceProvider (
        [&] (const juce::String& path) -> std::optional<web::Resource>
        {
            // Recorded before the answer is chosen, so paths that end in a 404 are listed as well.
            asked.add (path);
            // The provider gets the path with its leading slash and no scheme or host; the root is
            // "/", not an index file name.
            if (path == "/")
                return web::Resource {{std::byte {'<'}}, "text/html"};
            return std::nullopt;
        },
        juce::String ("juce://juce.backend")));

    const auto root = loaded.page->requestResource ("/");
    EXPECT_EQ (root.status, 200);
    EXPECT_EQ (root.body, std::vector<std::byte> {std::byte {'<'}});
    EXPECT_EQ (loaded.page->requestResource ("/api/none.json").status, 404);
    EXPECT_EQ (asked, juce::StringArray ({"/", "/api/none.json"}));

    LoadedBrowser withoutProvider (WebBrowserComponent::Options {});
    // Having no provider gives the same 404 as a provider that returns nothing.
    EXPECT_EQ (withoutProvider.page->requestResource ("/").status, 404);
}

TEST (StandInBrowser, InitialisationDataNamesThePlatformAndTheNativeFunctions)
{
    // Never completes a call, which is fine here because only the registered names are read.
    const auto ignore = [] (const juce::Array<juce::var>&, auto) {};
    LoadedBrowser loaded (WebBrowserComponent::Options()
                              .withNativeIntegrationEnabled()
                              .withNativeFunction ("getWaveformPeaks", ignore)
                              .withNativeFunction ("second", ignore));

    const auto data = loaded.page->getInitialisationData();
    EXPECT_EQ (juce::JSON::toString (data["__juce__platform"], true), R"(["linux"])");
    // Names are listed in the order of registration; passing true to toString keeps the JSON on
    // one line.
    EXPECT_EQ (juce::JSON::toString (data["__juce__functions"], true), R"(["getWaveformPeaks", "second"])");
}

} // namespace
