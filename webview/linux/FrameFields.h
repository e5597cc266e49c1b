#pragma once

// What a frame's body holds, read and checked the same way by both ends of the channel (the
// helper does not link JUCE). Every frame that crosses is untrusted: the plug-in's end reads
// texts that a web page made, the helper's end guards against a plug-in that went wrong.

#include "webview/linux/ChannelFrames.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web::channel
{

/** A frame's body as its type lays it out (see FrameType); fields a type does not have stay
    empty. Every text is well-formed UTF-8.
*/
struct FrameFields
{
    /** The plug window (ready), request id (resourceRequest, resourceResponse), LoadEvent
        (pageLoadEvent) or token (releasePointer, pointerReleased).
    */
    std::uint64_t number = 0;

    /** The one text of the frame: script, url, uri, description or a page message's JSON. */
    std::string text;

    /** The address of the page that posted a page message. */
    std::string pageUrl;

    /** A resource response's status, headers and body (the bytes that end the frame). */
    std::uint32_t status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string_view body;
};

/** The fields of a frame, or nothing when its body is not exactly what its type says (short,
    bytes left over, a text that is not UTF-8, an unknown load event) or its type is unknown.
    The body view points into frame.body.
*/
std::optional<FrameFields> readFrameFields (const Frame& frame);

} // namespace web::channel
