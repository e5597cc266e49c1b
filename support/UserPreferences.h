#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace alc
{

/** The web page's per-user preferences as plain values, with the rules that read them from the
    settings file's bytes and write them back. The file is anybody's to edit, so reading is a
    pure function of the bytes that refuses what no settings file needs: text that is not
    UTF-8, more than a few nesting levels, more than maxSettingsFileBytes.
*/
struct UserPreferences
{
    bool onboardingCompleted = false;
    juce::String sidebarSide {"right"};
    juce::String theme {"dark"};
    juce::String language {"en"};
    /** Previews stretched to the host's tempo, keeping their pitch, instead of sped up with it. */
    bool keepPitch = false;
    /** The key that previews keeping their pitch are moved into, as a key is spelled; empty for
        none. Anything that reads as no key is none.
    */
    juce::String previewKey;

    bool operator== (const UserPreferences& other) const
    {
        return onboardingCompleted == other.onboardingCompleted && sidebarSide == other.sidebarSide &&
               theme == other.theme && language == other.language && keepPitch == other.keepPitch &&
               previewKey == other.previewKey;
    }
};

/** Larger settings files are not read at all: the real one is about a hundred bytes. */
constexpr std::size_t maxSettingsFileBytes = 64 * 1024;

/** The preferences a settings file's bytes hold, each missing or unreadable key at its default
    (a JSON value other than an object gives all the defaults); nothing when the bytes are not
    a JSON object or array, or break the limits above, so the caller keeps what it had.
*/
std::optional<UserPreferences> parseUserPreferences (std::string_view bytes);

/** The text when it spells a key, else none (empty). */
juce::String previewKeyOrNone (const juce::String& text);

/** The preferences as an object with their keys in file order. */
juce::var userPreferencesToVar (const UserPreferences& preferences);

/** The settings file's bytes: that object as JSON over several lines, ASCII with CR LF line ends. */
std::string userPreferencesFileText (const UserPreferences& preferences);

} // namespace alc
