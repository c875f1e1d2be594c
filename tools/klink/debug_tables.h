// The COFF symbol table and the .text line-number table that the
// executable keeps for the run-time monitor. The objects' tables are carried
// over in link order with every address made image-relative, the section
// numbers those of the image, and every symbol index that a record holds
// renumbered to the executable's table.
#pragma once

#include "link_model.h"

namespace klink {

// Fills link.image.debug; needs the final layout. Throws LinkError when the
// line numbers do not fit the section header's 16-bit count.
void build_debug_tables(Link& link);

}  // namespace klink
