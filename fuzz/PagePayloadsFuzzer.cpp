// Feeds arbitrary JSON text, as the page's events carry it, through the payload readers of every
// page event and the native function. A render or clip they hand on must be one the library
// lists, by the very text the page sent.

#include "editor/PagePayloads.h"
#include "library/ListedPaths.h"
#include "support/PathText.h"
#include "support/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
/** A library in memory whose names cover the cases that matter: plain, non-ASCII, Latin-1
    bytes (no UTF-8), and bytes that spell one of the escape characters themselves.
*/
struct Setup
{
    Setup()
    {
        alc::Element element;
        element.name = "Bass";
        element.alcPath = "/lib/Caf\xe9_Am_120_1_0/Caf\xe9_Am_120_1_0_alc/Bass.alc";
        element.renders = {{120, "/lib/Caf\xe9_Am_120_1_0/Caf\xe9_Am_120_1_0_Render/Bass_120.ogg"},
                           {133, "/lib/N\xc3\xbc/Bass_133.ogg"},
                           {145, "/lib/\xf4\x8f\xbf\xa9/Bass_145.ogg"}};

        alc::Element plain;
        plain.name = "Kick";
        plain.alcPath = "/lib/Kick.alc";
        plain.renders = {{0, "/lib/Kick_0.ogg"}};

        alc::Pack pack;
        pack.coverPath = "/lib/cover.png";
        pack.elements = {element, plain};
        library.packs = {pack};
        listed = alc::ListedPaths (library);

        for (const auto& e : library.packs[0].elements)
        {
            clips.push_back (e.alcPath);
            for (const auto& [tempo, path] : e.renders)
                renders.push_back (path);
        }
    }

    alc::Library library;
    alc::ListedPaths listed;
    std::vector<std::string> clips, renders;
};

const Setup& setup()
{
    static const Setup instance;
    return instance;
}

[[noreturn]] void fail (const char* what, const std::string& input)
{
    std::fprintf (stderr, "%s for payload: %s\n", what, input.c_str());
    std::abort();
}

bool contains (const std::vector<std::string>& paths, const std::string& path)
{
    return std::find (paths.begin(), paths.end(), path) != paths.end();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string input (reinterpret_cast<const char*> (data), size);

    // The browser channel hands over valid UTF-8 only; it checks every frame before JSON is
    // parsed from it.
    if (! alc::isValidUtf8 (input))
        return 0;

    const auto payload = juce::JSON::parse (juce::String::fromUTF8 (input.data(), static_cast<int> (input.size())));
    const auto& s = setup();

    // "playElement"
    if (const auto map = alc::page::renderMapFromPayload (payload, s.listed))
        for (const auto& [tempo, path] : *map)
        {
            if (! contains (s.renders, path))
                fail ("a render the library does not list", input);

            auto* renders = payload.getProperty ("renders", {}).getDynamicObject();
            bool named = false;
            for (const auto& property : renders->getProperties())
                named = named || property.value.toString().toStdString() == alc::pathText (path);
            if (! named)
                fail ("a render the payload did not name", input);
        }

    // "startDrag"
    if (const auto clip = alc::page::clipPathFromPayload (payload, s.listed))
        if (! contains (s.clips, *clip) ||
            payload.getProperty ("alcPath", {}).toString().toStdString() != alc::pathText (*clip))
            fail ("a clip the library does not list or the payload did not name", input);

    // "startDrag" of a render or of prepared audio: only what the library lists as a render, or
    // the one file prepared here, by the very text the payload named.
    const std::vector<std::string> prepared {"/cache/drag-audio/0f/Bass 120 BPM.wav"};
    const auto item = alc::page::dragItemFromPayload (payload, s.listed, prepared);
    if (item.pathBytes.has_value())
    {
        const auto isListed = contains (s.renders, *item.pathBytes) || contains (s.clips, *item.pathBytes) ||
                              contains (prepared, *item.pathBytes);
        if (! isListed || item.named.toStdString() != alc::pathText (*item.pathBytes))
            fail ("a drag of a file not listed, not prepared or not named", input);
        if (payload.hasProperty ("renderPath") && ! contains (s.renders, *item.pathBytes))
            fail ("a render drag of something other than a render", input);
    }

    // "prepareDragAudio": the clip name becomes a file name, which must stay one name.
    const auto name = alc::page::clipNameFromPayload (payload).toStdString();
    if (name.empty() || name.size() > 200 || name == "." || name == ".." ||
        name.find_first_of ("/\\") != std::string::npos ||
        std::any_of (name.begin(), name.end(), [] (char c) { return static_cast<unsigned char> (c) < 0x20; }))
        fail ("a clip name that is no single file name", input);

    // "setVolume", "openUrl", "textInputFocused", "forwardKeyDown"/"forwardKeyUp"
    (void) alc::page::volumeFromPayload (payload);
    (void) alc::page::isOpenableExternalUrl (payload.getProperty ("url", "").toString());
    const auto field = alc::page::textFieldFromPayload (payload);
    (void) field.value.toStdString();
    (void) alc::page::keyFromPayload (payload);

    // "getWaveformPeaks" ignores its arguments; the property names of any object are read as
    // tempos the way "playElement" reads them.
    if (auto* object = payload.getDynamicObject())
        for (const auto& property : object->getProperties())
            (void) alc::page::leadingInteger (property.name.toString());

    return 0;
}
