#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

/** A small tree for the content server's tests and fuzz target: a library whose scan lists a
    cover and renders (one pack of its own, one linked in from another folder), a UI folder, and
    files outside both whose bytes must never reach the page. Links inside the library and the
    UI folder point out of them, as a hostile or careless setup would, and files inside the
    library that the scan does not list stand beside the listed ones.
*/
namespace content_fixture
{

/** Written into every file outside the library and the UI folder. */
inline constexpr const char* secretMarker = "SECRET-OUTSIDE-THE-ALLOWED-ROOTS";

struct Tree
{
    juce::File base;
    juce::File library;          // base/Library
    juce::File pack;             // the pack folder of its own
    juce::File cover;            // the pack's listed cover (.png)
    juce::File render;           // a listed render of the pack's element
    juce::File plusNamedRender;  // a listed render whose name holds "+"
    juce::File fifoRender;       // a listed render that is a FIFO, not a regular file
    juce::File clip;             // a listed clip
    juce::File linkedPack;       // library/<pack> linking to base/Other Disk/<pack>
    juce::File linkedCover;      // the linked pack's cover, by its path through the link
    juce::File linkedRender;     // the linked pack's render, by its path through the link
    juce::File unlistedImage;    // pack/cover.png: inside the library, not listed
    juce::File unlistedAudio;    // pack/loose_120.ogg: inside the library, not listed
    juce::File ui;               // base/Bundle/Contents/Resources/ui
    juce::File outside;          // base/Outside: secret files
    juce::File libraryLookalike; // base/Library-private: a sibling whose name extends the root's
    bool linksMade = false;      // every link above was made (Windows may make none)
};

/** Builds the tree below base (which must be empty or missing). */
Tree createTree (const juce::File& base);

/** Makes linkFile a symbolic link to target; false when the system made none. */
bool makeLink (const juce::File& target, const juce::File& linkFile);

/** Why a test that needs links it could not make cannot run: on Windows, where making one takes a
    privilege or the developer mode, and Wine makes none at all. Nothing on Linux, where such a
    test fails instead.
*/
std::optional<std::string> whyLinksAreMissing (bool linksMade);

} // namespace content_fixture
