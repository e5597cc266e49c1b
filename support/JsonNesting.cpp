#include "support/JsonNesting.h"

namespace alc
{

bool jsonNestsDeeperThan (std::string_view text, int maxDepth) noexcept
{
    int depth = 0;
    char quote = 0;

    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto c = text[i];

        if (quote != 0)
        {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return true;
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            // A close with nothing open is an error to JUCE too; it never buys depth for later.
            --depth;
        }
    }

    return false;
}

} // namespace alc
