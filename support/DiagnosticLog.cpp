/*
 * Queues short diagnostic messages from many threads in a fixed ring of slots and appends them in
 * batches to a log file shared with other processes. Creating the instance makes the folder,
 * rotates an oversized file and appends the session header directly, without using the ring. After
 * that, log() claims and publishes slots without locking, while flushPending(), called by the
 * timer and the destructor, drains them in claim order under a lock. The write and read indices
 * are what the two sides share.
 */
#include "support/DiagnosticLog.h"

#include "platform/OperatingSystem.h"
#include "platform/SharedLogFile.h"
#include "platform/UserFolders.h"
#include "plugin/PluginIdentity.h"
#include "support/NumberFormat.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <string>

namespace alc
{

namespace
{
    // Masking equals the index modulo the slot count only while that count is a power of two:
    // index 257 & 255 gives slot 1.
    constexpr std::uint64_t slotMask = DiagnosticLog::slotCount - 1;
    constexpr std::uint64_t capacity = DiagnosticLog::slotCount - 1; // one slot always stays free

    juce::String operatingSystemDescription()
    {
        const auto release = platform::operatingSystemRelease();
        const auto name = juce::SystemStats::getOperatingSystemName();
        return release.isEmpty() ? name : name + " " + release;
    }

    juce::String jucePrintedVersion()
    {
        return juce::String (JUCE_MAJOR_VERSION) + "." + juce::String (JUCE_MINOR_VERSION) + "." +
               juce::String (JUCE_BUILDNUMBER);
    }
} // namespace

DiagnosticLog& DiagnosticLog::getInstance()
{
    // A function-local static is initialised exactly once even when threads race for it,
    // and is destroyed when the module unloads.
    static DiagnosticLog instance;
    return instance;
}

juce::File DiagnosticLog::getLumbraFolder()
{
    return platform::userMusicFolder().getChildFile ("Lumbra");
}

juce::String DiagnosticLog::formatTimestamp (juce::Time time)
{
    return time.toString (true, true, true, true);
}

DiagnosticLog::DiagnosticLog()
{
    auto folder = getLumbraFolder();
    if (! folder.isDirectory())
        folder.createDirectory();

    // Rotation comes before the header, so that after a successful rename the new session's header
    // opens the fresh file.
    logFile = folder.getChildFile ("diagnostics.log");
    rotateOversizedLog (logFile);

    juce::MemoryOutputStream header;
    writeSessionHeader (header);
    platform::appendToSharedLog (logFile, {static_cast<const char*> (header.getData()), header.getDataSize()});
}

DiagnosticLog::~DiagnosticLog()
{
    // The timer stops first, then a last flush writes what was queued since the previous tick.
    stopTimer();
    flushPending();
}

bool rotateOversizedLog (const juce::File& logFile)
{
    return platform::rotateSharedLog (logFile, logFile.getSiblingFile ("diagnostics.old.log"),
                                      DiagnosticLog::rotationThresholdBytes);
}

void writeSessionHeader (juce::OutputStream& out)
{
    out << "\n=== Session started " << DiagnosticLog::formatTimestamp (juce::Time::getCurrentTime()) << " ===\n";
    out << "[SYSTEM] Plugin: " << identity::pluginName << " v" << identity::versionString << "\n";
    out << "[SYSTEM] OS: " << operatingSystemDescription() << " | CPU: " << juce::SystemStats::getCpuModel() << " ("
        << juce::SystemStats::getNumCpus() << " cores)"
        << " | RAM: " << juce::SystemStats::getMemorySizeInMegabytes() << " MB"
        << " | JUCE: " << jucePrintedVersion() << "\n";

    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        out << "[SYSTEM] Display: " << display->totalArea.getWidth() << "x" << display->totalArea.getHeight() << " @ "
            << formatGeneral (display->dpi) << " DPI\n";
}

bool DiagnosticLog::log (const char* message) noexcept
{
    auto claimed = writeIndex.load (std::memory_order_relaxed);

    for (;;)
    {
        if (claimed - readIndex.load (std::memory_order_acquire) >= capacity)
            return false;

        // A failed exchange reloads claimed with the current index, so the free-space test runs
        // again before the next try.
        if (writeIndex.compare_exchange_weak (claimed, claimed + 1, std::memory_order_acq_rel,
                                              std::memory_order_relaxed))
            break;
    }

    auto& slot = ringSlots[claimed & slotMask];
    const auto length = message != nullptr ? ::strnlen (message, (size_t) slotBytes - 1) : 0;
    std::memcpy (slot.text, message, length);
    slot.text[length] = '\0';
    // Storing last with release order makes the text visible to a flush that sees the number.
    // Index 256 reuses slot 0 and stores 257, so the 1 left from index 0 can't pass for it.
    slot.ready.store (claimed + 1, std::memory_order_release);
    return true;
}

bool DiagnosticLog::log (const juce::String& message)
{
    return log (message.toRawUTF8());
}

void DiagnosticLog::flushPending()
{
    const juce::ScopedLock sl (flushLock);

    // The whole batch goes to the file in one write, so another process's lines never land
    // inside it; the slots are given back only once it is written.
    const auto prefix = "[" + formatTimestamp (juce::Time::getCurrentTime()) + "] ";
    std::string batch;
    auto next = readIndex.load (std::memory_order_relaxed);
    for (;; ++next)
    {
        auto& slot = ringSlots[next & slotMask];
        // Stops at the first slot not yet published, even if later ones are ready; they wait for
        // the next flush.
        if (slot.ready.load (std::memory_order_acquire) != next + 1)
            break;

        batch += prefix.toRawUTF8();
        batch += slot.text;
        batch += '\n';
    }

    // If the append fails, readIndex stays put, so the same messages are batched again later under
    // a new timestamp. The release store pairs with the acquire load in log(), which lets writers
    // reuse these slots only after their text was copied.
    if (! batch.empty() && platform::appendToSharedLog (logFile, batch))
        readIndex.store (next, std::memory_order_release);
}

void DiagnosticLog::timerCallback()
{
    flushPending();
}

} // namespace alc
