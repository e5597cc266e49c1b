#include "platform/PluginFolders.h"

#include "platform/windows/KnownFolder.h"

namespace alc::platform
{

std::vector<juce::File> vst3Folders()
{
    // The user's folder is found below the local application data rather than asked for as the
    // known folder of its own (FOLDERID_UserProgramFilesCommon), which Wine does not know.
    std::vector<juce::File> folders;
    for (const auto& [base, below] : {std::pair {knownFolder (FOLDERID_LocalAppData), "Programs\\Common\\VST3"},
                                      std::pair {knownFolder (FOLDERID_ProgramFilesCommon), "VST3"}})
        if (base != juce::File())
            folders.push_back (base.getChildFile (below));

    return folders;
}

juce::File vst3ModuleInBundle (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents\\x86_64-win").getChildFile (bundle.getFileNameWithoutExtension() + ".vst3");
}

} // namespace alc::platform
