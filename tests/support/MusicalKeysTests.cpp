/*
 * Checks how key names are read and how many semitones lead from one key to another. Both tests
 * run a table of cases through one function each, and each failure prints its key text. A key is a
 * pitch class counted from C as 0, paired with a flag that is true for minor. Text that names no
 * key gives an empty optional instead of a guess.
 */
#include "support/MusicalKeys.h"

#include <gtest/gtest.h>

TEST (MusicalKeys, ReadsEverySpellingOfAKeyAndNothingElse)
{
    struct Case
    {
        const char* text;
        std::optional<alc::MusicalKey> key;
    };
    // Accidentals wrap round the octave: Cb is 0 - 1, read as 11, and Bs is 11 + 1, read as 0.
    const std::vector<Case> cases {
        {"C", alc::MusicalKey {0, false}},
        {"Am", alc::MusicalKey {9, true}},
        {"Gsm", alc::MusicalKey {8, true}},
        {"G#m", alc::MusicalKey {8, true}},
        {"G\xe2\x99\xafm", alc::MusicalKey {8, true}},
        {"A\xe2\x99\xadm", alc::MusicalKey {8, true}},
        {"Abm", alc::MusicalKey {8, true}},
        {"Bb", alc::MusicalKey {10, false}},
        {"bbm", alc::MusicalKey {10, true}},
        {"Cb", alc::MusicalKey {11, false}},
        {"Bs", alc::MusicalKey {0, false}},
        {"fm", alc::MusicalKey {5, true}},
        {"", std::nullopt},
        {"H", std::nullopt},
        {"Am7", std::nullopt},
        {"C##", std::nullopt},
        {"minor", std::nullopt},
        {"A\xe2\x99", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ (alc::readMusicalKey (c.text), c.key) << c.text;
}

TEST (MusicalKeys, MovesTheShortestWayAndKnowsRelativeKeys)
{
    struct Case
    {
        const char* from;
        const char* to;
        std::optional<int> semitones;
    };
    // Results run from -6 to 5: C to G is 7 up, so it becomes 7 - 12 = -5, and the tie at 6
    // becomes -6.
    const std::vector<Case> cases {
        {"Am", "Am", 0},         {"Am", "C", 0}, // relative major
        {"C", "Am", 0},                          // relative minor
        {"Am", "Cm", 3},                         // the same mode, up a minor third
        {"Am", "Eb", 3},                         // as the relative major C goes to E♭
        {"Fm", "Gsm", 3},        {"Gsm", "Fm", -3}, {"C", "B", -1},   {"C", "F", 5},
        {"C", "Fs", -6}, // a tritone goes down
        {"C", "G", -5},          {"Em", "G", 0},    {"Em", "Dm", -2}, {"Am", "drums", std::nullopt},
        {"", "C", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ (alc::transpositionBetween (c.from, c.to), c.semitones) << c.from << " -> " << c.to;
}
