#pragma once

#include "library/Library.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace alc
{

/** A folder below a pack folder that the pack's reading listed (cover, elements, renders, each
    project folder), and its modification time when it was listed.
*/
struct SubfolderStamp
{
    std::string relativePath; // below the pack folder, such as "Pack_Am_120_1_0_alc/Bass Loop"
    std::int64_t modifiedNs = 0;
};

/** What tells whether a pack folder changed since it was read: the modification times of every
    folder its reading listed. A file added to a project folder changes only that folder's time,
    not the pack folder's, so each listed folder has its own stamp.
*/
struct PackFolderStamp
{
    /** The time of a folder that was not there (or could not be listed) when it was read. */
    static constexpr std::int64_t absent = INT64_MIN;

    std::string folderName; // bytes, as listed in the library folder
    std::int64_t modifiedNs = absent;
    std::vector<SubfolderStamp> subfolders;
};

/** A scanned library and what a rescan needs to tell which packs changed. stamps[i] is the
    folder of library.packs[i].
*/
struct LibraryIndex
{
    Library library;
    std::vector<PackFolderStamp> stamps;

    /** The wall-clock time (ns since the epoch) when the scan began: a folder changed shortly
        before it may have a time the file system cannot tell from a later change.
    */
    std::int64_t scannedAtNs = 0;
};

/** How a caller follows and stops a scan. progress is called on the scanning thread with the
    number of packs found so far; stop, when set, is polled before each pack.
*/
struct ScanControl
{
    std::function<void (std::size_t packsFound)> progress;
    const std::atomic<bool>* stop = nullptr;
};

enum class ScanFailure
{
    none,
    missing,
    notAFolder,
    unreadable,
    stopped
};

/** The failure as one word for people and pages: "missing", "notAFolder", "unreadable",
    "stopped", or empty text for none.
*/
const char* scanFailureName (ScanFailure failure);

/** A scan's outcome. A stopped scan's index holds only the packs read before the stop and
    must not be kept; a failed one holds an empty library, as scanLibrary gives for that root.
*/
struct ScanResult
{
    LibraryIndex index;
    ScanFailure failure = ScanFailure::none;
    std::size_t packsRead = 0; // pack folders read from the disk rather than taken from the previous index
};

/** Reads the whole library folder. Its index.library equals scanLibrary (rootBytes). */
ScanResult indexLibrary (const std::string& rootBytes, const ScanControl& control);

/** Reads the library folder again, taking from previous every pack whose folders all kept
    their times, and reading only the others (and the root's listing). Its index.library equals
    a full scan's. A previous index of another root is of no use and nothing is taken from it.
*/
ScanResult reindexLibrary (const std::string& rootBytes, const LibraryIndex& previous, const ScanControl& control);

/** Rescans as above, moving the unchanged packs out of previous instead of copying them (most of
    an unchanged rescan's time is that copy otherwise); previous is left valid but unspecified.
*/
ScanResult reindexLibrary (const std::string& rootBytes, LibraryIndex&& previous, const ScanControl& control);

} // namespace alc
