#pragma once

#include <optional>
#include <string_view>

namespace alc
{

/** A musical key: its tonic's pitch class (0 for C up to 11 for B) and its mode. */
struct MusicalKey
{
    int pitchClass = 0;
    bool minor = false;

    bool operator== (const MusicalKey& other) const { return pitchClass == other.pitchClass && minor == other.minor; }
};

/** A key as the library's folder names spell it ("Gsm", "Ab", "Bbm": s for sharp, b for flat, m
    for minor), as producers type it ("G#m") or as musicians write it ("G♯m", "A♭"), case aside;
    nothing for any other text.
*/
std::optional<MusicalKey> readMusicalKey (std::string_view text);

/** The semitones that move a loop in key from into key to the shortest way, from -6 to +5 (a
    tritone goes down, where a stretch sounds more natural). A key and its relative (A minor and
    C major) share their notes, so between them nothing moves. Nothing when either is no key.
*/
std::optional<int> transpositionBetween (std::string_view from, std::string_view to);

} // namespace alc
