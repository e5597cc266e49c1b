#include "library/IndexCacheFile.h"

#include "library/FolderListing.h"
#include "library/PackElements.h"
#include "library/PackFolderNames.h"
#include "library/PackReading.h"
#include "library/RenderNames.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace alc
{

namespace
{
    constexpr char magic[8] = {'V', 'o', 'r', 'l', 'a', 'I', 'd', 'x'};
    // The magic text and the version come first and stay out of the checksum, so a file of
    // another version is told apart from a damaged one.
    constexpr std::size_t headerBytes = sizeof (magic) + 8;
    constexpr std::size_t checksumBytes = 8;

    // Counts in the file are only bounded by its size; memory is reserved for no more than this
    // many records ahead of reading them.
    constexpr std::size_t reserveLimit = 4096;

    /** The system's own separator, which it reads besides '/' (as isPathSeparator says). Asked
        of JUCE once: every byte of every name a cache file holds is looked at, and a call per
        byte was most of what reading a big library's kept index cost.
    */
    char systemSeparator()
    {
        static const auto separator = static_cast<char> (juce::File::getSeparatorChar());
        return separator;
    }

    /** Where the next separator of path lies at or after start (npos for none). */
    std::size_t findSeparator (std::string_view path, std::size_t start = 0)
    {
        const auto own = systemSeparator();
        for (auto i = start; i < path.size(); ++i)
            if (path[i] == '/' || path[i] == own)
                return i;

        return std::string_view::npos;
    }

    /** A relative path of one or up to maxParts names, each a real name: not empty, not "." or
        "..", without NUL bytes. Only such paths are ever joined to a folder of the library. Every
        separator the system reads counts, so on Windows a '/' cannot hide a ".." inside a name.
    */
    bool isRelativePathOf (std::string_view path, int maxParts)
    {
        if (path.empty())
            return false;

        int parts = 0;
        std::size_t start = 0;

        for (;;)
        {
            const auto end = findSeparator (path, start);
            const auto part = path.substr (start, end == std::string_view::npos ? std::string_view::npos : end - start);

            if (part.empty() || part == "." || part == ".." || part.find ('\0') != std::string_view::npos ||
                ++parts > maxParts)
                return false;

            if (end == std::string_view::npos)
                return true;

            start = end + 1;
        }
    }

    std::string_view lastPart (std::string_view path)
    {
        const auto own = systemSeparator();
        auto start = path.size();
        while (start > 0 && path[start - 1] != '/' && path[start - 1] != own)
            --start;

        return path.substr (start);
    }

    class Writer
    {
    public:
        void bytes (const void* data, std::size_t size) { out.append (static_cast<const char*> (data), size); }

        void number (std::uint64_t value)
        {
            while (value >= 0x80)
            {
                out.push_back (static_cast<char> ((value & 0x7f) | 0x80));
                value >>= 7;
            }
            out.push_back (static_cast<char> (value));
        }

        void fixed (std::uint64_t value)
        {
            for (int i = 0; i < 8; ++i)
                out.push_back (static_cast<char> ((value >> (8 * i)) & 0xff));
        }

        void text (std::string_view value)
        {
            number (value.size());
            out.append (value);
        }

        std::string out;
    };

    class Reader
    {
    public:
        explicit Reader (std::string_view bytesToRead)
            : rest (bytesToRead)
        {
        }

        bool number (std::uint64_t& value)
        {
            value = 0;
            for (int shift = 0; shift < 64; shift += 7)
            {
                if (rest.empty())
                    return false;

                const auto byte = static_cast<unsigned char> (rest.front());
                rest.remove_prefix (1);
                value |= static_cast<std::uint64_t> (byte & 0x7f) << shift;

                if ((byte & 0x80) == 0)
                    return shift < 63 || byte <= 1;
            }
            return false;
        }

        /** A count of records that each take at least minBytes: never more than could fit. */
        bool count (std::size_t& value, std::size_t minBytes)
        {
            std::uint64_t n;
            if (! number (n) || n > rest.size() / minBytes)
                return false;

            value = static_cast<std::size_t> (n);
            return true;
        }

        bool fixed (std::uint64_t& value)
        {
            if (rest.size() < 8)
                return false;

            value = 0;
            for (int i = 0; i < 8; ++i)
                value |= static_cast<std::uint64_t> (static_cast<unsigned char> (rest[i])) << (8 * i);

            rest.remove_prefix (8);
            return true;
        }

        bool text (std::string_view& value)
        {
            std::uint64_t size;
            if (! number (size) || size > rest.size())
                return false;

            value = rest.substr (0, size);
            rest.remove_prefix (size);
            return true;
        }

        bool text (std::string& value)
        {
            std::string_view view;
            if (! text (view))
                return false;

            value.assign (view);
            return true;
        }

        bool atEnd() const { return rest.empty(); }

    private:
        std::string_view rest;
    };

    /** The part of path below folder, or nothing when the path is not one of at most maxParts
        names below it.
    */
    std::optional<std::string_view> pathBelow (const std::string& path, const std::string& folder, int maxParts)
    {
        if (path.size() <= folder.size() + 1 || path.compare (0, folder.size(), folder) != 0 ||
            path[folder.size()] != static_cast<char> (juce::File::getSeparatorChar()))
            return std::nullopt;

        const auto below = std::string_view (path).substr (folder.size() + 1);
        if (! isRelativePathOf (below, maxParts))
            return std::nullopt;

        return below;
    }

    bool encodePack (Writer& writer, const Pack& pack, const PackFolderStamp& stamp, const std::string& packPath)
    {
        writer.text (stamp.folderName);
        writer.fixed (static_cast<std::uint64_t> (stamp.modifiedNs));
        writer.number (stamp.subfolders.size());
        for (const auto& subfolder : stamp.subfolders)
        {
            if (! isRelativePathOf (subfolder.relativePath, 2))
                return false;

            writer.text (subfolder.relativePath);
            writer.fixed (static_cast<std::uint64_t> (subfolder.modifiedNs));
        }

        writer.text (pack.author);
        writer.text (pack.genre);
        writer.text (pack.checkedBy);

        if (pack.coverPath.empty())
        {
            writer.text ({});
        }
        else
        {
            const auto cover = pathBelow (pack.coverPath, childPath (packPath, pack.id + "_Cover"), 1);
            if (! cover.has_value())
                return false;

            writer.text (*cover);
        }

        const auto elementFolder = childPath (packPath, pack.id + "_alc");
        const auto renderFolder = childPath (packPath, pack.id + "_Render");

        writer.number (pack.elements.size());
        for (const auto& element : pack.elements)
        {
            const auto clip = pathBelow (element.alcPath, elementFolder, 2);
            if (! clip.has_value())
                return false;

            writer.text (*clip);
            writer.number (element.hasProjectFolder ? 1 : 0);

            writer.number (element.renders.size());
            for (const auto& [tempo, path] : element.renders)
            {
                const auto render = pathBelow (path, renderFolder, 1);
                if (! render.has_value())
                    return false;

                writer.text (*render);
            }
        }

        return true;
    }

    /** Reads what a pack record says of the pack itself, up to its elements, checking each
        value as the scanner would have made it. The subfolder stamps are read into stamp with
        withSubfolders, else only stepped over. Gives the pack folder's path.
    */
    std::optional<std::string> decodePackFolder (Reader& reader, const std::string& libraryFolder, Pack& pack,
                                                 PackFolderStamp& stamp, bool withSubfolders)
    {
        std::uint64_t time;
        if (! reader.text (stamp.folderName) || ! isRelativePathOf (stamp.folderName, 1) ||
            stamp.folderName.front() == '.' || ! reader.fixed (time))
            return std::nullopt;

        stamp.modifiedNs = static_cast<std::int64_t> (time);

        auto reading = readPackFolderName (stamp.folderName);
        if (reading.verdict != PackFolderVerdict::accepted)
            return std::nullopt;

        std::size_t subfolderCount;
        if (! reader.count (subfolderCount, 1 + 8))
            return std::nullopt;

        if (withSubfolders)
            stamp.subfolders.reserve (std::min (subfolderCount, reserveLimit));

        for (std::size_t i = 0; i < subfolderCount; ++i)
        {
            std::string_view relativePath;
            if (! reader.text (relativePath) || ! isRelativePathOf (relativePath, 2) || ! reader.fixed (time))
                return std::nullopt;

            if (withSubfolders)
                stamp.subfolders.push_back ({std::string (relativePath), static_cast<std::int64_t> (time)});
        }

        pack.id = std::move (reading.info.id);
        pack.name = std::move (reading.info.name);
        pack.key = std::move (reading.info.key);
        pack.bpm = reading.info.bpm;
        pack.version = std::move (reading.info.version);

        std::string_view cover;
        if (! reader.text (pack.author) || ! reader.text (pack.genre) || ! reader.text (pack.checkedBy) ||
            ! reader.text (cover))
            return std::nullopt;

        auto packPath = childPath (libraryFolder, stamp.folderName);

        if (! cover.empty())
        {
            if (! isRelativePathOf (cover, 1))
                return std::nullopt;

            pack.coverPath = childPath (childPath (packPath, pack.id + "_Cover"), cover);
        }

        return packPath;
    }

    /** Steps over a pack record's elements, giving how many there are; each is read only as
        far as telling where the next begins.
    */
    std::optional<std::size_t> skipElements (Reader& reader)
    {
        std::size_t elementCount;
        if (! reader.count (elementCount, 3))
            return std::nullopt;

        for (std::size_t i = 0; i < elementCount; ++i)
        {
            std::string_view text;
            std::uint64_t hasProjectFolder;
            std::size_t renderCount;

            if (! reader.text (text) || ! reader.number (hasProjectFolder) || ! reader.count (renderCount, 2))
                return std::nullopt;

            for (std::size_t r = 0; r < renderCount; ++r)
                if (! reader.text (text))
                    return std::nullopt;
        }

        return elementCount;
    }

    /** Reads one pack record, checking each value as the scanner would have made it. */
    bool decodePack (Reader& reader, const std::string& libraryFolder, Pack& pack, PackFolderStamp& stamp)
    {
        const auto packPath = decodePackFolder (reader, libraryFolder, pack, stamp, true);
        if (! packPath.has_value())
            return false;

        const auto elementFolder = childPath (*packPath, pack.id + "_alc");
        const auto renderFolder = childPath (*packPath, pack.id + "_Render");

        std::size_t elementCount;
        if (! reader.count (elementCount, 3))
            return false;

        pack.elements.reserve (std::min (elementCount, reserveLimit));
        for (std::size_t i = 0; i < elementCount; ++i)
        {
            std::string_view clip;
            std::uint64_t hasProjectFolder;
            std::size_t renderCount;

            if (! reader.text (clip) || ! isRelativePathOf (clip, 2) || ! reader.number (hasProjectFolder) ||
                hasProjectFolder > 1 || (hasProjectFolder == 1 && findSeparator (clip) == std::string_view::npos) ||
                ! reader.count (renderCount, 2))
                return false;

            auto element = readElement (lastPart (clip), childPath (elementFolder, clip), hasProjectFolder == 1);

            // The scanner keeps its elements sorted by name.
            if (! pack.elements.empty() && element.name < pack.elements.back().name)
                return false;

            for (std::size_t r = 0; r < renderCount; ++r)
            {
                std::string_view render;
                if (! reader.text (render) || ! isRelativePathOf (render, 1))
                    return false;

                // A render belongs to the element its name says, at the tempo its name says,
                // one per tempo in ascending order.
                const auto [owner, tempo] = readRenderName (render);
                if (owner != element.name || tempo < 0 ||
                    (! element.renders.empty() && tempo <= element.renders.rbegin()->first))
                    return false;

                element.renders.emplace_hint (element.renders.end(), tempo, childPath (renderFolder, render));
            }

            pack.elements.push_back (std::move (element));
        }

        return true;
    }

    /** Where the packs of a cache file begin, once its magic text, version, checksum and root
        are right.
    */
    struct CacheBody
    {
        Reader packs;
        std::int64_t scannedAtNs;
        std::string folder;
        std::size_t packCount;
    };

    std::optional<CacheBody> openCacheBody (std::string_view bytes, const std::string& rootBytes)
    {
        if (bytes.size() > maxIndexCacheBytes || bytes.size() < headerBytes + checksumBytes ||
            std::memcmp (bytes.data(), magic, sizeof (magic)) != 0)
            return std::nullopt;

        Reader header (bytes.substr (sizeof (magic), headerBytes - sizeof (magic)));
        std::uint64_t version;
        if (! header.fixed (version) || version != indexCacheVersion)
            return std::nullopt;

        const auto body = bytes.substr (headerBytes, bytes.size() - headerBytes - checksumBytes);
        Reader checksumReader (bytes.substr (bytes.size() - checksumBytes));
        std::uint64_t checksum;
        if (! checksumReader.fixed (checksum) || checksum != indexCacheChecksum (body))
            return std::nullopt;

        Reader reader (body);
        std::uint64_t scannedAt;
        std::string_view root;
        if (! reader.text (root) || root != rootBytes || ! reader.fixed (scannedAt))
            return std::nullopt;

        auto folder = libraryFolderPath (rootBytes);
        std::size_t packCount;
        if (! folder.has_value() || ! reader.count (packCount, 8))
            return std::nullopt;

        return CacheBody {reader, static_cast<std::int64_t> (scannedAt), std::move (*folder), packCount};
    }
} // namespace

/** A 64-bit checksum of the bytes, a word at a time: it is there to notice a damaged file,
    not to stand against a forged one (every value read is checked anyway).
*/
std::uint64_t indexCacheChecksum (std::string_view bytes)
{
    std::uint64_t hash = 0x2545f4914f6cdd1dULL ^ bytes.size();
    const auto mix = [&hash] (std::uint64_t word)
    {
        hash = (hash ^ word) * 0x9e3779b97f4a7c15ULL;
        hash ^= hash >> 29;
    };

    std::size_t offset = 0;
    for (; offset + 8 <= bytes.size(); offset += 8)
    {
        std::uint64_t word;
        std::memcpy (&word, bytes.data() + offset, 8);
        mix (word);
    }

    std::uint64_t tail = 0;
    std::memcpy (&tail, bytes.data() + offset, bytes.size() - offset);
    mix (tail);
    return hash;
}

std::string encodeIndexCache (const LibraryIndex& index)
{
    const auto& library = index.library;
    const auto folder = libraryFolderPath (library.rootPath);

    if (! folder.has_value() || index.stamps.size() != library.packs.size())
        return {};

    Writer writer;
    writer.bytes (magic, sizeof (magic));
    writer.fixed (indexCacheVersion);
    writer.text (library.rootPath);
    writer.fixed (static_cast<std::uint64_t> (index.scannedAtNs));
    writer.number (library.packs.size());

    for (std::size_t i = 0; i < library.packs.size(); ++i)
    {
        if (! encodePack (writer, library.packs[i], index.stamps[i], childPath (*folder, index.stamps[i].folderName)))
            return {};

        if (writer.out.size() > maxIndexCacheBytes)
            return {};
    }

    writer.fixed (indexCacheChecksum (std::string_view (writer.out).substr (headerBytes)));

    if (writer.out.size() > maxIndexCacheBytes)
        return {};

    return std::move (writer.out);
}

std::optional<KeptPacks> decodeIndexCachePacks (std::string_view bytes, const std::string& rootBytes)
{
    auto body = openCacheBody (bytes, rootBytes);
    if (! body.has_value())
        return std::nullopt;

    KeptPacks kept;
    kept.library.rootPath = rootBytes;
    kept.library.packs.reserve (std::min (body->packCount, reserveLimit));
    kept.elementCounts.reserve (std::min (body->packCount, reserveLimit));

    for (std::size_t i = 0; i < body->packCount; ++i)
    {
        Pack pack;
        PackFolderStamp stamp;
        if (! decodePackFolder (body->packs, body->folder, pack, stamp, false))
            return std::nullopt;

        const auto elementCount = skipElements (body->packs);
        if (! elementCount.has_value() || (i > 0 && pack.name < kept.library.packs.back().name))
            return std::nullopt;

        kept.library.packs.push_back (std::move (pack));
        kept.elementCounts.push_back (*elementCount);
    }

    if (! body->packs.atEnd())
        return std::nullopt;

    return kept;
}

std::optional<LibraryIndex> decodeIndexCache (std::string_view bytes, const std::string& rootBytes)
{
    auto body = openCacheBody (bytes, rootBytes);
    if (! body.has_value())
        return std::nullopt;

    auto& reader = body->packs;
    const auto packCount = body->packCount;

    LibraryIndex index;
    index.library.rootPath = rootBytes;
    index.scannedAtNs = body->scannedAtNs;
    index.library.packs.reserve (std::min (packCount, reserveLimit));
    index.stamps.reserve (std::min (packCount, reserveLimit));

    for (std::size_t i = 0; i < packCount; ++i)
    {
        Pack pack;
        PackFolderStamp stamp;
        if (! decodePack (reader, body->folder, pack, stamp))
            return std::nullopt;

        // The scanner keeps its packs sorted by name.
        if (i > 0 && pack.name < index.library.packs.back().name)
            return std::nullopt;

        index.library.packs.push_back (std::move (pack));
        index.stamps.push_back (std::move (stamp));
    }

    if (! reader.atEnd())
        return std::nullopt;

    return index;
}

} // namespace alc
