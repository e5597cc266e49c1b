// The library's JSON document: layout, key order, nulls, renders and escaping.

#include "library/LibraryJson.h"
#include "support/PathText.h"
#include "tests/TestUtilities.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
using testing_utilities::joinSurrogates;

// Sets only the name and the clip path. The other fields keep their defaults, and the tests below
// count on them: no key, tempo 0, empty texts, no project folder and no renders.
alc::Element element (std::string name, std::string path)
{
    alc::Element e;
    e.name = std::move (name);
    e.alcPath = std::move (path);
    return e;
}

// Shared by most tests here and built to hold both extremes: an element with every field set, one
// with defaults only, a pack with every field set and one without key, author or elements. Several
// tests address its parts by index, so the order of packs and elements must stay.
alc::Library sampleLibrary()
{
    alc::Element bass = element ("Bass_Wobble_Fm_140_Wavetable", "/lib/Night_Fm_140_1_0/Night_Fm_140_1_0_alc/Bass.alc");
    bass.category = "Bass";
    bass.subcategory = "Wobble";
    bass.key = "Fm";
    bass.bpm = 140;
    bass.device = "Wavetable";
    bass.hasProjectFolder = true;
    // Listed out of order on purpose. The document must show them by rising tempo: 0, 120, 145.
    bass.renders = {{145, "/r/b_145.ogg"}, {0, "/r/b_0.ogg"}, {120, "/r/b_120.ogg"}};

    alc::Pack night;
    night.id = "Night_Fm_140_1_0";
    night.name = "Night";
    night.key = "Fm";
    night.bpm = 140;
    night.version = "1.0";
    night.author = "Night Shift";
    night.checkedBy = "QA";
    night.genre = "House";
    night.coverPath = "/lib/Night_Fm_140_1_0/Night_Fm_140_1_0_Cover/cover.png";
    // The second element has neither key nor renders, which gives the null and the empty object
    // that the layout and key tests look for.
    night.elements = {bass, element ("Kick_120", "/k.alc")};

    // The key is left unset rather than empty, as the two are written differently: null against
    // "".
    alc::Pack empty;
    empty.id = "Empty_120_1_0";
    empty.name = "Empty";
    empty.bpm = 120;
    empty.version = "1.0";

    alc::Library library;
    library.rootPath = "/lib";
    library.packs = {night, empty};
    return library;
}

/** The same document built the way the framework writes it: a var tree through juce::JSON. */
juce::var text (const std::string& s)
{
    // Decodes as UTF-8 with an explicit length. The plain juce::String constructor for char
    // pointers expects ASCII and would not do for names such as "日本語".
    return juce::String::fromUTF8 (s.data(), (int) s.size());
}
// A void var is what the framework writes as null, so a missing key stays in the document as a key
// with the value null.
juce::var optionalText (const std::optional<std::string>& s)
{
    return s ? text (*s) : juce::var();
}

// Serves as the reference for the writer under test. A DynamicObject keeps its properties in the
// order they were set, so the order of the calls below is the expected key order, and moving one
// makes the comparisons fail.
std::string frameworkJson (const alc::Library& library)
{
    juce::Array<juce::var> packs;
    for (const auto& pack : library.packs)
    {
        juce::Array<juce::var> elements;
        for (const auto& e : pack.elements)
        {
            auto renders = std::make_unique<juce::DynamicObject>();
            // The tempo becomes a text key, since JSON object keys are strings. The map is walked
            // in its own order, which is by tempo.
            for (const auto& [tempo, path] : e.renders)
                renders->setProperty (juce::String (tempo), text (path));

            auto object = std::make_unique<juce::DynamicObject>();
            object->setProperty ("name", text (e.name));
            object->setProperty ("category", text (e.category));
            object->setProperty ("subcategory", text (e.subcategory));
            object->setProperty ("key", optionalText (e.key));
            object->setProperty ("bpm", e.bpm);
            object->setProperty ("device", text (e.device));
            object->setProperty ("hasProjectFolder", e.hasProjectFolder);
            object->setProperty ("alcPath", text (e.alcPath));
            // A var shares ownership of a reference-counted object, so release() hands it over;
            // keeping it in the unique_ptr as well would delete it twice.
            object->setProperty ("renders", renders.release());
            elements.add (object.release());
        }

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
        packs.add (object.release());
    }

    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("rootPath", text (library.rootPath));
    root->setProperty ("packs", packs);
    // The false asks for the layout over several lines, the one libraryToJson has to match byte
    // for byte.
    return juce::JSON::toString (root.release(), false, 15).toStdString();
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a parse
// error the failure is recorded and a void var comes back.
juce::var parse (const std::string& json)
{
    juce::var result;
    EXPECT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (json.data(), (int) json.size()), result).wasOk());
    return result;
}

// The value must be an object, since getDynamicObject gives null for anything else. Keys come in
// the order of the document, so callers check order and completeness in one comparison.
std::vector<std::string> keysOf (const juce::var& object)
{
    std::vector<std::string> keys;
    for (const auto& property : object.getDynamicObject()->getProperties())
        keys.push_back (property.name.toString().toStdString());
    return keys;
}

TEST (LibraryJson, EmptyLibraryHasAnEmptyPackArray)
{
    alc::Library library;
    library.rootPath = "/no/such/folder";
    // Fixes three details at once: lines end in CR LF, an empty array stays on one line, and
    // nothing follows the last brace.
    EXPECT_EQ (alc::libraryToJson (library), "{\r\n  \"rootPath\": \"/no/such/folder\",\r\n  \"packs\": []\r\n}");
}

TEST (LibraryJson, WritesTheFrameworksMultiLineLayout)
{
    const auto json = alc::libraryToJson (sampleLibrary());
    // Compares whole documents, so a difference in spacing, order or escaping anywhere fails here.
    EXPECT_EQ (json, frameworkJson (sampleLibrary()));

    // Spot checks on the layout itself, so the comparison above is not only with itself.
    EXPECT_NE (
        json.find ("\r\n      \"elements\": [\r\n        {\r\n          \"name\": \"Bass_Wobble_Fm_140_Wavetable\","),
        std::string::npos);
    // Renders sit one level deeper than their element's fields, hence 12 spaces for the entries
    // and 10 for the closing brace.
    EXPECT_NE (
        json.find ("\"renders\": {\r\n            \"0\": \"/r/b_0.ogg\",\r\n            \"120\": \"/r/b_120.ogg\",\r\n"
                   "            \"145\": \"/r/b_145.ogg\"\r\n          }"),
        std::string::npos);
    // An empty object still breaks the line before its closing brace, unlike the empty array
    // checked next. This one comes from the element without renders.
    EXPECT_NE (json.find ("\"renders\": {\r\n          }"), std::string::npos);
    EXPECT_NE (json.find ("\"elements\": []"), std::string::npos);
}

// Reads the document back through the parser, so it checks types and key order independently of
// spacing.
TEST (LibraryJson, KeysInRecordOrderWithNullsAndTypedValues)
{
    const auto root = parse (alc::libraryToJson (sampleLibrary()));
    EXPECT_EQ (keysOf (root), (std::vector<std::string> {"rootPath", "packs"}));

    const auto& night = root["packs"][0];
    EXPECT_EQ (keysOf (night), (std::vector<std::string> {"id", "name", "key", "bpm", "version", "author", "checkedBy",
                                                          "genre", "coverPath", "elements"}));
    // The type is checked before the value, as the conversion to int would also accept the text
    // "140".
    EXPECT_TRUE (night["bpm"].isInt());
    EXPECT_EQ ((int) night["bpm"], 140);

    const auto& bass = night["elements"][0];
    EXPECT_EQ (keysOf (bass), (std::vector<std::string> {"name", "category", "subcategory", "key", "bpm", "device",
                                                         "hasProjectFolder", "alcPath", "renders"}));
    EXPECT_TRUE (bass["hasProjectFolder"].isBool());
    EXPECT_EQ (keysOf (bass["renders"]), (std::vector<std::string> {"0", "120", "145"}));

    const auto& kick = night["elements"][1];
    EXPECT_TRUE (kick["key"].isVoid()); // written as null, never left out or empty
    // An unknown tempo is the number 0, in contrast to an unknown key, which is null.
    EXPECT_EQ (kick["bpm"].toString(), "0");
    EXPECT_EQ (kick["category"].toString(), "");
    EXPECT_FALSE ((bool) kick["hasProjectFolder"]);
    EXPECT_TRUE (kick["renders"].isObject());
    EXPECT_TRUE (keysOf (kick["renders"]).empty());

    const auto& empty = root["packs"][1];
    EXPECT_TRUE (empty["key"].isVoid());
    EXPECT_EQ (empty["author"].toString(), "");
    EXPECT_TRUE (empty["elements"].isArray());
    // The array has to be there and be empty, so a reader can loop over it without asking first.
    EXPECT_EQ (empty["elements"].size(), 0);
}

TEST (LibraryJson, EscapedTextReadsBackUnchanged)
{
    // Between them these hold backslashes, quotes, the short escapes, control characters with no
    // short form, DEL, characters of two to four UTF-8 bytes, the two Unicode line separators and
    // a closing script tag.
    const std::vector<std::string> texts {
        R"(C:\Users\Ann\Music\Lumbra\Library\Night_Am_120_1_0\x.alc)",
        "say \"hi\"",
        "tab\tnew\nline\rfeed\fback\b",
        "bell\a and \x01 and \x7f",
        "Café – Ström 日本語 🎹",
        "\xe2\x80\xa8 line and paragraph \xe2\x80\xa9 separators",
        "</script>",
    };

    for (const auto& t : texts)
    {
        SCOPED_TRACE (t);
        // Each text is put at three depths, the root, a pack and an element's render, so a writer
        // that escapes only some of its fields is caught. Render 120 exists already and is
        // replaced.
        auto library = sampleLibrary();
        library.rootPath = t;
        library.packs[0].coverPath = t;
        library.packs[0].elements[0].renders[120] = t;

        const auto json = alc::libraryToJson (library);
        // Only ASCII leaves the writer, and no raw control character.
        EXPECT_TRUE (std::all_of (json.begin(), json.end(),
                                  [] (char c)
                                  {
                                      const auto byte = static_cast<unsigned char> (c);
                                      // CR and LF are allowed because the layout uses them between
                                      // lines. The range then runs from 32 to 126, so DEL (127)
                                      // must be escaped although JSON itself would allow it raw.
                                      return byte == '\r' || byte == '\n' || (byte >= 32 && byte < 127);
                                  }));

        const auto root = parse (json);
        const auto expected = juce::String::fromUTF8 (t.data(), (int) t.size());
        // With ASCII only, a character above U+FFFF has to be written as two escapes: the piano
        // keyboard U+1F3B9 becomes D83C and DFB9. The parsed text goes through joinSurrogates so
        // that it can equal the original with its single character.
        EXPECT_EQ (joinSurrogates (root["rootPath"].toString()), expected);
        EXPECT_EQ (joinSurrogates (root["packs"][0]["coverPath"].toString()), expected);
        EXPECT_EQ (joinSurrogates (root["packs"][0]["elements"][0]["renders"]["120"].toString()), expected);
    }
}

TEST (LibraryJson, BellIsWrittenAsAValidJsonEscape)
{
    alc::Library library;
    // Three characters: a, the bell (code 7) and b. The expected text spells the bell as a full
    // four-digit escape.
    library.rootPath = "a\ab";
    // The framework writes the bell as "\a", which JSON does not know and browsers reject.
    EXPECT_NE (alc::libraryToJson (library).find (R"("a\u0007b")"), std::string::npos);
}

// Compares with the framework's own writer, which works only for texts without a bell: there the
// two differ on purpose, as the test before this one shows.
TEST (LibraryJson, MatchesTheFrameworkOnNonAsciiAndEscapes)
{
    auto library = sampleLibrary();
    library.rootPath = "Wien \"Süd\" \\ 🎹 \t ☃";
    library.packs[0].elements[0].name = "Vox_日本語_Am";
    EXPECT_EQ (alc::libraryToJson (library), frameworkJson (library));
}

TEST (LibraryJson, NamesThatAreNotUtf8BecomePathTextsThatGiveTheSameBytesBack)
{
    auto library = sampleLibrary();
    // Here e9 and ff stand alone as single Latin-1 bytes, which is not valid UTF-8. A hex escape
    // in C++ swallows every hex digit after it, so the character that follows each of these must
    // not be 0 to 9 or a to f.
    const std::string latin1 = "/lib/Caf\xe9_Am_120_1_0/Caf\xe9_Am_120_1_0_alc/R\xe9sonance \xff.alc";
    // Text that happens to be one of the escape characters must be escaped too, or two names
    // would share a text.
    const std::string escapeLike = "/lib/\xf4\x8f\xbf\xa9.png";
    // From here on the odd bytes go into every kind of field that comes from a file name: root,
    // id, pack name, cover, clip path and render.
    library.rootPath = "/Biblioth\xe8que";
    library.packs[0].id = "Caf\xe9_Am_120_1_0";
    library.packs[0].name = "Caf\xe9";
    library.packs[0].coverPath = escapeLike;
    library.packs[0].elements[0].alcPath = latin1;
    // Ends in 0x80, a UTF-8 continuation byte with nothing before it to continue.
    library.packs[0].elements[0].renders[120] = latin1 + "\x80";

    const auto json = alc::libraryToJson (library);
    // Fatal, since parsing a document that is not valid UTF-8 would make the checks below
    // meaningless.
    ASSERT_TRUE (juce::CharPointer_UTF8::isValidString (json.data(), (int) json.size()));

    // Read as a browser reads it, every text is the path text of the record's bytes.
    const auto root = parse (json);
    // Turns a parsed text back into the bytes of the name. pathBytes may give no value; the
    // replacement text then equals none of the expected names, so the check fails with a message
    // that says why.
    const auto bytesOf = [] (const juce::var& value)
    { return alc::pathBytes (joinSurrogates (value.toString()).toStdString()).value_or ("<not a path text>"); };
    EXPECT_EQ (bytesOf (root["rootPath"]), library.rootPath);
    EXPECT_EQ (bytesOf (root["packs"][0]["id"]), library.packs[0].id);
    EXPECT_EQ (bytesOf (root["packs"][0]["name"]), library.packs[0].name);
    EXPECT_EQ (bytesOf (root["packs"][0]["coverPath"]), escapeLike);
    EXPECT_EQ (bytesOf (root["packs"][0]["elements"][0]["alcPath"]), latin1);
    EXPECT_EQ (bytesOf (root["packs"][0]["elements"][0]["renders"]["120"]), latin1 + "\x80");
    // These bytes are valid UTF-8, so they could have passed through as they are. The text has to
    // differ from them, because unchanged it would read back as some other name.
    EXPECT_NE (joinSurrogates (root["packs"][0]["coverPath"].toString()).toStdString(), escapeLike);

    // Well-formed names keep exactly the text they always had.
    EXPECT_EQ (alc::libraryToJson (sampleLibrary()), frameworkJson (sampleLibrary()));
}

} // namespace

// A new index is news exactly when its document differs: the records are compared instead of
// two documents of tens of megabytes, so every field the document holds must count.
TEST (LibraryJson, LibrariesAreEqualExactlyWhenTheirDocumentsAre)
{
    // Two separate calls give two separate objects, so equality has to come from the contents.
    const auto sample = sampleLibrary();
    const auto sameAgain = sampleLibrary();
    EXPECT_TRUE (sample == sameAgain);
    // Both operators are checked throughout, as one could be right and the other wrong.
    EXPECT_FALSE (sample != sameAgain);

    using Change = void (*) (alc::Library&);
    // Each lambda captures nothing and so converts to a plain function pointer. The list is kept
    // by hand: a field added to the document needs a row here, or nothing shows that the
    // comparison takes it into account.
    const std::vector<std::pair<const char*, Change>> changes {
        {"root", [] (alc::Library& l) { l.rootPath += "/"; }},
        {"a pack fewer", [] (alc::Library& l) { l.packs.pop_back(); }},
        {"pack id", [] (alc::Library& l) { l.packs[0].id += "x"; }},
        {"pack name", [] (alc::Library& l) { l.packs[0].name += "x"; }},
        {"pack key", [] (alc::Library& l) { l.packs[0].key.reset(); }},
        {"pack bpm", [] (alc::Library& l) { ++l.packs[0].bpm; }},
        {"pack version", [] (alc::Library& l) { l.packs[0].version += "x"; }},
        {"pack author", [] (alc::Library& l) { l.packs[0].author += "x"; }},
        {"pack checker", [] (alc::Library& l) { l.packs[0].checkedBy += "x"; }},
        {"pack genre", [] (alc::Library& l) { l.packs[0].genre += "x"; }},
        {"pack cover", [] (alc::Library& l) { l.packs[0].coverPath += "x"; }},
        {"an element fewer", [] (alc::Library& l) { l.packs[0].elements.pop_back(); }},
        {"element name", [] (alc::Library& l) { l.packs[0].elements[0].name += "x"; }},
        {"element category", [] (alc::Library& l) { l.packs[0].elements[0].category += "x"; }},
        {"element subcategory", [] (alc::Library& l) { l.packs[0].elements[0].subcategory += "x"; }},
        {"element key", [] (alc::Library& l) { l.packs[0].elements[0].key = "Am"; }},
        {"element bpm", [] (alc::Library& l) { ++l.packs[0].elements[0].bpm; }},
        {"element device", [] (alc::Library& l) { l.packs[0].elements[0].device += "x"; }},
        {"project folder", [] (alc::Library& l) { l.packs[0].elements[0].hasProjectFolder = false; }},
        {"clip path", [] (alc::Library& l) { l.packs[0].elements[0].alcPath += "x"; }},
        {"render path", [] (alc::Library& l) { l.packs[0].elements[0].renders[120] += "x"; }},
        {"render tempo", [] (alc::Library& l) { l.packs[0].elements[0].renders.erase (145); }},
    };

    for (const auto& [what, change] : changes)
    {
        SCOPED_TRACE (what);
        // Starts from a fresh sample each time, so exactly one thing differs. A leftover earlier
        // change would hide a field that the comparison ignores.
        auto changed = sampleLibrary();
        change (changed);
        // Proves first that the row really alters the document. Otherwise a row that does nothing
        // would blame the comparison operators for a mistake in the table.
        ASSERT_NE (alc::libraryToJson (changed), alc::libraryToJson (sample)) << "the case must change the document";
        EXPECT_FALSE (changed == sample);
        EXPECT_TRUE (changed != sample);
    }
}
