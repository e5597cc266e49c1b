#include "library/LibraryJson.h"

#include <juce_core/juce_core.h>

namespace alc
{

namespace
{
    juce::var text (const std::string& utf8)
    {
        return juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
    }

    juce::var optionalText (const std::optional<std::string>& utf8)
    {
        return utf8.has_value() ? text (*utf8) : juce::var();
    }

    juce::var rendersToVar (const RenderMap& renders)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        for (const auto& [tempo, path] : renders)
            object->setProperty (juce::Identifier (juce::String (tempo)), text (path));
        return juce::var (object.release());
    }

    juce::var elementToVar (const Element& element)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("name", text (element.name));
        object->setProperty ("category", text (element.category));
        object->setProperty ("subcategory", text (element.subcategory));
        object->setProperty ("key", optionalText (element.key));
        object->setProperty ("bpm", element.bpm);
        object->setProperty ("device", text (element.device));
        object->setProperty ("hasProjectFolder", element.hasProjectFolder);
        object->setProperty ("alcPath", text (element.alcPath));
        object->setProperty ("renders", rendersToVar (element.renders));
        return juce::var (object.release());
    }

    juce::var packToVar (const Pack& pack)
    {
        juce::Array<juce::var> elements;
        elements.ensureStorageAllocated (static_cast<int> (pack.elements.size()));
        for (const auto& element : pack.elements)
            elements.add (elementToVar (element));

        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("id", text (pack.id));
        object->setProperty ("name", text (pack.name));
        object->setProperty ("key", optionalText (pack.key));
        object->setProperty ("bpm", pack.bpm);
        object->setProperty ("version", text (pack.version));
        object->setProperty ("author", text (pack.author));
        object->setProperty ("checkedBy", text (pack.checkedBy));
        object->setProperty ("genre", text (pack.genre));
        object->setProperty ("coverPath", text (pack.coverPath));
        object->setProperty ("elements", elements);
        return juce::var (object.release());
    }
} // namespace

std::string libraryToJson (const Library& library)
{
    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("rootPath", text (library.rootPath));

    juce::Array<juce::var> packs;
    packs.ensureStorageAllocated (static_cast<int> (library.packs.size()));
    for (const auto& pack : library.packs)
        packs.add (packToVar (pack));
    root->setProperty ("packs", packs);

    return juce::JSON::toString (juce::var (root.release()), false, 15).toStdString();
}

} // namespace alc
