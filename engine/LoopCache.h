#pragma once

#include "engine/LoopBuffer.h"
#include "platform/FileStamp.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace alc
{

/** Names one prepared loop: the render's file as it was when it was read, and what it was
    prepared for. A file that changes gets another stamp, so its old loop is never found again.
*/
struct LoopKey
{
    std::string pathBytes;
    platform::FileStamp stamp;
    double hostRate = 0.0;
    std::int32_t renderBpm = 0;
    /** For a loop stretched to keep its pitch: the tempo it lasts 32 beats at, and its
        transposition; 0 for a loop that is not stretched.
    */
    double stretchedBpm = 0.0;
    int transposeSemitones = 0;

    bool operator== (const LoopKey& other) const noexcept
    {
        return pathBytes == other.pathBytes && stamp == other.stamp && hostRate == other.hostRate &&
               renderBpm == other.renderBpm && stretchedBpm == other.stretchedBpm &&
               transposeSemitones == other.transposeSemitones;
    }
};

/** A prepared loop as the cache keeps it: never changed once made, shared between the cache
    and the loops that play it.
*/
struct CachedLoop
{
    LoopBuffer loop;
    std::vector<float> peaks;

    std::size_t bytes() const noexcept;
};

/** A loop for the engine that plays a cached loop's samples without copying them. It keeps the
    cached loop alive; the engine frees its loops only on the loading thread, so the last
    reference never goes away on the audio thread.
*/
std::unique_ptr<LoopBuffer> loopReferringTo (std::shared_ptr<const CachedLoop> cached);

/** Recently prepared loops within a memory budget, the least recently used dropped first, so a
    loop auditioned again starts without decoding. Used on the loading thread only: every loop
    it drops is released there.
*/
class LoopCache
{
public:
    static constexpr std::size_t defaultBudgetBytes = std::size_t {256} << 20;

    explicit LoopCache (std::size_t budgetBytes = defaultBudgetBytes);
    ~LoopCache();

    /** The loop prepared for key, now the most recently used; null when there is none. */
    std::shared_ptr<const CachedLoop> find (const LoopKey& key);

    /** Keeps loop under key as the most recently used, replacing what key held, and drops the
        least recently used loops until the cache is within its budget again. A loop larger than
        the whole budget is not kept.
    */
    void insert (LoopKey key, std::shared_ptr<const CachedLoop> loop);

    /** Changes the budget, dropping loops at once when the cache holds more. */
    void setBudget (std::size_t budgetBytes);

    std::size_t getBytesHeld() const;
    std::size_t getNumLoops() const;

private:
    struct Entry
    {
        LoopKey key;
        std::shared_ptr<const CachedLoop> loop;
    };

    /** Takes the entries over budget out of the list; the caller releases them unlocked. */
    std::list<Entry> takeOverBudget();

    mutable std::mutex mutex;
    std::list<Entry> entries; // most recently used first
    std::size_t budget;
    std::size_t held = 0;
};

} // namespace alc
