// Reading, stamping, listing and replacing files by their wide names.

#include "library/FolderListing.h"
#include "platform/AtomicFile.h"
#include "platform/ExternalUrl.h"
#include "platform/FileStamp.h"
#include "platform/RegularFile.h"
#include "platform/windows/ScopedHandle.h"
#include "tests/TestUtilities.h"
#include "tests/platform/windows/WideFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace wide_files;

namespace
{
// "Café", "日本", a note (a surrogate pair) and an unpaired high surrogate.
const std::wstring cafe = L"Caf\u00e9";
const std::wstring japanese = L"\u65e5\u672c";
const std::wstring note = L"\U0001F3B5 loop";
const std::wstring unpaired = std::wstring (L"half ") + wchar_t (0xd83c);

std::string contentsOf (const std::string& pathBytes)
{
    const auto bytes = alc::platform::readRegularFile (pathBytes, 1 << 20);
    return bytes.has_value() ? std::string (reinterpret_cast<const char*> (bytes->data()), bytes->size()) : "<none>";
}
} // namespace

TEST (WindowsFolderListing, NonAsciiNamesAreListedAsTheirBytesInByteOrderAndOpenAgain)
{
    const auto folder = testing_utilities::freshFolder ("wide-listing");
    const auto base = widePath (folder) + L"\\";
    makeFile (base + cafe + L".alc", "cafe");
    makeFile (base + note + L".ogg", "note");
    makeFolder (base + japanese);
    makeFolder (base + L".hidden");

    const alc::FolderListing listing (folder.getFullPathName().toStdString());
    ASSERT_EQ (listing.status(), alc::FolderListing::Status::listed);

    std::vector<std::pair<std::string, bool>> seen;
    for (const auto& entry : listing.entries())
        seen.emplace_back (std::string (entry.name), entry.isFolder);

    const std::vector<std::pair<std::string, bool>> expected = {
        {".hidden", true},
        {"Caf\xc3\xa9.alc", false},
        {"\xe6\x97\xa5\xe6\x9c\xac", true},
        {"\xf0\x9f\x8e\xb5 loop.ogg", false},
    };
    EXPECT_EQ (seen, expected);

    // A listed name opens the file it came from.
    const auto path = folder.getFullPathName().toStdString();
    EXPECT_EQ (contentsOf (alc::childPath (path, "Caf\xc3\xa9.alc")), "cafe");
    EXPECT_EQ (contentsOf (alc::childPath (path, "\xf0\x9f\x8e\xb5 loop.ogg")), "note");
}

TEST (WindowsFolderListing, ANameWithAnUnpairedSurrogateIsListedAndOpensAgain)
{
    const auto folder = testing_utilities::freshFolder ("unpaired-listing");
    const auto name = widePath (folder) + L"\\" + unpaired + L".wav";
    alc::platform::ScopedHandle file (
        ::CreateFileW (name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (! file.isValid())
        GTEST_SKIP() << "this file system cannot hold the name (Wine keeps names as UTF-8 on Linux; NTFS can)";
    file.reset();

    const alc::FolderListing listing (folder.getFullPathName().toStdString());
    ASSERT_EQ (listing.entries().size(), 1u);
    EXPECT_EQ (listing.entries()[0].name, "half \xed\xa0\xbc.wav");
    EXPECT_NE (alc::platform::RegularFileInputStream::open (
                   alc::childPath (folder.getFullPathName().toStdString(), listing.entries()[0].name)),
               nullptr);
}

TEST (WindowsFolderListing, AFolderThatCannotBeListedSaysWhy)
{
    const auto folder = testing_utilities::freshFolder ("listing-status");
    ASSERT_TRUE (folder.getChildFile ("file.txt").replaceWithText ("x"));
    const auto path = folder.getFullPathName().toStdString();

    EXPECT_EQ (alc::FolderListing (path + "\\missing").status(), alc::FolderListing::Status::missing);
    EXPECT_EQ (alc::FolderListing (path + "\\file.txt").status(), alc::FolderListing::Status::notAFolder);
    EXPECT_TRUE (alc::FolderListing (path + "\\missing").entries().empty());

    alc::ListedFolders listed;
    alc::FolderListing (path, &listed);
    ASSERT_EQ (listed.size(), 1u);
    ASSERT_TRUE (listed[0].modifiedNs.has_value());
    EXPECT_EQ (listed[0].modifiedNs, alc::platform::folderModificationTime (path));
    // Nanoseconds since 1970: within a day of now.
    const auto nowNs =
        std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::system_clock::now().time_since_epoch())
            .count();
    EXPECT_LT (std::llabs (*listed[0].modifiedNs - nowNs), 86400LL * 1000000000);
}

TEST (WindowsRegularFile, OnlyFilesOnADiskAreOpenedNeverFoldersDevicesOrPipes)
{
    const auto folder = testing_utilities::freshFolder ("regular");
    const auto path = folder.getFullPathName().toStdString();
    ASSERT_TRUE (folder.getChildFile ("loop.wav").replaceWithText ("RIFF...."));

    // A pipe with no one reading: opening it must neither block nor succeed.
    alc::platform::ScopedHandle pipe (::CreateNamedPipeW (L"\\\\.\\pipe\\vorla-regular-file-test", PIPE_ACCESS_DUPLEX,
                                                          PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr));
    ASSERT_TRUE (pipe.isValid());

    const std::string refused[] = {
        path, // a folder
        "NUL",
        "CON", // devices by their bare names
        path + "\\NUL",
        "\\\\.\\NUL",                           // devices in a folder and by their device path
        "\\\\.\\pipe\\vorla-regular-file-test", // a pipe
        "loop.wav",                             // relative: depends on the current folder
        path + "\\missing.wav",
    };

    for (const auto& candidate : refused)
    {
        auto opened = std::async (std::launch::async, [candidate]
                                  { return alc::platform::RegularFileInputStream::open (candidate) == nullptr; });
        ASSERT_EQ (opened.wait_for (std::chrono::seconds (5)), std::future_status::ready) << candidate << " blocked";
        EXPECT_TRUE (opened.get()) << candidate;
        EXPECT_FALSE (alc::platform::fileStamp (candidate).has_value()) << candidate;
    }

    auto stream = alc::platform::RegularFileInputStream::open (path + "\\loop.wav");
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->getTotalLength(), 8);
    char four[4] = {};
    stream->setPosition (4);
    EXPECT_EQ (stream->read (four, 4), 4);
    EXPECT_EQ (std::string (four, 4), "....");
    EXPECT_TRUE (stream->isExhausted());
    EXPECT_EQ (stream->read (four, 4), 0);
}

TEST (WindowsFileStamp, AnotherVersionOfTheFileGetsAnotherStamp)
{
    const auto file = testing_utilities::freshFolder ("stamps").getChildFile ("render.ogg");
    ASSERT_TRUE (file.replaceWithText ("first"));
    const auto path = file.getFullPathName().toStdString();

    const auto first = alc::platform::fileStamp (path);
    ASSERT_TRUE (first.has_value());
    EXPECT_EQ (first->size, 5);
    EXPECT_NE (first->inode, 0u);
    EXPECT_EQ (alc::platform::fileStamp (path), first);

    // Same size, and the write time set back to the old one: the change time still moves.
    ::Sleep (20);
    ASSERT_TRUE (file.replaceWithText ("secnd"));
    file.setLastModificationTime (juce::Time (first->modifiedNs / 1000000));
    const auto second = alc::platform::fileStamp (path);
    ASSERT_TRUE (second.has_value());
    EXPECT_NE (second, first);
}

TEST (WindowsAtomicFile, AReplacementIsWholeOrDoesNotHappen)
{
    const auto file = testing_utilities::freshFolder ("atomic").getChildFile ("settings.json");
    const auto path = file.getFullPathName().toStdString();
    const auto folder = file.getParentDirectory();

    ASSERT_TRUE (alc::platform::replaceFileAtomically (file, "{\"v\":1}"));
    ASSERT_TRUE (alc::platform::replaceFileAtomically (file, "{\"v\":2}"));
    EXPECT_EQ (contentsOf (path), "{\"v\":2}");

    // A reader that has the file open may keep the system from replacing it (Windows without
    // POSIX rename semantics, Wine): then the old file stays whole. Either way the reader goes
    // on reading what it opened, and no temporary file is left behind.
    auto reader = alc::platform::RegularFileInputStream::open (path);
    ASSERT_NE (reader, nullptr);
    const auto replaced = alc::platform::replaceFileAtomically (file, "{\"v\":3}");
    EXPECT_EQ (contentsOf (path), replaced ? "{\"v\":3}" : "{\"v\":2}");
    char old[7] = {};
    EXPECT_EQ (reader->read (old, 7), 7);
    EXPECT_EQ (std::string (old, 7), "{\"v\":2}");
    reader.reset();
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // A replacement that cannot happen (a folder stands where the file would go) leaves no
    // temporary file behind either.
    const auto blocked = file.getSiblingFile ("blocked");
    ASSERT_TRUE (blocked.createDirectory());
    EXPECT_FALSE (alc::platform::replaceFileAtomically (blocked, "x"));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

TEST (WindowsExternalUrl, OnlyWebAndMailAddressesReachTheShell)
{
    // The shell would open these (a folder, a program's path, a file URL); none may get there.
    const auto folder = testing_utilities::freshFolder ("not-an-address").getFullPathName().toStdString();
    const std::string refused[] = {
        folder, "C:\\Windows\\System32\\cmd.exe", "file:///C:/Windows/", "cmd /c calc", "", "javascript:alert(1)"};

    for (const auto& candidate : refused)
        EXPECT_FALSE (alc::platform::openExternalUrl (candidate)) << candidate;
}
