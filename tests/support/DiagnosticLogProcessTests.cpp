#include "support/DiagnosticLog.h"
#include "tests/TestUtilities.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

/** The log shared by two processes, as when a host and its plug-in scanner both load the
    plug-in: each process has its own queue and writes to the same files.
*/
namespace
{
using alc::DiagnosticLog;
using testing_utilities::readBytes;

// Producer, sequence number and a body whose length and letter derive from both, so a torn
// or mixed-up line cannot pass for a whole one.
std::string messageFor (int producer, int sequence)
{
    const auto length = static_cast<size_t> (30 + (sequence * 37 + producer * 11) % 300);
    const auto letter = static_cast<char> ('a' + (sequence + producer) % 26);
    return "[STRESS] p" + std::to_string (producer) + " #" + std::to_string (sequence) + " " +
           std::string (length, letter);
}

/** Runs body in a child process, which ends with body's result as its exit status. */
pid_t inChildProcess (const std::function<int()>& body)
{
    const auto child = ::fork();
    if (child == 0)
        ::_exit (body());
    return child;
}

bool exitedWith (pid_t child, int expected)
{
    int status = 0;
    return ::waitpid (child, &status, 0) == child && WIFEXITED (status) && WEXITSTATUS (status) == expected;
}

bool isRunning (pid_t child)
{
    int status = 0;
    return ::waitpid (child, &status, WNOHANG) == 0;
}

std::vector<std::string> linesOf (const juce::File& file)
{
    std::vector<std::string> lines;
    const auto bytes = readBytes (file);
    for (size_t at = 0; at < bytes.size();)
    {
        const auto end = bytes.find ('\n', at);
        if (end == std::string::npos)
        {
            lines.push_back (bytes.substr (at) + " (no line feed)");
            break;
        }
        lines.push_back (bytes.substr (at, end - at));
        at = end + 1;
    }
    return lines;
}
} // namespace

TEST (DiagnosticLogProcesses, TwoProcessesAppendingAcrossARotationKeepEveryLineWhole)
{
    auto& log = DiagnosticLog::getInstance();
    log.flushPending();
    const auto live = log.getLogFile();
    const auto old = live.getSiblingFile ("diagnostics.old.log");
    old.deleteFile();

    // A log just under the limit: the two writers push it over, and the rotation moves it
    // while they write.
    const std::string filler = "[FILLER] " + std::string (90, '-') + "\n";
    std::string start;
    while (start.size() + filler.size() < (size_t) DiagnosticLog::rotationThresholdBytes - 200000)
        start += filler;
    live.replaceWithData (start.data(), start.size());

    constexpr int producers = 2, messagesPerProducer = 6000;
    std::vector<pid_t> children;
    for (int p = 0; p < producers; ++p)
        children.push_back (inChildProcess (
            [&log, p]
            {
                for (int i = 0; i < messagesPerProducer; ++i)
                {
                    if (! log.log (messageFor (p, i).c_str()))
                        return 2; // the queue is flushed long before it fills
                    if (i % 20 == 19)
                    {
                        log.flushPending();
                        ::usleep (200);
                    }
                }
                log.flushPending();
                return 0;
            }));

    auto rotatedWhileBothWrote = false;
    while (! rotatedWhileBothWrote && isRunning (children[0]) && isRunning (children[1]))
    {
        if (live.getSize() > DiagnosticLog::rotationThresholdBytes)
            rotatedWhileBothWrote = alc::rotateOversizedLog (live);
        ::usleep (500);
    }

    for (auto child : children)
        EXPECT_TRUE (exitedWith (child, 0));
    ASSERT_TRUE (rotatedWhileBothWrote) << "the writers ended before the rotation: make them write more";

    std::map<int, std::multiset<int>> seen;
    auto fillerLines = 0;
    for (const auto& file : {old, live})
        for (const auto& line : linesOf (file))
        {
            if (line + "\n" == filler)
            {
                ++fillerLines;
                continue;
            }
            const auto message = line.substr (line.find ("] ") + 2);
            const auto producer = std::atoi (message.c_str() + message.find (" p") + 2);
            const auto sequence = std::atoi (message.c_str() + message.find (" #") + 2);
            ASSERT_EQ (message, messageFor (producer, sequence)) << "torn or overwritten line: " << line;
            seen[producer].insert (sequence);
        }

    EXPECT_EQ (fillerLines * filler.size(), start.size()) << "the rotation kept what was there";
    for (int p = 0; p < producers; ++p)
    {
        ASSERT_EQ (seen[p].size(), (size_t) messagesPerProducer) << "producer " << p << " lost or doubled lines";
        EXPECT_EQ (*seen[p].begin(), 0);
        EXPECT_EQ (*seen[p].rbegin(), messagesPerProducer - 1);
    }
}

TEST (DiagnosticLogProcesses, TwoProcessesRotatingAtOnceKeepThePreviousLog)
{
    const auto folder = testing_utilities::freshFolder ("rotation-race");
    const auto live = folder.getChildFile ("diagnostics.log");
    const auto old = folder.getChildFile ("diagnostics.old.log");

    for (int round = 0; round < 100; ++round)
    {
        // Over the limit by its marker; the rest is a hole in the file, which costs no writing.
        const auto marker = "round " + std::to_string (round);
        live.replaceWithText (marker, false, false, "\n");
        ASSERT_EQ (::truncate (live.getFullPathName().toRawUTF8(), DiagnosticLog::rotationThresholdBytes + 1), 0);
        old.replaceWithText ("the generation before");

        // Both wait on one pipe and start rotating the moment it closes.
        int go[2];
        ASSERT_EQ (::pipe (go), 0);
        std::vector<pid_t> children;
        for (int p = 0; p < 2; ++p)
            children.push_back (inChildProcess (
                [&]
                {
                    ::close (go[1]);
                    char byte;
                    [[maybe_unused]] const auto ended = ::read (go[0], &byte, 1);
                    alc::rotateOversizedLog (live);
                    return 0;
                }));
        ::close (go[0]);
        ::close (go[1]);
        for (auto child : children)
            ASSERT_TRUE (exitedWith (child, 0));

        ASSERT_EQ (old.getSize(), DiagnosticLog::rotationThresholdBytes + 1) << "round " << round;
        ASSERT_EQ (old.loadFileAsString().substring (0, (int) marker.size()), juce::String (marker))
            << "round " << round << ": a second rotation deleted the log";
        ASSERT_FALSE (live.exists());
    }
}
