#pragma once

// The binary channel between the plug-in and its browser helper, shared by both sides (the
// helper does not link JUCE). Every frame is a little-endian 32-bit length, then a one-byte
// type, then length - 1 bytes of body. Bodies are built from 32/64-bit integers, strings (a
// 32-bit length, then the bytes) and, for resource bodies, the raw bytes that end the frame,
// so a file travels as it is rather than as text.

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace web::channel
{

enum class FrameType : std::uint8_t
{
    // plug-in -> helper
    setPageStartScript = 1, // string script
    navigate = 2,           // string url
    evaluateScript = 3,     // string script
    resourceResponse = 4,   // u32 requestId, u32 status, u32 headerCount, (string name, string value)*, body bytes
    unloadPage = 5,         // nothing
    quit = 6,               // nothing
    releasePointer = 7,     // u32 token

    // helper -> plug-in
    ready = 101,             // u64 plug window id
    resourceRequest = 102,   // u32 requestId, string uri
    pageMessage = 103,       // string message, string page url
    pageLoadEvent = 104,     // u32 LoadEvent, string url
    failure = 105,           // string description
    navigationRefused = 106, // string url
    pointerReleased = 107,   // u32 token of the releasePointer it answers
};

enum class LoadEvent : std::uint32_t
{
    committed = 1,
    finished = 2
};

/** Frames larger than this mean a broken channel, not a message. */
inline constexpr std::uint32_t maxFrameBytes = 512u * 1024u * 1024u;
inline constexpr size_t headerBytes = 5;

/** Whether a body of this many bytes fits in one frame (its length counts the type byte too).
    A sender checks this first: a frame that does not fit is never written, since its length
    would break the reader's stream (or, past 4 GiB, not even be representable).
*/
inline bool fitsInFrame (size_t bodyBytes)
{
    return bodyBytes < maxFrameBytes;
}

struct Frame
{
    FrameType type {};
    std::string body;
};

/** Builds a frame body. A string too large for any frame is not written; fits() then says
    the body must not be sent.
*/
class Writer
{
public:
    Writer& u32 (std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back (static_cast<char> ((value >> (8 * i)) & 0xff));
        return *this;
    }

    Writer& u64 (std::uint64_t value)
    {
        for (int i = 0; i < 8; ++i)
            bytes.push_back (static_cast<char> ((value >> (8 * i)) & 0xff));
        return *this;
    }

    Writer& string (std::string_view text)
    {
        if (text.size() >= maxFrameBytes || ! fitsInFrame (bytes.size() + 4 + text.size()))
        {
            tooLarge = true;
            return *this;
        }

        u32 (static_cast<std::uint32_t> (text.size()));
        bytes.append (text.data(), text.size());
        return *this;
    }

    const std::string& data() const { return bytes; }

    /** Whether this body, followed by tailBytes of raw bytes, fits in one frame. */
    bool fits (size_t tailBytes = 0) const { return ! tooLarge && fitsInFrame (bytes.size() + tailBytes); }

private:
    std::string bytes;
    bool tooLarge = false;
};

/** Reads a frame body; once a read runs past the end every later read fails too. */
class Reader
{
public:
    explicit Reader (std::string_view bodyToRead)
        : body (bodyToRead)
    {
    }

    bool u32 (std::uint32_t& value)
    {
        if (! take (4))
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value |=
                static_cast<std::uint32_t> (static_cast<unsigned char> (body[position - 4 + static_cast<size_t> (i)]))
                << (8 * i);
        return true;
    }

    bool u64 (std::uint64_t& value)
    {
        if (! take (8))
            return false;
        value = 0;
        for (int i = 0; i < 8; ++i)
            value |=
                static_cast<std::uint64_t> (static_cast<unsigned char> (body[position - 8 + static_cast<size_t> (i)]))
                << (8 * i);
        return true;
    }

    bool string (std::string& text)
    {
        std::uint32_t size = 0;
        if (! u32 (size) || ! take (size))
            return false;
        text.assign (body.data() + position - size, size);
        return true;
    }

    /** Everything not read yet. */
    std::string_view rest() const { return failed ? std::string_view() : body.substr (position); }
    size_t restOffset() const { return position; }

    bool ok() const { return ! failed; }

private:
    bool take (size_t count)
    {
        if (failed || body.size() - position < count)
        {
            failed = true;
            return false;
        }
        position += count;
        return true;
    }

    std::string_view body;
    size_t position = 0;
    bool failed = false;
};

/** The length and type that open a frame; the body must fit (see fitsInFrame). */
inline std::string encodeHeader (FrameType type, size_t bodySize)
{
    const auto length = static_cast<std::uint32_t> (bodySize + 1);
    std::string header (headerBytes, '\0');
    for (int i = 0; i < 4; ++i)
        header[static_cast<size_t> (i)] = static_cast<char> ((length >> (8 * i)) & 0xff);
    header[4] = static_cast<char> (type);
    return header;
}

/** A whole frame as bytes: the form the tests check and the decoder reads. Empty when the
    body does not fit in a frame.
*/
inline std::string encodeFrame (FrameType type, std::string_view head, std::string_view tail = {})
{
    if (! fitsInFrame (head.size() + tail.size()))
        return {};

    auto bytes = encodeHeader (type, head.size() + tail.size());
    bytes.append (head.data(), head.size());
    bytes.append (tail.data(), tail.size());
    return bytes;
}

/** Cuts a byte stream into frames, whatever pieces it arrives in. */
class Decoder
{
public:
    void feed (const char* data, size_t size) { buffer.append (data, size); }

    /** The next complete frame, if there is one. */
    bool next (Frame& frame)
    {
        if (broken || buffer.size() - consumed < headerBytes)
            return false;

        std::uint32_t length = 0;
        for (size_t i = 0; i < 4; ++i)
            length |= static_cast<std::uint32_t> (static_cast<unsigned char> (buffer[consumed + i])) << (8 * i);

        if (length == 0 || length > maxFrameBytes)
        {
            broken = true;
            return false;
        }

        // Memory follows the bytes that arrived, never the length a header claims.
        if (buffer.size() - consumed < 4 + static_cast<size_t> (length))
            return false;

        frame.type = static_cast<FrameType> (buffer[consumed + 4]);
        frame.body.assign (buffer, consumed + headerBytes, length - 1);
        consumed += 4 + static_cast<size_t> (length);

        if (consumed == buffer.size())
        {
            buffer.clear();
            consumed = 0;
        }
        else if (consumed > (1u << 20))
        {
            buffer.erase (0, consumed);
            consumed = 0;
        }

        return true;
    }

    /** A length that no frame can have arrived: the stream can no longer be trusted. */
    bool isBroken() const { return broken; }

private:
    std::string buffer;
    size_t consumed = 0;
    bool broken = false;
};

/** Writes a whole frame. MSG_NOSIGNAL: a peer that is gone gives EPIPE here instead of killing
    the whole (host) process with SIGPIPE. With a timeout, a peer that stops reading fails the
    write after that many milliseconds without progress (the frame is then cut short, so the
    channel is of no further use); without one (-1) the write blocks until done. A body that does
    not fit in a frame is refused before anything is written, so the channel stays usable.
*/
inline bool sendFrame (int fd, FrameType type, std::string_view head, std::string_view tail = {}, int timeoutMs = -1)
{
    if (! fitsInFrame (head.size() + tail.size()))
        return false;

    const auto header = encodeHeader (type, head.size() + tail.size());
    std::string_view parts[] = {header, head, tail};
    size_t partIndex = 0, partOffset = 0;

    while (partIndex < 3)
    {
        iovec vectors[3];
        int count = 0;
        for (size_t i = partIndex; i < 3; ++i)
        {
            const auto offset = i == partIndex ? partOffset : 0;
            if (parts[i].size() - offset == 0)
                continue;
            vectors[count].iov_base = const_cast<char*> (parts[i].data() + offset);
            vectors[count].iov_len = parts[i].size() - offset;
            ++count;
        }

        if (count == 0)
            break;

        msghdr message {};
        message.msg_iov = vectors;
        message.msg_iovlen = static_cast<size_t> (count);
        const auto sent = ::sendmsg (fd, &message, MSG_NOSIGNAL | (timeoutMs >= 0 ? MSG_DONTWAIT : 0));

        if (sent < 0)
        {
            if (errno == EINTR)
                continue;

            if (errno == EAGAIN || errno == EWOULDBLOCK)
            {
                pollfd watched {fd, POLLOUT, 0};
                const auto ready = ::poll (&watched, 1, timeoutMs);
                if (ready > 0 || (ready < 0 && errno == EINTR))
                    continue;
            }

            return false;
        }

        auto remaining = static_cast<size_t> (sent);
        while (partIndex < 3 && remaining >= parts[partIndex].size() - partOffset)
        {
            remaining -= parts[partIndex].size() - partOffset;
            ++partIndex;
            partOffset = 0;
        }
        partOffset += remaining;
    }

    return true;
}

/** Blocks until the socket has bytes (no timeout: a closed peer ends the wait with end-of-file)
    and feeds them to the decoder. False at end-of-file or on an error.
*/
inline bool receiveInto (int fd, Decoder& decoder, std::string& scratch)
{
    for (;;)
    {
        pollfd watched {fd, POLLIN, 0};
        const auto ready = ::poll (&watched, 1, -1);
        if (ready < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }

        if (scratch.size() < 256 * 1024)
            scratch.resize (256 * 1024);

        const auto received = ::recv (fd, scratch.data(), scratch.size(), 0);
        if (received < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (received <= 0)
            return false;

        decoder.feed (scratch.data(), static_cast<size_t> (received));
        return true;
    }
}

} // namespace web::channel
