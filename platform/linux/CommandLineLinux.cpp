/*
 * Turns argv into strings without the program name; argc 0 gives none.
 */
#include "platform/CommandLine.h"

namespace alc::platform
{

std::vector<std::string> commandLineArguments (int argc, char** argv)
{
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

void useBinaryStandardStreams() {}

} // namespace alc::platform
