// The layout of the image: which output section each linked section joins,
// where everything lies, the contents of the sections with the import tables
// and thunks, and the relocations applied.
#pragma once

#include "link_model.h"

namespace klink {

// Places everything and fills link.image. Throws LinkError for a bad
// relocation or an image that would be too large.
void lay_out_image(Link& link);

// Whether a section of an object is loaded into the image at all (link
// information and debugging sections are not).
bool is_loaded(const InputSection& section);

}  // namespace klink
