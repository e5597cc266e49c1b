/*
 * Opens web and mail addresses through the Windows shell. A URL must pass both a scheme check and
 * the conversion to wide characters before ShellExecuteW sees it; otherwise the result is false.
 */
#include "platform/ExternalUrl.h"

#include "platform/windows/Win32.h"
#include "support/WideNames.h"

#include <shellapi.h>

namespace alc::platform
{

namespace
{
    bool startsWithIgnoringCase (const std::string& text, std::string_view prefix)
    {
        if (text.size() < prefix.size())
            return false;
        // Only text is lowered, so prefix must already be lower case: "MAILTO:x" matches
        // "mailto:".
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower (static_cast<unsigned char> (text[i])) != prefix[i])
                return false;
        return true;
    }
} // namespace

bool openExternalUrl (const std::string& url)
{
    // ShellExecute runs whatever it is given, programs and files alike: only web and mail
    // addresses reach it.
    const auto isAddress = startsWithIgnoringCase (url, "http://") || startsWithIgnoringCase (url, "https://") ||
                           startsWithIgnoringCase (url, "mailto:");
    const auto wide = wideNameFromBytes (url);
    if (! isAddress || ! wide.has_value())
        return false;

    const std::wstring address (wide->begin(), wide->end());
    const auto result = ::ShellExecuteW (nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW reports success as a value above 32 and an error code otherwise.
    return reinterpret_cast<INT_PTR> (result) > 32;
}

} // namespace alc::platform
