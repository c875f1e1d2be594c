// The statement compilers' region of the compiler state. StmtBlock holds
// what is saved after option reading and restored before every later source
// file (the unit state, reset at every unit start); StmtRegion adds
// run-lived words and work storage.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"
#include "compiler/emit/coff_records.h"
#include "compiler/stmt/control_records.h"

namespace korvo {

// A node of the argument list of an entry point: {next, entry}; the entry
// of an alternate return "*" is 0 until the entry sequence gives it its
// hidden entry.
struct ARGUMENT_NODE {
  ARGUMENT_NODE* NEXT;
  SYMBOL_ENTRY* ENTRY;
};

// One per entry point of the unit (the header and every ENTRY statement),
// newest first on ENTRY_RECORD_LIST; the name entry's H4 points to it.
struct ENTRY_POINT_RECORD {
  ENTRY_POINT_RECORD* NEXT;
  SYMBOL_ENTRY* NAME;
  std::int32_t LOCATION;                 // code location of the entry point
  std::int32_t ARGUMENT_COUNT;           // hidden arguments included
  std::int32_t FRAME_FILL_FIELD;         // code location of the frame-fill count, 0 when none
  std::int32_t DECLARED_ARGUMENT_COUNT;  // arguments written in the statement
  std::int32_t ARGUMENT_TYPES_FIELD;     // code location of the argument-type bytes, 0 when none
  ARGUMENT_NODE* ARGUMENTS;              // in argument order, hidden ones appended
  // The auxiliary records of the entry point's first function symbol, of a
  // main program's "main" symbol and of its ".bf" record; nullptr without
  // debug records.
  COFF_SYMBOL* FUNCTION_AUXILIARY;
  COFF_SYMBOL* MAIN_AUXILIARY;
  COFF_SYMBOL* BF_AUXILIARY;
  SYMBOL_ENTRY* RETURN_POINT_LABEL;      // placed right after the jump to the frame set-up
  SYMBOL_ENTRY* FRAME_SETUP_LABEL;       // placed before the frame set-up at the end of the unit
};

// A COMMON block of the unit, one per block name and DLL attribute, newest
// first on COMMON_BLOCK_LIST. The storage map and message insert %6 read
// NEXT, LENGTH, NAME and FLAGS; the relocations read SYMBOL and
// SYMBOL_INDEX.
struct COMMON_BLOCK_RECORD {
  COMMON_BLOCK_RECORD* NEXT;
  std::int32_t LENGTH;          // in bytes, set when the declaration part closes
  SYMBOL_ENTRY* NAME;           // its name entry; blank COMMON: the entry of six blanks
  std::int32_t FLAGS;           // COMMON_* bits
  // The block's external symbol in the object and its provisional index,
  // which references to members are relocated against.
  COFF_SYMBOL* SYMBOL;
  std::int32_t SYMBOL_INDEX;
  SYMBOL_ENTRY* FIRST_MEMBER;   // members chained through H5 in declaration order
  SYMBOL_ENTRY* LAST_MEMBER;
  std::int32_t FIRST_LINE;      // statement line of the first reference
  std::int32_t DATA_IMAGE;      // data-image address of its initial values, 0 when none
  SYMBOL_ENTRY* KEY;            // the name entry, or the "__imp__" entry of an imported block
};

inline constexpr std::int32_t COMMON_SAVED = 1;
inline constexpr std::int32_t COMMON_IMPORTED = 2;
inline constexpr std::int32_t COMMON_EXPORTED = 4;

// An item of an EQUIVALENCE (or DATA) list: a name with constant
// subscripts and an optional substring.
inline constexpr std::int32_t MAX_DIMENSIONS = 7;
struct STORAGE_ITEM {
  SYMBOL_ENTRY* ENTRY;
  std::int32_t SUBSCRIPT_COUNT;
  std::int32_t SUBSTRING_LOWER;  // 0: no substring
  std::int32_t SUBSTRING_UPPER;  // 0: to the end
  std::array<std::int32_t, MAX_DIMENSIONS + 1> SUBSCRIPTS;  // in written order
};

// Two neighbouring items of one EQUIVALENCE group, in statement order.
struct EQUIVALENCE_PAIR {
  EQUIVALENCE_PAIR* NEXT;
  std::int32_t LINE;
  STORAGE_ITEM* FIRST;
  STORAGE_ITEM* SECOND;
};

// The run-time entries that generated code may call, declared by name at
// the end of the declaration part (runtime_names.h).
enum RuntimeName : std::int32_t {
  RT_UNDEF,
  RT_MAP,
  RT_CHECK,
  RT_FAIL,
  RT_CCOPY,
  RT_CCOMP,
  RT_CONCAT,
  RT_CONTROL_WORD,
  RT_DREAL_COMP,
  RT_HERE,
  RT_ABSOLUTE,
  RUNTIME_NAME_COUNT,
};

inline constexpr std::int32_t DESCRIPTOR_BUCKET_COUNT = 32;

// Program-unit kinds (the header's statement code less 128).
enum UnitKind : std::int32_t {
  NO_UNIT_KIND = 0,
  PROGRAM_UNIT_KIND = 1,
  FUNCTION_UNIT_KIND = 2,
  SUBROUTINE_UNIT_KIND = 3,
  BLOCK_DATA_UNIT_KIND = 4,
  INTERRUPT_UNIT_KIND = 5,
  IMPLICIT_MAIN_UNIT_KIND = 6,
};

// A NAMELIST group of the unit and its members, in the order of the
// statements; NAMELIST_LIST holds the groups, newest first.
struct NAMELIST_MEMBER {
  NAMELIST_MEMBER* NEXT;
  SYMBOL_ENTRY* ENTRY;
};
struct NAMELIST_GROUP {
  NAMELIST_GROUP* NEXT;
  SYMBOL_ENTRY* GROUP;  // its H4 is the descriptor's entry once built
  NAMELIST_MEMBER* FIRST_MEMBER;
  NAMELIST_MEMBER* LAST_MEMBER;
};

// The input/output statement being compiled.
struct IoStatement {
  std::int32_t CODE = 0;                     // its statement code (330: READ f, list)
  std::int32_t ROUTINE_INDEX = 0;            // the form of its transfers (io_statements.h)
  SYMBOL_ENTRY* CONTINUATION_LABEL = nullptr;  // IOSTAT= without ERR=: placed behind the statement
  std::int32_t NAMELIST = 0;                 // namelist-directed
  std::int32_t LIST_DIRECTED = 0;
  std::int32_t INTERNAL_FILE = 0;
};

struct StmtBlock {
  std::int32_t BLOCK_DEPTH = 0;                    // open DO loops and blocks
  std::array<char, 32> CURRENT_UNIT_NAME{};        // blank-padded
  COMMON_BLOCK_RECORD* CURRENT_COMMON_BLOCK = nullptr;
  std::int32_t SPECIAL_UNIT = 0;  // a SPECIAL SUBROUTINE: its locals are static data

  // The program unit: its header and entry points.
  std::int32_t UNIT_KIND = NO_UNIT_KIND;
  SYMBOL_ENTRY* UNIT_NAME_ENTRY = nullptr;
  std::array<char, 40> UNIT_OBJECT_NAME{};         // its object-file text, for the summary line
  SYMBOL_ENTRY* HEADER_ENTRY = nullptr;            // of the header or ENTRY being compiled
  SYMBOL_ENTRY* FUNCTION_RESULT_ENTRY = nullptr;
  std::int32_t FUNCTION_RESULT_LENGTH = 0;         // CHARACTER length of the function, 0 when not CHARACTER
  SYMBOL_ENTRY* CHARACTER_RESULT_LENGTH_ENTRY = nullptr;
  std::int32_t INTERRUPT_UNIT = 0;
  std::int32_t ARGUMENT_COUNT = 0;
  std::int32_t DECLARED_ARGUMENT_COUNT = 0;
  std::int32_t HAS_ALTERNATE_RETURNS = 0;
  std::int32_t ENTRY_COUNT = 0;
  std::uint32_t RESULT_TYPE_SET = 0;               // bit t: a function entry point of type t
  std::uint32_t RESULT_TYPE_MASK = 0;              // the same without CHARACTER
  ENTRY_POINT_RECORD* ENTRY_RECORD_LIST = nullptr;
  ENTRY_POINT_RECORD* CURRENT_ENTRY_RECORD = nullptr;
  SYMBOL_ENTRY* RECURSION_FLAG_ENTRY = nullptr;    // "RECFL@", under ansi and checks
  SYMBOL_ENTRY* NAMELIST_SETUP_LABEL = nullptr;
  std::int32_t NEXT_SYMBOL_INDEX = 0;              // of the object's defined symbols, after the last written

  // Storage.
  COMMON_BLOCK_RECORD* COMMON_BLOCK_LIST = nullptr;
  EQUIVALENCE_PAIR* EQUIVALENCE_FIRST = nullptr;
  EQUIVALENCE_PAIR* EQUIVALENCE_LAST = nullptr;
  std::int32_t BLANK_SAVE_SEEN = 0;
  // The names of the unit's SAVE statements: a name saved twice is an
  // error, one that the option save made static is not.
  std::vector<const SYMBOL_ENTRY*> SAVE_STATEMENT_NAMES;
  SYMBOL_ENTRY* HOIST_AREA_ENTRY = nullptr;        // the loop optimiser's slots of an optimised unit

  // Declarations.
  std::uint32_t IMPLICIT_LETTERS_SET = 0;          // bit = letter index 1 to 26
  std::uint32_t PARAMETER_LETTERS = 0;
  std::int32_t HIDDEN_VARIABLE_COUNT = 0;
  std::int32_t LAST_SYNTHESISED_ASSIGNMENT = 0;    // pool position of the newest, 0 when none
  std::array<std::int32_t, DESCRIPTOR_BUCKET_COUNT + 1> DESCRIPTOR_BUCKETS{};

  // Notes that other statements leave for the end of the unit.
  std::int32_t ENCODE_USED = 0;
  std::int32_t HOLLERITH_USED = 0;
  std::int32_t ARRAY_FORMAT_USED = 0;
  std::int32_t OZB_EDITING_USED = 0;

  // NAMELIST groups, and whether their descriptors are in the data image
  // and their relocated addresses recorded.
  NAMELIST_GROUP* NAMELIST_LIST = nullptr;
  std::int32_t NAMELIST_DESCRIPTORS_BUILT = 0;
  std::int32_t NAMELIST_ADDRESSES_RELOCATED = 0;

  std::array<SYMBOL_ENTRY*, RUNTIME_NAME_COUNT> RUNTIME_ENTRIES{};
  SYMBOL_ENTRY* SHORT_ZERO_LITERAL = nullptr;      // INTEGER*2 0 of an optimised unit
  // The loop optimiser's arrays SBI1@, SBI2@ and SBI4@ of an optimised
  // unit, by type class 1, 2 and any other.
  std::array<SYMBOL_ENTRY*, 3> HOIST_ARRAYS{};
  // The control statements: open blocks and DO loops, innermost first, the
  // records given back for reuse, and the variables of ASSIGN statements.
  BLOCK_RECORD* BLOCK_STACK = nullptr;
  BLOCK_RECORD* BLOCK_FREE_LIST = nullptr;
  DO_LOOP_RECORD* DO_STACK = nullptr;
  DO_LOOP_RECORD* DO_RECORD_FREE_LIST = nullptr;
  DO_TEMPORARY_NODE* DO_TEMPORARY_LIST = nullptr;
  ASSIGN_VARIABLE_NODE* ASSIGN_VARIABLE_LIST = nullptr;
};

struct StmtRegion : StmtBlock {
  IoStatement IO;
  std::array<Word, 2> IO_ROOT{};  // the operand that leads to an input/output call
};

}  // namespace korvo
