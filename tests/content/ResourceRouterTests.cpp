/*
 * Sends request paths to a ResourceRouter and checks the body and MIME type that come back, or
 * that nothing does. The router gets its data through callbacks, which the fixture binds to its
 * own members, so a test changes a member and the next request shows it. Real folders from the
 * content fixture stand behind the library provider and the UI files. Two rules run through the
 * tests: a path that matches nothing gives the index page if it has no dot and no resource if it
 * has one, and files are served only if the library lists them or they lie inside the UI folder.
 */
#include "content/FallbackPage.h"
#include "content/LocalContentProvider.h"
#include "content/ResourceRouter.h"
#include "support/UserSettings.h"
#include "tests/TestUtilities.h"
#include "tests/content/ContentFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Built from the pointer and the size, so a body with zero bytes in it is compared in full.
std::string bodyOf (const web::Resource& resource)
{
    return {reinterpret_cast<const char*> (resource.data.data()), resource.data.size()};
}

/** Percent-encodes every byte but the unreserved ones and "/", as the page encodes paths. */
juce::String encodePath (const juce::String& path)
{
    juce::String encoded;
    // Walks the UTF-8 bytes, not the characters, so one accented letter becomes two escapes: "é"
    // gives "%C3%A9". A space gives "%20" and "+" gives "%2B".
    for (const auto* p = path.toRawUTF8(); *p != 0; ++p)
    {
        // The byte must be unsigned before it becomes an int for the hex digits: as a negative
        // char, 0xE9 would come out as "FFFFFFE9" instead of "E9".
        const auto c = static_cast<unsigned char> (*p);
        if (juce::CharacterFunctions::isLetterOrDigit (static_cast<char> (c)) ||
            juce::String ("-_.~/").containsChar (c))
            encoded += static_cast<char> (c);
        else
            encoded += "%" + juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 2).toUpperCase();
    }
    return encoded;
}

// Holds the folders, the provider and the values the router's callbacks return. The members are
// initialised in the order they are declared, and that order matters: provider, settings and
// router are all built from folders in tree, so tree comes first. A test that adds files to the
// library should do so before it first asks the provider for anything.
struct RouterTest : ::testing::Test
{
    // The callbacks capture the fixture, not copies of its values, so each call reads the member
    // as it is then. Only the UI folder is captured by value, which lets a test make a second
    // router with another folder.
    ResourceRouter makeRouter (juce::File uiFolder)
    {
        return ResourceRouter ([this] { return libraryJson; }, [this] { return peaks; }, [this] { return settings; },
                               [this] { return hostBpm; }, [this] { return systemInfo; }, [this] { return provider; },
                               [this] { return previewState; }, [uiFolder] { return uiFolder; });
    }

    std::optional<web::Resource> request (const juce::String& path)
    {
        return router.handleRequest (path.toStdString());
    }

    // A missing resource gives a marker text, so it cannot be mistaken for a resource with an
    // empty body.
    std::string bodyFor (const juce::String& path)
    {
        const auto resource = request (path);
        return resource.has_value() ? bodyOf (*resource) : "<no resource>";
    }

    content_fixture::Tree tree = content_fixture::createTree (testing_utilities::freshFolder ("router"));
    std::shared_ptr<alc::LocalContentProvider> provider =
        std::make_shared<alc::LocalContentProvider> (tree.library.getFullPathName().toStdString());
    std::string libraryJson = "{\"packs\": []}";
    std::vector<float> peaks;
    juce::var settings = UserSettings (tree.base.getChildFile ("settings.json")).toVar();
    int hostBpm = 133;
    ResourceRouter::PreviewState previewState {0.06f, false};
    juce::var systemInfo = juce::JSON::parse (R"({"os": "Linux", "hostPid": 42})");
    ResourceRouter router = makeRouter (tree.ui);
};
} // namespace

TEST_F (RouterTest, ApiRoutesMatchWholeAndCaseSensitiveWithOrWithoutTheLeadingSlash)
{
    // The line break and the non-ASCII dash show that the callback's text is passed on byte for
    // byte, not parsed and written out again.
    libraryJson = "{\"packs\": [1, 2]}\n\xe2\x80\x94";
    for (const auto* path : {"/api/library.json", "api/library.json"})
    {
        const auto resource = request (path);
        ASSERT_TRUE (resource.has_value()) << path;
        EXPECT_EQ (bodyOf (*resource), libraryJson);
        EXPECT_EQ (resource->mimeType, "application/json");
    }

    // Not an API route, has a dot, and the UI folder has no such file.
    for (const auto* path : {"/API/library.json", "/api/Library.json", "/api/library.json/", "//api/library.json",
                             "/api/library.json?x=1"})
        EXPECT_FALSE (request (path).has_value()) << path;

    // Without a dot a near miss is one of the page's own views.
    EXPECT_EQ (bodyFor ("/api/waveform-peaks/"), "<html>the real page</html>");
}

TEST_F (RouterTest, GlobalSettingsCarryTheHostTempoAndPreviewStateAfterTheSettingsAndNeverChangeTheSource)
{
    const auto resource = request ("/api/global-settings.json");
    ASSERT_TRUE (resource.has_value());
    EXPECT_EQ (resource->mimeType, "application/json");

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (resource->data.data()),
                                              static_cast<int> (resource->data.size()));
    // Parsing the text and writing it again must change nothing, so the response has exactly the
    // layout JSON::toString gives.
    EXPECT_EQ (text, juce::JSON::toString (juce::JSON::parse (text)));

    const auto parsed = juce::JSON::parse (text);
    auto* object = parsed.getDynamicObject();
    ASSERT_NE (object, nullptr);
    const auto& properties = object->getProperties();
    // The first six are the settings' own properties; the last three are added for the response,
    // and have to come after them.
    const char* expectedOrder[] = {"onboardingCompleted", "sidebarSide",    "theme",  "language", "keepPitch",
                                   "previewKey",          "currentHostBpm", "volume", "hostTempo"};
    ASSERT_EQ (properties.size(), (int) std::size (expectedOrder));
    for (int i = 0; i < properties.size(); ++i)
        EXPECT_EQ (properties.getName (i).toString(), expectedOrder[i]);
    EXPECT_TRUE (text.contains ("\"currentHostBpm\": 133"));
    // The comma belongs to the check. 0.06f widened to a double is about 0.0599999987, so "0.06,"
    // appears only if the value is rounded before it is written.
    EXPECT_TRUE (text.contains ("\"volume\": 0.06,")) << text;
    EXPECT_TRUE (text.contains ("\"hostTempo\": false")) << text;

    // A juce::var holds a reference to its object, so copying the var alone would not be enough: a
    // property added to the response would turn up in the settings as well.
    EXPECT_FALSE (settings.getDynamicObject()->hasProperty ("currentHostBpm"));

    // Settings that are not an object have nowhere to put the extra properties, and are written as
    // plain JSON without them.
    settings = "not an object";
    EXPECT_EQ (bodyFor ("api/global-settings.json"), "\"not an object\"");
}

TEST_F (RouterTest, TheVolumeInForceReachesThePageWithinItsRange)
{
    struct Case
    {
        float volume;
        double served;
    };
    // Values are rounded to four decimals, so 0.33333 becomes 0.3333, and held between 0 and 1:
    // -0.5 gives 0 and 7 gives 1. NaN and infinity, which JSON has no numbers for, give 1.
    const Case cases[] = {
        {0.06f, 0.06},
        {0.0f, 0.0},
        {1.0f, 1.0},
        {0.33333f, 0.3333},
        {-0.5f, 0.0},
        {7.0f, 1.0},
        {std::numeric_limits<float>::quiet_NaN(), 1.0},
        {std::numeric_limits<float>::infinity(), 1.0},
    };
    for (const auto& c : cases)
    {
        previewState = {c.volume, true};
        const auto parsed = juce::JSON::parse (juce::String (bodyFor ("api/global-settings.json")));
        // Compared exactly as doubles: a float merely widened would fail here for 0.06.
        EXPECT_EQ (static_cast<double> (parsed["volume"]), c.served) << c.volume;
        EXPECT_TRUE (static_cast<bool> (parsed["hostTempo"]));
    }
}

TEST_F (RouterTest, SystemInfoIsTheCallbacksObjectAsJson)
{
    // The text is compared rather than parsed values, so spacing and property order have to match
    // too.
    EXPECT_EQ (bodyFor ("/api/system-info.json"), juce::JSON::toString (systemInfo).toStdString());
}

TEST_F (RouterTest, ThePacksFeedListsTheProvidersPacksWithTheirElementCounts)
{
    // This is the same provider the router asks, so the feed can be compared with the snapshot
    // pack by pack, in the same order.
    const auto snapshot = provider->getLibrary();
    ASSERT_NE (snapshot, nullptr);
    const auto& library = snapshot->library;
    ASSERT_FALSE (library.packs.empty());

    const auto resource = request ("/api/library-packs.json");
    ASSERT_TRUE (resource.has_value());
    EXPECT_EQ (resource->mimeType, "application/json");

    const auto body = bodyOf (*resource);
    const auto feed = juce::JSON::parse (juce::String::fromUTF8 (body.data(), (int) body.size()));
    const auto* packs = feed["packs"].getArray();
    ASSERT_NE (packs, nullptr);
    ASSERT_EQ (packs->size(), (int) library.packs.size());
    for (int i = 0; i < packs->size(); ++i)
    {
        EXPECT_EQ (packs->getReference (i)["id"].toString().toStdString(), library.packs[(size_t) i].id);
        EXPECT_EQ ((int) packs->getReference (i)["elementCount"], (int) library.packs[(size_t) i].elements.size());
    }
    // A query string is not cut off. The path no longer matches the route, and since it has a dot
    // it does not get the index page either.
    EXPECT_FALSE (request ("/api/library-packs.json?x=1").has_value());
}

TEST_F (RouterTest, ElementPagesCarryTheProvidersPacksAndRevisionAndRefuseRangesTheyCannotRead)
{
    // A second pack of the library's own: the linked one is missing where no link can be made.
    const auto second = tree.library.getChildFile ("Solar Flare_Dm_145_1_0");
    // The pack is made before getLibrary is first called, so that the provider's scan finds it.
    ASSERT_TRUE (second.getChildFile ("Solar Flare_Dm_145_1_0_alc").createDirectory());
    ASSERT_TRUE (
        second.getChildFile ("Solar Flare_Dm_145_1_0_alc/Pad_Warm_Dm_145_Serum.alc").replaceWithText ("alc clip"));

    const auto snapshot = provider->getLibrary();
    ASSERT_NE (snapshot, nullptr);
    const auto& library = snapshot->library;
    // With fewer than two packs the loop below would never ask for a page that starts after the
    // first one.
    ASSERT_GE (library.packs.size(), 2u);
    const auto revision = provider->getLibraryStatus().revision;
    ASSERT_GT (revision, 0u);

    const auto parsed = [this] (const juce::String& path)
    {
        const auto body = bodyFor (path);
        return juce::JSON::parse (juce::String::fromUTF8 (body.data(), (int) body.size()));
    };

    // Every pack, one page at a time, with the revision of the index they came from.
    for (std::size_t from = 0; from < library.packs.size(); ++from)
    {
        // The path gives the first pack's index and then the number of packs wanted: "/1/1.json"
        // asks for the second pack alone.
        const auto resource = request ("/api/library-elements/" + juce::String ((int) from) + "/1.json");
        ASSERT_TRUE (resource.has_value());
        EXPECT_EQ (resource->mimeType, "application/json");
        const auto body = bodyOf (*resource);
        const auto page = juce::JSON::parse (juce::String::fromUTF8 (body.data(), (int) body.size()));
        // Both sides are cast to a signed 64-bit number, the widest integer a juce::var holds.
        EXPECT_EQ (static_cast<juce::int64> (page["revision"]), static_cast<juce::int64> (revision));
        EXPECT_EQ (static_cast<int> (page["packCount"]), (int) library.packs.size());
        // Has to stop the test if it fails, since the next line reads the first pack.
        ASSERT_EQ (page["packs"].getArray()->size(), 1);
        const auto& pack = page["packs"][0];
        EXPECT_EQ (pack["id"].toString().toStdString(), library.packs[from].id);
        EXPECT_EQ (pack["elements"].getArray()->size(), (int) library.packs[from].elements.size());
    }

    // Beyond the last pack: a page without packs.
    const auto beyond = parsed ("/api/library-elements/999999999/1000.json");
    ASSERT_TRUE (beyond["packs"].isArray());
    EXPECT_EQ (beyond["packs"].getArray()->size(), 0);
    EXPECT_EQ (static_cast<int> (beyond["packCount"]), (int) library.packs.size());

    // Ranges it cannot read are not found, and never fall through to the page's own index.
    for (const auto* path :
         {"/api/library-elements/", "/api/library-elements/0/0.json", "/api/library-elements/0/1001.json",
          "/api/library-elements/-1/10.json", "/api/library-elements/1/10", "/api/library-elements/x/y",
          "/api/library-elements/99999999999999999999/1.json", "/api/library-elements/0/1/2.json",
          "/api/library-elements/%30/1.json"})
        EXPECT_FALSE (request (path).has_value()) << path;
}

TEST_F (RouterTest, PeaksAreWrittenWithSixDecimalsAndZeroForValuesThatAreNotFinite)
{
    struct Case
    {
        std::vector<float> peaks;
        const char* json;
    };
    const auto inf = std::numeric_limits<float>::infinity();
    // A value that is not finite becomes a bare "0", while a real zero keeps its decimals as
    // "0.000000". The large value shows that no exponent is used: 1234567 is below 2^24, so a
    // float holds it exactly.
    const Case cases[] = {
        {{}, "[]"},
        {{0.5f}, "[0.500000]"},
        {{std::nanf (""), inf, -inf, -0.25f, 1.0f, 0.0f}, "[0,0,0,-0.250000,1.000000,0.000000]"},
        {{0.1f}, "[0.100000]"},
        {{1234567.0f}, "[1234567.000000]"},
    };

    for (const auto& c : cases)
    {
        // The router was built before this assignment and still sees it, because its callback
        // reads the member at each request.
        peaks = c.peaks;
        const auto resource = request ("/api/waveform-peaks");
        ASSERT_TRUE (resource.has_value());
        EXPECT_EQ (bodyOf (*resource), c.json);
        EXPECT_EQ (resource->mimeType, "application/json");
    }
}

TEST_F (RouterTest, ListedCoversAndAudioAreServedByDecodedAbsolutePath)
{
    // Made before the first request, so the provider's one scan lists it.
    const auto percentCover = tree.library.getChildFile ("Percent_Am_120_1_0/Percent_Am_120_1_0_Cover/100%zz.png");
    percentCover.getParentDirectory().createDirectory();
    // "zz" are not hex digits, so the "%" in this name cannot begin an escape, and the unencoded
    // request at the end must still find the file.
    percentCover.replaceWithText ("percent");

    const auto cover = request ("/api/covers/" + encodePath (tree.cover.getFullPathName()));
    ASSERT_TRUE (cover.has_value());
    // Compared with the bytes on disk, so a conversion to text on the way would be noticed.
    EXPECT_EQ (bodyOf (*cover), testing_utilities::readBytes (tree.cover));
    EXPECT_EQ (cover->mimeType, "image/png");

    const auto ogg = request ("/api/audio/" + encodePath (tree.render.getFullPathName()));
    ASSERT_TRUE (ogg.has_value());
    EXPECT_EQ (bodyOf (*ogg), testing_utilities::readBytes (tree.render));
    EXPECT_EQ (ogg->mimeType, "audio/ogg");

    // A "+" in a file name must travel as "%2B": a plain "+" decodes to a space.
    const auto plusPath = tree.plusNamedRender.getFullPathName();
    ASSERT_TRUE (encodePath (plusPath).contains ("%2B"));
    EXPECT_EQ (bodyFor ("/api/audio/" + encodePath (plusPath)), "plus ogg bytes");
    // The decoded name has a space where the file has its "+", so the library lists no such file.
    // The dot in the name keeps the index page from answering.
    EXPECT_FALSE (request ("/api/audio/" + plusPath).has_value());

    // Unencoded paths (spaces included) work too, and a "%" without two hex digits stays.
    EXPECT_TRUE (request ("api/covers/" + tree.cover.getFullPathName()).has_value());
    EXPECT_EQ (bodyFor ("api/covers/" + percentCover.getFullPathName()), "percent");
}

TEST_F (RouterTest, APackLinkedInFromAnotherFolderServesItsCoverAndAudio)
{
    // Links cannot be made on every system, so the test is skipped with the fixture's reason
    // instead of failing there.
    if (const auto why = content_fixture::whyLinksAreMissing (tree.linksMade))
        GTEST_SKIP() << *why;

    const auto cover = request ("/api/covers/" + encodePath (tree.linkedCover.getFullPathName()));
    ASSERT_TRUE (cover.has_value());
    // The body differs from the other covers' bytes, so the answer can only have come through the
    // linked pack.
    EXPECT_EQ (bodyOf (*cover), "linked cover bytes");
    EXPECT_EQ (cover->mimeType, "image/jpeg");
    EXPECT_EQ (bodyFor ("/api/audio/" + encodePath (tree.linkedRender.getFullPathName())), "linked ogg bytes");
}

TEST_F (RouterTest, AMissingCoverFallsThroughToTheUiFiles)
{
    // No dot: a view of the page. With a dot: nothing.
    EXPECT_EQ (bodyFor ("/api/covers/" + encodePath (tree.pack.getChildFile ("no-such-cover").getFullPathName())),
               "<html>the real page</html>");
    EXPECT_FALSE (
        request ("/api/covers/" + encodePath (tree.pack.getChildFile ("missing.png").getFullPathName())).has_value());

    // A UI file that happens to have the same relative name answers instead.
    tree.ui.getChildFile ("api/audio/x.mp3").create();
    // The UI file was created empty, so only its type is checked. It is the type for an ".mp3"
    // extension, though the library lists no such file.
    EXPECT_EQ (request ("/api/audio/x.mp3")->mimeType, "audio/mpeg");
}

TEST_F (RouterTest, CoversAndAudioServeOnlyWhatTheLibraryListsAndNeverAnythingARunnableType)
{
    const auto library = tree.library.getFullPathName();
    // The first three name the same file outside the library: with a plain "..", with escaped
    // dots, and with the slashes escaped as well. They show that the check has to come after
    // decoding. Others go through a link, or through a folder whose name merely resembles the
    // library's. In the last two, %E9 alone is a Latin-1 byte and %C0%AF is an overlong form of
    // "/".
    const juce::String refused[] = {
        encodePath (library + "/../Outside/secret.png"),
        encodePath (library) + "/%2e%2e/Outside/secret.png",
        encodePath (library) + "%2F%2E%2E%2FOutside%2Fsecret.png",
        encodePath (tree.outside.getChildFile ("secret.ogg").getFullPathName()),
        encodePath (tree.libraryLookalike.getChildFile ("secret.png").getFullPathName()),
        encodePath (tree.pack.getChildFile ("escape.png").getFullPathName()),
        encodePath (library + "/Linked Outside/secret.wav"),
        encodePath (tree.outside.getChildFile ("secret").getFullPathName()),
        "%2Fetc%2Fpasswd",
        "..%2F..%2F..%2F..%2Fetc%2Fpasswd",
        // Inside the library, but not listed: a page or script there must never run under the
        // page's origin, and other images and audio are not the library's either.
        encodePath (tree.cover.getSiblingFile ("page.html").getFullPathName()),
        encodePath (tree.cover.getSiblingFile ("vector.svg").getFullPathName()),
        encodePath (tree.unlistedImage.getFullPathName()),
        encodePath (tree.unlistedAudio.getFullPathName()),
        // Listed, but a FIFO: answered at once, with nothing.
        encodePath (tree.fifoRender.getFullPathName()),
        // Escapes that spell no UTF-8 name no file.
        encodePath (library) + "%2FCaf%E9.png",
        encodePath (library) + "%2F%C0%AF.png",
    };

    for (const auto& path : refused)
        for (const auto* route : {"/api/covers/", "/api/audio/"})
        {
            SCOPED_TRACE (route + path);
            const auto body = bodyFor (route + path);
            // The marker is looked for separately, so that a failure tells whether protected
            // content was really sent.
            EXPECT_FALSE (juce::String (body).contains (content_fixture::secretMarker));
            // Two answers are allowed because a refused path goes on to the UI files: one with a
            // dot ends with nothing, one without, such as "%2Fetc%2Fpasswd", gets the index page.
            EXPECT_TRUE (body == "<no resource>" || body == "<html>the real page</html>") << body;
        }
}

TEST_F (RouterTest, RequestPathsThatAreNotUtf8AreAnsweredWithNothing)
{
    // Two of these begin with a path that would be answered, "/index.html" and
    // "/api/library.json". Dropping the bad bytes at the end instead of refusing the whole path
    // would therefore show.
    const std::string paths[] = {
        "/api/covers/\xe9.png",          "/\xff",
        "/api/audio/\xf0\x89\x96\x95yz", // overlong
        "/index.html\xed\xa0\x80",       // a surrogate
        "/api/library.json\xc0",         // cut short
    };
    // The router is called directly, not through request(), so that the bytes reach it as written,
    // without a trip through juce::String.
    for (const auto& path : paths)
        EXPECT_FALSE (router.handleRequest (path).has_value())
            << juce::String::toHexString (path.data(), (int) path.size());
}

TEST_F (RouterTest, TheRootAndDotlessPathsGiveTheIndexPage)
{
    // The empty path counts as the root, and names without a dot, with or without a leading slash,
    // are taken as views of the page, which the page's own script is left to sort out.
    for (const auto* path :
         {"/", "", "/index.html", "index.html", "/library", "/pack/Midnight Drive", "settings/theme"})
    {
        const auto resource = request (path);
        ASSERT_TRUE (resource.has_value()) << path;
        EXPECT_EQ (bodyOf (*resource), "<html>the real page</html>") << path;
        EXPECT_EQ (resource->mimeType, "text/html");
    }
    // A missing file with a dot must not get the index page, or a script tag would receive HTML.
    EXPECT_FALSE (request ("/main.js").has_value());
    // A dot anywhere counts, not only in the last part: "view" has none, but "v1.2" does.
    EXPECT_FALSE (request ("/v1.2/view").has_value());
}

TEST_F (RouterTest, UiFilesAreServedFromTheUiFolderWithTheirMimeType)
{
    struct Case
    {
        const char* path;
        const char* mimeType;
        const char* body;
    };
    // "/app.JS" shows that the extension's case does not matter, and "./" in the middle of a path
    // is resolved. The WAV file gets the general binary type here, so the UI files' types are not
    // those of the audio route.
    const Case cases[] = {
        {"/app.JS", "application/javascript", "console.log('app');"},
        {"/font.woff2", "font/woff2", "font bytes"},
        {"/clip.wav", "application/octet-stream", "ui wav bytes"},
        {"/assets/logo.svg", "image/svg+xml", "<svg/>"},
        {"assets/./logo.svg", "image/svg+xml", "<svg/>"},
    };

    for (const auto& c : cases)
    {
        const auto resource = request (c.path);
        ASSERT_TRUE (resource.has_value()) << c.path;
        EXPECT_EQ (resource->mimeType, c.mimeType) << c.path;
        EXPECT_EQ (bodyOf (*resource), c.body) << c.path;
    }
}

TEST_F (RouterTest, UiFilesNeverResolveOutsideTheUiFolder)
{
    // Covers steps upwards, a linked file, a linked folder and absolute paths. The last ones
    // matter because juce::File takes a child path starting with "/" or "~" as absolute and drops
    // the folder it was asked to look in.
    const juce::String escapes[] = {
        "../../secret.html",
        "../../../../Outside/secret.html",
        "assets/../../../secret.html",
        "escape.html",
        "linked/secret.html",
        "/" + tree.outside.getChildFile ("secret.html").getFullPathName(),
        tree.outside.getChildFile ("secret.html").getFullPathName(),
        "~/../" + tree.outside.getChildFile ("secret.html").getFullPathName(),
    };

    for (const auto& escape : escapes)
    {
        SCOPED_TRACE (escape);
        EXPECT_FALSE (request (escape).has_value());
        // serveUiFile is asked directly as well, so the limit has to hold there and not only in
        // the steps handleRequest takes before it.
        EXPECT_FALSE (router.serveUiFile (escape).has_value());
    }

    // "index.html" through a link out of the folder is not the page; the fallback stands in.
    tree.ui.getChildFile ("index.html").deleteFile();
    // The call is made on the link's target, and its argument is the link to create. The real
    // index page was deleted first, so it cannot answer in the link's place.
    tree.outside.getChildFile ("index.html").createSymbolicLink (tree.ui.getChildFile ("index.html"), true);
    // The outside folder's own page must not come through. The fallback is expected even if the
    // link could not be made, since the UI folder then has no index page at all.
    EXPECT_EQ (bodyFor ("/"), std::string (fallbackPageHtml));
}

TEST_F (RouterTest, WithoutAUiFolderTheIndexIsTheFallbackPageAndOtherFilesAreMissing)
{
    // The folder does not exist yet; its callback still returns the path, so the router has to
    // cope with a folder that is not there.
    const auto noUi = makeRouter (tree.base.getChildFile ("No UI"));
    for (const auto* path : {"/", "/index.html", "/library"})
    {
        const auto resource = noUi.handleRequest (path);
        ASSERT_TRUE (resource.has_value()) << path;
        EXPECT_EQ (bodyOf (*resource), std::string (fallbackPageHtml));
        EXPECT_EQ (resource->mimeType, "text/html");
    }
    // The fallback replaces only the index page: other files with a dot in the name stay missing.
    EXPECT_FALSE (noUi.handleRequest ("/main.js").has_value());

    // The folder is searched on every request: a page installed later shows at once.
    const auto lateUi = tree.base.getChildFile ("No UI");
    lateUi.createDirectory();
    lateUi.getChildFile ("index.html").replaceWithText ("late page");
    // The same router is asked again without being rebuilt, so keeping the earlier finding that
    // there was no page would fail here.
    EXPECT_EQ (bodyOf (*noUi.handleRequest ("/")), "late page");
}
