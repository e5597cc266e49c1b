// Finding a pack's cover image in its cover folder.

#include "library/CoverImage.h"
#include "tests/TestUtilities.h"
#include "tests/library/LibraryFixture.h"

#include <gtest/gtest.h>

namespace
{
TEST (CoverImage, FirstImageByNameInTheCoverFolder)
{
    struct Case
    {
        std::vector<std::string> entries;
        std::string expected; // relative to the pack folder; empty for no cover
    };

    const std::string id = "Night_Am_120_1_0";
    std::vector<Case> cases {
        {{id + "_Cover/cover.png"}, id + "_Cover/cover.png"},
        {{id + "_Cover/Cover.JPG"}, id + "_Cover/Cover.JPG"},
        {{id + "_Cover/art.Jpeg"}, id + "_Cover/art.Jpeg"},
        {{id + "_Cover/cover.gif", id + "_Cover/notes.txt"}, ""},
        // No preference among the extensions: the first by name wins.
        {{id + "_Cover/b.jpg", id + "_Cover/a.png", id + "_Cover/c.jpeg"}, id + "_Cover/a.png"},
        // Not found: directly in the pack folder, in a sub-folder, in a folder named otherwise,
        // a folder that merely looks like an image, a name without the full stop.
        {{"cover.png"}, ""},
        {{id + "_Cover/Art/cover.png"}, ""},
        {{"Cover/cover.png"}, ""},
        {{id + "_Cover/folder.png/"}, ""},
        {{id + "_Cover/coverpng"}, ""},
        {{}, ""},
        // An empty image is still named; it is never opened.
        {{id + "_Cover/.png"}, id + "_Cover/.png"},
    };

    // A cover folder whose name differs in case only is another folder where the file system
    // minds case, and the same folder where it does not (Windows).
    const auto otherCase = testing_utilities::freshFolder ("cover-case").getChildFile (id);
    library_fixture::makeTree (otherCase, {id + "_cover/cover.png"});
    const auto ignoresCase = otherCase.getChildFile (id + "_Cover").isDirectory();
    cases.push_back ({{id + "_cover/cover.png"}, ignoresCase ? id + "_Cover/cover.png" : ""});

    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto packFolder = testing_utilities::freshFolder ("cover").getChildFile (id);
        library_fixture::makeTree (packFolder, cases[i].entries);

        const auto expected = cases[i].expected.empty()
                                  ? std::string()
                                  : packFolder.getChildFile (cases[i].expected).getFullPathName().toStdString();
        EXPECT_EQ (alc::findCoverImage (packFolder.getFullPathName().toStdString(), id), expected);
    }
}

TEST (CoverImage, MissingPackFolderHasNoCover)
{
    const auto folder = testing_utilities::freshFolder ("cover-missing").getChildFile ("Nope_Am_120_1_0");
    EXPECT_EQ (alc::findCoverImage (folder.getFullPathName().toStdString(), "Nope_Am_120_1_0"), "");
}

} // namespace
