#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

namespace alc::platform
{

/** A log file that several processes append to at the same time: a host and its plug-in
    scanner, or two hosts, each load the plug-in and its log.

    How they keep out of each other's way, without ever waiting long:
    - Appending opens the file for appending (O_APPEND) and writes the batch in one write, so the
      system puts every batch at the end as it is then: no process overwrites another's lines,
      and lines never interleave. The file is opened for each batch, never kept open.
    - Rotation renames the file to the old generation's name in one step (rename replaces the
      previous old file). Nothing is truncated or deleted that a writer might still append to.
    - Both take an advisory lock (flock) on a lock file beside the log ("<log>.lock", never
      deleted): appending shares it, rotation takes it alone. So no batch is written between a
      writer's open and its write to a file that a rotation has just moved away (where a second
      rotation would delete it), and two processes that both find the log too large rotate it
      once, not twice. Nobody blocks on the lock: an append that finds a rotation under way
      fails and is retried by the caller; a rotation waits a few milliseconds for writers and
      otherwise leaves the log to the next process.
*/

/** Appends bytes to the log (creating it), under the shared lock. False when the lock is taken
    by a rotation or the file cannot be opened; nothing was written then. Errors after the open
    are not reported: what could be written stays written.
*/
bool appendToSharedLog (const juce::File& logFile, std::string_view bytes);

/** Renames the log to oldLogFile when it is a regular file larger than thresholdBytes, under
    the exclusive lock. True when it did.
*/
bool rotateSharedLog (const juce::File& logFile, const juce::File& oldLogFile, juce::int64 thresholdBytes);

} // namespace alc::platform
