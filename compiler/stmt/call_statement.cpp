// CALL: what the called name is (settled in its symbol entry against its
// earlier uses), and the call expression that the code generator compiles.
#include "compiler/codegen/code_generator.h"
#include "compiler/codegen/operand_instructions.h"
#include "compiler/driver/symbol_listing.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/expr/expression.h"
#include "compiler/stmt/control_support.h"
#include "compiler/stmt/statement_compilers.h"

namespace korvo {
namespace {

constexpr std::int32_t CHARACTERS_AT_END = 25;
constexpr std::int32_t IN_TYPE_STATEMENT = 30;
constexpr std::int32_t ALREADY_IN_USE = 60;
constexpr std::int32_t INVALID_CALL = 122;
constexpr std::int32_t CALLED_RECURSIVELY = 298;
constexpr std::int32_t NOT_DECLARED_EXTERNAL = 367;

// CALL S is compiled as CALL S(): the brackets are written over the end.
bool argument_list() {
  if (AT_END_OF_STATEMENT()) {
    TokenScratch brackets(DRIVER.TOKEN_CURSOR);
    brackets.put({OPEN_BRACKET, CLOSE_BRACKET, END_TOKEN});
    DRIVER.TOKEN_COUNT += 2;
    return true;
  }
  return TOKEN_HERE() == OPEN_BRACKET;
}

// A message that ends the statement: the dispatch adds none about the
// tokens left behind the cursor.
void refuse(std::int32_t number) {
  REPORT_ERROR(number);
  DRIVER.PENDING_MESSAGE = -number;
}

void in_use(SYMBOL_ENTRY& name) {
  DRIVER.CURRENT_SYMBOL = &name;
  refuse(ALREADY_IN_USE);
}

// The name becomes a called routine (usage 12, or 8 for a dummy procedure)
// when its earlier uses allow it; false after message 60.
bool settle_called_routine(SYMBOL_ENTRY& routine, bool was_new) {
  std::uint32_t usage = EXTERNAL_FUNCTION_USAGE;
  std::uint32_t type = NO_TYPE;
  bool declared = true;
  const bool typed = (routine.H3 & H3_DECLARED) != 0;
  const bool used = (routine.H3A & H3A_USED) != 0;
  if (was_new) {
    declared = false;
  } else if (routine.H3A & H3A_ARRAY) {
    in_use(routine);
    return false;
  } else {
    switch (SYMBOL_USAGE(routine)) {
      case EXTERNAL_FUNCTION_USAGE:
        // A function that has a type: called as a subroutine too.
        if (SYMBOL_TYPE(routine) == NO_TYPE) break;
        if (used) routine.H3 |= H3_FUNCTION_CALLED;
        else REPORT_ABOUT(&routine, IN_TYPE_STATEMENT);
        break;
      case DUMMY_ARGUMENT_USAGE:
        if (used) {
          in_use(routine);
          return false;
        }
        usage = DUMMY_PROCEDURE_USAGE;
        declared = false;
        break;
      case EXTERNAL_USAGE:
        if (typed) REPORT_ABOUT(&routine, IN_TYPE_STATEMENT);
        break;
      case PROGRAM_UNIT_USAGE: REPORT_ABOUT(&routine, CALLED_RECURSIVELY); break;
      case DUMMY_PROCEDURE_USAGE: usage = DUMMY_PROCEDURE_USAGE; break;
      case LOCAL_USAGE:
        if (!typed) {
          in_use(routine);
          return false;
        }
        REPORT_ABOUT(&routine, IN_TYPE_STATEMENT);
        type = SYMBOL_TYPE(routine);
        break;
      default: in_use(routine); return false;
    }
  }
  if (OPTIONS.dclvar && !declared) REPORT_ABOUT(&routine, NOT_DECLARED_EXTERNAL);
  routine.H3 = (routine.H3 & ~(USAGE_MASK | TYPE_MASK)) | usage | type << TYPE_SHIFT;
  routine.H3A |= H3A_USED;
  return true;
}

// CALL F(...) of a function with a declared type: T = F(...) with a value
// temporary T, written over the end of the keyword; the result is dropped.
void function_called_as_subroutine(SYMBOL_ENTRY& function, std::int32_t name_start) {
  if (!argument_list()) {
    refuse(INVALID_CALL);
    return;
  }
  SYMBOL_ENTRY* result = NEW_VALUE_TEMPORARY(SYMBOL_TYPE(function));
  result->H3 &= ~COMPILER_MADE;
  TOKEN_BUFFER[name_start - 3] = RESOLVED_NAME_TOKEN;
  TOKEN_BUFFER[name_start - 2] = WORD_OF(result);
  TOKEN_BUFFER[name_start - 1] = EQUALS_TOKEN;
  DRIVER.CURRENT_SYMBOL = &function;
  DRIVER.TOKEN_CURSOR = name_start - 3;
  ZTREE();
  if (DRIVER.PENDING_MESSAGE == 0 && EXPR.EXPRESSION_ROOT) GENERATE_TREE_CODE();
}

void call_routine(SYMBOL_ENTRY& routine, bool was_new) {
  if (OPTIONS.prolog_info && (was_new || SYMBOL_USAGE(routine) == EXTERNAL_USAGE)) {
    if (const SYMBOL_ENTRY* unit = UNIT_NAME_ENTRY()) WRITE_USAGE_FACT("uses_routine", *unit, routine);
  }
  if (SYMBOL_USAGE(routine) == SPECIAL_EXTERNAL_USAGE) {
    // Called without arguments, and without the calling convention's code.
    if (!AT_END_OF_STATEMENT()) {
      refuse(CHARACTERS_AT_END);
      return;
    }
    RESET_REGISTER_MODEL();
    EMIT_CALL(&routine);
    return;
  }
  if (!settle_called_routine(routine, was_new)) return;
  if (!argument_list()) {
    refuse(INVALID_CALL);
    return;
  }
  EXPR.CALL_MODE = 1;
  DRIVER.CURRENT_SYMBOL = &routine;
  ZTREE();
  EXPR.CALL_MODE = 0;
  if (DRIVER.PENDING_MESSAGE == 0 && EXPR.EXPRESSION_ROOT) GENERATE_TREE_CODE();
}

}  // namespace

void COMPILE_CALL() {
  if (!NAME_HERE()) {
    refuse(INVALID_CALL);
    return;
  }
  const std::int32_t saved_stkpt = DRIVER.STKPT;
  const std::int32_t name_start = DRIVER.TOKEN_CURSOR;
  // The routine is checked against EXTERNAL statements below; a message
  // about it describes it as EXTERNAL.
  DRIVER.NO_DECLARATION_CHECK = 1;
  DRIVER.TYPE_INSERT_EXTERNAL = 1;
  LOOKUP_NAME();
  DRIVER.NO_DECLARATION_CHECK = 0;
  DRIVER.TYPE_INSERT_EXTERNAL = 0;
  SYMBOL_ENTRY& routine = *DRIVER.CURRENT_SYMBOL;
  if ((routine.H3 & H3_DECLARED) && SYMBOL_TYPE(routine) != NO_TYPE)
    function_called_as_subroutine(routine, name_start);
  else
    call_routine(routine, DRIVER.SYMBOL_WAS_NEW != 0);
  DRIVER.STKPT = saved_stkpt;
}

void MARK_FUNCTION_USE() { settle_called_routine(*DRIVER.CURRENT_SYMBOL, DRIVER.SYMBOL_WAS_NEW != 0); }

}  // namespace korvo
