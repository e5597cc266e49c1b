/*
 * Turns the raw body of a channel frame into checked fields. readFrameFields puts a Reader over
 * the body, readBody picks the layout from the frame type, and the small helpers read one part
 * each and stop at the first that fails. The operands of each && chain stand in the order the
 * parts have in the body, so they cannot be swapped.
 */
#include "webview/linux/FrameFields.h"

#include "support/Utf8.h"

namespace web::channel
{

namespace
{
    bool readText (Reader& reader, std::string& text)
    {
        return reader.string (text) && alc::isValidUtf8 (text);
    }

    // Widens a 32-bit part into the 64-bit number that all frame types share. A receiver can
    // therefore cast the number of such a frame back to 32 bits without loss.
    bool readNumber32 (Reader& reader, std::uint64_t& number)
    {
        std::uint32_t value = 0;
        if (! reader.u32 (value))
            return false;
        number = value;
        return true;
    }

    bool readResourceResponse (Reader& reader, FrameFields& fields)
    {
        std::uint32_t headerCount = 0;
        if (! readNumber32 (reader, fields.number) || ! reader.u32 (fields.status) || ! reader.u32 (headerCount))
            return false;

        // Each header takes at least eight bytes, so a count the body cannot hold fails on the
        // way without ever reserving for it.
        for (std::uint32_t i = 0; i < headerCount; ++i)
        {
            std::string name, value;
            if (! readText (reader, name) || ! readText (reader, value))
                return false;
            fields.headers.emplace_back (std::move (name), std::move (value));
        }

        // Has to come after the headers, as it takes whatever they left. With a header count of 0
        // the body starts right behind the three 32-bit numbers, at byte 12.
        fields.body = reader.rest();
        return true;
    }

    bool readBody (FrameType type, Reader& reader, FrameFields& fields)
    {
        switch (type)
        {
            case FrameType::setPageStartScript:
            case FrameType::navigate:
            case FrameType::evaluateScript:
            case FrameType::failure:
            case FrameType::navigationRefused:
                return readText (reader, fields.text);

            case FrameType::resourceResponse:
                return readResourceResponse (reader, fields);

            // Nothing to read here; bytes that came anyway are turned down by the leftover check
            // in readFrameFields.
            case FrameType::unloadPage:
            case FrameType::quit:
                return true;

            case FrameType::releasePointer:
            case FrameType::pointerReleased:
                return readNumber32 (reader, fields.number);

            case FrameType::ready:
                return reader.u64 (fields.number);

            case FrameType::resourceRequest:
                return readNumber32 (reader, fields.number) && readText (reader, fields.text);

            case FrameType::pageMessage:
                return readText (reader, fields.text) && readText (reader, fields.pageUrl);

            // An event number other than these two fails the whole frame, so a receiver may take
            // anything that is not committed as finished.
            case FrameType::pageLoadEvent:
                return readNumber32 (reader, fields.number) && readText (reader, fields.text) &&
                       (fields.number == static_cast<std::uint32_t> (LoadEvent::committed) ||
                        fields.number == static_cast<std::uint32_t> (LoadEvent::finished));
        }

        // Reached by a type value that no case names.
        return false;
    }
} // namespace

std::optional<FrameFields> readFrameFields (const Frame& frame)
{
    Reader reader (frame.body);
    FrameFields fields;

    if (! readBody (frame.type, reader, fields))
        return std::nullopt;

    // Only a resource response ends in raw bytes; anything else left over is not ours.
    if (frame.type != FrameType::resourceResponse && ! reader.rest().empty())
        return std::nullopt;

    return fields;
}

} // namespace web::channel
