#pragma once

#include <string_view>

/** The page served as "index.html" when the UI folder has none: it shows how many packs and
    elements the library index holds, and the start of the index itself.
*/
extern const std::string_view fallbackPageHtml;
