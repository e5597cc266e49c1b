#include "plugin/ProjectState.h"

#include "support/PathText.h"
#include "support/Utf8.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string_view>

namespace alc
{

namespace
{
    constexpr std::uint32_t xmlBlobMagic = 0x21324356;
    constexpr std::size_t xmlBlobHeaderSize = 8;

    // Our state is a few hundred bytes and the library path; a blob far beyond that is not ours,
    // and the parser's memory grows with its input.
    constexpr std::size_t maxXmlBytes = 64 * 1024;

    // JUCE's XML parser recurses once per nested element. Our state nests two deep; a cap on the
    // number of tags any text may open bounds the depth of whatever a blob holds.
    constexpr int maxTagOpenings = 64;

    constexpr std::size_t maxLibraryPathBytes = 4096;

    // Untrusted text quoted in a log line is cut to this many characters.
    constexpr int maxQuotedCharacters = 40;

    std::uint32_t littleEndian32 (const unsigned char* bytes) noexcept
    {
        return static_cast<std::uint32_t> (bytes[0]) | (static_cast<std::uint32_t> (bytes[1]) << 8) |
               (static_cast<std::uint32_t> (bytes[2]) << 16) | (static_cast<std::uint32_t> (bytes[3]) << 24);
    }

    std::string quoted (const juce::String& text)
    {
        const auto shown = text.length() > maxQuotedCharacters ? text.substring (0, maxQuotedCharacters) + "..." : text;
        return "\"" + shown.toStdString() + "\"";
    }

    /** The XML text inside copyXmlToBinary's framing: up to the counted length, the bytes the
        blob really has, and the first zero byte, whichever comes first.
    */
    std::optional<std::string_view> framedText (const void* data, std::size_t size, std::vector<std::string>& problems)
    {
        const auto* bytes = static_cast<const unsigned char*> (data);
        if (bytes == nullptr || size <= xmlBlobHeaderSize || littleEndian32 (bytes) != xmlBlobMagic)
        {
            problems.push_back ("not a state blob of this plug-in; ignored");
            return std::nullopt;
        }

        // JUCE reads the count as a signed 32-bit number: a count with the top bit is no text.
        const auto counted = static_cast<std::size_t> (littleEndian32 (bytes + 4));
        if (counted > 0x7fffffff)
        {
            problems.push_back ("the blob's text length is not a length; ignored");
            return std::nullopt;
        }
        std::string_view text (reinterpret_cast<const char*> (bytes + xmlBlobHeaderSize),
                               std::min (counted, size - xmlBlobHeaderSize));
        text = text.substr (0, text.find ('\0'));

        if (text.empty())
        {
            problems.push_back ("the blob holds no text; ignored");
            return std::nullopt;
        }
        if (text.size() > maxXmlBytes)
        {
            problems.push_back (std::to_string (text.size()) + " bytes of text, more than a state holds; ignored");
            return std::nullopt;
        }
        return text;
    }

    bool isDigit (char c, bool hex) noexcept
    {
        return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    }

    /** Whether every '&' starts an entity JUCE's writer uses: a named one of XML's five, or a
        character number. JUCE's parser reads past the end of its text when a number entity is
        cut off there.
    */
    bool entitiesAreWellFormed (std::string_view text) noexcept
    {
        for (auto at = text.find ('&'); at != std::string_view::npos; at = text.find ('&', at + 1))
        {
            const auto rest = text.substr (at + 1);
            const auto name = rest.substr (0, rest.find (';'));
            if (name.size() == rest.size())
                return false;

            if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos")
                continue;

            if (name.size() < 2 || name[0] != '#')
                return false;

            const bool hex = name[1] == 'x' || name[1] == 'X';
            const auto digits = name.substr (hex ? 2 : 1);
            if (digits.empty() || digits.size() > 8 ||
                ! std::all_of (digits.begin(), digits.end(), [hex] (char c) { return isDigit (c, hex); }))
                return false;
        }
        return true;
    }

    /** Whether the text is XML of the plain kind copyXmlToBinary writes, which JUCE's parser
        can read without going deep or expanding entities of the blob's own making.
    */
    bool isPlainXml (std::string_view text, std::vector<std::string>& problems)
    {
        if (! isValidUtf8 (text))
        {
            problems.push_back ("the text is not well-formed UTF-8; ignored");
            return false;
        }
        if (text.find ("<!") != std::string_view::npos)
        {
            problems.push_back ("the XML holds a declaration, comment or section; ignored");
            return false;
        }

        // JUCE writes one XML declaration first; a processing instruction anywhere else can send
        // JUCE's parser into an endless loop.
        auto body = text;
        const auto start = body.find_first_not_of (" \t\r\n");
        if (start != std::string_view::npos && body.compare (start, 5, "<?xml") == 0)
            body = body.substr (std::min (body.size(), body.find ("?>", start)));
        if (body.find ("<?") != std::string_view::npos)
        {
            problems.push_back ("the XML holds a processing instruction; ignored");
            return false;
        }
        if (! entitiesAreWellFormed (text))
        {
            problems.push_back ("the XML holds an entity that is not one of XML's own; ignored");
            return false;
        }
        if (std::count (text.begin(), text.end(), '<') > maxTagOpenings)
        {
            problems.push_back ("the XML holds more elements than a state; ignored");
            return false;
        }
        return true;
    }

    float readVolume (const juce::XmlElement& root, std::vector<std::string>& problems)
    {
        const auto* parameter = root.getChildByAttribute ("id", "volume");
        if (parameter == nullptr || ! parameter->hasTagName ("PARAM") || ! parameter->hasAttribute ("value"))
            return defaultVolume;

        // JUCE writes a plain decimal number; its parser would also take "nan" and "inf".
        const auto text = parameter->getStringAttribute ("value").trim();
        const auto value = text.containsOnly ("0123456789.eE+-") && text.isNotEmpty()
                               ? text.getDoubleValue()
                               : std::numeric_limits<double>::quiet_NaN();
        const auto volume = limitVolume (value);

        if (! std::isfinite (value))
            problems.push_back ("volume " + quoted (text) + " is not a number; the default " +
                                juce::String (defaultVolume).toStdString() + " is used");
        else if (static_cast<double> (volume) != value)
            problems.push_back ("volume " + quoted (text) + " is limited to " + juce::String (volume).toStdString());

        return volume;
    }

    std::string readLibraryPath (const juce::XmlElement& root, std::vector<std::string>& problems)
    {
        const auto text = root.getStringAttribute ("libraryPath");
        if (text.isEmpty())
            return {};

        // An entity may have put a character into the text that UTF-8 cannot carry.
        const auto bytes = pathBytes (text.toStdString());
        if (! bytes.has_value())
        {
            problems.push_back ("library path " + quoted (text) + " is not well-formed text; the folder stays");
            return {};
        }
        if (bytes->size() > maxLibraryPathBytes)
        {
            problems.push_back ("library path of " + std::to_string (bytes->size()) +
                                " bytes is longer than any folder's; the folder stays");
            return {};
        }
        // Judged on the bytes the folder is opened by: JUCE counts "~/x" as absolute, but nothing
        // below expands the tilde.
        if (! std::filesystem::path (*bytes).is_absolute())
        {
            problems.push_back ("library path " + quoted (text) + " is not absolute; the folder stays");
            return {};
        }
        return *bytes;
    }
} // namespace

ProjectStateReading readProjectState (const void* data, std::size_t sizeInBytes)
{
    ProjectStateReading reading;

    const auto text = framedText (data, sizeInBytes, reading.problems);
    if (! text.has_value() || ! isPlainXml (*text, reading.problems))
        return reading;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text->data(), static_cast<int> (text->size())));
    if (xml == nullptr)
    {
        reading.problems.push_back ("the text is not XML; ignored");
        return reading;
    }

    ProjectState state;
    state.volume = readVolume (*xml, reading.problems);
    state.libraryPath = readLibraryPath (*xml, reading.problems);
    reading.state = std::move (state);
    return reading;
}

} // namespace alc
