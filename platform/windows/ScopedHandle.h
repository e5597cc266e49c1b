/*
 * Closes a kernel handle at the end of a scope, unless release() has handed it to the caller, who
 * must then close it.
 */
#pragma once

#include "platform/windows/Win32.h"

namespace alc::platform
{

/** Sole owner of a kernel handle; closes it when it goes. */
class ScopedHandle
{
public:
    explicit ScopedHandle (HANDLE h = INVALID_HANDLE_VALUE) noexcept
        : handle (h)
    {
    }
    ~ScopedHandle() { reset(); }

    ScopedHandle (const ScopedHandle&) = delete;
    ScopedHandle& operator= (const ScopedHandle&) = delete;

    // CreateFileW reports failure as INVALID_HANDLE_VALUE, many other calls as null; both count as
    // no handle and are not closed.
    bool isValid() const noexcept { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
    HANDLE get() const noexcept { return handle; }

    HANDLE release() noexcept
    {
        const auto h = handle;
        handle = INVALID_HANDLE_VALUE;
        return h;
    }

    void reset (HANDLE h = INVALID_HANDLE_VALUE) noexcept
    {
        if (isValid())
            ::CloseHandle (handle);
        handle = h;
    }

private:
    HANDLE handle;
};

} // namespace alc::platform
