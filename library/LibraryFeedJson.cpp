#include "library/LibraryFeedJson.h"

#include "support/PathText.h"

#include <juce_core/juce_core.h>

namespace alc
{

namespace
{
    juce::var text (const std::string& bytes)
    {
        return juce::String::fromUTF8 (pathText (bytes).c_str());
    }

    juce::var optionalText (const std::optional<std::string>& bytes)
    {
        return bytes.has_value() ? text (*bytes) : juce::var();
    }

    juce::var packWithoutElements (const Pack& pack)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("id", text (pack.id));
        object->setProperty ("name", text (pack.name));
        object->setProperty ("key", optionalText (pack.key));
        object->setProperty ("bpm", pack.bpm);
        object->setProperty ("version", text (pack.version));
        object->setProperty ("author", text (pack.author));
        object->setProperty ("checkedBy", text (pack.checkedBy));
        object->setProperty ("genre", text (pack.genre));
        object->setProperty ("coverPath", text (pack.coverPath));
        object->setProperty ("elementCount", static_cast<juce::int64> (pack.elements.size()));
        return object;
    }
} // namespace

std::string libraryPacksToJson (const Library& library)
{
    juce::Array<juce::var> packs;
    packs.ensureStorageAllocated (static_cast<int> (library.packs.size()));
    for (const auto& pack : library.packs)
        packs.add (packWithoutElements (pack));

    auto* root = new juce::DynamicObject();
    root->setProperty ("rootPath", text (library.rootPath));
    root->setProperty ("packs", packs);

    // On one line: the page only parses it, and indents would be a fifth of its size.
    return juce::JSON::toString (juce::var (root), true).toStdString();
}

} // namespace alc
