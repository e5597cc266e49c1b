#include "webview/linux/FrameOutbox.h"

namespace web
{

bool FrameOutbox::send (channel::FrameType type, std::string head, std::vector<std::byte> tail)
{
    // Refused before anything is queued, so the channel and the child live on.
    if (! channel::fitsInFrame (head.size() + tail.size()))
        return false;

    {
        const std::lock_guard<std::mutex> guard (lock);
        if (closed)
            return false;
        frames.push_back ({type, std::move (head), std::move (tail)});
    }
    queued.notify_one();
    return true;
}

std::optional<FrameOutbox::Frame> FrameOutbox::next()
{
    std::unique_lock<std::mutex> guard (lock);
    queued.wait (guard, [this] { return ! frames.empty() || closed; });
    if (frames.empty())
        return std::nullopt;

    auto frame = std::move (frames.front());
    frames.pop_front();
    return frame;
}

void FrameOutbox::close (std::optional<Frame> lastFrame)
{
    std::deque<Frame> dropped;
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (closed)
            return;
        closed = true;
        dropped.swap (frames);
        if (lastFrame.has_value())
            frames.push_back (std::move (*lastFrame));
    }
    queued.notify_all();
    // Bodies of tens of megabytes are let go outside the lock.
}

bool FrameOutbox::isClosed() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return closed;
}

} // namespace web
