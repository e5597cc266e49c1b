/*
 * Turns raw path bytes into drag text with dragItemForPath and checks them two ways: GLib decodes
 * the URI back to the same bytes, and fixed strings pin the exact spelling. Decoding alone would
 * also accept lower-case hex or needless escapes.
 */
#include "platform/NativeDrag.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <optional>

namespace
{
/** The path a GTK host reads from a dropped file URI, with GLib's own decoder. */
std::optional<std::string> pathGtkHostsRead (const juce::String& uri)
{
    GError* error = nullptr;
    gchar* path = g_filename_from_uri (uri.toRawUTF8(), nullptr, &error);
    if (path == nullptr)
    {
        ADD_FAILURE() << "GLib refuses " << uri << ": " << error->message;
        g_error_free (error);
        return std::nullopt;
    }
    // The bytes are copied first because the caller owns GLib's buffer and must release it with
    // g_free.
    std::string bytes (path);
    g_free (path);
    return bytes;
}
} // namespace

TEST (NativeDrag, EveryPathComesBackByteForByteThroughGlib)
{
    const std::string paths[] = {
        "/tmp/Lumbra/Library/Night Pack/Bass_Round Sub_Fm_124_Analog.alc",
        "/music/Pack #1/Kick#2.alc",
        "/music/100% Pack/50%20off.alc",
        "/music/A+B/C+D.alc",
        "/music/What?/Is this?.alc",
        "/music/Pack/sp\xc3\xa9"
        "cial \xe2\x99\xab \xf0\x9f\x8e\xb9.alc", // UTF-8: é, a note, a keyboard
        "/music/Caf\xe9/Caf\xe9.alc",             // Latin-1, not UTF-8
        "/music/;,=&$'()*!@[]{}`\"<>\\^|/x.alc",
        "/music/tab\tnew\nline\x01\x7f\xff.alc",
        "/",
    };

    for (const auto& path : paths)
    {
        const auto uri = alc::platform::dragItemForPath (path);
        EXPECT_EQ (pathGtkHostsRead (uri), path) << uri;
    }
}

TEST (NativeDrag, SlashesStayAndEveryOtherReservedByteIsUpperCaseHex)
{
    EXPECT_EQ (alc::platform::dragItemForPath ("/tmp/Bass_Round Sub_Fm_124_Analog.alc"),
               "file:///tmp/Bass_Round%20Sub_Fm_124_Analog.alc");
    // Escaping goes byte by byte: the lone E9 is not valid UTF-8, yet it becomes %E9 and is not
    // replaced or dropped.
    EXPECT_EQ (alc::platform::dragItemForPath ("/a-b.c_d~e/#%?+\xe9"), "file:///a-b.c_d~e/%23%25%3F%2B%E9");
}
