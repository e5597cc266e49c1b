#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace alc
{

/** Windows names are UTF-16 and may hold unpaired surrogates, which no UTF-8 text can carry. The
    library keeps a name as bytes everywhere, so a Windows name becomes the bytes of its code
    points in UTF-8's form, an unpaired surrogate written as the three bytes UTF-8's pattern would
    give it (the form known as WTF-8). A well-formed name gives plain UTF-8; an unpaired surrogate
    gives bytes that are not UTF-8, which the path text escapes like any other such byte, so the
    name survives the JSON and the page and opens again.
*/
std::string bytesFromWideName (std::u16string_view name);

/** The UTF-16 name the bytes stand for; nothing when they are not UTF-8 with unpaired surrogates
    only (a surrogate pair written as two three-byte sequences is refused too, since the four-byte
    form already stands for that name), or hold a NUL.
*/
std::optional<std::u16string> wideNameFromBytes (std::string_view bytes);

} // namespace alc
