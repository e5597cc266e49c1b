/*
 * Makes files and folders straight through the wide Win32 calls, so that a name reaches the system
 * unit for unit, and turns a failed call into a fatal test failure, which ends the helper but not
 * the test that called it.
 */
#include "tests/platform/windows/WideFiles.h"

#include "platform/windows/ScopedHandle.h"
#include "platform/windows/WidePaths.h"

#include <gtest/gtest.h>

namespace wide_files
{

std::wstring widePath (const juce::File& file)
{
    return file.getFullPathName().toWideCharPointer();
}

void makeFolder (const std::wstring& path)
{
    // An existing folder fails too, so the path must be new.
    ASSERT_TRUE (::CreateDirectoryW (path.c_str(), nullptr));
}

void makeFile (const std::wstring& path, std::string_view contents)
{
    alc::platform::ScopedHandle file (
        ::CreateFileW (path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE (file.isValid());
    DWORD written = 0;
    ASSERT_TRUE (::WriteFile (file.get(), contents.data(), (DWORD) contents.size(), &written, nullptr));
    ASSERT_EQ (written, contents.size());
}

std::string pathBytes (const juce::File& folder, const std::wstring& name)
{
    return alc::platform::pathBytesFromWide (widePath (folder) + L"\\" + name);
}

} // namespace wide_files
