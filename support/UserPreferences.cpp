#include "support/UserPreferences.h"

#include "support/JsonNesting.h"
#include "support/MusicalKeys.h"
#include "support/Utf8.h"

namespace alc
{

namespace
{
    // A settings file is one flat object; deeper nesting only costs the parser's stack, which
    // recurses once per level.
    constexpr int maxNesting = 16;

    /** JUCE's reader turns each \uXXXX into its own character, so a character beyond U+FFFF,
        which JSON (and JUCE's own writer) spells as a pair of surrogate escapes, would come back
        as two surrogates: join the pairs, and make a surrogate without its partner U+FFFD.
    */
    juce::String withSurrogatePairsJoined (const juce::String& text)
    {
        const auto isHigh = [] (juce::juce_wchar c) { return c >= 0xD800 && c <= 0xDBFF; };
        const auto isLow = [] (juce::juce_wchar c) { return c >= 0xDC00 && c <= 0xDFFF; };

        juce::String joined;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            auto c = p.getAndAdvance();
            if (isHigh (c) && isLow (*p))
                c = 0x10000 + ((c - 0xD800) << 10) + (p.getAndAdvance() - 0xDC00);
            else if (isHigh (c) || isLow (c))
                c = 0xFFFD;
            joined += c;
        }
        return joined;
    }

    juce::String textOf (const juce::var& parsed, const char* key, const char* fallback)
    {
        return withSurrogatePairsJoined (parsed.getProperty (key, fallback).toString());
    }
} // namespace

juce::String previewKeyOrNone (const juce::String& text)
{
    return readMusicalKey (text.toStdString()).has_value() ? text : juce::String();
}

std::optional<UserPreferences> parseUserPreferences (std::string_view bytes)
{
    if (bytes.size() > maxSettingsFileBytes)
        return std::nullopt;

    // An editor may have saved the file with a byte-order mark.
    if (bytes.substr (0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix (3);

    // JUCE's text routines assume well-formed UTF-8, and a NUL would end the text early.
    if (! isValidUtf8 (bytes) || bytes.find ('\0') != std::string_view::npos || jsonNestsDeeperThan (bytes, maxNesting))
        return std::nullopt;

    const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size())));
    if (parsed.isVoid())
        return std::nullopt;

    UserPreferences preferences;
    preferences.onboardingCompleted = parsed.getProperty ("onboardingCompleted", false);
    preferences.sidebarSide = textOf (parsed, "sidebarSide", "right");
    preferences.theme = textOf (parsed, "theme", "dark");
    preferences.language = textOf (parsed, "language", "en");
    const auto keepPitch = parsed.getProperty ("keepPitch", false);
    preferences.keepPitch = keepPitch.isBool() && static_cast<bool> (keepPitch);
    preferences.previewKey = previewKeyOrNone (textOf (parsed, "previewKey", ""));
    return preferences;
}

juce::var userPreferencesToVar (const UserPreferences& preferences)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("onboardingCompleted", preferences.onboardingCompleted);
    object->setProperty ("sidebarSide", preferences.sidebarSide);
    object->setProperty ("theme", preferences.theme);
    object->setProperty ("language", preferences.language);
    object->setProperty ("keepPitch", preferences.keepPitch);
    object->setProperty ("previewKey", previewKeyOrNone (preferences.previewKey));
    return juce::var (object.release());
}

std::string userPreferencesFileText (const UserPreferences& preferences)
{
    // JUCE's writer escapes everything outside printable ASCII, so the file is ASCII.
    const auto json = juce::JSON::toString (userPreferencesToVar (preferences));
    return json.replace ("\r\n", "\n").replace ("\n", "\r\n").toStdString();
}

} // namespace alc
