#pragma once

#include <string>
#include <vector>

/** The subcommands of `lumbra`; each takes the arguments after its name and returns the
    process exit code.
*/
int runLibraryFolderCommand (const std::vector<std::string>& args);

/** "serve ROOT PATH": prints what the page would receive for PATH with a library at ROOT.
    Body on stdout, MIME type on stderr; exit 1 when there is no resource.
*/
int runServeCommand (const std::vector<std::string>& args);

/** "preview --renders JSON --out OUT.wav [options]": renders offline what the plug-in's preview
    of an element sounds like in a host; the diagnostics messages go to stderr.
*/
int runPreviewCommand (const std::vector<std::string>& args);
