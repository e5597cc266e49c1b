#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace alc
{

/** File names are bytes, but JSON and the page need UTF-8 (packs unzipped from Windows archives
    often hold Latin-1 names such as "Caf\xe9"). A path's text keeps every well-formed UTF-8
    sequence as it is and turns every other byte b into the private-use character U+10FF00 + b.
    The bytes of a name that really holds a character of that block are escaped the same way,
    so every byte string has exactly one text and the text gives the same bytes back.
*/
std::string pathText (std::string_view bytes);

/** The bytes a path text stands for; nothing when the text is not well-formed UTF-8. */
std::optional<std::string> pathBytes (std::string_view text);

} // namespace alc
