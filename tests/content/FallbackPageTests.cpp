/*
 * Checks the built-in page in two ways: its text is searched for fixed fragments, and its script
 * is run in node.js against a stubbed document and fetch. For the second, the page, a harness and
 * a response body are written to a folder, node prints one JSON object, and the test reads that
 * object's fields. The bodies are a small library made in memory and passed through libraryToJson,
 * a long hand-written one, and one that is not JSON. Node must be on the PATH for the script test
 * to have anything to read.
 */
#include "content/FallbackPage.h"
#include "library/LibraryJson.h"
#include "tests/TestUtilities.h"

#include <gtest/gtest.h>

namespace
{
/** Runs the page's script in node with a stubbed document and fetch, and returns what the
    status line and the preview box show afterwards, with the URL the script fetched.
    bodyFile holds the response body; without one the fetch itself fails.
*/
juce::var runPageScript (const juce::File& folder, const juce::File& bodyFile)
{
    const auto page = folder.getChildFile ("page.html");
    // The byte count is passed along with the pointer, so the conversion does not depend on a
    // terminating zero.
    page.replaceWithText (juce::String::fromUTF8 (fallbackPageHtml.data(), static_cast<int> (fallbackPageHtml.size())));

    const auto harness = folder.getChildFile ("harness.js");
    // Node puts the script's own arguments from process.argv[2] on: the page first, then the
    // optional body file. Elements are found by a pattern that wants id as the first attribute and
    // takes the text up to the next "<", so an element the script uses must be written that way in
    // the page. The 100 ms timer lets the promise callbacks finish before the texts are printed.
    harness.replaceWithText (R"JS(
const fs = require('fs');
const html = fs.readFileSync(process.argv[2], 'utf8');
const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map(m => m[1]);
const elements = {};
for (const m of html.matchAll(/<(\w+) id="(\w+)"[^>]*>([^<]*)</g))
  elements[m[2]] = { textContent: m[3] };
const initialStatus = elements.status.textContent;
const document = { getElementById: id => elements[id] };
let fetched = null;
const fetch = url => {
  fetched = url;
  if (!process.argv[3]) return Promise.reject(new TypeError('Load failed'));
  const body = fs.readFileSync(process.argv[3], 'utf8');
  return Promise.resolve({ json: () => Promise.resolve().then(() => JSON.parse(body)) });
};
for (const script of scripts) new Function('document', 'fetch', script)(document, fetch);
setTimeout(() => console.log(JSON.stringify({
  scripts: scripts.length, fetched, initialStatus,
  status: elements.status.textContent, preview: elements.jsonPreview.textContent })), 100);
)JS");

    juce::StringArray command {"node", harness.getFullPathName(), page.getFullPathName()};
    // A default File means no body. Leaving the argument out makes process.argv[3] undefined in
    // the harness, which then rejects the fetch.
    if (bodyFile != juce::File())
        command.add (bodyFile.getFullPathName());

    juce::ChildProcess node;
    // Only standard output is captured, so anything node writes to its error stream stays out of
    // the text parsed below.
    if (! node.start (command, juce::ChildProcess::wantStdOut))
        return {};
    // Read to the end before waiting: a process that fills its output pipe blocks until somebody
    // reads it, so waiting first could run into the time limit.
    const auto output = node.readAllProcessOutput();
    node.waitForProcessToFinish (10000);
    // Output that is not JSON parses to a void value, which the caller notices with isObject().
    return juce::JSON::parse (output);
}

// Builds a library in memory with one pack for each number given, holding that many elements: {2,
// 3} gives "Pack 1" with two elements and "Pack 2" with three. Packs are numbered from 1, elements
// from 0. No files are created at the paths it makes up.
alc::Library libraryWith (std::initializer_list<int> elementsPerPack)
{
    alc::Library library;
    library.rootPath = "/music/Lumbra/Library";
    int packNumber = 0;
    for (const auto count : elementsPerPack)
    {
        alc::Pack pack;
        pack.name = "Pack " + std::to_string (++packNumber);
        for (int i = 0; i < count; ++i)
        {
            alc::Element element;
            element.name = "Element " + std::to_string (i) + " with a fairly long name to fill the preview";
            element.alcPath = library.rootPath + "/" + pack.name + "/" + element.name + ".alc";
            element.renders = {{120, element.alcPath + ".120.wav"}, {133, element.alcPath + ".133.wav"}};
            pack.elements.push_back (element);
        }
        library.packs.push_back (pack);
    }
    return library;
}
} // namespace

TEST (FallbackPage, HoldsItsFixedTextsAndLook)
{
    const juce::String page =
        juce::String::fromUTF8 (fallbackPageHtml.data(), static_cast<int> (fallbackPageHtml.size()));
    EXPECT_TRUE (page.startsWith ("\n<!DOCTYPE html>"));

    const char* fragments[] = {
        "<meta charset=\"UTF-8\">",
        "content=\"width=device-width, initial-scale=1.0\"",
        "<title>Lumbra</title>",
        "<h1>Lumbra</h1>",
        "<p>Angular UI not built yet \xe2\x80\x94 showing library index</p>",
        "id=\"status\" class=\"status\">Loading library...<",
        "id=\"jsonPreview\" class=\"json-preview\"></",
        "font-family: Inter, -apple-system, sans-serif;",
        "background: #151517;",
        "color: #EDECEC;",
        "#828293",
        "#9DDDF0",
        "background: #222224;",
        "border: 1px solid #303032;",
        "color: #B7B7C0;",
        "font-weight: 650;",
        "letter-spacing: -1px;",
        "letter-spacing: -0.2px;",
        "max-width: 380px;",
        "max-height: 400px;",
        "white-space: pre-wrap;",
        "word-break: break-all;",
    };
    // The fragments are read as UTF-8 because the one with the dash holds bytes beyond ASCII.
    for (const auto* fragment : fragments)
        EXPECT_TRUE (page.contains (juce::CharPointer_UTF8 (fragment))) << fragment;
}

TEST (FallbackPage, ScriptCountsPacksAndElementsOrReportsNoLibrary)
{
#if defined(_WIN32)
    // The script is the same bytes on every system, and every Linux build runs it; a Windows
    // machine (and Wine) seldom has node.js.
    if (juce::ChildProcess node; ! node.start ("node --version"))
        GTEST_SKIP() << "no node.js on this system's PATH to run the page's script";
#endif
    const auto folder = testing_utilities::freshFolder ("fallback-page");

    const auto small = folder.getChildFile ("small.json");
    const auto smallJson = alc::libraryToJson (libraryWith ({2, 3}));
    small.replaceWithText (juce::String::fromUTF8 (smallJson.data(), static_cast<int> (smallJson.size())));
    const auto shown = runPageScript (folder, small);
    ASSERT_TRUE (shown.isObject()) << "node gave no result (scripts/setup installs nodejs)";
    // The harness counts only script tags without attributes, so this also fails if the page's tag
    // gains one.
    EXPECT_EQ (shown["scripts"], juce::var (1));
    EXPECT_EQ (shown["fetched"].toString(), "/api/library.json");
    EXPECT_EQ (shown["initialStatus"].toString(), "Loading library...");
    // The element count is the sum over the packs: 2 + 3 = 5.
    EXPECT_EQ (shown["status"].toString(), "2 packs, 5 elements indexed");
    EXPECT_TRUE (
        shown["preview"].toString().startsWith ("{\n  \"rootPath\": \"/music/Lumbra/Library\",\n  \"packs\": ["));

    // Missing arrays count as empty; the preview stops at 3,000 characters.
    const auto large = folder.getChildFile ("large.json");
    // The first pack has no "elements" and counts as 0; the second has 199 named ones and a
    // closing "{}", which also takes up the last comma, so 200 in all. The repeated part alone is
    // 199 * 40 = 7,960 characters, well over the preview's limit.
    large.replaceWithText (R"({"packs": [{"name": "no elements"}, {"elements": [)" +
                           juce::String::repeatedString ("{\"name\": \"an element with a long name\"},", 199) +
                           "{}]}]}");
    const auto truncated = runPageScript (folder, large);
    EXPECT_EQ (truncated["status"].toString(), "2 packs, 200 elements indexed");
    EXPECT_EQ (truncated["preview"].toString().length(), 3000);

    const auto broken = folder.getChildFile ("broken.json");
    broken.replaceWithText ("<html>not json</html>");
    // The two failures come at different steps: without a body the fetch promise rejects, while
    // the broken body is fetched and then fails in JSON.parse. Both must end in the same status.
    for (const auto& failing : {runPageScript (folder, juce::File()), runPageScript (folder, broken)})
    {
        EXPECT_EQ (failing["status"].toString(), "No library found");
        EXPECT_TRUE (failing["preview"].toString().contains ("Error")) << failing["preview"].toString();
    }
}
