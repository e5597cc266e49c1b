/*
 * Formats doubles through std::to_chars, which ignores the locale and writes no terminating NUL.
 * The write functions fill the caller's buffer and return the end of the text, and the format
 * functions use that end to take the length from a stack buffer. When a write fails the end equals
 * the start, so the string comes out empty.
 */
#include "support/NumberFormat.h"

#include <algorithm>
#include <charconv>

namespace alc
{

namespace
{
    constexpr int generalSignificantDigits = 6;
    constexpr int maxDecimals = 17;

    char* written (std::to_chars_result result, char* first) noexcept
    {
        return result.ec == std::errc() ? result.ptr : first;
    }
} // namespace

char* writeFixed (char* first, char* last, double value, int decimals) noexcept
{
    // The upper bound keeps the longest finite value within maxNumberTextLength: a sign, 309
    // digits, the point and 17 decimals make 328 characters.
    const auto precision = std::clamp (decimals, 0, maxDecimals);
    return written (std::to_chars (first, last, value, std::chars_format::fixed, precision), first);
}

char* writeGeneral (char* first, char* last, double value) noexcept
{
    return written (std::to_chars (first, last, value, std::chars_format::general, generalSignificantDigits), first);
}

juce::String formatFixed (double value, int decimals)
{
    char text[maxNumberTextLength];
    return juce::String (text, static_cast<size_t> (writeFixed (text, text + sizeof (text), value, decimals) - text));
}

juce::String formatGeneral (double value)
{
    char text[maxNumberTextLength];
    return juce::String (text, static_cast<size_t> (writeGeneral (text, text + sizeof (text), value) - text));
}

} // namespace alc
