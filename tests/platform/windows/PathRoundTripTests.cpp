// A library on Windows, followed from the scan through the JSON and the page back to the files:
// its paths keep their backslashes, its names are UTF-16 beyond Latin-1, and
// every path the page read from the library JSON opens the same file as a cover, as audio, as a
// render to preview and as the clip to drag.

#include "content/LocalContentProvider.h"
#include "content/ResourceRouter.h"
#include "editor/PagePayloads.h"
#include "platform/NativeDrag.h"
#include "platform/RegularFile.h"
#include "support/Utf8.h"
#include "tests/TestUtilities.h"
#include "tests/platform/windows/WideFiles.h"

#include <gtest/gtest.h>

namespace
{
using testing_utilities::encodeUriComponent;
using testing_utilities::joinSurrogates;
using testing_utilities::makeObject;

std::string bodyOf (const std::optional<web::Resource>& resource)
{
    return resource.has_value()
               ? std::string (reinterpret_cast<const char*> (resource->data.data()), resource->data.size())
               : "<no resource>";
}

TEST (WindowsPathRoundTrip, BackslashedWideNamesOpenTheSameFilesThroughTheJsonAndThePage)
{
    const auto rootFolder = testing_utilities::freshFolder ("windows-library");
    const auto root = rootFolder.getFullPathName().toStdString();
    ASSERT_NE (root.find ('\\'), std::string::npos);

    const std::wstring id = L"Caf\u00e9 Noir_Am_120_1_0";
    const std::wstring element = L"Bass_R\u00e9sonance+_Am_120_Operator";
    const auto pack = wide_files::widePath (rootFolder) + L"\\" + id;
    const auto cover = pack + L"\\" + id + L"_Cover\\\u65e5\u672c \U0001F3B5 100%.png";
    const auto clip = pack + L"\\" + id + L"_alc\\" + element + L".alc";
    const auto render = pack + L"\\" + id + L"_Render\\" + element + L"_120.ogg";

    wide_files::makeFolder (pack);
    for (const auto* sub : {L"_Cover", L"_alc", L"_Render"})
        wide_files::makeFolder (pack + L"\\" + id + sub);
    wide_files::makeFile (cover, "cover bytes");
    wide_files::makeFile (clip, "clip bytes");
    wide_files::makeFile (render, "ogg bytes");

    const auto provider = std::make_shared<alc::LocalContentProvider> (root);
    const ResourceRouter router (
        [&provider] { return provider->getLibraryJson(); }, [] { return std::vector<float>(); },
        [] { return juce::var(); }, [] { return 120; }, [] { return juce::var(); }, [&provider] { return provider; },
        [] { return ResourceRouter::PreviewState {}; }, [] { return testing_utilities::freshFolder ("no-ui"); });

    // The JSON is valid UTF-8 with the backslashes escaped; the page reads it as JSON.parse does.
    const auto json = bodyOf (router.handleRequest ("/api/library.json"));
    ASSERT_TRUE (alc::isValidUtf8 (json));
    EXPECT_NE (json.find ("_alc\\\\Bass_R"), std::string::npos) << json;
    juce::var library;
    ASSERT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (json.data(), (int) json.size()), library).wasOk());
    const auto packJson = library["packs"][0];
    const auto elementJson = packJson["elements"][0];
    const auto coverText = joinSurrogates (packJson["coverPath"].toString());
    const auto renderText = joinSurrogates (elementJson["renders"]["120"].toString());
    const auto clipText = joinSurrogates (elementJson["alcPath"].toString());
    ASSERT_TRUE (coverText.isNotEmpty() && renderText.isNotEmpty() && clipText.isNotEmpty()) << json;

    // Well-formed names reach the page as they are, in the system's own path form.
    EXPECT_EQ (clipText, juce::String (clip.c_str()));
    EXPECT_TRUE (coverText.startsWith (rootFolder.getFullPathName() + "\\"));

    // Covers and audio as the page asks for them: "api/covers/" + encodeURIComponent(path).
    EXPECT_EQ (bodyOf (router.handleRequest ("/api/covers/" + encodeUriComponent (coverText))), "cover bytes");
    EXPECT_EQ (bodyOf (router.handleRequest ("/api/audio/" + encodeUriComponent (renderText))), "ogg bytes");

    // "playElement" sends the element's renders back; the engine gets the file's own bytes.
    auto renders = std::make_unique<juce::DynamicObject>();
    renders->setProperty ("120", renderText);
    const auto map = alc::page::renderMapFromPayload (makeObject ({{"renders", juce::var (renders.release())}}),
                                                      provider->getLibrary()->listedPaths.get());
    ASSERT_TRUE (map.has_value());
    EXPECT_EQ (map->at (120),
               wide_files::pathBytes (rootFolder, render.substr (rootFolder.getFullPathName().length() + 1)));
    EXPECT_NE (alc::platform::RegularFileInputStream::open (map->at (120)), nullptr);

    // "startDrag" sends the element's clip; the drag names the file by its Windows path.
    const auto dragged = alc::page::clipPathFromPayload (makeObject ({{"alcPath", clipText}}),
                                                         provider->getLibrary()->listedPaths.get());
    ASSERT_TRUE (dragged.has_value());
    EXPECT_TRUE (alc::platform::readRegularFile (*dragged, 100).has_value());
    EXPECT_EQ (alc::platform::dragItemForPath (*dragged), juce::String (clip.c_str()));
}

} // namespace
