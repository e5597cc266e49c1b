#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>

namespace alc::platform
{

/** What identifies one version of a file's contents without reading them: which file it is and
    when its contents or its metadata last changed. A file written, replaced, truncated or touched
    gets another stamp, so work derived from a file can be kept under its stamp and is never
    taken for the work of the file's next version.
*/
struct FileStamp
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    // Changes with every write and cannot be set back by a program, unlike the modification time.
    std::int64_t changedNs = 0;

    bool operator== (const FileStamp& other) const noexcept
    {
        return device == other.device && inode == other.inode && size == other.size && modifiedNs == other.modifiedNs &&
               changedNs == other.changedNs;
    }
    bool operator!= (const FileStamp& other) const noexcept { return ! (*this == other); }
};

/** The stamp of the regular file at pathBytes (a path's raw bytes, links followed), or nothing
    when it is not an absolute path to a regular file.
*/
std::optional<FileStamp> fileStamp (const std::string& pathBytes);

/** Sets when a file or a folder was last modified; false when it cannot. JUCE's own setter
    cannot open a folder on Windows.
*/
bool setModificationTime (const juce::File& fileOrFolder, juce::Time time);

} // namespace alc::platform
