#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <string_view>

namespace alc::platform
{

/** The wide path that a path's bytes (UTF-8, unpaired surrogates as WTF-8) stand for, for the
    system's wide calls; nothing when the bytes stand for no Windows name, or when the path is not
    absolute (a drive's "X:\" or a network share's "\\server\share"): a relative path would depend
    on the host's current folder.
*/
std::optional<std::wstring> absoluteWidePath (std::string_view pathBytes);

/** The wide path the bytes stand for, absolute or relative to the current folder; nothing when
    they stand for no Windows name.
*/
std::optional<std::wstring> widePath (std::string_view pathBytes);

/** The bytes the library keeps for a wide name. */
std::string pathBytesFromWide (std::wstring_view name);

/** The text of a wide path, for juce::File; an unpaired surrogate cannot be carried and becomes
    U+FFFD.
*/
juce::String textFromWide (std::wstring_view path);

/** Nanoseconds since 1970 for a FILETIME's count of 100 ns steps since 1601. */
std::int64_t nanosecondsSinceEpoch (std::uint64_t fileTime);

} // namespace alc::platform
