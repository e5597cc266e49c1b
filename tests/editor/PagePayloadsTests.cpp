/*
 * Feeds JSON, as the page would send it, to the functions that read payloads, and checks the plain
 * values they return. Numbers and names that are missing or unusable fall back to a default, while
 * paths and choices that do not qualify are refused with an empty result. Paths are checked
 * against a small library built by Listed, so no file has to exist. The last tests combine a
 * payload with preferences and the host's tempo. Each test builds its own data, so they can run in
 * any order.
 */
#include "editor/PagePayloads.h"
#include "editor/PreviewRequests.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

using namespace alc::page;

namespace
{
// The bytes are marked as UTF-8 because a juce::String made from a plain char pointer expects
// ASCII, and the paths and names below go beyond it. Text that is not valid JSON gives a void var.
juce::var parse (const char* json)
{
    return juce::JSON::parse (juce::String (juce::CharPointer_UTF8 (json)));
}
} // namespace

TEST (PagePayloads, PropertyNamesReadAsCStyleIntegers)
{
    // Leading spaces, a sign and leading zeros are accepted, and reading stops at the first
    // character that is not a digit, so "1e3" is 1 and not 1000. Text without a leading number
    // gives 0, and a number too large for 32 bits stops at the maximum instead of wrapping.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"120", 120},   {"0120", 120},
        {"  133", 133}, {"+145", 145},
        {"-1", -1},     {"12abc", 12},
        {"abc", 0},     {"", 0},
        {"1e3", 1},     {"99999999999", std::numeric_limits<std::int32_t>::max()},
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (leadingInteger (text), expected) << "'" << text << "'";
}

/** A library listing these renders and clips, and its index. */
struct Listed
{
    // Each clip gets an element of its own, while all renders share one element under the made-up
    // tempos 0, 1, 2 and so on. Those tempos only keep the renders apart in the map; the tempos
    // the tests expect come from their payloads.
    Listed (std::vector<std::string> renders, std::vector<std::string> clips)
    {
        alc::Pack pack;
        for (const auto& clip : clips)
            pack.elements.push_back ({clip, {}, {}, {}, 0, {}, false, clip, {}});
        alc::Element rendered;
        std::int32_t tempo = 0;
        for (const auto& render : renders)
            rendered.renders[tempo++] = render;
        // The element and the pack are copied as they are added, so each has to be complete by
        // then.
        pack.elements.push_back (rendered);
        library.packs.push_back (pack);
        // Built last, from the filled library; made any earlier, it would list nothing.
        paths = alc::ListedPaths (library);
    }

    alc::Library library;
    alc::ListedPaths paths;
};

TEST (PagePayloads, RendersObjectBecomesARenderMapOfListedRendersOnly)
{
    const Listed listed ({"/p/a.ogg", "/p/b.ogg", "/p/c.ogg", "/p/x.ogg", "/m\xc3\xbcsic/\xe9\x9f\xb3.ogg"}, {});

    // "120" and "0120" both read as tempo 120, so the second path, b.ogg, takes the place of
    // a.ogg. "abc" reads as 0, which is kept as a tempo like any other.
    const auto map = renderMapFromPayload (
        parse (R"({"renders": {"145": "/p/c.ogg", "120": "/p/a.ogg", "0120": "/p/b.ogg", "abc": "/p/x.ogg"}})"),
        listed.paths);
    ASSERT_TRUE (map.has_value());
    EXPECT_EQ (*map, (alc::RenderMap {{0, "/p/x.ogg"}, {120, "/p/b.ogg"}, {145, "/p/c.ogg"}}))
        << "a later equal tempo replaces the earlier one";

    // Here the path stands in the JSON as raw UTF-8 and has to come out as the same bytes, since
    // listed paths are compared by their bytes.
    const auto unicode =
        renderMapFromPayload (parse ("{\"renders\": {\"120\": \"/m\xc3\xbcsic/\xe9\x9f\xb3.ogg\"}}"), listed.paths);
    ASSERT_TRUE (unicode.has_value());
    EXPECT_EQ (unicode->at (120), "/m\xc3\xbcsic/\xe9\x9f\xb3.ogg");

    // Paths the library does not list are left out, and a later unlisted path at a tempo takes
    // the earlier listed one with it.
    const auto mixed = renderMapFromPayload (
        parse (R"({"renders": {"120": "/p/a.ogg", "133": "/etc/passwd", "145": "/p/../p/c.ogg", "90": "/p/b.ogg",
                               "090": "/p/missing.ogg", "100": 7, "110": {"x": "/p/a.ogg"}}})"),
        listed.paths);
    ASSERT_TRUE (mixed.has_value());
    // Only 120 is left. The path at 133 is not listed, and the one at 145 is refused because paths
    // are compared as text, without resolving "..". "090" is tempo 90 again and removes b.ogg, and
    // the values at 100 and 110 are not text.
    EXPECT_EQ (*mixed, (alc::RenderMap {{120, "/p/a.ogg"}}));

    // A lone surrogate from a \u escape is no path text.
    EXPECT_TRUE (renderMapFromPayload (parse (R"({"renders": {"120": "/p/a.ogg\ud800"}})"), listed.paths)->empty());

    // An empty object is a valid answer with no renders, so the map is present but empty. When
    // "renders" is missing or is not an object there is no map at all, and callers can tell the
    // two apart.
    EXPECT_TRUE (renderMapFromPayload (parse (R"({"renders": {}})"), listed.paths)->empty());
    EXPECT_FALSE (renderMapFromPayload (parse (R"({"renders": [1, 2]})"), listed.paths).has_value());
    EXPECT_FALSE (renderMapFromPayload (parse (R"({"renders": "120"})"), listed.paths).has_value());
    EXPECT_FALSE (renderMapFromPayload (parse (R"({})"), listed.paths).has_value());
    EXPECT_FALSE (renderMapFromPayload (juce::var (3), listed.paths).has_value());
}

TEST (PagePayloads, AClipIsDraggedOnlyWhenTheLibraryListsIt)
{
    const Listed listed ({"/p/a.ogg"}, {"/p/Bass.alc", "/p/Caf\xe9.alc"});

    EXPECT_EQ (clipPathFromPayload (parse (R"({"alcPath": "/p/Bass.alc"})"), listed.paths), "/p/Bass.alc");
    // The Latin-1 name by its path text: U+10FFE9 stands for the byte E9.
    EXPECT_EQ (clipPathFromPayload (parse ("{\"alcPath\": \"/p/Caf\xf4\x8f\xbf\xa9.alc\"}"), listed.paths),
               "/p/Caf\xe9.alc");

    // A listed render is no clip, so a.ogg is refused here although the library has it. The path
    // with ".." would name the same file as a listed clip, but only the exact listed text counts.
    // A folder, an empty path, an array and a payload that is no object give nothing either.
    for (const auto* json : {R"({"alcPath": "/p/a.ogg"})", R"({"alcPath": "/p/../p/Bass.alc"})", R"({"alcPath": "/p"})",
                             R"({"alcPath": "/etc/passwd"})", R"({"alcPath": ""})", R"({})",
                             R"({"alcPath": ["/p/Bass.alc"]})", R"({"alcPath": "/p/Bass.alc\ud800"})", "[]", "7"})
        EXPECT_FALSE (clipPathFromPayload (parse (json), listed.paths).has_value()) << json;
}

TEST (PagePayloads, IntegersOutsideTheIntRangeTakeTheDefault)
{
    struct Case
    {
        const char* json;
        int key;
    };
    // Fractions are cut off, so 65.9 is 65, and numeric text and booleans are converted.
    // Converting a double such as 1e300 to int is undefined in C++, so the range has to be checked
    // before the cast. 2147483647 is the largest value that still passes; 9223372036854775807
    // gives the default 0, where plain truncation to 32 bits would give -1.
    const Case cases[] = {
        {R"({"key": 65})", 65},
        {R"({"key": 65.9})", 65},
        {R"({"key": -13})", -13},
        {R"({"key": "66"})", 66},
        {R"({"key": true})", 1},
        {R"({"key": 1e300})", 0},
        {R"({"key": -1e300})", 0},
        {R"({"key": 4294967296})", 0},
        {R"({"key": 9223372036854775807})", 0},
        {R"({"key": 2147483647})", 2147483647},
        {R"({"key": [65]})", 0},
        {R"({"key": null})", 0},
        {R"({})", 0},
        {"[]", 0},
    };

    for (const auto& c : cases)
        EXPECT_EQ (keyFromPayload (parse (c.json)), c.key) << c.json;
}

TEST (PagePayloads, TextFieldRequestHasItsDefaults)
{
    const auto given =
        textFieldFromPayload (parse (R"({"x": 10, "y": 20, "width": 300, "height": 40, "value": "a@b"})"));
    EXPECT_EQ (std::tie (given.x, given.y, given.width, given.height), std::make_tuple (10, 20, 300, 40));
    EXPECT_EQ (given.value, "a@b");

    // Each field falls back separately: x is out of range and gives 0, "wide" holds no number and
    // gives 0, y is missing and gives 0, and the missing height gives 36.
    const auto defaults = textFieldFromPayload (parse (R"({"x": 1e99, "width": "wide"})"));
    EXPECT_EQ (std::tie (defaults.x, defaults.y, defaults.width, defaults.height), std::make_tuple (0, 0, 0, 36));
    EXPECT_EQ (defaults.value, "");
}

TEST (PagePayloads, VolumeIsLimitedAndDefaultsTo08WhenMissingOrNotAFiniteNumber)
{
    struct Case
    {
        const char* json;
        float expected;
    };

    // Finite values are limited to 0 to 1, while values that are not finite give the default 0.8.
    // The text "1e999" overflows to infinity and so counts as not finite. 1e300 fits a double but
    // not a float, so it has to be limited before it is narrowed; as a float it would be infinite
    // and give 0.8 instead of 1.
    for (const auto& c :
         {Case {R"({"volume": 0.25})", 0.25f}, Case {R"({"volume": 1.5})", 1.0f}, Case {R"({"volume": -2})", 0.0f},
          Case {R"({"volume": 1e300})", 1.0f}, Case {R"({"volume": -1e300})", 0.0f},
          Case {R"({"volume": "0.5"})", 0.5f}, Case {R"({"volume": "nan"})", 0.8f}, Case {R"({"volume": "inf"})", 0.8f},
          Case {R"({"volume": "-inf"})", 0.8f}, Case {R"({"volume": "1e999"})", 0.8f}, Case {R"({})", 0.8f}})
        EXPECT_FLOAT_EQ (volumeFromPayload (parse (c.json)), c.expected) << c.json;

    // A void payload has no properties to read and gives the same default as an empty object.
    EXPECT_FLOAT_EQ (volumeFromPayload (juce::var()), 0.8f);
}

TEST (PagePayloads, PeaksAreNumbersWithNonFiniteValuesAsZero)
{
    // JSON has no way to write NaN or infinity. Such peaks become 0 and are not dropped, so the
    // later ones keep their positions.
    const auto peaks =
        peaksToVar ({0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.25f});
    ASSERT_TRUE (peaks.isArray());
    ASSERT_EQ (peaks.size(), 4);
    EXPECT_DOUBLE_EQ ((double) peaks[0], 0.5);
    EXPECT_DOUBLE_EQ ((double) peaks[1], 0.0);
    EXPECT_DOUBLE_EQ ((double) peaks[2], 0.0);
    EXPECT_DOUBLE_EQ ((double) peaks[3], -0.25);
    // No peaks still have to make an array, because a void var would be written as null.
    EXPECT_EQ (juce::JSON::toString (peaksToVar ({}), true), "[]");
}

TEST (PagePayloads, OnlyWebAndMailAddressesMayBeOpened)
{
    // The scheme is compared without regard to case. A scheme with nothing after it, as in
    // "https:", is refused, and so is an address with no scheme, since neither is a complete web
    // or mail address.
    const std::pair<const char*, bool> cases[] = {
        {"https://vorla.example/help", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"mailto:support@example.com", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"/home/user/clip.alc", false},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {"https:", false},
        {"example.com", false},
    };

    for (const auto& [url, allowed] : cases)
        EXPECT_EQ (isOpenableExternalUrl (url), allowed) << url;
}

TEST (PagePayloads, DragItemIsAListedRenderAPreparedFileOrAListedClip)
{
    const Listed listed ({"/p/Bass_120.ogg"}, {"/p/Bass.alc"});
    const std::vector<std::string> prepared {"/cache/1f/Night Pack - Bass 128 BPM.wav"};

    struct Case
    {
        const char* json;
        std::optional<std::string> bytes;
    };
    // Each field is checked against its own list: renderPath against the renders, dragAudioPath
    // against the prepared files and alcPath against the clips. A path from the wrong list is
    // refused, such as a listed render given as dragAudioPath. When renderPath is present it alone
    // decides: with both fields valid the render is dragged, and an empty renderPath refuses the
    // drag even though the clip beside it is listed.
    const Case cases[] = {
        {R"({"renderPath": "/p/Bass_120.ogg"})", "/p/Bass_120.ogg"},
        {R"({"renderPath": "/p/Bass.alc"})", std::nullopt},
        {R"({"renderPath": "/p/Other_120.ogg"})", std::nullopt},
        {R"({"renderPath": "/p/../p/Bass_120.ogg"})", std::nullopt},
        {R"({"renderPath": "/p/Bass_120.ogg", "alcPath": "/p/Bass.alc"})", "/p/Bass_120.ogg"},
        {R"({"renderPath": "", "alcPath": "/p/Bass.alc"})", std::nullopt},
        {R"({"dragAudioPath": "/cache/1f/Night Pack - Bass 128 BPM.wav"})", prepared.front()},
        {R"({"dragAudioPath": "/cache/1f/Other 128 BPM.wav"})", std::nullopt},
        {R"({"dragAudioPath": "/p/Bass_120.ogg"})", std::nullopt},
        {R"({"alcPath": "/p/Bass.alc"})", "/p/Bass.alc"},
        {R"({"alcPath": "/p/Bass_120.ogg"})", std::nullopt},
        {R"({})", std::nullopt},
        {"[]", std::nullopt},
    };

    for (const auto& [json, bytes] : cases)
        EXPECT_EQ (dragItemFromPayload (parse (json), listed.paths, prepared).pathBytes, bytes) << json;

    EXPECT_EQ (dragItemFromPayload (parse (R"({"renderPath": "/etc/passwd"})"), listed.paths, prepared).named,
               "/etc/passwd")
        << "a refusal names what was asked for, for the log";
}

TEST (PagePayloads, ClipNamesAreFitForAFileNameOnAnySystem)
{
    // Characters that some file systems forbid and control characters, U+0085 among them, are
    // removed and not replaced, and outer spaces are trimmed. Names with nothing but dots left
    // become "Loop": "../.." loses its slash, and the dots that remain would be no usable name.
    // Letters outside ASCII stay, and a number is taken as its text.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"name": "Night Pack - Bass Sub"})", "Night Pack - Bass Sub"},
        {R"({"name": "  A/B\\C:D*E?F\"G<H>I|J  "})", "ABCDEFGHIJ"},
        {R"({"name": "Tab\tand\nline\u0085end"})", "Tabandlineend"},
        {R"({"name": "Caf\u00e9 \u97f3"})", "Caf\xc3\xa9 \xe9\x9f\xb3"},
        {R"({"name": ".."})", "Loop"},
        {R"({"name": "../.."})", "Loop"},
        {R"({"name": ""})", "Loop"},
        {R"({"name": 7})", "7"},
        {R"({})", "Loop"},
    };

    for (const auto& [json, expected] : cases)
        EXPECT_EQ (clipNameFromPayload (parse (json)), juce::String::fromUTF8 (expected)) << json;

    // 300 letters are cut to 80 characters, which for ASCII is also 80 bytes, so here the limit on
    // characters is the one that applies.
    const auto longName = clipNameFromPayload (parse (("{\"name\": \"" + std::string (300, 'x') + "\"}").c_str()));
    EXPECT_EQ (longName.length(), 80);
    std::string emoji;
    // 79 of these characters stay under the limit of 80 but take 4 bytes each, 316 in all, so here
    // the limit of 200 bytes applies. The bounds below accept 49 or 50 whole characters, 196 or
    // 200 bytes.
    for (int i = 0; i < 79; ++i)
        emoji += "\xf0\x9f\x8e\xb5";
    const auto emojiName = clipNameFromPayload (parse (("{\"name\": \"" + emoji + "\"}").c_str()));
    EXPECT_LE (emojiName.getNumBytesAsUTF8(), 200u);
    EXPECT_GE (emojiName.getNumBytesAsUTF8(), 196u);
}

TEST (PagePayloads, PrefetchElementsBecomeTheListedRenderMapsOfAFewNeighbours)
{
    const Listed listed ({"/p/a.ogg", "/p/b.ogg", "/p/c.ogg", "/p/d.ogg", "/p/e.ogg"}, {});
    const auto a = alc::RenderMap {{120, "/p/a.ogg"}};

    // An "elements" that is missing or is not an array gives an empty list and no error. Within an
    // item each render is checked separately, so the second item of the third case keeps b.ogg at
    // 133 and loses only the unlisted path at 145. In the last case the fifth item is left out
    // although e.ogg is listed.
    const std::pair<const char*, std::vector<alc::RenderMap>> cases[] = {
        {R"({})", {}},
        {R"({"elements": {"renders": {"120": "/p/a.ogg"}}})", {}},
        {R"({"elements": [{"renders": {"120": "/p/a.ogg"}}, {"renders": {"133": "/p/b.ogg", "145": "/q/x.ogg"}}]})",
         {a, {{133, "/p/b.ogg"}}}},
        // Items naming nothing listed, or no renders at all, are left out.
        {R"({"elements": [{"renders": {"120": "/q/x.ogg"}}, 5, {"renders": []}, {"renders": {"120": "/p/a.ogg"}}]})",
         {a}},
        // Only the first few items are read.
        {R"({"elements": [{"renders": {"1": "/p/a.ogg"}}, {"renders": {"2": "/p/b.ogg"}}, {"renders": {"3": "/p/c.ogg"}},
                          {"renders": {"4": "/p/d.ogg"}}, {"renders": {"5": "/p/e.ogg"}}]})",
         {{{1, "/p/a.ogg"}}, {{2, "/p/b.ogg"}}, {{3, "/p/c.ogg"}}, {{4, "/p/d.ogg"}}}},
    };

    for (const auto& [json, expected] : cases)
        EXPECT_EQ (neighbourRendersFromPayload (parse (json), listed.paths), expected) << json;
}

TEST (PagePayloads, APitchKeepingChoiceIsABooleanAndAKeyOrNone)
{
    struct Case
    {
        const char* json;
        std::optional<bool> keepPitch; // nothing: the payload is refused
        const char* key;
    };
    // A key that is missing, null or empty means no preview key. An unknown key or one that is not
    // text refuses the whole payload, so the keepPitch beside it is not taken either. keepPitch
    // has to be a real boolean; the text "true" is refused.
    const Case cases[] = {
        {R"({"keepPitch": true, "key": "Gsm"})", true, "Gsm"},
        {R"({"keepPitch": false})", false, ""},
        {R"({"keepPitch": true, "key": null})", true, ""},
        {R"({"keepPitch": true, "key": ""})", true, ""},
        {R"({"keepPitch": true, "key": "H"})", std::nullopt, ""},
        {R"({"keepPitch": true, "key": 3})", std::nullopt, ""},
        {R"({"keepPitch": "true", "key": "C"})", std::nullopt, ""},
        {R"({})", std::nullopt, ""},
        {R"([])", std::nullopt, ""},
    };
    for (const auto& c : cases)
    {
        const auto choice = alc::page::pitchKeepingFromPayload (juce::JSON::parse (c.json));
        // This has to stop the test on a mismatch, because the expected value is dereferenced
        // below whenever a choice was returned.
        ASSERT_EQ (choice.has_value(), c.keepPitch.has_value()) << c.json;
        if (choice)
        {
            EXPECT_EQ (choice->keepPitch, *c.keepPitch) << c.json;
            EXPECT_EQ (choice->previewKey, c.key) << c.json;
        }
    }
}

TEST (PagePayloads, AnElementIsMovedIntoThePreviewKeyOnlyWhenItHasAKeyAndPitchIsKept)
{
    alc::UserPreferences preferences;
    preferences.keepPitch = true;
    preferences.previewKey = "C";

    struct Case
    {
        juce::var elementKey;
        bool keepPitch;
        int semitones;
    };
    // The preview key is C major. Am is its relative minor and needs no move. Fm is the relative
    // minor of A flat major, which lies 4 semitones below C, so it goes up by 4; D lies 2 above
    // and goes down by 2. An element with no key, an unknown one or a number is not transposed,
    // but its pitch is still kept.
    const Case cases[] = {
        {"Am", true, 0}, {"Fm", true, 4}, {"D", true, -2}, {{}, true, 0}, {"drums", true, 0}, {42, true, 0},
    };
    for (const auto& c : cases)
    {
        const auto pitch = alc::page::previewPitchFor (c.elementKey, preferences);
        EXPECT_EQ (pitch.keepPitch, c.keepPitch) << c.elementKey.toString();
        EXPECT_EQ (pitch.transposeSemitones, c.semitones) << c.elementKey.toString();
    }

    // D would move by -2 under the same preview key, so the 0 expected below comes from the switch
    // alone.
    preferences.keepPitch = false;
    EXPECT_EQ (alc::page::previewPitchFor ("D", preferences).transposeSemitones, 0) << "no stretch, no transposition";
    EXPECT_FALSE (alc::page::previewPitchFor ("D", preferences).keepPitch);
}

TEST (PagePayloads, DragAudioIsTheRenderAPreviewWouldPlayAtTheExactHostTempoAndPitch)
{
    const alc::RenderMap renders {{120, "/l/Bass_120.ogg"}, {133, "/l/Bass_133.ogg"}, {145, "/l/Bass_145.ogg"}};
    // The host at 140.25 BPM, which no render supports: varispeed previews keep playing the
    // last supported tempo's render, stretched ones take the nearest to the host's.
    const FollowedTempo tempo {120, 140.25, 48000.0};

    struct Case
    {
        bool keepPitch;
        const char* payload;
        std::int32_t renderBpm;
        int semitones;
    };
    // From 140.25 the render at 145 is 4.75 BPM away and the one at 133 is 7.25 away, so
    // stretching starts from 145. Without pitch keeping the render stays at 120 and the key Fm has
    // no effect; with it, Fm and D give the same 4 and -2 semitones towards C as in the preview.
    const Case cases[] = {
        {false, R"({"name": "Night Pack - Bass", "key": "Fm"})", 120, 0},
        {true, R"({"name": "Night Pack - Bass"})", 145, 0},
        {true, R"({"name": "Night Pack - Bass", "key": "Fm"})", 145, 4},
        {true, R"({"name": "Night Pack - Bass", "key": "D"})", 145, -2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.payload);
        alc::UserPreferences preferences;
        preferences.keepPitch = c.keepPitch;
        preferences.previewKey = "C";

        const auto request = dragAudioRequestFor (parse (c.payload), renders, tempo, preferences);
        ASSERT_TRUE (request.has_value());
        EXPECT_EQ (request->renderBpm, c.renderBpm);
        EXPECT_EQ (request->renderPath, renders.at (c.renderBpm));
        // The request carries the host's exact tempo and not the render's, so the audio can be
        // made to fit 140.25 BPM whichever render it starts from.
        EXPECT_EQ (request->hostBpm, 140.25);
        EXPECT_EQ (request->hostRate, 48000.0);
        EXPECT_EQ (request->pitch.keepPitch, c.keepPitch);
        EXPECT_EQ (request->pitch.transposeSemitones, c.semitones);
        EXPECT_EQ (request->clipName, "Night Pack - Bass");
    }

    // With no renders there is nothing to choose from, so no request is made even though the name
    // and the tempo are usable.
    EXPECT_FALSE (dragAudioRequestFor (parse (R"({"name": "x"})"), {}, tempo).has_value()) << "nothing listed";
}
