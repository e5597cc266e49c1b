/*
 * Checks the log's path, line format, message limits, rotation and session header. The fixture
 * tests share the process's single log: messages go in through log(), wait in a bounded queue and
 * reach the file when flushPending() runs, where the tests read them back. SetUp() empties both
 * queue and file, because either would carry over from one test to the next. The rotation and
 * header tests call free functions on a folder and a stream of their own, and so need no fixture.
 */
#include "support/DiagnosticLog.h"
#include "tests/TestUtilities.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#if defined(_WIN32)
#include "platform/OperatingSystem.h"
#else
#include <sys/utsname.h>
#endif

using alc::DiagnosticLog;
using testing_utilities::readBytes;

namespace
{
// Each test program is one process with one log; every test starts from an empty queue.
struct DiagnosticLogTest : ::testing::Test
{
    void SetUp() override
    {
        // Flushing comes first: messages left in the queue by an earlier test land in the file and
        // are deleted with it. The other way round they would come back as the first lines of this
        // test.
        log.flushPending();
        log.getLogFile().deleteFile();
    }

    std::vector<std::string> flushedMessages()
    {
        log.flushPending();
        juce::StringArray lines;
        lines.addLines (juce::String::fromUTF8 (readBytes (log.getLogFile()).c_str()));
        lines.removeEmptyStrings (false);

        std::vector<std::string> messages;
        for (const auto& line : lines)
        {
            // The first "] " closes the timestamp. A tag such as [LOAD] comes after it and stays
            // part of the message.
            const auto closing = line.indexOf ("] ");
            messages.push_back (line.substring (closing + 2).toStdString());
        }
        return messages;
    }

    DiagnosticLog& log = DiagnosticLog::getInstance();
};
} // namespace

TEST_F (DiagnosticLogTest, LivesInTheLumbraFolderOfTheMusicFolder)
{
    const auto expected =
        juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Lumbra/diagnostics.log");
    EXPECT_EQ (log.getLogFile(), expected);
    // SetUp() deletes the log, so its folder has to resolve inside the test home.
    EXPECT_TRUE (log.getLogFile().getFullPathName().startsWith (testing_utilities::testHome().getFullPathName()));
}

TEST_F (DiagnosticLogTest, FlushWritesEachMessageOnItsOwnLineWithOneTimestamp)
{
    log.log ("[LOAD] first");
    log.log (juce::String (juce::CharPointer_UTF8 ("[DRAG] start: /m\xc3\xbcsic/clip.alc")));
    log.log ("");
    log.flushPending();

    const auto text = readBytes (log.getLogFile());
    juce::StringArray lines;
    lines.addTokens (juce::String::fromUTF8 (text.c_str()), "\n", "");
    ASSERT_EQ (lines.size(), 4); // three lines and what follows the last line feed
    EXPECT_EQ (lines[3], "");

    // The stamp is taken from the first line and expected on the other two as well, since one
    // flush gives its messages the same time.
    const auto stamp = lines[0].upToFirstOccurrenceOf ("] ", true, false);
    EXPECT_TRUE (stamp.startsWith ("["));
    EXPECT_EQ (lines[0], stamp + "[LOAD] first");
    EXPECT_EQ (lines[1], stamp + juce::String (juce::CharPointer_UTF8 ("[DRAG] start: /m\xc3\xbcsic/clip.alc")));
    EXPECT_EQ (lines[2], stamp) << "an empty message leaves the line ending in a space";
    EXPECT_EQ (text.find ('\r'), std::string::npos);
}

TEST_F (DiagnosticLogTest, TimestampHasDayMonthYearAnd24HourTime)
{
    // juce::Time counts months from 0, so 11 is December and 0 is January. Day and hour are
    // written without a leading zero, minutes and seconds with one.
    const juce::Time time (2026, 11, 6, 17, 4, 9);
    EXPECT_EQ (DiagnosticLog::formatTimestamp (time), "6 Dec 2026 17:04:09");
    EXPECT_EQ (DiagnosticLog::formatTimestamp (juce::Time (2026, 0, 16, 9, 0, 0)), "16 Jan 2026 9:00:00");
}

TEST_F (DiagnosticLogTest, MessagesAreCutAfter511Bytes)
{
    // One message fills the limit exactly and must come back whole; the other is four bytes longer
    // and must lose just "cdef".
    const std::string exact (511, 'a');
    const std::string longer = std::string (511, 'b') + "cdef";
    log.log (exact.c_str());
    log.log (longer.c_str());

    const auto messages = flushedMessages();
    ASSERT_EQ (messages.size(), 2u);
    EXPECT_EQ (messages[0], exact);
    EXPECT_EQ (messages[1], std::string (511, 'b'));
}

TEST_F (DiagnosticLogTest, HoldsAtMost255PendingMessagesAndDropsTheRest)
{
    // Nothing flushes during the loop, so messages 0 to 254 fill the queue and the 45 after them
    // are dropped. The oldest are kept, not the newest.
    for (int i = 0; i < 300; ++i)
        log.log (("message " + std::to_string (i)).c_str());

    const auto messages = flushedMessages();
    ASSERT_EQ (messages.size(), 255u);
    for (int i = 0; i < 255; ++i)
        EXPECT_EQ (messages[(size_t) i], "message " + std::to_string (i));

    log.log ("after the flush");
    // The file still holds the 255 earlier lines, so the new message is looked for at the end.
    EXPECT_EQ (flushedMessages().back(), "after the flush");
}

TEST_F (DiagnosticLogTest, RingKeepsWorkingAcrossManyLaps)
{
    for (int lap = 0; lap < 10; ++lap)
    {
        // 200 messages stay below the 255 that fit, so none is dropped, while ten laps put 2000
        // through the ring and make it wrap several times.
        for (int i = 0; i < 200; ++i)
            log.log (("lap " + std::to_string (lap) + " #" + std::to_string (i)).c_str());

        const auto messages = flushedMessages();
        ASSERT_EQ (messages.size(), 200u);
        EXPECT_EQ (messages.front(), "lap " + std::to_string (lap) + " #0");
        EXPECT_EQ (messages.back(), "lap " + std::to_string (lap) + " #199");
        // Flushes append to the file; without this the second lap would read 400 messages.
        log.getLogFile().deleteFile();
    }
}

TEST_F (DiagnosticLogTest, UnopenableFileKeepsMessagesQueuedForALaterFlush)
{
    auto folder = log.getLogFile().getParentDirectory();
    log.log ("waits");

    // A folder where the file should be makes opening it for appending fail.
    log.getLogFile().createDirectory();
    // This flush cannot open the file and has to leave the message in the queue. Removing the
    // folder afterwards lets the flush in flushedMessages() succeed.
    log.flushPending();
    log.getLogFile().deleteRecursively();

    const auto messages = flushedMessages();
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0], "waits");
    EXPECT_TRUE (folder.isDirectory());
}

TEST (DiagnosticLogRotation, RotatesOnlyAboveTwoMebibytesReplacingTheOldGeneration)
{
    const auto folder = testing_utilities::freshFolder ("rotation");
    const auto live = folder.getChildFile ("diagnostics.log");
    const auto old = folder.getChildFile ("diagnostics.old.log");

    const auto fill = [&] (juce::int64 bytes, char c)
    { live.replaceWithData (std::string ((size_t) bytes, c).data(), (size_t) bytes); };

    fill (DiagnosticLog::rotationThresholdBytes, 'a');
    alc::rotateOversizedLog (live);
    EXPECT_TRUE (live.existsAsFile()) << "exactly 2 MiB stays";
    EXPECT_FALSE (old.exists());

    old.replaceWithText ("older generation");
    fill (DiagnosticLog::rotationThresholdBytes + 1, 'b');
    // Both generations exist now, so the rotation has to replace the old file. Its size and first
    // byte then show that it is the former live log.
    alc::rotateOversizedLog (live);
    EXPECT_FALSE (live.exists());
    ASSERT_TRUE (old.existsAsFile());
    EXPECT_EQ (old.getSize(), DiagnosticLog::rotationThresholdBytes + 1);
    EXPECT_EQ (readBytes (old).front(), 'b');
}

TEST (DiagnosticLogHeader, NamesPluginMachineAndJuce)
{
    juce::MemoryOutputStream out;
    alc::writeSessionHeader (out);

    juce::StringArray lines;
    // The header begins with a line feed, which makes the first entry empty, and ends with one,
    // which adds an empty last entry.
    lines.addTokens (out.toString(), "\n", "");
    ASSERT_GE (lines.size(), 4);
    EXPECT_EQ (lines[0], "");
    EXPECT_TRUE (lines[1].startsWith ("=== Session started ") && lines[1].endsWith (" ==="));
    EXPECT_EQ (lines[2], "[SYSTEM] Plugin: Vorla Plugin Beta v0.3.31");
    // The system's name and its release: the kernel's on Linux, which tells one Linux from
    // another; Windows's own numbers there.
#if defined(_WIN32)
    const auto release = alc::platform::operatingSystemRelease();
#else
    struct utsname names;
    ASSERT_EQ (::uname (&names), 0);
    const juce::String release (names.release);
#endif
    EXPECT_TRUE (lines[3].startsWith ("[SYSTEM] OS: " + juce::SystemStats::getOperatingSystemName() + " " + release +
                                      " | CPU: "))
        << lines[3];
    EXPECT_TRUE (lines[3].contains (" cores) | RAM: ") && lines[3].contains (" MB | JUCE: "));

    const bool hasDisplay = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    // The two empty entries and the session, plugin and system lines make 5; a display line makes
    // 6.
    EXPECT_EQ (lines.size(), hasDisplay ? 6 : 5);
    if (hasDisplay)
        EXPECT_TRUE (lines[4].startsWith ("[SYSTEM] Display: ") && lines[4].endsWith (" DPI"));
}
