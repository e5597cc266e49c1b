#pragma once

#include "support/FavouritesStore.h"

#include <juce_core/juce_core.h>

#include <optional>

/** How the editor reads the page's browsing events: a picked preview tempo and a starred
    element. Pure functions; anything not of the expected shape is no change at all.
*/
namespace alc::page
{

/** "setPreviewTempo"'s "bpm": a whole number of beats per minute, as a JSON number. Whether it
    is a tempo the plug-in can follow is the controller's rule.
*/
std::optional<int> previewTempoFromPayload (const juce::var& payload);

struct FavouriteChange
{
    Favourite favourite;
    bool isFavourite = false;
};

/** "setFavourite" {packId, element, favourite}: two texts and a boolean, nothing else. */
std::optional<FavouriteChange> favouriteChangeFromPayload (const juce::var& payload);

} // namespace alc::page
