// Cross-reference records: under the option "xref", in which statements
// each name and label of the program unit is used or defined. The end of
// the unit prints the cross-reference map from the unit's XREF_LIST.
#pragma once

#include <cstdint>

#include "compiler/driver/symbol_entry.h"

namespace korvo {

struct XREF_RECORD {
  XREF_RECORD* NEXT;    // the next (older) record
  SYMBOL_ENTRY* ENTRY;  // the name or label referred to
  std::int32_t SPARE;
  std::uint32_t FLAGS_AND_STATEMENT;  // XREF_* bits and the statement's line number
};

inline constexpr std::uint32_t XREF_LINE_MASK = 0x3FFFFFFF;
inline constexpr std::uint32_t XREF_IN_INCLUDE_FILE = 1u << 30;
inline constexpr std::uint32_t XREF_DEFINITION = 1u << 31;  // given a value, or the label placed

// A use or a definition of CURRENT_SYMBOL in the current statement: at most
// one record per entry and statement, a definition marking it for good.
void RECORD_XREF_USE();
void RECORD_XREF_DEFINITION();

}  // namespace korvo
