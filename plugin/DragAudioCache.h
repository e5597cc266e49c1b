#pragma once

#include "plugin/PreviewController.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace alc
{

/** Which audio file a drag hands to the host: the loop as it sounds now. */
struct DragAudioRequest
{
    /** The render's path bytes, one the library lists. */
    std::string renderPath;
    std::int32_t renderBpm = 0;
    /** The host's tempo, exact: the file lasts 32 of its beats. */
    double hostBpm = 120.0;
    double hostRate = 44100.0;
    /** With Key lock the render is stretched to hostBpm and moved by its transposition, as the
        preview is; otherwise, and in a build that cannot stretch (whose preview then plays it
        so), it is sped up or slowed down with the tempo.
    */
    PreviewPitch pitch;
    /** What the host's clip is to be called, already fit for a file name. */
    juce::String clipName;
};

enum class DragAudioStatus
{
    made,
    /** Nothing listed to bounce: no render for any tempo. */
    noRender,
    reused,
    unreadable,
    refused,
    notWritten,
    cancelled
};

struct DragAudioResult
{
    DragAudioStatus status = DragAudioStatus::notWritten;
    juce::File file;

    bool isReady() const noexcept { return status == DragAudioStatus::made || status == DragAudioStatus::reused; }
};

/** How much the cache keeps: entries older than maxAge go whenever a new one is written, and
    the oldest go beyond maxEntries or maxBytes. The entry just made always stays.
*/
struct DragAudioLimits
{
    juce::RelativeTime maxAge = juce::RelativeTime::days (3);
    int maxEntries = 32;
    juce::int64 maxBytes = juce::int64 {1} << 30;
};

/** Per-user WAV files of prepared loops, for drags into hosts that import audio but no clips.
    Each file lies in a folder of its own named after everything it was made from (the render's
    path, size and modification time, both tempos, the host's rate, Key lock and its
    transposition, and the clip's name), so a file is reused exactly while all of those hold,
    and a changed render makes a new one. The file itself carries the clip's name, the tempo
    and a transposition, which is what a host shows for it.

    Blocking: it decodes and writes files. Never on the audio or the message thread.
*/
class DragAudioCache
{
public:
    explicit DragAudioCache (juce::File folderToUse, DragAudioLimits limitsToUse = {});

    /** The file for request, reused or made (written atomically, then the cache trimmed); gives
        up between chunks of decoding when stop is raised.
    */
    DragAudioResult make (const DragAudioRequest& request, const std::atomic<bool>* stop = nullptr);

private:
    DragAudioStatus write (const DragAudioRequest& request, const juce::File& file, const std::atomic<bool>* stop);
    void trim (const juce::File& keep) const;

    juce::File folder;
    DragAudioLimits limits;
    juce::AudioFormatManager formats;
};

} // namespace alc
