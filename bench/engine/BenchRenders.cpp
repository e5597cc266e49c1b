/*
 * Makes the Ogg renders the benchmarks load, on first request, and hands back the file already on
 * disk after that.
 */
#include "BenchRenders.h"

#include "tests/engine/AudioFixtures.h"

namespace bench_renders
{

juce::File renderFile (bool groove)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vorla-bench-engine");
    folder.createDirectory();
    auto ogg = folder.getChildFile (groove ? "groove_120_16s.ogg" : "tone_120_16s.ogg");
    // Only the name is checked, so after a change to the fixtures an existing file must be deleted
    // to be rewritten.
    if (! ogg.existsAsFile())
    {
        const auto length = (int) (16 * fileRate);
        audio_fixtures::writeOgg (ogg,
                                  groove ? audio_fixtures::makeGroove (2, length, fileRate)
                                         : audio_fixtures::makeTone (2, length, fileRate, 441.0),
                                  fileRate);
    }
    return ogg;
}

} // namespace bench_renders
