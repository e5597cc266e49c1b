#include "support/FavouritesStore.h"

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "platform/UserFolders.h"
#include "support/DiagnosticLog.h"
#include "support/JsonNesting.h"
#include "support/Utf8.h"

#include <algorithm>
#include <string_view>

namespace alc
{

namespace
{
    void log (const juce::String& message)
    {
        DiagnosticLog::getInstance().log ("[FAVOURITES] " + message);
    }

    bool isAcceptableName (const juce::String& name)
    {
        return name.isNotEmpty() && name.getNumBytesAsUTF8() <= FavouritesStore::maxNameBytes;
    }

    juce::var favouriteToVar (const Favourite& favourite)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("packId", favourite.packId);
        object->setProperty ("element", favourite.element);
        return juce::var (object.release());
    }

    juce::var favouritesToVar (const std::vector<Favourite>& favourites)
    {
        juce::Array<juce::var> list;
        for (const auto& f : favourites)
            list.add (favouriteToVar (f));
        return list;
    }

    /** The file's text, on one line. JUCE writes every character past ASCII as an escape, so
        the text can be up to three times the names' UTF-8 bytes: the size bound is on this.
    */
    std::string fileText (const std::vector<Favourite>& favourites)
    {
        auto root = std::make_unique<juce::DynamicObject>();
        root->setProperty ("version", FavouritesStore::currentVersion);
        root->setProperty ("favourites", favouritesToVar (favourites));
        return juce::JSON::toString (juce::var (root.release()), true).toStdString();
    }

    /** What one more entry adds to fileText at most: the entry and its separator. */
    std::size_t entryBytes (const Favourite& favourite)
    {
        return static_cast<std::size_t> (juce::JSON::toString (favouriteToVar (favourite), true).getNumBytesAsUTF8()) +
               2;
    }
} // namespace

FavouritesStore::FavouritesStore()
    : FavouritesStore (defaultFile())
{
}

FavouritesStore::FavouritesStore (juce::File fileToUse)
    : file (std::move (fileToUse))
{
    load();
}

FavouritesStore::~FavouritesStore()
{
    flush();
}

juce::File FavouritesStore::defaultFile()
{
    return platform::userApplicationDataFolder().getChildFile ("VorlaPluginBeta").getChildFile ("favourites.json");
}

juce::var FavouritesStore::toVar() const
{
    return favouritesToVar (favourites);
}

void FavouritesStore::load()
{
    if (! file.exists())
        return;

    const auto ignore = [this] (const juce::String& why)
    { log ("ignored " + file.getFullPathName() + ": " + why + "; the next change replaces it"); };

    const auto bytes = platform::readRegularFile (file.getFullPathName().toStdString(), maxFileBytes);
    if (! bytes.has_value())
        return ignore ("not a readable file of at most " + juce::String (maxFileBytes) + " bytes");

    const std::string_view text (reinterpret_cast<const char*> (bytes->data()), bytes->size());
    if (! isValidUtf8 (text))
        return ignore ("not UTF-8");
    if (jsonNestsDeeperThan (text, 3))
        return ignore ("nested too deeply");

    juce::var root;
    if (juce::JSON::parse (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())), root).failed() ||
        ! root.isObject())
        return ignore ("not a JSON object");

    const auto& version = root["version"];
    if (! version.isInt() || static_cast<int> (version) != currentVersion)
        return ignore ("not version " + juce::String (currentVersion));

    const auto* list = root["favourites"].getArray();
    if (list == nullptr)
        return ignore ("no list of favourites");

    int skipped = 0;
    for (const auto& item : *list)
    {
        const auto& packId = item["packId"];
        const auto& element = item["element"];
        const Favourite favourite {packId.toString(), element.toString()};
        const bool wellFormed = packId.isString() && element.isString() && isAcceptableName (favourite.packId) &&
                                isAcceptableName (favourite.element);
        if (! wellFormed || favourites.size() >= maxFavourites ||
            std::find (favourites.begin(), favourites.end(), favourite) != favourites.end())
        {
            ++skipped;
            continue;
        }
        favourites.push_back (favourite);
    }

    if (skipped > 0)
        log ("skipped " + juce::String (skipped) + " malformed, repeated or surplus entries of " +
             file.getFullPathName());

    // A file written by hand can be small yet grow when written back with escapes: keep only
    // what fits, so every later write stays within the size bound.
    auto textBytes = fileText ({}).size();
    const auto fitting =
        std::find_if (favourites.begin(), favourites.end(),
                      [&textBytes] (const Favourite& f) { return (textBytes += entryBytes (f)) > maxFileBytes; });
    if (fitting != favourites.end())
    {
        log ("dropped the last " + juce::String (static_cast<int> (favourites.end() - fitting)) + " entries of " +
             file.getFullPathName() + ": the file would grow past " + juce::String (maxFileBytes) + " bytes");
        favourites.erase (fitting, favourites.end());
    }
}

bool FavouritesStore::set (const Favourite& favourite, bool isFavourite)
{
    if (! isAcceptableName (favourite.packId) || ! isAcceptableName (favourite.element))
        return false;

    auto changed = favourites;
    const auto found = std::find (changed.begin(), changed.end(), favourite);
    if (isFavourite == (found != changed.end()))
        return true;

    if (isFavourite)
    {
        if (changed.size() >= maxFavourites)
            return false;
        changed.push_back (favourite);
    }
    else
    {
        changed.erase (found);
    }

    // Removing only ever shrinks the file, so only a new entry can pass the bound.
    auto text = fileText (changed);
    if (isFavourite && text.size() > maxFileBytes)
        return false;

    favourites = std::move (changed);
    queueWrite (std::move (text));
    return true;
}

void FavouritesStore::queueWrite (std::string bytes)
{
    bool writeQueued = false;
    {
        const std::scoped_lock lock (pendingLock);
        writeQueued = pendingBytes.has_value();
        pendingBytes = std::move (bytes);
    }
    // A write still waiting takes the newest list with it; several quick changes make one write.
    if (! writeQueued)
        writer.addJob ([this] { writePending(); });
}

void FavouritesStore::writePending()
{
    std::optional<std::string> bytes;
    {
        const std::scoped_lock lock (pendingLock);
        bytes.swap (pendingBytes);
    }
    if (bytes.has_value() && ! platform::replaceFileAtomically (file, *bytes))
        log ("could not write " + file.getFullPathName());
}

void FavouritesStore::flush()
{
    // A queued job that has not started is removed and its bytes written here; a running one
    // is waited for.
    writer.removeAllJobs (false, -1);
    writePending();
}

} // namespace alc
