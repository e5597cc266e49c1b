/*
 * Turns untyped page payloads into typed values, testing each property's type before converting
 * it, so a missing or mistyped property gives nullopt rather than a converted default.
 */
#include "editor/BrowsingPayloads.h"

#include <cmath>

namespace alc::page
{

std::optional<int> previewTempoFromPayload (const juce::var& payload)
{
    const auto bpm = payload.getProperty ("bpm", {});
    if (! (bpm.isInt() || bpm.isInt64() || bpm.isDouble()))
        return std::nullopt;

    const double value = bpm;
    // Render tempos are small whole numbers; the range check keeps the conversion defined.
    if (! std::isfinite (value) || value != std::floor (value) || std::abs (value) > 100000.0)
        return std::nullopt;
    // Exact by now: 120.0 becomes 120, while 120.5 and 100001 were turned away above. Zero and
    // negative whole numbers still pass.
    return static_cast<int> (value);
}

std::optional<FavouriteChange> favouriteChangeFromPayload (const juce::var& payload)
{
    const auto packId = payload.getProperty ("packId", {});
    const auto element = payload.getProperty ("element", {});
    const auto favourite = payload.getProperty ("favourite", {});
    if (! packId.isString() || ! element.isString() || ! favourite.isBool())
        return std::nullopt;
    return FavouriteChange {{packId.toString(), element.toString()}, static_cast<bool> (favourite)};
}

} // namespace alc::page
