// What the driver calls of the statement compilers.
#pragma once

#include <cstdint>

namespace korvo {

// Mode 0 compiles an IMPLICIT statement; a negative mode sets the implicit
// type table back to its start values (at every unit start).
void COMPILE_IMPLICIT(std::int32_t mode);
// The end of the specification part: storage layout and the routine's entry.
void END_OF_SPECIFICATIONS();
// The end of a program unit at END (or at the end of a file without END).
void END_OF_UNIT();
// Closes every DO loop that ends on the label of the statement just compiled.
void CLOSE_LABELLED_DO(std::int32_t mode);

}  // namespace korvo
