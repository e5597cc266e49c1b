// The disk side of the index cache: where the file lives, reading it and replacing it.

#include "library/IndexCacheFile.h"

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "platform/UserFolders.h"
#include "support/DiagnosticLog.h"

namespace alc
{

namespace
{
    void log (const juce::String& message)
    {
        DiagnosticLog::getInstance().log ("[LIBRARY] " + message);
    }

    /** FNV-1a over the root's bytes: the same name for the same folder in every session. */
    juce::String hashOfRoot (const std::string& rootBytes)
    {
        std::uint64_t hash = 0xcbf29ce484222325ULL;
        for (const auto byte : rootBytes)
        {
            // The cast keeps the step the same where char is signed: without it a byte such as
            // 0xC3 would widen with its upper bits set, and a root with non-ASCII characters would
            // hash to another file name.
            hash ^= static_cast<unsigned char> (byte);
            hash *= 0x100000001b3ULL;
        }

        // toHexString leaves out leading zeros, so the padding keeps each name at 16 digits: a
        // hash of 0xab becomes 00000000000000ab.
        return juce::String::toHexString (static_cast<juce::int64> (hash)).paddedLeft ('0', 16);
    }
} // namespace

juce::File indexCacheFile (const std::string& rootBytes)
{
    return platform::userCacheFolder()
        .getChildFile ("VorlaPluginBeta")
        .getChildFile ("library-index")
        .getChildFile (hashOfRoot (rootBytes));
}

std::optional<std::vector<std::byte>> readIndexCacheBytes (const std::string& rootBytes)
{
    const auto file = indexCacheFile (rootBytes);
    // A root that was never kept is an ordinary case, so it returns without the log line that a
    // file refused below gets.
    if (! file.exists())
        return std::nullopt;

    auto bytes = platform::readRegularFile (file.getFullPathName().toStdString(), maxIndexCacheBytes);
    if (! bytes.has_value())
        log ("ignored " + file.getFullPathName() + ": not a readable file of at most " +
             juce::String (static_cast<juce::int64> (maxIndexCacheBytes)) + " bytes; the next scan replaces it");

    return bytes;
}

std::optional<LibraryIndex> decodeKeptIndex (const std::vector<std::byte>& bytes, const std::string& rootBytes)
{
    // The view reads the vector's bytes in place, so a large file isn't copied before decoding.
    auto index =
        decodeIndexCache (std::string_view (reinterpret_cast<const char*> (bytes.data()), bytes.size()), rootBytes);
    if (! index.has_value())
        log ("ignored " + indexCacheFile (rootBytes).getFullPathName() +
             ": damaged, of another version or of another library folder; the next scan replaces it");

    return index;
}

std::optional<LibraryIndex> readIndexCache (const std::string& rootBytes)
{
    const auto bytes = readIndexCacheBytes (rootBytes);
    return bytes.has_value() ? decodeKeptIndex (*bytes, rootBytes) : std::nullopt;
}

bool writeIndexCache (const std::string& rootBytes, const LibraryIndex& index)
{
    const auto file = indexCacheFile (rootBytes);

    // The file name comes from rootBytes but the contents from the index. Were the two to differ,
    // this root's file would be replaced by one that decodeIndexCache refuses for it.
    if (index.library.rootPath != rootBytes)
    {
        log ("did not keep the index in " + file.getFullPathName() + ": it is another library folder's");
        return false;
    }

    const auto bytes = encodeIndexCache (index);
    // encodeIndexCache reports failure as an empty string. Returning here leaves a file kept
    // earlier in place instead of replacing it with an empty one.
    if (bytes.empty())
    {
        log ("did not keep the index in " + file.getFullPathName() + ": it would be larger than " +
             juce::String (static_cast<juce::int64> (maxIndexCacheBytes)) + " bytes or holds a path outside its pack");
        return false;
    }

    if (! platform::replaceFileAtomically (file, bytes))
    {
        log ("could not write " + file.getFullPathName());
        return false;
    }

    return true;
}

} // namespace alc
