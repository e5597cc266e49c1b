#pragma once

#include "webview/linux/ChannelFrames.h"
#include "webview/linux/FrameOutbox.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace web
{

/** A child process that talks over a socket pair in channel frames. It is started with
    posix_spawn (a plug-in never forks its host), a reader thread blocks on the socket and hands
    each frame to the message thread, a writer thread writes the frames queued from any thread,
    and the child is reaped off the message thread. Closing asks the child to quit, waits a
    bounded time, then kills it.
*/
class HelperProcess
{
public:
    struct Callbacks
    {
        /** Each frame the child sent, in order, on the message thread. */
        std::function<void (channel::Frame)> frameReceived;

        /** The child ended (or its channel broke) while this object lived; on the message thread. */
        std::function<void (const juce::String& reason)> ended;
    };

    explicit HelperProcess (Callbacks callbacks);

    /** Bounded: at most quitTimeoutMs for a clean exit, then a kill. */
    ~HelperProcess();

    /** Starts the executable with the channel as file descriptor 3 and these arguments. False
        (with a reason in getError) when it could not be started.
    */
    bool start (const juce::File& executable, const juce::StringArray& arguments);

    /** Queues one frame for the writer thread and returns at once; false once the child is
        gone. A child that stops reading for sendTimeoutMs is killed rather than left to hold the
        channel. A frame too large for the channel (see channel::fitsInFrame) is not queued:
        false, and the channel stays open. Any thread.
    */
    bool send (channel::FrameType type, std::string_view head = {}, std::string_view tail = {});

    /** Where other threads queue frames (resource bodies, without copying them); it outlives
        this object safely and takes nothing once the process is closed or its channel broke.
        Null before start succeeded.
    */
    std::shared_ptr<FrameOutbox> getOutbox() const { return outbox; }

    juce::String getError() const { return error; }
    pid_t getProcessId() const { return processId; }

    static constexpr int quitTimeoutMs = 500;
    static constexpr int sendTimeoutMs = 2000;
    static constexpr int channelFileDescriptor = 3;

private:
    struct Shared;

    void readUntilEnd();
    void writeUntilClosed();
    void killUnlessReaped();

    std::shared_ptr<Shared> shared;
    std::shared_ptr<FrameOutbox> outbox;
    int socket = -1;
    pid_t processId = -1;
    std::thread reader, writer;
    juce::String error;
    std::atomic<bool> broken {false};
};

} // namespace web
