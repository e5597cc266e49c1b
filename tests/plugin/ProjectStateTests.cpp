#include "plugin/LumbraProcessor.h"
#include "plugin/ProjectState.h"
#include "support/PathText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** A blob as the processor saves it, with the volume's value and the library path as given. */
juce::MemoryBlock stateBlob (const juce::String& volumeText, const juce::String& libraryPath)
{
    juce::XmlElement root ("LumbraState");
    root.setAttribute ("libraryPath", libraryPath);
    auto* parameter = root.createNewChildElement ("PARAM");
    parameter->setAttribute ("id", "volume");
    parameter->setAttribute ("value", volumeText);

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (root, blob);
    return blob;
}

juce::MemoryBlock framed (const std::string& xml)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) xml.size());
    out.write (xml.data(), xml.size());
    out.writeByte (0);
    return blob;
}

alc::ProjectStateReading read (const juce::MemoryBlock& blob)
{
    return alc::readProjectState (blob.getData(), blob.getSize());
}

// Library folders in the platform's own form: what is absolute differs, and a Windows name is
// UTF-16, which a name that is not UTF-8 cannot be.
#if defined(_WIN32)
const std::string root = "C:\\";
const juce::String library {"C:\\Users\\user\\Music\\Lumbra\\Library"};
// The fuzz target's seed that is this platform's own blob for library at volume 0.4.
constexpr const char* ownBlobSeed = "seed19";
// Letters beyond ASCII, and an unpaired surrogate (WTF-8), which NTFS holds and UTF-8 cannot.
const std::string folderNotInUtf8 = "C:\\Users\\Zo\xc3\xab\\Caf\xc3\xa9 \xed\xa0\x80 Library";
#else
const std::string root = "/";
const juce::String library {"/home/user/Music/Lumbra/Library"};
constexpr const char* ownBlobSeed = "seed01";
const std::string folderNotInUtf8 = "/home/user/Caf\xe9 Library";
#endif
} // namespace

TEST (ProjectState, ReadsTheProcessorsOwnBlob)
{
    LumbraProcessor processor;
    {
        const auto seed = stateBlob ("0.4", library);
        processor.setStateInformation (seed.getData(), (int) seed.getSize());
    }

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    const auto reading = read (saved);
    ASSERT_TRUE (reading.state.has_value());
    EXPECT_TRUE (reading.problems.empty());
    EXPECT_NEAR (reading.state->volume, 0.4f, 1.0e-6f);
    EXPECT_EQ (reading.state->libraryPath, library.toStdString());

    // The fuzz target's first seed is this very blob: its generator frames as JUCE does.
    const auto seed = juce::File (VORLA_SOURCE_DIR).getChildFile ("fuzz/corpus/state_blob").getChildFile (ownBlobSeed);
    juce::MemoryBlock seedBytes;
    ASSERT_TRUE (seed.loadFileAsData (seedBytes)) << "run fuzz/make_state_blob_seeds.py";
    EXPECT_EQ (seedBytes, saved);
}

TEST (ProjectState, AFolderNameThatIsNotUtf8RoundTripsThroughTheProcessor)
{
    const auto& folder = folderNotInUtf8;

    LumbraProcessor processor;
    const auto seed = stateBlob ("1", juce::String::fromUTF8 (alc::pathText (folder).c_str()));
    processor.setStateInformation (seed.getData(), (int) seed.getSize());
    EXPECT_EQ (processor.getContentProvider().getLibraryPath(), folder);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto reading = read (saved);
    ASSERT_TRUE (reading.state.has_value());
    EXPECT_EQ (reading.state->libraryPath, folder);
}

TEST (ProjectState, FramingAgreesWithJuceOnWhatIsAState)
{
    const auto whole = stateBlob ("0.5", library);
    const auto* bytes = static_cast<const char*> (whole.getData());

    auto withLength = [&] (juce::uint32 counted)
    {
        juce::MemoryBlock copy (whole);
        static_cast<juce::uint32*> (copy.getData())[1] = juce::ByteOrder::swapIfBigEndian (counted);
        return copy;
    };

    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        {"whole", whole},
        {"without the zero byte", juce::MemoryBlock (bytes, whole.getSize() - 1)},
        {"cut inside the XML", juce::MemoryBlock (bytes, 40)},
        {"only the header", juce::MemoryBlock (bytes, 8)},
        {"header and one byte", juce::MemoryBlock (bytes, 9)},
        {"empty", juce::MemoryBlock()},
        {"length zero", withLength (0)},
        {"length shorter than the XML", withLength (30)},
        {"length beyond the blob", withLength (0x7fffffff)},
        {"length with the sign bit", withLength (0x80000010)},
        {"another magic number",
         [&]
         {
             juce::MemoryBlock copy (whole);
             copy[0] = 0x57;
             return copy;
         }()},
    };

    for (const auto& [name, blob] : cases)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (read (blob).state.has_value(), xml != nullptr) << name;
    }

    EXPECT_FALSE (alc::readProjectState (nullptr, 100).state.has_value());
}

TEST (ProjectState, VolumeFallsBackToTheDefaultOrIsLimited)
{
    struct Case
    {
        const char* text;
        float volume;
        bool reported;
    };

    for (const auto& c :
         {Case {"0.25", 0.25f, false}, Case {"1", 1.0f, false}, Case {"0", 0.0f, false}, Case {"nan", 1.0f, true},
          Case {"-nan", 1.0f, true}, Case {"inf", 1.0f, true}, Case {"-inf", 1.0f, true}, Case {"1e999", 1.0f, true},
          Case {"abc", 1.0f, true}, Case {"", 1.0f, true}, Case {"2.5", 1.0f, true}, Case {"-0.5", 0.0f, true}})
    {
        const auto reading = read (stateBlob (c.text, library));
        ASSERT_TRUE (reading.state.has_value()) << c.text;
        EXPECT_EQ (reading.state->volume, c.volume) << c.text;
        EXPECT_EQ (! reading.problems.empty(), c.reported) << c.text;
    }

    const auto withoutParameter = read (framed ("<LumbraState libraryPath=\"" + root + "a\"/>"));
    ASSERT_TRUE (withoutParameter.state.has_value());
    EXPECT_EQ (withoutParameter.state->volume, alc::defaultVolume);
    EXPECT_EQ (withoutParameter.state->libraryPath, root + "a");
}

TEST (ProjectState, UnusableLibraryPathsLeaveTheFolderAlone)
{
    std::vector<std::string> unusable {"relative/Library", "~/Music/Lumbra", "&#xD800;", root + "a/&#1114112;"};
#if defined(_WIN32)
    // A path from the root of whichever drive is current, one relative to a drive's current
    // folder, and a Linux path: none names one folder.
    unusable.insert (unusable.end(), {"\\Music\\Lumbra", "C:Music\\Lumbra", "/home/user/Music/Lumbra/Library"});
#endif
    for (const auto& path : unusable)
    {
        const auto reading = read (framed ("<LumbraState libraryPath=\"" + path + "\"/>"));
        ASSERT_TRUE (reading.state.has_value()) << path;
        EXPECT_EQ (reading.state->libraryPath, "") << path;
        EXPECT_FALSE (reading.problems.empty()) << path;
    }

    const auto tooLong = read (stateBlob ("1", juce::String (root) + juce::String::repeatedString ("a", 5000)));
    ASSERT_TRUE (tooLong.state.has_value());
    EXPECT_EQ (tooLong.state->libraryPath, "");

    const auto entities = read (framed ("<LumbraState libraryPath=\"" + root + "a&amp;b&lt;c&#x41;\"/>"));
    ASSERT_TRUE (entities.state.has_value());
    EXPECT_EQ (entities.state->libraryPath, root + "a&b<cA");
}

TEST (ProjectState, RefusesTextNoStateHolds)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";

    const std::vector<std::pair<const char*, std::string>> cases {
        {"an entity that names itself", "<!DOCTYPE a [<!ENTITY x \"&x;&x;\">]><a libraryPath=\"/&x;\"/>"},
        {"a comment", "<!-- x --><LumbraState/>"},
        {"a processing instruction, which JUCE's parser never leaves", "<LumbraState><??>></LumbraState>"},
        {"a number entity cut off at the end, which JUCE's parser reads past", "<u i=\"\">&#x"},
        {"an entity of the blob's own", "<LumbraState libraryPath=\"/&x;\"/>"},
        {"a second XML declaration", "<?xml version=\"1.0\"?> <a><?xml version=\"1.0\"?></a>"},
        {"nesting far beyond a state's", deep},
        {"bytes that are not UTF-8", "<LumbraState libraryPath=\"/a\xff\"/>"},
        {"more text than a state", "<LumbraState libraryPath=\"/" + std::string (70000, 'a') + "\"/>"},
        {"no XML", "volume=1"},
    };

    for (const auto& [name, xml] : cases)
    {
        const auto reading = read (framed (xml));
        EXPECT_FALSE (reading.state.has_value()) << name;
        EXPECT_EQ (reading.problems.size(), 1u) << name;
    }
}
