// Applying the relocations of the linked objects to the image's contents.
#pragma once

#include "link_model.h"

namespace klink {

// Every relocation of every loaded section: DIR32 (the target's address),
// DIR32NB (its image-relative address) and REL32 (relative to the end of the
// field). Throws LinkError for a bad record.
void apply_relocations(Link& link);

}  // namespace klink
