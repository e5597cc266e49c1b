// "lumbra scan": the library JSON as the plug-in serves it, and the summary for checking names.

#include "library/LibraryJson.h"
#include "tests/TestUtilities.h"
#include "tests/library/LibraryFixture.h"
#include "tools/ScanCommand.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
// Output and errors are kept apart so a test can require that warnings stay out of the JSON.
struct Run
{
    int exitCode;
    std::string out, err;
};

// Hands the command string streams in place of the console, so a test can compare its output byte
// for byte.
Run scan (const std::vector<std::string>& arguments)
{
    std::ostringstream out, err;
    const auto exitCode = lumbra::runScanCommand (arguments, out, err);
    return {exitCode, out.str(), err.str()};
}

// The summary test takes its counts from this tree: Night holds two .alc and three .ogg files, Day
// is empty, and the three Sunset folders are each skipped for a different reason. A change here
// needs a change there.
juce::File smallLibrary()
{
    const auto root = testing_utilities::freshFolder ("scan-command");
    library_fixture::makeTree (root, {
                                         "Night_Am_120_1_0/Night_Am_120_1_0_alc/Bass_Line_Am_120_Operator.alc",
                                         "Night_Am_120_1_0/Night_Am_120_1_0_alc/Kick_Hard_120.alc",
                                         "Night_Am_120_1_0/Night_Am_120_1_0_Render/Bass_Line_Am_120_Operator_120.ogg",
                                         "Night_Am_120_1_0/Night_Am_120_1_0_Render/Bass_Line_Am_120_Operator_133.ogg",
                                         "Night_Am_120_1_0/Night_Am_120_1_0_Render/Kick_Hard_120_145.ogg",
                                         "Day_98_2_1/",
                                         "Sunset_1_0/",
                                         "Sunset_Am_0_1_0/",
                                         "Sunset_Am_fast_1_0/",
                                     });
    return root;
}

TEST (ScanCommand, PrintsExactlyTheLibraryJson)
{
    const auto root = smallLibrary().getFullPathName().toStdString();
    const auto run = scan ({root});
    EXPECT_EQ (run.exitCode, 0);
    // The expected text comes from the same scanner and writer, so this proves that the command
    // adds nothing of its own, not even a final newline.
    EXPECT_EQ (run.out, alc::libraryToJson (alc::scanLibrary (root)));
    // A real file name must appear, since two equally empty libraries would also compare equal.
    EXPECT_NE (run.out.find ("Bass_Line_Am_120_Operator_133.ogg"), std::string::npos);
    EXPECT_EQ (run.err, "");
}

TEST (ScanCommand, SummaryListsPacksSkippedFoldersAndCounts)
{
    const auto root = smallLibrary().getFullPathName().toStdString();
    const auto run = scan ({"--summary", root});
    EXPECT_EQ (run.exitCode, 0);
    // "Sunset_1_0" splits at its underscores into three tokens, one below the minimum, while
    // "Day_98_2_1" has four and is accepted without a key.
    EXPECT_EQ (run.out,
               "pack \"Day\": no key, 98 bpm, version 2.1, 0 elements, 0 renders (folder \"Day_98_2_1\")\n"
               "pack \"Night\": key Am, 120 bpm, version 1.0, 2 elements, 3 renders (folder \"Night_Am_120_1_0\")\n"
               "skipped \"Sunset_1_0\": fewer than 4 tokens\n"
               "skipped \"Sunset_Am_0_1_0\": tempo 0\n"
               "skipped \"Sunset_Am_fast_1_0\": no tempo\n"
               "2 packs, 2 elements, 3 renders; 3 folders skipped\n");
}

TEST (ScanCommand, MissingRootIsAnEmptyLibrary)
{
    // The child folder is not created, so the path is missing although its parent exists.
    const auto root = testing_utilities::freshFolder ("scan-command-missing")
                          .getChildFile ("nothing")
                          .getFullPathName()
                          .toStdString();

    const auto json = scan ({root});
    EXPECT_EQ (json.exitCode, 0);
    alc::Library empty;
    empty.rootPath = root;
    EXPECT_EQ (json.out, alc::libraryToJson (empty));
    // A missing root is a warning on the error stream, not a failing exit code.
    EXPECT_NE (json.err.find ("is not a folder"), std::string::npos);

    // The option comes after the root here and before it in the summary test; both orders must
    // work.
    const auto summary = scan ({root, "--summary"});
    EXPECT_EQ (summary.exitCode, 0);
    EXPECT_EQ (summary.out, "0 packs, 0 elements, 0 renders; 0 folders skipped\n");
}

TEST (ScanCommand, WrongArgumentsShowUsage)
{
    // In turn: nothing at all, an option without a root, two roots, and an unknown option.
    for (const auto& arguments : std::vector<std::vector<std::string>> {{}, {"--summary"}, {"a", "b"}, {"--json", "a"}})
    {
        const auto run = scan (arguments);
        EXPECT_EQ (run.exitCode, 2);
        EXPECT_EQ (run.out, "");
        EXPECT_NE (run.err.find ("usage: lumbra scan"), std::string::npos);
    }
}

} // namespace
