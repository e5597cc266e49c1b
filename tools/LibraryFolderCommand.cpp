/*
 * Prints the processor's default library folder as one stdout line, ignoring arguments.
 */
#include "tools/Commands.h"

#include "plugin/LumbraProcessor.h"

#include <iostream>

int runLibraryFolderCommand (const std::vector<std::string>&)
{
    std::cout << LumbraProcessor::defaultLibraryFolder().getFullPathName() << "\n";
    return 0;
}
