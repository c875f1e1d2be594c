/*
 * Passes its results through shared compiler state. A symbol lookup answers in DRIVER, the index
 * after a new COFF symbol goes to STMT, and the switch of the peephole queue sits in EMIT. The
 * functions therefore depend on call order: a lookup's answer has to be read before the next
 * lookup.
 */
#include "compiler/stmt/unit_support.h"

#include <array>
#include <cstring>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/debug_symbols.h"
#include "compiler/emit/external_symbols.h"
#include "compiler/emit/peephole_queue.h"
#include "compiler/stmt/statement_compilers.h"
#include "compiler/stmt/symbol_flags.h"

namespace korvo {
namespace {

constexpr std::int32_t PROCEDURE_CHECK_CODE = 14;
constexpr std::int32_t ALTERNATE_RETURN_CHECK_CODE = 15;
constexpr std::uint32_t ALTERNATE_RETURN_TYPE = 15;
// By type code: none, INTEGER*1, *2, *4, REAL, DOUBLE PRECISION, COMPLEX,
// COMPLEX*16, LOGICAL*1, *2, *4, CHARACTER.
constexpr std::array<std::int32_t, 12> CHECKER_TYPE_CODES = {0, 10, 1, 2, 3, 4, 5, 6, 11, 7, 8, 9};

unsigned char* auxiliary_bytes(COFF_SYMBOL& auxiliary) { return reinterpret_cast<unsigned char*>(&auxiliary); }

}  // namespace

SYMBOL_ENTRY& LENGTH_ENTRY(SYMBOL_ENTRY& entry) {
  LOOKUP_NUMBERED_ENTRY(WORD_OF(&entry), CHARACTER_LENGTH_KIND);
  SYMBOL_ENTRY& length = *DRIVER.CURRENT_SYMBOL;
  // An entry that already existed keeps its flags and length, so repeated calls for one symbol are
  // harmless.
  if (DRIVER.SYMBOL_WAS_NEW) {
    length.H3 = LOCAL_USAGE | I4TYPE << TYPE_SHIFT;
    length.CHLEN = TYPE_BYTE_SIZE(I4TYPE);
  }
  return length;
}

std::int32_t ARGUMENT_CHECK_CODE(const SYMBOL_ENTRY& entry) {
  const std::uint32_t type = SYMBOL_TYPE(entry);
  // Tested before the usage, so an alternate return gets 15 even if its usage marks a procedure.
  if (type == ALTERNATE_RETURN_TYPE) return ALTERNATE_RETURN_CHECK_CODE;
  const std::uint32_t usage = SYMBOL_USAGE(entry);
  if (usage == EXTERNAL_USAGE || usage == DUMMY_PROCEDURE_USAGE) return PROCEDURE_CHECK_CODE;
  // INTEGER*4 is type 3 and gives 2; a type of 12 or more lies past the table and gives 15.
  return type < CHECKER_TYPE_CODES.size() ? CHECKER_TYPE_CODES[type] : ALTERNATE_RETURN_CHECK_CODE;
}

void PUT_AUXILIARY_WORD(COFF_SYMBOL& auxiliary, std::int32_t offset, std::int32_t value) {
  // Copied bytewise because the offset need not be aligned; the caller keeps offset + 4 within the
  // record.
  std::memcpy(auxiliary_bytes(auxiliary) + offset, &value, sizeof value);
}

void PUT_AUXILIARY_HALF(COFF_SYMBOL& auxiliary, std::int32_t offset, std::int32_t value) {
  // Keeps the low 16 bits only: 65537 is stored as 1.
  const auto half = static_cast<std::uint16_t>(value);
  std::memcpy(auxiliary_bytes(auxiliary) + offset, &half, sizeof half);
}

COFF_SYMBOL* ADD_UNIT_SYMBOL(std::string_view text, std::int32_t auxiliary_count, bool underscore) {
  COFF_SYMBOL* symbol = nullptr;
  std::int32_t index = 0;
  ADD_COFF_SYMBOL(text, auxiliary_count, symbol, index, underscore);
  // Auxiliary entries take up indexes too: a symbol at 10 with 2 of them makes the next index 13.
  STMT.NEXT_SYMBOL_INDEX = index + 1 + auxiliary_count;
  return symbol;
}

void FLUSH_PEEPHOLE_QUEUE() {
  if (EMIT.PEEPHOLE_QUEUE_ON) PEEPHOLE_OPTIMISER(0, 1);
  EMIT.PEEPHOLE_QUEUE_ON = 0;
}

void START_UNIT_STATEMENTS() {
  static_cast<StmtBlock&>(STMT) = StmtBlock{};
  EXPR.INTEGER_VALUE_TABLE[INTEGER_VALUE_TABLE_SIZE] = 1;
}

}  // namespace korvo
