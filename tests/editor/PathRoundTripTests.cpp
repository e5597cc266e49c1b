// A library whose names are not UTF-8 (Latin-1, as packs unzipped from Windows archives have
// them), followed from the scan through the JSON and the page back to the files: every path the
// page read from the library JSON opens the same file as a cover, as audio, as a render to
// preview and as the clip to drag.

#include "content/LocalContentProvider.h"
#include "content/ResourceRouter.h"
#include "editor/PagePayloads.h"
#include "platform/RegularFile.h"
#include "support/Utf8.h"
#include "tests/TestUtilities.h"
#include "tests/library/LibraryFixture.h"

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

TEST (PathRoundTrip, Latin1NamesOpenTheSameFilesThroughTheJsonAndThePage)
{
    const auto root = testing_utilities::freshFolder ("latin1-library").getFullPathName().toStdString();
    const std::string id = "Caf\xe9 Noir_Am_120_1_0";
    const std::string element = "Bass_R\xe9sonance+_Am_120_Operator";
    const auto pack = root + "/" + id;
    const auto cover = pack + "/" + id + "_Cover/Pochette \xe9t\xe9 100%.png";
    const auto clip = pack + "/" + id + "_alc/" + element + ".alc";
    const auto render = pack + "/" + id + "_Render/" + element + "_120.ogg";
    library_fixture::makeTreeOfBytes (root, {
                                                {cover.substr (root.size() + 1), "cover bytes"},
                                                {clip.substr (root.size() + 1), "clip bytes"},
                                                {render.substr (root.size() + 1), "ogg bytes"},
                                            });

    const auto provider = std::make_shared<alc::LocalContentProvider> (root);
    const ResourceRouter router (
        [&provider] { return provider->getLibraryJson(); }, [] { return std::vector<float>(); },
        [] { return juce::var(); }, [] { return 120; }, [] { return juce::var(); }, [&provider] { return provider; },
        [] { return ResourceRouter::PreviewState {}; }, [] { return testing_utilities::freshFolder ("no-ui"); });

    // The JSON is valid UTF-8, so every browser parses it; the page reads it as JSON.parse does.
    const auto json = bodyOf (router.handleRequest ("/api/library.json"));
    ASSERT_TRUE (alc::isValidUtf8 (json));
    juce::var library;
    ASSERT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (json.data(), (int) json.size()), library).wasOk());
    const auto packJson = library["packs"][0];
    const auto elementJson = packJson["elements"][0];
    const auto coverText = joinSurrogates (packJson["coverPath"].toString());
    const auto renderText = joinSurrogates (elementJson["renders"]["120"].toString());
    const auto clipText = joinSurrogates (elementJson["alcPath"].toString());
    ASSERT_TRUE (coverText.isNotEmpty() && renderText.isNotEmpty() && clipText.isNotEmpty()) << json;

    // Shown to the user, the name keeps its letters apart from the one byte that is no UTF-8.
    EXPECT_TRUE (joinSurrogates (packJson["name"].toString()).startsWith ("Caf"));

    // Covers and audio as the page asks for them: "api/covers/" + encodeURIComponent(path).
    const auto coverAnswer = router.handleRequest ("/api/covers/" + encodeUriComponent (coverText));
    EXPECT_EQ (bodyOf (coverAnswer), "cover bytes");
    ASSERT_TRUE (coverAnswer.has_value());
    EXPECT_EQ (coverAnswer->mimeType, "image/png");
    EXPECT_EQ (bodyOf (router.handleRequest ("/api/audio/" + encodeUriComponent (renderText))), "ogg bytes");

    // "playElement" sends the element's renders back; the engine gets the file's own bytes.
    auto renders = std::make_unique<juce::DynamicObject>();
    renders->setProperty ("120", renderText);
    const auto map = alc::page::renderMapFromPayload (makeObject ({{"renders", juce::var (renders.release())}}),
                                                      provider->getLibrary()->listedPaths.get());
    ASSERT_TRUE (map.has_value());
    EXPECT_EQ (*map, (alc::RenderMap {{120, render}}));
    EXPECT_NE (alc::platform::RegularFileInputStream::open (map->at (120)), nullptr);

    // "startDrag" sends the element's clip; the drag gets the file's own bytes.
    const auto dragged = alc::page::clipPathFromPayload (makeObject ({{"alcPath", clipText}}),
                                                         provider->getLibrary()->listedPaths.get());
    EXPECT_EQ (dragged, clip);
    EXPECT_EQ (alc::platform::readRegularFile (dragged.value_or (""), 100).has_value(), true);
}

} // namespace
