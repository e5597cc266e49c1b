/*
 * Turns the loosely typed payloads of page events into checked values, and results into objects
 * and arrays the page can read. The functions share no state: each depends on its arguments alone.
 * A path named by the page passes through ListedPaths, or through the list of prepared files, and
 * comes out as bytes only when found there. Readers of optional things answer nothing when the
 * payload has the wrong shape, while number readers fall back to a default, so callers must handle
 * an empty optional but need not check ranges again.
 */
#include "editor/PagePayloads.h"

#include "engine/Volume.h"
#include "support/PathText.h"
#include "support/MusicalKeys.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace alc::page
{

std::int32_t leadingInteger (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    // strtoll stops at the limits of long long when the digits run on, so even a very long number
    // arrives here as a huge value and is clamped below. "128 bpm" gives 128, and "99999999999"
    // ends as 2147483647.
    const long long value = std::strtoll (utf8.c_str(), nullptr, 10);
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t> (value);
}

std::optional<RenderMap> renderMapFromPayload (const juce::var& payload, const ListedPaths& listed)
{
    const auto renders = payload.getProperty ("renders", juce::var());
    // This pointer is borrowed from renders, which holds the reference, so renders has to stay
    // alive through the loop. A payload that is no object, or lacks the property, gives a void
    // value and so a null pointer.
    auto* object = renders.getDynamicObject();
    if (object == nullptr)
        return std::nullopt;

    RenderMap map;
    for (const auto& property : object->getProperties())
    {
        // Different names can give the same tempo: "120" and "120.5" both read as 120. If the
        // first names a listed render and the second does not, the map ends without an entry for
        // 120.
        const auto tempo = leadingInteger (property.name.toString());

        // A later equal tempo replaces the earlier entry, even when its own path is not listed.
        if (auto path = listed.render (property.value.toString().toStdString()))
            map[tempo] = std::move (*path);
        else
            map.erase (tempo);
    }
    return map;
}

std::vector<RenderMap> neighbourRendersFromPayload (const juce::var& payload, const ListedPaths& listed)
{
    std::vector<RenderMap> neighbours;
    // The array is shared with the payload, which keeps it alive once the temporary value is gone.
    const auto* elements = payload.getProperty ("elements", juce::var()).getArray();
    if (elements == nullptr)
        return neighbours;

    // The limit counts items read, not maps kept. With six items of which the first and third list
    // no render, items 0 to 3 are read and two maps come back.
    for (int i = 0; i < std::min (elements->size(), maxPrefetchNeighbours); ++i)
        if (auto map = renderMapFromPayload (elements->getReference (i), listed); map.has_value() && ! map->empty())
            neighbours.push_back (std::move (*map));

    return neighbours;
}

std::optional<std::string> clipPathFromPayload (const juce::var& payload, const ListedPaths& listed)
{
    return listed.clip (payload.getProperty ("alcPath", "").toString().toStdString());
}

std::optional<std::string> renderPathFromPayload (const juce::var& payload, const ListedPaths& listed)
{
    return listed.render (payload.getProperty ("renderPath", "").toString().toStdString());
}

DragItem dragItemFromPayload (const juce::var& payload, const ListedPaths& listed,
                              const std::vector<std::string>& prepared)
{
    // The presence of a property decides the kind, not whether its path is accepted. An unlisted
    // "renderPath" gives no bytes, even if the same payload has a valid "alcPath".
    if (payload.hasProperty ("renderPath"))
        return {payload["renderPath"].toString(), renderPathFromPayload (payload, listed)};

    if (payload.hasProperty ("dragAudioPath"))
    {
        const auto named = payload["dragAudioPath"].toString();
        // The prepared list holds bytes, so the page's text is converted before the comparison,
        // which needs an exact match.
        auto bytes = alc::pathBytes (named.toStdString());
        if (bytes.has_value() && std::find (prepared.begin(), prepared.end(), *bytes) != prepared.end())
            return {named, std::move (bytes)};
        return {named, std::nullopt};
    }

    return {payload.getProperty ("alcPath", "").toString(), clipPathFromPayload (payload, listed)};
}

juce::String clipNameFromPayload (const juce::var& payload)
{
    constexpr int maxLength = 80;
    // Well under the 255 bytes a file name may have, with room for the tempo after it.
    constexpr size_t maxBytes = 200;
    // Control characters, separators and the characters some systems refuse in names go.
    juce::String legal;
    for (const auto c : payload.getProperty ("name", "").toString())
        if (c >= 0x20 && ! (c >= 0x7f && c < 0xa0) && juce::String ("/\\:*?\"<>|").indexOfChar (c) < 0)
            legal += juce::String::charToString (c);

    // Trimming first keeps leading blanks from using up the 80 characters.
    legal = legal.trim().substring (0, maxLength);
    // Eighty characters can take more than 200 bytes: 80 of three bytes each make 240, and
    // dropping 14 leaves 198. Whole characters go, so no UTF-8 sequence is split.
    while (legal.getNumBytesAsUTF8() > maxBytes)
        legal = legal.dropLastCharacters (1);
    // Either cut can leave a blank at the end, so the name is trimmed again.
    legal = legal.trim();
    // A name of dots alone would be a folder's own name, or its parent's.
    if (legal.removeCharacters (".").isEmpty())
        return "Loop";
    return legal;
}

juce::var dragAudioAnswer (const DragAudioResult& result)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("ready", result.isReady());

    if (result.isReady())
    {
        // The bytes are decoded explicitly as UTF-8, because juce::String's plain constructor from
        // char pointers expects ASCII.
        object->setProperty ("path",
                             juce::String::fromUTF8 (pathText (result.file.getFullPathName().toStdString()).c_str()));
        // The var takes over the object through its reference count. Until then the unique_ptr
        // owns it and frees it on an early exit.
        return juce::var (object.release());
    }

    const auto [reason, message] = [&result]() -> std::pair<const char*, const char*>
    {
        switch (result.status)
        {
            case DragAudioStatus::noRender:
                return {"noRender", "This element has no render to drag as audio."};
            case DragAudioStatus::unreadable:
                return {"unreadable", "The render cannot be read as audio."};
            case DragAudioStatus::refused:
                return {"refused", "The render is empty or too large to drag as audio."};
            // These statuses share the answer after the switch, so a cancelled request also
            // reports "notWritten". Without a default case, the compiler can warn when a new
            // status is not handled.
            case DragAudioStatus::made:
            case DragAudioStatus::reused:
            case DragAudioStatus::notWritten:
            case DragAudioStatus::cancelled:
                break;
        }
        return {"notWritten", "The audio could not be written to the disk."};
    }();
    object->setProperty ("reason", reason);
    object->setProperty ("message", message);
    return juce::var (object.release());
}

int intProperty (const juce::var& payload, const juce::Identifier& name, int fallback)
{
    const auto value = payload.getProperty (name, fallback);

    if (value.isInt() || value.isBool())
        return static_cast<int> (value);

    if (value.isInt64() || value.isDouble())
    {
        const double number = value;
        // The finite test is needed because NaN compares false with both limits and would reach
        // the cast. 12.9 gives 12, while 3000000000 gives the fallback.
        if (! std::isfinite (number) || number < std::numeric_limits<int>::min() ||
            number > std::numeric_limits<int>::max())
            return fallback;
        return static_cast<int> (number);
    }

    // Text is read as juce::String reads numbers, which saturates instead of overflowing.
    if (value.isString())
        return value.toString().getIntValue();

    // Null, objects and arrays end here.
    return fallback;
}

TextFieldRequest textFieldFromPayload (const juce::var& payload)
{
    TextFieldRequest request;
    // The struct's own defaults serve as fallbacks, field by field: a payload with only x = 10
    // gives 10, 0, 200 and 36.
    request.x = intProperty (payload, "x", request.x);
    request.y = intProperty (payload, "y", request.y);
    request.width = intProperty (payload, "width", request.width);
    request.height = intProperty (payload, "height", request.height);
    request.value = payload.getProperty ("value", "").toString();
    return request;
}

int keyFromPayload (const juce::var& payload)
{
    return intProperty (payload, "key", 0);
}

float volumeFromPayload (const juce::var& payload)
{
    constexpr float missingVolume = 0.8f;
    // A text such as "nan" or "inf" reads as that number; it counts as missing.
    return limitVolume (static_cast<double> (payload.getProperty ("volume", missingVolume)), missingVolume);
}

juce::var peaksToVar (const std::vector<float>& peaks)
{
    juce::Array<juce::var> values;
    values.ensureStorageAllocated (static_cast<int> (peaks.size()));
    // A bad peak becomes 0 instead of being skipped, so the others keep their positions.
    for (auto peak : peaks)
        values.add (std::isfinite (peak) ? static_cast<double> (peak) : 0.0);
    return values;
}

bool isOpenableExternalUrl (const juce::String& url)
{
    const auto scheme = url.upToFirstOccurrenceOf (":", false, false).trim().toLowerCase();
    // Without a colon, the scheme above would be the whole text.
    if (! url.contains (":"))
        return false;
    // "mailto:" alone is 7 characters, so at least one must follow.
    if (scheme == "mailto")
        return url.length() > 7;
    return (scheme == "http" || scheme == "https") && url.fromFirstOccurrenceOf (":", false, false).startsWith ("//") &&
           url.length() > scheme.length() + 3;
}

juce::var objectWith (const juce::Identifier& name, const juce::var& value)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty (name, value);
    return juce::var (object.release());
}

juce::var previewFailedPayload (LoadOutcome outcome)
{
    const auto [reason, message] = [outcome]() -> std::pair<const char*, const char*>
    {
        switch (outcome)
        {
            case LoadOutcome::noRender:
                return {"noRender", "This element has no render to preview."};
            case LoadOutcome::unreadable:
                return {"unreadable", "The render cannot be read as audio."};
            case LoadOutcome::refused:
                return {"refused", "The render is empty or too large to preview."};
            // Neither outcome has a reason of its own, so both get "unknown" below.
            case LoadOutcome::started:
            case LoadOutcome::cancelled:
                break;
        }
        return {"unknown", "The preview could not start."};
    }();

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("reason", reason);
    object->setProperty ("message", message);
    return juce::var (object.release());
}

std::optional<PitchKeepingChoice> pitchKeepingFromPayload (const juce::var& payload)
{
    const auto keepPitch = payload.getProperty ("keepPitch", {});
    const auto key = payload.getProperty ("key", {});
    // Only a real boolean counts: 1 or "true" rejects the payload.
    if (! keepPitch.isBool())
        return std::nullopt;

    PitchKeepingChoice choice {static_cast<bool> (keepPitch), {}};
    if (key.isVoid() || key.isUndefined() || (key.isString() && key.toString().isEmpty()))
        return choice;
    // A bad key rejects the whole choice, "keepPitch" included, so the caller never gets half of
    // it.
    if (! key.isString() || ! readMusicalKey (key.toString().toStdString()).has_value())
        return std::nullopt;
    // The key is kept as the page spelled it; the parsed form only served as a check.
    choice.previewKey = key.toString();
    return choice;
}

juce::var previewStretchedPayload (double fromBpm, double toBpm, int semitones)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("fromBpm", fromBpm);
    object->setProperty ("toBpm", toBpm);
    object->setProperty ("semitones", semitones);
    return juce::var (object.release());
}

} // namespace alc::page
