#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace engine_testing
{

/** What a WatchedStream saw; shared, so it outlives the stream and tells when it went away. */
struct StreamWatch
{
    std::atomic<juce::int64> bytesRead {0};
    std::atomic<bool> destroyed {false};
    /** Each read sleeps this long first: a slow disk or network share. */
    std::atomic<int> msPerRead {0};
    /** Called on the reading thread after each read with the bytes read so far; set it before
        the stream is made.
    */
    std::function<void (juce::int64)> afterRead;
};

/** A stream over another that reports to a StreamWatch and can be slowed down. */
class WatchedStream final : public juce::InputStream
{
public:
    WatchedStream (std::unique_ptr<juce::InputStream> source, std::shared_ptr<StreamWatch> watchToUse)
        : inner (std::move (source)),
          watch (std::move (watchToUse))
    {
    }

    ~WatchedStream() override { watch->destroyed = true; }

    juce::int64 getTotalLength() override { return inner->getTotalLength(); }
    bool isExhausted() override { return inner->isExhausted(); }
    juce::int64 getPosition() override { return inner->getPosition(); }
    bool setPosition (juce::int64 position) override { return inner->setPosition (position); }

    int read (void* destination, int maxBytes) override
    {
        if (const auto ms = watch->msPerRead.load(); ms > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (ms));

        const auto count = inner->read (destination, maxBytes);
        const auto total = watch->bytesRead += std::max (count, 0);
        if (watch->afterRead)
            watch->afterRead (total);
        return count;
    }

private:
    std::unique_ptr<juce::InputStream> inner;
    std::shared_ptr<StreamWatch> watch;
};

} // namespace engine_testing
