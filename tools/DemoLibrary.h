#pragma once

#include <juce_core/juce_core.h>

#include <ostream>
#include <string>
#include <vector>

namespace lumbra
{

/** How a demo element sounds. */
enum class DemoVoice
{
    drums,
    bass,
    chords,
    pad,
    vox,
    perc,
    acid,
    riser
};

struct DemoElement
{
    std::string name;
    DemoVoice voice;
    bool inProjectFolder = false;
};

/** One pack of the demo library, laid out and named as real packs are. */
struct DemoPack
{
    std::string id;
    std::string author, genre, checkedBy; // as the marker file names spell them, underscores for spaces
    int rootNote = 57;                    // MIDI note of the key's root
    bool minor = true;
    juce::uint32 coverTop = 0, coverBottom = 0;
    std::vector<DemoElement> elements;
};

/** The demo library's packs. */
const std::vector<DemoPack>& demoPacks();

/** The tempos every demo element is rendered at, and the renders' format. */
const std::vector<int>& demoRenderTempos();
constexpr double demoSampleRate = 22050.0;
constexpr int demoLoopBeats = 32;

/** Writes the demo library into folder (created when missing): per pack its marker files, a PNG
    cover, gzipped placeholder clips (loose and in a project folder with a "Samples" folder) and
    Ogg Vorbis renders that are real 32-beat loops at each render tempo. The same bytes come out on
    every run. Files of the same names are replaced; nothing else in the folder is touched.
    Returns false when a file could not be written.
*/
bool writeDemoLibrary (const juce::File& folder);

/** "lumbra demo-library DIR". */
int runDemoLibraryCommand (const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace lumbra
