// What the plug-in sets and reads of the system around it on Windows.

#include "platform/BackgroundThread.h"
#include "platform/BrowserEnvironment.h"
#include "platform/OperatingSystem.h"
#include "platform/UserFolders.h"
#include "platform/windows/Win32.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace
{
// Gives the empty string for a variable that is unset, empty or too long. GetEnvironmentVariableW
// returns the length without the terminator when the value fits, 0 when it fails, and the size it
// needs when the buffer is too small, so 255 characters are the longest value returned here.
std::wstring variable (const wchar_t* name)
{
    wchar_t value[256] = {};
    const auto length = ::GetEnvironmentVariableW (name, value, 256);
    return length > 0 && length < 256 ? std::wstring (value, length) : std::wstring();
}
} // namespace

TEST (WindowsBrowserEnvironment, TheBrowsersVariablesAreSetAndItsDataLivesInTheTemporaryFolder)
{
    alc::platform::applyBrowserProcessEnvironment();
    EXPECT_EQ (variable (L"COREWEBVIEW2_FORCED_HOSTING_MODE"), L"COREWEBVIEW2_HOSTING_MODE_WINDOW_TO_VISUAL");
    EXPECT_EQ (variable (L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"), L"--use-angle=warp --disable-gpu-rasterization");

    const auto folder = alc::platform::browserDataFolder();
    EXPECT_EQ (folder, juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("VorlaPluginBeta"));
    EXPECT_TRUE (folder.isDirectory());

    const auto cache = alc::platform::privateCacheFolder ("drag-audio");
    EXPECT_TRUE (cache.isDirectory());
    EXPECT_EQ (cache.getParentDirectory().getFileName(), "VorlaPluginBeta");
}

TEST (WindowsSystemFacts, TheReleaseIsNumbersAndTheUserFoldersAreTheUsersOwn)
{
    const auto release = alc::platform::operatingSystemRelease().toStdString();
    // The whole string has to match, so "10.0.19045" passes while "10.0" or a release with words
    // after it does not.
    EXPECT_TRUE (std::regex_match (release, std::regex ("[0-9]+\\.[0-9]+\\.[0-9]+"))) << release;

    // Two different folders of the user's profile, named by the shell.
    const auto music = alc::platform::userMusicFolder();
    const auto settings = alc::platform::userApplicationDataFolder();
    EXPECT_TRUE (juce::File::isAbsolutePath (music.getFullPathName())) << music.getFullPathName();
    EXPECT_TRUE (juce::File::isAbsolutePath (settings.getFullPathName())) << settings.getFullPathName();
    EXPECT_NE (music, settings);
}

TEST (WindowsBackgroundThread, OnlyTheCallingThreadGivesWay)
{
    const auto before = ::GetThreadPriority (::GetCurrentThread());
    // The value GetThreadPriority returns on failure, so a worker that recorded nothing fails the
    // checks below instead of passing as a lowered priority.
    int yielded = THREAD_PRIORITY_ERROR_RETURN;
    std::thread worker (
        [&]
        {
            alc::platform::yieldToForegroundWork();
            // GetCurrentThread stands for whichever thread calls it, so the worker has to read its
            // own priority and hand it out.
            yielded = ::GetThreadPriority (::GetCurrentThread());
        });
    // The join comes before yielded is read, because the worker writes it without a lock.
    worker.join();
    EXPECT_LT (yielded, THREAD_PRIORITY_NORMAL);
    EXPECT_NE (yielded, THREAD_PRIORITY_ERROR_RETURN);
    EXPECT_EQ (::GetThreadPriority (::GetCurrentThread()), before);
}
