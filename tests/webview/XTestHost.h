#pragma once

/** What a test program that opens JUCE windows on a bare Xvfb must do itself (JUCE does it only
    in standalone apps): initialise Xlib for threads before the first connection, survive X
    errors, and make sure the atoms JUCE and XEmbed read exist.
*/
namespace x_test_host
{

/** Call once, before JUCE opens the display. False when there is no display. */
bool prepare();

} // namespace x_test_host
