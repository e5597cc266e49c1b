#pragma once

namespace alc
{

/** How a request to preview an element ended. */
enum class LoadOutcome
{
    started,
    cancelled,
    noRender,   // nothing listed to play, or no render for any tempo
    unreadable, // not a regular file, or not audio this plug-in can decode
    refused     // empty, beyond the loop limits, or too large for the memory at hand
};

} // namespace alc
