#pragma once

#include "engine/PreviewEngine.h"
#include "tests/ScriptedPlayHead.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>
#include <vector>

namespace alc
{
/** Reaches into the engine for what only a test needs to see or hold. */
struct PreviewEngineTestAccess
{
    static juce::SpinLock& bufferLock (PreviewEngine& engine) { return engine.bufferLock; }
    static const LoopBuffer* current (PreviewEngine& engine) { return engine.current.get(); }
    static const LoopBuffer* outgoing (PreviewEngine& engine) { return engine.outgoing.get(); }
    static bool stopRequested (PreviewEngine& engine) { return engine.stopRequested.load(); }
    static bool freeMode (PreviewEngine& engine) { return engine.freeMode.load(); }
    static std::int64_t freePosition (PreviewEngine& engine) { return engine.freePosition.load(); }
};
} // namespace alc

namespace engine_testing
{

using ::ScriptedPlayHead;

/** The messages logged since it was made, read back from the log's file. */
class LogCapture
{
public:
    LogCapture();

    /** Every message text logged since construction (or the last clear), without timestamps. */
    std::vector<std::string> messages();

    /** Those of messages() that start with prefix. */
    std::vector<std::string> startingWith (const std::string& prefix);

    void clear();

private:
    juce::int64 start = 0;
};

/** A loop of the given samples, at rate, with the whole buffer as one loop cycle. */
std::unique_ptr<alc::LoopBuffer> makeLoop (const juce::AudioBuffer<float>& audio, int rate = 44100);

/** A loop of length samples per channel holding value everywhere. */
std::unique_ptr<alc::LoopBuffer> makeConstantLoop (float value, int length, int numChannels = 1, int rate = 44100);

/** Runs one block of numSamples through the engine and returns it. */
juce::AudioBuffer<float> processBlock (alc::PreviewEngine& engine, int numSamples, juce::AudioPlayHead* playHead,
                                       double bpm = 120.0, int numChannels = 2);

/** Runs numSamples in blocks of blockSize, returning them joined. */
juce::AudioBuffer<float> processSamples (alc::PreviewEngine& engine, int numSamples, int blockSize,
                                         juce::AudioPlayHead* playHead, double bpm = 120.0, int numChannels = 2);

} // namespace engine_testing
