#pragma once

#include <cerrno>
#include <string_view>
#include <unistd.h>

namespace alc::platform
{

/** Writes every byte to fd, going on after short writes and interrupted calls; false when the
    system refuses a write (a full disk, a size limit).
*/
inline bool writeAll (int fd, std::string_view bytes)
{
    while (! bytes.empty())
    {
        const auto written = ::write (fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix (static_cast<std::size_t> (written));
    }
    return true;
}

} // namespace alc::platform
