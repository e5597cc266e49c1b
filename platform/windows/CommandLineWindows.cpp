/*
 * Gives the program's arguments as byte strings and switches standard output and standard error to
 * binary.
 */
#include "platform/CommandLine.h"

#include "platform/windows/WidePaths.h"
#include "platform/windows/Win32.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

namespace alc::platform
{

std::vector<std::string> commandLineArguments (int, char**)
{
    int count = 0;
    auto* const arguments = ::CommandLineToArgvW (::GetCommandLineW(), &count);
    if (arguments == nullptr)
        return {};

    std::vector<std::string> result;
    // Starts at 1 because the first entry is the program's own name.
    for (int i = 1; i < count; ++i)
        result.push_back (pathBytesFromWide (arguments[i]));

    ::LocalFree (arguments);
    return result;
}

void useBinaryStandardStreams()
{
    // Flushed first, so text already buffered is still written under the old mode.
    std::fflush (stdout);
    std::fflush (stderr);
    ::_setmode (::_fileno (stdout), _O_BINARY);
    ::_setmode (::_fileno (stderr), _O_BINARY);
}

} // namespace alc::platform
