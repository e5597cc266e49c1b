// Feeds arbitrary bytes to the project-state reader, as a host hands a project's state blob back.
// Besides what the sanitizers find, a state it accepts must be one the processor can use as it
// is, and every blob it refuses must leave a line for the log.

#include "plugin/ProjectState.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto reading = alc::readProjectState (data, size);

    if (! reading.state.has_value())
    {
        if (reading.problems.empty())
            std::abort();
        return 0;
    }

    const auto volume = reading.state->volume;
    if (! (volume >= 0.0f && volume <= 1.0f))
        std::abort();

    const auto& path = reading.state->libraryPath;
    if (! path.empty() && (path.front() != '/' || path.size() > 4096))
        std::abort();

    return 0;
}
