/*
 * Reads the spelling of a musical key into a tonic and a mode, and measures how far apart two keys
 * lie. readMusicalKey consumes the text from the front: one letter, at most one accidental, then
 * an optional m; anything left over makes it no key. transpositionBetween reads both texts that
 * way, reduces each key to its relative major and compares those.
 */
#include "support/MusicalKeys.h"

#include <string>

namespace alc
{

namespace
{
    constexpr int semitonesToRelativeMajor = 3;

    int naturalPitchClass (char letter)
    {
        switch (letter)
        {
            case 'c':
                return 0;
            case 'd':
                return 2;
            case 'e':
                return 4;
            case 'f':
                return 5;
            case 'g':
                return 7;
            case 'a':
                return 9;
            case 'b':
                return 11;
            default:
                return -1;
        }
    }

    /** The pitch class of the major key that shares the key's notes. */
    int relativeMajor (const MusicalKey& key)
    {
        // A minor is 9, and 9 + 3 = 12 wraps to 0, the same as C major.
        return (key.pitchClass + (key.minor ? semitonesToRelativeMajor : 0)) % 12;
    }
} // namespace

std::optional<MusicalKey> readMusicalKey (std::string_view text)
{
    if (text.empty())
        return std::nullopt;

    const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c; };
    const auto natural = naturalPitchClass (lower (text.front()));
    if (natural < 0)
        return std::nullopt;
    text.remove_prefix (1);

    int accidental = 0;
    // The first match ends the search, so a second accidental stays in the text and is refused
    // below. A b after the letter is a flat: "Bbm" starts from 11 and shifts by -1 to 10.
    for (const auto& [spelling, shift] : {std::pair<std::string_view, int> {"\xe2\x99\xaf", 1}, // ♯
                                          {"\xe2\x99\xad", -1},                                 // ♭
                                          {"#", 1},
                                          {"s", 1},
                                          {"S", 1},
                                          {"b", -1},
                                          {"B", -1}})
        if (text.substr (0, spelling.size()) == spelling)
        {
            accidental = shift;
            text.remove_prefix (spelling.size());
            break;
        }

    // Adding 12 keeps the remainder from going negative: Cb is (0 - 1 + 12) % 12 = 11.
    MusicalKey key {(natural + accidental + 12) % 12, false};
    if (text == "m" || text == "M")
        key.minor = true;
    else if (! text.empty())
        return std::nullopt;
    return key;
}

std::optional<int> transpositionBetween (std::string_view from, std::string_view to)
{
    const auto source = readMusicalKey (from);
    const auto target = readMusicalKey (to);
    if (! source || ! target)
        return std::nullopt;

    // Up by 0..11, then the shorter way round: -6..+5.
    const auto up = (relativeMajor (*target) - relativeMajor (*source) + 12) % 12;
    // From C to G up is 7, which becomes -5; from C to F it is 5 and stays.
    return up >= 6 ? up - 12 : up;
}

} // namespace alc
