// A WebView2Loader.dll for tests, on a machine without the WebView2 runtime: its entry point
// answers as Microsoft's loader does when it finds no runtime, after the checks the real loader
// makes of its arguments. It never calls the handler, as the real loader does not after failing.

#include <windows.h>

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateCoreWebView2EnvironmentWithOptions (LPCWSTR, LPCWSTR userDataFolder, IUnknown*,
                                              IUnknown* environmentCreatedHandler)
{
    if (environmentCreatedHandler == nullptr)
        return E_POINTER;

    // The real loader takes no folder to mean one beside the host's executable, which users
    // cannot write to: the browser must always name its own.
    if (userDataFolder == nullptr || *userDataFolder == 0)
        return E_INVALIDARG;

    return HRESULT_FROM_WIN32 (ERROR_FILE_NOT_FOUND);
}
