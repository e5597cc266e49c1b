#include "tests/TestUtilities.h"

#include <gtest/gtest.h>

// ctest runs test programs side by side, and each empties and refills its fixture folders: they
// must be the process's own, below the temporary home the test main made (which HOME names),
// not below a home folder the system hands every process alike (Windows's user profile).
TEST (TestHome, FixtureFoldersAreTheProcesssOwn)
{
    const juce::File home (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    ASSERT_TRUE (home.isDirectory()) << home.getFullPathName();

    const auto folder = testing_utilities::freshFolder ("own");
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (folder.isAChildOf (home)) << folder.getFullPathName() << " is not below " << home.getFullPathName();
}
