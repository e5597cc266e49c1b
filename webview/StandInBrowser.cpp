#include "webview/StandInBrowser.h"

namespace web
{

namespace
{
    // Counts rather than flags, so scopes may nest: the effect ends when the last one is
    // destroyed. They have no lock, so scopes on different threads would race.
    int enabledScopes = 0;
    int heldPageLoadScopes = 0;
} // namespace

StandInBrowser::ScopedEnable::ScopedEnable()
{
    ++enabledScopes;
}

StandInBrowser::ScopedEnable::~ScopedEnable()
{
    --enabledScopes;
}

bool StandInBrowser::isEnabledForAllBrowsers()
{
    return enabledScopes > 0;
}

StandInBrowser::ScopedHeldPageLoads::ScopedHeldPageLoads()
{
    ++heldPageLoadScopes;
}

StandInBrowser::ScopedHeldPageLoads::~ScopedHeldPageLoads()
{
    --heldPageLoadScopes;
}

void StandInBrowser::finishPageLoad()
{
    if (! pageLoaded || pageLoadFinished)
        return;

    // Set before the call, so that the load is reported once even if the listener calls back in
    // here, and a navigation it starts is not overwritten afterwards.
    pageLoadFinished = true;
    connection.pageLoaded (getCurrentUrl());
}

StandInBrowser* StandInBrowser::of (WebBrowserComponent& browser)
{
    // Null when the component runs on another back end.
    return dynamic_cast<StandInBrowser*> (&browser.getBackend());
}

StandInBrowser* StandInBrowser::findIn (juce::Component& root)
{
    // Depth first, the root before its children. A browser with another back end does not end the
    // search; its children are still looked at.
    if (auto* browser = dynamic_cast<WebBrowserComponent*> (&root))
        if (auto* standIn = of (*browser))
            return standIn;

    for (auto* child : root.getChildren())
        if (auto* standIn = findIn (*child))
            return standIn;

    return nullptr;
}

StandInBrowser::StandInBrowser (PageConnection& connectionToUse, const BackendSettings& settingsToUse)
    : BrowserBackend (connectionToUse),
      settings (settingsToUse)
{
}

void StandInBrowser::emitEventFromPage (const juce::String& eventId, const juce::var& payload)
{
    auto* message = new juce::DynamicObject();
    message->setProperty ("eventId", eventId);
    message->setProperty ("payload", payload);
    // Goes out as JSON text in the shape the start script's emitEvent posts, so the receiver
    // parses it as it would a real page's message.
    postMessageFromPage (juce::JSON::toString (juce::var (message), true), getCurrentUrl());
}

void StandInBrowser::postMessageFromPage (const juce::String& messageJson, const juce::String& pageUrl)
{
    // A page without the bridge script cannot post at all.
    if (settings.pageStartScript.isEmpty() || ! pageLoaded)
        return;

    connection.pageMessageReceived (messageJson, pageUrl);
}

// Returns at once with an id rather than the result. The completion event must carry that id as
// its promiseId; emitToPage then files the result where getNativeFunctionResult finds it.
int StandInBrowser::callNativeFunction (const juce::String& name, const juce::Array<juce::var>& params)
{
    const auto resultId = nextResultId++;

    auto* call = new juce::DynamicObject();
    call->setProperty ("name", name);
    call->setProperty ("params", params);
    call->setProperty ("resultId", resultId);
    emitEventFromPage (protocol::invokeEventId, juce::var (call));
    return resultId;
}

// No value means that no completion has come yet; a completion without a result gives a void var
// instead.
std::optional<juce::var> StandInBrowser::getNativeFunctionResult (int resultId) const
{
    if (const auto found = nativeResults.find (resultId); found != nativeResults.end())
        return found->second;

    return std::nullopt;
}

std::vector<StandInBrowser::EmittedEvent> StandInBrowser::getEmittedEvents (const juce::String& eventId) const
{
    std::vector<EmittedEvent> matching;
    for (const auto& event : emittedEvents)
        if (event.eventId == eventId)
            matching.push_back (event);
    return matching;
}

ResourceResponse StandInBrowser::requestResource (const juce::String& path)
{
    // Shared with the callback, because an answer may still arrive after this method has timed out
    // and returned.
    auto answer = std::make_shared<std::optional<ResourceResponse>>();
    requestResourceLater (path, [answer] (ResourceResponse response) { *answer = std::move (response); });

    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (answerTimeoutMs);
    // An answer made on another thread comes back as a message, so this loop must dispatch
    // messages while it waits; a plain sleep would hold up the answer until the deadline. Call it
    // on the message thread. A timeout gives status 504.
    while (! answer->has_value() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    if (answer->has_value())
        return std::move (**answer);

    ResourceResponse timedOut;
    timedOut.status = 504;
    return timedOut;
}

void StandInBrowser::requestResourceLater (const juce::String& path, std::function<void (ResourceResponse)> answered)
{
    // Answers are made on a request thread; a test, as a page, reads them on the message thread.
    connection.resourceRequested (path,
                                  [alive = std::weak_ptr<bool> (alive), answered] (ResourceResponse response)
                                  {
                                      auto deliver = [alive, answered, response = std::move (response)]() mutable
                                      {
                                          if (! alive.expired())
                                              answered (std::move (response));
                                      };
                                      if (juce::MessageManager::existsAndIsCurrentThread())
                                          deliver();
                                      else
                                          juce::MessageManager::callAsync (std::move (deliver));
                                  });
}

juce::var StandInBrowser::getInitialisationData() const
{
    // Read back from the script the page would run, so a test sees what a page sees.
    const auto& script = settings.pageStartScript;
    const auto marker = juce::String ("juce.initialisationData = ");
    const auto start = script.indexOf (marker);
    if (start < 0)
        return {};

    // Searching from the marker skips the earlier statements of the script that end the same way.
    const auto end = script.indexOf (start, ";\n");
    return juce::JSON::parse (script.substring (start + marker.length(), end));
}

void StandInBrowser::setBrowserVisible (bool shouldBeVisible)
{
    if (owner != nullptr)
        owner->setVisible (shouldBeVisible);
}

void StandInBrowser::navigate (const juce::String& url)
{
    navigations.add (url);
    // The state is set before pageCommitted, so an event sent from inside that callback already
    // finds a page.
    pageLoaded = true;
    pageLoadFinished = false;
    connection.pageCommitted (url);

    // While loads are held, the page stays committed but unfinished until finishPageLoad is
    // called.
    if (heldPageLoadScopes == 0)
        finishPageLoad();
}

void StandInBrowser::emitToPage (const juce::String& eventId, const juce::String& payloadJson)
{
    if (! pageLoaded)
        return;

    const auto payload = juce::JSON::parse (payloadJson);
    emittedEvents.push_back ({eventId, payload, payloadJson});

    // A completion is also kept by id: {"promiseId": 3, "result": "ok"} stores "ok" under 3, and
    // one without an id goes under -1.
    if (eventId == protocol::completeEventId)
        nativeResults[static_cast<int> (payload.getProperty ("promiseId", -1))] = payload.getProperty ("result", {});
}

void StandInBrowser::unloadPage()
{
    // Recorded navigations, events and results stay; only navigate makes a page present again.
    pageLoaded = false;
    pageLoadFinished = false;
}

} // namespace web
