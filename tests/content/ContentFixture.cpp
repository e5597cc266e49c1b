/*
 * Builds on disk the folders and links that the content tests read, and reports whether the links
 * could be made. createTree writes ordinary files through write and then links to them through
 * makeLink, gathering the outcomes in linksMade. Tests pass that flag to whyLinksAreMissing, which
 * turns it into a reason to skip or into nothing.
 */
#include "tests/content/ContentFixture.h"

#include "tests/TestUtilities.h"

#if defined(_WIN32)
#include "platform/windows/Win32.h"
#else
#include <sys/stat.h>
#endif

namespace content_fixture
{

namespace
{
    // Creates missing parent folders, so callers can name deep paths in any order. It returns the
    // file so that createTree can write it and record its path in one statement.
    juce::File write (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text, false, false, "\n");
        return file;
    }

} // namespace

bool makeLink (const juce::File& target, const juce::File& linkFile)
{
    linkFile.getParentDirectory().createDirectory();
#if defined(_WIN32)
    // JUCE makes no links when built with MinGW. Wine 8 reports success and makes nothing, so
    // whether the link is there decides.
    constexpr DWORD allowUnprivilegedCreate = 0x2; // not yet in MinGW's headers
    // Windows tells folder links from file links, and the kind is read from the target, so the
    // target must exist before its link is made.
    const DWORD kind = target.isDirectory() ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
    ::CreateSymbolicLinkW (linkFile.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(),
                           kind | allowUnprivilegedCreate);
    return linkFile.isSymbolicLink();
#else
    // The true lets the link replace a file already at that path.
    return target.createSymbolicLink (linkFile, true);
#endif
}

std::optional<std::string> whyLinksAreMissing (bool linksMade)
{
#if defined(_WIN32)
    // Only a failure on Windows gets a reason. Elsewhere the result is empty even when linksMade
    // is false, so the test goes on and fails.
    if (! linksMade)
        return testing_utilities::runningUnderWine()
                   ? "Wine makes no symbolic links (CreateSymbolicLinkW succeeds without making one)"
                   : "this account may not make symbolic links (Windows needs the developer mode or an administrator)";
#endif
    juce::ignoreUnused (linksMade);
    return std::nullopt;
}

Tree createTree (const juce::File& base)
{
    Tree tree;
    tree.base = base;
    tree.library = base.getChildFile ("Library");
    tree.ui = base.getChildFile ("Bundle/Contents/Resources/ui");
    tree.outside = base.getChildFile ("Outside");
    tree.libraryLookalike = base.getChildFile ("Library-private");

    const juce::String id = "Midnight Drive_Am_120_1_0";
    tree.pack = tree.library.getChildFile (id);
    tree.clip = write (tree.pack.getChildFile (id + "_alc/Bass_Wobble_Fm_140_Wavetable.alc"), "alc clip");
    write (tree.pack.getChildFile (id + "_alc/Bass+Wobble.alc"), "plus clip");
    tree.cover = write (tree.pack.getChildFile (id + "_Cover/cover.png"), "cover image bytes");
    tree.render = write (tree.pack.getChildFile (id + "_Render/Bass_Wobble_Fm_140_Wavetable_120.ogg"), "ogg bytes");
    // A reader that decodes "+" as a blank would look for "Bass Wobble_120.ogg", which does not
    // exist.
    tree.plusNamedRender = write (tree.pack.getChildFile (id + "_Render/Bass+Wobble_120.ogg"), "plus ogg bytes");
    // The path is set on every platform, but on Windows nothing is created there.
    tree.fifoRender = tree.pack.getChildFile (id + "_Render/Bass_Wobble_Fm_140_Wavetable_133.ogg");
#if ! defined(_WIN32) // no FIFOs in a Windows folder
    ::mkfifo (tree.fifoRender.getFullPathName().toRawUTF8(), 0600);
#endif
    tree.unlistedImage = write (tree.pack.getChildFile ("cover.png"), "unlisted image bytes");
    tree.unlistedAudio = write (tree.pack.getChildFile ("loose_120.ogg"), "unlisted ogg bytes");
    write (tree.pack.getChildFile (id + "_Cover/page.html"), "<script>unlisted</script>");
    write (tree.pack.getChildFile (id + "_Cover/vector.svg"), "<svg onload='unlisted()'/>");

    // A pack kept on another disk and linked into the library: the scan follows the link.
    const juce::String linkedId = "Neon Rain_Cm_133_1_0";
    const auto otherDisk = base.getChildFile ("Other Disk").getChildFile (linkedId);
    write (otherDisk.getChildFile (linkedId + "_alc/Lead_Saw_Cm_133_Serum.alc"), "linked clip");
    write (otherDisk.getChildFile (linkedId + "_Cover/art.jpg"), "linked cover bytes");
    write (otherDisk.getChildFile (linkedId + "_Render/Lead_Saw_Cm_133_Serum_133.ogg"), "linked ogg bytes");
    tree.linkedPack = tree.library.getChildFile (linkedId);
    // This first result sets linksMade; the later ones are combined with &=, which still tries
    // each link after one has failed.
    tree.linksMade = makeLink (otherDisk, tree.linkedPack);
    // Both paths run through the link, not through Other Disk, because the library lists them that
    // way.
    tree.linkedCover = tree.linkedPack.getChildFile (linkedId + "_Cover/art.jpg");
    tree.linkedRender = tree.linkedPack.getChildFile (linkedId + "_Render/Lead_Saw_Cm_133_Serum_133.ogg");

    write (tree.ui.getChildFile ("index.html"), "<html>the real page</html>");
    write (tree.ui.getChildFile ("app.JS"), "console.log('app');");
    write (tree.ui.getChildFile ("font.woff2"), "font bytes");
    write (tree.ui.getChildFile ("clip.wav"), "ui wav bytes");
    write (tree.ui.getChildFile ("assets/logo.svg"), "<svg/>");

    const juce::String secret (secretMarker);
    // The index.html here shares its name with the UI folder's page, so only the bytes show which
    // one was served.
    for (const auto* name : {"secret.png", "secret.ogg", "secret.wav", "secret.html", "index.html", "secret"})
        write (tree.outside.getChildFile (name), secret + " " + name);
    // "Library-private" begins with "Library", so a bare prefix comparison of paths would take it
    // for part of the library.
    write (tree.libraryLookalike.getChildFile ("secret.png"), secret + " lookalike");
    // Two levels above the UI folder, where ../../secret.html would lead.
    write (base.getChildFile ("Bundle/Contents/secret.html"), secret + " beside the UI folder");

    // Links that lead out of the allowed folders where the scan lists nothing, and one that
    // stays inside.
    tree.linksMade &= makeLink (tree.outside.getChildFile ("secret.png"), tree.pack.getChildFile ("escape.png"));
    tree.linksMade &= makeLink (tree.outside, tree.library.getChildFile ("Linked Outside"));
    // This link stays inside and points at a listed cover, yet its own path is not a listed one.
    tree.linksMade &= makeLink (tree.cover, tree.library.getChildFile ("inner-link.png"));
    tree.linksMade &= makeLink (tree.outside.getChildFile ("secret.html"), tree.ui.getChildFile ("escape.html"));
    tree.linksMade &= makeLink (tree.outside, tree.ui.getChildFile ("linked"));

    return tree;
}

} // namespace content_fixture
