#pragma once

#include "webview/BrowserBackend.h"

#include <memory>

namespace web
{

/** The real browser on Windows: Microsoft Edge WebView2, started through WebView2Loader.dll
    beside the module file (the plug-in's .vst3 module, or the executable). Never fails to
    construct: without the runtime or the loader, or when the runtime refuses to start, the
    view shows what to install (BrowserUnavailableView) and a "[WEBVIEW]" line is logged.
*/
std::unique_ptr<BrowserBackend> createWebView2Browser (PageConnection& connection, const BackendSettings& settings,
                                                       juce::Component& view);

/** Where WebView2Loader.dll is looked for: beside the module file (the plug-in's .vst3 module,
    or the executable). Tests may point it elsewhere; an empty file restores the default.
*/
juce::File getWebView2Loader();
void setWebView2LoaderForTesting (const juce::File& loader);

} // namespace web
