#pragma once

#include "library/Library.h"

namespace alc
{

/** The library as the JSON document the page reads ("api/library.json"), UTF-8. */
std::string libraryToJson (const Library& library);

} // namespace alc
