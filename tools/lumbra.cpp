#include "plugin/PluginIdentity.h"
#include "tools/DemoLibrary.h"
#include "tools/ScanCommand.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace
{
int printUsage (std::ostream& out, int exitCode)
{
    out << "usage: lumbra --version\n"
           "       lumbra scan [--summary] ROOT\n"
           "       lumbra demo-library DIR\n";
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

    const std::vector<std::string> arguments (argv + 2, argv + argc);
    if (command == "scan")
        return lumbra::runScanCommand (arguments, std::cout, std::cerr);
    if (command == "demo-library")
        return lumbra::runDemoLibraryCommand (arguments, std::cout, std::cerr);

    if (command == "--help" || command == "-h")
        return printUsage (std::cout, 0);

    return printUsage (std::cerr, 2);
}
