// The ready-made ways of the statement compilers to use the parser, and the
// range checks of variables with a user range of values.
#include "compiler/codegen/code_generator.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/driver/tokens.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/neighbours.h"
#include "compiler/expr/symbol_marks.h"
#include "compiler/expr/tree_building.h"

namespace korvo {
namespace {

constexpr std::int32_t END_EXPECTED = 25;        // "Invalid character(s) at end of statement"
constexpr std::int32_t OUTSIDE_RANGE = 186;      // "The value assigned to %1is outside its user-specified range"

// COMPILE_EXPRESSION and COMPILE_EXPR_UNLESS_OPT both come here. The two marks are put back only
// after GENERATE_TREE_CODE, because the tree refers to constants by pool index and their words
// must stay reserved until the code exists.
void compile(bool code_wanted) {
  const std::int32_t saved_stkpt = DRIVER.STKPT;
  const std::int32_t saved_values = EXPR.INTEGER_VALUE_LOWER;
  ZTREE();
  if (DRIVER.PENDING_MESSAGE == 0) {
    // In ADJUSTABLE_BOUND_MODE the expression may stop before END_TOKEN, so tokens that follow it
    // are no error there.
    if (!EXPR.ADJUSTABLE_BOUND_MODE && TOKEN_BUFFER[DRIVER.TOKEN_CURSOR] != END_TOKEN) {
      REPORT_ERROR(END_EXPECTED);
      DRIVER.PENDING_MESSAGE = -END_EXPECTED;
    } else if (code_wanted && !DRIVER.STATEMENT_FUNCTION_DEFINED) {
      GENERATE_TREE_CODE();
    }
  }
  DRIVER.STKPT = saved_stkpt;
  EXPR.INTEGER_VALUE_LOWER = saved_values;
}

// A check record: the value (operator word 8) against a bound.
Word* check_record(std::uint32_t type, const Word* value, std::int32_t comparison, std::int32_t bound_index) {
  Word* record = MAKE_TREE_RECORD(type, CHECK_RECORD, 2);
  OPERATOR_WORD(record, 1) = MULTIPLY_OP;
  SET_OPERAND(OPERAND(record, 1), value[0], value[1]);
  OPERATOR_WORD(record, 2) = comparison;
  SET_OPERAND(OPERAND(record, 2), DESCRIPTOR(type, CONSTANT_OPERAND), bound_index);
  return record;
}

}  // namespace

void COMPILE_EXPRESSION() { compile(true); }

// In optimisation pass 1 the statement is still parsed and its errors are reported, but no code is
// generated.
void COMPILE_EXPR_UNLESS_OPT() { compile(CODEGEN.OPTIMISATION_PASS != 1); }

// A constant operand is checked at once and left unchanged. Any other operand is replaced by two
// nested check records, the inner testing value LE upper and the outer testing that result GE
// lower.
void RCHECK(SYMBOL_ENTRY& variable, Word* operand) {
  // LOOKUP_NUMBERED_ENTRY delivers the range entry through CURRENT_SYMBOL, so the caller's symbol
  // has to be put back.
  SYMBOL_ENTRY* saved_symbol = DRIVER.CURRENT_SYMBOL;
  LOOKUP_NUMBERED_ENTRY(WORD_OF(&variable), RANGE_ENTRY_KIND);
  // Both bounds are pool indexes of constants of the variable's type, not the bound values
  // themselves.
  const auto upper = static_cast<std::int32_t>(DRIVER.CURRENT_SYMBOL->H4);
  const auto lower = static_cast<std::int32_t>(DRIVER.CURRENT_SYMBOL->H5);
  DRIVER.CURRENT_SYMBOL = saved_symbol;
  const std::uint32_t type = SYMBOL_TYPE(variable);
  if (IS_CONSTANT(operand[0])) {
    const std::uint32_t value_type = OPERAND_TYPE(operand[0]);
    const std::int32_t value = POOL_INDEX_OF(operand);
    bool inside = false;
    // The comparison answers through the flags. With bounds 1 and 10, the value 12 is not less
    // than 1, but against 10 it sets neither LESS_FLAG nor EQUAL_FLAG, so it is outside. A NaN
    // fails the second test in the same way.
    if (FOLD_CONSTANT_OP(FOLD_COMPARE, value_type, type, value, lower) == 0 && !EXPR.LESS_FLAG)
      inside = FOLD_CONSTANT_OP(FOLD_COMPARE, value_type, type, value, upper) == 0 &&
               (EXPR.LESS_FLAG || EXPR.EQUAL_FLAG);
    // A failed fold also leaves inside false, but it has already set PENDING_MESSAGE, which
    // prevents a second report.
    if (!inside && DRIVER.PENDING_MESSAGE == 0) {
      DRIVER.CURRENT_SYMBOL = &variable;
      REPORT_ERROR(OUTSIDE_RANGE);
    }
    return;
  }
  Word* inner = check_record(type, operand, LE_OP, upper);
  const Word checked[2] = {DESCRIPTOR(type, DOWN_OPERAND), WORD_OF(inner)};
  Word* outer = check_record(type, checked, GE_OP, lower);
  SET_OPERAND(operand, DESCRIPTOR(type, DOWN_OPERAND), WORD_OF(outer));
  if (OPTIONS.aw) PRINT_PARTIAL_TREE(outer, "Leaving RCHECK");
}

}  // namespace korvo
