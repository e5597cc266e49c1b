#include "engine/RenderChoice.h"

#include "engine/RenderTempos.h"

namespace alc
{

namespace
{
    bool holdsExactlyTheSupportedTempos (const RenderMap& renders)
    {
        if (renders.size() > supportedRenderTempos.size())
            return false;

        for (auto tempo : supportedRenderTempos)
            if (renders.count (tempo) == 0)
                return false;

        return true;
    }
} // namespace

std::int32_t chooseRender (const RenderMap& renders, double bpm)
{
    if (renders.empty())
        return 0;

    const auto rounded = roundTempo (bpm);

    // The packs' own three tempos: each render covers the tempos closest to it, with 139
    // going up to 145 so the three ranges are 120..126, 127..138 and 139 upwards.
    if (holdsExactlyTheSupportedTempos (renders))
    {
        if (rounded <= 126)
            return 120;
        if (rounded <= 138)
            return 133;
        return 145;
    }

    if (renders.count (rounded) != 0)
        return rounded;

    const auto above = renders.upper_bound (rounded);
    if (above == renders.end())
        return renders.rbegin()->first;
    if (above == renders.begin())
        return above->first;

    const auto below = std::prev (above);
    const auto distanceBelow = static_cast<std::int64_t> (rounded) - below->first;
    const auto distanceAbove = static_cast<std::int64_t> (above->first) - rounded;
    return distanceBelow > distanceAbove ? above->first : below->first;
}

} // namespace alc
