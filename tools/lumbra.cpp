#include "plugin/PluginIdentity.h"
#include "tools/PreviewCommand.h"

#include <cstring>
#include <iostream>
#include <string>

namespace
{
int printUsage (std::ostream& out, int exitCode)
{
    out << "usage: lumbra --version\n";
    return exitCode;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return printUsage (std::cerr, 2);

    const std::string command = argv[1];
    if (command == "--version")
    {
        std::cout << "lumbra " << alc::identity::versionString << " (" << alc::identity::pluginName << ")\n";
        return 0;
    }

    if (command == "preview")
        return runPreviewCommand (argc - 2, argv + 2);

    if (command == "--help" || command == "-h")
        return printUsage (std::cout, 0);

    return printUsage (std::cerr, 2);
}
