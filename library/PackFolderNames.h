#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace alc
{

/** What a pack folder's name says: Name[_ignored..][_Key]_Tempo_Major_Minor. */
struct PackFolderInfo
{
    std::string id;
    std::string name;
    std::optional<std::string> key;
    std::int32_t bpm = 0;
    std::string version;
};

/** Why a pack folder name is or is not taken as a pack. */
enum class PackFolderVerdict
{
    accepted,
    fewerThanFourTokens,
    noTempo,
    tempoTooLarge,
    tempoZero
};

/** A pack folder name read, with the verdict that decides whether the scan takes it. */
struct PackFolderReading
{
    PackFolderInfo info;
    PackFolderVerdict verdict = PackFolderVerdict::fewerThanFourTokens;
};

/** Reads a pack folder name. A folder is a pack only when the result has a name and a tempo. */
PackFolderInfo parsePackFolderName (const std::string& folderName);

/** Reads a pack folder name and says why it would be skipped, for people checking their names. */
PackFolderReading readPackFolderName (const std::string& folderName);

/** A short phrase for a verdict, such as "fewer than 4 tokens". */
const char* describePackFolderVerdict (PackFolderVerdict verdict);

} // namespace alc
