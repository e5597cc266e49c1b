#pragma once

#include "webview/linux/ChannelFrames.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace web
{

/** The frames waiting for the channel's writer thread. Any thread may queue one without waiting
    for the socket (a 45 MB resource body takes tens of milliseconds to write), and the writer
    takes them whole and in the order they were queued, so frames never interleave. Once closed
    it takes nothing more and hands out nothing more.
*/
class FrameOutbox
{
public:
    struct Frame
    {
        channel::FrameType type;
        std::string head;
        std::vector<std::byte> tail;
    };

    /** Queues a frame; false when the outbox is closed or the frame does not fit the channel. */
    bool send (channel::FrameType type, std::string head, std::vector<std::byte> tail = {});

    /** The next frame, waiting for one; nothing once closed. Writer thread only. */
    std::optional<Frame> next();

    /** Drops what waits and refuses everything later; the writer's next call returns nothing.
        A last frame, when given, still goes out first (the quit that ends the helper).
    */
    void close (std::optional<Frame> lastFrame = std::nullopt);

    bool isClosed() const;

private:
    mutable std::mutex lock;
    std::condition_variable queued;
    std::deque<Frame> frames;
    bool closed = false;
};

} // namespace web
