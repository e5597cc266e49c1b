// This test program carries a version resource made by the build (TestVersion.rc): as the host
// executable of its own process it stands in for a host such as Live.

#include "platform/HostProcess.h"
#include "platform/windows/VersionResource.h"
#include "tests/TestUtilities.h"

#include <gtest/gtest.h>

#include <process.h>

TEST (HostVersion, TheProductVersionOfTheHostExecutableIsMajorDotMinor)
{
    // The file version (1.0) differs from the product version on purpose: only the product's counts.
    EXPECT_EQ (alc::platform::hostApplicationVersion(), VORLA_TEST_PRODUCT_VERSION);
    EXPECT_EQ (alc::platform::hostProcessId(), ::_getpid());
}

TEST (HostVersion, AFileWithoutAReadableVersionIsUnknown)
{
    const auto folder = testing_utilities::freshFolder ("versions");
    const auto text = folder.getChildFile ("notes.exe");
    ASSERT_TRUE (text.replaceWithText ("not a program"));

    EXPECT_EQ (alc::platform::productVersionOf (text), "unknown");
    EXPECT_EQ (alc::platform::productVersionOf (folder.getChildFile ("missing.exe")), "unknown");
    EXPECT_EQ (alc::platform::productVersionOf (juce::File()), "unknown");
}
