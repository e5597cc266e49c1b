#include "platform/OperatingSystem.h"

#include "platform/windows/Win32.h"

namespace alc::platform
{

juce::String operatingSystemRelease()
{
    // GetVersionEx answers with whatever the host's manifest claims to support; ntdll's call
    // gives the running system's own numbers.
    using GetVersion = LONG (WINAPI*) (OSVERSIONINFOW*);
    const auto ntdll = ::GetModuleHandleW (L"ntdll.dll");
    const auto getVersion =
        ntdll != nullptr
            ? reinterpret_cast<GetVersion> (reinterpret_cast<void*> (::GetProcAddress (ntdll, "RtlGetVersion")))
            : nullptr;

    OSVERSIONINFOW info {};
    info.dwOSVersionInfoSize = sizeof (info);
    if (getVersion == nullptr || getVersion (&info) != 0)
        return {};

    return juce::String ((int) info.dwMajorVersion) + "." + juce::String ((int) info.dwMinorVersion) + "." +
           juce::String ((int) info.dwBuildNumber);
}

} // namespace alc::platform
