/*
 * Lets engine tests read what was logged during a test and feed the engine prepared loops and
 * blocks. LogCapture notes the log file's size and later parses only the bytes after it, flushing
 * pending messages before both steps. The loop makers end in makeLoop, and processSamples joins
 * the results of repeated processBlock calls.
 */
#include "EngineTestSupport.h"

#include "support/DiagnosticLog.h"

namespace engine_testing
{

LogCapture::LogCapture()
{
    clear();
}

void LogCapture::clear()
{
    auto& log = alc::DiagnosticLog::getInstance();
    // Without this flush, earlier messages still pending would be written after start and count as
    // new.
    log.flushPending();
    start = log.getLogFile().getSize();
}

std::vector<std::string> LogCapture::messages()
{
    auto& log = alc::DiagnosticLog::getInstance();
    log.flushPending();

    juce::MemoryBlock bytes;
    log.getLogFile().loadFileAsData (bytes);

    std::vector<std::string> result;
    // Skips the bytes present at the last clear, which relies on the file not having shrunk since.
    const std::string text (static_cast<const char*> (bytes.getData()) + start, bytes.getSize() - (size_t) start);

    size_t lineStart = 0;
    while (lineStart < text.size())
    {
        auto lineEnd = text.find ('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = text.size();

        const auto line = text.substr (lineStart, lineEnd - lineStart);
        // Keeps what follows the first "] ": "[time] loaded" gives "loaded". Lines without that
        // form are dropped, including further lines of a multi-line message.
        const auto afterTimestamp = line.find ("] ");
        if (! line.empty() && line[0] == '[' && afterTimestamp != std::string::npos)
            result.push_back (line.substr (afterTimestamp + 2));

        lineStart = lineEnd + 1;
    }

    return result;
}

std::vector<std::string> LogCapture::startingWith (const std::string& prefix)
{
    std::vector<std::string> result;
    for (auto& message : messages())
        if (message.rfind (prefix, 0) == 0)
            result.push_back (message);
    return result;
}

std::unique_ptr<alc::LoopBuffer> makeLoop (const juce::AudioBuffer<float>& audio, int rate)
{
    auto loop = std::make_unique<alc::LoopBuffer>();
    loop->audio = audio;
    loop->sampleRate = rate;
    loop->numChannels = audio.getNumChannels();
    loop->loopLength = audio.getNumSamples();
    // Equals the default bpm of processBlock.
    loop->renderBpm = 120;
    return loop;
}

std::unique_ptr<alc::LoopBuffer> makeConstantLoop (float value, int length, int numChannels, int rate)
{
    juce::AudioBuffer<float> audio (numChannels, length);
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::fill (audio.getWritePointer (c), value, length);
    return makeLoop (audio, rate);
}

juce::AudioBuffer<float> processBlock (alc::PreviewEngine& engine, int numSamples, juce::AudioPlayHead* playHead,
                                       double bpm, int numChannels)
{
    juce::AudioBuffer<float> block (numChannels, numSamples);
    block.clear();
    engine.process (block, playHead, bpm);
    return block;
}

juce::AudioBuffer<float> processSamples (alc::PreviewEngine& engine, int numSamples, int blockSize,
                                         juce::AudioPlayHead* playHead, double bpm, int numChannels)
{
    juce::AudioBuffer<float> joined (numChannels, numSamples);
    for (int done = 0; done < numSamples; done += blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 256 run as 256, 256, 256 and
        // 232. blockSize must be positive or the loop never advances.
        const auto size = std::min (blockSize, numSamples - done);
        const auto block = processBlock (engine, size, playHead, bpm, numChannels);
        for (int c = 0; c < numChannels; ++c)
            joined.copyFrom (c, done, block, c, 0, size);
    }
    return joined;
}

} // namespace engine_testing
