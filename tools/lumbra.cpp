/*
 * Entry point of the lumbra command-line tool: it takes the first word as a command name and hands
 * the words after it to the matching function. One table drives both the dispatch in main and the
 * usage text, so a new entry shows up in both. The number that function returns becomes the exit
 * status, while a missing or unknown command prints the usage on stderr and exits with 2.
 */
#include "platform/CommandLine.h"
#include "plugin/PluginIdentity.h"
#include "tools/Commands.h"
#include "tools/DemoLibrary.h"
#include "tools/ScanCommand.h"

#include <iostream>
#include <string>
#include <vector>

namespace
{
struct Command
{
    const char* name;
    const char* synopsis;
    // A plain function pointer, so the lambdas in the table must capture nothing.
    int (*run) (const std::vector<std::string>&);
};

const Command commands[] = {
    {"library-folder", "library-folder            print the plug-in's default library folder", runLibraryFolderCommand},
    {"serve", "serve ROOT PATH           print what the page receives for PATH (body on stdout, MIME type on stderr)",
     runServeCommand},
    {"scan", "scan [--summary] ROOT     print the library JSON for ROOT, or a summary of its packs and skipped folders",
     [] (const std::vector<std::string>& args) { return lumbra::runScanCommand (args, std::cout, std::cerr); }},
    {"demo-library", "demo-library DIR          write a small demo library into DIR",
     [] (const std::vector<std::string>& args) { return lumbra::runDemoLibraryCommand (args, std::cout, std::cerr); }},
    {"preview", "preview --renders JSON --out OUT.wav [...]  bounce an element's preview through the plug-in",
     runPreviewCommand},
};

// Hands exitCode back, so main can print the usage and return in one statement.
int printUsage (std::ostream& out, int exitCode)
{
    out << "usage: lumbra --version\n";
    for (const auto& command : commands)
        out << "       lumbra " << command.synopsis << "\n";
    return exitCode;
}
} // namespace

int main (int argc, char** argv)
{
    // The same bytes out as on Linux: served files whole, and text with "\n" line ends.
    alc::platform::useBinaryStandardStreams();

    const auto arguments = alc::platform::commandLineArguments (argc, argv);
    if (arguments.empty())
        return printUsage (std::cerr, 2);

    // Safe to read only after the empty check above; the reference lives as long as arguments.
    const auto& name = arguments.front();
    if (name == "--version")
    {
        std::cout << "lumbra " << alc::identity::versionString << " (" << alc::identity::pluginName << ")\n";
        return 0;
    }

    if (name == "--help" || name == "-h")
        return printUsage (std::cout, 0);

    // For "serve ROOT PATH" the function gets {"ROOT", "PATH"}, the two words runServeCommand
    // insists on.
    for (const auto& command : commands)
        if (name == command.name)
            return command.run ({arguments.begin() + 1, arguments.end()});

    std::cerr << "lumbra: unknown command '" << name << "'\n";
    return printUsage (std::cerr, 2);
}
