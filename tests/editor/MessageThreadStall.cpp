#include "tests/editor/MessageThreadStall.h"

#include "editor/LumbraEditor.h"
#include "library/IndexCacheFile.h"
#include "plugin/LumbraProcessor.h"
#include "tests/TestUtilities.h"
#include "tests/editor/EditorSession.h"
#include "webview/StandInBrowser.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace message_thread_stall
{

using testing_utilities::pumpUntil;
using web::StandInBrowser;

StallWatch::StallWatch()
{
    restart();
}

StallWatch::~StallWatch()
{
    // A Timer has to be stopped before the derived part is gone, or a tick could call into a
    // half-destroyed object.
    stopTimer();
}

void StallWatch::restart()
{
    // Both values are reset before the timer starts, so time spent before the restart never counts
    // as a gap.
    longestGapMs = 0.0;
    lastTickMs = juce::Time::getMillisecondCounterHiRes();
    startTimer (1);
}

double StallWatch::stop()
{
    // A stall that lasts until now has had no tick to end it, so one is made by hand. With the
    // last tick at 100 ms and the thread blocked until 400 ms, this records the 300 ms that would
    // otherwise be lost.
    timerCallback();
    stopTimer();
    return longestGapMs;
}

void StallWatch::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    // Ticks at 0, 1, 41 and 42 ms give gaps of 1, 40 and 1 ms, of which 40 is kept.
    longestGapMs = std::max (longestGapMs, now - lastTickMs);
    lastTickMs = now;
}

double idleStallMs (int durationMs)
{
    StallWatch idle;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (durationMs);
    return idle.stop();
}

namespace
{
    std::string rootBytes (const juce::File& library)
    {
        return library.getFullPathName().toStdString();
    }

    std::unique_ptr<LumbraEditor> openEditor (LumbraProcessor& processor)
    {
        // The caller owns what createEditor returns. The cast is unchecked and relies on this
        // processor making a LumbraEditor.
        auto editor = std::unique_ptr<LumbraEditor> (static_cast<LumbraEditor*> (processor.createEditor()));
        editor->addToDesktop (0);
        editor->setVisible (true);
        return editor;
    }
} // namespace

EditorOpening openEditorWithoutKeptIndex (const juce::File& library, int timeoutMs)
{
    const StandInBrowser::ScopedEnable standIn;
    alc::indexCacheFile (rootBytes (library)).deleteFile();
    EditorOpening figures;

    // The watch starts before the processor is made, so the opening figure also covers its
    // construction and the restoring of the folder.
    StallWatch watch;
    auto processor = std::make_unique<LumbraProcessor>();
    restoreLibraryFolder (*processor, library);
    auto editor = openEditor (*processor);
    if (! pumpUntil ([&] { return StandInBrowser::findIn (*editor) != nullptr; }))
        return figures;
    // The page belongs to the editor, so this reference is good only until the editor is reset.
    auto& page = *StandInBrowser::findIn (*editor);
    figures.openStallMs = watch.stop();
    watch.restart();

    // The page asks for the library, then for the status while the library is still on its way.
    std::optional<web::ResourceResponse> answer;
    const auto asked = juce::Time::getMillisecondCounterHiRes();
    page.requestResourceLater ("/api/library.json",
                               [&] (web::ResourceResponse response)
                               {
                                   figures.answerOrder.push_back ("library");
                                   answer = std::move (response);
                               });
    page.requestResourceLater ("/api/library-status.json",
                               [&] (web::ResourceResponse) { figures.answerOrder.push_back ("status"); });
    figures.libraryArrived = pumpUntil ([&] { return answer.has_value(); }, timeoutMs);
    // After a timeout this is the time spent waiting, and libraryArrived tells the two cases
    // apart.
    figures.libraryArrivedMs = juce::Time::getMillisecondCounterHiRes() - asked;
    figures.waitingStallMs = watch.stop();

    if (answer.has_value())
    {
        figures.libraryStatus = answer->status;
        if (const auto published = processor->shareContentProvider()->getCurrentLibrary())
        {
            figures.libraryIsTheIndex = std::string (reinterpret_cast<const char*> (answer->body.data()),
                                                     answer->body.size()) == published->json();
            figures.packsIndexed = published->library.packs.size();
        }
    }

    // The scan ends by keeping its index on disk, before the instance goes: its indexer would
    // otherwise finish writing it in the background, over whatever runs next on the folder.
    pumpUntil ([&] { return alc::indexCacheFile (rootBytes (library)).existsAsFile(); }, timeoutMs);
    editor.reset();
    processor.reset();
    return figures;
}

ClosingDuringScan closeEditorDuringFirstScan (const juce::File& library, int timeoutMs)
{
    const StandInBrowser::ScopedEnable standIn;
    alc::indexCacheFile (rootBytes (library)).deleteFile();
    ClosingDuringScan figures;

    auto processor = std::make_unique<LumbraProcessor>();
    restoreLibraryFolder (*processor, library);
    auto editor = openEditor (*processor);
    if (! pumpUntil ([&] { return StandInBrowser::findIn (*editor) != nullptr; }))
        return figures;

    // A request waits for the index; the producer closes the window while the scan runs.
    auto answered = std::make_shared<bool> (false);
    // The flag is shared with the callback, so an answer that comes after the window has closed
    // still writes to live memory.
    StandInBrowser::findIn (*editor)->requestResourceLater ("/api/library.json",
                                                            [answered] (web::ResourceResponse) { *answered = true; });
    auto& content = *processor->shareContentProvider();
    if (! pumpUntil ([&] { return content.getLibraryStatus().packsFound > 0; }, timeoutMs))
        return figures;
    // Packs have been found but no library is published yet, so the scan is caught midway. If it
    // had already finished, this is false and the later figures say nothing about a running scan.
    figures.scanWasRunning = content.getCurrentLibrary() == nullptr;

    StallWatch watch;
    editor.reset();
    // Pumping briefly lets messages left over from the close run, so their cost is measured and a
    // late answer would show in the flag read below.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    figures.closeStallMs = watch.stop();
    figures.answeredAfterClose = *answered;

    // The host then unloads the plug-in, the scan still running.
    watch.restart();
    processor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    figures.unloadStallMs = watch.stop();
    // The file was deleted at the start, so finding one here means this run's scan wrote it.
    figures.indexKept = alc::indexCacheFile (rootBytes (library)).exists();
    return figures;
}

} // namespace message_thread_stall
