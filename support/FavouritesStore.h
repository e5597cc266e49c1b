#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace alc
{

/** One starred element, kept by what survives a rescan: its pack's id and its own name. */
struct Favourite
{
    juce::String packId;
    juce::String element;

    bool operator== (const Favourite& other) const { return packId == other.packId && element == other.element; }
};

/** The producer's favourite elements: "VorlaPluginBeta/favourites.json" beside the settings
    file, shared by every instance in the process (hold it in a juce::SharedResourcePointer).

    The file is {"version": 1, "favourites": [{"packId": …, "element": …}, …]}. A missing file
    is an empty list; a file that is too large, not UTF-8, not this version or not of this shape
    is ignored with a log line and replaced by the next change. The list is bounded (count,
    name length and file size), so a change past a bound is refused.

    The list belongs to the message thread. Each change is written by a thread of the store's
    own with an atomic replace, so the message thread never waits on the disk; the destructor
    and flush() finish the last write.
*/
class FavouritesStore
{
public:
    static constexpr int currentVersion = 1;
    static constexpr std::size_t maxFavourites = 5000;
    static constexpr std::size_t maxNameBytes = 1024;
    static constexpr std::size_t maxFileBytes = 1024 * 1024;

    /** The store over the default file. */
    FavouritesStore();

    /** For tests and tools that keep the file somewhere else. Loads it now. */
    explicit FavouritesStore (juce::File file);

    ~FavouritesStore();

    static juce::File defaultFile();

    const std::vector<Favourite>& getAll() const noexcept { return favourites; }

    /** The list as the page reads it: an array of {"packId", "element"} objects. */
    juce::var toVar() const;

    /** Stars or unstars one element and queues the write. Returns false when the change is
        refused (an empty or over-long name, a full list, a file that would grow too large);
        unstarring what is not starred, or starring twice, changes nothing and returns true.
    */
    bool set (const Favourite& favourite, bool isFavourite);

    /** Waits until the last change is on disk. */
    void flush();

private:
    void load();
    void queueWrite (std::string bytes);
    void writePending();

    juce::File file;
    std::vector<Favourite> favourites;

    std::mutex pendingLock;
    std::optional<std::string> pendingBytes;
    // Last member: its thread is stopped before anything it touches is destroyed.
    juce::ThreadPool writer {1};

    JUCE_DECLARE_NON_COPYABLE (FavouritesStore)
};

} // namespace alc
