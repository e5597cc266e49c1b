/*
 * Tests the two layers between page and plug-in without starting a browser. The channel tests
 * follow bytes upwards: Writer builds a body, encodeFrame or sendFrame adds length and type,
 * Decoder cuts the stream back into frames, and readFrameFields accepts a body only if it matches
 * its type. The protocol tests cover what travels inside: scripts sent to the page, messages
 * parsed from it, addresses and resource responses. The socket tests need their order of send,
 * shutdown and receive, or they would block.
 */
#include "webview/PageProtocol.h"
#include "webview/linux/ChannelFrames.h"
#include "webview/linux/FrameFields.h"

#include "tests/webview/UntouchedBytes.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <thread>

namespace
{

using namespace web;
using namespace std::string_literals;
using channel::FrameType;

TEST (ChannelFrames, FramesSurviveAnySplitOfTheByteStream)
{
    // Longer than the 4096-byte chunk and than 65535, so the frame spans many feeds and its length
    // needs more than 16 bits. Multiplying by 7 runs through all 256 byte values, zero included.
    std::string binaryTail;
    for (int i = 0; i < 70000; ++i)
        binaryTail.push_back (static_cast<char> (i * 7));

    // The bodies range from empty to binary. The last one gives its length because the literal
    // starts with zero bytes: 4 zeros, 17 characters and the closing zero make 22.
    const std::vector<std::pair<FrameType, std::string>> frames {
        {FrameType::quit, ""},
        {FrameType::navigate, channel::Writer().string ("juce://juce.backend/").data()},
        {FrameType::resourceResponse, channel::Writer().u32 (7).u32 (200).u32 (0).data() + binaryTail},
        {FrameType::ready, channel::Writer().u64 (0x1234567890abcdefull).data()},
        {FrameType::pageMessage, std::string ("\0\0\0\0zero bytes inside", 22)},
    };

    std::string stream;
    for (const auto& [type, body] : frames)
        stream += channel::encodeFrame (type, body);

    // One byte at a time splits even the length prefix, 3 does not line up with the five-byte
    // header, and the full size delivers all frames in a single feed.
    for (size_t chunk : {size_t {1}, size_t {3}, size_t {4096}, stream.size()})
    {
        channel::Decoder decoder;
        std::vector<channel::Frame> decoded;
        for (size_t offset = 0; offset < stream.size(); offset += chunk)
        {
            // The last chunk is usually shorter than the others.
            decoder.feed (stream.data() + offset, std::min (chunk, stream.size() - offset));
            channel::Frame frame;
            // A loop, because one feed can complete several frames, and small chunks often
            // complete none.
            while (decoder.next (frame))
                decoded.push_back (frame);
        }

        ASSERT_EQ (decoded.size(), frames.size()) << "chunk " << chunk;
        for (size_t i = 0; i < frames.size(); ++i)
        {
            EXPECT_EQ (decoded[i].type, frames[i].first);
            EXPECT_EQ (decoded[i].body, frames[i].second);
        }
        EXPECT_FALSE (decoder.isBroken());
    }
}

TEST (ChannelFrames, ImpossibleLengthsBreakTheStream)
{
    // The length counts the type byte, so zero is as impossible as one above the maximum.
    for (std::uint32_t length : {0u, channel::maxFrameBytes + 1})
    {
        std::string bytes (9, '\0');
        // Writes the length in little-endian order: 536870913, one above the maximum, becomes 01
        // 00 00 20.
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<size_t> (i)] = static_cast<char> ((length >> (8 * i)) & 0xff);

        channel::Decoder decoder;
        decoder.feed (bytes.data(), bytes.size());
        channel::Frame frame;
        EXPECT_FALSE (decoder.next (frame));
        // next() also returns false when a frame is merely incomplete; isBroken() is what tells
        // the two apart.
        EXPECT_TRUE (decoder.isBroken());
    }
}

TEST (ChannelFrames, ReaderReadsWhatWriterWroteAndFailsPastTheEnd)
{
    // 1 << 40 needs more than 32 bits, and the accented letter takes two bytes, so a string length
    // that counted characters would lose the last byte.
    const auto body = channel::Writer().u32 (0xdeadbeef).u64 (1ull << 40).string ("h\xc3\xa9llo").string ("").data();

    channel::Reader reader (body);
    std::uint32_t small = 0;
    std::uint64_t large = 0;
    std::string first, second, past;
    // Fields carry no names or tags, so they have to be read in the order in which they were
    // written.
    ASSERT_TRUE (reader.u32 (small) && reader.u64 (large) && reader.string (first) && reader.string (second));
    EXPECT_EQ (small, 0xdeadbeefu);
    EXPECT_EQ (large, 1ull << 40);
    EXPECT_EQ (first, "h\xc3\xa9llo");
    EXPECT_EQ (second, "");
    EXPECT_TRUE (reader.rest().empty());

    EXPECT_FALSE (reader.string (past));
    // A failed read leaves the reader marked as failed, so a caller can read several fields and
    // check once.
    EXPECT_FALSE (reader.ok());

    // A string whose length runs past the body must not read beyond it.
    auto truncated = channel::Writer().string ("abcdef").data();
    // The string takes 4 + 6 = 10 bytes; cut to 8, its length still says 6 while only 4 characters
    // remain.
    truncated.resize (truncated.size() - 2);
    channel::Reader shortReader (truncated);
    EXPECT_FALSE (shortReader.string (past));
}

TEST (ChannelFrames, LargeFramesCrossARealSocketAndADeadPeerIsNoSignal)
{
    int ends[2];
    ASSERT_EQ (::socketpair (AF_UNIX, SOCK_STREAM, 0, ends), 0);

    // More than a socket buffer normally holds, so the frame crosses in several writes and reads.
    // The odd 17 bytes keep it off a block boundary.
    std::string body (3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char> (i % 251);

    channel::Frame received;
    // Reading needs its own thread: with nobody taking bytes out, the sender would wait on a full
    // buffer.
    std::thread reader (
        [&]
        {
            channel::Decoder decoder;
            std::string scratch;
            // next() is tried before each receive, so the loop stops as soon as the frame is
            // complete and does not wait for more data.
            while (! decoder.next (received) && channel::receiveInto (ends[1], decoder, scratch))
            {
            }
        });

    EXPECT_TRUE (channel::sendFrame (ends[0], FrameType::resourceResponse, "head", body));
    // The received frame may be read only after the join, since the other thread writes it.
    reader.join();
    EXPECT_EQ (received.type, FrameType::resourceResponse);
    // Head and body are passed separately but arrive as one body with nothing between them.
    EXPECT_EQ (received.body, "head" + body);

    // Writing to a closed peer fails instead of raising SIGPIPE (which would end this process).
    ::close (ends[1]);
    EXPECT_FALSE (channel::sendFrame (ends[0], FrameType::quit, {}, body));
    ::close (ends[0]);
}

TEST (ChannelFrames, FramesTooLargeForTheChannelAreRefusedBeforeAByteIsWritten)
{
    // Large enough for the longer tail below, which needs 4 GiB + 1 bytes.
    const UntouchedBytes huge ((size_t {1} << 32) + 64);
    ASSERT_TRUE (huge.isValid());

    // The first no longer fits by one byte; the second would have wrapped its 32-bit length.
    for (const auto tailSize : {size_t {channel::maxFrameBytes} - 1, (size_t {1} << 32) + 1})
    {
        int ends[2];
        ASSERT_EQ (::socketpair (AF_UNIX, SOCK_STREAM, 0, ends), 0);

        // With the type byte and "x" in front, the first tail gives a length of maximum + 1. The
        // second gives 4 GiB + 3, which cut to 32 bits would look like a harmless 3.
        EXPECT_FALSE (channel::sendFrame (ends[0], FrameType::resourceResponse, "x", huge.view (tailSize), 100))
            << tailSize;
        // An empty result means refusal; it cannot be mistaken for a frame, because even a frame
        // without a body has its header.
        EXPECT_TRUE (channel::encodeFrame (FrameType::resourceResponse, "x", huge.view (tailSize)).empty());
        EXPECT_FALSE (channel::Writer().string (huge.view (tailSize)).fits());
        EXPECT_FALSE (channel::Writer().u32 (1).fits (tailSize));

        // Nothing of the refused frame was written: the next frame arrives intact.
        ASSERT_TRUE (
            channel::sendFrame (ends[0], FrameType::navigate, channel::Writer().string ("next").data(), {}, 100));
        ::shutdown (ends[0], SHUT_WR);

        channel::Decoder decoder;
        std::string scratch;
        // Reads until the end of the stream, which the shutdown above provides; without it this
        // loop would wait for more bytes.
        while (channel::receiveInto (ends[1], decoder, scratch))
        {
        }
        channel::Frame frame;
        // Had part of the refused frame been written, its bytes would be taken for the start of
        // this one.
        ASSERT_TRUE (decoder.next (frame)) << tailSize;
        EXPECT_EQ (frame.type, FrameType::navigate);
        EXPECT_FALSE (decoder.isBroken());
        ::close (ends[0]);
        ::close (ends[1]);
    }

    // The largest body that fits still counts as fitting.
    EXPECT_TRUE (channel::Writer().u32 (1).fits (channel::maxFrameBytes - 5));
    // The number takes 4 bytes and the type 1, so a tail of maximum - 5 fills the frame exactly
    // and maximum - 4 is one byte too many.
    EXPECT_FALSE (channel::Writer().u32 (1).fits (channel::maxFrameBytes - 4));
}

TEST (FrameFields, BodiesMustBeExactlyWhatTheirTypeSaysWithWellFormedText)
{
    using channel::Writer;
    // Builds the frame directly, without encoding it, so that bodies and types no sender would
    // produce can be tested too.
    const auto frame = [] (FrameType type, const std::string& body) { return channel::Frame {type, body}; };

    struct Case
    {
        const char* what;
        channel::Frame frame;
        bool accepted;
    };

    // Each refused case has one defect. \xc0\xaf is a slash in two bytes, \xed\xa0\x80 is U+D800,
    // \xf4\x90\x80\x80 is U+110000, and the string in "\x10\0\0\0abc" claims 16 bytes but has 3.
    // The header count 0xffffffff must be refused by checking it against the bytes that are there.
    // The second entry is used again below by its index.
    const std::vector<Case> cases {
        {"a request", frame (FrameType::resourceRequest, Writer().u32 (7).string ("juce://juce.backend/a").data()),
         true},
        {"a request for text in any script",
         frame (FrameType::resourceRequest, Writer().u32 (7).string ("juce://juce.backend/\xe6\x97\xa5").data()), true},
        {"a stray continuation byte",
         frame (FrameType::resourceRequest, Writer()
                                                .u32 (7)
                                                .string ("a\x80"
                                                         "b")
                                                .data()),
         false},
        {"an overlong slash", frame (FrameType::resourceRequest, Writer().u32 (7).string ("/\xc0\xaf").data()), false},
        {"a surrogate", frame (FrameType::resourceRequest, Writer().u32 (7).string ("\xed\xa0\x80").data()), false},
        {"a sequence cut short", frame (FrameType::resourceRequest, Writer().u32 (7).string ("\xe6\x97").data()),
         false},
        {"past U+10FFFF", frame (FrameType::resourceRequest, Writer().u32 (7).string ("\xf4\x90\x80\x80").data()),
         false},
        {"a page message",
         frame (FrameType::pageMessage, Writer().string ("{}").string ("juce://juce.backend/").data()), true},
        {"a page message of bad text",
         frame (FrameType::pageMessage, Writer().string ("{\"a\":\"\xff\"}").string ("juce://juce.backend/").data()),
         false},
        {"a page message from a badly named page",
         frame (FrameType::pageMessage, Writer().string ("{}").string ("juce://\xfe/").data()), false},
        {"a page message without its page", frame (FrameType::pageMessage, Writer().string ("{}").data()), false},
        {"a page message with bytes left over",
         frame (FrameType::pageMessage, Writer().string ("{}").string ("u").u32 (0).data()), false},
        {"a load event", frame (FrameType::pageLoadEvent, Writer().u32 (2).string ("juce://juce.backend/").data()),
         true},
        {"an unknown load event", frame (FrameType::pageLoadEvent, Writer().u32 (3).string ("u").data()), false},
        {"a short window id", frame (FrameType::ready, Writer().u32 (5).data()), false},
        {"a failure of bad text", frame (FrameType::failure, Writer().string ("\xc3").data()), false},
        {"a string longer than its frame", frame (FrameType::navigationRefused, std::string ("\x10\0\0\0abc", 7)),
         false},
        {"a quit with a body", frame (FrameType::quit, "x"), false},
        {"an unknown type", frame (static_cast<FrameType> (200), ""), false},
        {"a response with more headers than bytes",
         frame (FrameType::resourceResponse, Writer().u32 (1).u32 (200).u32 (0xffffffff).string ("a").data()), false},
        {"a response with a badly named header",
         frame (FrameType::resourceResponse, Writer().u32 (1).u32 (200).u32 (1).string ("\x80").string ("v").data()),
         false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (channel::readFrameFields (c.frame).has_value(), c.accepted) << c.what;

    // Picks the request with non-ASCII text, to show that accepted text comes through unchanged.
    const auto request = channel::readFrameFields (cases[1].frame);
    ASSERT_TRUE (request.has_value());
    EXPECT_EQ (request->number, 7u);
    EXPECT_EQ (request->text, "juce://juce.backend/\xe6\x97\xa5");

    // A response ends in raw bytes, whatever they are.
    const channel::Frame response {
        FrameType::resourceResponse,
        Writer().u32 (9).u32 (404).u32 (1).string ("Content-Type").string ("text/plain").data() + "\xff\0\xfe"s};
    // The UTF-8 check covers the header texts but must stop before the body, whose bytes 0xff and
    // 0xfe are not valid text.
    const auto fields = channel::readFrameFields (response);
    ASSERT_TRUE (fields.has_value());
    EXPECT_EQ (fields->number, 9u);
    EXPECT_EQ (fields->status, 404u);
    ASSERT_EQ (fields->headers.size(), 1u);
    EXPECT_EQ (fields->headers[0].second, "text/plain");
    // The s suffix keeps the bytes after the zero; a plain literal would end there.
    EXPECT_EQ (fields->body, "\xff\0\xfe"s);
}

TEST (PageProtocol, StringLiteralsEscapeWhatJavascriptCannotHoldRaw)
{
    struct Case
    {
        std::string text;
        // Includes the surrounding quotes, since the function returns a complete literal.
        std::string literal;
    };

    // U+2028 and U+2029 count as line ends in older JavaScript and would break the literal. "</"
    // becomes "<\/" so that the text cannot close a script element. Other non-ASCII text stays as
    // it is, even beyond the 16-bit range.
    const std::vector<Case> cases {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash\\\\", "\"back\\\\slash\\\\\\\\\""},
        {"line\nfeed\rtab\t", "\"line\\nfeed\\rtab\\t\""},
        {"a\xe2\x80\xa8"
         "b\xe2\x80\xa9"
         "c",
         "\"a\\u2028b\\u2029c\""},
        {"ctl\x01\x1f\x7f", "\"ctl\\u0001\\u001f\\u007f\""},
        {"</script><b>", "\"<\\/script><b>\""},
        {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb5",
         "\"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb5\""},
        {"", "\"\""},
    };

    for (const auto& c : cases)
    {
        const auto text = juce::String::fromUTF8 (c.text.data(), static_cast<int> (c.text.size()));
        const auto literal = protocol::toJavascriptStringLiteral (text);
        EXPECT_EQ (literal.toStdString(), c.literal) << c.text;

        // These escapes are a subset of JSON's, so a JSON reader gives the text back exactly.
        EXPECT_EQ (juce::JSON::fromString (literal).toString(), text) << c.text;
    }
}

TEST (PageProtocol, EmitScriptCarriesEventAndJsonAsLiteralsAndIsGuarded)
{
    // The payload is encoded twice: first as JSON, then that JSON as a JavaScript string literal.
    // The quote, backslash and closing tag have to survive both steps.
    const auto json = protocol::toPayloadJson (juce::JSON::parse (R"({"text":"a \"q\" \\ </script>"})"));
    const auto script = protocol::makeEmitScript ("ev\"il", json);

    // The literals come from the function tested above, so this checks just their order and place
    // in the call.
    EXPECT_TRUE (script.contains ("emitByBackend(" + protocol::toJavascriptStringLiteral ("ev\"il") + "," +
                                  protocol::toJavascriptStringLiteral (json) + ")"));
    // A page without the bridge (not loaded yet, or foreign) must not throw.
    EXPECT_TRUE (script.contains ("if(j&&j.backend"));
    // An empty value still has to be valid JSON for the page to parse.
    EXPECT_EQ (protocol::toPayloadJson ({}), "null");
}

TEST (PageProtocol, PageStartScriptInstallsTheBridgeWithItsInitialisationData)
{
    // The second argument is JavaScript that goes into the script as written; it relies on a
    // variable called message.
    const auto script = protocol::makePageStartScript ({"getWaveformPeaks", "other"}, "sendIt(message)");

    for (const auto* part : {"window.__JUCE__", "addEventListener", "removeEventListener", "emitEvent", "emitByBackend",
                             "sendIt(message)", "JSON.stringify({ eventId: eventId, payload: object })"})
        EXPECT_TRUE (script.contains (part)) << part;

    const auto data = protocol::makeInitialisationData ({"getWaveformPeaks", "other"});
    // An exact comparison, so the order of the keys and the empty lists are fixed as well.
    EXPECT_EQ (
        juce::JSON::toString (data, true),
        R"({"__juce__platform": ["linux"], "__juce__functions": ["getWaveformPeaks", "other"], "__juce__sliders": [], "__juce__toggles": [], "__juce__comboBoxes": []})");
    // The same data must stand in the script word for word, which ties the two functions together.
    EXPECT_TRUE (script.contains (juce::JSON::toString (data, true)));
}

TEST (PageProtocol, PageMessagesNeedAnObjectWithATextEventId)
{
    const auto good = protocol::parsePageMessage (R"({"eventId":"setVolume","payload":{"volume":0.5}})");
    ASSERT_TRUE (good.has_value());
    EXPECT_EQ (good->eventId, "setVolume");
    EXPECT_EQ (static_cast<double> (good->payload.getProperty ("volume", {})), 0.5);

    const auto withoutPayload = protocol::parsePageMessage (R"({"eventId":"stopPlayback"})");
    ASSERT_TRUE (withoutPayload.has_value());
    // A message without a payload is valid, so handlers have to accept a void value.
    EXPECT_TRUE (withoutPayload->payload.isVoid());

    // An array or a bare string is valid JSON but not an object, and the event id must be text and
    // not empty.
    for (const auto* bad :
         {"", "not json", "[1,2]", "\"text\"", R"({"payload":1})", R"({"eventId":5})", R"({"eventId":""})"})
        EXPECT_FALSE (protocol::parsePageMessage (bad).has_value()) << bad;

    // JUCE's parser recurses per level: a deep enough nesting would overflow the stack.
    const auto nested = [] (int depth, const char* inner)
    {
        return R"({"eventId":"deep","payload":)" + juce::String::repeatedString ("[", depth) + inner +
               juce::String::repeatedString ("]", depth) + "}";
    };
    // The outer object counts as one level, so maximum - 1 arrays reach the limit exactly, and one
    // more array, as in the next check, exceeds it.
    EXPECT_TRUE (protocol::parsePageMessage (nested (protocol::maxPageMessageDepth - 1, R"("[{")")).has_value())
        << "brackets inside strings do not count";
    EXPECT_FALSE (protocol::parsePageMessage (nested (protocol::maxPageMessageDepth, "1")).has_value());
    // The depth has to be measured before the text reaches the parser; otherwise this would end
    // the test program instead of failing a check.
    EXPECT_FALSE (protocol::parsePageMessage (nested (1000000, "1")).has_value());

    // JUCE also reads single-quoted strings: a double quote inside one opens no string, so the
    // brackets after it still count.
    const auto hidden = R"({"eventId":"deep","note":'"',"payload":)" + juce::String::repeatedString ("[", 1000000) +
                        juce::String::repeatedString ("]", 1000000) + "}";
    // A scan that knew only double quotes would take the rest of the text for a string and count
    // no brackets.
    EXPECT_FALSE (protocol::parsePageMessage (hidden).has_value());
}

TEST (PageProtocol, OnlyAddressesUnderTheRootCountAsOurs)
{
    struct Case
    {
        const char* url;
        bool under;
        // Null where the address is not ours; the path is then not checked.
        const char* path;
    };

    // The scheme may be in capitals, and a missing final slash still gives "/". The query and
    // fragment are cut off, but %2F stays encoded, so it cannot be confused with a real separator.
    // Hosts that merely begin with the right name show that comparing prefixes is not enough.
    const std::vector<Case> cases {
        {"juce://juce.backend/", true, "/"},
        {"juce://juce.backend", true, "/"},
        {"JUCE://juce.backend/index.html", true, "/index.html"},
        {"juce://juce.backend/api/covers/%2Fa%2Bb.png?v=2#top", true, "/api/covers/%2Fa%2Bb.png"},
        {"juce://juce.backend.evil.com/", false, nullptr},
        {"juce://juce.backendx/", false, nullptr},
        {"juce://other/", false, nullptr},
        {"https://juce.backend/", false, nullptr},
        {"about:blank", false, nullptr},
        {"", false, nullptr},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (protocol::isUnderResourceProviderRoot (c.url), c.under) << c.url;
        if (c.path != nullptr)
            EXPECT_EQ (protocol::providerPathForUrl (c.url), juce::String (c.path)) << c.url;
    }
}

TEST (PageProtocol, ResponsesCarryTheMimeTypeAsAHeaderAndMissingIs404)
{
    // Returns an empty string when the header is absent, so a comparison with "" covers both an
    // absent and an empty header.
    const auto header = [] (const ResourceResponse& response, const juce::String& name)
    {
        for (const auto& [key, value] : response.headers)
            if (key == name)
                return value;
        return juce::String();
    };

    // A zero byte and 255 make the body binary, and the content length must count both. No origin
    // is given, so no access header is expected.
    const auto found =
        protocol::makeResourceResponse (Resource {{std::byte {0}, std::byte {255}}, "audio/ogg"}, std::nullopt);
    EXPECT_EQ (found.status, 200);
    EXPECT_EQ (header (found, "Content-Type"), "audio/ogg");
    EXPECT_EQ (header (found, "Content-Length"), "2");
    EXPECT_EQ (found.body.size(), 2u);
    EXPECT_EQ (header (found, "Access-Control-Allow-Origin"), "");

    // An empty resource without a type is still found: it gets 200 and a general binary type, and
    // the given origin is repeated in the access header.
    const auto untyped = protocol::makeResourceResponse (Resource {{}, {}}, juce::String ("juce://juce.backend"));
    EXPECT_EQ (untyped.status, 200);
    EXPECT_EQ (header (untyped, "Content-Type"), "application/octet-stream");
    EXPECT_EQ (header (untyped, "Access-Control-Allow-Origin"), "juce://juce.backend");

    // Only the absence of a resource gives 404.
    const auto missing = protocol::makeResourceResponse (std::nullopt, std::nullopt);
    EXPECT_EQ (missing.status, 404);
    EXPECT_TRUE (missing.body.empty());
}

} // namespace
