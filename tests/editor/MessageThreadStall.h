#pragma once

#include <juce_events/juce_events.h>

#include <cstddef>
#include <string>
#include <vector>

/** How long the host's message thread stalls while an editor opens on a big library and while
    it closes during the first scan, on the browser stand-in. The stall test checks these runs,
    the stall benchmark reports their figures. Needs an X display (x_test_host::prepare) and a
    test home (testing_utilities::isolateHome).
*/
namespace message_thread_stall
{

/** The longest time the message thread went without running a 1 ms timer: what the host's own
    interface would have waited for meanwhile.
*/
class StallWatch : private juce::Timer
{
public:
    StallWatch();
    ~StallWatch() override;

    void restart();
    double stop();

private:
    void timerCallback() override;

    double lastTickMs = 0.0;
    double longestGapMs = 0.0;
};

/** The longest stall of an idle message thread over this time: what the machine's scheduling
    alone gives, for reading the other figures.
*/
double idleStallMs (int durationMs);

/** An editor opened on the library without a kept index; its page asks for the whole library,
    then for the status, and waits for the library.
*/
struct EditorOpening
{
    double openStallMs = 0.0;    // window and browser made
    double waitingStallMs = 0.0; // from the requests until the library arrived
    double libraryArrivedMs = 0.0;
    bool libraryArrived = false;
    std::vector<std::string> answerOrder; // "status", "library"
    int libraryStatus = 0;
    bool libraryIsTheIndex = false; // the answer is the published index's text, byte for byte
    std::size_t packsIndexed = 0;
};

EditorOpening openEditorWithoutKeptIndex (const juce::File& library, int timeoutMs);

/** An editor closed while the first scan runs, with the page's library request still waiting,
    then the plug-in unloaded.
*/
struct ClosingDuringScan
{
    bool scanWasRunning = false;
    double closeStallMs = 0.0;
    double unloadStallMs = 0.0;
    bool answeredAfterClose = false;
    bool indexKept = false;
};

ClosingDuringScan closeEditorDuringFirstScan (const juce::File& library, int timeoutMs);

} // namespace message_thread_stall
