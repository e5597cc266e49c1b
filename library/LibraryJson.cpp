#include "library/LibraryJson.h"

#include "support/PathText.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace alc
{

namespace
{
    constexpr std::string_view newLine = "\r\n";
    constexpr int indentStep = 2;

    /** Reads one character of well-formed UTF-8 (every text passes through pathText first). */
    std::uint32_t nextCodePoint (std::string_view text, std::size_t& i)
    {
        const auto lead = static_cast<std::uint8_t> (text[i++]);
        if (lead < 0x80)
            return lead;

        std::uint32_t value = lead, mask = 0x7f, bit = 0x40;
        int extraBytes = 0;

        while ((value & bit) != 0 && bit > 0x8)
        {
            mask >>= 1;
            bit >>= 1;
            ++extraBytes;
        }

        value &= mask;

        for (; extraBytes > 0 && i < text.size(); --extraBytes)
        {
            const auto next = static_cast<std::uint8_t> (text[i]);
            if ((next & 0xc0) != 0x80)
                break;

            value = (value << 6) | (next & 0x3fu);
            ++i;
        }

        return value;
    }

    /** True when one of the eight bytes cannot be copied into a JSON string as it is: a control
        character, DEL or a non-ASCII byte, a quote or a backslash. Paths are most of a library's
        text and almost never need escaping, so testing eight bytes at once pays.
    */
    bool anyNeedsEscape (std::uint64_t bytes)
    {
        constexpr std::uint64_t ones = 0x0101010101010101ull, highBits = 0x8080808080808080ull;

        const auto hasZeroByte = [] (std::uint64_t v) { return ((v - ones) & ~v & highBits) != 0; };
        const auto hasByteBelow32 = ((bytes - ones * 32) & ~bytes & highBits) != 0;

        return hasByteBelow32 || (bytes & highBits) != 0 || hasZeroByte (bytes ^ (ones * '"')) ||
               hasZeroByte (bytes ^ (ones * '\\')) || hasZeroByte (bytes ^ (ones * 0x7f));
    }

    bool needsEscape (char c)
    {
        const auto byte = static_cast<std::uint8_t> (c);
        return byte < 32 || byte >= 127 || byte == '"' || byte == '\\';
    }

    class JsonWriter
    {
    public:
        explicit JsonWriter (std::size_t expectedSize) { out.reserve (expectedSize); }

        std::string take() { return std::move (out); }

        void raw (std::string_view text) { out += text; }

        void spaces (int count) { out.append (static_cast<std::size_t> (count), ' '); }

        /** A text of the library as its path text: names are bytes, and a name that is no
            UTF-8 (a Latin-1 name from a Windows archive, say) must still give valid JSON from
            which the page can name the same file again. Well-formed names stay as they are.
        */
        void string (std::string_view bytes)
        {
            // Most texts are ASCII; the first other byte sends the text through pathText.
            const auto start = out.size();
            if (! escapedString (bytes, true))
            {
                out.resize (start);
                escapedString (pathText (bytes), false);
            }
        }

        void integer (std::int64_t value) { out += std::to_string (value); }

        /** Opens an object property: the indent, the quoted key and the separator. */
        void key (std::string_view name, int indent)
        {
            spaces (indent);
            string (name);
            out += ": ";
        }

        /** Ends a property: a comma unless it is the object's last, then a new line. */
        void endProperty (bool isLast)
        {
            if (! isLast)
                out += ',';

            out += newLine;
        }

        // Whole properties that are not the object's last: key, value and comma.
        void textProperty (std::string_view name, std::string_view value, int indent)
        {
            key (name, indent);
            string (value);
            endProperty (false);
        }

        void integerProperty (std::string_view name, std::int64_t value, int indent)
        {
            key (name, indent);
            integer (value);
            endProperty (false);
        }

        /** The text, or null when there is none. */
        void optionalTextProperty (std::string_view name, const std::optional<std::string>& value, int indent)
        {
            key (name, indent);
            if (value.has_value())
                string (*value);
            else
                raw ("null");
            endProperty (false);
        }

    private:
        /** Writes the text quoted and escaped; with asciiOnly, stops at the first byte that is
            not ASCII and returns false.
        */
        bool escapedString (std::string_view text, bool asciiOnly)
        {
            out += '"';

            std::size_t runStart = 0, i = 0;

            while (i < text.size())
            {
                if (i + 8 <= text.size())
                {
                    std::uint64_t block;
                    std::memcpy (&block, text.data() + i, sizeof (block));

                    if (! anyNeedsEscape (block))
                    {
                        i += 8;
                        continue;
                    }
                }

                if (! needsEscape (text[i]))
                {
                    ++i;
                    continue;
                }

                if (asciiOnly && static_cast<std::uint8_t> (text[i]) >= 0x80)
                    return false;

                out.append (text.data() + runStart, i - runStart);
                escape (nextCodePoint (text, i));
                runStart = i;
            }

            out.append (text.data() + runStart, text.size() - runStart);
            out += '"';
            return true;
        }

        void escape (std::uint32_t c)
        {
            switch (c)
            {
                case '"':
                    out += "\\\"";
                    return;
                case '\\':
                    out += "\\\\";
                    return;
                case '\b':
                    out += "\\b";
                    return;
                case '\f':
                    out += "\\f";
                    return;
                case '\t':
                    out += "\\t";
                    return;
                case '\r':
                    out += "\\r";
                    return;
                case '\n':
                    out += "\\n";
                    return;
                default:
                    break;
            }

            // Every other control character, bell included, as \u: "\a" is no JSON escape, and
            // a page's JSON.parse rejects a whole document that contains one.
            if (c >= 0x10000)
            {
                c -= 0x10000;
                hex4 ((0xd800 + (c >> 10)) & 0xffff);
                hex4 (0xdc00 + (c & 0x3ff));
                return;
            }

            hex4 (c);
        }

        void hex4 (std::uint32_t unit)
        {
            static constexpr char digits[] = "0123456789abcdef";
            char text[6] = {'\\',
                            'u',
                            digits[(unit >> 12) & 15],
                            digits[(unit >> 8) & 15],
                            digits[(unit >> 4) & 15],
                            digits[unit & 15]};
            out.append (text, sizeof (text));
        }

        std::string out;
    };

    void writeRenders (JsonWriter& writer, const RenderMap& renders, int indent)
    {
        writer.raw ("{");
        writer.raw (newLine);

        std::size_t written = 0;
        for (const auto& [tempo, path] : renders)
        {
            writer.key (std::to_string (tempo), indent + indentStep);
            writer.string (path);
            writer.endProperty (++written == renders.size());
        }

        writer.spaces (indent);
        writer.raw ("}");
    }

    void writeElement (JsonWriter& writer, const Element& element, int indent)
    {
        const auto inner = indent + indentStep;

        writer.raw ("{");
        writer.raw (newLine);
        writer.textProperty ("name", element.name, inner);
        writer.textProperty ("category", element.category, inner);
        writer.textProperty ("subcategory", element.subcategory, inner);
        writer.optionalTextProperty ("key", element.key, inner);
        writer.integerProperty ("bpm", element.bpm, inner);
        writer.textProperty ("device", element.device, inner);
        writer.key ("hasProjectFolder", inner);
        writer.raw (element.hasProjectFolder ? "true" : "false");
        writer.endProperty (false);
        writer.textProperty ("alcPath", element.alcPath, inner);
        writer.key ("renders", inner);
        writeRenders (writer, element.renders, inner);
        writer.endProperty (true);
        writer.spaces (indent);
        writer.raw ("}");
    }

    /** An array of records, in the framework's layout: "[]" when empty, else one per line. */
    template <typename Record, typename WriteRecord>
    void writeArray (JsonWriter& writer, const std::vector<Record>& records, int indent, WriteRecord writeRecord)
    {
        writer.raw ("[");

        if (! records.empty())
        {
            writer.raw (newLine);

            for (std::size_t i = 0; i < records.size(); ++i)
            {
                writer.spaces (indent + indentStep);
                writeRecord (writer, records[i], indent + indentStep);
                writer.endProperty (i + 1 == records.size());
            }

            writer.spaces (indent);
        }

        writer.raw ("]");
    }

    void writePack (JsonWriter& writer, const Pack& pack, int indent)
    {
        const auto inner = indent + indentStep;

        writer.raw ("{");
        writer.raw (newLine);
        writer.textProperty ("id", pack.id, inner);
        writer.textProperty ("name", pack.name, inner);
        writer.optionalTextProperty ("key", pack.key, inner);
        writer.integerProperty ("bpm", pack.bpm, inner);
        writer.textProperty ("version", pack.version, inner);
        writer.textProperty ("author", pack.author, inner);
        writer.textProperty ("checkedBy", pack.checkedBy, inner);
        writer.textProperty ("genre", pack.genre, inner);
        writer.textProperty ("coverPath", pack.coverPath, inner);
        writer.key ("elements", inner);
        writeArray (writer, pack.elements, inner, writeElement);
        writer.endProperty (true);
        writer.spaces (indent);
        writer.raw ("}");
    }

    /** Close to the final size, so the text is allocated once: the texts plus what the keys,
        indents and line ends add per record.
    */
    std::size_t expectedSize (const Library& library)
    {
        std::size_t size = 64 + library.rootPath.size();

        for (const auto& pack : library.packs)
        {
            size += 256 + pack.id.size() + pack.name.size() + pack.version.size() + pack.author.size() +
                    pack.checkedBy.size() + pack.genre.size() + pack.coverPath.size();

            for (const auto& element : pack.elements)
            {
                size += 320 + element.name.size() + element.category.size() + element.subcategory.size() +
                        element.device.size() + element.alcPath.size();

                for (const auto& render : element.renders)
                    size += 32 + render.second.size();
            }
        }

        return size;
    }
} // namespace

std::string libraryToJson (const Library& library)
{
    JsonWriter writer (expectedSize (library));

    writer.raw ("{");
    writer.raw (newLine);
    writer.textProperty ("rootPath", library.rootPath, indentStep);
    writer.key ("packs", indentStep);
    writeArray (writer, library.packs, indentStep, writePack);
    writer.endProperty (true);
    writer.raw ("}");

    return writer.take();
}

} // namespace alc
