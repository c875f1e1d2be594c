// Array elements, substrings and computed addresses. Their records emit
// little code of their own: each becomes an element entry (a symbol-table
// entry of kind 9) that the operand instructions address as memory:
//
//   0x29  the array with a constant byte offset;
//   0x49  the array with a constant offset and an index register scaled by
//         the element size (1, 2, 4, 8, or 16 through a doubled index);
//   0x69  based: the address held by another entry, plus an offset.
//
// Fields of an element entry: NAME the scale code (log2 of the element
// size), ADDRESS the constant offset, H4 the array (or the entry holding
// the address), CHLEN the operand whose value is the index, H5 the uses
// left.
#include <algorithm>
#include <string>

#include "compiler/codegen/conversions.h"
#include "compiler/codegen/element_addressing.h"
#include "compiler/codegen/instruction_numbers.h"
#include "compiler/codegen/operand_instructions.h"
#include "compiler/codegen/record_handlers.h"
#include "compiler/codegen/register_model.h"
#include "compiler/codegen/tree_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/expr/tree_records.h"
#include "compiler/stmt/stmt_state.h"

namespace korvo {
namespace {

constexpr std::int32_t ELEMENT_FORM_BITS = 0x60;

GeneratorState& gen() { return CODEGEN.GEN; }
std::int32_t kind_of(const SYMBOL_ENTRY* entry) { return entry ? entry->KIND & KIND_MASK : 0; }
bool null_operand(const Word* operand) { return operand[0] == 0 && operand[1] == 0; }

SYMBOL_ENTRY* new_element_entry(std::uint32_t type, std::int32_t form, SYMBOL_ENTRY* base, std::int32_t offset) {
  SYMBOL_ENTRY* element = NEW_VALUE_TEMPORARY(type);
  element->KIND = form;
  element->NAME = 0;
  element->H3 = type << TYPE_SHIFT | LOCAL_USAGE;
  element->H4 = WORD_OF(base);
  element->ADDRESS = static_cast<std::uint32_t>(offset);
  element->CHLEN = 0;
  element->H5 = USE_COUNT(gen().CURRENT_RECORD);
  return element;
}

// The length operand of a CHARACTER element or substring, evaluated and
// turned into a symbol that holds the length as 32 bits: an INTEGER*4
// literal, a length variable, or an INTEGER*4 temporary.
SYMBOL_ENTRY* element_length(Word* operand) {
  if (null_operand(operand)) return nullptr;
  SYMBOL_ENTRY* length = nullptr;
  if (OPERAND_KIND(operand[0]) == CONSTANT_OPERAND) {
    length = INTEGER_LITERAL(CONSTANT_OPERAND_VALUE(operand));
  } else {
    gen().OPERAND_JUMP_LABEL = nullptr;
    if (!EVALUATE_OPERAND_AT(operand)) return nullptr;
    SYMBOL_ENTRY* value = SYMBOL_OF(operand);
    const bool held = kind_of(value) == CHARACTER_LENGTH_KIND || kind_of(value) == LITERAL_KIND ||
                      (IS_VALUE_TEMPORARY(value) && SYMBOL_TYPE(*value) == I4TYPE);
    CODEGEN.TREE_OPERAND_CURSOR = operand;
    length = held ? value : STORE_IN_INTEGER_TEMPORARY();
  }
  SET_OPERAND(operand, DESCRIPTOR(I4TYPE, NAME_OPERAND), WORD_OF(length));
  return length;
}

std::int32_t scale_code(std::int32_t element_size) {
  std::int32_t code = 0;
  while (code < 4 && (element_size >> (code + 1)) != 0) ++code;
  return code;
}

void complete_element(SYMBOL_ENTRY* element, std::uint32_t type, SYMBOL_ENTRY* length) {
  GeneratorState& g = gen();
  if (g.RECORD_JUMP_LABEL) {
    CODEGEN.TREE_OPERAND_CURSOR = NEW_OPERAND(DESCRIPTOR(type, NAME_OPERAND), element);
    JUMP_ON_OPERAND_VALUE(type);
    return;
  }
  g.LENGTH_SYMBOL = length;
  DRIVER.CURRENT_SYMBOL = element;
}

// A register that holds `entry` (either holder word), or 0.
std::int32_t holding_register(const SYMBOL_ENTRY* entry) {
  RECALL_LOOP_REGISTER(entry);
  const RegisterModel& model = CODEGEN.REGISTER_MODEL;
  for (std::int32_t s = 0; s < FIRST_X87_SLOT; ++s)
    if (model.GRINF[static_cast<std::size_t>(s)] == entry || model.GRINF1[static_cast<std::size_t>(s)] == entry)
      return s + 1;
  return 0;
}

// The index register of an indexed element, widened to 32 bits.
std::int32_t index_register(SYMBOL_ENTRY& element) {
  const Word* index_operand = POINTER_OF<Word>(element.CHLEN);
  SYMBOL_ENTRY* index = SYMBOL_OF(index_operand);
  const std::uint32_t type = OPERAND_TYPE(index_operand[0]);
  bool widened = true;
  std::int32_t reg = FIND_VALUE_REGISTER(index, type, widened);
  if (reg > 0 && !IS_X87_REGISTER(reg)) {
    const std::int32_t wide = REGISTER_32(reg);
    if (!widened) {
      EMIT_OP_REG_REG(TYPE_BYTE_SIZE(type) == 1 ? op::MOVSXB : op::MOVSX, wide, reg);
      CODEGEN.REGISTER_MODEL.GRAUXINF[static_cast<std::size_t>(wide - 1)] = 1;
    }
    return wide;
  }
  reg = ALLOCATE_REGISTER();
  LOAD_SYMBOL_TO_REGISTER(*index, reg);
  return reg;
}

}  // namespace

// ---- Addressing ---------------------------------------------------------------------------

SYMBOL_ENTRY* ADDRESS_ELEMENT_ENTRY(SYMBOL_ENTRY& element, std::int32_t& displacement) {
  displacement += static_cast<std::int32_t>(element.ADDRESS);
  auto* base = POINTER_OF<SYMBOL_ENTRY>(element.H4);
  const std::int32_t form = element.KIND & ELEMENT_FORM_BITS;
  const auto result = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
  if (form == (INDEXED_ELEMENT & ELEMENT_FORM_BITS)) {
    LOCK_REGISTER(result);
    std::int32_t reg = index_register(element);
    auto scale = static_cast<std::int32_t>(element.NAME);
    if (scale == 4) {
      LOCK_REGISTER(reg);
      const std::int32_t doubled = ALLOCATE_REGISTER();
      UNLOCK_REGISTER(reg);
      EMIT.OPERANDS.INDEX = reg;
      EMIT.OPERANDS.SCALE = 1;
      EMIT_OP_REG_MEM(op::LEA, EMIT.REGISTER_INDIRECT_ENTRY, doubled);
      reg = doubled;
      scale = 3;
    }
    UNLOCK_REGISTER(result);
    EMIT.OPERANDS.INDEX = reg;
    EMIT.OPERANDS.SCALE = scale;
    return base;
  }
  if (form == (BASED_ELEMENT & ELEMENT_FORM_BITS)) {
    std::int32_t reg = holding_register(base);
    if (!reg) {
      LOCK_REGISTER(result);
      reg = ALLOCATE_REGISTER();
      OperandFields saved = EMIT.OPERANDS;
      EMIT.OPERANDS = OperandFields{};
      if (kind_of(base) == NAME_KIND && SYMBOL_USAGE(*base) == DUMMY_ARGUMENT_USAGE) {
        LOCK_REGISTER(reg);
        const std::int32_t pointer = LOAD_NAMED_POINTER(*base, ADDRESS_KIND);
        UNLOCK_REGISTER(reg);
        EMIT.OPERANDS.BASE = pointer;
        EMIT_OP_REG_MEM(op::MOV, EMIT.REGISTER_INDIRECT_ENTRY, reg);
      } else {
        EMIT_OP_REG_MEM(op::MOV, base, reg);
      }
      EMIT.OPERANDS = saved;
      UNLOCK_REGISTER(result);
      CODEGEN.REGISTER_MODEL.GRINF[static_cast<std::size_t>(reg - 1)] = base;
    }
    EMIT.OPERANDS.BASE = reg;
    return EMIT.REGISTER_INDIRECT_ENTRY;
  }
  return base;
}

std::int32_t LOAD_IMPORTED_COMMON_BASE(SYMBOL_ENTRY& member) {
  auto* block = POINTER_OF<COMMON_BLOCK_RECORD>(member.H5);
  SYMBOL_ENTRY* current = DRIVER.CURRENT_SYMBOL;
  const std::int32_t was_new = DRIVER.SYMBOL_WAS_NEW;
  LOOKUP_NUMBERED_ENTRY(WORD_OF(block), CODEGEN_ENTRY_KIND);
  SYMBOL_ENTRY* base = DRIVER.CURRENT_SYMBOL;
  std::string name = "__imp__";
  for (const char* c = SYMBOL_NAME_TEXT(*block->NAME); *c && *c != ' '; ++c) name += *c;
  LOOKUP_NAME_STRING(name);
  SYMBOL_ENTRY* pointer = DRIVER.CURRENT_SYMBOL;
  if (DRIVER.SYMBOL_WAS_NEW) pointer->H3 = EXTERNAL_USAGE | I4TYPE << TYPE_SHIFT;
  DRIVER.CURRENT_SYMBOL = current;
  DRIVER.SYMBOL_WAS_NEW = was_new;
  if (std::int32_t reg = holding_register(base)) return reg;
  OperandFields saved = EMIT.OPERANDS;
  EMIT.OPERANDS = OperandFields{};
  const std::int32_t reg = ALLOCATE_REGISTER();
  EMIT_OP_REG_MEM(op::MOV, pointer, reg);
  EMIT.OPERANDS = saved;
  CODEGEN.REGISTER_MODEL.GRINF[static_cast<std::size_t>(reg - 1)] = base;
  CODEGEN.REGISTER_MODEL.GRINF1[static_cast<std::size_t>(reg - 1)] = nullptr;
  return reg;
}

// ---- The records ------------------------------------------------------------------------

void HANDLE_ELEMENT_RECORD() {
  GeneratorState& g = gen();
  Word* record = g.CURRENT_RECORD;
  const std::uint32_t type = RECORD_TYPE(record);
  SYMBOL_ENTRY* length = element_length(CURRENT_OPERAND(4));
  if (g.STOPPED || g.ENDED) return;
  Word* offset = CURRENT_OPERAND(3);
  const std::int32_t constant = OPERAND_KIND(offset[0]) == CONSTANT_OPERAND ? CONSTANT_OPERAND_VALUE(offset) : 0;
  SYMBOL_ENTRY* array = SYMBOL_OF(CURRENT_OPERAND(1));
  Word* index = CURRENT_OPERAND(2);
  SYMBOL_ENTRY* element = new_element_entry(
      type, null_operand(index) ? CONSTANT_OFFSET_ELEMENT : INDEXED_ELEMENT, array, constant);
  if (!null_operand(index)) {
    // The scale is read before the evaluation puts the value in the operand.
    element->NAME = scale_code(static_cast<std::int32_t>(OPERATOR_WORD(RECORD_OF(index), 1)));
    g.OPERAND_JUMP_LABEL = nullptr;
    if (!EVALUATE_OPERAND_AT(index)) return;
    element->CHLEN = WORD_OF(index);
  }
  complete_element(element, type, length);
}

void HANDLE_OFFSET_RECORD() {
  GeneratorState& g = gen();
  Word* record = g.CURRENT_RECORD;
  if (!EVALUATE_FOR_VALUES({1})) return;
  SYMBOL_ENTRY* value = SYMBOL_OF(CURRENT_OPERAND(1));
  const std::int32_t kind = kind_of(value);
  if (kind != VALUE_TEMPORARY_KIND && kind != ELEMENT_ENTRY_KIND) {
    DRIVER.CURRENT_SYMBOL = value;
    return;
  }
  if (kind == ELEMENT_ENTRY_KIND || !g.PRE_EVALUATION_LIST) value->H5 = std::max<Word>(value->H5 - (USE_COUNT(record) - 1), 0);
  CODEGEN.TREE_OPERAND_CURSOR = CURRENT_OPERAND(1);
  FETCH_VALUE();
  const auto reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
  FREE_REGISTER(reg);
  CODEGEN.RESULT_REGISTER = reg;
  COMPLETE_RECORD_VALUE();
}

void HANDLE_SPECIAL_MULTIPLY() {
  GeneratorState& g = gen();
  if (!EVALUATE_FOR_VALUES({2, 1})) return;
  CODEGEN.TREE_OPERAND_CURSOR = CURRENT_OPERAND(1);
  g.EXTEND_TO_32 = 1;
  FETCH_VALUE();
  const std::int32_t reg = REGISTER_32(static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER));
  FREE_REGISTER(reg);
  Word* second = CURRENT_OPERAND(2);
  SYMBOL_ENTRY* factor = SYMBOL_OF(second);
  if (kind_of(factor) == LITERAL_KIND) {
    const std::int32_t value = LITERAL_INTEGER_VALUE(*factor);
    if (!MULTIPLY_BY_CONSTANT(reg, value)) {
      EMIT.OPERANDS.IMMEDIATE = value;
      EMIT_OP_REG_REG(op::IMUL, reg, IMMEDIATE_OPERAND);
    }
  } else {
    LOCK_REGISTER(reg);
    CODEGEN.TREE_OPERAND_CURSOR = second;
    g.EXTEND_TO_32 = 1;
    FETCH_VALUE();
    UNLOCK_REGISTER(reg);
    EMIT_OP_REG_REG(op::IMUL, reg, REGISTER_32(static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER)));
  }
  CODEGEN.RESULT_REGISTER = reg;
  COMPLETE_RECORD_VALUE();
}

namespace {

// The INTEGER*4 record under a CORE record's address operand, or null.
Word* integer_address_record(Word* operand, std::int32_t kind) {
  if (!IS_RECORD_OPERAND(operand[0]) || operand[1] == 0) return nullptr;
  Word* record = RECORD_OF(operand);
  return RECORD_KIND(record) == kind && RECORD_TYPE(record) == I4TYPE ? record : nullptr;
}

bool is_integer_name(const Word* operand) {
  return OPERAND_KIND(operand[0]) == NAME_OPERAND && OPERAND_TYPE(operand[0]) == I4TYPE;
}

// CORE4(V+C): the constant joins the element's offset and the address
// operand becomes V, so that no addition is emitted.
void fold_constant_addend(Word* address, std::int32_t& offset) {
  Word* sum = integer_address_record(address, PLUS_MINUS_RECORD);
  if (!sum || OPERAND_COUNT(sum) != 2 || OPERATOR_WORD(sum, 1) != PLUS_OP || OPERATOR_WORD(sum, 2) != PLUS_OP)
    return;
  Word* name = OPERAND(sum, 1);
  Word* constant = OPERAND(sum, 2);
  if (!is_integer_name(name) || !IS_CONSTANT(constant[0]) || OPERAND_TYPE(constant[0]) != I4TYPE) return;
  offset += CONSTANT_OPERAND_VALUE(constant);
  SET_OPERAND(address, name[0], name[1]);
}

}  // namespace

void HANDLE_CORE_RECORD() {
  GeneratorState& g = gen();
  Word* record = g.CURRENT_RECORD;
  const std::uint32_t type = RECORD_TYPE(record);
  std::int32_t offset = CURRENT_OPERAND_COUNT() >= 2 ? CONSTANT_OPERAND_VALUE(CURRENT_OPERAND(2)) : 0;
  if (!g.CONTAINS_CALL) {
    // CORE(LOC(X)) is X itself, read or written at the CORE record's type.
    if (Word* loc = integer_address_record(CURRENT_OPERAND(1), LOC_RECORD);
        loc && OPERAND_COUNT(loc) == 1 && OPERAND_KIND(OPERAND(loc, 1)[0]) == NAME_OPERAND) {
      SYMBOL_ENTRY* variable = SYMBOL_OF(OPERAND(loc, 1));
      complete_element(variable, type, type == CHTYPE ? INTEGER_LITERAL(1) : nullptr);
      return;
    }
    fold_constant_addend(CURRENT_OPERAND(1), offset);
  }
  if (!EVALUATE_FOR_VALUES({1})) return;
  SYMBOL_ENTRY* address = SYMBOL_OF(CURRENT_OPERAND(1));
  if (kind_of(address) == ELEMENT_ENTRY_KIND || IS_VALUE_TEMPORARY(address)) {
    CODEGEN.TREE_OPERAND_CURSOR = CURRENT_OPERAND(1);
    FETCH_VALUE();
    // The register becomes the element's base: a value temporary that
    // later uses of the address still need is stored first.
    const auto reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
    FREE_REGISTER(reg);
    CODEGEN.RESULT_REGISTER = reg;
    COMPLETE_RECORD_VALUE();
    address = DRIVER.CURRENT_SYMBOL;
    address->H3 = I4TYPE << TYPE_SHIFT | LOCAL_USAGE | COMPILER_MADE;
  }
  SYMBOL_ENTRY* element = new_element_entry(type, BASED_ELEMENT, address, offset);
  complete_element(element, type, type == CHTYPE ? INTEGER_LITERAL(1) : nullptr);
}

SYMBOL_ENTRY* STORE_IN_INTEGER_TEMPORARY() {
  gen().EXTEND_TO_32 = 1;
  FETCH_VALUE();
  const std::int32_t reg = REGISTER_32(static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER));
  SYMBOL_ENTRY* temporary = NEW_VALUE_TEMPORARY(I4TYPE);
  ASSIGN_TEMPORARY_SLOT(*temporary);
  EMIT_OP_MEM_REG(op::MOV, temporary, reg);
  return temporary;
}

}  // namespace korvo
