/*
 * Runs the lumbra tool as a separate process and checks what its "serve" command prints: the
 * resource on standard output, its type on standard error, success or failure in the exit code.
 * The fixture lays out a library and puts a copy of the tool in a folder of its own, and each
 * request is one new process. Expected library data comes from a LocalContentProvider in the test
 * itself, so tool and provider must agree byte for byte. The last test adds bundles step by step
 * to show which page wins.
 */
#include "content/FallbackPage.h"
#include "content/LocalContentProvider.h"
#include "support/UserSettings.h"
#include "tests/ProgramRun.h"
#include "tests/TestUtilities.h"
#include "tests/content/ContentFixture.h"

#include <gtest/gtest.h>

namespace
{
// The body is kept as raw bytes because a cover is binary; the type is text and keeps its line
// break, which the tests expect as "\n".
struct Served
{
    int exitCode = -1;
    std::string body;
    juce::String mimeLine;
};

/** Runs a copy of lumbra placed at toolFile, so the test decides what lies beside it. */
Served serve (const juce::File& toolFile, const juce::String& root, const juce::String& path)
{
    // A serve reads a small library: a minute means it hangs.
    const auto run = testing_utilities::runProgram ({toolFile.getFullPathName(), "serve", root, path}, 60000);
    // A run that fails is recorded without ending the test, so the caller still gets whatever exit
    // code and output there was.
    EXPECT_TRUE (run.started && run.finished) << "lumbra serve " << path << " did not run to its end";
    return {run.exitCode, run.out, juce::String::fromUTF8 (run.err.data(), static_cast<int> (run.err.size()))};
}

// The copy keeps the built file's name, and with it any ending the system needs to run it.
juce::File placeTool (const juce::String& folderName)
{
    const juce::File built (VORLA_LUMBRA_PATH);
    const auto tool = testing_utilities::freshFolder (folderName).getChildFile (built.getFileName());
    EXPECT_TRUE (built.copyFileTo (tool));
    tool.setExecutePermission (true);
    return tool;
}

/** Where the user's own VST3 plug-ins go, found here independently of the tool's search. */
juce::File usersVst3Folder()
{
#if defined(_WIN32)
    return juce::File::getSpecialLocation (juce::File::windowsLocalAppData).getChildFile ("Programs/Common/VST3");
#else
    return testing_utilities::testHome().getChildFile (".vst3");
#endif
}

// Writes the page and no plug-in binary, so a bundle is found by its page alone.
juce::File installPage (const juce::File& bundle, const juce::String& page)
{
    const auto index = bundle.getChildFile ("Contents/Resources/ui/index.html");
    index.getParentDirectory().createDirectory();
    index.replaceWithText (page);
    return index;
}

struct ServeCommandTest : ::testing::Test
{
    // A folder name beyond ASCII: the arguments must reach the tool as they were given.
    content_fixture::Tree tree = content_fixture::createTree (
        testing_utilities::freshFolder (juce::CharPointer_UTF8 ("serve \xc3\xa9t\xc3\xa9 \xce\xa9")));
    juce::File tool = placeTool ("serve-tool");
    juce::String root = tree.library.getFullPathName();
};
} // namespace

TEST_F (ServeCommandTest, PrintsWhatThePageReceivesForALibraryFolder)
{
    // The tool is another process and sees only what is on disk, so the theme must be saved before
    // it runs.
    UserSettings settings;
    settings.theme = "light";
    settings.save();

    const auto library = serve (tool, root, "/api/library.json");
    EXPECT_EQ (library.exitCode, 0);
    EXPECT_EQ (library.body, alc::LocalContentProvider (root.toStdString()).getLibraryJson());
    EXPECT_EQ (library.mimeLine, "application/json\n");

    // The folder's name has spaces and letters beyond ASCII, so the path is percent-encoded. This
    // request also leaves out the leading slash the others have, and must work all the same.
    const auto cover =
        serve (tool, root, "api/covers/" + juce::URL::addEscapeChars (tree.cover.getFullPathName(), false));
    EXPECT_EQ (cover.exitCode, 0);
    EXPECT_EQ (cover.body, testing_utilities::readBytes (tree.cover));
    EXPECT_EQ (cover.mimeLine, "image/png\n");

    EXPECT_EQ (serve (tool, root, "/api/waveform-peaks").body, "[]");

    const auto globalSettings = juce::JSON::parse (juce::String (serve (tool, root, "/api/global-settings.json").body));
    EXPECT_EQ (globalSettings["theme"].toString(), "light");
    EXPECT_EQ (globalSettings["currentHostBpm"], juce::var (120));

    const auto systemInfo = juce::JSON::parse (juce::String (serve (tool, root, "/api/system-info.json").body));
    EXPECT_EQ (systemInfo["pluginVersion"].toString(), VORLA_VERSION_STRING);
    EXPECT_EQ (systemInfo["sessionId"].toString().length(), 32);
}

TEST_F (ServeCommandTest, ExitsWithOneWhenThereIsNoResource)
{
    // In turn: a script that does not exist, a file outside the library named directly, and a path
    // that starts inside the library and climbs out, since "%2e%2e" decodes to "..".
    for (const auto& path :
         {juce::String ("/main.js"), "/api/covers/" + tree.outside.getChildFile ("secret.png").getFullPathName(),
          "/api/audio/" + root + "/%2e%2e/Outside/secret.ogg"})
    {
        const auto served = serve (tool, root, path);
        EXPECT_EQ (served.exitCode, 1) << path;
        EXPECT_TRUE (served.body.empty()) << path;
    }
}

TEST_F (ServeCommandTest, FindsThePageInTheBundleBesideTheToolThenInTheUsersVst3Folder)
{
    const auto fallback = serve (tool, root, "/");
    EXPECT_EQ (fallback.body, std::string (fallbackPageHtml));
    EXPECT_EQ (fallback.mimeLine, "text/html\n");

    const auto bundleName = juce::String (VORLA_PLUGIN_NAME) + ".vst3";
    const auto usersBundle = usersVst3Folder().getChildFile (bundleName);
    // On Windows that is the user's real folder (nothing moves it for a test): a plug-in
    // installed there is left alone, and the test's own bundle goes again afterwards.
    if (usersBundle.exists())
        GTEST_SKIP() << "the plug-in is installed in " << usersBundle.getFullPathName() << "; the test leaves it alone";
    // A scope guard: the deleter removes the folder on disk, not the File object, which lives on
    // the stack. It must come after the check above, or an installed plug-in would be deleted.
    const std::unique_ptr<const juce::File, void (*) (const juce::File*)> removeAfterwards (
        &usersBundle, [] (const juce::File* bundle) { bundle->deleteRecursively(); });

    installPage (usersBundle, "user page");
    EXPECT_EQ (serve (tool, root, "/").body, "user page");

    // Both bundles exist now, so this shows the one beside the tool wins. "/some/view" names no
    // file and still gets the page.
    installPage (tool.getSiblingFile (bundleName), "page beside the tool");
    EXPECT_EQ (serve (tool, root, "/some/view").body, "page beside the tool");
}
