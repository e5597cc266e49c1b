/*
 * Checks where the browser's data folder lies and who may enter it. Each test points
 * XDG_CACHE_HOME somewhere for the length of a scope, asks for the folder inside that scope, and
 * compares its path and permission bits. An absolute value is used; an unset, empty or relative
 * one falls back to .cache in the home folder.
 */
#include "platform/BrowserEnvironment.h"
#include "tests/TestUtilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace
{
/** Sets XDG_CACHE_HOME (or unsets it, for null) while it lives. */
struct ScopedCacheHome
{
    explicit ScopedCacheHome (const char* value)
    {
        // The old value is copied into a string because the pointer from getenv may no longer hold
        // it once setenv has run.
        if (const char* old = std::getenv ("XDG_CACHE_HOME"))
            previous = old;
        if (value != nullptr)
            ::setenv ("XDG_CACHE_HOME", value, 1);
        else
            ::unsetenv ("XDG_CACHE_HOME");
    }

    ~ScopedCacheHome()
    {
        if (previous.has_value())
            ::setenv ("XDG_CACHE_HOME", previous->c_str(), 1);
        else
            ::unsetenv ("XDG_CACHE_HOME");
    }

    // Empty when the variable was not set, which the destructor must restore by unsetting it; an
    // empty string would be a set variable.
    std::optional<std::string> previous;
};

int permissionsOf (const juce::File& file)
{
    struct stat status;
    // lstat looks at a link itself, not at its target. The mask drops the file type bits, and -1
    // matches no real mode.
    return ::lstat (file.getFullPathName().toRawUTF8(), &status) == 0 ? (int) (status.st_mode & 07777) : -1;
}
} // namespace

TEST (BrowserDataFolder, IsPrivateInTheUsersCacheFolder)
{
    // Only the path is built here, so the cache folder has to be made by the call under test,
    // whose permissions are checked at the end.
    const auto cache = testing_utilities::freshFolder ("browser-data").getChildFile ("xdg cache");
    const auto home = testing_utilities::testHome();

    struct Case
    {
        std::optional<std::string> cacheHome;
        juce::File expected;
    };
    const Case cases[] = {
        {cache.getFullPathName().toStdString(), cache.getChildFile ("VorlaPluginBeta/webview")},
        {std::nullopt, home.getChildFile (".cache/VorlaPluginBeta/webview")},
        {std::string ("relative/cache"), home.getChildFile (".cache/VorlaPluginBeta/webview")},
        {std::string(), home.getChildFile (".cache/VorlaPluginBeta/webview")},
    };

    for (const auto& c : cases)
    {
        const ScopedCacheHome scoped (c.cacheHome.has_value() ? c.cacheHome->c_str() : nullptr);
        const auto folder = alc::platform::browserDataFolder();
        EXPECT_EQ (folder, c.expected) << c.cacheHome.value_or ("(unset)");
        EXPECT_TRUE (folder.isDirectory());
        EXPECT_EQ (permissionsOf (folder), 0700);
        EXPECT_EQ (permissionsOf (folder.getParentDirectory()), 0700);
    }
    EXPECT_EQ (permissionsOf (cache), 0700) << "a cache folder it makes is private too";
}

TEST (BrowserDataFolder, AnOpenFolderIsClosedAndALinkIsRefused)
{
    const auto cache = testing_utilities::freshFolder ("browser-data-existing");
    const ScopedCacheHome scoped (cache.getFullPathName().toRawUTF8());

    const auto folder = cache.getChildFile ("VorlaPluginBeta/webview");
    folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0777);
    EXPECT_EQ (alc::platform::browserDataFolder(), folder);
    // A folder that was already there is tightened from 0777 as well, not just a new one.
    EXPECT_EQ (permissionsOf (folder), 0700);

    // A link in its place could lead anywhere: the browser then keeps nothing on disk.
    folder.deleteRecursively();
    const auto elsewhere = testing_utilities::freshFolder ("browser-data-elsewhere");
    ASSERT_TRUE (elsewhere.createSymbolicLink (folder, false));
    EXPECT_EQ (alc::platform::browserDataFolder(), juce::File());
}
