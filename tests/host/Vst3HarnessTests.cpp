/*
 * Loads the built VST3 plug-in through JUCE's hosting classes and checks what a host would see:
 * identity, buses, parameters, audio output and saved state. The fixture scans the plug-in file
 * for its description and creates instances from that through the format manager. State comes back
 * in two layers, the host's XML around the plug-in's own, and the helpers peel them off in that
 * order. Helpers return null on failure, so tests assert on the result before using it.
 */
#include "tests/ScriptedPlayHead.h"
#include "tests/TestUtilities.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
// The path is fixed at build time and has to be absolute, as juce::File expects.
const juce::File plugin {VORLA_VST3_PLUGIN};

struct Vst3Harness : ::testing::Test
{
    static juce::PluginDescription describe()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, plugin.getFullPathName());
        // ADD_FAILURE records the problem and carries on, since the ASSERT macros work only in
        // functions returning void.
        if (found.size() != 1)
            ADD_FAILURE() << "expected one plug-in class in " << plugin.getFullPathName();
        // Returned as a copy, because the array deletes its entries when this function ends.
        return found.isEmpty() ? juce::PluginDescription() : *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> instantiate()
    {
        juce::String error;
        // Works only after SetUp has added the VST3 format to the manager.
        auto instance = manager.createPluginInstance (describe(), 44100.0, 512, error);
        if (instance == nullptr)
            ADD_FAILURE() << "could not load the plug-in: " << error;
        return instance;
    }

    // Searches by name, not by index, because the wrapper adds a parameter of its own. The pointer
    // belongs to the instance and dies with it.
    static juce::AudioProcessorParameter* volumeOf (juce::AudioPluginInstance& instance)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (64) == "Volume")
                return parameter;
        return nullptr;
    }

    /** The host's wrapping of the plug-in's state: VST3's component and controller blobs. */
    static std::unique_ptr<juce::XmlElement> hostStateOf (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);
        // Gives null when the data is not XML in JUCE's binary form, hence the null check in
        // pluginStateOf.
        return juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    }

    /** The plug-in's own state, taken out of the host's wrapping of it. */
    static std::unique_ptr<juce::XmlElement> pluginStateOf (juce::AudioPluginInstance& instance)
    {
        // Held in a variable because component points into this tree.
        const auto host = hostStateOf (instance);
        auto* component = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
        if (component == nullptr)
            return {};

        juce::MemoryBlock blob;
        // JUCE's own Base64 form, which starts with the byte count; the state test writes its blob
        // with the matching toBase64Encoding.
        blob.fromBase64Encoding (component->getAllSubText());
        return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    }

    void SetUp() override
    {
        // A fatal failure here keeps the test body from running without a plug-in.
        ASSERT_TRUE (plugin.exists()) << plugin.getFullPathName();
        // The manager takes ownership of the format.
        manager.addFormat (new juce::VST3PluginFormat());
    }

    juce::AudioPluginFormatManager manager;
};
} // namespace

TEST_F (Vst3Harness, IdentityAsTheHostSeesIt)
{
    const auto description = describe();
    EXPECT_EQ (description.name, "Vorla Plugin Beta");
    EXPECT_EQ (description.manufacturerName, "Vorla");
    EXPECT_EQ (description.version, "0.3.31");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    // Only the start is checked, as VST3 can append subcategories after a "|".
    EXPECT_TRUE (description.category.startsWith ("Fx")) << description.category;
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_F (Vst3Harness, BusesAndTheOneParameter)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getBusCount (true), 1);
    EXPECT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getChannelCountOfBus (true, 0), 2);
    EXPECT_EQ (instance->getChannelCountOfBus (false, 0), 2);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());

    // The VST3 wrapper adds its own bypass switch; apart from it there is only the volume.
    int ownParameters = 0;
    for (auto* parameter : instance->getParameters())
        if (parameter->getName (64) != "Bypass")
            ++ownParameters;
    EXPECT_EQ (ownParameters, 1);

    auto* volume = volumeOf (*instance);
    ASSERT_NE (volume, nullptr);
    EXPECT_FLOAT_EQ (volume->getDefaultValue(), 1.0f);
    EXPECT_FLOAT_EQ (volume->getValue(), 1.0f);
    volume->setValueNotifyingHost (0.5f);
    EXPECT_FLOAT_EQ (volume->getValue(), 0.5f) << "the range is 0 to 1, linear";
}

TEST_F (Vst3Harness, NoiseInSilenceOutUnderAScriptedTempo)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);

    ScriptedPlayHead playHead;
    playHead.setPlaying (true);
    instance->setPlayHead (&playHead);
    instance->prepareToPlay (44100.0, 512);

    // A fixed seed gives the same noise on each run.
    juce::Random random (7);
    juce::MidiBuffer midi;
    // The first two tempos both round to 120 and the later ones move by whole beats, so the output
    // is checked with and without a real tempo change.
    for (double tempo : {120.4, 119.6, 132.5, 128.0, 145.0})
    {
        playHead.setTempo (tempo);
        for (int block = 0; block < 4; ++block)
        {
            // Filled with new noise for each block, so a processBlock that left its input in place
            // would fail the check for exact silence.
            juce::AudioBuffer<float> buffer (2, 512);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

            instance->processBlock (buffer, midi);
            EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f) << "at " << tempo << " BPM";
        }
    }

    instance->releaseResources();
}

TEST_F (Vst3Harness, StateOfOneInstanceRestoresIntoAFreshOne)
{
    // The "ü" in the name makes the path prove that text beyond ASCII survives both layers of the
    // state.
    const auto libraryFolder = testing_utilities::freshFolder (juce::CharPointer_UTF8 ("M\xc3\xbcsic Library"));

    auto first = instantiate();
    ASSERT_NE (first, nullptr);

    // A host sets the library folder only by restoring a project, so seed it that way.
    {
        juce::ValueTree seeded ("LumbraState");
        seeded.setProperty ("libraryPath", libraryFolder.getFullPathName(), nullptr);
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", "volume", nullptr);
        param.setProperty ("value", 0.25, nullptr);
        seeded.appendChild (param, nullptr);

        juce::MemoryBlock seededBlob;
        juce::AudioProcessor::copyXmlToBinary (*seeded.createXml(), seededBlob);

        // Starts from the wrapping the host itself wrote and replaces only the component's text,
        // so the rest stays as the host expects it.
        auto hostXml = hostStateOf (*first);
        ASSERT_NE (hostXml, nullptr);
        auto* component = hostXml->getChildByName ("IComponent");
        ASSERT_NE (component, nullptr);
        // The old text has to go first: addTextElement appends, and the two encodings would be
        // read back as one.
        component->deleteAllTextElements();
        component->addTextElement (seededBlob.toBase64Encoding());

        juce::MemoryBlock seededHostState;
        juce::AudioProcessor::copyXmlToBinary (*hostXml, seededHostState);
        first->setStateInformation (seededHostState.getData(), (int) seededHostState.getSize());
    }

    auto* firstVolume = volumeOf (*first);
    ASSERT_NE (firstVolume, nullptr);
    // 0.25 differs from the default of 1, so a state that was ignored would show.
    EXPECT_NEAR (firstVolume->getValue(), 0.25f, 1e-4);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    // Destroyed before the second instance exists, so the values can reach it only through the
    // saved block. firstVolume must not be used after this.
    first.reset();

    auto second = instantiate();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());

    auto* secondVolume = volumeOf (*second);
    ASSERT_NE (secondVolume, nullptr);
    EXPECT_NEAR (secondVolume->getValue(), 0.25f, 1e-4);
    // The library path is not a parameter, so it is read from the second instance's own state.
    const auto restored = pluginStateOf (*second);
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getTagName(), "LumbraState");
    EXPECT_EQ (restored->getStringAttribute ("libraryPath"), libraryFolder.getFullPathName());
}
