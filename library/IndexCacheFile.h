#pragma once

#include "library/LibraryIndex.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace alc
{

/** The library index kept on disk between sessions, one file per library folder and user, so a
    new editor can show the library at once while a rescan corrects it.

    The file is binary: a magic text, a version, the root it belongs to, then each pack by what
    its folders said (folder name, times, marker values, cover, clip and render file names)
    and a checksum. What a name says (ids, tempos, keys, categories) is read again from the
    names on loading with the scanner's own rules, and every path is rebuilt below the root, so
    a file cannot make the index point outside its pack folders.
*/
inline constexpr std::uint32_t indexCacheVersion = 1;
inline constexpr std::size_t maxIndexCacheBytes = 512 * 1024 * 1024;

/** The index as the cache file's bytes; empty when the index cannot be kept (a path that is not
    where the scanner puts it, or a file that would be larger than maxIndexCacheBytes).
*/
std::string encodeIndexCache (const LibraryIndex& index);

/** The index the bytes hold for rootBytes; nothing when they are corrupt, truncated, of another
    version or of another root.
*/
std::optional<LibraryIndex> decodeIndexCache (std::string_view bytes, const std::string& rootBytes);

/** The checksum a cache file ends with, over everything between its version and the checksum. */
std::uint64_t indexCacheChecksum (std::string_view body);

/** Where the index of rootBytes is kept: "VorlaPluginBeta/library-index/<hash of the root's
    bytes>" in the user's cache folder (platform::userCacheFolder: %LOCALAPPDATA% on Windows,
    $XDG_CACHE_HOME or ~/.cache on Linux).
*/
juce::File indexCacheFile (const std::string& rootBytes);

/** The kept index of rootBytes, or nothing (missing, unreadable or refused, with a log line). */
std::optional<LibraryIndex> readIndexCache (const std::string& rootBytes);

/** Keeps the index of rootBytes, replacing the file atomically; false (with a log line) when it
    could not.
*/
bool writeIndexCache (const std::string& rootBytes, const LibraryIndex& index);

} // namespace alc
