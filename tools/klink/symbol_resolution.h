// Symbol resolution: which objects are linked and what every external name
// stands for (a definition, a COMMON block, or a DLL export).
#pragma once

#include <string_view>

#include "link_model.h"

namespace klink {

// The start-up code's entry, where every program begins.
inline constexpr std::string_view ENTRY_SYMBOL = "_korvo_start";

// Links the named objects, then the archive members that define names still
// wanted, then takes the names left from the DLLs. Throws LinkError naming
// every doubly defined and every unresolved name.
void resolve_symbols(Link& link);

}  // namespace klink
