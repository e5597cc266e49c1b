/*
 * Cuts names into tokens at underscores and tells whether a token is a number, a musical key or a
 * tempo. The functions keep no state; the tokens are owned copies, while the tests only look at
 * views.
 */
#include "library/NameTokens.h"

#include <algorithm>
#include <array>
#include <limits>

namespace alc
{

std::vector<std::string> splitNameTokens (std::string_view text)
{
    std::vector<std::string> tokens;
    tokens.reserve (static_cast<std::size_t> (std::count (text.begin(), text.end(), '_')) + 1);
    std::size_t start = 0;

    // start may equal the size, as after a trailing underscore; that pass adds nothing and ends
    // the loop. "A__120" gives "A", skips the empty piece at 2, takes "120" from 3, then stops at
    // 7.
    while (start <= text.size())
    {
        auto end = text.find ('_', start);
        if (end == std::string_view::npos)
            end = text.size();

        if (end > start)
            tokens.emplace_back (text.substr (start, end - start));

        start = end + 1;
    }

    return tokens;
}

bool isAllDigits (std::string_view token)
{
    if (token.empty())
        return false;

    for (auto c : token)
        if (c < '0' || c > '9')
            return false;

    return true;
}

bool isMusicalKey (std::string_view token)
{
    // The size must match the list: spare slots would be empty views, and an empty token would
    // then count as a key.
    static constexpr std::array<std::string_view, 29> keyNames {
        "A",   "B",   "C",   "D",   "E",   "F",  "G",  // major, natural
        "Am",  "Bm",  "Cm",  "Dm",  "Em",  "Fm", "Gm", // minor, natural
        "Ab",  "Bb",  "Db",  "Eb",  "Gb",              // major, flat
        "Abm", "Bbm", "Dbm", "Ebm", "Gbm",             // minor, flat
        "Asm", "Csm", "Dsm", "Fsm", "Gsm"              // minor, sharp
    };

    for (auto name : keyNames)
        if (token == name)
            return true;

    return false;
}

std::optional<std::int32_t> tempoValue (std::string_view token)
{
    // Also turns away an empty token, which would otherwise yield 0.
    if (! isAllDigits (token))
        return std::nullopt;

    // Accumulating in 64 bits and stopping as soon as the value passes the 32-bit limit means
    // no token, however long, can overflow.
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;

    for (auto c : token)
    {
        value = value * 10 + (c - '0');
        // Checked after each digit, so value never exceeds 2147483647 before the next
        // multiplication. "0120" gives 120; "2147483648" gives nothing.
        if (value > limit)
            return std::nullopt;
    }

    return static_cast<std::int32_t> (value);
}

} // namespace alc
