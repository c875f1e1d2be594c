// The flag bits of symbol entries that the statement compilers set and read
// beyond those of the symbol table (compiler/driver/symbol_table.h), and
// small helpers on an entry's usage, type and length.
#pragma once

#include <cstdint>

#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/expr/symbol_marks.h"

namespace korvo {

// H3 flags.
inline constexpr std::uint32_t H3_EXPLICIT_TYPE = 0x10;       // typed by a type statement
inline constexpr std::uint32_t H3_USED_AS_FUNCTION = 0x40;
inline constexpr std::uint32_t H3_DEFINED_OUTSIDE = 0x100;    // may be given a value from outside the unit
inline constexpr std::uint32_t H3_STORAGE_MARK = 0x200;       // carried with the static mark through a group
inline constexpr std::uint32_t H3_COMPILER_STORAGE = 0x400;
// The variable stays in the stack frame even when the unit's locals are
// static (PURE). The encoder's code-section bit (H3_CODE_SECTION) is never
// set on a variable: only "*" and "ABS#" carry it.
inline constexpr std::uint32_t H3_KEPT_IN_FRAME = 0x10000;

// H3A flags (also those of compiler/expr/symbol_marks.h: used, set, array, intrinsic).
inline constexpr std::uint32_t H3A_BOUNDS_REPLACED = 0x80;    // adjustable bounds refused and made constant
inline constexpr std::uint32_t H3A_RANGE_CHECKED = 0x800;
inline constexpr std::uint32_t H3A_ASSUMED_SIZE = 0x4000;
inline constexpr std::uint32_t H3A_C_STYLE = 0x8000;          // C_EXTERNAL or STDCALL
inline constexpr std::uint32_t H3A_FPS_EXTERNAL = 0x10000;

// CHLEN of a CHARACTER entry of length (*).
inline constexpr std::int32_t ASSUMED_LENGTH_CHLEN = INT32_MIN;

inline void SET_USAGE(SYMBOL_ENTRY& entry, std::uint32_t usage) { entry.H3 = (entry.H3 & ~USAGE_MASK) | usage; }
inline void SET_TYPE(SYMBOL_ENTRY& entry, std::uint32_t type) {
  entry.H3 = (entry.H3 & ~TYPE_MASK) | (type << TYPE_SHIFT);
}
inline std::int32_t SYMBOL_LENGTH_WORD(const SYMBOL_ENTRY& entry) { return static_cast<std::int32_t>(entry.CHLEN); }
inline bool IS_HIDDEN(const SYMBOL_ENTRY& entry) { return (entry.H3A & H3A_HIDDEN) != 0; }
inline bool IS_ARRAY(const SYMBOL_ENTRY& entry) { return (entry.H3A & H3A_ARRAY) != 0; }
inline std::int32_t ENTRY_KIND(const SYMBOL_ENTRY& entry) { return entry.KIND & KIND_MASK; }

}  // namespace korvo
