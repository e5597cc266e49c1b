/*
 * Drives a real browser component with shell scripts that play the helper. A test builds frames
 * with Writer, turns them into a printf command and lets the script write them to descriptor 3,
 * where the component decodes them. The outcome is read from the event listener, the log, or a
 * file into which the script copies the component's answer. The helper path is process-wide state,
 * so a ScopedHelper has to exist before the browser is created.
 */
#include "tests/TestUtilities.h"

#include "webview/WebBrowserComponent.h"
#include "webview/linux/ChannelFrames.h"
#include "webview/linux/HelperBrowser.h"

#include "tests/webview/HelperScripts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

// The plug-in's end of the channel against a scripted helper that writes raw frames: whatever
// the helper sends, the plug-in checks before it believes it.

namespace
{
using testing_utilities::loggedText;
using testing_utilities::pumpUntil;

using web::WebBrowserComponent;
using web::channel::FrameType;
using web::channel::Writer;

// Declared ahead of the browser in each test, so it is destroyed after it and the path stays set
// for the browser's whole life.
struct ScopedHelper
{
    explicit ScopedHelper (const juce::File& helper) { web::setHelperExecutableForTesting (helper); }
    ~ScopedHelper() { web::setHelperExecutableForTesting ({}); }
};

/** A shell command that writes these bytes to the channel, whatever they are. */
juce::String writeToChannel (const std::string& bytes)
{
    std::string format;
    for (const auto byte : bytes)
    {
        // The shifts need an unsigned value: a plain char may be negative for bytes from 0x80 up.
        const auto value = static_cast<unsigned char> (byte);
        // Three octal digits per byte, so 0xff becomes \377 and 0xc0 becomes \300. Since quotes,
        // percent signs and zero bytes are escaped as well, neither the shell nor printf can
        // interpret any of them.
        format += {'\\', static_cast<char> ('0' + (value >> 6)), static_cast<char> ('0' + ((value >> 3) & 7)),
                   static_cast<char> ('0' + (value & 7))};
    }
    return "printf '" + format + "' >&3";
}

std::string frame (FrameType type, const Writer& body)
{
    return web::channel::encodeFrame (type, body.data());
}

// The body is two strings in this order, the message and then the address of the page that sent
// it.
std::string pageMessage (const std::string& json, const std::string& pageUrl = "juce://juce.backend/")
{
    return frame (FrameType::pageMessage, Writer().string (json).string (pageUrl));
}

/** Waits for the plug-in's quit (or end of channel), so the helper lives as long as the test. */
const char* const untilQuit = "exec head -c 1 <&3 >/dev/null";

TEST (HelperChannel, MalformedFramesAreDroppedWithAWarningAndTheChannelGoesOn)
{
    // In turn: an overlong sequence, a surrogate, bytes that UTF-8 does not use, a sequence cut
    // short, another invalid lead byte, a lone continuation byte, and a ready frame whose number
    // has four bytes instead of eight.
    const std::string malformed[] = {
        pageMessage ("{\"eventId\":\"ping\",\"payload\":\"\xc0\xaf\"}"),
        pageMessage ("{\"eventId\":\"ping\",\"payload\":1}", "juce://juce.backend/\xed\xa0\x80"),
        frame (FrameType::resourceRequest, Writer().u32 (1).string ("juce://juce.backend/\xff\xfe")),
        frame (FrameType::pageLoadEvent, Writer().u32 (1).string ("juce://juce.backend/\xe6\x97")),
        frame (FrameType::failure, Writer().string ("crash\xf8")),
        frame (FrameType::navigationRefused, Writer().string ("http://\x80")),
        frame (FrameType::ready, Writer().u32 (5)),
    };

    std::string bytes;
    for (const auto& each : malformed)
        bytes += each;
    // The valid message goes last. Frames are handled in order, so once it arrives the malformed
    // ones have already been judged and the warnings can be counted without another wait.
    bytes += pageMessage ("{\"eventId\":\"ping\",\"payload\":\"caf\xc3\xa9\"}");

    // Declared before the browser because the listener holds a reference to it.
    juce::StringArray payloads;
    ScopedHelper helper (scriptHelper ("malformed", writeToChannel (bytes) + "\n" + untilQuit));
    WebBrowserComponent browser (WebBrowserComponent::Options().withNativeIntegrationEnabled().withEventListener (
        "ping", [&] (const juce::var& payload) { payloads.add (payload.toString()); }));

    ASSERT_TRUE (pumpUntil ([&] { return ! payloads.isEmpty(); }));
    EXPECT_EQ (payloads, juce::StringArray (juce::String::fromUTF8 ("caf\xc3\xa9")))
        << "only the well-formed message arrives";

    int warnings = 0;
    for (const auto& line : juce::StringArray::fromLines (loggedText()))
        if (line.contains ("[WEBVIEW] WARNING: dropped a malformed frame from the browser helper"))
            ++warnings;
    // One warning per malformed frame: fewer would mean that one was accepted or dropped in
    // silence.
    EXPECT_EQ (warnings, static_cast<int> (std::size (malformed)));
}

TEST (HelperChannel, AResourceTooLargeForTheChannelIsAnsweredAsMissing)
{
    const auto answer = testing_utilities::freshFolder ("large-resource").getChildFile ("answer");
    const auto request = frame (FrameType::resourceRequest, Writer().u32 (42).string ("juce://juce.backend/huge.ogg"));
    // Length, type, request id, status: enough to tell the answer.
    ScopedHelper helper (scriptHelper ("large", writeToChannel (request) + "\nhead -c 13 <&3 > '" +
                                                    answer.getFullPathName() + "'\n" + untilQuit));

    WebBrowserComponent browser (WebBrowserComponent::Options().withResourceProvider (
        [] (const juce::String& path) -> std::optional<WebBrowserComponent::Resource>
        {
            if (path != "/huge.ogg")
                return std::nullopt;
            // The body alone fills the largest frame, so the type, request id and status in front
            // of it push the answer over the limit.
            return WebBrowserComponent::Resource {std::vector<std::byte> (web::channel::maxFrameBytes), "audio/ogg"};
        }));

    // The shell creates the file before head fills it, so the test waits for the size and not for
    // existence: 4 + 1 + 4 + 4 = 13 bytes.
    ASSERT_TRUE (pumpUntil ([&] { return answer.getSize() == 13; }, 20000));
    const auto bytes = testing_utilities::readBytes (answer);
    // Skips the four length bytes and the type byte.
    web::channel::Reader reader (std::string_view (bytes).substr (5));
    std::uint32_t requestId = 0, status = 0;
    ASSERT_TRUE (reader.u32 (requestId) && reader.u32 (status));
    EXPECT_EQ (static_cast<FrameType> (bytes[4]), FrameType::resourceResponse);
    // The answer must carry the id of its request, even when the resource is replaced by a 404.
    EXPECT_EQ (requestId, 42u);
    EXPECT_EQ (status, 404u);
    EXPECT_TRUE (pumpUntil (
        [] { return loggedText().contains ("[WEBVIEW] WARNING: juce://juce.backend/huge.ogg is 536870912 bytes"); }));
}

TEST (HelperChannel, ABigAnswerReachesTheHelperWhileTheMessageThreadIsBusy)
{
    const auto received = testing_utilities::freshFolder ("big-answer").getChildFile ("received");
    const auto request =
        frame (FrameType::resourceRequest, Writer().u32 (7).string ("juce://juce.backend/api/big.json"));
    // cat copies whatever the component sends, so stray bytes around the frame would show up in
    // the file.
    ScopedHelper helper (
        scriptHelper ("big", writeToChannel (request) + "\nexec cat <&3 > '" + received.getFullPathName() + "'"));

    // As big as a library of 1,000 packs, with a pattern that shows a torn or shifted body.
    std::vector<std::byte> body (50 * 1024 * 1024);
    // 251 does not divide the usual block sizes, so misplaced blocks show: a shift by 4096 bytes
    // changes each value by 80 modulo 251.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<std::byte> (i % 251);

    std::atomic<bool> asked {false};
    WebBrowserComponent browser (WebBrowserComponent::Options().withResourceProvider (
        [&] (const juce::String& path) -> std::optional<WebBrowserComponent::Resource>
        {
            asked = path == "/api/big.json";
            return WebBrowserComponent::Resource {body, "application/json"};
        }));
    // The request has to be handled before pumping stops, because from here on the test dispatches
    // no messages.
    ASSERT_TRUE (pumpUntil ([&] { return asked.load(); }, 20000));

    // The message thread is held from now on, as a host's busy interface would hold it: the
    // answer must be written by another thread.
    const auto frameLength = [&]() -> juce::int64
    {
        const auto start = testing_utilities::readBytes (received).substr (0, 4);
        // Until the length prefix is complete, only its own four bytes can be expected.
        if (start.size() < 4)
            return 4;
        std::uint32_t length = 0;
        // The length is little-endian, so it is built from the last byte down: 2c 01 00 00 gives
        // 300, and the whole frame is 304 bytes.
        for (int i = 3; i >= 0; --i)
            length = (length << 8) | static_cast<unsigned char> (start[static_cast<size_t> (i)]);
        return 4 + static_cast<juce::int64> (length);
    };
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    // The body size is the lower bound that keeps the loop waiting while the prefix is missing and
    // frameLength() is just 4. Sleeping, unlike pumpUntil, leaves the message thread blocked.
    while (received.getSize() < std::max<juce::int64> (frameLength(), static_cast<juce::int64> (body.size())) &&
           juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (20);

    const auto bytes = testing_utilities::readBytes (received);
    // Checked before the exact length, so that a timeout is not reported as a framing error.
    ASSERT_GE (bytes.size(), body.size()) << "the answer waited for the message thread";
    ASSERT_EQ (static_cast<juce::int64> (bytes.size()), frameLength()) << "one whole frame, nothing before or after it";
    web::channel::Reader reader (std::string_view (bytes).substr (web::channel::headerBytes));
    std::uint32_t requestId = 0, status = 0;
    ASSERT_TRUE (reader.u32 (requestId) && reader.u32 (status));
    EXPECT_EQ (static_cast<FrameType> (bytes[4]), FrameType::resourceResponse);
    EXPECT_EQ (requestId, 7u);
    EXPECT_EQ (status, 200u);
    // Compared from the end of the file, because the headers between status and body have no fixed
    // length here.
    EXPECT_TRUE (std::equal (body.begin(), body.end(), bytes.end() - static_cast<std::ptrdiff_t> (body.size()),
                             [] (std::byte a, char b) { return a == static_cast<std::byte> (b); }));
}

} // namespace
