/*
 * Makes folder trees for the library tests, either from a list of paths or as a generated library
 * of a chosen size. makeTree takes UTF-8 names through juce::File, while makeTreeOfBytes hands
 * over names that JUCE could not hold. writeBigLibrary lays out packs under names that follow from
 * their index. backdateTree belongs after the last change to a tree, since adding an entry renews
 * its folder's time. An entry that cannot be made is passed over without an error to the caller.
 */
#include "tests/library/LibraryFixture.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#if defined(_WIN32)
#include "platform/windows/Win32.h"
#include "support/WideNames.h"
#endif

namespace library_fixture
{

namespace
{
    juce::File childOf (const juce::File& root, const std::string& relativePath)
    {
        return root.getChildFile (juce::String::fromUTF8 (relativePath.data(), (int) relativePath.size()));
    }

    void writeEmptyFile (const juce::File& file)
    {
#if defined(_WIN32)
        // The C library's narrow names are in the ANSI code page there, not UTF-8.
        auto* handle = ::_wfopen (file.getFullPathName().toWideCharPointer(), L"wb");
#else
        auto* handle = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
#endif
        // Opening for writing has already created the file or emptied an old one, so there is
        // nothing to write.
        if (handle != nullptr)
            std::fclose (handle);
    }
} // namespace

#if defined(_WIN32)
// Windows names are wide: the bytes are the library's form of them (support/WideNames.h). Bytes
// that stand for no Windows name make no entry.
void makeTreeOfBytes (const std::string& rootBytes, const std::vector<std::pair<std::string, std::string>>& entries)
{
    // Converts one path unit by unit to the wide form, which keeps unpaired surrogates that a
    // conversion through UTF-8 text would lose.
    const auto wide = [] (const std::string& bytes)
    {
        const auto name = alc::wideNameFromBytes (bytes);
        return name ? std::optional<std::filesystem::path> (std::wstring (name->begin(), name->end())) : std::nullopt;
    };

    std::error_code ignored;
    if (const auto root = wide (rootBytes))
        std::filesystem::create_directories (*root, ignored);

    for (const auto& [relative, content] : entries)
    {
        const auto path = wide (rootBytes + "/" + relative);
        if (! path)
            continue;
        // A trailing slash asks for a folder. The relative path must not be empty, because back()
        // needs a character.
        if (relative.back() == '/')
        {
            std::filesystem::create_directories (*path, ignored);
            continue;
        }
        std::filesystem::create_directories (path->parent_path(), ignored);
        if (auto* handle = ::_wfopen (path->c_str(), L"wb"))
        {
            if (std::fwrite (content.data(), 1, content.size(), handle) != content.size())
                std::perror ("makeTreeOfBytes");
            std::fclose (handle);
        }
    }
}
#else
// Here the bytes go to the system calls unchanged. The parent of the root must already exist,
// because mkdir makes one level at a time.
void makeTreeOfBytes (const std::string& rootBytes, const std::vector<std::pair<std::string, std::string>>& entries)
{
    ::mkdir (rootBytes.c_str(), 0755);

    for (const auto& [relative, content] : entries)
    {
        const auto path = rootBytes + "/" + relative;
        // Starts after the slash that joins root and entry, and makes each folder on the way down.
        // For root /r and entry A/B/c.txt it makes /r/A and then /r/A/B. A folder that is already
        // there just makes mkdir fail, which is ignored.
        for (auto slash = path.find ('/', rootBytes.size() + 1); slash != std::string::npos;
             slash = path.find ('/', slash + 1))
            ::mkdir (path.substr (0, slash).c_str(), 0755);

        // The loop has already made this folder, since its trailing slash was the last one found.
        if (path.back() == '/')
            continue;

        // An existing file is emptied first, so writing an entry again leaves only the new
        // content.
        const auto descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (descriptor < 0)
            continue;
        if (::write (descriptor, content.data(), content.size()) != static_cast<ssize_t> (content.size()))
            std::perror ("makeTreeOfBytes");
        ::close (descriptor);
    }
}

#endif

void makeTree (const juce::File& root, const std::vector<std::string>& relativePaths)
{
    root.createDirectory();

    for (const auto& path : relativePaths)
    {
        const auto entry = childOf (root, path);

        // The test for an empty path comes first because back() needs a character.
        if (! path.empty() && path.back() == '/')
        {
            entry.createDirectory();
        }
        else
        {
            // Opening a file does not create its folders, so they are made first and the list may
            // come in any order.
            entry.getParentDirectory().createDirectory();
            writeEmptyFile (entry);
        }
    }
}

#if defined(_WIN32)
namespace
{
    /** std::filesystem's last_write_time goes through the C library's _wutime, which cannot open
        a folder; a handle opened for backup semantics can.
    */
    void setWriteTime (const std::wstring& path, const FILETIME& time)
    {
        // Only the right to write attributes is asked for, and sharing is wide open so that other
        // open handles do not get in the way. A link is opened itself and not its target.
        const auto handle =
            ::CreateFileW (path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return;
        ::SetFileTime (handle, nullptr, nullptr, &time);
        ::CloseHandle (handle);
    }
} // namespace

void backdateTree (const std::string& rootBytes, int secondsAgo)
{
    const auto root = alc::wideNameFromBytes (rootBytes);
    if (! root)
        return;
    const std::filesystem::path rootPath (std::wstring (root->begin(), root->end()));

    FILETIME now;
    ::GetSystemTimeAsFileTime (&now);
    // The two 32-bit halves are joined before subtracting so that a borrow can pass from the low
    // half to the high one. One second is 10,000,000 ticks.
    const auto ticks = ((static_cast<std::uint64_t> (now.dwHighDateTime) << 32) | now.dwLowDateTime) -
                       static_cast<std::uint64_t> (secondsAgo) * 10'000'000; // 100 ns ticks
    // Splits the result again; the first cast keeps just the low 32 bits.
    const FILETIME then {static_cast<DWORD> (ticks), static_cast<DWORD> (ticks >> 32)};

    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it (rootPath, error), end; ! error && it != end;
         it.increment (error))
        setWriteTime (it->path().wstring(), then);
    // The iterator visits what is below the root but not the root itself.
    setWriteTime (rootPath.wstring(), then);
}
#else
void backdateTree (const std::string& rootBytes, int secondsAgo)
{
    timespec times[2];
    ::clock_gettime (CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= secondsAgo;
    // utimensat takes the access time first and the modification time second; both get the same
    // value.
    times[1] = times[0];

    // Ageing an entry does not touch its folder's time, so the order does not matter.
    std::error_code error;
    // The walk reports through the error code instead of throwing, and ends at the first folder it
    // cannot read.
    for (std::filesystem::recursive_directory_iterator it (rootBytes, error), end; ! error && it != end;
         it.increment (error))
        ::utimensat (AT_FDCWD, it->path().c_str(), times, AT_SYMLINK_NOFOLLOW);

    ::utimensat (AT_FDCWD, rootBytes.c_str(), times, AT_SYMLINK_NOFOLLOW);
}
#endif

// Index 5 gives "Pack 0005_Fm_145_1_0": 5 % 4 picks the second key and 5 % 3 the third tempo. Four
// padded digits keep the order by name equal to the order by index up to 9999. The index must not
// be negative.
std::string bigPackId (int index)
{
    static constexpr std::array<const char*, 4> keys {"Am", "Fm", "C", "Gsm"};
    static constexpr std::array<int, 3> tempos {120, 133, 145};

    const auto number = juce::String (index).paddedLeft ('0', 4);
    return ("Pack " + number + "_" + keys[(std::size_t) index % keys.size()] + "_" +
            juce::String (tempos[(std::size_t) index % tempos.size()]) + "_1_0")
        .toStdString();
}

std::string bigElementName (int index)
{
    static constexpr std::array<const char*, 5> categories {"Drums", "Bass", "Synth", "FX", "Vox"};
    static constexpr std::array<const char*, 5> devices {"Drum_Rack", "Operator", "Wavetable", "Simpler", "Sampler"};

    // One slot picks both category and device, so they always pair up. Index 7 gives slot 2 and
    // the name "Synth_Loop 07_Am_120_Wavetable".
    const auto slot = (std::size_t) index % categories.size();
    return (juce::String (categories[slot]) + "_Loop " + juce::String (index).paddedLeft ('0', 2) + "_Am_120_" +
            devices[slot])
        .toStdString();
}

// Returns the number of folders and files made below the root, without the root. A pack has 8
// entries before its elements; each element adds its clip and one render per tempo, and a project
// folder adds 3 more.
std::size_t writeBigLibrary (const juce::File& root, int packCount, const PackShape& shape)
{
    std::size_t made = 0;
    root.createDirectory();

    // Counts the folder and hands it back, so that a file can be placed in it within the same
    // expression.
    const auto folder = [&made] (const juce::File& f)
    {
        f.createDirectory();
        ++made;
        return f;
    };
    const auto file = [&made] (const juce::File& f)
    {
        writeEmptyFile (f);
        ++made;
    };

    for (int p = 0; p < packCount; ++p)
    {
        const juce::String id (bigPackId (p));
        const auto pack = folder (root.getChildFile (id));

        file (pack.getChildFile ("_Author_Fixture_Audio.txt"));
        file (pack.getChildFile ("_Genre_Deep_House.txt"));
        file (pack.getChildFile ("_Checked_by_QA_Desk.txt"));
        file (folder (pack.getChildFile (id + "_Cover")).getChildFile ("cover.png"));

        const auto clips = folder (pack.getChildFile (id + "_alc"));
        const auto renders = folder (pack.getChildFile (id + "_Render"));

        for (int e = 0; e < shape.elements; ++e)
        {
            const juce::String name (bigElementName (e));

            // The first shape.projectFolders elements get a folder of their own; a number above
            // shape.elements simply means all of them.
            if (e < shape.projectFolders)
            {
                const auto project = folder (clips.getChildFile (name + " Project"));
                file (project.getChildFile (name + ".alc"));
                file (folder (project.getChildFile ("Samples")).getChildFile ("sample.wav"));
            }
            else
            {
                file (clips.getChildFile (name + ".alc"));
            }

            // Renders lie side by side in one folder, also for elements with a project folder, and
            // are told apart by the tempo at the end of the name.
            for (auto tempo : shape.renderTempos)
                file (renders.getChildFile (name + "_" + juce::String (tempo) + ".ogg"));
        }
    }

    return made;
}

// Many packs with little in each: two plain clips and one render per clip, which makes 8 + 2 * 2 =
// 12 entries a pack.
void writeManySmallPacks (const juce::File& root)
{
    PackShape shape;
    shape.elements = 2;
    shape.projectFolders = 0;
    shape.renderTempos = {120};
    writeBigLibrary (root, manySmallPackCount, shape);
}

} // namespace library_fixture
