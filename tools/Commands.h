#pragma once

#include <string>
#include <vector>

/** The subcommands of `lumbra`; each takes the arguments after its name and returns the
    process exit code.
*/
int runLibraryFolderCommand (const std::vector<std::string>& args);
