#include "editor/LumbraEditor.h"
#include "plugin/LumbraProcessor.h"
#include "tests/TestUtilities.h"
#include "tests/platform/StandInOpener.h"
#include "tests/webview/XTestHost.h"
#include "webview/StandInBrowser.h"

#include <gtest/gtest.h>

/** The page's "openUrl" in an editor in a real window, with the desktop's opener a stand-in. */
TEST (EditorOpenUrl, AnAddressReachesTheOpenerWholeAndNothingInItRuns)
{
    ASSERT_TRUE (x_test_host::prepare()) << "needs an X display (run-with-xvfb.sh)";
    StandInOpener opener;
    web::StandInBrowser::ScopedEnable standIn;
    LumbraProcessor processor;
    // Declared after the processor, so it is destroyed before the processor it refers to.
    auto editor = std::make_unique<LumbraEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (testing_utilities::pumpUntil ([&] { return web::StandInBrowser::findIn (*editor) != nullptr; }));
    auto& page = *web::StandInBrowser::findIn (*editor);

    // If a shell expanded this address, the touch would leave a file named "ran" in the witness
    // folder, which the count of its children below would show.
    const auto url = "https://x/$(touch " + opener.witnessFolder().getFullPathName() + "/ran)\"`id`";
    page.emitEventFromPage ("openUrl", testing_utilities::makeObject ({{"url", url}}));

    const auto call = opener.takeCall();
    ASSERT_TRUE (call.has_value()) << "the opener never ran";
    EXPECT_EQ (call->arguments, std::vector {url.toStdString()});
    EXPECT_EQ (opener.witnessFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
        << "a command inside the address ran";

    page.emitEventFromPage ("openUrl", testing_utilities::makeObject ({{"url", "file:///etc/passwd"}}));
    EXPECT_FALSE (opener.takeCall (300).has_value()) << "only web and mail addresses leave";
}
