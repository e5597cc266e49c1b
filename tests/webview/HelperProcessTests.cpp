#include "tests/TestUtilities.h"

#include "webview/linux/HelperProcess.h"

#include "tests/webview/HelperScripts.h"
#include "tests/webview/UntouchedBytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>

// The helper process's threads: the reader, the reaping, the bounded close. These run again
// under ThreadSanitizer.

namespace
{
using testing_utilities::pumpUntil;

TEST (HelperProcess, CloseIsBoundedEvenWhenTheChildIgnoresQuit)
{
    bool ended = false;
    auto process = std::make_unique<web::HelperProcess> (
        web::HelperProcess::Callbacks {{}, [&] (const juce::String&) { ended = true; }});
    ASSERT_TRUE (process->start (scriptHelper ("stubborn", "trap '' TERM INT HUP\nexec sleep 30"), {}));
    const auto pid = process->getProcessId();
    ASSERT_EQ (::kill (pid, 0), 0);

    const auto started = juce::Time::getMillisecondCounter();
    process.reset();
    const auto elapsed = juce::Time::getMillisecondCounter() - started;

    EXPECT_LT (elapsed, static_cast<juce::uint32> (web::HelperProcess::quitTimeoutMs + 1000));
    EXPECT_NE (::kill (pid, 0), 0) << "the child is killed and reaped";
    pumpUntil ([] { return false; }, 100);
    EXPECT_FALSE (ended) << "no callback after close";
}

TEST (HelperProcess, AChildThatEndedIsReapedAndLaterSendsFailQuietly)
{
    juce::String reason;
    web::HelperProcess process ({{}, [&] (const juce::String& why) { reason = why; }});
    ASSERT_TRUE (process.start (scriptHelper ("quick", "exit 3"), {})) << process.getError();

    ASSERT_TRUE (pumpUntil ([&] { return reason.isNotEmpty(); }));
    EXPECT_EQ (reason, "exit status 3");
    EXPECT_NE (::kill (process.getProcessId(), 0), 0);
    EXPECT_FALSE (process.send (web::channel::FrameType::navigate, std::string (1 << 20, 'x')));
}

TEST (HelperProcess, TheChildGetsTheChannelAndNothingElseOfOurs)
{
    // A stray descriptor of this process without close-on-exec must not reach the child.
    const auto stray = ::open ("/dev/null", O_RDONLY);
    ASSERT_GE (stray, 0);

    juce::String reason;
    web::HelperProcess process ({{}, [&] (const juce::String& why) { reason = why; }});
    // Exits 0 when fd 3 is a socket and the stray number is closed.
    ASSERT_TRUE (process.start (scriptHelper ("fds", "[ -S /proc/self/fd/3 ] || exit 10\n[ -e /proc/self/fd/" +
                                                         juce::String (stray) + " ] && exit 11\nexit 0"),
                                {}));
    ASSERT_TRUE (pumpUntil ([&] { return reason.isNotEmpty(); }));
    EXPECT_EQ (reason, "exit status 0");
    ::close (stray);
}

TEST (HelperProcess, AChildThatStopsReadingIsKilledInsteadOfBlockingTheSender)
{
    juce::String reason;
    web::HelperProcess process ({{}, [&] (const juce::String& why) { reason = why; }});
    ASSERT_TRUE (process.start (scriptHelper ("deaf", "exec sleep 30"), {}));

    // Far more than the socket buffers hold, so the write has to wait for a reader that never
    // comes; the sender only queues it, and the writer thread gives up on the child.
    const std::string body (32 * 1024 * 1024, 'x');
    EXPECT_TRUE (process.send (web::channel::FrameType::resourceResponse, {}, body));

    ASSERT_TRUE (pumpUntil ([&] { return reason.isNotEmpty(); }, web::HelperProcess::sendTimeoutMs + 5000));
    EXPECT_EQ (reason, "killed by signal 9");
    EXPECT_FALSE (process.send (web::channel::FrameType::quit));
}

TEST (HelperProcess, AFrameTooLargeForTheChannelIsRefusedAndTheChildLivesOn)
{
    juce::String reason;
    web::HelperProcess process ({{}, [&] (const juce::String& why) { reason = why; }});
    ASSERT_TRUE (process.start (scriptHelper ("patient", "exec sleep 30"), {}));

    const UntouchedBytes huge (web::channel::maxFrameBytes);
    ASSERT_TRUE (huge.isValid());
    EXPECT_FALSE (process.send (web::channel::FrameType::resourceResponse, "head", huge.view (huge.size)));

    EXPECT_TRUE (process.send (web::channel::FrameType::navigate, "small")) << "the channel is still open";
    pumpUntil ([] { return false; }, 100);
    EXPECT_EQ (reason, "") << "the child was not killed";
    EXPECT_EQ (::kill (process.getProcessId(), 0), 0);
}

TEST (HelperProcess, AnImpossibleFrameLengthEndsTheChildAtOnceAndSaysSo)
{
    juce::String reason;
    web::HelperProcess process ({{}, [&] (const juce::String& why) { reason = why; }});
    // A length of 0xffffffff, more than any frame may have, then silence.
    ASSERT_TRUE (process.start (scriptHelper ("garbled", "printf '\\377\\377\\377\\377\\001' >&3\nexec sleep 30"), {}));

    const auto started = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (pumpUntil ([&] { return reason.isNotEmpty(); }));
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 1000u) << "no grace period for a broken channel";
    EXPECT_EQ (reason, "WARNING: a frame of impossible length broke the channel; killed by signal 9");
}

} // namespace
