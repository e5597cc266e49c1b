#pragma once

#include <juce_core/juce_core.h>

namespace alc::platform
{

/** Prepares the process for the embedded browser before one is made. On Windows this sets
    WebView2's hosting mode and browser arguments; the Linux browser runs in its own helper
    process and needs nothing from the host's environment.
*/
void applyBrowserProcessEnvironment();

/** The folder where the embedded browser keeps its data and cache: the user's own, never one
    that other users share. On Linux "VorlaPluginBeta/webview" in the XDG cache folder
    ($XDG_CACHE_HOME when it is an absolute path, otherwise ~/.cache); the folders it makes are
    private to the user (0700), and an existing one is made so. An empty File when that cannot
    be had (the folder cannot be made, is not a folder the user owns, or is a link): the browser
    then keeps nothing on disk.
*/
juce::File browserDataFolder();

/** A folder of the product's own in the user's cache folder, made as browserDataFolder makes
    its one ("VorlaPluginBeta/<name>", private to the user): for files that can be made again,
    such as the audio a drag hands to the host. An empty File when it cannot be had.
*/
juce::File privateCacheFolder (const juce::String& name);

} // namespace alc::platform
