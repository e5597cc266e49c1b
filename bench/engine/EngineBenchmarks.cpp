#include "BenchRenders.h"
#include "engine/LagrangeResampler.h"
#include "engine/LoopPreparation.h"
#include "engine/PreviewEngine.h"
#include "tests/engine/AudioFixtures.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <map>
#include <string>

// Loading: the whole preparation of a 16 s stereo 48 kHz Ogg render under a 44.1 kHz host
// against decoding the same file alone with the same reader. Playback: one 512-frame stereo
// block at 48 kHz in the costliest state (a synced swap crossfade) and when idle, as a share
// of the block's real-time duration.
namespace
{
using bench_renders::fileRate;
using bench_renders::renderFile;
constexpr int blockSize = 512;
constexpr double blockSeconds = blockSize / fileRate;

void decodeAlone (benchmark::State& state)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto file = renderFile (state.range (0) == 1);

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        juce::AudioBuffer<float> decoded ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&decoded, 0, decoded.getNumSamples(), 0, true, true);
        benchmark::DoNotOptimize (decoded.getReadPointer (0));
    }
}

void loadLoopUnder44k (benchmark::State& state)
{
    alc::PreviewEngine engine;
    engine.prepare (44100.0, blockSize);
    // Every iteration prepares the loop: none is kept for the next.
    engine.getLoopCache().setBudget (0);
    const auto path = renderFile (state.range (0) == 1).getFullPathName().toStdString();

    for (auto _ : state)
    {
        auto loop = engine.loadLoop (path, 120);
        if (loop == nullptr)
            state.SkipWithError ("the render did not load");
        benchmark::DoNotOptimize (loop.get());
    }
}

/** The preparation of a preview that keeps its pitch at 126 BPM under a 44.1 kHz host: the
    render's 32 beats stretched and moved back to their pitch in one pass.
*/
void loadLoopKeepingPitch (benchmark::State& state)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto file = renderFile (state.range (0) == 1);
    alc::LoopRequest request {"render", 120, 44100.0, nullptr};
    request.keepPitch = alc::PitchKeeping {126.0, 0};

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        auto loop = alc::prepareLoop (*reader, request, [] (const juce::String&) {});
        if (! loop.has_value())
            state.SkipWithError ("the render did not stretch");
        benchmark::DoNotOptimize (loop->buffer.get());
    }
}

/** Resampling 16 s of stereo from 48 kHz to 44.1 kHz: the engine's resampler (argument 0)
    against JUCE's LagrangeInterpolator run per channel (argument 1), whose output it matches.
*/
void resample (benchmark::State& state)
{
    const auto input = audio_fixtures::makeTone (2, (int) (16 * fileRate), fileRate);
    const auto ratio = fileRate / 44100.0;
    juce::AudioBuffer<float> output (2, (int) std::ceil (input.getNumSamples() / ratio));

    for (auto _ : state)
    {
        if (state.range (0) == 0)
            alc::resampleLagrange (input, output, ratio);
        else
            for (int channel = 0; channel < 2; ++channel)
            {
                juce::LagrangeInterpolator interpolator;
                interpolator.process (ratio, input.getReadPointer (channel), output.getWritePointer (channel),
                                      output.getNumSamples(), input.getNumSamples(), 0);
            }

        benchmark::DoNotOptimize (output.getReadPointer (0));
    }
}

/** A 32-beat loop at 48 kHz that refers to shared samples, so making one copies nothing. */
std::unique_ptr<alc::LoopBuffer> sharedLoop (juce::AudioBuffer<float>& samples)
{
    auto loop = std::make_unique<alc::LoopBuffer>();
    loop->audio =
        juce::AudioBuffer<float> (samples.getArrayOfWritePointers(), samples.getNumChannels(), samples.getNumSamples());
    loop->sampleRate = (int) fileRate;
    loop->numChannels = samples.getNumChannels();
    loop->loopLength = samples.getNumSamples();
    loop->renderBpm = 120;
    return loop;
}

class PlayingTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (133.0);
        info.setPpqPosition (ppq);
        info.setTimeInSamples (time);
        return info;
    }

    void advance()
    {
        ppq += blockSize * 133.0 / (60.0 * fileRate);
        time += blockSize;
    }

    double ppq = 0.0;
    juce::int64 time = 0;
};

void processSyncedSwap (benchmark::State& state)
{
    auto first = audio_fixtures::makeTone (2, 768000, fileRate, 441.0);
    auto second = audio_fixtures::makeTone (2, 768000, fileRate, 660.0);

    alc::PreviewEngine engine;
    engine.prepare (fileRate, blockSize);
    engine.setVolume (0.8f);
    PlayingTransport transport;
    juce::AudioBuffer<float> block (2, blockSize);

    auto runBlock = [&]
    {
        block.clear();
        engine.process (block, &transport, 133.0);
        transport.advance();
    };

    engine.installLoop (sharedLoop (first));
    runBlock(); // the fading block; synced from here on
    runBlock();

    // The swap ramp lasts 3840 samples at 48 kHz, 7.5 blocks: a new loop every 6 blocks keeps
    // every measured block inside a crossfade.
    int blocksSinceSwap = 6;
    bool useSecond = true;

    for (auto _ : state)
    {
        if (blocksSinceSwap == 6)
        {
            state.PauseTiming();
            engine.installLoop (sharedLoop (useSecond ? second : first));
            useSecond = ! useSecond;
            blocksSinceSwap = 0;
            state.ResumeTiming();
        }

        block.clear();
        engine.process (block, &transport, 133.0);
        transport.advance();
        ++blocksSinceSwap;
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
}

void processIdle (benchmark::State& state)
{
    alc::PreviewEngine engine;
    engine.prepare (fileRate, blockSize);
    PlayingTransport transport;
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();

    for (auto _ : state)
    {
        engine.process (block, &transport, 133.0);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
}

/** Prints the loading ratio once both loading benchmarks have run. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        // The median of the repetitions when there are some, else the single run.
        for (const auto& run : runs)
        {
            const auto& name = run.run_name;
            const auto key = name.function_name + (name.args.empty() ? "" : "/" + name.args);
            const auto seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
            const auto wallSeconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
            if ((run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") ||
                (run.run_type == Run::RT_Iteration && run.iterations > 0 && run.repetitions <= 1))
            {
                cpuTimes[key] = seconds;
                wallTimes[key] = wallSeconds;
            }
        }

        ConsoleReporter::ReportRuns (runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto& out = GetOutputStream();

        // The preparation resamples on a second thread while it decodes: the wall time is what
        // the producer waits for, the CPU time of all threads the work it costs.
        for (const auto* fixture : {"0", "1"})
        {
            const auto decode = std::string ("decodeAlone/") + fixture;
            const auto load = std::string ("loadLoopUnder44k/") + fixture;
            if (wallTimes.count (decode) != 0 && wallTimes.count (load) != 0)
                out << "loadLoop / decode alone (" << (fixture[0] == '0' ? "tone" : "groove")
                    << "): " << wallTimes[load] / wallTimes[decode] << " in wall time (goal <= 1.15), "
                    << cpuTimes[load] / cpuTimes[decode] << " in CPU time\n";
        }

        // A click is timed in wall time, which is what the producer waits, against the wall time
        // of decoding the 32 beats it needs (the whole 16 s render).
        for (const auto* fixture : {"0", "1"})
        {
            const auto decode = wallTimes.find (std::string ("decodeAlone/") + fixture);
            const auto click = wallTimes.find (std::string ("clickToSound/") + fixture);
            if (decode != wallTimes.end() && click != wallTimes.end())
                out << "click to sound / decode alone (" << (fixture[0] == '0' ? "tone" : "groove")
                    << "): " << click->second / decode->second << " (" << click->second * 1000.0 << " ms against "
                    << decode->second * 1000.0 << " ms)\n";
        }

        const auto blockMs = 512.0 / 44.1;
        for (const auto* name : {"reAudition", "arrowKeys"})
        {
            const auto found = wallTimes.find (name);
            if (found != wallTimes.end())
                out << name << ": " << found->second * 1000.0 << " ms to sound, mean (goal: within one " << blockMs
                    << " ms block of the request, which the block clock alone can take)\n";
        }

        for (const auto* fixture : {"0", "1"})
        {
            const auto decode = cpuTimes.find (std::string ("decodeAlone/") + fixture);
            const auto load = cpuTimes.find (std::string ("loadLoopUnder44k/") + fixture);
            const auto keep = cpuTimes.find (std::string ("loadLoopKeepingPitch/") + fixture);
            if (decode != cpuTimes.end() && load != cpuTimes.end() && keep != cpuTimes.end())
                out << "keeping pitch (" << (fixture[0] == '0' ? "tone" : "groove") << "): " << keep->second * 1000.0
                    << " ms, " << keep->second / decode->second << " x decode alone, " << keep->second / load->second
                    << " x the varispeed preparation\n";
        }

        const auto ours = cpuTimes.find ("resample/0");
        const auto juces = cpuTimes.find ("resample/1");
        if (ours != cpuTimes.end() && juces != cpuTimes.end())
            out << "resampleLagrange / juce::LagrangeInterpolator: " << ours->second / juces->second << "\n";

        for (const auto* name : {"processSyncedSwap", "processIdle"})
        {
            const auto found = cpuTimes.find (name);
            if (found != cpuTimes.end())
                out << name << ": " << found->second / blockSeconds * 100.0
                    << " % of a 512-frame block at 48 kHz (goal <= 0.3 %)\n";
        }
    }

private:
    std::map<std::string, double> cpuTimes; // seconds per iteration
    std::map<std::string, double> wallTimes;
};
} // namespace

// Argument 0: the pure tone, 1: the groove.
// Medians of several repetitions, as other work on the machine disturbs single runs.
BENCHMARK (decodeAlone)
    ->Arg (0)
    ->Arg (1)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond)
    ->Repetitions (7)
    ->ReportAggregatesOnly (true);
BENCHMARK (loadLoopUnder44k)
    ->Arg (0)
    ->Arg (1)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond)
    ->Repetitions (7)
    ->ReportAggregatesOnly (true);
BENCHMARK (loadLoopKeepingPitch)
    ->Arg (0)
    ->Arg (1)
    ->Unit (benchmark::kMillisecond)
    ->Repetitions (3)
    ->ReportAggregatesOnly (true);
BENCHMARK (resample)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Repetitions (7)->ReportAggregatesOnly (true);
BENCHMARK (processSyncedSwap)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (processIdle)->Unit (benchmark::kNanosecond)->Repetitions (5)->ReportAggregatesOnly (true);

/** Points HOME and the XDG folders at a new temporary folder, so the plug-in's log and
    settings never land in the user's own.
*/
std::string isolateHome()
{
    const char* base = std::getenv ("TMPDIR");
    std::string pattern = std::string (base != nullptr ? base : "/tmp") + "/vorla-bench-XXXXXX";
    if (::mkdtemp (pattern.data()) == nullptr)
        std::abort();
    ::setenv ("HOME", pattern.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);
    ::setenv ("XDG_DATA_HOME", (pattern + "/.local/share").c_str(), 1);
    ::setenv ("XDG_CACHE_HOME", (pattern + "/.cache").c_str(), 1);
    ::unsetenv ("XDG_MUSIC_DIR");
    // Nothing here draws; a display would only tie the run to an X server's life.
    ::unsetenv ("DISPLAY");
    return pattern;
}

int main (int argc, char** argv)
{
    const auto home = isolateHome();
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    juce::File (home).deleteRecursively();
    return 0;
}
