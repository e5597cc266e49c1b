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
        // What still waits was for a page that goes away; the quit goes out after the frame
        // being written, if any, and then the writer ends the channel. Never waited for here: a
        // child that does not read is killed below anyway.
        if (! broken)
            outbox->close (FrameOutbox::Frame {channel::FrameType::quit, {}, {}});
        else
            outbox->close();

        if (! shared->reapedEvent.wait (quitTimeoutMs))
            killUnlessReaped();
    }

    if (socket >= 0)
        ::shutdown (socket, SHUT_RDWR);

    if (reader.joinable())
        reader.join();

    if (writer.joinable())
        writer.join();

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
    outbox = std::make_shared<FrameOutbox>();
    reader = std::thread ([this] { readUntilEnd(); });
    writer = std::thread ([this] { writeUntilClosed(); });
    return true;
}

bool HelperProcess::send (channel::FrameType type, std::string_view head, std::string_view tail)
{
    if (outbox == nullptr || broken)
        return false;

    // Refused before anything is copied or queued, so the channel and the child live on.
    if (! channel::fitsInFrame (head.size() + tail.size()))
        return false;

    const auto* tailBytes = reinterpret_cast<const std::byte*> (tail.data());
    return outbox->send (type, std::string (head), std::vector<std::byte> (tailBytes, tailBytes + tail.size()));
}

void HelperProcess::writeUntilClosed()
{
    juce::Thread::setCurrentThreadName ("webview writer");

    while (auto frame = outbox->next())
    {
        const std::string_view tail (reinterpret_cast<const char*> (frame->tail.data()), frame->tail.size());
        if (channel::sendFrame (socket, frame->type, frame->head, tail, sendTimeoutMs))
            continue;

        // Gone, or hung with a frame half written: either way the channel is over. The reader
        // sees the end, reaps the child and reports it.
        broken = true;
        outbox->close();
        killUnlessReaped();
        ::shutdown (socket, SHUT_RDWR);
        return;
    }

    // Closed: the child reads the end of the channel after the last frame.
    ::shutdown (socket, SHUT_WR);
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

    // Nothing written from now on can reach the child.
    broken = true;
    outbox->close();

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
