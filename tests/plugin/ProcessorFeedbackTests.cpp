/*
 * Drives a LumbraProcessor through its public calls and checks what it reports back. Library
 * folder tests set a folder, then read it back through getSystemInfo, the content provider and the
 * saved state, while a listener counts the notes sent to the host. Host sound tests push generated
 * blocks through processBlock and poll consumeInputReplacedNotice after them, because the notice
 * depends on how much loud input arrived in a row. Such a run builds up inside one processor
 * instance, so cases that must not influence one another get a processor of their own.
 */
#include "plugin/LumbraProcessor.h"
#include "tests/ScriptedPlayHead.h"
#include "tests/TestUtilities.h"

#include <gtest/gtest.h>

#include <cmath>

// What the processor tells the producer about their setup: the library folder it reads and
// whether it is there, and the host's sound that the previews replace.

namespace
{
struct ProcessorFeedbackTest : ::testing::Test
{
    void SetUp() override
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (44100.0, 512);
    }

    LumbraProcessor processor;
    ScriptedPlayHead playHead;
};
} // namespace

namespace
{
/** Counts the host's "state changed" notes that are not parameter changes. */
struct StateChangeCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++count;
    }
    int count = 0;
};

// Reads the folder from the saved blob rather than from the live object, so it shows what a
// project file would hold. A blob that does not parse gives "(no state)", while a missing
// attribute gives an empty string, so the two failures look different in a test report.
juce::String libraryPathInState (LumbraProcessor& processor)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    return xml != nullptr ? xml->getStringAttribute ("libraryPath") : juce::String ("(no state)");
}
} // namespace

TEST_F (ProcessorFeedbackTest, TheLibraryFolderSaysWhetherItCanBeRead)
{
    const auto root = testing_utilities::freshFolder ("folder states");
    const auto found = root.getChildFile ("Library");
    ASSERT_TRUE (found.createDirectory());
    const auto file = root.getChildFile ("a file");
    ASSERT_TRUE (file.replaceWithText ("not a folder"));

    // The last two rows mark the border between the states: a regular file is "notAFolder", but a
    // path below that file is "missing", the same as a path below a folder that does not exist.
    const struct
    {
        juce::File folder;
        const char* state;
    } cases[] = {{found, "found"},
                 {root.getChildFile ("gone"), "missing"},
                 {root.getChildFile ("gone/deeper"), "missing"},
                 {file, "notAFolder"},
                 {file.getChildFile ("below a file"), "missing"}};

    for (const auto& c : cases)
    {
        processor.setLibraryFolder (c.folder.getFullPathName().toStdString());
        const auto info = processor.getSystemInfo();
        EXPECT_EQ (info["libraryFolder"].toString(), c.state) << c.folder.getFullPathName();
        // The path is reported as it was set even when nothing can be read there, so the producer
        // can see which folder is meant.
        EXPECT_EQ (info["libraryPath"].toString(), c.folder.getFullPathName());
    }
}

TEST_F (ProcessorFeedbackTest, AChosenLibraryFolderReplacesTheProviderAndIsSavedWithTheProject)
{
    StateChangeCounter host;
    processor.addListener (&host);
    const auto chosen = testing_utilities::freshFolder ("chosen library");

    // Only the address is kept, to tell whether the provider object was exchanged. It must not be
    // read through after setLibraryFolder, which replaces that object.
    const auto* before = &processor.getContentProvider();
    processor.setLibraryFolder (chosen.getFullPathName().toStdString());
    EXPECT_NE (&processor.getContentProvider(), before);
    EXPECT_EQ (processor.getContentProvider().getLibraryPath(), chosen.getFullPathName().toStdString());
    EXPECT_EQ (libraryPathInState (processor), chosen.getFullPathName());
    EXPECT_EQ (host.count, 1) << "the host learns the project changed";

    // The same folder again, or no folder, changes nothing and tells the host nothing.
    const auto* current = &processor.getContentProvider();
    processor.setLibraryFolder (chosen.getFullPathName().toStdString());
    processor.setLibraryFolder ("");
    EXPECT_EQ (&processor.getContentProvider(), current);
    EXPECT_EQ (host.count, 1);

    // A restored project brings its own folder back without a note to the host.
    LumbraProcessor restored;
    StateChangeCounter otherHost;
    restored.addListener (&otherHost);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (restored.getContentProvider().getLibraryPath(), chosen.getFullPathName().toStdString());
    EXPECT_EQ (otherHost.count, 0);

    // The processors hold plain pointers to their listeners, and both counters are locals of this
    // test, so they are taken off before they go out of scope.
    restored.removeListener (&otherHost);
    processor.removeListener (&host);
}

namespace
{
/** A block of host input: a sine at this peak, or the value itself in every sample. */
juce::AudioBuffer<float> hostBlock (float peak, int numSamples = 512, bool constant = false)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (
                channel, i, constant ? peak : peak * std::sin (juce::MathConstants<float>::twoPi * (float) i / 64.0f));
    return buffer;
}
} // namespace

TEST_F (ProcessorFeedbackTest, HostSoundOnTheTrackIsNoticedOnceAndStillReplaced)
{
    // 512-sample blocks at 44.1 kHz: 100 ms of sound is nine blocks in a row.
    const auto quiet = juce::Decibels::decibelsToGain (-66.0f);
    const auto loud = juce::Decibels::decibelsToGain (-50.0f);
    const struct
    {
        const char* what;
        std::vector<juce::AudioBuffer<float>> blocks;
        // A zero-based block index. 100 ms is 4410 samples: eight blocks give 4096, nine give
        // 4608, so the notice is due after index 8. A single block of 8192 samples is already
        // longer than 100 ms, hence index 0.
        int noticeAfterBlock; // -1: never
    } cases[] = {
        {"silence", std::vector<juce::AudioBuffer<float>> (40, hostBlock (0.0f)), -1},
        {"denormals", std::vector<juce::AudioBuffer<float>> (40, hostBlock (1.0e-40f, 512, true)), -1},
        {"dither below -60 dBFS", std::vector<juce::AudioBuffer<float>> (40, hostBlock (quiet)), -1},
        {"not a number", std::vector<juce::AudioBuffer<float>> (40, hostBlock (std::nanf (""), 512, true)), -1},
        {"sound", std::vector<juce::AudioBuffer<float>> (40, hostBlock (loud)), 8},
        {"one long block", std::vector<juce::AudioBuffer<float>> (3, hostBlock (loud, 8192)), 0},
    };

    for (const auto& c : cases)
    {
        // A processor gives its notice once at most, so a shared one would carry the result of one
        // case into the next. It is prepared for 8192 samples, the longest block in the table; the
        // shorter blocks fit within that.
        LumbraProcessor fresh;
        fresh.setPlayHead (&playHead);
        fresh.prepareToPlay (44100.0, 8192);
        int noticedAt = -1, notices = 0;
        for (int i = 0; i < (int) c.blocks.size(); ++i)
        {
            // A copy, because processBlock writes its output over the input and the table is
            // const.
            auto block = c.blocks[(size_t) i];
            juce::MidiBuffer midi;
            fresh.processBlock (block, midi);
            EXPECT_EQ (block.getMagnitude (0, block.getNumSamples()), 0.0f) << c.what << ": the input is replaced";
            // Polled after every block, so that the loop index tells exactly which block raised
            // the notice.
            if (fresh.consumeInputReplacedNotice())
            {
                ++notices;
                noticedAt = noticedAt < 0 ? i : noticedAt;
            }
        }
        EXPECT_EQ (noticedAt, c.noticeAfterBlock) << c.what;
        EXPECT_LE (notices, 1) << c.what << ": one notice per instance";
    }

    // Bursts shorter than the run, with silence between them, are not taken for a track's sound.
    int notices = 0;
    for (int i = 0; i < 60; ++i)
    {
        // Seven loud blocks are 3584 samples, about 81 ms, and the eighth is silent. The 53 loud
        // blocks add up to about 615 ms, so a count that did not start again at silence would
        // raise the notice.
        auto block = hostBlock (i % 8 == 7 ? 0.0f : loud);
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        notices += processor.consumeInputReplacedNotice() ? 1 : 0;
    }
    EXPECT_EQ (notices, 0);
}

TEST_F (ProcessorFeedbackTest, TheStandalonesMicrophoneIsNoTrackToMoveFrom)
{
    // The AudioProcessor constructor takes its wrapperType from this setting, so it has to be in
    // place before the object is built. It is put back straight afterwards, or processors built
    // later would count as standalone too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    LumbraProcessor standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (standalone.wrapperType, juce::AudioProcessor::wrapperType_Standalone);

    standalone.setPlayHead (&playHead);
    standalone.prepareToPlay (44100.0, 512);
    // Forty blocks at half of full scale are about 464 ms of sound, well past the 100 ms that
    // raise the notice in a processor that is not standalone.
    for (int i = 0; i < 40; ++i)
    {
        auto block = hostBlock (0.5f);
        juce::MidiBuffer midi;
        standalone.processBlock (block, midi);
        EXPECT_EQ (block.getMagnitude (0, block.getNumSamples()), 0.0f);
    }
    EXPECT_FALSE (standalone.consumeInputReplacedNotice());
}
