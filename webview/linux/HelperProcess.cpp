#include "webview/linux/HelperProcess.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace web
{

/** What the reader thread and the owner share: the callbacks (message thread only), and the
    reaping state, which the owner's kill must not race (a reaped pid may be reused).
*/
struct HelperProcess::Shared
{
    Callbacks callbacks;
    std::mutex reapLock;
    bool reaped = false;
    int exitStatus = 0;
    juce::WaitableEvent reapedEvent {true};
};

namespace
{
    juce::String describeExit (int status)
    {
        if (WIFEXITED (status))
        {
            const auto code = WEXITSTATUS (status);
            if (code == 127)
                return "exit status 127: the helper or one of its libraries (GTK 3, WebKitGTK) could not be loaded";
            return "exit status " + juce::String (code);
        }
        if (WIFSIGNALED (status))
            return "killed by signal " + juce::String (WTERMSIG (status));
        return "status " + juce::String (status);
    }
} // namespace

HelperProcess::HelperProcess (Callbacks callbacksToUse)
    : shared (std::make_shared<Shared>())
{
    shared->callbacks = std::move (callbacksToUse);
}

HelperProcess::~HelperProcess()
{
    shared->callbacks = {};

    if (processId > 0)
    {
        // Never wait to write here: a child that does not read is killed below anyway.
        if (! broken)
            channel::sendFrame (socket, channel::FrameType::quit, {}, {}, 0);
        ::shutdown (socket, SHUT_WR);

        if (! shared->reapedEvent.wait (quitTimeoutMs))
            killUnlessReaped();
    }

    if (socket >= 0)
        ::shutdown (socket, SHUT_RDWR);

    if (reader.joinable())
        reader.join();

    if (socket >= 0)
        ::close (socket);
}

bool HelperProcess::start (const juce::File& executable, const juce::StringArray& arguments)
{
    if (! executable.existsAsFile())
    {
        error = "no helper at " + executable.getFullPathName();
        return false;
    }

    int ends[2];
    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    {
        error = "no socket pair: " + juce::String (std::strerror (errno));
        return false;
    }

    // Resource bodies are large; bigger buffers mean fewer round trips through the scheduler.
    const int bufferBytes = 4 * 1024 * 1024;
    for (auto end : ends)
    {
        ::setsockopt (end, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof (bufferBytes));
        ::setsockopt (end, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof (bufferBytes));
    }

    // dup2 onto the same number would keep close-on-exec set, so make sure the child's end is
    // some other number first.
    auto childEnd = ends[1];
    if (childEnd == channelFileDescriptor)
    {
        childEnd = ::fcntl (ends[1], F_DUPFD_CLOEXEC, channelFileDescriptor + 1);
        ::close (ends[1]);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, childEnd, channelFileDescriptor);
    // Nothing else of the host's leaks into the helper.
    posix_spawn_file_actions_addclosefrom_np (&actions, channelFileDescriptor + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t noSignals, defaultSignals;
    sigemptyset (&noSignals);
    sigemptyset (&defaultSignals);
    for (auto signalNumber : {SIGPIPE, SIGTERM, SIGINT, SIGCHLD, SIGHUP})
        sigaddset (&defaultSignals, signalNumber);
    posix_spawnattr_setsigmask (&attributes, &noSignals);
    posix_spawnattr_setsigdefault (&attributes, &defaultSignals);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argumentStrings {executable.getFullPathName().toStdString()};
    for (const auto& argument : arguments)
        argumentStrings.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& argument : argumentStrings)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    const auto result = ::posix_spawn (&processId, argv[0], &actions, &attributes, argv.data(), environ);

    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    ::close (childEnd);

    if (result != 0)
    {
        ::close (ends[0]);
        processId = -1;
        error = "could not start " + executable.getFullPathName() + ": " + juce::String (std::strerror (result));
        return false;
    }

    socket = ends[0];
    reader = std::thread ([this] { readUntilEnd(); });
    return true;
}

bool HelperProcess::send (channel::FrameType type, std::string_view head, std::string_view tail)
{
    if (socket < 0 || broken)
        return false;

    // Refused before a byte is written, so the channel and the child live on.
    if (! channel::fitsInFrame (head.size() + tail.size()))
        return false;

    if (channel::sendFrame (socket, type, head, tail, sendTimeoutMs))
        return true;

    // Gone, or hung with a frame half written: either way the channel is over. The reader
    // sees the end, reaps the child and reports it.
    broken = true;
    killUnlessReaped();
    ::shutdown (socket, SHUT_RDWR);
    return false;
}

void HelperProcess::killUnlessReaped()
{
    const std::lock_guard<std::mutex> lock (shared->reapLock);
    if (processId > 0 && ! shared->reaped)
        ::kill (processId, SIGKILL);
}

void HelperProcess::readUntilEnd()
{
    juce::Thread::setCurrentThreadName ("webview reader");

    channel::Decoder decoder;
    std::string scratch;
    auto state = shared;

    while (channel::receiveInto (socket, decoder, scratch))
    {
        channel::Frame frame;
        while (decoder.next (frame))
        {
            juce::MessageManager::callAsync (
                [state, frame = std::move (frame)]() mutable
                {
                    if (state->callbacks.frameReceived)
                        state->callbacks.frameReceived (std::move (frame));
                });
        }

        if (decoder.isBroken())
            break;
    }

    // A frame length no frame can have: whatever the child sends next cannot be trusted, so it
    // gets no time to end by itself.
    if (decoder.isBroken())
        killUnlessReaped();

    // The channel is gone: the child has exited or is about to. Reap it here, never on the
    // message thread, and kill it if it lingers without its channel.
    int status = 0;
    bool reapedNow = false;
    for (int attempt = 0; attempt < 200 && ! reapedNow; ++attempt)
    {
        {
            const std::lock_guard<std::mutex> lock (state->reapLock);
            const auto result = ::waitpid (processId, &status, WNOHANG);
            // ECHILD: a host that reaps every child has taken it already; never signal that pid.
            if (result == processId || (result < 0 && errno == ECHILD))
            {
                state->reaped = reapedNow = true;
                state->exitStatus = status;
            }
        }
        if (! reapedNow)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    if (! reapedNow)
    {
        const std::lock_guard<std::mutex> lock (state->reapLock);
        ::kill (processId, SIGKILL);
        ::waitpid (processId, &status, 0);
        state->reaped = true;
        state->exitStatus = status;
    }

    state->reapedEvent.signal();

    const auto reason =
        (decoder.isBroken() ? "WARNING: a frame of impossible length broke the channel; " : "") + describeExit (status);
    juce::MessageManager::callAsync (
        [state, reason]
        {
            if (state->callbacks.ended)
                state->callbacks.ended (reason);
        });
}

} // namespace web
