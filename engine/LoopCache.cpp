/*
 * Keeps prepared loops in a list ordered by last use and counts their bytes against a budget. A
 * hit moves its entry to the front, and evictions come off the back. One mutex guards the list,
 * the budget and the byte count, while evicted entries move to a local list that outlives the
 * lock, so freeing samples never happens under it.
 */
#include "engine/LoopCache.h"

namespace alc
{

std::size_t CachedLoop::bytes() const noexcept
{
    const auto samples =
        static_cast<std::size_t> (loop.audio.getNumChannels()) * static_cast<std::size_t> (loop.audio.getNumSamples());
    // Must give the same result for a loop's whole stay in the cache: it is added on insertion and
    // subtracted again on removal.
    return sizeof (CachedLoop) + (samples + peaks.size()) * sizeof (float);
}

std::unique_ptr<LoopBuffer> loopReferringTo (std::shared_ptr<const CachedLoop> cached)
{
    if (cached == nullptr)
        return nullptr;

    const auto& source = cached->loop;
    auto loop = std::make_unique<LoopBuffer>();
    // Every reader of a loop, the audio thread first of all, only reads its samples; the buffer
    // merely refers to the cached ones.
    loop->audio = juce::AudioBuffer<float> (const_cast<float* const*> (source.audio.getArrayOfReadPointers()),
                                            source.audio.getNumChannels(), source.audio.getNumSamples());
    loop->sampleRate = source.sampleRate;
    loop->numChannels = source.numChannels;
    loop->loopLength = source.loopLength;
    loop->renderBpm = source.renderBpm;
    // The buffer above doesn't own its samples, so this reference is what keeps them valid.
    loop->sharedSamples = std::move (cached);
    return loop;
}

LoopCache::LoopCache (std::size_t budgetBytes)
    : budget (budgetBytes)
{
}

LoopCache::~LoopCache() = default;

std::shared_ptr<const CachedLoop> LoopCache::find (const LoopKey& key)
{
    const std::lock_guard lock (mutex);
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->key == key)
        {
            // Splicing relinks the node without copying or allocating.
            entries.splice (entries.begin(), entries, it);
            return entries.front().loop;
        }
    return nullptr;
}

void LoopCache::insert (LoopKey key, std::shared_ptr<const CachedLoop> loop)
{
    if (loop == nullptr)
        return;

    std::list<Entry> dropped;
    {
        const std::lock_guard lock (mutex);
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->key == key)
            {
                held -= it->loop->bytes();
                dropped.splice (dropped.end(), entries, it);
                break;
            }

        // The old entry for the key is already gone here, so an oversized replacement leaves the
        // key empty but spares the other loops.
        if (loop->bytes() > budget)
            return;

        // Counted before the move below empties the pointer.
        held += loop->bytes();
        entries.push_front (Entry {std::move (key), std::move (loop)});
        // With a budget of 100, loops of 50 and 40 and a new one of 30 make 120; dropping the
        // oldest, 40, leaves 80. The new loop fits by itself, so it stays.
        dropped.splice (dropped.end(), takeOverBudget());
    }
    // dropped releases its loops here, outside the lock.
}

void LoopCache::setBudget (std::size_t budgetBytes)
{
    // Declared before the lock, hence destroyed after the mutex is released.
    std::list<Entry> dropped;
    const std::lock_guard lock (mutex);
    budget = budgetBytes;
    dropped = takeOverBudget();
}

// The caller must hold the mutex.
std::list<LoopCache::Entry> LoopCache::takeOverBudget()
{
    std::list<Entry> dropped;
    while (held > budget && ! entries.empty())
    {
        held -= entries.back().loop->bytes();
        dropped.splice (dropped.begin(), entries, std::prev (entries.end()));
    }
    return dropped;
}

std::size_t LoopCache::getBytesHeld() const
{
    const std::lock_guard lock (mutex);
    return held;
}

std::size_t LoopCache::getNumLoops() const
{
    const std::lock_guard lock (mutex);
    return entries.size();
}

} // namespace alc
