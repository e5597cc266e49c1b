#include "tests/content/ContentFixture.h"

namespace content_fixture
{

namespace
{
    juce::File write (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text, false, false, "\n");
        return file;
    }

    void link (const juce::File& target, const juce::File& linkFile)
    {
        linkFile.getParentDirectory().createDirectory();
        target.createSymbolicLink (linkFile, true);
    }
} // namespace

Tree createTree (const juce::File& base)
{
    Tree tree;
    tree.base = base;
    tree.library = base.getChildFile ("Library");
    tree.pack = tree.library.getChildFile ("Midnight Drive_Am_120_1_0");
    tree.ui = base.getChildFile ("Bundle/Contents/Resources/ui");
    tree.outside = base.getChildFile ("Outside");
    tree.libraryLookalike = base.getChildFile ("Library-private");

    write (tree.pack.getChildFile ("Midnight Drive_Am_120_1_0_alc/Bass_Wobble_Fm_140_Wavetable.alc"), "alc clip");
    tree.cover = write (tree.pack.getChildFile ("cover.png"), "cover image bytes");
    tree.plusNamedAudio = write (tree.pack.getChildFile ("Bass+Wobble_120.ogg"), "ogg bytes");
    tree.wavAudio = write (tree.pack.getChildFile ("Bass_Wobble_Fm_140_Wavetable_120.wav"), "wav bytes");
    write (tree.pack.getChildFile ("clip.mp3"), "mp3 bytes");

    write (tree.ui.getChildFile ("index.html"), "<html>the real page</html>");
    write (tree.ui.getChildFile ("app.JS"), "console.log('app');");
    write (tree.ui.getChildFile ("font.woff2"), "font bytes");
    write (tree.ui.getChildFile ("clip.wav"), "ui wav bytes");
    write (tree.ui.getChildFile ("assets/logo.svg"), "<svg/>");

    const juce::String secret (secretMarker);
    for (const auto* name : {"secret.png", "secret.ogg", "secret.wav", "secret.html", "index.html", "secret"})
        write (tree.outside.getChildFile (name), secret + " " + name);
    write (tree.libraryLookalike.getChildFile ("secret.png"), secret + " lookalike");
    write (base.getChildFile ("Bundle/Contents/secret.html"), secret + " beside the UI folder");

    // Links that lead out of the allowed folders, and one that stays inside.
    link (tree.outside.getChildFile ("secret.png"), tree.pack.getChildFile ("escape.png"));
    link (tree.outside, tree.library.getChildFile ("Linked Outside"));
    link (tree.cover, tree.library.getChildFile ("inner-link.png"));
    link (tree.outside.getChildFile ("secret.html"), tree.ui.getChildFile ("escape.html"));
    link (tree.outside, tree.ui.getChildFile ("linked"));

    return tree;
}

} // namespace content_fixture
