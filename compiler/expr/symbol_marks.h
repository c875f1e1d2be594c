// The flag bits of symbol entries that the expression trees read and set,
// beside those of the symbol table.
#pragma once

#include <cstdint>

#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/symbol_table.h"

namespace korvo {

// H3 flags.
inline constexpr std::uint32_t H3_DECLARED = 0x10;             // typed by a type statement
inline constexpr std::uint32_t H3_TYPED_BY_REFERENCE = 0x40;   // a function typed by its first letter at a reference
inline constexpr std::uint32_t H3_EQUIVALENCED = 0x100;
inline constexpr std::uint32_t H3_BY_VALUE = 0x400;            // a dummy passed by value under checks

// H3A flags.
inline constexpr std::uint32_t H3A_USED = 0x1;
inline constexpr std::uint32_t H3A_SET = 0x2;
inline constexpr std::uint32_t H3A_OFFSET_MARK = 0x8;          // element offsets carry the descriptor mark 0x2
inline constexpr std::uint32_t H3A_ARRAY = 0x20;
inline constexpr std::uint32_t H3A_NO_BOUND_CHECKS = 0x80;
inline constexpr std::uint32_t H3A_RANGE = 0x800;              // a user range of values
inline constexpr std::uint32_t H3A_INTRINSIC = 0x1000;
inline constexpr std::uint32_t H3A_EXPANDED = 0x1;             // a statement function that has been referenced

inline void SET_SYMBOL_TYPE(SYMBOL_ENTRY& entry, std::uint32_t type) {
  entry.H3 = (entry.H3 & ~TYPE_MASK) | (type << TYPE_SHIFT);
}
inline void SET_SYMBOL_USAGE(SYMBOL_ENTRY& entry, std::uint32_t usage) { entry.H3 = (entry.H3 & ~USAGE_MASK) | usage; }

// CHLEN as a 32-bit length: 0x80000000 (INT32_MIN) for a length (*).
inline constexpr std::int32_t ASSUMED_LENGTH = INT32_MIN;
inline std::int32_t SYMBOL_LENGTH(const SYMBOL_ENTRY& entry) { return static_cast<std::int32_t>(entry.CHLEN); }

}  // namespace korvo
