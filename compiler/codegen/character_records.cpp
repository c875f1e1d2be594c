// CHARACTER records: concatenation through the run time, and in line
// ICHAR, CHAR, TRUNC@, INDEX with a one-character pattern and LENG. A
// CHARACTER value is an address plus a length symbol (an INTEGER literal,
// a length variable, or an INTEGER temporary).
#include <algorithm>
#include <vector>

#include "compiler/codegen/conversions.h"
#include "compiler/codegen/instruction_numbers.h"
#include "compiler/codegen/operand_instructions.h"
#include "compiler/codegen/record_handlers.h"
#include "compiler/codegen/register_model.h"
#include "compiler/codegen/tree_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/expr/tree_records.h"

namespace korvo {
namespace {

constexpr Word COMPUTED_LENGTH_MARK = static_cast<Word>(0x80000000u);
constexpr Word RESULT_LENGTH_BITS = 0x7FFF;
constexpr std::int32_t BASED_CHARACTER_ELEMENT = 0x69;

GeneratorState& gen() { return CODEGEN.GEN; }

void push_register(std::int32_t reg) { EMIT_OP_REG(op::PUSH, reg); }

// The current length symbol's value into a 32-bit register (ECX when
// `wanted`), which is answered.
std::int32_t fetch_length(std::int32_t wanted) {
  gen().WANTED_REGISTER = wanted;
  FETCH_INTEGER_SYMBOL();
  return REGISTER_32(static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER));
}

// The value of an integer result in ECX, taken at the record type's size.
void complete_in_ecx() {
  CODEGEN.RESULT_REGISTER = REGISTER_IN_TYPE(ECX, RECORD_TYPE(gen().CURRENT_RECORD));
  COMPLETE_RECORD_VALUE();
}

// The length of a CHARACTER value known only at run time: the length
// symbol of one of its operands is not a literal.
bool computed_length(SYMBOL_ENTRY* length) { return CONSTANT_LENGTH_OF(length) == 0; }

// A CHARACTER temporary of a run-time length on the stack, below the
// statement's stack mark; answers an operand that names it.
Word* stack_temporary(SYMBOL_ENTRY* length) {
  GeneratorState& g = gen();
  if (!g.STACK_MARK) {
    g.STACK_MARK = NEW_VALUE_TEMPORARY(I4TYPE);
    ASSIGN_TEMPORARY_SLOT(*g.STACK_MARK);
    EMIT_OP_MEM_REG(op::MOV, g.STACK_MARK, ESP);
  }
  const std::int32_t reg = ALLOCATE_REGISTER();
  // Sizing the temporary reads the length once more than the tree counts:
  // that read must not use up the value that the operands still need.
  if (IS_VALUE_TEMPORARY(length)) ++length->H5;
  MAKE_NAME_OPERAND(length);
  LOAD_REGISTER_WIDENED(reg);
  CODEGEN.REGISTER_MODEL.GRINF[static_cast<std::size_t>(reg - 1)] = nullptr;
  EMIT_REGISTER_IMMEDIATE(op::ADD, reg, 3);
  EMIT_REGISTER_IMMEDIATE(op::AND, reg, -4);
  EMIT_OP_REG_REG(op::SUB, ESP, reg);
  EMIT_OP_REG_REG(op::MOV, reg, ESP);
  SYMBOL_ENTRY* address = NEW_VALUE_TEMPORARY(I4TYPE);
  ASSIGN_TEMPORARY_SLOT(*address);
  EMIT_OP_MEM_REG(op::MOV, address, reg);
  SYMBOL_ENTRY* place = NEW_VALUE_TEMPORARY(CHTYPE);
  place->KIND = BASED_CHARACTER_ELEMENT;
  place->NAME = 0;
  place->H3 = CHTYPE << TYPE_SHIFT | LOCAL_USAGE;
  place->H4 = WORD_OF(address);
  place->ADDRESS = 0;
  place->CHLEN = 0;
  place->H5 = USE_COUNT(g.CURRENT_RECORD);
  g.RESULT_OPERAND = NEW_OPERAND(DESCRIPTOR(CHTYPE, NAME_OPERAND), place);
  return g.RESULT_OPERAND;
}

}  // namespace

void RESTORE_STATEMENT_STACK() {
  GeneratorState& g = gen();
  if (!g.STACK_MARK) return;
  EMIT_OP_REG_MEM(op::MOV, g.STACK_MARK, ESP);
  g.STACK_MARK = nullptr;
}

void HANDLE_CONCATENATION() {
  GeneratorState& g = gen();
  Word* record = g.CURRENT_RECORD;
  const std::int32_t n = CURRENT_OPERAND_COUNT();
  const std::int32_t strings = n - 1;
  Word* length_operand = CURRENT_OPERAND(n);
  const auto result_length = static_cast<std::int32_t>(OPERATOR_WORD(record, 1) & RESULT_LENGTH_BITS);

  // The operands first, so that the result place is chosen once their
  // lengths are known: an operand of length (*) makes the result's length
  // a run-time value, and the temporary must then hold the longest result.
  std::vector<SYMBOL_ENTRY*> lengths;
  for (std::int32_t i = 1; i <= strings; ++i) {
    g.OPERAND_JUMP_LABEL = nullptr;
    if (!EVALUATE_RECORD_OPERAND(i)) return;
    lengths.push_back(g.LENGTH_SYMBOL);
  }
  SYMBOL_ENTRY* length = nullptr;
  if (OPERAND_KIND(length_operand[0]) == CONSTANT_OPERAND) {
    length = INTEGER_LITERAL(CONSTANT_OPERAND_VALUE(length_operand));
  } else {
    g.OPERAND_JUMP_LABEL = nullptr;
    if (!EVALUATE_OPERAND_AT(length_operand)) return;
    length = SYMBOL_OF(length_operand);
  }
  const bool run_time_length = std::any_of(lengths.begin(), lengths.end(), computed_length);

  CHOOSE_RESULT_OPERAND(CHTYPE, result_length);
  Word* result = g.RESULT_OPERAND;
  SYMBOL_ENTRY* place = SYMBOL_OF(result);
  SYMBOL_ENTRY* place_length = length;
  if (g.STORED_DIRECTLY) {
    OPERATOR_WORD(record, 1) &= RESULT_LENGTH_BITS;
    // The target's own length: the routine fills it, cut or padded.
    DRIVER.CURRENT_SYMBOL = place;
    place_length = LENGTH_LITERAL_SYMBOL(static_cast<std::int32_t>(place->CHLEN));
    if (OPERAND_KIND(result[0]) != NAME_OPERAND) place_length = length;
  } else if (run_time_length) {
    // The result's length is only known at run time: its temporary is
    // made on the stack at that length.
    result = stack_temporary(length);
  }
  PUSH_ADDRESS_OF(result);
  if (OPERATOR_WORD(record, 1) & COMPUTED_LENGTH_MARK) STORE_TEMPORARY_COPY(*place_length);
  PUSH_OPERAND(*place_length);
  for (std::int32_t i = 1; i <= strings; ++i) {
    PUSH_ADDRESS_OF(CURRENT_OPERAND(i));
    g.LENGTH_SYMBOL = lengths[static_cast<std::size_t>(i - 1)];
    push_register(fetch_length(-1));
  }
  FREE_ALL_REGISTERS();
  EMIT_REGISTER_IMMEDIATE(op::MOV, EAX, strings);
  EMIT.LISTING_COMMENT = "This routine readjusts the stack itself|";
  EMIT_CALL(RUNTIME_ROUTINE(OPTIONS.special_concat ? "NCK_CONCAT@" : "CONCAT@", EXTERNAL_FUNCTION_USAGE));
  SET_OPERAND(length_operand, DESCRIPTOR(I4TYPE, NAME_OPERAND), WORD_OF(place_length));
  g.LENGTH_SYMBOL = place_length;
  COMPLETE_IN_RESULT_OPERAND();
}

void HANDLE_ICHAR() {
  if (!EVALUATE_FOR_VALUES({1})) return;
  ALLOCATE_RESULT_REGISTER(I4TYPE);
  const auto reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
  AT_OPERAND(CURRENT_OPERAND(1), op::MOVZXB);
  CODEGEN.FORCE_MEMORY_OPERAND = 1;
  EMIT_REG_FROM_OPERAND();
  CODEGEN.RESULT_REGISTER = REGISTER_IN_TYPE(reg, RECORD_TYPE(gen().CURRENT_RECORD));
  COMPLETE_RECORD_VALUE();
}

void HANDLE_CHAR() {
  GeneratorState& g = gen();
  Word* record = g.CURRENT_RECORD;
  Word* operand = CURRENT_OPERAND(1);
  if (!EVALUATE_FOR_VALUES({1})) return;
  const std::uint32_t type = OPERAND_TYPE(operand[0]);
  const std::int32_t reg = ALLOCATE_BYTE_REGISTER();
  g.WANTED_REGISTER = reg;
  CODEGEN.TREE_OPERAND_CURSOR = operand;
  FETCH_VALUE();
  const std::int32_t value = REGISTER_32(static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER));
  (void)type;
  if (g.SOURCE_RECORD == record) g.SOURCE_RECORD = nullptr;
  CHOOSE_RESULT_OPERAND(CHTYPE, 1);
  CODEGEN.RESULT_REGISTER = value + 16;
  AT_OPERAND(g.RESULT_OPERAND, op::MOVB);
  CODEGEN.FORCE_MEMORY_OPERAND = 1;
  CODEGEN.CHECK_OPERAND_ADDRESS = g.CHECKING;
  EMIT_OPERAND_FROM_REG();
  SYMBOL_ENTRY* one = INTEGER_LITERAL(1);
  OPERATOR_WORD(record, 1) = WORD_OF(one);
  g.LENGTH_SYMBOL = one;
  COMPLETE_IN_RESULT_OPERAND();
}

void HANDLE_TRUNC() {
  GeneratorState& g = gen();
  Word* source = CURRENT_OPERAND(1);
  Word* limit = CURRENT_OPERAND(2);
  if (!EVALUATE_FOR_VALUES({1})) return;
  SYMBOL_ENTRY* source_length = g.LENGTH_SYMBOL;
  const std::int32_t length = CONSTANT_OPERAND_VALUE(limit);
  SYMBOL_ENTRY* temporary = NEW_VALUE_TEMPORARY(CHTYPE);
  temporary->CHLEN = length;
  SET_OPERAND(limit, DESCRIPTOR(CHTYPE, NAME_OPERAND), WORD_OF(temporary));
  OPERATOR_WORD(g.CURRENT_RECORD, 2) = length;
  OPERATOR_WORD(g.CURRENT_RECORD, 1) = CONSTANT_LENGTH_OF(source_length);
  SYMBOL_ENTRY* target_length = INTEGER_LITERAL(length);
  MOVE_CHARACTER(limit, source, target_length, source_length, 0);
  g.LENGTH_SYMBOL = target_length;
  DRIVER.CURRENT_SYMBOL = temporary;
}

void HANDLE_CHARACTER_INDEX() {
  Word* string = CURRENT_OPERAND(1);
  Word* pattern = CURRENT_OPERAND(2);
  if (!EVALUATE_FOR_VALUES({2, 1})) return;
  fetch_length(ECX);
  LOCK_REGISTER(ECX);
  LOAD_ADDRESS_INTO(EDI, string);
  FREE_REGISTER(EAX);
  CODEGEN.RESULT_REGISTER = AL;
  AT_OPERAND(pattern, op::MOVB);
  CODEGEN.FORCE_MEMORY_OPERAND = 1;
  EMIT_REG_FROM_OPERAND();
  CODEGEN.REGISTER_MODEL.GRINF[0] = nullptr;
  // A string of length 0 gives 0 whichever way the JNE goes: ECX and EDI
  // are both 0 then.
  push_register(ECX);
  EMIT_OP(op::REPNE);
  EMIT_OP(op::SCASB);
  UNLOCK_REGISTER(ECX);
  UNLOCK_REGISTER(EDI);
  EMIT_OP_REG(op::POP, EDI);
  JUMP_AHEAD(op::JNE, 6);  // over NEG ECX and ADD ECX,EDI
  EMIT_OP_REG(op::NEG, ECX);
  EMIT_OP_REG_REG(op::ADD, ECX, EDI);
  CODEGEN.REGISTER_MODEL.GRINF[static_cast<std::size_t>(ECX - 1)] = nullptr;
  CODEGEN.REGISTER_MODEL.GRINF[static_cast<std::size_t>(EDI - 1)] = nullptr;
  complete_in_ecx();
}

void HANDLE_LENG() {
  GeneratorState& g = gen();
  Word* string = CURRENT_OPERAND(1);
  if (!EVALUATE_FOR_VALUES({1})) return;
  SYMBOL_ENTRY* length = g.LENGTH_SYMBOL;
  fetch_length(ECX);
  LOCK_REGISTER(ECX);
  const std::int32_t known = CONSTANT_LENGTH_OF(length);
  LOAD_ADDRESS_INTO(EDI, string, known > 0 ? known - 1 : -1);
  if (known <= 0) EMIT_OP_REG_REG(op::ADD, EDI, ECX);
  UNLOCK_REGISTER(ECX);
  UNLOCK_REGISTER(EDI);
  FREE_REGISTER(EAX);
  EMIT_REGISTER_IMMEDIATE(op::MOVB, AL, ' ');
  // A string of length 0 has no non-blank character: the flags are set so
  // that the answer is 0 when the scan does not run.
  EMIT_OP_REG_REG(op::CMP, ECX, ECX);
  EMIT_OP(op::STD);
  EMIT_OP(op::REP);
  EMIT_OP(op::SCASB);
  EMIT_OP(op::CLD);
  JUMP_AHEAD(op::JE, 3);  // over INC ECX
  EMIT_OP_REG(op::INC, ECX);
  CODEGEN.REGISTER_MODEL.GRINF[static_cast<std::size_t>(ECX - 1)] = nullptr;
  CODEGEN.REGISTER_MODEL.GRINF[static_cast<std::size_t>(EDI - 1)] = nullptr;
  complete_in_ecx();
}

}  // namespace korvo
