// The statement compilers' region of the compiler state. StmtBlock holds
// what is saved after option reading and restored before every later source
// file; StmtRegion adds run-lived words and work storage.
#pragma once

#include <array>
#include <cstdint>

#include "compiler/driver/symbol_entry.h"
#include "compiler/emit/coff_records.h"
#include "compiler/stmt/control_records.h"

namespace korvo {

// A COMMON block of the unit; the storage map and message insert %6 read
// these fields.
struct COMMON_BLOCK_RECORD {
  COMMON_BLOCK_RECORD* NEXT;
  std::int32_t LENGTH;    // in bytes
  SYMBOL_ENTRY* NAME;     // its name entry
  std::int32_t FLAGS;     // bit 0: saved
  // The block's external symbol in the object and its provisional index,
  // which references to members are relocated against.
  COFF_SYMBOL* SYMBOL;
  std::int32_t SYMBOL_INDEX;
};

struct StmtBlock {
  std::int32_t BLOCK_DEPTH = 0;                    // open DO loops and blocks
  std::array<char, 32> CURRENT_UNIT_NAME{};        // blank-padded
  COMMON_BLOCK_RECORD* CURRENT_COMMON_BLOCK = nullptr;
  std::int32_t SPECIAL_UNIT = 0;  // a SPECIAL SUBROUTINE: its locals are static data

  // The control statements: open blocks and DO loops, innermost first, the
  // records given back for reuse, and the variables of ASSIGN statements.
  BLOCK_RECORD* BLOCK_STACK = nullptr;
  BLOCK_RECORD* BLOCK_FREE_LIST = nullptr;
  DO_LOOP_RECORD* DO_STACK = nullptr;
  DO_LOOP_RECORD* DO_RECORD_FREE_LIST = nullptr;
  DO_TEMPORARY_NODE* DO_TEMPORARY_LIST = nullptr;
  ASSIGN_VARIABLE_NODE* ASSIGN_VARIABLE_LIST = nullptr;
};

struct StmtRegion : StmtBlock {};

}  // namespace korvo
