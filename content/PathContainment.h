#pragma once

#include <optional>
#include <string>

namespace alc
{

/** The real path of an existing regular file (symbolic links, "." and ".." resolved) when
    that real path lies below the real path of root; nothing otherwise. Both paths are UTF-8
    and must be absolute. Files are read through the returned path, so a link swapped after
    the check cannot lead the read elsewhere.
*/
std::optional<std::string> realFileInside (const std::string& root, const std::string& path);

} // namespace alc
