/*
 * Runs a LumbraProcessor without a host: a scripted play head supplies tempo and transport, and
 * the fixture's helpers push blocks through processBlock and measure what comes out. Tempo and
 * transport changes are picked up while a block is processed, so the tests change the play head
 * first, run a block, and then read the processor or its preview controller. Notices are taken by
 * the consume calls, which clear them, so the order of those calls matters. State tests build or
 * save a blob, restore it, and compare the volume and the provider's address with what was there
 * before.
 */
#include "plugin/LumbraProcessor.h"
#include "tests/ScriptedPlayHead.h"
#include "tests/TestUtilities.h"
#include "tests/engine/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct ProcessorTest : ::testing::Test
{
    void SetUp() override
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (44100.0, 512);
    }

    /** Runs one block of noise through the processor at the given host tempo. */
    void processAt (double bpm)
    {
        playHead.setTempo (bpm);
        processBlock();
    }

    void processBlock()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        // The fixed seed gives the same noise on every run. Samples span -1 to 1, so input leaking
        // through to the output would show up clearly in the magnitude.
        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        lastOutputMagnitude = buffer.getMagnitude (0, 512);
    }

    /** Starts a preview of a short tone through the controller, as the page's "playElement" does. */
    void startPreview()
    {
        const auto file =
            audio_fixtures::writeWav (testing_utilities::freshFolder ("renders").getChildFile ("Tone_120.wav"),
                                      audio_fixtures::makeTone (2, 44100, 44100.0), 44100.0);
        processor.getPreviewController().loadRenders ({{120, file.getFullPathName().toStdString()}});
        ASSERT_TRUE (processor.getPreviewController().isPlaying());
    }

    struct Rendered
    {
        bool allFinite = true;
        float peak = 0.0f;
    };

    /** Runs blocks of silence through the processor and looks at every output sample. */
    Rendered render (int numBlocks, int blockSize = 512)
    {
        Rendered rendered;
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            buffer.clear();
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto sample = buffer.getSample (ch, i);
                    // Kept apart from the peak because std::max keeps its first argument when
                    // compared with NaN, so a NaN sample would leave the peak untouched. Once
                    // false, the flag stays false for the whole run.
                    rendered.allFinite = rendered.allFinite && std::isfinite (sample);
                    rendered.peak = std::max (rendered.peak, std::abs (sample));
                }
        }
        return rendered;
    }

    /** This processor's own state blob with the volume's value replaced by text. */
    juce::MemoryBlock stateWithVolumeText (const juce::String& value)
    {
        // copyState returns a separate copy, so the edit does not touch the live parameter; the
        // value arrives only when the blob is restored. Keeping it as text lets spellings such as
        // "nan" or "1e999" reach the XML unchanged.
        auto tree = processor.getParameters().copyState();
        tree.getChildWithProperty ("id", "volume").setProperty ("value", value, nullptr);
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), blob);
        return blob;
    }

    float volume()
    {
        // getValue is normalised to 0..1, so it is converted back to the parameter's own range
        // before tests compare it.
        return processor.getParameters().getParameter ("volume")->convertFrom0to1 (
            processor.getParameters().getParameter ("volume")->getValue());
    }

    LumbraProcessor processor;
    ScriptedPlayHead playHead;
    // A magnitude cannot be negative, so -1 keeps a check for silence from passing when no block
    // was run.
    float lastOutputMagnitude = -1.0f;
};
} // namespace

TEST_F (ProcessorTest, NewInstanceDefaults)
{
    EXPECT_EQ (processor.getName(), "Vorla Plugin Beta");
    EXPECT_FLOAT_EQ (volume(), 1.0f);
    // No block has run yet, so both tempos are starting values and not something read from the
    // play head.
    EXPECT_EQ (processor.getCurrentHostBpm(), 120);
    EXPECT_EQ (processor.getPreviewController().getSelectionBpm(), 120);
    EXPECT_FALSE (processor.getPreviewController().isPlaying());
    EXPECT_EQ (processor.getContentProvider().getLibraryPath(),
               LumbraProcessor::defaultLibraryFolder().getFullPathName().toStdString());
    // In the platform's form: "Lumbra\\Library" below the known folder Music on Windows.
    EXPECT_TRUE (LumbraProcessor::defaultLibraryFolder().getFullPathName().endsWith (
        "Lumbra" + juce::File::getSeparatorString() + "Library"))
        << LumbraProcessor::defaultLibraryFolder().getFullPathName();
    EXPECT_FALSE (processor.acceptsMidi() || processor.producesMidi());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_TRUE (processor.hasEditor());
}

TEST_F (ProcessorTest, BusesAreOneStereoInputAndOneStereoOutput)
{
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}

TEST_F (ProcessorTest, HostInputNeverReachesTheOutput)
{
    processAt (120.0);
    EXPECT_EQ (lastOutputMagnitude, 0.0f);
}

TEST_F (ProcessorTest, TempoNoticesFollowTheRoundedHostTempo)
{
    auto& controller = processor.getPreviewController();
    int bpm = -1;

    // 120.4 and 119.6 both round to 120, which is already selected, so neither raises a notice.
    processAt (120.4);
    processAt (119.6);
    EXPECT_FALSE (controller.consumeBpmChanged (bpm));
    EXPECT_FALSE (controller.consumeBpmMismatch());

    // Rounding halves to the even number would give 132 here, so this value tells the two rules
    // apart.
    processAt (132.5);
    EXPECT_EQ (processor.getCurrentHostBpm(), 133) << "halves round away from zero";
    EXPECT_EQ (processor.getCurrentHostTempo(), 132.5) << "shared exactly besides";
    ASSERT_TRUE (controller.consumeBpmChanged (bpm));
    EXPECT_EQ (bpm, 133);
    EXPECT_EQ (controller.getSelectionBpm(), 133);
    EXPECT_FALSE (controller.consumeBpmChanged (bpm)) << "a notice is taken once";

    // 128 has no renders. The host tempo still follows it, but the selection does not, and the
    // controller raises the mismatch notice in place of the change notice.
    processAt (128.0);
    EXPECT_EQ (processor.getCurrentHostBpm(), 128);
    EXPECT_TRUE (controller.consumeBpmMismatch());
    EXPECT_FALSE (controller.consumeBpmChanged (bpm));
    EXPECT_EQ (controller.getSelectionBpm(), 133) << "an unsupported tempo keeps the last supported one";
}

TEST_F (ProcessorTest, SeveralChangesBetweenPollsGiveOneNoticeWithTheNewestTempo)
{
    // Nothing is consumed between the two blocks, so the second tempo has to overwrite the waiting
    // one rather than queue behind it.
    processAt (133.0);
    processAt (145.0);

    int bpm = 0;
    ASSERT_TRUE (processor.getPreviewController().consumeBpmChanged (bpm));
    EXPECT_EQ (bpm, 145);
    EXPECT_FALSE (processor.getPreviewController().consumeBpmChanged (bpm));
}

TEST_F (ProcessorTest, MissingPlayHeadOrTempoKeepsTheLastTempo)
{
    processAt (133.0);

    // The tempo goes missing in three ways: a position with its tempo unset, then noPosition, then
    // no play head at all. Each gets a block of its own, since that is when the processor looks.
    playHead.position = juce::AudioPlayHead::PositionInfo {};
    processBlock();
    playHead.noPosition();
    processBlock();
    processor.setPlayHead (nullptr);
    processBlock();

    EXPECT_EQ (processor.getCurrentHostBpm(), 133);
    EXPECT_EQ (lastOutputMagnitude, 0.0f);
}

TEST_F (ProcessorTest, APickedPreviewTempoStandsInOnlyWhileTheHostGivesNone)
{
    auto& controller = processor.getPreviewController();
    int bpm = 0;

    // With a host tempo a pick changes nothing, and the host's tempo goes on being followed.
    processAt (145.0);
    ASSERT_TRUE (controller.consumeBpmChanged (bpm));
    EXPECT_TRUE (processor.hostGivesTempo());
    // The pick differs from the host's 145 on purpose. If it were kept for later, the first block
    // without a host tempo would switch to 120.
    controller.pickPreviewTempo (120);
    processAt (145.0);
    EXPECT_EQ (processor.getCurrentHostBpm(), 145);
    EXPECT_FALSE (controller.consumeBpmChanged (bpm));

    // The Standalone's play head: a position without a tempo.
    playHead.position = juce::AudioPlayHead::PositionInfo {};
    processBlock();
    EXPECT_FALSE (processor.hostGivesTempo());
    EXPECT_EQ (processor.getCurrentHostBpm(), 145) << "the pick made under the host tempo was forgotten";

    controller.pickPreviewTempo (128);
    processBlock();
    EXPECT_EQ (processor.getCurrentHostBpm(), 145) << "only render tempos can be picked";

    // A valid pick travels the same way as a host tempo: after the next block it is the current
    // tempo, it raises the change notice, and the selection moves with it.
    controller.pickPreviewTempo (133);
    processBlock();
    EXPECT_EQ (processor.getCurrentHostBpm(), 133);
    EXPECT_EQ (processor.getCurrentHostTempo(), 133.0);
    ASSERT_TRUE (controller.consumeBpmChanged (bpm));
    EXPECT_EQ (bpm, 133);
    EXPECT_EQ (controller.getSelectionBpm(), 133);

    // A host tempo wins at once and ends the pick.
    processAt (120.0);
    EXPECT_TRUE (processor.hostGivesTempo());
    EXPECT_EQ (processor.getCurrentHostBpm(), 120);
    // With the host tempo gone again, the processor stays on 120. A return to 133 would mean the
    // earlier pick had outlived the host's tempo.
    playHead.position = juce::AudioPlayHead::PositionInfo {};
    processBlock();
    EXPECT_EQ (processor.getCurrentHostBpm(), 120);
}

TEST_F (ProcessorTest, StateRoundTripsVolumeAndLibraryPath)
{
    // The target starts at 0.25, which is neither the default 1.0 nor the 0.4 to be restored, so
    // the final check can pass only if the blob was applied.
    processor.getParameters().getParameter ("volume")->setValueNotifyingHost (0.25f);

    const auto otherFolder = testing_utilities::freshFolder ("other library");
    LumbraProcessor source;
    source.getParameters().getParameter ("volume")->setValueNotifyingHost (0.4f);
    {
        juce::MemoryBlock seed;
        auto tree = source.getParameters().copyState();
        // The folder is planted through a hand-made state, so the source takes it in by the
        // restore path. The tree is copied after the volume was set and therefore carries 0.4 as
        // well.
        tree.setProperty ("libraryPath", otherFolder.getFullPathName(), nullptr);
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), seed);
        source.setStateInformation (seed.getData(), (int) seed.getSize());
    }

    juce::MemoryBlock saved;
    source.getStateInformation (saved);

    // The blob is JUCE's XML binary: magic number, length, one line of XML, a zero byte.
    ASSERT_GE (saved.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (saved.getData()), 0x21324356u);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "LumbraState");
    EXPECT_EQ (xml->getStringAttribute ("libraryPath"), otherFolder.getFullPathName());

    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_NEAR (volume(), 0.4f, 1e-6);
    EXPECT_EQ (processor.getContentProvider().getLibraryPath(), otherFolder.getFullPathName().toStdString());
}

TEST_F (ProcessorTest, RestoringTheSameFolderKeepsTheProvider)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    // The saved folder is the one already in use, so the restore must not build a new provider.
    // References to the present one stay valid.
    const auto* before = &processor.getContentProvider();
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (&processor.getContentProvider(), before);
}

TEST_F (ProcessorTest, StateWithoutLibraryPathRestoresVolumeOnly)
{
    auto tree = processor.getParameters().copyState();
    // 0.3 differs from the default, so the volume check proves that the blob was read. The
    // unchanged provider below is then not merely the result of a rejected state.
    tree.getChildWithProperty ("id", "volume").setProperty ("value", 0.3, nullptr);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), blob);

    const auto* before = &processor.getContentProvider();
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_NEAR (volume(), 0.3f, 1e-6);
    EXPECT_EQ (&processor.getContentProvider(), before);
}

TEST_F (ProcessorTest, UnreadableStateChangesNothing)
{
    processor.getParameters().getParameter ("volume")->setValueNotifyingHost (0.5f);
    const auto* before = &processor.getContentProvider();

    const char garbage[] = "not a state blob at all";
    // The two calls fail for different reasons: the full text is long enough but does not begin
    // with JUCE's magic number, while three bytes are too short to hold the eight-byte header.
    processor.setStateInformation (garbage, (int) sizeof (garbage));
    processor.setStateInformation (garbage, 3);

    EXPECT_NEAR (volume(), 0.5f, 1e-6);
    EXPECT_EQ (&processor.getContentProvider(), before);
}

TEST_F (ProcessorTest, SystemInformationKeysInOrder)
{
    const auto info = processor.getSystemInfo();
    auto* object = info.getDynamicObject();
    ASSERT_NE (object, nullptr);

    // The property set keeps the order in which keys were added, so comparing by index checks the
    // order as well as the names. A new key needs a new entry here and a higher count.
    const auto& properties = object->getProperties();
    ASSERT_EQ (properties.size(), 8);
    const char* expectedOrder[] = {"abletonVersion", "os",      "cpu",         "pluginVersion",
                                   "sessionId",      "hostPid", "libraryPath", "libraryFolder"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (properties.getName (i).toString(), expectedOrder[i]);

    EXPECT_EQ (info["abletonVersion"].toString(), "unknown");
    EXPECT_EQ (info["os"].toString(), juce::SystemStats::getOperatingSystemName());
    EXPECT_EQ (info["cpu"].toString(), "x86_64");
    EXPECT_EQ (info["pluginVersion"].toString(), "0.3.31");
    EXPECT_TRUE (info["hostPid"].isInt());
    EXPECT_EQ ((int) info["hostPid"], (int) ::getpid());

    // The id is 32 lowercase hex digits. It stays the same for repeated calls on one instance and
    // differs between two instances living in the same process.
    const auto sessionId = info["sessionId"].toString();
    EXPECT_EQ (sessionId.length(), 32);
    EXPECT_TRUE (sessionId.containsOnly ("0123456789abcdef"));
    EXPECT_EQ (processor.getSystemInfo()["sessionId"].toString(), sessionId);

    LumbraProcessor other;
    EXPECT_NE (other.getSystemInfo()["sessionId"].toString(), sessionId);
}

TEST_F (ProcessorTest, VolumesThatAreNotNumbersFallBackToTheDefaultAndTheOutputStaysFinite)
{
    startPreview();
    // Makes sure the preview is audible first; otherwise the peak checks below would say nothing
    // about the volume.
    ASSERT_GT (render (8).peak, 0.01f);

    for (const auto* text : {"nan", "inf", "-inf", "1e999", "-nan"})
    {
        // Every round starts at 0.5, so reading 1.0 afterwards shows a fall back to the default
        // and not the previous value being kept. "1e999" is a plain number in form, but it is too
        // large for a double and becomes infinity.
        processor.getParameters().getParameter ("volume")->setValueNotifyingHost (0.5f);
        const auto blob = stateWithVolumeText (text);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_FLOAT_EQ (volume(), 1.0f) << text;
        const auto rendered = render (8);
        EXPECT_TRUE (rendered.allFinite) << "state volume " << text;
        // Finite output alone would also be met by silence, so the peak shows that the preview
        // goes on sounding.
        EXPECT_GT (rendered.peak, 0.01f) << "state volume " << text;
    }

    // A host's automation reaches the engine through the parameter without any other check.
    for (const auto value : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        // Calling the listener callback directly hands the raw value over, without the parameter's
        // own conversion to and from 0..1 in between.
        processor.parameterChanged ("volume", value);
        const auto rendered = render (8);
        EXPECT_TRUE (rendered.allFinite) << "automation " << value;
        EXPECT_GT (rendered.peak, 0.01f) << "automation " << value;
    }
}

TEST_F (ProcessorTest, AfterAPreviewEndedReleaseAndPrepareStaySilentAndRaiseNoNotice)
{
    auto& controller = processor.getPreviewController();

    // Ended by the page's stop, and by the host's transport stopping under a synced preview.
    for (const bool byHostStop : {false, true})
    {
        // Puts the transport back to stopped, so both rounds begin alike. The second round also
        // starts on a processor last prepared at 48000 Hz, left from the inner loop of the first.
        playHead.stop();
        startPreview();
        ASSERT_GT (render (8).peak, 0.01f);

        if (byHostStop)
        {
            // The blocks in between let the processor see a running transport. The next render
            // then meets a change from playing to stopped, and this is what ends the preview.
            playHead.play (0.0);
            render (4);
            playHead.stop (2.0);
        }
        else
        {
            controller.stop();
        }
        // Twelve blocks leave time for the stop to finish: only after them must the controller
        // report that it is no longer playing.
        render (12);
        ASSERT_FALSE (controller.isPlaying());
        // Taking the notice here clears it, so one found after the prepare calls below could only
        // be a new one.
        ASSERT_TRUE (controller.consumePlaybackStopped());

        // A buffer-size change, a rate change, a re-activation.
        for (const auto& [rate, blockSize] : {std::pair {44100.0, 256}, std::pair {48000.0, 512}})
        {
            processor.releaseResources();
            processor.prepareToPlay (rate, blockSize);
            // The block size matches the one just prepared. A peak of exactly zero means that
            // nothing of the ended preview is left to sound after the processor is prepared again.
            EXPECT_EQ (render (12, blockSize).peak, 0.0f) << rate << " host stop " << byHostStop;
            EXPECT_FALSE (controller.isPlaying());
            EXPECT_FALSE (controller.consumePlaybackStopped()) << "no stop was asked of a playing preview";
        }
    }
}
