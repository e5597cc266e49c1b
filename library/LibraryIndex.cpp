#include "library/LibraryIndex.h"

#include "library/FolderListing.h"
#include "library/PackFolderNames.h"
#include "library/PackReading.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace alc
{

namespace
{
    /** How long before a scan a folder's time must lie for a later change to be sure to show as
        another time: file systems keep times as coarsely as 2 s (FAT) and the kernel's clock
        for them ticks in milliseconds, so a folder changed twice within that span can keep its
        time. Packs stamped later than this are read again at the next rescan.
    */
    constexpr std::int64_t timeGranularityMarginNs = 2'000'000'000;

    std::int64_t wallClockNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds> (
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    ScanFailure failureFor (FolderListing::Status status)
    {
        switch (status)
        {
            case FolderListing::Status::listed:
                return ScanFailure::none;
            case FolderListing::Status::missing:
                return ScanFailure::missing;
            case FolderListing::Status::notAFolder:
                return ScanFailure::notAFolder;
            case FolderListing::Status::unreadable:
                return ScanFailure::unreadable;
        }

        return ScanFailure::unreadable;
    }

    PackFolderStamp stampFrom (std::string_view folderName, const std::string& packPath, ListedFolders listed)
    {
        PackFolderStamp stamp;
        stamp.folderName = std::string (folderName);

        for (auto& folder : listed)
        {
            const auto time = folder.modifiedNs.value_or (PackFolderStamp::absent);

            if (folder.path == packPath)
            {
                stamp.modifiedNs = time;
                continue;
            }

            // Every other folder a pack's reading lists lies below the pack folder.
            stamp.subfolders.push_back ({folder.path.substr (packPath.size() + 1), time});
        }

        return stamp;
    }

    bool sameTime (std::int64_t recorded, std::int64_t trustedBefore, const std::string& folderPath)
    {
        if (recorded != PackFolderStamp::absent && recorded >= trustedBefore)
            return false;

        return platform::folderModificationTime (folderPath).value_or (PackFolderStamp::absent) == recorded;
    }

    bool isUnchanged (const PackFolderStamp& stamp, const std::string& packPath, std::int64_t trustedBefore)
    {
        if (! sameTime (stamp.modifiedNs, trustedBefore, packPath))
            return false;

        return std::all_of (
            stamp.subfolders.begin(), stamp.subfolders.end(),
            [&] (const SubfolderStamp& subfolder)
            { return sameTime (subfolder.modifiedNs, trustedBefore, childPath (packPath, subfolder.relativePath)); });
    }

    /** The packs of the previous index by folder name, or none when it belongs to another root
        or its stamps do not match its packs.
    */
    std::unordered_map<std::string_view, std::size_t> previousPacksByFolder (const std::string& rootBytes,
                                                                             const LibraryIndex* previous)
    {
        std::unordered_map<std::string_view, std::size_t> byFolder;

        if (previous == nullptr || previous->library.rootPath != rootBytes ||
            previous->stamps.size() != previous->library.packs.size())
            return byFolder;

        byFolder.reserve (previous->stamps.size());
        for (std::size_t i = 0; i < previous->stamps.size(); ++i)
            byFolder.emplace (previous->stamps[i].folderName, i);

        return byFolder;
    }

    /** Sorts the packs by name as the scanner does (stable, so equal names keep the listing's
        byte order), keeping each stamp beside its pack.
    */
    void sortByName (LibraryIndex& index)
    {
        auto& packs = index.library.packs;
        std::vector<std::size_t> order (packs.size());
        std::iota (order.begin(), order.end(), std::size_t {0});
        std::stable_sort (order.begin(), order.end(),
                          [&packs] (std::size_t a, std::size_t b) { return packs[a].name < packs[b].name; });

        std::vector<Pack> sortedPacks;
        std::vector<PackFolderStamp> sortedStamps;
        sortedPacks.reserve (packs.size());
        sortedStamps.reserve (packs.size());

        for (const auto i : order)
        {
            sortedPacks.push_back (std::move (packs[i]));
            sortedStamps.push_back (std::move (index.stamps[i]));
        }

        packs = std::move (sortedPacks);
        index.stamps = std::move (sortedStamps);
    }

    /** A full scan without a previous index; a rescan otherwise, copying unchanged packs from
        it, or moving them out of it when it may be taken apart.
    */
    ScanResult scan (const std::string& rootBytes, const LibraryIndex* previous, LibraryIndex* previousToTakeFrom,
                     const ScanControl& control)
    {
        ScanResult result;
        auto& index = result.index;
        index.library.rootPath = rootBytes;
        index.scannedAtNs = wallClockNs();

        const auto root = libraryFolderPath (rootBytes);
        if (! root.has_value())
        {
            result.failure = ScanFailure::missing;
            return result;
        }

        const FolderListing listing (*root);
        result.failure = failureFor (listing.status());
        if (result.failure != ScanFailure::none)
            return result;

        const auto previousByFolder = previousPacksByFolder (rootBytes, previous);
        const auto trustedBefore = previous != nullptr ? previous->scannedAtNs - timeGranularityMarginNs : 0;

        for (const auto& entry : listing.entries())
        {
            if (! entry.isFolder || entry.name.front() == '.')
                continue;

            if (control.stop != nullptr && control.stop->load (std::memory_order_relaxed))
            {
                result.failure = ScanFailure::stopped;
                return result;
            }

            auto reading = readPackFolderName (std::string (entry.name));
            if (reading.verdict != PackFolderVerdict::accepted)
                continue;

            const auto packPath = childPath (*root, entry.name);
            const auto known = previousByFolder.find (entry.name);

            if (known != previousByFolder.end() &&
                isUnchanged (previous->stamps[known->second], packPath, trustedBefore))
            {
                // Listed names are unique, so no pack is taken twice.
                if (previousToTakeFrom != nullptr)
                    index.library.packs.push_back (std::move (previousToTakeFrom->library.packs[known->second]));
                else
                    index.library.packs.push_back (previous->library.packs[known->second]);

                index.stamps.push_back (previous->stamps[known->second]);
            }
            else
            {
                ListedFolders listed;
                index.library.packs.push_back (readPack (packPath, std::move (reading.info), &listed));
                index.stamps.push_back (stampFrom (entry.name, packPath, std::move (listed)));
                ++result.packsRead;
            }

            if (control.progress)
                control.progress (index.library.packs.size());
        }

        sortByName (index);
        return result;
    }
} // namespace

const char* scanFailureName (ScanFailure failure)
{
    switch (failure)
    {
        case ScanFailure::none:
            return "";
        case ScanFailure::missing:
            return "missing";
        case ScanFailure::notAFolder:
            return "notAFolder";
        case ScanFailure::unreadable:
            return "unreadable";
        case ScanFailure::stopped:
            return "stopped";
    }

    return "";
}

ScanResult indexLibrary (const std::string& rootBytes, const ScanControl& control)
{
    return scan (rootBytes, nullptr, nullptr, control);
}

ScanResult reindexLibrary (const std::string& rootBytes, const LibraryIndex& previous, const ScanControl& control)
{
    return scan (rootBytes, &previous, nullptr, control);
}

ScanResult reindexLibrary (const std::string& rootBytes, LibraryIndex&& previous, const ScanControl& control)
{
    return scan (rootBytes, &previous, &previous, control);
}

} // namespace alc
