/*
 * Builds VST3 paths for Linux without checking that they exist.
 */
#include "platform/PluginFolders.h"

namespace alc::platform
{

std::vector<juce::File> vst3Folders()
{
    return {
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3"),
        juce::File ("/usr/local/lib/vst3"),
        juce::File ("/usr/lib/vst3"),
    };
}

juce::File vst3ModuleInBundle (const juce::File& bundle)
{
    // Foo.vst3 gives Foo.vst3/Contents/x86_64-linux/Foo.so: the module is named after the bundle,
    // less its extension.
    return bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

} // namespace alc::platform
