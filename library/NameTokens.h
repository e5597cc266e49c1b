#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace alc
{

/** The pieces of a pack folder, element or render name between underscores; empty pieces are
    dropped, so leading, trailing and repeated underscores never make empty tokens.
*/
std::vector<std::string> splitNameTokens (std::string_view text);

/** True when the text is non-empty and made of ASCII digits only. */
bool isAllDigits (std::string_view token);

/** True for exactly the 29 key names the packs use (case matters): A..G, their minors with a
    trailing m, the flats Ab Bb Db Eb Gb (major and minor) and the sharp minors Asm Csm Dsm Fsm Gsm.
*/
bool isMusicalKey (std::string_view token);

/** The tempo an all-digit token stands for. Leading zeros are allowed; a token that is not all
    digits, or whose value does not fit a 32-bit signed integer, is no tempo.
*/
std::optional<std::int32_t> tempoValue (std::string_view token);

} // namespace alc
