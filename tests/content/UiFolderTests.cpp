/*
 * Checks how a file's ending becomes a MIME type, which of those types pass as a cover or as
 * audio, and where the page's folder is looked for. The type tests are tables of paths. The folder
 * search is given a made-up module path, and real folders are created around it.
 */
#include "content/MimeTypes.h"
#include "content/UiFolder.h"
#include "tests/TestUtilities.h"

#include <gtest/gtest.h>

TEST (MimeTypes, EndingsOfTheWholePathDecideIgnoringCase)
{
    // Only the last part of the path counts: "/ui/page.html/inner" has no ending of its own and
    // gets the general type.
    const std::pair<const char*, const char*> cases[] = {
        {"/ui/app.JS", "application/javascript"},
        {"/ui/font.woff2", "font/woff2"},
        {"/ui/font.woff", "font/woff"},
        {"/lib/clip.wav", "application/octet-stream"},
        {"/lib/clip.aif", "application/octet-stream"},
        {"/lib/clip.flac", "application/octet-stream"},
        {"/lib/Cover.JPEG", "image/jpeg"},
        {"/lib/clip.ogg", "audio/ogg"},
        {"/lib/clip.mp3", "audio/mpeg"},
        {"/ui/index.HTML", "text/html"},
        {"/ui/data.json", "application/json"},
        {"/ui/page.html/inner", "application/octet-stream"},
        {"/ui/noext", "application/octet-stream"},
    };

    for (const auto& [path, type] : cases)
    {
        EXPECT_EQ (mimeTypeForFile (juce::File (path)), type) << path;
        EXPECT_EQ (mimeTypeForPath (path), type) << path;
    }

    // By bytes, a name that is no UTF-8 still has its ending read.
    EXPECT_EQ (mimeTypeForPath ("/lib/Caf\xe9.PNG"), "image/png");
}

TEST (MimeTypes, CoversMayOnlyBeImagesABrowserMerelyShowsAndAudioOnlyAudio)
{
    struct Case
    {
        const char* path;
        bool isCover, isAudio;
    };
    // An SVG is an image but can carry script, so it is no cover. "a.wav" is not audio here
    // because its ending maps to the general type.
    const Case cases[] = {
        {"a.png", true, false},   {"a.jpg", true, false},  {"a.jpeg", true, false},  {"a.gif", true, false},
        {"a.webp", true, false},  {"a.ogg", false, true},  {"a.mp3", false, true},   {"a.svg", false, false},
        {"a.html", false, false}, {"a.js", false, false},  {"a.json", false, false}, {"a.css", false, false},
        {"a.mp4", false, false},  {"a.wav", false, false}, {"a", false, false},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (isInertImageType (mimeTypeForPath (c.path)), c.isCover) << c.path;
        EXPECT_EQ (isAudioType (mimeTypeForPath (c.path)), c.isAudio) << c.path;
    }
}

TEST (FindUiFolder, TriesTheBundleThenFiveThenFourLevelsUp)
{
    // base/a/b/c/Bundle.vst3/Contents/x86_64-linux/module.so
    const auto base = testing_utilities::freshFolder ("ui-folder-search");
    const auto module = base.getChildFile ("a/b/c/Bundle.vst3/Contents/x86_64-linux/module.so");
    const auto inBundle = base.getChildFile ("a/b/c/Bundle.vst3/Contents/Resources/ui");
    // Counted from module.so: one level up is x86_64-linux, then Contents, Bundle.vst3, c, and the
    // fifth is b. The fourth, c, gives the next candidate.
    const auto fiveUp = base.getChildFile ("a/b/Resources/ui");
    const auto fourUp = base.getChildFile ("a/b/c/Resources/ui");

    struct Case
    {
        std::vector<juce::File> existing;
        juce::File expected;
    };
    // Each case drops the candidate that won before. With none present the answer is still the
    // bundle's folder, so a returned folder need not exist.
    const Case cases[] = {
        {{inBundle, fiveUp, fourUp}, inBundle},
        {{fiveUp, fourUp}, fiveUp},
        {{fourUp}, fourUp},
        {{}, inBundle},
    };

    for (const auto& c : cases)
    {
        // Folders left from the case before would win the search again. The module file itself is
        // never created: only its path matters.
        base.getChildFile ("a").deleteRecursively();
        for (const auto& folder : c.existing)
            folder.createDirectory();
        EXPECT_EQ (findUiFolder (module), c.expected) << c.existing.size() << " candidates present";
    }

    // A file where a folder should be does not count.
    base.getChildFile ("a").deleteRecursively();
    inBundle.getParentDirectory().createDirectory();
    inBundle.replaceWithText ("not a folder");
    fourUp.createDirectory();
    EXPECT_EQ (findUiFolder (module), fourUp);
}

// Called without an argument, the search starts from the running binary, here the test program.
TEST (FindUiFolder, DefaultsToTheRunningModule)
{
    const auto module = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    EXPECT_EQ (findUiFolder(), findUiFolder (module));
}
