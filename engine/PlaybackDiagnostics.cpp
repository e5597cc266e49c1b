#include "engine/PlaybackDiagnostics.h"

#include "engine/LoopPhase.h"
#include "support/DiagnosticLog.h"

#include <cmath>
#include <cstdio>

namespace alc
{

namespace
{
    constexpr double bpmChangeWorthLogging = 0.5;
    constexpr int syncReportPeriod = 100;

    long long timeInSamples (const BlockFacts& block) noexcept
    {
        if (block.position != nullptr && block.position->hasValue())
            if (const auto time = (*block.position)->getTimeInSamples())
                return static_cast<long long> (*time);

        return -1;
    }

    template <size_t size, typename... Args> void logFormatted (const char* format, Args... args) noexcept
    {
        char text[size];
        std::snprintf (text, sizeof (text), format, args...);
        DiagnosticLog::getInstance().log (text);
    }
} // namespace

void PlaybackDiagnostics::logBlock (const BlockFacts& block) noexcept
{
    const auto n = block.numSamples;
    const auto playingNow = block.synced || block.freeMode;

    if (playingNow && ! wasPlaying)
    {
        logFormatted<320> ("[TRANSPORT] START, ppq=%.4f, bpm=%.2f, bufferSR=%d, hostSR=%.0f, numSamples=%d, "
                           "timeInSamples=%lld",
                           block.ppq, block.bpm, static_cast<int> (block.bufferSampleRate), block.hostSampleRate, n,
                           timeInSamples (block));
        srWarned = false;
    }
    else if (! playingNow && wasPlaying)
    {
        logFormatted<128> ("[TRANSPORT] STOP, ppq=%.4f, bpm=%.2f", block.ppq, block.bpm);
    }

    wasPlaying = playingNow;

    if (! block.freeMode && prevFreeMode)
        DiagnosticLog::getInstance().log ("[MODE] free -> synced");

    prevFreeMode = block.freeMode;

    if (block.bufferSampleRate != static_cast<std::int32_t> (block.hostSampleRate) && ! srWarned)
    {
        logFormatted<128> ("[WARNING] SR mismatch! buffer=%d, host=%.0f", static_cast<int> (block.bufferSampleRate),
                           block.hostSampleRate);
        srWarned = true;
    }

    if (n != block.blockSize && ! splitWarned)
    {
        logFormatted<128> ("[BUFFER_SPLIT] numSamples=%d, expected=%d", n, block.blockSize);
        splitWarned = true;
    }

    if (n == block.blockSize)
        splitWarned = false;

    if (std::abs (block.bpm - lastLoggedBpm) > bpmChangeWorthLogging)
    {
        logFormatted<64> ("[BPM] %.1f -> %.1f", lastLoggedBpm, block.bpm);
        lastLoggedBpm = block.bpm;
    }

    if (! block.synced)
    {
        firstSyncLogged = false;
        syncBlockCount = 0;
        return;
    }

    const auto ppq = block.ppq;
    const auto bpm = block.bpm;
    const auto rate = block.loopRate;
    const auto quarterNotesPerSample = bpm / (rate * 60.0);
    const auto frame0 = loopPhase (ppq) * block.loopLength;

    if (firstSyncLogged && syncBlockCount % syncReportPeriod == 0)
    {
        const auto expected = lastPpq + lastNumSamples * quarterNotesPerSample;
        const auto deltaPpq = ppq - expected;
        const auto deltaSamples = deltaPpq / quarterNotesPerSample;
        const auto tis = timeInSamples (block);
        const auto comp = static_cast<double> (tis) - ppq / bpm * 60.0 * rate;
        logFormatted<512> ("[SYNC_DIAG] ppq=%.6f | expected=%.6f | deltaPPQ=%.9f | deltaSamples=%.4f | frame0=%.2f | "
                           "bufSize=%d | bpm=%.2f | loopLen=%d | TIS=%lld | comp=%.1f(%.3fms)",
                           ppq, expected, deltaPpq, deltaSamples, frame0, n, bpm, block.loopLength, tis, comp,
                           comp / rate * 1000.0);
    }
    else if (! firstSyncLogged)
    {
        const auto tis = timeInSamples (block);
        const auto expectedTis = ppq / bpm * 60.0 * rate;
        const auto comp = static_cast<double> (tis) - expectedTis;
        logFormatted<512> ("[SYNC_DIAG] FIRST | ppq=%.6f | frame0=%.2f | bufSize=%d | bpm=%.2f | loopLen=%d | "
                           "sampleRate=%.0f | timeInSamples=%lld | expectedTIS=%.0f | compensation=%.1f samples "
                           "(%.3fms)",
                           ppq, frame0, n, bpm, block.loopLength, rate, tis, expectedTis, comp, comp / rate * 1000.0);
        firstSyncLogged = true;
    }

    lastPpq = ppq;
    lastNumSamples = n;
    ++syncBlockCount;
}

} // namespace alc
