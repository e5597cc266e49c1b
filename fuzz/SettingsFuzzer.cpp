// Feeds arbitrary bytes to the settings file's reader, as a settings file anybody could have
// written. Whatever it accepts must survive a save: the text written for it is ASCII with CR LF
// line ends and reads back as the same values, so a save never turns good settings into a file
// the next start cannot read.

#include "support/UserPreferences.h"
#include "support/Utf8.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace
{
[[noreturn]] void fail (const char* what, std::string_view input)
{
    std::fprintf (stderr, "%s for input of %zu bytes\n", what, input.size());
    std::abort();
}

bool isWellFormed (const juce::String& text)
{
    return alc::isValidUtf8 (text.toStdString());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view input (reinterpret_cast<const char*> (data), size);
    const auto parsed = alc::parseUserPreferences (input);
    if (! parsed.has_value())
        return 0;

    for (const auto* text : {&parsed->sidebarSide, &parsed->theme, &parsed->language})
        if (! isWellFormed (*text))
            fail ("a value read from the file is not well-formed UTF-8", input);

    const auto written = alc::userPreferencesFileText (*parsed);
    for (std::size_t i = 0; i < written.size(); ++i)
    {
        const auto byte = static_cast<unsigned char> (written[i]);
        if (byte >= 0x80 || byte == 0)
            fail ("the written file is not ASCII", input);
        if (byte == '\n' && (i == 0 || written[i - 1] != '\r'))
            fail ("the written file has a bare line feed", input);
    }

    const auto reread = alc::parseUserPreferences (written);
    if (! reread.has_value())
        fail ("the written file does not read back", input);
    if (! (*reread == *parsed))
        fail ("the written file reads back as other values", input);

    return 0;
}
