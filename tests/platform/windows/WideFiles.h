#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

/** Files and folders made by their wide names, for names no juce::String can hold (an unpaired
    surrogate).
*/
namespace wide_files
{

std::wstring widePath (const juce::File& file);

void makeFolder (const std::wstring& path);

void makeFile (const std::wstring& path, std::string_view contents);

/** The bytes the library keeps for a path made of a folder and a wide name. */
std::string pathBytes (const juce::File& folder, const std::wstring& name);

} // namespace wide_files
