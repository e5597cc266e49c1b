/*
 * Reads the runtime's version from the registry, trying each place in turn and returning the first
 * value that isInstalledRuntimeVersion accepts.
 */
#include "webview/windows/EvergreenRuntime.h"

#include "webview/BrowserUnavailable.h"

#include <windows.h>

namespace web
{

namespace
{
    // The client id Microsoft publishes for the Evergreen WebView2 Runtime.
    constexpr const wchar_t* clientKey =
        L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

    juce::String readVersion (HKEY root, REGSAM view)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW (root, clientKey, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
            return {};

        wchar_t text[64] = {};
        DWORD type = 0;
        // One character is held back, so a value of up to 63 characters leaves room for the
        // terminator written below.
        DWORD size = sizeof (text) - sizeof (wchar_t);
        const auto result = RegQueryValueExW (key, L"pv", nullptr, &type, reinterpret_cast<BYTE*> (text), &size);
        RegCloseKey (key);

        // A value longer than any version, or not text, is no version.
        if (result != ERROR_SUCCESS || type != REG_SZ)
            return {};

        // Registry text need not be stored with a terminator. "1.0" stored with one gives size 8
        // and index 4; the largest size, 126, gives 63, the last element.
        text[size / sizeof (wchar_t)] = 0;
        return juce::String (text);
    }
} // namespace

juce::String findInstalledWebView2Runtime()
{
    const std::pair<HKEY, REGSAM> places[] {
        {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY},
        {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY},
        {HKEY_CURRENT_USER, 0},
    };

    for (const auto& [root, view] : places)
    {
        const auto version = readVersion (root, view);
        if (isInstalledRuntimeVersion (version))
            return version;
    }

    return {};
}

} // namespace web
