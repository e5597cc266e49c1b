#pragma once

#include "library/LibraryIndex.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

/** The packs a kept index holds, without their elements: what a page needs to show them. */
struct KeptPacks
{
    Library library;                        // every pack as decodeIndexCache gives it, without elements
    std::vector<std::size_t> elementCounts; // elementCounts[i]: how many elements packs[i] has
};

/** The packs the bytes hold for rootBytes, stepping over their elements: a small part of what
    decoding the whole index takes, so the pack names can be shown before the elements are read.
    Nothing when the file is refused as decodeIndexCache refuses it; an element that
    decodeIndexCache would refuse is not looked at here.
*/
std::optional<KeptPacks> decodeIndexCachePacks (std::string_view bytes, const std::string& rootBytes);

/** The checksum a cache file ends with, over everything between its version and the checksum. */
std::uint64_t indexCacheChecksum (std::string_view body);

/** Where the index of rootBytes is kept: "VorlaPluginBeta/library-index/<hash of the root's
    bytes>" in the user's cache folder (platform::userCacheFolder: %LOCALAPPDATA% on Windows,
    $XDG_CACHE_HOME or ~/.cache on Linux).
*/
juce::File indexCacheFile (const std::string& rootBytes);

/** The bytes of the kept index file of rootBytes, or nothing (missing, or unreadable with a log
    line).
*/
std::optional<std::vector<std::byte>> readIndexCacheBytes (const std::string& rootBytes);

/** decodeIndexCache, with a log line when the bytes are refused. */
std::optional<LibraryIndex> decodeKeptIndex (const std::vector<std::byte>& bytes, const std::string& rootBytes);

/** The kept index of rootBytes, or nothing (missing, unreadable or refused, with a log line). */
std::optional<LibraryIndex> readIndexCache (const std::string& rootBytes);

/** Keeps the index of rootBytes, replacing the file atomically; false (with a log line) when it
    could not.
*/
bool writeIndexCache (const std::string& rootBytes, const LibraryIndex& index);

} // namespace alc
