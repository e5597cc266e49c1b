// Marker file names and the pack fields they set.

#include "library/PackMetadata.h"
#include "tests/TestUtilities.h"
#include "tests/library/LibraryFixture.h"

#include <gtest/gtest.h>

namespace
{
// A marker starts with an underscore; the key runs to the next one, and in the rest underscores
// become spaces. "_Checked_by_QA_Desk.txt" gives "Checked" and "by QA Desk": the "by " is still
// there and goes only when the pack is filled. A lower-case ".txt" is removed but not required, as
// "_Genre_Drum_&_Bass" shows.
TEST (PackMetadata, SplitsTheDocumentedMarkerNames)
{
    struct Case
    {
        std::string fileName, key, value;
    };

    const std::vector<Case> cases {
        {"_Author_Night_Shift_Audio.txt", "Author", "Night Shift Audio"},
        {"_Genre_Deep_House.txt", "Genre", "Deep House"},
        {"_Checked_by_QA_Desk.txt", "Checked", "by QA Desk"},
        {"_Checked_QA_Desk.txt", "Checked", "QA Desk"},
        {"_Author.txt", "Author", ""},
        {"_author_Night_Shift.txt", "author", "Night Shift"},
        {"Author_Night_Shift.txt", "", ""},
        {"_Genre_House.TXT", "Genre", "House.TXT"},
        {"_Author_.txt", "Author", ""},
        {".txt", "", ""},
        {"_.txt", "", ""},
        {"_Genre_Drum_&_Bass", "Genre", "Drum & Bass"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto marker = alc::parseMetadataFileName (c.fileName);
        EXPECT_EQ (marker.key, c.key);
        EXPECT_EQ (marker.value, c.value);
    }
}

// Keys count only in their exact case, and unknown ones such as "Label" set nothing. The extension
// decides in any case whether a file is read, so "_Genre_House.TXT" counts and "_Author_Wrong.md"
// does not, yet the upper-case ending stays in the value.
TEST (PackMetadata, MarkerFilesSetAuthorGenreAndChecker)
{
    struct Case
    {
        std::vector<std::string> files;
        std::string author, genre, checkedBy;
    };

    const std::vector<Case> cases {
        {{"_Author_Night_Shift_Audio.txt", "_Genre_Deep_House.txt", "_Checked_by_QA_Desk.txt"},
         "Night Shift Audio",
         "Deep House",
         "QA Desk"},
        {{"_Checked_QA_Desk.txt"}, "", "", "QA Desk"},
        // Two markers with one key: the later by name wins. An empty value sorts first
        // ("_Author_.txt" before "_Author_Alpha.txt"), so the named one stays.
        {{"_Author_Alpha.txt", "_Author_Beta.txt"}, "Beta", "", ""},
        {{"_Author_Alpha.txt", "_Author_.txt"}, "Alpha", "", ""},
        {{"_Genre_House.txt", "_Genre_Techno.TXT"}, "", "Techno.TXT", ""},
        // "by " needs three bytes.
        {{"_Checked_by.txt"}, "", "", "by"},
        {{"_Genre_House.TXT"}, "", "House.TXT", ""},
        {{"_author_Night_Shift.txt", "Author_Night_Shift.txt", "_Label_Someone.txt", "_Author_Wrong.md"}, "", "", ""},
        {{}, "", "", ""},
    };

    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        // A row may hold several files or none, so its index names it in a failure.
        SCOPED_TRACE (i);
        // The rows need a folder without the markers of the row before, which would set fields
        // this row expects empty.
        const auto packFolder = testing_utilities::freshFolder ("markers");
        library_fixture::makeTree (packFolder, c.files);
        // A marker inside a sub-folder is not the pack's.
        library_fixture::makeTree (packFolder, {"Sub/_Author_Hidden_Away.txt", "_Genre_Folder.txt/"});

        // A new pack for each row, since fields without a marker are expected to be empty.
        alc::Pack pack;
        alc::readPackMetadata (packFolder.getFullPathName().toStdString(), pack);
        EXPECT_EQ (pack.author, c.author);
        EXPECT_EQ (pack.genre, c.genre);
        EXPECT_EQ (pack.checkedBy, c.checkedBy);
    }
}

} // namespace
