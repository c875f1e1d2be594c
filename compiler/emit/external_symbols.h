// The names under which routines, COMMON blocks and run-time entries stand
// in the object file, and the COFF symbols that carry them.
//
// Names that other objects must match go through the external-name table,
// so that every use of a name in one object finds the same symbol; those
// symbols form the object's external list and get their final indexes only
// when the object is written. Symbols whose place is known when they are
// made (the routine's own symbol, debug symbols) go to the defined list.
//
// The compiler spells the run-time library's entries with "@" (EXIT@) and
// holds the STDCALL decoration with "!" (MessageBoxA!16); in the object an
// "@" of such a name becomes "#" and a "!" becomes "@" (_EXIT#,
// _MessageBoxA@16).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/driver/external_names.h"
#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"
#include "compiler/emit/coff_records.h"

namespace korvo {

// H3A flags of an entry that decide the spelling of its external name.
inline constexpr std::uint32_t H3A_C_NAME = 0x40;  // used as stored, not upper-cased
inline constexpr std::uint32_t H3A_STDCALL = 0x100;
inline constexpr std::uint32_t H3A_DECLARED_EXTERNAL =
    0x8000;  // C_EXTERNAL or STDCALL: H4 is its declaration
inline constexpr std::uint32_t H3A_STDCALL_BY_DECLARATION = 0x10000;  // H4 is its FPS_CALL_RECORD

// The declaration of a C_EXTERNAL or STDCALL routine (its entry's H4). The
// object-file name given in the declaration is a record of a 32-bit length
// followed by the characters.
struct ARG_DESCRIPTOR_LIST {
  Word NAME_TEXT_RECORD;  // the record's address, or 0: the name as spelt
  Word RESERVED;  // for STDCALL: the words its calls pushed (0 before the first)
  std::int32_t ARGUMENT_COUNT;  // argument words; -1 without an argument list
  // ARGUMENT_COUNT pairs {kind, length} follow.
};

// The declaration of an FPS_EXTERNAL routine (its entry's H4).
struct FPS_CALL_RECORD {
  Word RESERVED;
  std::int32_t ARGUMENT_WORDS;  // -1 without an argument list
};

// The object-file spelling of an entry's external name: an alias, and for
// STDCALL routines "!" and the argument byte count; otherwise the name.
// The second form lower-cases a plain name and adds the "ext_und" "_".
std::string EXTERNAL_NAME_TEXT(const SYMBOL_ENTRY& entry);
std::string EXTERNAL_NAME_LOWER(const SYMBOL_ENTRY& entry);

// "_" + name (trailing blanks dropped) + "_", or without the second "_";
// "@" written "#". At most 40 characters.
std::string DECORATE_EXTERNAL_NAME(std::string_view name, bool no_trailing_underscore);

// Finds or makes the external symbol "_" + text ("@" written "#", then "!"
// written "@"): its first symbol and provisional index. A new symbol has
// `auxiliary_count` zero entries behind it; the caller sets its value,
// section, type and class. EXTERNAL_NAME_WAS_NEW says whether it was made,
// CURRENT_EXTERNAL_NAME is its record.
void EXTERN_SYMBOL_FROM_TEXT(std::string_view text, std::int32_t auxiliary_count, COFF_SYMBOL*& symbol,
                             std::int32_t& provisional_index);
// The same for the text itself, without the leading "_" (a COMMON block
// imported from a DLL).
void COMMON_SYMBOL_FROM_TEXT(std::string_view text, COFF_SYMBOL*& symbol, std::int32_t& provisional_index);
// The same for the decorated name of a COMMON block, whose name entry (or
// none) gives the no-trailing-underscore flag; one auxiliary entry under
// the debugging options.
void EXTERN_SYMBOL_FOR_ENTRY(std::string_view name, COFF_SYMBOL*& symbol, const SYMBOL_ENTRY* block,
                             std::int32_t& provisional_index);
// A second external symbol for a name that has one: a copy of the record's
// current symbol and its auxiliary entries, which becomes the record's
// current symbol (its first one stays). Used when a DATA statement gives a
// COMMON block its storage in this object.
void COPY_EXTERN_SYMBOL(EXTERNAL_NAME_RECORD& holder, COFF_SYMBOL*& symbol, std::int32_t& provisional_index);

// A new symbol of the defined list, named "_" + text ("@" written "#") with
// the underscore flag, else text as it stands; `index` is its final index.
void ADD_COFF_SYMBOL(std::string_view text, std::int32_t auxiliary_count, COFF_SYMBOL*& symbol,
                     std::int32_t& index, bool underscore);
// n zero entries of the defined list, one after the other.
COFF_SYMBOL* NEW_COFF_SYMBOLS(std::size_t n);
// Makes sure that the next n defined entries follow each other in memory.
void RESERVE_COFF_SYMBOLS(std::size_t n);

// Stores a name in a symbol's name field: itself when it has at most 8
// characters, else its place in the string table, where each name is kept
// once. Answers where the name's characters now lie.
const char* STRING_TABLE_NAME(std::string_view name, COFF_SYMBOL& symbol);

}  // namespace korvo
