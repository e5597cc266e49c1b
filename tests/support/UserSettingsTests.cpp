/*
 * Checks that settings survive being loaded from and saved to a JSON file, including when the file
 * is damaged or cannot be written. Constructing a UserSettings reads the file, save writes the
 * current fields, and the tests build a second object on the same file to see what really reached
 * the disk. Loading falls back to defaults and reports refused files in the log, while save
 * reports failure through its result.
 */
#include "support/DiagnosticLog.h"
#include "support/UserSettings.h"
#include "tests/TestUtilities.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#if ! defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#endif

namespace
{
// Tests call this repeatedly with one folder name, so a file lives only until the next call with
// that name.
juce::File settingsFileWith (const juce::String& name, const juce::String& content)
{
    auto file = testing_utilities::freshFolder (name).getChildFile ("settings.json");
    file.replaceWithText (content);
    return file;
}
} // namespace

// Changing this location would leave settings that users have already saved unread.
TEST (UserSettings, DefaultFileIsInTheApplicationDataFolder)
{
    EXPECT_EQ (UserSettings::defaultSettingsFile(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("VorlaPluginBeta/settings.json"));
}

TEST (UserSettings, ReadsKeysWithDefaultsForWhatIsMissingOrUnreadable)
{
    struct Case
    {
        const char* content;
        bool onboarding;
        const char* sidebar;
        const char* theme;
        const char* language;
    };

    // Defaults apply key by key when the document is an object, and to all keys when it is an
    // array, a number or cut short. The strings are not checked against a list, so the theme "x"
    // is kept. The onboarding flag is read loosely: 2 and "yes" count as true, 0 as false.
    const Case cases[] = {
        {R"({"theme": "light"})", false, "right", "light", "en"},
        {R"({"onboardingCompleted": true, "sidebarSide": "left", "theme": "x", "language": "de"})", true, "left", "x",
         "de"},
        {R"({"onboardingCompleted": 2})", true, "right", "dark", "en"},
        {R"({"onboardingCompleted": 0})", false, "right", "dark", "en"},
        {R"({"onboardingCompleted": "yes"})", true, "right", "dark", "en"},
        {R"([1, 2])", false, "right", "dark", "en"},
        {R"(42)", false, "right", "dark", "en"},
        {R"({"theme": )", false, "right", "dark", "en"},
    };

    for (const auto& c : cases)
    {
        const UserSettings settings (settingsFileWith ("read", c.content));
        EXPECT_EQ (settings.onboardingCompleted, c.onboarding) << c.content;
        EXPECT_EQ (settings.sidebarSide, c.sidebar) << c.content;
        EXPECT_EQ (settings.theme, c.theme) << c.content;
        EXPECT_EQ (settings.language, c.language) << c.content;
    }
}

TEST (UserSettings, MissingFileKeepsDefaultsAndCreatesNothing)
{
    const auto file = testing_utilities::testHome().getChildFile ("nowhere/settings.json");
    const UserSettings settings (file);
    EXPECT_FALSE (settings.onboardingCompleted);
    EXPECT_EQ (settings.sidebarSide, "right");
    // Loading must not create the file or its folder; only save does that.
    EXPECT_FALSE (file.exists());
}

TEST (UserSettings, SaveCreatesFolderAndWritesTheFourKeysInOrderWithCrLf)
{
    // The subfolder does not exist yet, so save has to create it before it can write.
    const auto file = testing_utilities::freshFolder ("save").getChildFile ("VorlaPluginBeta/settings.json");
    {
        UserSettings settings (file);
        settings.onboardingCompleted = true;
        settings.theme = "light";
        settings.save();
    }

    const auto bytes = testing_utilities::readBytes (file);
    EXPECT_NE (bytes.find ("\r\n"), std::string::npos);
    // With "{\r\n" at the start, the pair is found at 1 and the line feed at 2. A lone line feed
    // ahead of the first pair would be found earlier and break the equality.
    EXPECT_EQ (bytes.find ("\n"), bytes.find ("\r\n") + 1) << "every line feed follows a carriage return";
    EXPECT_NE (bytes.substr (0, 3), "\xEF\xBB\xBF") << "no byte-order mark";

    // The quotes are part of the search text, so the offsets are those of whole names; comparing
    // them gives the order in the file.
    const auto onboarding = bytes.find ("\"onboardingCompleted\"");
    const auto sidebar = bytes.find ("\"sidebarSide\"");
    const auto theme = bytes.find ("\"theme\"");
    const auto language = bytes.find ("\"language\"");
    EXPECT_LT (onboarding, sidebar);
    EXPECT_LT (sidebar, theme);
    EXPECT_LT (theme, language);

    const UserSettings reloaded (file);
    EXPECT_TRUE (reloaded.onboardingCompleted);
    EXPECT_EQ (reloaded.theme, "light");
}

TEST (UserSettings, PitchKeepingIsOnOnlyWhenSaidSoAndItsKeyIsAKeyOrNone)
{
    struct Case
    {
        const char* content;
        bool keepPitch;
        const char* previewKey;
    };
    // Unlike the onboarding flag, keepPitch is strict: only a JSON true turns it on, so "yes" and
    // 1 leave it off. A valid key keeps its own spelling, as the sharp sign in the third case
    // shows, and is not rewritten as "Fsm". The text "H" and an array both become the empty
    // string.
    const Case cases[] = {
        {R"({})", false, ""},
        {R"({"keepPitch": true, "previewKey": "Gsm"})", true, "Gsm"},
        {R"({"keepPitch": "yes", "previewKey": "F\u266fm"})", false, "F\xe2\x99\xafm"},
        {R"({"keepPitch": 1, "previewKey": "H"})", false, ""},
        {R"({"keepPitch": false, "previewKey": ["C"]})", false, ""},
    };
    for (const auto& c : cases)
    {
        const UserSettings settings (settingsFileWith ("pitch", c.content));
        EXPECT_EQ (settings.keepPitch, c.keepPitch) << c.content;
        EXPECT_EQ (settings.previewKey, juce::String::fromUTF8 (c.previewKey)) << c.content;
    }

    // What the page asked for comes back after a save, and a key that is none is written as none.
    const auto file = testing_utilities::freshFolder ("pitch-round-trip").getChildFile ("settings.json");
    UserSettings settings (file);
    settings.keepPitch = true;
    settings.previewKey = "Bbm";
    ASSERT_TRUE (settings.save());
    // Each check builds a new object, so it sees the file and not the fields still held in
    // settings.
    EXPECT_TRUE (UserSettings (file).keepPitch);
    EXPECT_EQ (UserSettings (file).previewKey, "Bbm");
    settings.previewKey = "not a key";
    ASSERT_TRUE (settings.save());
    EXPECT_EQ (UserSettings (file).previewKey, "");
}

TEST (UserSettings, SaveDropsUnknownKeysAndLeavesNoTemporaryFileBehind)
{
    const auto file = settingsFileWith ("extra", R"({"theme": "light", "extra": 1})");
    UserSettings settings (file);
    settings.save();

    // What is saved comes from the fields alone, so a key the class does not know is lost on the
    // first save.
    EXPECT_EQ (testing_utilities::readBytes (file).find ("extra"), std::string::npos);
    // The single child is settings.json itself; a leftover temporary file would make it 2.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (UserSettings, ValuesWithQuotesEscapesAndAnyScriptComeBackAsSaved)
{
    const auto file = testing_utilities::freshFolder ("round-trip").getChildFile ("settings.json");
    UserSettings settings (file);
    // Written without escaping, this value would close its own string and add a second "theme" key
    // to the object.
    settings.sidebarSide = "left\" , \"theme\": \"injected";
    // Mixes two-byte and four-byte characters with a backslash, a slash and control characters.
    // The carriage return and line feed belong to the value and must not be changed by the line
    // endings of the file.
    settings.theme = juce::String (juce::CharPointer_UTF8 ("d\xc3\xa4rk \xf0\x9f\x8c\x99 \\ / \t\r\n'"));
    // An empty string is a saved value and must not be replaced by the default "en" on loading.
    settings.language = "";
    ASSERT_TRUE (settings.save());

    const UserSettings reloaded (file);
    EXPECT_EQ (reloaded.sidebarSide, settings.sidebarSide);
    EXPECT_EQ (reloaded.theme, settings.theme);
    EXPECT_EQ (reloaded.language, "");
}

// A child process with a file size limit stands for a full disk: fork and RLIMIT_FSIZE are POSIX.
#if ! defined(_WIN32)
TEST (UserSettings, AWriteThatFailsPartWayLeavesTheGoodFileAsItWas)
{
    const auto folder = testing_utilities::freshFolder ("full-disk");
    const auto file = folder.getChildFile ("settings.json");
    UserSettings good (file);
    good.theme = "light";
    ASSERT_TRUE (good.save());
    const auto goodBytes = testing_utilities::readBytes (file);

    // A second object on the same file; its theme of 1,048,576 characters is far beyond the 4096
    // bytes the child may write.
    UserSettings large (file);
    large.theme = juce::String::repeatedString ("x", 1 << 20);
    alc::DiagnosticLog::getInstance(); // made here, not in the child

    // The child may write 4 KiB per file, as on a nearly full disk: the save's write stops part way.
    const auto child = ::fork();
    ASSERT_GE (child, 0);
    // The child leaves through _exit, so it does not return into the test runner or run the exit
    // handlers it inherited. Its exit code carries the result: 0 if the save succeeded, 1 if it
    // failed.
    if (child == 0)
    {
        ::signal (SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of killing the child
        // Soft and hard limit in bytes. They are set in the child only, so the parent can go on
        // writing files of any size.
        const rlimit limit {4096, 4096};
        ::setrlimit (RLIMIT_FSIZE, &limit);
        ::_exit (large.save() ? 0 : 1);
    }

    int status = 0;
    // Waiting first makes sure the save is over before the folder is examined. The exit code has a
    // meaning only if the child ended normally, hence the check in between.
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 1) << "the save reports that it failed";
    EXPECT_EQ (testing_utilities::readBytes (file), goodBytes);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file left";
    EXPECT_EQ (UserSettings (file).theme, "light");
}
#endif

TEST (UserSettings, ASaveThatCannotWriteSaysSoInTheLog)
{
    // A path below a plain file cannot be created by any user, so this fails even for an
    // administrator, whom folder permissions might not stop.
    const auto blocker = testing_utilities::freshFolder ("unwritable").getChildFile ("not-a-folder");
    blocker.replaceWithText ("a file where the settings folder should be");
    const auto file = blocker.getChildFile ("settings.json");

    UserSettings settings (file);
    settings.onboardingCompleted = true;
    EXPECT_FALSE (settings.save());
    EXPECT_TRUE (
        testing_utilities::loggedText().contains ("[SETTINGS] WARNING: could not save " + file.getFullPathName()));
}

TEST (UserSettings, AnOversizedDeepOrSpecialFileIsIgnoredWithoutReadingIt)
{
    const auto folder = testing_utilities::freshFolder ("hostile");

    // 16 MiB, but only its first bytes written: a valid object followed by NULs, which the JSON
    // reader would stop at, so only the size can refuse it.
    const auto huge = folder.getChildFile ("huge.json");
    huge.replaceWithText (R"({"theme": "light"})", false, false, "\n");
    // Extends the file to 16,777,216 bytes; the added part reads as zeros.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), 16 << 20), 0);

    const auto deep = folder.getChildFile ("deep.json");
    // A parser that calls itself for each bracket would go 60000 levels deep here and could run
    // out of stack.
    deep.replaceWithText (std::string (60000, '[') + std::string (60000, ']'), false, false, "\n");

    const auto notUtf8 = folder.getChildFile ("latin1.json");
    // Written as raw bytes, because going through a string would encode the last letter as UTF-8.
    // The text is 17 bytes long without its closing NUL.
    notUtf8.replaceWithData ("{\"theme\": \"caf\xe9\"}", 17);

    std::vector<juce::File> files {huge, deep, notUtf8};
#if ! defined(_WIN32) // no FIFOs in a Windows folder
    // Opening a FIFO for reading normally waits for a writer, and none ever comes, so a loader
    // that simply opened it would hang the test.
    const auto fifo = folder.getChildFile ("fifo.json");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    files.push_back (fifo);
#endif

    for (const auto& file : files)
    {
        // The default is "dark" while the huge file says "light", so accepting that file would
        // show here.
        const UserSettings settings (file);
        EXPECT_EQ (settings.theme, "dark") << file.getFileName();
        // The warning must hold the full path, which differs for each file, so an earlier file's
        // warning cannot satisfy this check.
        EXPECT_TRUE (testing_utilities::loggedText().contains ("[SETTINGS] WARNING: " + file.getFullPathName()))
            << file.getFileName();
    }
}

TEST (UserSettings, AByteOrderMarkFromAnEditorIsAccepted)
{
    const UserSettings settings (
        settingsFileWith ("bom", juce::CharPointer_UTF8 ("\xEF\xBB\xBF{\"theme\": \"light\"}")));
    // Getting "light" instead of the default "dark" proves that the text after the mark was
    // parsed.
    EXPECT_EQ (settings.theme, "light");
}
