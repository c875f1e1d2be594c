// The C header: a #define for every named constant, and for every COMMON
// block a packed structure with one member per variable (names made up as
// _x1, _x2, ...), a #define that reaches each variable by its Fortran name,
// and the declaration of the block's storage under its object-file name.
#pragma once

#include <string>
#include <string_view>

#include "description.h"

namespace blkgen {

enum class BlockNaming {
  Generated,  // the block's variable gets a made-up name, linked to the block's object-file name
  Fortran,    // the block's variable is the block name in upper case followed by '_'
};

void write_c_header(const Description& description, BlockNaming naming, platform::Unit header);

// A Fortran dimension list, (d1,d2,d3), as C brackets in reversed order,
// [d3][d2][d1]: C arrays vary fastest in their last subscript, Fortran
// arrays in their first. A bound l:u gives the number of elements.
std::string c_dimensions(std::string_view dimension_list);

}  // namespace blkgen
