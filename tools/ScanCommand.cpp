/*
 * Scans one library root and writes either its JSON or a readable summary to the given stream.
 * Arguments are checked first, then the root is tested only to decide on a warning, and the scan
 * runs either way. The summary needs the scan variant that also collects skipped folders, while
 * the JSON path uses the plain one. Bad arguments return 2, a failed output stream returns 1.
 */
#include "tools/ScanCommand.h"

#include "library/LibraryJson.h"

#include <juce_core/juce_core.h>

#include <sstream>

namespace lumbra
{

namespace
{
    const char* const usage = "usage: lumbra scan [--summary] ROOT\n";

    // Only a count of exactly 1 takes the singular, so zero reads as "0 packs".
    std::string plural (std::size_t count, const char* singular, const char* pluralForm)
    {
        return std::to_string (count) + " " + (count == 1 ? singular : pluralForm);
    }
} // namespace

std::string formatScanSummary (const alc::Library& library, const std::vector<alc::SkippedFolder>& skippedFolders)
{
    std::ostringstream text;
    std::size_t elementCount = 0, renderCount = 0;

    for (const auto& pack : library.packs)
    {
        // Counted per pack for its own line, then added to the grand total.
        std::size_t renders = 0;
        for (const auto& element : pack.elements)
            renders += element.renders.size();

        elementCount += pack.elements.size();
        renderCount += renders;

        // The key is optional and is dereferenced only when present; a pack without one prints "no
        // key".
        text << "pack \"" << pack.name << "\": " << (pack.key ? "key " + *pack.key : std::string ("no key")) << ", "
             << pack.bpm << " bpm, version " << pack.version << ", "
             << plural (pack.elements.size(), "element", "elements") << ", " << plural (renders, "render", "renders")
             << " (folder \"" << pack.id << "\")\n";
    }

    for (const auto& folder : skippedFolders)
        text << "skipped \"" << folder.name << "\": " << folder.reason << "\n";

    text << plural (library.packs.size(), "pack", "packs") << ", " << plural (elementCount, "element", "elements")
         << ", " << plural (renderCount, "render", "renders") << "; "
         << plural (skippedFolders.size(), "folder", "folders") << " skipped\n";

    return text.str();
}

int runScanCommand (const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    bool summary = false;
    std::vector<std::string> roots;

    for (const auto& argument : arguments)
    {
        if (argument == "--summary")
        {
            summary = true;
        }
        else if (argument.size() > 1 && argument.front() == '-')
        {
            err << "lumbra scan: unknown option " << argument << "\n" << usage;
            return 2;
        }
        else
        {
            roots.push_back (argument);
        }
    }

    // Options may stand before or after the root, so the count is checked once all arguments are
    // read. None or several roots print the usage.
    if (roots.size() != 1)
    {
        err << usage;
        return 2;
    }

    const auto& root = roots.front();
    // The byte length is passed explicitly and the text is decoded as UTF-8, so folder names
    // beyond ASCII are tested correctly.
    const auto rootText = juce::String::fromUTF8 (root.data(), (int) root.size());
    const auto rootFolder = juce::File::isAbsolutePath (rootText)
                                ? juce::File (rootText)
                                : juce::File::getCurrentWorkingDirectory().getChildFile (rootText);

    // The JSON on stdout stays exactly the plug-in's; the note goes to stderr.
    if (! rootFolder.isDirectory())
        err << "lumbra scan: " << root << " is not a folder; the library is empty\n";

    if (summary)
    {
        std::vector<alc::SkippedFolder> skipped;
        const auto library = alc::scanLibrary (root, skipped);
        out << formatScanSummary (library, skipped);
    }
    else
    {
        const auto json = alc::libraryToJson (alc::scanLibrary (root));
        // Written as raw bytes with no newline added, which keeps the output identical to the
        // serialised library.
        out.write (json.data(), static_cast<std::streamsize> (json.size()));
    }

    out.flush();
    // The state is read after the flush, so a write error that surfaces only then still gives 1. A
    // root that is not a folder does not change the exit code.
    return out ? 0 : 1;
}

} // namespace lumbra
