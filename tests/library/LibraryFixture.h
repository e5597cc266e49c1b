#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

/** Library folders on disk for the library tests and the scan benchmark: small trees named
    entry by entry, and big regular libraries of many packs.
*/
namespace library_fixture
{

/** Creates the entries below root: a path ending in "/" is a folder, any other an empty file;
    parent folders are made as needed. Paths use "/" on every platform.
*/
void makeTree (const juce::File& root, const std::vector<std::string>& relativePaths);

/** Writes files and folders below rootBytes by their raw names, which need not be UTF-8 (a
    pack unzipped from a Windows archive has Latin-1 names, say), so juce::File cannot make
    them. Each entry is a relative path and its content; a path ending in "/" is a folder.
    Parent folders are made as needed. On Windows the bytes are a wide name's library form
    (support/WideNames.h); bytes that stand for no Windows name make no entry.
*/
void makeTreeOfBytes (const std::string& rootBytes, const std::vector<std::pair<std::string, std::string>>& entries);

/** Sets the modification time of root and of everything below it (links themselves, not what
    they point to) secondsAgo into the past, as if the library had been left alone since. A
    rescan trusts only folder times older than its previous scan by a margin, so tests and
    benchmarks of the rescan age their fresh trees first.
*/
void backdateTree (const std::string& rootBytes, int secondsAgo);

/** The shape of each pack of a big library. */
struct PackShape
{
    int elements = 50;
    int projectFolders = 10; // of the elements, how many lie in project folders with a Samples folder
    std::vector<int> renderTempos {120, 133, 145};
};

/** The folder name of pack number index of a big library, such as "Pack 0007_Am_120_1_0". */
std::string bigPackId (int index);

/** The element name of element number index of a big library's pack. */
std::string bigElementName (int index);

/** Writes packCount packs of the given shape below root, each with its three marker files, a
    cover image, its elements and one render per element and tempo. Returns how many files and
    folders it made.
*/
std::size_t writeBigLibrary (const juce::File& root, int packCount, const PackShape& shape = {});

/** How many packs writeManySmallPacks writes: enough that a scan is caught in the middle. */
constexpr int manySmallPackCount = 1500;

/** Writes manySmallPackCount packs of two clips with one render each below root: a library
    whose scan lasts long enough for a test to act during it, yet quick to write.
*/
void writeManySmallPacks (const juce::File& root);

} // namespace library_fixture
