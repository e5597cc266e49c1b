/*
 * Splits a clip's base name into tokens and reads them from both ends. One index moves towards the
 * front as parseDeviceTokens, then the tempo and then the key each take what they recognise, so
 * that order matters. The tokens up to the index are then searched from the front for a category,
 * and whatever follows it becomes the subcategory.
 */
#include "library/ElementNames.h"

#include "library/NameTokens.h"

#include <array>
#include <string_view>

namespace alc
{

namespace
{
    bool isCategoryWord (std::string_view token)
    {
        static constexpr std::array<std::string_view, 7> words {"Drums", "Kick", "Perc", "Bass", "Synth", "FX", "Vox"};
        for (auto word : words)
            if (token == word)
                return true;

        return false;
    }

    bool isDeviceWord (std::string_view token)
    {
        static constexpr std::array<std::string_view, 9> words {
            "Wavetable", "Simpler", "Analog", "Electric", "Operator", "Collision", "Sampler", "Tension", "Impulse"};
        for (auto word : words)
            if (token == word)
                return true;

        return false;
    }

    struct DevicePair
    {
        std::string_view first, second;
    };

    // Tried in this order, so "Drum Rack" wins over "Drum Synth" only by its second word.
    constexpr std::array<DevicePair, 3> devicePairs {{{"Drum", "Rack"}, {"Instrument", "Rack"}, {"Drum", "Synth"}}};
} // namespace

std::string parseDeviceTokens (const std::vector<std::string>& tokens, int& position)
{
    if (position < 0 || position >= static_cast<int> (tokens.size()))
        return {};

    const auto& last = tokens[(std::size_t) position];

    if (position >= 1)
    {
        const auto& previous = tokens[(std::size_t) position - 1];

        for (const auto& pair : devicePairs)
        {
            if (last == pair.second && previous == pair.first)
            {
                // From position 1 this gives -1, which the range check above answers with empty
                // text on a further call.
                position -= 2;
                return previous + " " + last;
            }
        }
    }

    if (isDeviceWord (last))
    {
        position -= 1;
        return last;
    }

    // Position is unchanged, so a lone "Rack" stays available as an ordinary word.
    return {};
}

ElementNameInfo parseElementName (const std::string& baseName)
{
    ElementNameInfo info;
    info.name = baseName;

    const auto tokens = splitNameTokens (baseName);
    // Shorter names keep just the name, with the other fields at their defaults.
    if (tokens.size() < 3)
        return info;

    auto i = static_cast<int> (tokens.size()) - 1;
    info.device = parseDeviceTokens (tokens, i);

    // The first token is never read as tempo or key: it is what names the element.
    if (i >= 1)
    {
        if (auto tempo = tempoValue (tokens[(std::size_t) i]))
        {
            info.bpm = *tempo;
            --i;
        }
    }

    if (i >= 1 && isMusicalKey (tokens[(std::size_t) i]))
    {
        info.key = tokens[(std::size_t) i];
        --i;
    }

    // Without a category the start stays 0, so the subcategory takes all remaining words, the
    // first token included.
    int subcategoryStart = 0;

    for (int d = 0; d <= i; ++d)
    {
        const auto& token = tokens[(std::size_t) d];

        // The bound keeps tokens already taken out of the pair: in "X Live Instrument Rack" the
        // device leaves i at 1, so Live is not joined with Instrument.
        if (d + 1 <= i && token == "Live" && tokens[(std::size_t) d + 1] == "Instrument")
        {
            info.category = "Live_Instrument";
            subcategoryStart = d + 2;
            break;
        }

        if (isCategoryWord (token))
        {
            info.category = token;
            subcategoryStart = d + 1;
            break;
        }
    }

    for (int s = subcategoryStart; s <= i; ++s)
    {
        if (s > subcategoryStart)
            info.subcategory += ' ';

        info.subcategory += tokens[(std::size_t) s];
    }

    return info;
}

} // namespace alc
