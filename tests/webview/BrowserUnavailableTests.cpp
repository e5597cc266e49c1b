/*
 * Checks the two decisions made when the browser cannot run, and the text shown for each problem.
 * A version string decides whether a runtime counts as installed, a start error code is mapped to
 * a problem, and that problem plus an optional detail becomes a title and a body.
 */
#include "webview/BrowserUnavailable.h"

#include <gtest/gtest.h>

namespace
{

using namespace web;

TEST (BrowserUnavailable, OnlyFourDottedNumbersNotAllZeroMeanAnInstalledRuntime)
{
    for (const juce::String pv : {"120.0.2210.91", "1.0.0.0", "0.0.0.1", " 131.0.2903.86 "})
        EXPECT_TRUE (isInstalledRuntimeVersion (pv)) << pv;

    // Three or five parts, an empty part, a sign, trailing letters and a ten-digit part are all
    // refused.
    for (const juce::String pv : {"", "0.0.0.0", "120.0.2210", "120.0.2210.91.1", "120..2210.91", "a.b.c.d",
                                  "120.0.2210.-1", "1.2.3.4x", "1234567890.0.0.1"})
        EXPECT_FALSE (isInstalledRuntimeVersion (pv)) << pv;
}

TEST (BrowserUnavailable, EachProblemSaysWhatToDo)
{
    const auto runtime = describeBrowserProblem (BrowserProblem::runtimeMissing, {});
    EXPECT_TRUE (runtime.title.contains ("Microsoft Edge WebView2 Runtime"));
    EXPECT_TRUE (runtime.body.contains ("https://developer.microsoft.com/microsoft-edge/webview2/"));
    // Without a detail the brackets around it must go too.
    EXPECT_FALSE (runtime.body.contains ("()"));

    const auto loader = describeBrowserProblem (BrowserProblem::loaderMissing, "C:\\Plug-ins\\WebView2Loader.dll");
    EXPECT_TRUE (loader.title.contains ("WebView2Loader.dll"));
    EXPECT_TRUE (loader.body.contains ("(C:\\Plug-ins\\WebView2Loader.dll)"));

    const auto failed = describeBrowserProblem (BrowserProblem::startFailed, "error 0x80004005");
    EXPECT_TRUE (failed.body.contains ("Repair or reinstall"));
    EXPECT_TRUE (failed.body.contains ("error 0x80004005"));

    // WebView2 reports a missing runtime as "file not found"; other codes are failures.
    EXPECT_EQ (problemForStartError (static_cast<std::int32_t> (0x80070002u)), BrowserProblem::runtimeMissing);
    EXPECT_EQ (problemForStartError (static_cast<std::int32_t> (0x80004005u)), BrowserProblem::startFailed);
    // This code shares its upper half, 0x8007, with the missing-runtime code, so the whole value
    // has to be compared.
    EXPECT_EQ (problemForStartError (static_cast<std::int32_t> (0x80070005u)), BrowserProblem::startFailed);
}

} // namespace
