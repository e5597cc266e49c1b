/*
 * Checks which render a tempo picks and how the engine then brings the chosen loop in. The choice
 * is tested as a plain function over a table. The swap tests write WAV files holding one constant
 * value, load them through loadRenders and look at the output, the captured log and the engine's
 * inner state. Because a loop has a single value, one output sample tells which loop sounds and at
 * what gain. LogCapture is created just before the step under test, which keeps earlier messages
 * out.
 */
#include "AudioFixtures.h"
#include "EngineTestSupport.h"
#include "engine/RenderChoice.h"
#include "tests/TestUtilities.h"

#include <gtest/gtest.h>

using namespace engine_testing;

namespace
{
// The paths are made up: the table compares only the tempo key that comes back.
alc::RenderMap rendersAt (std::initializer_list<std::int32_t> tempos)
{
    alc::RenderMap renders;
    for (auto tempo : tempos)
        renders[tempo] = "/renders/" + std::to_string (tempo) + ".wav";
    return renders;
}

struct ChoiceCase
{
    // Does not own its elements. They live as long as the table because it is initialised in place
    // with braces; a ChoiceCase built in a function and returned would be left pointing at dead
    // elements.
    std::initializer_list<std::int32_t> tempos;
    double bpm;
    std::int32_t expected;
};
} // namespace

TEST (RenderChoice, PicksTheRenderThatFitsTheTempo)
{
    // At 139 the renders 133 and 145 are equally far away. The three-tempo map gives 145 there,
    // while the same map with 160 added follows the general rule and takes the lower, 133. An
    // empty map gives 0.
    const ChoiceCase cases[] = {
        // The packs' three tempos split the range at 126/127 and 138/139.
        {{120, 133, 145}, 126.0, 120},
        {{120, 133, 145}, 126.5, 133}, // halves round up
        {{120, 133, 145}, 127.0, 133},
        {{120, 133, 145}, 138.0, 133},
        {{120, 133, 145}, 139.0, 145},
        {{120, 133, 145}, 60.0, 120},
        {{120, 133, 145}, 200.0, 145},
        // Any other map: exact, else nearest, the lower on a tie.
        {{120, 133, 145, 160}, 139.0, 133},
        {{120, 133}, 139.0, 133},
        {{120, 145}, 133.0, 145},
        {{120, 140}, 130.0, 120},
        {{90}, 145.0, 90},
        {{150}, 120.0, 150},
        {{120}, 120.0, 120},
        {{100, 120}, 100.4, 100},
        {{}, 120.0, 0},
    };

    for (const auto& c : cases)
        EXPECT_EQ (alc::chooseRender (rendersAt (c.tempos), c.bpm), c.expected)
            << "tempo " << c.bpm << " among " << c.tempos.size() << " renders";
}

namespace
{
class RenderSwapTest : public ::testing::Test
{
protected:
    // At full volume a settled output sample equals the value in the WAV file.
    void SetUp() override { engine.setVolume (1.0f); }

    // The file is mono. Values such as 0.25 and 0.5 are exact in binary floating point, so tests
    // can compare samples with EXPECT_EQ.
    std::string constantRender (const juce::String& name, float value, int length = 5000)
    {
        const auto file =
            audio_fixtures::writeWav (folder.getChildFile (name),
                                      audio_fixtures::makeAudio (1, length, [=] (int, int) { return value; }), 44100.0);
        return file.getFullPathName().toStdString();
    }

    juce::File folder = testing_utilities::freshFolder ("render-swap");
    alc::PreviewEngine engine;
};
} // namespace

TEST_F (RenderSwapTest, LogsAMismatchOnlyWhenTheChosenTempoDiffers)
{
    const auto path = constantRender ("a.wav", 0.25f);

    LogCapture log;
    // 133 is 13 away from 120 and 12 from 145, so 145 is chosen and reported. The second load
    // matches exactly and must add no message.
    engine.loadRenders ({{120, path}, {145, path}}, 133.0);
    engine.loadRenders ({{120, path}}, 120.0);

    EXPECT_EQ (log.startingWith ("[RENDER_MISMATCH]"),
               std::vector<std::string> {"[RENDER_MISMATCH] hostBpm=133, selectedRender=145 (available: 2 renders)"});
    EXPECT_EQ (alc::PreviewEngineTestAccess::current (engine)->renderBpm, 120);
}

TEST_F (RenderSwapTest, EmptyMapsAndTempoZeroPlayNothingAndSaySo)
{
    LogCapture log;
    EXPECT_EQ (engine.loadRenders ({}, 120.0), alc::LoadOutcome::noRender);
    // Tempo 0 is also the chooser's answer for an empty map, so a render listed under 0 counts as
    // none.
    EXPECT_EQ (engine.loadRenders ({{0, constantRender ("zero.wav", 0.25f)}}, 120.0), alc::LoadOutcome::noRender);

    EXPECT_FALSE (engine.isPlaying());
    EXPECT_EQ (alc::PreviewEngineTestAccess::current (engine), nullptr);
    EXPECT_EQ (log.messages(), (std::vector<std::string> {"[LOAD] WARNING: no render to preview (0 listed)",
                                                          "[LOAD] WARNING: no render to preview (1 listed)"}));
}

TEST_F (RenderSwapTest, AnUnreadableRenderLeavesTheRunningPreviewPlaying)
{
    engine.loadRenders ({{120, constantRender ("a.wav", 0.25f)}}, 120.0);
    processBlock (engine, 512, nullptr);
    // Kept only to compare identity: the failed load must leave this very loop in place.
    const auto* playing = alc::PreviewEngineTestAccess::current (engine);

    const auto broken = folder.getChildFile ("broken.wav");
    broken.replaceWithText ("RIFF nonsense");
    engine.loadRenders ({{120, broken.getFullPathName().toStdString()}}, 120.0);

    EXPECT_TRUE (engine.isPlaying());
    EXPECT_EQ (alc::PreviewEngineTestAccess::current (engine), playing);
    EXPECT_EQ (alc::PreviewEngineTestAccess::outgoing (engine), nullptr);
    EXPECT_EQ (processBlock (engine, 16, nullptr).getSample (0, 0), 0.25f);
}

TEST_F (RenderSwapTest, InstallingWhileStoppedStartsFreshWithoutCrossfade)
{
    engine.loadRenders ({{120, constantRender ("a.wav", 0.25f)}}, 120.0);
    processBlock (engine, 512, nullptr);
    engine.requestStop();
    processBlock (engine, 512, nullptr); // no prepare: the stop completes at once
    ASSERT_FALSE (engine.isPlaying());

    LogCapture log;
    engine.loadRenders ({{120, constantRender ("b.wav", 0.5f)}}, 120.0);

    EXPECT_TRUE (engine.isPlaying());
    EXPECT_EQ (alc::PreviewEngineTestAccess::outgoing (engine), nullptr);
    EXPECT_TRUE (log.startingWith ("[CROSSFADE] swap").empty());
    // The new loop starts from its beginning instead of taking over the stopped loop's position.
    EXPECT_EQ (alc::PreviewEngineTestAccess::freePosition (engine), 0);
    // Reads the right channel, so this also shows that a mono render reaches both outputs.
    EXPECT_EQ (processBlock (engine, 16, nullptr).getSample (1, 0), 0.5f);
}

TEST_F (RenderSwapTest, InstallingWhilePlayingCrossfadesWithEqualPower)
{
    // Once prepared, the engine runs its ramps over real time; without this call a stop completes
    // at once.
    engine.prepare (44100.0, 512);
    engine.setVolume (1.0f);
    engine.loadRenders ({{120, constantRender ("old.wav", 0.5f)}}, 120.0);
    processSamples (engine, 4096, 512, nullptr); // gain and fade-in settle
    const auto* old = alc::PreviewEngineTestAccess::current (engine);

    LogCapture log;
    engine.loadRenders ({{120, constantRender ("new.wav", 0.25f)}}, 120.0);

    // The 4096 samples played so far are fewer than the loop's 5000, so the position has not
    // wrapped yet.
    EXPECT_EQ (log.startingWith ("[CROSSFADE] swap"),
               std::vector<std::string> {"[CROSSFADE] swap while playing, fadeOutPos=4096"});
    EXPECT_EQ (alc::PreviewEngineTestAccess::outgoing (engine), old);

    // Seven blocks of 512, the first whole number of blocks to pass the 3528-sample ramp.
    const auto out = processSamples (engine, 3584, 512, nullptr);
    for (int i : {0, 1000, 1764, 3000, 3526})
    {
        // Halfway, at sample 1764, both weights are about 0.707, giving 0.707 * 0.75 = 0.530. That
        // is louder than either loop alone, as equal-power weights add up to more than 1 on steady
        // signals.
        const auto angle = (float) (i + 1) / 3528.0f * 1.5707964f;
        EXPECT_NEAR (out.getSample (0, i), std::cos (angle) * 0.5f + std::sin (angle) * 0.25f, 1.0e-5f) << i;
    }
    EXPECT_EQ (out.getSample (0, 3527), 0.25f) << "full weight after 3528 samples (80 ms)";
    EXPECT_EQ (alc::PreviewEngineTestAccess::outgoing (engine), nullptr) << "the old loop is let go after the ramp";
}

TEST_F (RenderSwapTest, InstallingDuringAFadeOutCancelsTheStop)
{
    engine.prepare (44100.0, 512);
    engine.setVolume (1.0f);
    engine.loadRenders ({{120, constantRender ("old.wav", 0.5f)}}, 120.0);
    processSamples (engine, 4096, 512, nullptr);
    engine.requestStop();
    // One block is 11.6 ms, which leaves the fade-out still under way when the new loop arrives.
    processBlock (engine, 512, nullptr);
    ASSERT_TRUE (engine.isPlaying());

    LogCapture log;
    engine.loadRenders ({{120, constantRender ("new.wav", 0.25f)}}, 120.0);
    EXPECT_EQ (log.startingWith ("[CROSSFADE] swap").size(), 1u);
    EXPECT_FALSE (alc::PreviewEngineTestAccess::stopRequested (engine));

    // About 186 ms, well past the 80 ms crossfade, so a stop still pending would have silenced the
    // output by the end.
    const auto out = processSamples (engine, 8192, 512, nullptr);
    EXPECT_TRUE (engine.isPlaying());
    EXPECT_EQ (out.getSample (0, 8191), 0.25f);
}
