// The symbol table of a program unit: one SYMBOL_ENTRY per name, statement
// label, temporary, literal and numbered internal entry, kept in 256 hash
// chains that are stretches of one list of all the unit's entries
// (ALL_SYMBOLS). Entries live in the unit pool and die with it.
//
// Every lookup leaves its entry in CURRENT_SYMBOL and sets SYMBOL_WAS_NEW
// when it made it; a complete name lookup also sets CURRENT_TYPE,
// CURRENT_USAGE and NOT_IN_REGISTER.
#pragma once

#include <cstdint>
#include <string_view>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"

namespace korvo {

inline constexpr std::size_t MAX_NAME_LENGTH = 32;         // of a name in the source
inline constexpr std::size_t MAX_STRING_NAME_LENGTH = 34;  // of a name given as a text

// Usage codes (H3 bits 0-3).
enum SymbolUsage : std::uint32_t {
  NO_USAGE = 0,
  LOCAL_USAGE = 1,
  DUMMY_ARGUMENT_USAGE = 2,
  COMMON_USAGE = 3,
  INTRINSIC_USAGE = 4,
  EXTERNAL_USAGE = 5,
  PROGRAM_UNIT_USAGE = 6,
  PARAMETER_USAGE = 7,
  DUMMY_PROCEDURE_USAGE = 8,
  STATEMENT_FUNCTION_USAGE = 9,
  ENTRY_POINT_USAGE = 10,
  EXTERNAL_FUNCTION_USAGE = 12,  // or a subroutine, without a type
  SPECIAL_EXTERNAL_USAGE = 13,
  INTERNAL_PROCEDURE_USAGE = 14,
  NAMELIST_USAGE = 15,
};

// H3 flag bits of names.
inline constexpr std::uint32_t H3_STATIC = 0x20;
inline constexpr std::uint32_t H3_IMPLICITLY_DEFINED = 0x80;
inline constexpr std::uint32_t H3_CODE_SECTION = 0x800;
// H3A flag bits of names.
inline constexpr std::uint32_t H3A_LOOKED_UP_IN_EXECUTABLE_PART = 0x4;
inline constexpr std::uint32_t H3A_TENTATIVE = 0x8;
inline constexpr std::uint32_t H3A_IN_INCLUDE_FILE = 0x200;

// The chain of a name: h = 2h + code over its characters from the last to
// the first, modulo 256.
std::uint32_t NAME_HASH(std::string_view name);
// Puts a new entry into a chain: at the front of ALL_SYMBOLS when the chain
// is empty, else right after the chain's tail.
void LINK_INTO_CHAIN(SYMBOL_ENTRY& entry, std::uint32_t chain);
// The first entry of a chain that `matches`, or nullptr.
template <class Match>
SYMBOL_ENTRY* FIND_IN_CHAIN(std::uint32_t chain, Match matches);

// The name at the token cursor; the cursor moves past it.
void LOOKUP_NAME();
// The same without checks or typing; a new entry is marked tentative (a
// COMMON block name that may turn out to be an ordinary name).
void LOOKUP_NAME_TENTATIVE();
// A name given as a text (at most 34 characters, trailing blanks dropped):
// hidden from listings and cross-references, without the length and
// declaration checks.
void LOOKUP_NAME_STRING(std::string_view text);
// The entry of the given kind whose NAME word is `number`.
void LOOKUP_NUMBERED_ENTRY(Word number, std::int32_t kind);
// Types CURRENT_SYMBOL by the implicit rules when SYMBOL_WAS_NEW says it is
// new, and sets the globals of a complete lookup.
void IMPLICIT_TYPE_ENTRY();

// The byte size of a type code (0 for none).
std::int32_t TYPE_BYTE_SIZE(std::uint32_t type);
// An INCLUDE file (not a macro expansion) is being read.
bool IN_INCLUDE_FILE();

template <class Match>
SYMBOL_ENTRY* FIND_IN_CHAIN(std::uint32_t chain, Match matches) {
  SYMBOL_ENTRY* tail = DRIVER.SYMBOL_CHAIN_TAIL[chain];
  for (SYMBOL_ENTRY* entry = DRIVER.SYMBOL_CHAIN_HEAD[chain]; entry; entry = entry->LINK) {
    if (matches(*entry)) return entry;
    if (entry == tail) break;
  }
  return nullptr;
}

}  // namespace korvo
