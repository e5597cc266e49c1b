#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
/** Points HOME and the XDG folders at a new temporary folder before anything reads them. */
std::string isolateHome()
{
    const char* base = std::getenv ("TMPDIR");
    std::string pattern = std::string (base != nullptr ? base : "/tmp") + "/vorla-test-XXXXXX";
    if (::mkdtemp (pattern.data()) == nullptr)
        std::abort();

    ::setenv ("HOME", pattern.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);
    ::setenv ("XDG_DATA_HOME", (pattern + "/.local/share").c_str(), 1);
    ::setenv ("XDG_CACHE_HOME", (pattern + "/.cache").c_str(), 1);
    ::unsetenv ("XDG_MUSIC_DIR");
    return pattern;
}
} // namespace

int main (int argc, char** argv)
{
    const auto home = isolateHome();
    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    if (std::getenv ("VORLA_KEEP_TEST_HOME") == nullptr)
        juce::File (home).deleteRecursively();

    return result;
}
