// Feeds arbitrary bytes to the channel between the plug-in and its browser helper, as either end
// reads them: the stream is cut into frames (in pieces of a size the input chooses), each frame's
// fields are read and checked, and what passes is handed on as the plug-in does: texts become
// juce::Strings, page messages are parsed, request addresses are mapped to provider paths.
// Aborts when a frame does not encode back to the bytes it came from, or a checked text does not
// survive its way into a juce::String.

#include "webview/PageProtocol.h"
#include "webview/linux/ChannelFrames.h"
#include "webview/linux/FrameFields.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "channel fuzz: %s\n", what);
        std::abort();
    }
}

juce::String handOn (const std::string& text)
{
    const auto string = juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    // A juce::String ends at the first zero byte; everything before it must arrive unchanged.
    check (string.toStdString() == text.substr (0, text.find ('\0')), "a checked text changed on its way into JUCE");
    return string;
}

void handOn (const web::channel::Frame& frame)
{
    const auto fields = web::channel::readFrameFields (frame);
    if (! fields.has_value())
        return;

    for (const auto& [name, value] : fields->headers)
    {
        handOn (name);
        handOn (value);
    }

    const auto text = handOn (fields->text);
    const auto pageUrl = handOn (fields->pageUrl);

    if (frame.type == web::channel::FrameType::resourceRequest && web::protocol::isUnderResourceProviderRoot (text))
        check (web::protocol::providerPathForUrl (text).startsWithChar ('/'), "a provider path without its slash");

    if (frame.type == web::channel::FrameType::pageMessage && web::protocol::isUnderResourceProviderRoot (pageUrl))
        if (const auto message = web::protocol::parsePageMessage (text))
            web::protocol::toPayloadJson (message->payload);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    const auto chunk = static_cast<std::size_t> (data[0]) + 1;
    const std::string_view stream (reinterpret_cast<const char*> (data) + 1, size - 1);

    web::channel::Decoder decoder;
    std::string decodedBytes;
    for (std::size_t offset = 0; offset < stream.size() && ! decoder.isBroken(); offset += chunk)
    {
        const auto piece = stream.substr (offset, chunk);
        decoder.feed (piece.data(), piece.size());

        web::channel::Frame frame;
        while (decoder.next (frame))
        {
            decodedBytes += web::channel::encodeFrame (frame.type, frame.body);
            handOn (frame);
        }
    }

    check (stream.substr (0, decodedBytes.size()) == decodedBytes, "frames do not encode back to their bytes");
    return 0;
}
