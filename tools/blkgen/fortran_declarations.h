// The Fortran statements that a description declares: type statements,
// PARAMETER, EXTERNAL and INTRINSIC statements, and the COMMON statements
// of each block, in that order.
#pragma once

#include "description.h"
#include "statement_writer.h"

namespace blkgen {

void write_fortran_declarations(const Description& description, StatementWriter& out);

}  // namespace blkgen
