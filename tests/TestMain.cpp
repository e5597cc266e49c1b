#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#if ! defined(_WIN32)
#include <unistd.h>
#endif

namespace
{
#if defined(_WIN32)
/** Windows programs read their folders from the shell, not from these variables: the Wine
    stage gives every run a fresh prefix with a scratch HOME, which keeps them apart. The
    variables still move, for code that asks the environment.
*/
std::string makeTemporaryFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vorla-test-" + juce::String (::_getpid()) + "-" +
                                           juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    if (! folder.createDirectory())
        std::abort();
    return folder.getFullPathName().toStdString();
}

void setVariable (const char* name, const std::string& value)
{
    ::_putenv_s (name, value.c_str());
}

void removeVariable (const char* name)
{
    ::_putenv_s (name, "");
}
#else
std::string makeTemporaryFolder()
{
    const char* base = std::getenv ("TMPDIR");
    std::string pattern = std::string (base != nullptr ? base : "/tmp") + "/vorla-test-XXXXXX";
    if (::mkdtemp (pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

void setVariable (const char* name, const std::string& value)
{
    ::setenv (name, value.c_str(), 1);
}

void removeVariable (const char* name)
{
    ::unsetenv (name);
}
#endif

/** Points HOME and the XDG folders at a new temporary folder before anything reads them. */
std::string isolateHome()
{
    const auto home = makeTemporaryFolder();
    setVariable ("HOME", home);
    setVariable ("XDG_CONFIG_HOME", home + "/.config");
    setVariable ("XDG_DATA_HOME", home + "/.local/share");
    setVariable ("XDG_CACHE_HOME", home + "/.cache");
    removeVariable ("XDG_MUSIC_DIR");
    return home;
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
