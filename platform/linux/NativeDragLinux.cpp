#include "platform/NativeDrag.h"

namespace alc::platform
{

namespace
{
    bool staysAsItIs (unsigned char byte)
    {
        return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
               byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
    }
} // namespace

juce::String dragItemForPath (const std::string& pathBytes)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";

    std::string uri = "file://";
    uri.reserve (uri.size() + pathBytes.size() * 3);

    for (const auto c : pathBytes)
    {
        const auto byte = static_cast<unsigned char> (c);
        if (staysAsItIs (byte))
        {
            uri += static_cast<char> (byte);
        }
        else
        {
            uri += '%';
            uri += hexDigits[byte >> 4];
            uri += hexDigits[byte & 0x0f];
        }
    }

    // Only ASCII is left, so the text is the URI's bytes exactly.
    return juce::String (uri.c_str());
}

} // namespace alc::platform
