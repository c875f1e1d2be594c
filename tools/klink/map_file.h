// The map: a readable account of the image's sections, what each object
// contributes, the DLL imports and the public symbols with their addresses.
#pragma once

#include <string>

#include "link_model.h"

namespace klink {

// The map's text, lines ended by "\n".
std::string map_text(const Link& link);

}  // namespace klink
