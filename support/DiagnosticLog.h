#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace alc
{

/** The process-wide diagnostics log. Any thread, the audio callback included, can queue a
    message without waiting or allocating; the message thread writes the queue to
    "Lumbra/diagnostics.log" in the user's music folder on the log's timer.

    Other processes write the same file at the same time (a host and its plug-in scanner, two
    hosts), so the file is only ever appended to and rotated as platform/SharedLogFile.h
    describes: each flush is one append (O_APPEND) of whole lines under a shared advisory lock,
    and rotation is one rename to "diagnostics.old.log" under the exclusive lock, decided on the
    size seen while holding it. No process truncates or deletes a file another may be writing,
    and a flush that meets a rotation keeps its messages queued for the next tick.
*/
class DiagnosticLog : public juce::Timer
{
public:
    static constexpr std::uint64_t slotCount = 256;
    static constexpr int slotBytes = 512;
    static constexpr juce::int64 rotationThresholdBytes = 2 * 1024 * 1024;

    static DiagnosticLog& getInstance();

    ~DiagnosticLog() override;

    /** Queues one message (cut after 511 bytes); drops it when 255 are already pending.
        Never blocks, allocates or touches the file. Returns whether it was queued.
    */
    bool log (const char* message) noexcept;
    bool log (const juce::String& message);

    /** Writes every pending message to the file now, all under one timestamp. */
    void flushPending();

    void timerCallback() override;

    juce::File getLogFile() const { return logFile; }

    /** The folder in the user's music folder that holds the log and the default library. */
    static juce::File getLumbraFolder();

    /** The timestamp form used by the header and by every flushed line. */
    static juce::String formatTimestamp (juce::Time time);

private:
    DiagnosticLog();

    // Writers claim a slot by advancing `writeIndex` with a compare-exchange, fill it, then
    // publish it by storing the slot's lap number in `ready`. The reader takes slots strictly
    // in claim order and only when their lap number matches, so a half-written message is
    // never read, and a writer that is slow to fill merely delays the ones after it.
    // Both indices count up without wrapping; the slot is the index modulo 256.
    struct Slot
    {
        std::atomic<std::uint64_t> ready {0};
        char text[slotBytes] {};
    };

    std::array<Slot, slotCount> ringSlots;
    std::atomic<std::uint64_t> writeIndex {0};
    std::atomic<std::uint64_t> readIndex {0};
    juce::File logFile;
    juce::CriticalSection flushLock;
};

/** Moves a log above 2 MiB to "diagnostics.old.log" beside it, replacing an older one.
    True when it did; false when the log was small enough, or the lock stayed busy.
*/
bool rotateOversizedLog (const juce::File& logFile);

/** The start-up header: session line, plug-in, machine and, when there is one, display. */
void writeSessionHeader (juce::OutputStream& out);

} // namespace alc
