/*
 * Emits run-time tests that share their failure paths: a failed test calls a stub, and tests with
 * the same error code call the same one. Each new code is listed with a forward label when a test
 * first needs it. The stubs are written later from those two parallel lists, which are then
 * emptied.
 */
#include "compiler/codegen/check_sequences.h"

#include <algorithm>

#include "compiler/codegen/instruction_numbers.h"
#include "compiler/codegen/operand_instructions.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/instruction_encoder.h"

namespace korvo {
namespace {

// The jump skips the 5-byte CALL that follows its own 2 bytes.
constexpr std::int32_t OVER_THE_CALL = 7;
constexpr std::uint32_t ARRAY_FLAG = 0x20;  // H3A

// The first test with code 2 appends the code and a new label at the same index; a second finds
// the code and gets that label back.
SYMBOL_ENTRY* stub_label(std::int32_t code) {
  auto& codes = CODEGEN.FAILURE_CODES;
  auto found = std::find(codes.begin(), codes.end(), code);
  if (found != codes.end()) return CODEGEN.FAILURE_LABELS[static_cast<std::size_t>(found - codes.begin())];
  SYMBOL_ENTRY* current = DRIVER.CURRENT_SYMBOL;
  NEW_FORWARD_LABEL();
  SYMBOL_ENTRY* label = DRIVER.CURRENT_SYMBOL;
  // NEW_FORWARD_LABEL answers through CURRENT_SYMBOL, so the caller's symbol has to be put back.
  DRIVER.CURRENT_SYMBOL = current;
  codes.push_back(code);
  CODEGEN.FAILURE_LABELS.push_back(label);
  return label;
}

}  // namespace

void EMIT_CHECK_FAILURE_CALL(std::int32_t jump, std::int32_t code) {
  EMIT.OPERANDS.DISPLACEMENT = OVER_THE_CALL;
  EMIT_JUMP_TO_LABEL(jump, EMIT.HERE_SYMBOL);
  EMIT_JUMP_TO_LABEL(op::CALL, stub_label(code));
}

void EMIT_FAILURE_STUBS() {
  SYMBOL_ENTRY* fail = RUNTIME_ROUTINE("FAIL1@", EXTERNAL_FUNCTION_USAGE);
  SYMBOL_ENTRY* current = DRIVER.CURRENT_SYMBOL;
  for (std::size_t i = 0; i < CODEGEN.FAILURE_CODES.size(); ++i) {
    DRIVER.CURRENT_SYMBOL = CODEGEN.FAILURE_LABELS[i];
    PLACE_OLD_LABEL();
    EMIT_OP_MEM(op::PUSH, INTEGER_LITERAL(CODEGEN.FAILURE_CODES[i]));
    EMIT_CALL(fail);
  }
  DRIVER.CURRENT_SYMBOL = current;
  // Otherwise later tests would find labels that are already placed.
  CODEGEN.FAILURE_CODES.clear();
  CODEGEN.FAILURE_LABELS.clear();
}

void CHECK_ARGUMENT_ADDRESS(SYMBOL_ENTRY& variable) {
  // Anything but a dummy argument without the array flag gets no probe.
  if ((variable.KIND & KIND_MASK) != NAME_KIND || SYMBOL_USAGE(variable) != DUMMY_ARGUMENT_USAGE ||
      (variable.H3A & ARRAY_FLAG))
    return;
  SYMBOL_ENTRY* current = DRIVER.CURRENT_SYMBOL;
  std::int32_t reg = LOAD_NAMED_POINTER(variable, ADDRESS_KIND);
  EMIT.LISTING_COMMENT = "DS: to clue in diagostic system|";
  EMIT_DB(0x3E);
  EMIT.OPERANDS.IMMEDIATE = 0;
  EMIT.OPERANDS.BASE = reg;
  EMIT.LISTING_COMMENT = "This gives #GP if constant argument|";
  // TEST with immediate 0 reads one byte and stores nothing; only the flags change.
  EMIT_OP_MEM_REG(op::TESTB, EMIT.REGISTER_INDIRECT_ENTRY, IMMEDIATE_OPERAND);
  DRIVER.CURRENT_SYMBOL = current;
}

}  // namespace korvo
