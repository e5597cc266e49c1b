#pragma once

#include <string>
#include <vector>

namespace alc::platform
{

/** A command-line program's arguments after its own name, as UTF-8: on Linux the bytes it was
    given; on Windows what the wide command line says (main's argv there is in the system's
    code page, which cannot hold every name), an unpaired surrogate as WTF-8.
*/
std::vector<std::string> commandLineArguments (int argc, char** argv);

/** Makes standard output and standard error carry bytes untouched, as they do on Linux: on
    Windows they would otherwise write each "\n" as "\r\n", which breaks a served image or sound.
*/
void useBinaryStandardStreams();

} // namespace alc::platform
