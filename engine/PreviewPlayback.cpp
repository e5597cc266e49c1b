#include "engine/LoopPhase.h"
#include "engine/LoopReading.h"
#include "engine/PreviewEngine.h"
#include "engine/SteadyClock.h"
#include "support/DiagnosticLog.h"

#include <cmath>

namespace alc
{

namespace
{
    constexpr float equalPowerAngleScale = 1.5707964f;
} // namespace

void PreviewEngine::process (juce::AudioBuffer<float>& buffer, juce::AudioPlayHead* playHead, double bpm)
{
    // Tells a stop on another thread that this thread is alive to run its fade.
    lastProcessMs.store (steadyClockMs(), std::memory_order_relaxed);

    // A request that raced the end of a fade-out (or the stop of a preview) finds nothing to
    // stop: playing covers every fade, so idle means silent.
    if (! playing.load())
        return;

    const juce::SpinLock::ScopedTryLockType lock (bufferLock);
    if (! lock.isLocked())
    {
        DiagnosticLog::getInstance().log ("[SPINLOCK_FAIL] processBlock skipped \xe2\x80\x94 buffer lock busy");
        return;
    }

    // A stop finished on another thread while the audio thread was idle, just before this block.
    if (! playing.load() || current == nullptr || current->audio.getNumSamples() == 0)
        return;

    if (stopRequested.load() && stopRamp.getTargetValue() != 0.0)
        stopRamp.setTargetValue (0.0);

    if (volumeChanged.exchange (false, std::memory_order_acq_rel))
    {
        const auto target = static_cast<double> (volumeTarget.load());
        if (! juce::approximatelyEqual (target, gainRamp.getTargetValue()))
            gainRamp.setTargetValue (target);
    }

    const auto loopLength = static_cast<int> (current->loopLength);
    if (loopLength <= 0)
        return;

    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    if (playHead != nullptr)
        position = playHead->getPosition();

    const auto transport = followTransport (position, bpm, loopLength);

    BlockFacts facts;
    facts.synced = transport.synced;
    facts.ppq = transport.ppq;
    facts.bpm = transport.bpm;
    facts.numSamples = buffer.getNumSamples();
    facts.loopLength = loopLength;
    facts.loopRate = static_cast<double> (current->sampleRate);
    facts.bufferSampleRate = current->sampleRate;
    facts.hostSampleRate = hostSampleRate.load();
    facts.blockSize = blockSize;
    facts.freeMode = freeMode.load();
    facts.position = &position;
    diagnostics.logBlock (facts);

    render (buffer, transport);
    finishBlock (buffer.getNumSamples(), transport);
}

PreviewEngine::Transport
PreviewEngine::followTransport (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position, double bpm,
                                int loopLength)
{
    Transport transport;
    transport.bpm = bpm;
    transport.quarterNotesPerSample = quarterNotesPerSample (bpm);

    if (! position.hasValue())
        return transport;

    if (const auto hostBpm = position->getBpm())
    {
        transport.bpm = *hostBpm;
        transport.quarterNotesPerSample = quarterNotesPerSample (*hostBpm);
    }

    if (position->getIsPlaying())
    {
        if (! syncStarted)
        {
            // This block still plays free-running and fades out; the next one is synced.
            syncStarted = true;
            fadeForSync = true;
            DiagnosticLog::getInstance().log ("[FADE] fadeOutForSync started (host transport START)");
        }
        else
        {
            transport.synced = true;
            transport.ppq = position->getPpqPosition().orFallback (0.0);
        }

        freeMode.exchange (false);
        return transport;
    }

    syncStarted = false;

    if (! freeMode.load())
    {
        // Go on free-running from where the host stopped, and fade out from the next block.
        const auto stoppedAt = position->getPpqPosition().orFallback (0.0);
        freePosition.exchange (static_cast<std::int64_t> (loopPhase (stoppedAt) * loopLength));
        freeMode.exchange (true);
        stopRequested.exchange (true);
        DiagnosticLog::getInstance().log ("[FADE] host STOP \xe2\x80\x94 graceful fade-out");
    }

    return transport;
}

double PreviewEngine::quarterNotesPerSample (double bpm) const noexcept
{
    // The host's position moves on by its own samples. The loop may have been prepared for
    // another rate (the host changed it since), and reading on at the loop's rate would run
    // ahead within each block and snap back at the next.
    auto rate = hostSampleRate.load();
    if (! (rate > 0.0))
        rate = static_cast<double> (current->sampleRate);

    return bpm / (rate * 60.0);
}

void PreviewEngine::render (juce::AudioBuffer<float>& buffer, const Transport& transport)
{
    const auto numSamples = buffer.getNumSamples();
    const auto numOutputChannels = buffer.getNumChannels();
    const auto loopLength = current->loopLength;
    const auto numLoopChannels = current->audio.getNumChannels();
    const auto quarterNotesPerSample = transport.quarterNotesPerSample;
    const auto start = freePosition.load();

    const auto* fading = outgoing != nullptr && outgoing->audio.getNumSamples() > 0 && outgoing->loopLength > 0
                             ? outgoing.get()
                             : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        double phase = 0.0;
        std::int64_t index = 0;

        if (transport.synced)
            phase = loopPhase (transport.ppq + i * quarterNotesPerSample);
        else
            index = (start + i) % loopLength;

        const auto gain = static_cast<float> (gainRamp.getNextValue());
        const auto swapWeight = static_cast<float> (swapRamp.getNextValue());
        const auto stopWeight = static_cast<float> (stopRamp.getNextValue());
        const auto syncFade = 1.0f - static_cast<float> (i) / static_cast<float> (numSamples);
        const auto crossfading = fading != nullptr && swapWeight < 1.0f;

        float fadeOutWeight = 0.0f, fadeInWeight = 0.0f;
        double outgoingPosition = 0.0;
        std::int64_t outgoingIndex = 0;

        if (crossfading)
        {
            const auto angle = swapWeight * equalPowerAngleScale;
            fadeOutWeight = std::cos (angle);
            fadeInWeight = std::sin (angle);

            if (transport.synced)
                outgoingPosition = phase * static_cast<double> (fading->loopLength);
            else
                outgoingIndex = (fadeOutPos + i) % fading->loopLength;
        }

        for (int channel = 0; channel < numOutputChannels; ++channel)
        {
            const auto* source = current->audio.getReadPointer (std::min (channel, numLoopChannels - 1));

            auto value = transport.synced ? readLoopAt (source, loopLength, phase * static_cast<double> (loopLength))
                                          : source[index];
            value *= gain;

            if (fadeForSync)
                value *= syncFade;

            auto* out = buffer.getWritePointer (channel);

            if (crossfading)
            {
                const auto* outgoingSource =
                    fading->audio.getReadPointer (std::min (channel, fading->audio.getNumChannels() - 1));
                const auto old = transport.synced ? readLoopAt (outgoingSource, fading->loopLength, outgoingPosition)
                                                  : outgoingSource[outgoingIndex];
                out[i] += (fadeOutWeight * (old * gain) + fadeInWeight * value) * stopWeight;
            }
            else
            {
                out[i] += value * swapWeight * stopWeight;
            }
        }
    }
}

void PreviewEngine::finishBlock (int numSamples, const Transport& transport)
{
    const auto loopLength = current->loopLength;

    if (transport.synced)
    {
        progress.store (loopPhase (transport.ppq + numSamples * transport.quarterNotesPerSample));
    }
    else
    {
        const auto end = freePosition.load() + numSamples;
        freePosition.exchange (end);
        progress.store (static_cast<double> (end % loopLength) / static_cast<double> (loopLength));
    }

    fadeForSync = false;

    if (outgoing != nullptr && ! transport.synced)
        fadeOutPos += numSamples;

    // Parked, not freed: the next installation frees it on the loading thread.
    if (! swapRamp.isSmoothing() && outgoing != nullptr && retired == nullptr)
        retired = std::move (outgoing);

    // Only a fade that has actually run counts as finished: a stop asked for after this
    // block's ramp step (another thread, or the host stopping just now) fades from the next.
    if (stopRequested.load() && stopRamp.getTargetValue() == 0.0 && ! stopRamp.isSmoothing())
    {
        playing.exchange (false);
        stopRequested.exchange (false);
        freePosition.exchange (0);
        stoppedNotice.exchange (true);
    }
}

} // namespace alc
