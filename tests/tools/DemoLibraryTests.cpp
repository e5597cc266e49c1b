// The demo library that scripts/run shows a producer on first look.

#include "library/LibraryScanner.h"
#include "tests/TestUtilities.h"
#include "tools/DemoLibrary.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// Writes the library once and shares it between the tests. The test framework makes a new fixture
// object for each test, so the folder and the result have to be static. Tests must leave the
// folder unchanged, since another test may read it afterwards.
class DemoLibrary : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = testing_utilities::freshFolder ("demo-library");
        // The result is only stored here; each test asserts it first, so a failed write is
        // reported there and not as a series of missing files.
        written = lumbra::writeDemoLibrary (folder);
    }

    static juce::Array<juce::File> allFiles (const juce::File& root)
    {
        auto files = root.findChildFiles (juce::File::findFiles, true, "*");
        // The order of a folder listing is not fixed. Sorting lets two copies of the library be
        // compared index by index.
        files.sort();
        return files;
    }

    static inline juce::File folder;
    static inline bool written = false;
};

// Looks up each expected pack and element by name or id, so the order in which the scan returns
// them does not matter. A failed ASSERT leaves only this function, and the calling test goes on
// with its next check.
void expectTheDemoPacks (const alc::Library& library)
{
    ASSERT_EQ (library.packs.size(), lumbra::demoPacks().size());

    for (const auto& demo : lumbra::demoPacks())
    {
        SCOPED_TRACE (demo.id);
        const auto pack =
            std::find_if (library.packs.begin(), library.packs.end(), [&] (const auto& p) { return p.id == demo.id; });
        // Stops before the iterator is used, because end() must not be dereferenced.
        ASSERT_NE (pack, library.packs.end());

        EXPECT_EQ (pack->author, "Lumbra Demo");
        EXPECT_EQ (pack->checkedBy, "Demo Desk");
        EXPECT_FALSE (pack->genre.empty());
        EXPECT_FALSE (pack->coverPath.empty());
        ASSERT_EQ (pack->elements.size(), demo.elements.size());

        for (const auto& demoElement : demo.elements)
        {
            SCOPED_TRACE (demoElement.name);
            const auto element = std::find_if (pack->elements.begin(), pack->elements.end(),
                                               [&] (const auto& e) { return e.name == demoElement.name; });
            ASSERT_NE (element, pack->elements.end());
            EXPECT_EQ (element->hasProjectFolder, demoElement.inProjectFolder);
            EXPECT_FALSE (element->category.empty());
            EXPECT_FALSE (element->device.empty());

            std::vector<int> tempos;
            for (const auto& render : element->renders)
                tempos.push_back (render.first);
            // Vectors are compared item by item, so the tempos must match in order and number as
            // well as in value.
            EXPECT_EQ (tempos, lumbra::demoRenderTempos());
        }
    }
}

void expectThirtyTwoBeatLoopsAtTheirTempo (const alc::Library& library)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    int checked = 0;

    for (const auto& pack : library.packs)
        for (const auto& element : pack.elements)
            for (const auto& [tempo, path] : element.renders)
            {
                SCOPED_TRACE (path);
                std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));
                ASSERT_NE (reader, nullptr);
                EXPECT_EQ (reader->getFormatName(), "Ogg-Vorbis file");
                EXPECT_EQ (reader->sampleRate, lumbra::demoSampleRate);
                EXPECT_EQ (reader->numChannels, 1u);

                // Beats times 60 divided by the tempo gives seconds: 32 beats at 128 per minute
                // last 15 seconds. The product with the sample rate is rounded to the nearest
                // whole sample, and the file must match it exactly.
                const auto expectedLength = std::lround (lumbra::demoLoopBeats * 60.0 / tempo * lumbra::demoSampleRate);
                EXPECT_EQ (reader->lengthInSamples, expectedLength);

                juce::AudioBuffer<float> audio (1, (int) reader->lengthInSamples);
                ASSERT_TRUE (reader->read (&audio, 0, audio.getNumSamples(), 0, true, false));
                // A peak above half of full scale rules out silent or very faint renders.
                EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.5f);
                // Sound in the last bar too: the loop runs its whole length.
                const auto lastBar = (int) (expectedLength * 7 / 8);
                EXPECT_GT (audio.getRMSLevel (0, lastBar, audio.getNumSamples() - lastBar), 0.01f);
                ++checked;
            }

    // Guards against passing without checking anything: with no packs or no renders the loops
    // above would run zero times and report no failure.
    EXPECT_EQ (checked, 36);
}

void expectWellFormedClipsAndCovers (const alc::Library& library)
{
    for (const auto& pack : library.packs)
    {
        // An image that cannot be decoded comes back invalid, with a width of 0, so both checks
        // fail without a crash.
        const auto cover = juce::ImageFileFormat::loadFrom (juce::File (pack.coverPath));
        EXPECT_TRUE (cover.isValid());
        EXPECT_EQ (cover.getWidth(), 256);

        for (const auto& element : pack.elements)
        {
            SCOPED_TRACE (element.alcPath);
            const auto bytes = testing_utilities::readBytes (juce::File (element.alcPath));
            // The two indexed reads below need at least two bytes.
            ASSERT_GT (bytes.size(), 2u);
            // The casts matter where char is signed: 0x8b would otherwise be -117 and never equal
            // 139.
            EXPECT_EQ ((unsigned char) bytes[0], 0x1f); // gzip
            EXPECT_EQ ((unsigned char) bytes[1], 0x8b);

            juce::FileInputStream file {juce::File (element.alcPath)};
            // The false keeps ownership of the file stream here, so it must be declared first and
            // outlive the decompressor.
            juce::GZIPDecompressorInputStream gzip (&file, false, juce::GZIPDecompressorInputStream::gzipFormat);
            const auto xml = juce::parseXML (gzip.readEntireStreamAsString());
            ASSERT_NE (xml, nullptr);
            EXPECT_TRUE (xml->hasTagName ("Ableton"));
        }
    }
}

// One test for what a scan of the demo shows, so the library is written once for it.
TEST_F (DemoLibrary, ScansIntoWellFormedPacksLoopsClipsAndCovers)
{
    ASSERT_TRUE (written);
    const auto library = alc::scanLibrary (folder.getFullPathName().toStdString());

    expectTheDemoPacks (library);
    expectThirtyTwoBeatLoopsAtTheirTempo (library);
    expectWellFormedClipsAndCovers (library);

    juce::int64 totalBytes = 0;
    for (const auto& file : allFiles (folder))
        totalBytes += file.getSize();
    // Keeps the whole demo below 3,145,728 bytes, counting all files and not only those the scan
    // lists.
    EXPECT_LT (totalBytes, 3 * 1024 * 1024);
}

// Writes the library a second time into another folder and compares both. Anything that varies
// between runs, such as a time stamp or an unseeded random number, would show up as a difference.
TEST_F (DemoLibrary, SameBytesOnEveryRun)
{
    ASSERT_TRUE (written);
    const auto again = testing_utilities::freshFolder ("demo-library-again");
    ASSERT_TRUE (lumbra::writeDemoLibrary (again));

    const auto first = allFiles (folder), second = allFiles (again);
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ (first.size(), second.size());
    for (int i = 0; i < first.size(); ++i)
    {
        SCOPED_TRACE (first[i].getFullPathName());
        // Paths are compared relative to their own root, because the two roots differ.
        EXPECT_EQ (first[i].getRelativePathFrom (folder), second[i].getRelativePathFrom (again));
        // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message; the
        // trace above names the file.
        EXPECT_TRUE (testing_utilities::readBytes (first[i]) == testing_utilities::readBytes (second[i]));
    }
}

} // namespace
