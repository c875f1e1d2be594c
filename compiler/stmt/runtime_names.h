// The run-time library entries that generated code calls or refers to.
// Inside the compiler they are spelt with "@" (the object writer turns each
// "@" into "#"): F77INIT@ starts a main program and takes the address of its
// argument area, EXIT@ ends it and takes the address of an INTEGER*4
// status, FAIL1@ reports a failed run-time check and takes the error code,
// CHECK@ compares the argument check block that follows its call with the
// caller's, __ADJUST_STACK lowers ESP by EAX bytes for a large frame, and so
// on (the table in runtime_names.cpp).
#pragma once

#include <cstdint>
#include <string_view>

#include "compiler/driver/symbol_entry.h"
#include "compiler/stmt/stmt_state.h"

namespace korvo {

inline constexpr std::string_view F77INIT_NAME = "F77INIT@";
inline constexpr std::string_view EXIT_NAME = "EXIT@";
inline constexpr std::string_view CHECK_NAME = "CHECK@";

// The entry of a run-time routine that generated code calls, declared as a
// subroutine (usage 12) with `type` when it is new to the unit.
SYMBOL_ENTRY* RUNTIME_ROUTINE(std::string_view name, std::uint32_t type = NO_TYPE);
// The entry of an intrinsic function that the compiler's own statements
// use ("INTL@", "ELMNT@" ...), resolved as an intrinsic when new.
SYMBOL_ENTRY* COMPILER_INTRINSIC(std::string_view name);
// The routine that lowers ESP for a frame of more than 3000 bytes.
SYMBOL_ENTRY* ADJUST_STACK_ROUTINE();

// Declares the names of the table that the unit may need, keeping each in
// RUNTIME_ENTRIES; the encoder's "*" and "ABS#" entries among them.
void DECLARE_RUNTIME_NAMES();

}  // namespace korvo
