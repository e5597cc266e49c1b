#include "platform/BrowserEnvironment.h"

#include "platform/windows/KnownFolder.h"
#include "platform/windows/Win32.h"

namespace alc::platform
{

void applyBrowserProcessEnvironment()
{
    // Read by the WebView2 runtime when the browser is made: a hosting mode that works inside a
    // host's child window, and software rendering, which every machine can do.
    ::SetEnvironmentVariableW (L"COREWEBVIEW2_FORCED_HOSTING_MODE", L"COREWEBVIEW2_HOSTING_MODE_WINDOW_TO_VISUAL");
    ::SetEnvironmentVariableW (L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
                               L"--use-angle=warp --disable-gpu-rasterization");
}

juce::File browserDataFolder()
{
    // The temporary folder is the user's own on Windows (under the local application data).
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("VorlaPluginBeta");
    return folder.createDirectory() && folder.isDirectory() ? folder : juce::File();
}

juce::File privateCacheFolder (const juce::String& name)
{
    // Files that can be made again belong to this machine, not the roaming profile.
    const auto local = knownFolder (FOLDERID_LocalAppData);
    if (local == juce::File())
        return {};

    const auto folder = local.getChildFile ("VorlaPluginBeta").getChildFile (name);
    return folder.createDirectory() && folder.isDirectory() ? folder : juce::File();
}

} // namespace alc::platform
