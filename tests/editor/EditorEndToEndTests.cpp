#include "support/DiagnosticLog.h"
#include "tests/TestUtilities.h"
#include "tests/editor/EditorSession.h"
#include "tests/webview/XTestHost.h"

#include <gtest/gtest.h>

/** The whole editor as a producer meets it: the real page, in the real browser, over the demo
    library, driven with the mouse and keyboard through X, while the test plays the host's audio
    thread.
*/
namespace
{
void pumpFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

bool run (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    return process.start (arguments) && process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
}

void click (int x, int y)
{
    run ({"xdotool", "mousemove", juce::String (x), juce::String (y), "click", "1"});
}

void key (const juce::String& name)
{
    run ({"xdotool", "key", name});
}

/** Whether a picture holds more than one flat colour: the page has painted something. */
bool showsSomething (const juce::File& picture)
{
    const auto image = juce::ImageFileFormat::loadFrom (picture);
    if (! image.isValid())
        return false;
    const auto background = image.getPixelAt (0, 0);
    for (int y = 0; y < image.getHeight(); y += 4)
        for (int x = 0; x < image.getWidth(); x += 4)
            if (image.getPixelAt (x, y) != background)
                return true;
    return false;
}

struct EditorEndToEnd : ::testing::Test
{
    static void SetUpTestSuite() { ASSERT_TRUE (x_test_host::prepare()) << "needs an X display (run-with-xvfb.sh)"; }

    void SetUp() override
    {
        session = openDemoLibrarySession();
        ASSERT_NE (session, nullptr);
    }

    void TearDown() override { session.reset(); }

    /** Plays the host's part for a while: real-time blocks of audio and the message loop. */
    float hostRunsFor (int ms)
    {
        float loudest = 0.0f;
        juce::MidiBuffer midi;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < end)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear(); // a track of its own: the host feeds silence
            session->processor.processBlock (buffer, midi);
            loudest = std::max (loudest, buffer.getMagnitude (0, 512));
            pumpFor (11);
        }
        return loudest;
    }

    juce::File screenshot (const juce::String& name)
    {
        // The editor sits at the top left of the screen.
        const auto file = juce::File (VORLA_BUILD_DIR).getChildFile (name);
        EXPECT_TRUE (run ({"import", "-window", "root", "-crop", "410x700+0+0", file.getFullPathName()}))
            << file.getFullPathName();
        return file;
    }

    std::unique_ptr<EditorSession> session;
};
} // namespace

TEST_F (EditorEndToEnd, ThePagePreviewsAnElementAndStopsIt)
{
    // The page needs a moment to start its browser and read the library: a few seconds, more
    // on a busy machine.
    hostRunsFor (4000);
    bool painted = false;
    for (int attempt = 0; attempt < 20 && ! painted; ++attempt)
        if (! (painted = showsSomething (screenshot ("editor-e2e-library.png"))))
            hostRunsFor (500);
    EXPECT_TRUE (painted) << "the page painted within 14 seconds";
    hostRunsFor (500);
    screenshot ("editor-e2e-library.png");
    EXPECT_TRUE (session->processor.getContentProvider().getLibraryJson().find ("Midnight Drive") != std::string::npos);

    // The first pack, then the first element's play button.
    bool playing = false;
    float loudest = 0.0f;
    for (int attempt = 0; attempt < 10 && ! playing; ++attempt)
    {
        click (94, 140);
        hostRunsFor (800);
        click (21, 201);
        const auto clicked = juce::Time::getMillisecondCounter();
        while (! playing && juce::Time::getMillisecondCounter() - clicked < 1000)
        {
            loudest = hostRunsFor (50);
            playing = session->processor.getPreviewController().isPlaying() && loudest > 0.001f;
        }
    }
    ASSERT_TRUE (playing) << "a click on an element made the output audible within a second";
    EXPECT_TRUE (alc::DiagnosticLog::getInstance().getLogFile().existsAsFile());

    // The pointer leaves the rows, so no tooltip covers them in the picture.
    run ({"xdotool", "mousemove", "200", "480"});
    hostRunsFor (1000);
    screenshot ("editor-e2e-playing.png");

    // Key lock, above the player bar: the preview plays again in its own pitch, and is stretched
    // anew when the host moves to a tempo no render has.
    auto& controller = session->processor.getPreviewController();
    click (44, 633);
    run ({"xdotool", "mousemove", "200", "480"});
    for (int i = 0; i < 50 && ! controller.keepsPitch(); ++i)
        hostRunsFor (100);
    ASSERT_TRUE (controller.keepsPitch()) << "the click on Key lock reached the plug-in";
    session->playHead.setTempo (128.5);
    const auto log = alc::DiagnosticLog::getInstance().getLogFile();
    bool stretched = false;
    for (int i = 0; i < 60 && ! stretched; ++i)
    {
        hostRunsFor (500);
        stretched = log.loadFileAsString().contains ("-> 128.5, transpose: 0");
    }
    ASSERT_TRUE (stretched) << "the preview was stretched to the host's new tempo";
    EXPECT_TRUE (controller.isPlaying());
    hostRunsFor (1000);
    screenshot ("editor-e2e-key-lock.png");

    // Escape in the page stops the preview: it fades out and the editor reports it once.
    key ("Escape");
    const auto stopped = [&]
    {
        hostRunsFor (100);
        return ! session->processor.getPreviewController().isPlaying();
    };
    bool hasStopped = false;
    for (int i = 0; i < 30 && ! hasStopped; ++i)
        hasStopped = stopped();
    ASSERT_TRUE (hasStopped);
    EXPECT_EQ (hostRunsFor (300), 0.0f);
    EXPECT_FALSE (session->processor.getPreviewController().consumePlaybackStopped())
        << "the editor's poll took the notice";
    screenshot ("editor-e2e-stopped.png");
}
