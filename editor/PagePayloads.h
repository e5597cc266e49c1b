#pragma once

#include "engine/LoadOutcome.h"
#include "library/ListedPaths.h"
#include "library/RenderMap.h"
#include "plugin/DragAudioCache.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

/** How the editor reads what the page sends and shapes what it answers. Pure functions, so
    the page contract can be tested without a browser.
*/
namespace alc::page
{

/** A property name read as C's strtol reads a decimal number: leading blanks and one sign
    allowed, reading stops at the first non-digit, 0 when no digit starts the text. Values
    beyond 32 bits saturate.
*/
std::int32_t leadingInteger (const juce::String& text);

/** The render map of a "playElement" payload's "renders" object, property names read as
    tempos (a later equal tempo replaces an earlier one) and each value, the path text the
    library JSON gave the page, turned back into the path's bytes. Only renders the library
    lists are kept: a path it does not list is left out. Nothing when "renders" is not an object.
*/
std::optional<RenderMap> renderMapFromPayload (const juce::var& payload, const ListedPaths& listed);

/** The most neighbours one "prefetchElements" asks for: the page names a few, and a payload
    naming thousands must not queue thousands of loads.
*/
constexpr int maxPrefetchNeighbours = 4;

/** The render maps of a "prefetchElements" payload's "elements" array, each item read as a
    "playElement" payload, in order: items listing no render are left out, and only the first
    maxPrefetchNeighbours items are read. Empty when "elements" is not an array.
*/
std::vector<RenderMap> neighbourRendersFromPayload (const juce::var& payload, const ListedPaths& listed);

/** The bytes of the clip a "startDrag" payload's "alcPath" names, when the library lists that
    clip; nothing otherwise.
*/
std::optional<std::string> clipPathFromPayload (const juce::var& payload, const ListedPaths& listed);

/** The bytes of the render a "startDrag" payload's "renderPath" names, when the library lists
    that render; nothing otherwise.
*/
std::optional<std::string> renderPathFromPayload (const juce::var& payload, const ListedPaths& listed);

/** What a "startDrag" payload asks to drag: the text it names, for the log, and the file's
    bytes when it may leave. "renderPath" names a render the library lists, "dragAudioPath" a
    file this editor prepared for a drag (one of prepared), and otherwise "alcPath" a clip the
    library lists.
*/
struct DragItem
{
    juce::String named;
    std::optional<std::string> pathBytes;
};

DragItem dragItemFromPayload (const juce::var& payload, const ListedPaths& listed,
                              const std::vector<std::string>& prepared);

/** The clip name a "prepareDragAudio" payload's "name" asks for, fit for a file name in any
    system: at most 80 characters and 200 bytes, without separators or characters systems refuse; "Loop"
    when nothing is left.
*/
juce::String clipNameFromPayload (const juce::var& payload);

/** What "prepareDragAudio" completes with: { ready: true, path } once the file is there, else
    { ready: false, reason, message } with a short reason for the page's code and a sentence
    for the producer.
*/
juce::var dragAudioAnswer (const DragAudioResult& result);

/** Where and with which text "textInputFocused" asks for the native text field. */
struct TextFieldRequest
{
    int x = 0, y = 0, width = 200, height = 36;
    juce::String value;
};

TextFieldRequest textFieldFromPayload (const juce::var& payload);

/** "forwardKeyDown"/"forwardKeyUp"'s virtual-key code: "key" as an integer, 0 when missing or
    not a number that fits.
*/
int keyFromPayload (const juce::var& payload);

/** A payload property as an int, or fallback when it is missing, not a number, or a number
    outside the int range (which a plain juce::var conversion would turn into undefined
    behaviour).
*/
int intProperty (const juce::var& payload, const juce::Identifier& name, int fallback);

/** "setVolume"'s value: "volume" limited to 0 to 1; 0.8 when missing or not a finite number. */
float volumeFromPayload (const juce::var& payload);

/** The waveform peaks as the array "getWaveformPeaks" completes with; values that are not
    finite become 0.
*/
juce::var peaksToVar (const std::vector<float>& peaks);

/** Whether "openUrl" may hand the address to the system: only web and mail addresses, so a
    page can never make the system open a local file or start a program.
*/
bool isOpenableExternalUrl (const juce::String& url);

/** An object payload with one property, for the events sent to the page. */
juce::var objectWith (const juce::Identifier& name, const juce::var& value);

/** The "previewFailed" payload: a short reason for the page's code and a sentence for the
    producer.
*/
juce::var previewFailedPayload (LoadOutcome outcome);

/** A "setPitchKeeping" payload: whether previews keep their pitch, and the key they are moved
    into ("key": a key in any spelling; empty, null or missing for none).
*/
struct PitchKeepingChoice
{
    bool keepPitch = false;
    juce::String previewKey;
};

/** The choice a "setPitchKeeping" payload makes; nothing unless "keepPitch" is a boolean and
    "key", when there, is none or a key.
*/
std::optional<PitchKeepingChoice> pitchKeepingFromPayload (const juce::var& payload);

/** "previewStretched": {fromBpm, toBpm, semitones}, the render's tempo, the tempo it now lasts
    32 beats at, and its transposition.
*/
juce::var previewStretchedPayload (double fromBpm, double toBpm, int semitones);

} // namespace alc::page
