/*
 * Compares each audio block with what earlier blocks left in the members, and logs the
 * differences. Play state, mode, sample rate, block size and tempo are checked for every block; a
 * block that is not synced then ends early. Synced blocks go on to a drift check, which predicts
 * the musical position from the previous synced block, so blocks must arrive in playing order.
 * Each message is built in a temporary on the stack and handed to the log at the end of its
 * statement.
 */
#include "engine/PlaybackDiagnostics.h"

#include "engine/LoopPhase.h"
#include "support/DiagnosticLog.h"
#include "support/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace alc
{

namespace
{
    constexpr double bpmChangeWorthLogging = 0.5;
    constexpr int syncReportPeriod = 100;

    // Gives -1 when the host reports no time; a compensation worked out from that value then means
    // nothing.
    long long timeInSamples (const BlockFacts& block) noexcept
    {
        if (block.position != nullptr && block.position->hasValue())
            if (const auto time = (*block.position)->getTimeInSamples())
                return static_cast<long long> (*time);

        return -1;
    }

    /** A number written with a fixed count of decimals. */
    struct Fixed
    {
        double value;
        int decimals;
    };

    /** One message built in a fixed local buffer (cut when it is full), so the audio thread
        never allocates, and with numbers that read the same in every locale.
    */
    template <size_t size> class MessageText
    {
    public:
        MessageText& operator<< (const char* text) noexcept
        {
            append (text, text + std::strlen (text));
            return *this;
        }

        MessageText& operator<< (long long value) noexcept
        {
            // The longest 64-bit number takes 20 characters with its sign, and to_chars adds no
            // terminator.
            char digits[24];
            append (digits, std::to_chars (digits, digits + sizeof (digits), value).ptr);
            return *this;
        }

        MessageText& operator<< (int value) noexcept { return *this << static_cast<long long> (value); }

        MessageText& operator<< (Fixed number) noexcept
        {
            char digits[maxNumberTextLength];
            append (digits, writeFixed (digits, digits + sizeof (digits), number.value, number.decimals));
            return *this;
        }

        void log() noexcept
        {
            *end = '\0';
            DiagnosticLog::getInstance().log (text);
        }

    private:
        void append (const char* from, const char* to) noexcept
        {
            // One character stays reserved for the terminator that log() writes: a 64-character
            // buffer takes 63, and later pieces then add nothing.
            const auto count = std::min (to - from, text + size - 1 - end);
            std::memcpy (end, from, static_cast<size_t> (count));
            end += count;
        }

        char text[size];
        // Points into this object's own array, so a copied message would go on writing into the
        // original.
        char* end = text;
    };
} // namespace

void PlaybackDiagnostics::logBlock (const BlockFacts& block) noexcept
{
    const auto n = block.numSamples;
    const auto playingNow = block.synced || block.freeMode;

    if (playingNow && ! wasPlaying)
    {
        (MessageText<320>() << "[TRANSPORT] START, ppq=" << Fixed {block.ppq, 4} << ", bpm=" << Fixed {block.bpm, 2}
                            << ", bufferSR=" << static_cast<int> (block.bufferSampleRate)
                            << ", hostSR=" << Fixed {block.hostSampleRate, 0} << ", numSamples=" << n
                            << ", timeInSamples=" << timeInSamples (block))
            .log();
        // Cleared before the rate check below, so every start with a mismatch warns once, in its
        // first block.
        srWarned = false;
    }
    else if (! playingNow && wasPlaying)
    {
        (MessageText<128>() << "[TRANSPORT] STOP, ppq=" << Fixed {block.ppq, 4} << ", bpm=" << Fixed {block.bpm, 2})
            .log();
    }

    wasPlaying = playingNow;

    if (! block.freeMode && prevFreeMode)
        DiagnosticLog::getInstance().log ("[MODE] free -> synced");

    prevFreeMode = block.freeMode;

    // The cast drops the fraction, so a host at 44100.5 matches a buffer at 44100.
    if (block.bufferSampleRate != static_cast<std::int32_t> (block.hostSampleRate) && ! srWarned)
    {
        (MessageText<128>() << "[WARNING] SR mismatch! buffer=" << static_cast<int> (block.bufferSampleRate)
                            << ", host=" << Fixed {block.hostSampleRate, 0})
            .log();
        srWarned = true;
    }

    if (n != block.blockSize && ! splitWarned)
    {
        (MessageText<128>() << "[BUFFER_SPLIT] numSamples=" << n << ", expected=" << block.blockSize).log();
        splitWarned = true;
    }

    // A full block arms the warning again: with 512 expected, the sizes 200, 312, 512, 200 log the
    // first and the last.
    if (n == block.blockSize)
        splitWarned = false;

    // Measured from the last logged tempo, so slow changes add up: 120.0, 120.3, 120.6 logs at
    // 120.6.
    if (std::abs (block.bpm - lastLoggedBpm) > bpmChangeWorthLogging)
    {
        (MessageText<64>() << "[BPM] " << Fixed {lastLoggedBpm, 1} << " -> " << Fixed {block.bpm, 1}).log();
        lastLoggedBpm = block.bpm;
    }

    if (! block.synced)
    {
        // The next synced block then starts with a FIRST report and never predicts from a position
        // left over from before the gap.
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
        // At 120 bpm and 48000 Hz a quarter note lasts 24000 samples, so 512 samples after 8.0 the
        // position should be 8.021333. A host reporting 0.001 more is 24 samples ahead.
        const auto expected = lastPpq + lastNumSamples * quarterNotesPerSample;
        const auto deltaPpq = ppq - expected;
        const auto deltaSamples = deltaPpq / quarterNotesPerSample;
        const auto tis = timeInSamples (block);
        // Takes the present tempo as constant since position 0, so earlier tempo changes show up
        // here too. Position 8 at 120 bpm is 4 seconds, or 192000 samples at 48000 Hz; a host
        // clock at 192480 gives 480, or 10 ms.
        const auto comp = static_cast<double> (tis) - ppq / bpm * 60.0 * rate;
        (MessageText<512>() << "[SYNC_DIAG] ppq=" << Fixed {ppq, 6} << " | expected=" << Fixed {expected, 6}
                            << " | deltaPPQ=" << Fixed {deltaPpq, 9} << " | deltaSamples=" << Fixed {deltaSamples, 4}
                            << " | frame0=" << Fixed {frame0, 2} << " | bufSize=" << n << " | bpm=" << Fixed {bpm, 2}
                            << " | loopLen=" << block.loopLength << " | TIS=" << tis << " | comp=" << Fixed {comp, 1}
                            << "(" << Fixed {comp / rate * 1000.0, 3} << "ms)")
            .log();
    }
    else if (! firstSyncLogged)
    {
        const auto tis = timeInSamples (block);
        const auto expectedTis = ppq / bpm * 60.0 * rate;
        const auto comp = static_cast<double> (tis) - expectedTis;
        (MessageText<512>() << "[SYNC_DIAG] FIRST | ppq=" << Fixed {ppq, 6} << " | frame0=" << Fixed {frame0, 2}
                            << " | bufSize=" << n << " | bpm=" << Fixed {bpm, 2} << " | loopLen=" << block.loopLength
                            << " | sampleRate=" << Fixed {rate, 0} << " | timeInSamples=" << tis
                            << " | expectedTIS=" << Fixed {expectedTis, 0} << " | compensation=" << Fixed {comp, 1}
                            << " samples (" << Fixed {comp / rate * 1000.0, 3} << "ms)")
            .log();
        firstSyncLogged = true;
    }

    // Stored on every synced block, reported or not, because the prediction spans exactly one
    // block.
    lastPpq = ppq;
    lastNumSamples = n;
    ++syncBlockCount;
}

} // namespace alc
