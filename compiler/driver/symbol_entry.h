// The symbol-table record shared by names, statement labels, temporaries,
// literal constants and numbered internal entries. The symbol table keeps
// one per entry in the unit pool; the listing writers and the message
// inserts read the fields described here.
#pragma once

#include <cstdint>

#include "compiler/driver/word.h"

namespace korvo {

struct SYMBOL_ENTRY {
  std::int32_t KIND;   // bits 0-4: the entry kind (SymbolKind)
  Word NAME;           // name text, label number, described entry or number
  std::uint32_t H3;    // bits 0-3 usage, bits 12-15 type code, flag bits
  std::uint32_t H3A;   // flag bits
  Word H4;             // link word, meaning by kind and usage
  Word H5;             // link word, meaning by kind and usage
  std::uint32_t ADDRESS;  // storage offset or code address; UNASSIGNED_ADDRESS when none yet
  Word CHLEN;          // length in bytes (a link for user labels)
  SYMBOL_ENTRY* LINK;  // next entry of the unit's list of all entries
};

// Entry kinds (KIND bits 0-4).
enum SymbolKind : std::int32_t {
  FREE_LABEL_KIND = 0,
  NAME_KIND = 1,
  LABEL_KIND = 2,
  VALUE_TEMPORARY_KIND = 3,
  LITERAL_KIND = 4,
  CHARACTER_LENGTH_KIND = 5,
  STATEMENT_TEMPORARY_KIND = 6,
  LOOP_TEMPORARY_KIND = 7,
  NUMBERED_TEMPORARY_KIND = 8,
  ADDRESS_KIND = 10,
  RANGE_ENTRY_KIND = 11,
  ALTERNATE_ADDRESS_KIND = 12,
  FREE_VALUE_TEMPORARY_KIND = 13,
  ALIAS_KIND = 14,
  CODEGEN_ENTRY_KIND = 15,
};

inline constexpr std::int32_t KIND_MASK = 0x1F;
inline constexpr std::uint32_t UNASSIGNED_ADDRESS = 0x80000000u;

// ADDRESS with bit 31 set and bit 30 clear is not yet assigned.
inline bool ADDRESS_UNASSIGNED(std::uint32_t address) {
  return (address & 0xC0000000u) == 0x80000000u;
}

// H3: usage in bits 0-3, type code in bits 12-15.
inline constexpr std::uint32_t USAGE_MASK = 0xF;
inline constexpr std::uint32_t TYPE_SHIFT = 12;
inline constexpr std::uint32_t TYPE_MASK = 0xF000;

inline std::uint32_t SYMBOL_USAGE(const SYMBOL_ENTRY& entry) { return entry.H3 & USAGE_MASK; }
inline std::uint32_t SYMBOL_TYPE(const SYMBOL_ENTRY& entry) { return (entry.H3 & TYPE_MASK) >> TYPE_SHIFT; }

// H3A flag bits read by the driver.
inline constexpr std::uint32_t H3A_HIDDEN = 0x10;

// Data types.
enum TypeCode : std::uint32_t {
  NO_TYPE = 0,
  I1TYPE = 1,
  I2TYPE = 2,
  I4TYPE = 3,
  R4TYPE = 4,
  R8TYPE = 5,
  C8TYPE = 6,
  C16TYPE = 7,
  L1TYPE = 8,
  L2TYPE = 9,
  L4TYPE = 10,
  CHTYPE = 11,
  // In the implicit type table: the default integer of the options.
  DEFAULT_INTEGER_TYPE = 12,
};

// A name entry's text: upper-case name characters ended by one blank.
inline const char* SYMBOL_NAME_TEXT(const SYMBOL_ENTRY& entry) {
  return POINTER_OF<const char>(entry.NAME);
}

}  // namespace korvo
