#include "plugin/DragAudioCache.h"

#include "engine/LoopBounce.h"
#include "engine/LoopPreparation.h"
#include "engine/TimeStretch.h"
#include "platform/AtomicFile.h"
#include "platform/FileStamp.h"
#include "platform/RegularFile.h"
#include "support/DiagnosticLog.h"
#include "support/NumberFormat.h"
#include "support/PathText.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace alc
{

namespace
{
    void log (const juce::String& message)
    {
        DiagnosticLog::getInstance().log (message);
    }

    /** FNV-1a: a stable name for a folder, the same in every build and process. */
    juce::uint64 fingerprint (const std::string& bytes)
    {
        juce::uint64 hash = 0xcbf29ce484222325ull;
        for (const auto c : bytes)
        {
            hash ^= static_cast<unsigned char> (c);
            hash *= 0x100000001b3ull;
        }
        return hash;
    }

    juce::int64 bytesIn (const juce::File& entry)
    {
        if (! entry.isDirectory())
            return entry.getSize();

        // An entry holds its file and at most a temporary one beside it: nothing to recurse into.
        juce::int64 total = 0;
        for (const auto& child : entry.findChildFiles (juce::File::findFiles, false))
            total += child.getSize();
        return total;
    }

    /** The shortest text that reads back as exactly value: tempos a hair apart make loops of
        different lengths, so the cache tells them apart.
    */
    juce::String exactText (double value)
    {
        char text[64];
        const auto end = std::to_chars (text, text + sizeof (text), value).ptr;
        return juce::String (text, static_cast<size_t> (end - text));
    }

    /** A tempo as a host shows it beside a clip: at most two decimals, none when whole. */
    juce::String tempoText (double bpm)
    {
        return formatFixed (bpm, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }

    /** The transposition a stretched loop was moved by, empty when none: in the page's words. */
    juce::String transpositionText (const PreviewPitch& pitch)
    {
        if (! pitch.keepPitch || pitch.transposeSemitones == 0)
            return {};
        return (pitch.transposeSemitones > 0 ? " +" : " ") + juce::String (pitch.transposeSemitones) + " st";
    }

    /** The folder a request's file lies in: named after everything the file is made from. */
    juce::String entryName (const DragAudioRequest& request, const platform::FileStamp& render)
    {
        std::string identity = request.renderPath;
        identity += '\0';
        identity += (juce::String (static_cast<juce::int64> (render.device)) + " " +
                     juce::String (static_cast<juce::int64> (render.inode)) + " " + juce::String (render.size) + " " +
                     juce::String (render.modifiedNs) + " " + juce::String (render.changedNs) + " " +
                     juce::String (request.renderBpm) + " " + exactText (request.hostBpm) + " " +
                     exactText (request.hostRate) + " " + (request.pitch.keepPitch ? "kept " : "varispeed ") +
                     juce::String (request.pitch.keepPitch ? request.pitch.transposeSemitones : 0) + " ")
                        .toStdString();
        identity += request.clipName.toStdString();
        return juce::String::toHexString (static_cast<juce::int64> (fingerprint (identity))).paddedLeft ('0', 16);
    }
} // namespace

DragAudioCache::DragAudioCache (juce::File folderToUse, DragAudioLimits limitsToUse)
    : folder (std::move (folderToUse)),
      limits (limitsToUse)
{
    formats.registerBasicFormats();
}

DragAudioResult DragAudioCache::make (const DragAudioRequest& asked, const std::atomic<bool>* stop)
{
    const auto name = juce::String::fromUTF8 (pathText (asked.renderPath).c_str());

    // The file holds what the preview plays: where nothing can stretch, that is the loop sped up
    // or slowed down with the tempo, Key lock or not.
    auto request = asked;
    if (request.pitch.keepPitch && ! canStretch())
    {
        log ("[DRAG] Key lock: this build cannot stretch; the audio of " + name + " follows the tempo");
        request.pitch = {};
    }

    const auto stamp = platform::fileStamp (request.renderPath);
    if (! stamp.has_value())
    {
        log ("[DRAG] WARNING: cannot read " + name);
        return {DragAudioStatus::unreadable, {}};
    }

    if (folder == juce::File() || ! folder.isDirectory())
    {
        log ("[DRAG] WARNING: no cache folder for the audio of " + name);
        return {DragAudioStatus::notWritten, {}};
    }

    const auto entry = folder.getChildFile (entryName (request, *stamp));
    const auto file = entry.getChildFile (request.clipName + " " + tempoText (request.hostBpm) + " BPM" +
                                          transpositionText (request.pitch) + ".wav");

    if (file.existsAsFile() && file.getSize() > 0)
    {
        // In use again: it is as young as a new one for the trimming.
        const auto now = juce::Time::getCurrentTime();
        platform::setModificationTime (file, now);
        platform::setModificationTime (entry, now);
        return {DragAudioStatus::reused, file};
    }

    const auto status = write (request, file, stop);
    if (status != DragAudioStatus::made)
        return {status, {}};

    trim (entry);
    return {DragAudioStatus::made, file};
}

DragAudioStatus DragAudioCache::write (const DragAudioRequest& request, const juce::File& file,
                                       const std::atomic<bool>* stop)
{
    const auto name = juce::String::fromUTF8 (pathText (request.renderPath).c_str());
    const auto loadLog = [] (const juce::String& message) { log (message); };

    auto stream = platform::RegularFileInputStream::open (request.renderPath);
    if (stream == nullptr)
    {
        log ("[DRAG] WARNING: cannot read " + name);
        return DragAudioStatus::unreadable;
    }

    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
    {
        log ("[DRAG] WARNING: no audio format can decode " + name);
        return DragAudioStatus::unreadable;
    }

    // With Key lock the loop is stretched to 32 beats at the host's tempo, as the preview's is;
    // either way the bounce then reads it as synced playback does.
    LoopRequest loopRequest {name, request.renderBpm, request.hostRate, stop};
    if (request.pitch.keepPitch)
        loopRequest.keepPitch = PitchKeeping {request.hostBpm, request.pitch.transposeSemitones};

    const auto prepared = prepareLoop (*reader, loopRequest, loadLog);
    if (! prepared.has_value())
        return stop != nullptr && stop->load() ? DragAudioStatus::cancelled : DragAudioStatus::refused;

    const auto bounced = bounceLoop (*prepared->buffer, request.hostBpm, request.hostRate);
    if (! bounced.has_value())
    {
        log ("[DRAG] WARNING: no loop of " + name + " at " + formatGeneral (request.hostBpm) + " BPM");
        return DragAudioStatus::refused;
    }

    // Float samples: the host gets exactly what the preview plays, with no rounding or clipping.
    juce::MemoryBlock bytes;
    {
        // The writer owns the stream and finishes the header when it goes; the stream writes
        // into bytes, which outlives both.
        auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            stream.get(), request.hostRate, static_cast<unsigned int> (bounced->getNumChannels()), 32, {}, 0));
        if (writer != nullptr)
            stream.release();

        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (*bounced, 0, bounced->getNumSamples()))
        {
            log ("[DRAG] WARNING: cannot encode the audio of " + name);
            return DragAudioStatus::notWritten;
        }
    }

    if (! platform::replaceFileAtomically (
            file, std::string_view (static_cast<const char*> (bytes.getData()), bytes.getSize())))
    {
        log ("[DRAG] WARNING: cannot write " + file.getFullPathName());
        return DragAudioStatus::notWritten;
    }

    return DragAudioStatus::made;
}

void DragAudioCache::trim (const juce::File& keep) const
{
    struct Entry
    {
        juce::File file;
        juce::Time modified;
    };

    std::vector<Entry> entries;
    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        if (child != keep)
            entries.push_back ({child, child.getLastModificationTime()});

    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.modified > b.modified; });

    const auto oldest = juce::Time::getCurrentTime() - limits.maxAge;
    auto count = 1;
    auto total = bytesIn (keep);

    for (const auto& entry : entries)
    {
        const auto size = bytesIn (entry.file);
        const auto kept = entry.modified >= oldest && count < limits.maxEntries && total + size <= limits.maxBytes;
        if (kept)
        {
            ++count;
            total += size;
        }
        else if (! entry.file.deleteRecursively())
        {
            log ("[DRAG] WARNING: cannot remove " + entry.file.getFullPathName());
        }
    }
}

} // namespace alc
