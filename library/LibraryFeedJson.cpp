/*
 * Turns a Library into two kinds of JSON text, pack summaries and pages of elements, and reads the
 * range that picks a page. Both writers build a tree of juce objects through the small helpers
 * below and print it in one go. Strings all pass through the same conversion, so a pack's id comes
 * out identical in both. A range is checked for form when it is read, but is fitted to the library
 * only when its page is written, since only then is the number of packs known.
 */
#include "library/LibraryFeedJson.h"

#include "support/PathText.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace alc
{

namespace
{
    juce::var text (const std::string& bytes)
    {
        return juce::String::fromUTF8 (pathText (bytes).c_str());
    }

    // A missing value becomes a void var, which JSON writes as null, so the property is still
    // present and differs from an empty text.
    juce::var optionalText (const std::optional<std::string>& bytes)
    {
        return bytes.has_value() ? text (*bytes) : juce::var();
    }

    // The count is passed in because the pack's own element list may be empty when only the packs
    // were read from the kept index.
    juce::var packWithoutElements (const Pack& pack, std::size_t elementCount)
    {
        // DynamicObject is reference counted: the var made from this pointer on return owns it, so
        // nothing here deletes it.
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
        object->setProperty ("elementCount", static_cast<juce::int64> (elementCount));
        return object;
    }

    /** The keys and their order of the full document's element objects. */
    juce::var elementObject (const Element& element)
    {
        auto* renders = new juce::DynamicObject();
        // JSON property names are text, so each tempo is turned into a string to serve as the key
        // of its render path.
        for (const auto& [tempo, path] : element.renders)
            renders->setProperty (juce::String (tempo), text (path));

        auto* object = new juce::DynamicObject();
        object->setProperty ("name", text (element.name));
        object->setProperty ("category", text (element.category));
        object->setProperty ("subcategory", text (element.subcategory));
        object->setProperty ("key", optionalText (element.key));
        object->setProperty ("bpm", element.bpm);
        object->setProperty ("device", text (element.device));
        object->setProperty ("hasProjectFolder", element.hasProjectFolder);
        object->setProperty ("alcPath", text (element.alcPath));
        object->setProperty ("renders", juce::var (renders));
        return object;
    }

    juce::var packElements (const Pack& pack)
    {
        juce::Array<juce::var> elements;
        elements.ensureStorageAllocated (static_cast<int> (pack.elements.size()));
        for (const auto& element : pack.elements)
            elements.add (elementObject (element));

        auto* object = new juce::DynamicObject();
        object->setProperty ("id", text (pack.id));
        object->setProperty ("elements", elements);
        return object;
    }

    /** A whole decimal number of at most nine digits, nothing around it. */
    std::optional<std::size_t> wholeNumber (std::string_view digits)
    {
        // Nine digits reach at most 999999999, which fits even a 32-bit size_t, so the
        // multiplication below can't overflow. Empty text is refused here because the loop would
        // otherwise return 0 for it.
        if (digits.empty() || digits.size() > 9)
            return std::nullopt;

        std::size_t value = 0;
        for (const auto c : digits)
        {
            if (c < '0' || c > '9')
                return std::nullopt;
            // For "250" the value goes 2, 25, 250.
            value = value * 10 + static_cast<std::size_t> (c - '0');
        }
        return value;
    }
} // namespace

std::string libraryPacksToJson (const Library& library)
{
    std::vector<std::size_t> elementCounts;
    elementCounts.reserve (library.packs.size());
    for (const auto& pack : library.packs)
        elementCounts.push_back (pack.elements.size());

    return libraryPacksToJson (library, elementCounts);
}

std::string libraryPacksToJson (const Library& library, const std::vector<std::size_t>& elementCounts)
{
    jassert (elementCounts.size() == library.packs.size());

    juce::Array<juce::var> packs;
    packs.ensureStorageAllocated (static_cast<int> (library.packs.size()));
    // jassert checks only debug builds, so the bound is tested again: a pack without a count is
    // written with 0 instead of reading past the vector.
    for (std::size_t i = 0; i < library.packs.size(); ++i)
        packs.add (packWithoutElements (library.packs[i], i < elementCounts.size() ? elementCounts[i] : 0));

    auto* root = new juce::DynamicObject();
    root->setProperty ("rootPath", text (library.rootPath));
    root->setProperty ("packs", packs);

    // On one line: the page only parses it, and indents would be a fifth of its size.
    return juce::JSON::toString (juce::var (root), true).toStdString();
}

std::optional<ElementPageRange> readElementPageRange (std::string_view text)
{
    constexpr std::string_view suffix = ".json";
    // The length is compared first because the subtraction is unsigned and would wrap for a text
    // shorter than the suffix.
    if (text.size() < suffix.size() || text.substr (text.size() - suffix.size()) != suffix)
        return std::nullopt;

    text.remove_suffix (suffix.size());
    // "40/20.json" is now "40/20" and splits into 40 and 20. Only the first slash splits: in
    // "0/10/5" the count would be "10/5", which wholeNumber refuses for its slash.
    const auto slash = text.find ('/');
    if (slash == std::string_view::npos)
        return std::nullopt;

    const auto from = wholeNumber (text.substr (0, slash));
    const auto count = wholeNumber (text.substr (slash + 1));
    if (! from.has_value() || ! count.has_value() || *count == 0 || *count > maxPacksPerElementPage)
        return std::nullopt;

    return ElementPageRange {*from, *count};
}

std::string libraryElementsToJson (const Library& library, ElementPageRange range, std::uint64_t revision)
{
    // Clamping the start first keeps the subtraction below from wrapping, and limiting the count
    // before adding keeps the sum within the packs. With 45 packs, from 40 and count 20 give 40 to
    // 45; from 100 gives 45 to 45, an empty page.
    const auto first = std::min (range.from, library.packs.size());
    const auto end = first + std::min (range.count, library.packs.size() - first);

    juce::Array<juce::var> packs;
    packs.ensureStorageAllocated (static_cast<int> (end - first));
    for (auto i = first; i < end; ++i)
        packs.add (packElements (library.packs[i]));

    auto* root = new juce::DynamicObject();
    root->setProperty ("revision", static_cast<juce::int64> (revision));
    // This is the start as requested, not the clamped one, so a request for 100 in a library of 45
    // packs is answered with from 100 and packCount 45.
    root->setProperty ("from", static_cast<juce::int64> (range.from));
    root->setProperty ("packCount", static_cast<juce::int64> (library.packs.size()));
    root->setProperty ("packs", packs);

    return juce::JSON::toString (juce::var (root), true).toStdString();
}

} // namespace alc
