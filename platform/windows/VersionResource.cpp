/*
 * Reads an executable's version resource in steps, first its size, then the whole block, then the
 * fixed record within it, and answers "unknown" as soon as one fails.
 */
#include "platform/windows/VersionResource.h"

#include "platform/windows/Win32.h"

#include <vector>

namespace alc::platform
{

juce::String productVersionOf (const juce::File& executable)
{
    const auto path = executable.getFullPathName();
    if (path.isEmpty())
        return "unknown";

    const auto widePath = path.toWideCharPointer();
    DWORD ignored = 0;
    const auto size = ::GetFileVersionInfoSizeW (widePath, &ignored);
    if (size == 0)
        return "unknown";

    // The fixed record found below points into this block, so the block must live until the
    // numbers are read.
    std::vector<char> block (size);
    if (! ::GetFileVersionInfoW (widePath, 0, size, block.data()))
        return "unknown";

    // The root block ("\") holds the fixed record with the numeric versions.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (! ::VerQueryValueW (block.data(), L"\\", reinterpret_cast<void**> (&fixed), &length) || fixed == nullptr ||
        length < sizeof (VS_FIXEDFILEINFO))
        return "unknown";

    // The high word is the major number and the low word the minor: 0x000B0002 gives "11.2".
    const auto major = HIWORD (fixed->dwProductVersionMS);
    const auto minor = LOWORD (fixed->dwProductVersionMS);
    if (major == 0)
        return "unknown";

    return juce::String (major) + "." + juce::String (minor);
}

} // namespace alc::platform
