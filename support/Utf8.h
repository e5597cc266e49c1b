#pragma once

#include <string_view>

namespace alc
{

/** Whether bytes are well-formed UTF-8 (RFC 3629: shortest forms only, no surrogates, nothing
    past U+10FFFF). Text from outside the process is checked with this before a juce::String
    is made of it, since JUCE's UTF-8 routines assume well-formed input.
*/
bool isValidUtf8 (std::string_view bytes) noexcept;

/** The length of the well-formed UTF-8 sequence that starts bytes, or 0 when it does not
    start with one.
*/
std::size_t utf8SequenceLength (std::string_view bytes) noexcept;

} // namespace alc
