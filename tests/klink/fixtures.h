// Two objects in the compiler's own layout, with the debug records the
// compiler writes for a routine (function symbol, .bf/.ef, variables,
// $$DUMMY bounds, a COMMON block's tag, members and .eos) and statement
// line numbers.
//
// MAIN.FOR: _main loads 41 from its .data into member 2 of COMMON /ABC/
// (8 bytes here), calls _SUB, and ends through EXIT# with that member.
// SUB.FOR: _SUB adds 1 to the same member (the block is 16 bytes there).
// Linked together, the program ends with status 42.
#pragma once

#include "coff_builder.h"

namespace klink_test {

Object main_program_object();
Object subroutine_object();

// Offsets in _main's code.
inline constexpr std::uint32_t MAIN_STORE_FIELD = 9;  // DIR32 to _ABC_ + 4
inline constexpr std::uint32_t MAIN_CODE_SIZE = 32;
// The statement lines of _main: code offset and source line.
inline constexpr LineNumber MAIN_LINES[] = {{3, 5}, {13, 6}, {18, 7}};

}  // namespace klink_test
