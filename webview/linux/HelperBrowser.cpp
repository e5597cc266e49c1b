#include "webview/linux/HelperBrowser.h"

#include "support/DiagnosticLog.h"

namespace web
{

namespace
{
    juce::File helperOverride;

    class UnavailableBrowser : public BrowserBackend
    {
    public:
        using BrowserBackend::BrowserBackend;
        void navigate (const juce::String&) override {}
        void emitToPage (const juce::String&, const juce::String&) override {}
    };
} // namespace

juce::File getHelperExecutable()
{
    if (helperOverride != juce::File())
        return helperOverride;

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("vorla-webview-helper");
}

void setHelperExecutableForTesting (const juce::File& helper) { helperOverride = helper; }

std::unique_ptr<BrowserBackend> createHelperBrowser (PageConnection& connection, const BackendSettings&,
                                                     juce::Component&)
{
    alc::DiagnosticLog::getInstance().log ("[WEBVIEW] no browser available");
    return std::make_unique<UnavailableBrowser> (connection);
}

} // namespace web
