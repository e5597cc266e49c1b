#include "platform/ExternalUrl.h"
#include "tests/platform/StandInOpener.h"

#include <gtest/gtest.h>

TEST (ExternalUrl, TheOpenerGetsTheAddressAsItsOneArgumentAndNothingInItRuns)
{
    StandInOpener opener;
    const auto witness = opener.witnessFolder().getFullPathName().toStdString();

    const std::string urls[] = {
        "https://x/$(touch " + witness + "/dollar)",      "https://x/\"; touch " + witness + "/quote; \"",
        "https://x/`touch " + witness + "/backtick`",     "https://x/'; touch " + witness + "/apostrophe; '",
        "mailto:$(touch " + witness + "/mail)",           "https://x/a b\\c|d&e;f<g>h*?[i]~$HOME\n$(id)",
        "https://example.com/caf\xc3\xa9?q=%22x%22#frag",
    };

    for (const auto& url : urls)
    {
        ASSERT_TRUE (alc::platform::openExternalUrl (url)) << url;
        // takeCall removes the record it reads, so each pass sees its own call.
        const auto call = opener.takeCall();
        ASSERT_TRUE (call.has_value()) << "the opener never ran for " << url;
        EXPECT_EQ (call->arguments, std::vector {url});
        EXPECT_TRUE (isReaped (call->processId)) << "the opener stayed a zombie";
    }

    EXPECT_EQ (opener.witnessFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
        << "a command inside an address ran";
}

TEST (ExternalUrl, AnAddressThatWouldReadAsAnOptionIsNotHandedOn)
{
    StandInOpener opener;
    EXPECT_FALSE (alc::platform::openExternalUrl ("--help"));
    EXPECT_FALSE (alc::platform::openExternalUrl (""));
    // Nothing should arrive, so the wait is 300 ms rather than the default five seconds.
    EXPECT_FALSE (opener.takeCall (300).has_value());
}
