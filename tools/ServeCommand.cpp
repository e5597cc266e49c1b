#include "tools/Commands.h"

#include "content/LocalContentProvider.h"
#include "content/ResourceRouter.h"
#include "platform/PluginFolders.h"
#include "plugin/LumbraProcessor.h"
#include "plugin/PluginIdentity.h"

#include <cstdio>
#include <iostream>

namespace
{
/** The installed bundle whose page the tool serves: the one built next to the tool (the
    build's bin folder links it there), else the first in the VST3 folders, the user's first.
*/
juce::File findPluginBundle()
{
    const auto bundleName = juce::String (alc::identity::pluginName) + ".vst3";
    const auto besideTool = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                .getParentDirectory()
                                .getChildFile (bundleName);
    if (besideTool.isDirectory())
        return besideTool;

    for (const auto& folder : alc::platform::vst3Folders())
        if (folder.getChildFile (bundleName).isDirectory())
            return folder.getChildFile (bundleName);

    return besideTool;
}

juce::File uiFolderOfInstalledBundle()
{
    // Searched as the plug-in searches from its own module inside the bundle.
    return findUiFolder (alc::platform::vst3ModuleInBundle (findPluginBundle()));
}
} // namespace

int runServeCommand (const std::vector<std::string>& args)
{
    if (args.size() != 2)
    {
        std::cerr << "usage: lumbra serve ROOT PATH\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    LumbraProcessor processor;
    const auto provider =
        std::make_shared<alc::LocalContentProvider> (juce::File::getCurrentWorkingDirectory()
                                                         .getChildFile (juce::String::fromUTF8 (args[0].c_str()))
                                                         .getFullPathName()
                                                         .toStdString());

    const ResourceRouter router (
        [&provider] { return provider->getLibraryJson(); }, [] { return std::vector<float>(); },
        [&processor] { return processor.getUserSettings().toVar(); },
        [&processor] { return processor.getCurrentHostBpm(); }, [&processor] { return processor.getSystemInfo(); },
        [&provider] { return provider; },
        [&processor]
        {
            return ResourceRouter::PreviewState {processor.getParameters().getRawParameterValue ("volume")->load(),
                                                 processor.hostGivesTempo()};
        },
        [] { return uiFolderOfInstalledBundle(); });

    // One answer speaks for a plug-in whose index is made: the scan runs to its end first (a
    // failed one too; a kept index is confirmed by its rescan), so the status route reads as it
    // settles and a page goes on. A tool may wait; a minute is far beyond any real folder.
    provider->getLibrary();
    for (int waited = 0; provider->getLibraryStatus().state == alc::LibraryStatus::State::scanning && waited < 60000;
         waited += 5)
        juce::Thread::sleep (5);

    const auto resource = router.handleRequest (args[1]);
    if (! resource.has_value())
    {
        std::cerr << "no resource\n";
        return 1;
    }

    std::fwrite (resource->data.data(), 1, resource->data.size(), stdout);
    std::fflush (stdout);
    std::cerr << resource->mimeType << "\n";
    return 0;
}
