/*
 * Splits a folder name into tokens and reads it from the end backwards: two version parts, a
 * tempo, then perhaps a key. A single reader returns both the fields and the verdict; the plain
 * parse drops the verdict.
 */
#include "library/PackFolderNames.h"

#include "library/NameTokens.h"

namespace alc
{

PackFolderReading readPackFolderName (const std::string& folderName)
{
    PackFolderReading reading;
    auto& info = reading.info;
    info.id = folderName;

    const auto tokens = splitNameTokens (folderName);
    if (tokens.size() < 4)
        return reading;

    const auto count = tokens.size();
    info.name = tokens.front();
    info.version = tokens[count - 2] + "." + tokens[count - 1];

    // Name_Am_120_1_2 has five tokens, so i is 2 and points at 120; stepping back once then tests
    // Am as the key.
    auto i = count - 3;
    // This verdict stands only if tempoValue gives nothing below: a token of digits it refuses
    // counts as too large.
    reading.verdict = isAllDigits (tokens[i]) ? PackFolderVerdict::tempoTooLarge : PackFolderVerdict::noTempo;

    if (auto tempo = tempoValue (tokens[i]))
    {
        info.bpm = *tempo;
        reading.verdict = info.bpm != 0 ? PackFolderVerdict::accepted : PackFolderVerdict::tempoZero;

        // With four tokens the one in front of the tempo is the name, which is never a key.
        if (count == 4)
            return reading;

        --i;
    }

    // Without a tempo, i has not moved, so the token in the tempo's place is itself tested as the
    // key.
    if (isMusicalKey (tokens[i]))
        info.key = tokens[i];

    return reading;
}

PackFolderInfo parsePackFolderName (const std::string& folderName)
{
    return readPackFolderName (folderName).info;
}

const char* describePackFolderVerdict (PackFolderVerdict verdict)
{
    switch (verdict)
    {
        case PackFolderVerdict::accepted:
            return "accepted";
        case PackFolderVerdict::fewerThanFourTokens:
            return "fewer than 4 tokens";
        case PackFolderVerdict::noTempo:
            return "no tempo";
        case PackFolderVerdict::tempoTooLarge:
            return "no tempo (tempo too large)";
        case PackFolderVerdict::tempoZero:
            return "tempo 0";
    }

    return "";
}

} // namespace alc
