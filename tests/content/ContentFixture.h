#pragma once

#include <juce_core/juce_core.h>

/** A small tree for the content server's tests and fuzz target: a library with one pack, a UI
    folder, and files outside both whose bytes must never reach the page. Links inside the
    library and the UI folder point out of them, as a hostile or careless setup would.
*/
namespace content_fixture
{

/** Written into every file outside the library and the UI folder. */
inline constexpr const char* secretMarker = "SECRET-OUTSIDE-THE-ALLOWED-ROOTS";

struct Tree
{
    juce::File base;
    juce::File library;          // base/Library
    juce::File pack;             // the one pack folder
    juce::File cover;            // pack/cover.png
    juce::File plusNamedAudio;   // pack/Bass+Wobble_120.ogg
    juce::File wavAudio;         // pack/Bass_Wobble_Fm_140_Wavetable_120.wav
    juce::File ui;               // base/Bundle/Contents/Resources/ui
    juce::File outside;          // base/Outside: secret files
    juce::File libraryLookalike; // base/Library-private: a sibling whose name extends the root's
};

/** Builds the tree below base (which must be empty or missing). */
Tree createTree (const juce::File& base);

} // namespace content_fixture
