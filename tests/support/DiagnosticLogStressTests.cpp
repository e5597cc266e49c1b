/*
 * Drives the log from four producer threads while a fifth thread keeps flushing it, then compares
 * the file with what the log said it took. A message that log() refuses is not recorded as
 * accepted, so a full queue may drop messages, but losing, doubling, reordering or tearing an
 * accepted one fails the test. The file is read only after the threads are joined and a last flush
 * has run.
 */
#include "support/DiagnosticLog.h"
#include "tests/TestUtilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

using alc::DiagnosticLog;

namespace
{
// Each message carries its producer, its sequence number and a body whose length and
// letter derive from both, so a torn or mixed-up line cannot pass the check.
std::string messageFor (int producer, int sequence)
{
    // Producer 1 with sequence 10 gets 20 + 381 % 400 = 401 letters 'l'. The body has at most 419
    // letters, so a message with its prefix stays below the log's cut at 511 bytes.
    const auto length = static_cast<size_t> (20 + (sequence * 37 + producer * 11) % 400);
    const auto letter = static_cast<char> ('a' + (sequence + producer) % 26);
    return "[STRESS] p" + std::to_string (producer) + " #" + std::to_string (sequence) + " " +
           std::string (length, letter);
}
} // namespace

TEST (DiagnosticLogStress, ManyProducersAndAFlushingReaderLoseNothingThatWasQueued)
{
    auto& log = DiagnosticLog::getInstance();
    log.flushPending();
    log.getLogFile().deleteFile();

    constexpr int producers = 4;
    constexpr int messagesPerProducer = 20000;
    // Each producer appends to its own inner vector and the outer one keeps its size, so no lock
    // is needed.
    std::vector<std::vector<int>> accepted (producers);
    std::atomic<int> running {producers};

    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back (
            [&, p]
            {
                for (int i = 0; i < messagesPerProducer; ++i)
                {
                    if (log.log (messageFor (p, i).c_str()))
                        accepted[(size_t) p].push_back (i);
                    if (i % 64 == 0)
                        std::this_thread::yield();
                }
                --running;
            });

    std::thread reader (
        [&]
        {
            while (running.load() > 0)
                log.flushPending();
        });

    for (auto& t : threads)
        t.join();
    reader.join();
    // Picks up what was queued after the reader's last pass.
    log.flushPending();

    juce::StringArray lines;
    lines.addLines (juce::String::fromUTF8 (testing_utilities::readBytes (log.getLogFile()).c_str()));
    lines.removeEmptyStrings (false);

    std::map<int, std::vector<int>> seen;
    for (const auto& line : lines)
    {
        const auto message = line.fromFirstOccurrenceOf ("] ", false, false);
        const auto producer = message.fromFirstOccurrenceOf (" p", false, false).getIntValue();
        const auto sequence = message.fromFirstOccurrenceOf (" #", false, false).getIntValue();
        ASSERT_EQ (message.toStdString(), messageFor (producer, sequence)) << "torn line: " << line;
        seen[producer].push_back (sequence);
    }

    std::size_t total = 0;
    for (int p = 0; p < producers; ++p)
    {
        EXPECT_EQ (seen[p], accepted[(size_t) p]) << "producer " << p << " lost or reordered messages";
        total += accepted[(size_t) p].size();
    }
    // At most 255 messages can be pending, so a larger total needs flushes in between.
    EXPECT_GT (total, 255u) << "the reader should have drained the ring while producers ran";
}
