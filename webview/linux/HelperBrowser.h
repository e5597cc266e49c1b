#pragma once

#include "webview/BrowserBackend.h"

#include <memory>

namespace web
{

/** The real browser on Linux: GTK 3 + WebKitGTK in a helper process whose window is embedded
    into `view` through XEmbed. Never fails to construct: without a helper or a display it logs
    a "[WEBVIEW]" message and shows nothing.
*/
std::unique_ptr<BrowserBackend> createHelperBrowser (PageConnection& connection, const BackendSettings& settings,
                                                     juce::Component& view);

/** Where the helper executable is looked for: beside the module file (the plug-in's .so, or the
    executable). Tests may point it elsewhere; an empty file restores the default.
*/
juce::File getHelperExecutable();
void setHelperExecutableForTesting (const juce::File& helper);

} // namespace web
