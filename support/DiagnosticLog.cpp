#include "support/DiagnosticLog.h"

#include "plugin/PluginIdentity.h"
#include "support/NumberFormat.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>

namespace alc
{

namespace
{
    constexpr std::uint64_t slotMask = DiagnosticLog::slotCount - 1;
    constexpr std::uint64_t capacity = DiagnosticLog::slotCount - 1; // one slot always stays free
    constexpr int streamBufferBytes = 16384;

    std::unique_ptr<juce::FileOutputStream> openForAppending (const juce::File& file)
    {
        auto stream = std::make_unique<juce::FileOutputStream> (file, streamBufferBytes);
        return stream->openedOk() ? std::move (stream) : nullptr;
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
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Lumbra");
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

    logFile = folder.getChildFile ("diagnostics.log");
    rotateOversizedLog (logFile);

    if (auto out = openForAppending (logFile))
        writeSessionHeader (*out);
}

DiagnosticLog::~DiagnosticLog()
{
    stopTimer();
    flushPending();
}

void rotateOversizedLog (const juce::File& logFile)
{
    if (! logFile.existsAsFile() || logFile.getSize() <= DiagnosticLog::rotationThresholdBytes)
        return;

    auto old = logFile.getSiblingFile ("diagnostics.old.log");
    old.deleteFile();
    logFile.moveFileTo (old);
}

void writeSessionHeader (juce::OutputStream& out)
{
    out << "\n=== Session started " << DiagnosticLog::formatTimestamp (juce::Time::getCurrentTime()) << " ===\n";
    out << "[SYSTEM] Plugin: " << identity::pluginName << " v" << identity::versionString << "\n";
    out << "[SYSTEM] OS: " << juce::SystemStats::getOperatingSystemName()
        << " | CPU: " << juce::SystemStats::getCpuModel() << " (" << juce::SystemStats::getNumCpus() << " cores)"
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

        if (writeIndex.compare_exchange_weak (claimed, claimed + 1, std::memory_order_acq_rel,
                                              std::memory_order_relaxed))
            break;
    }

    auto& slot = ringSlots[claimed & slotMask];
    const auto length = message != nullptr ? ::strnlen (message, (size_t) slotBytes - 1) : 0;
    std::memcpy (slot.text, message, length);
    slot.text[length] = '\0';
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

    auto out = openForAppending (logFile);
    if (out == nullptr)
        return;

    const auto prefix = "[" + formatTimestamp (juce::Time::getCurrentTime()) + "] ";

    for (auto next = readIndex.load (std::memory_order_relaxed);; ++next)
    {
        auto& slot = ringSlots[next & slotMask];
        if (slot.ready.load (std::memory_order_acquire) != next + 1)
            break;

        *out << prefix;
        out->write (slot.text, std::strlen (slot.text));
        *out << "\n";
        readIndex.store (next + 1, std::memory_order_release);
    }
}

void DiagnosticLog::timerCallback()
{
    flushPending();
}

} // namespace alc
