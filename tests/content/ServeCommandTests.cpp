#include "content/FallbackPage.h"
#include "content/LocalContentProvider.h"
#include "support/UserSettings.h"
#include "tests/TestUtilities.h"
#include "tests/content/ContentFixture.h"

#include <gtest/gtest.h>

namespace
{
struct Served
{
    int exitCode = -1;
    std::string body;
    juce::String mimeLine;
};

/** Runs a copy of lumbra placed at toolFile, so the test decides what lies beside it. */
Served serve (const juce::File& toolFile, const juce::String& root, const juce::String& path)
{
    const auto errFile = toolFile.getSiblingFile ("stderr.txt");
    juce::ChildProcess process;
    // The shell only redirects stderr; the arguments travel untouched as positional parameters.
    const juce::StringArray command {"/bin/sh",
                                     "-c",
                                     "exec \"$0\" serve \"$1\" \"$2\" 2>\"$3\"",
                                     toolFile.getFullPathName(),
                                     root,
                                     path,
                                     errFile.getFullPathName()};
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};

    Served served;
    juce::MemoryOutputStream out;
    char buffer[4096];
    for (;;)
    {
        const auto n = process.readProcessOutput (buffer, sizeof (buffer));
        if (n <= 0)
            break;
        out.write (buffer, static_cast<size_t> (n));
    }
    process.waitForProcessToFinish (30000);
    served.exitCode = static_cast<int> (process.getExitCode());
    served.body.assign (static_cast<const char*> (out.getData()), out.getDataSize());
    served.mimeLine = errFile.loadFileAsString();
    return served;
}

juce::File placeTool (const juce::String& folderName)
{
    const auto folder = testing_utilities::freshFolder (folderName);
    const auto tool = folder.getChildFile ("lumbra");
    EXPECT_TRUE (juce::File (VORLA_LUMBRA_PATH).copyFileTo (tool));
    tool.setExecutePermission (true);
    return tool;
}

juce::File installPage (const juce::File& bundle, const juce::String& page)
{
    const auto index = bundle.getChildFile ("Contents/Resources/ui/index.html");
    index.getParentDirectory().createDirectory();
    index.replaceWithText (page);
    return index;
}

struct ServeCommandTest : ::testing::Test
{
    content_fixture::Tree tree = content_fixture::createTree (testing_utilities::freshFolder ("serve"));
    juce::File tool = placeTool ("serve-tool");
    juce::String root = tree.library.getFullPathName();
};
} // namespace

TEST_F (ServeCommandTest, PrintsWhatThePageReceivesForALibraryFolder)
{
    UserSettings settings;
    settings.theme = "light";
    settings.save();

    const auto library = serve (tool, root, "/api/library.json");
    EXPECT_EQ (library.exitCode, 0);
    EXPECT_EQ (library.body, alc::LocalContentProvider (root.toStdString()).getLibraryJson());
    EXPECT_EQ (library.mimeLine, "application/json\n");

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
    installPage (testing_utilities::testHome().getChildFile (".vst3").getChildFile (bundleName), "user page");
    EXPECT_EQ (serve (tool, root, "/").body, "user page");

    installPage (tool.getSiblingFile (bundleName), "page beside the tool");
    EXPECT_EQ (serve (tool, root, "/some/view").body, "page beside the tool");
}
