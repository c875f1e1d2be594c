// STOP and PAUSE: calls of the run-time routines STOP@ and PAUSE@ with one
// CHARACTER argument, the statement's text or number, or a blank. The
// statement's own tokens are rewritten into the bracketed argument.
#include "compiler/codegen/code_generator.h"
#include "compiler/driver/numeric_constants.h"
#include "compiler/expr/expression.h"
#include "compiler/stmt/control_support.h"
#include "compiler/stmt/statement_compilers.h"
#include "platform/console.h"

namespace korvo {
namespace {

constexpr std::int32_t INVALID_STOP_OR_PAUSE = 195;
constexpr std::int32_t STOP_CODE = 338;
constexpr std::int32_t LARGEST_STOP_NUMBER = 99999;

// STOP: the last letter of the keyword and what follows become ( ' ' ).
void blank_argument(std::int32_t keyword_end) {
  TokenScratch argument(keyword_end);
  argument.put({OPEN_BRACKET, QUOTE_TOKEN, ' ', QUOTE_TOKEN, CLOSE_BRACKET, END_TOKEN});
  DRIVER.TOKEN_COUNT = argument.position() - 2;
  DRIVER.TOKEN_CURSOR = keyword_end;
}

// STOP n: the digits are passed as text, ( 'n' ), over the last two
// letters of the keyword.
bool number_argument(std::int32_t digits) {
  SCAN_DIGITS();
  const auto value = static_cast<std::int64_t>(EXPR.CONSTANT_ACCUMULATOR.WORDS[0]);
  const bool valid = DRIVER.PENDING_MESSAGE == 0 && EXPR.CONSTANT_ACCUMULATOR.TYPE == I4TYPE &&
                     value <= LARGEST_STOP_NUMBER && AT_END_OF_STATEMENT();
  DRIVER.PENDING_MESSAGE = 0;
  if (!valid) return false;
  const std::int32_t end = DRIVER.TOKEN_CURSOR;
  for (std::int32_t t = digits; t < end; ++t) TOKEN_BUFFER[t] = TOKEN_CHARACTER(TOKEN_BUFFER[t]);
  TOKEN_BUFFER[digits - 2] = OPEN_BRACKET;
  TOKEN_BUFFER[digits - 1] = QUOTE_TOKEN;
  TokenScratch closing(end);
  closing.put({QUOTE_TOKEN, CLOSE_BRACKET, END_TOKEN});
  DRIVER.TOKEN_COUNT = closing.position() - 2;
  DRIVER.TOKEN_CURSOR = digits - 2;
  return true;
}

// STOP 'text': ( 'text' ), the bracket over the last letter of the keyword.
bool text_argument(std::int32_t quote) {
  std::int32_t closing = quote + 1;
  while (TOKEN_BUFFER[closing] != QUOTE_TOKEN) {
    if (TOKEN_BUFFER[closing] == END_TOKEN) return false;
    ++closing;
  }
  const std::int32_t end = closing + 1;
  if (TOKEN_BUFFER[end] != END_TOKEN) return false;
  TOKEN_BUFFER[quote - 1] = OPEN_BRACKET;
  TokenScratch bracket(end);
  bracket.put({CLOSE_BRACKET, END_TOKEN});
  DRIVER.TOKEN_COUNT = end;
  DRIVER.TOKEN_CURSOR = quote - 1;
  return true;
}

bool bracketed_argument() {
  const std::int32_t start = DRIVER.TOKEN_CURSOR;
  if (AT_END_OF_STATEMENT()) {
    blank_argument(start - 1);
    return true;
  }
  if (IS_DIGIT_TOKEN(TOKEN_HERE())) return number_argument(start);
  if (TOKEN_HERE() == QUOTE_TOKEN) return text_argument(start);
  return false;
}

}  // namespace

void COMPILE_STOP_PAUSE() {
  const bool stop = DRIVER.STATEMENT_CODE == STOP_CODE;
  if (DRIVER.SPECIAL_MODE) {
    // A SPECIAL subroutine has no run-time library to call.
    platform::COU("Special pause");
    DRIVER.TOKEN_CURSOR = DRIVER.TOKEN_COUNT + 1;
    return;
  }
  SYMBOL_ENTRY* routine = RUNTIME_SUBROUTINE(stop ? "STOP@" : "PAUSE@", NO_TYPE);
  SET_SYMBOL_USAGE(*routine, EXTERNAL_FUNCTION_USAGE);
  SET_SYMBOL_TYPE(*routine, NO_TYPE);
  if (stop && !DRIVER.LOGICAL_IF_LABEL) DRIVER.PREVIOUS_WAS_JUMP = 1;
  if (!bracketed_argument()) {
    REPORT_ERROR(INVALID_STOP_OR_PAUSE);
    return;
  }
  const std::int32_t saved_stkpt = DRIVER.STKPT;
  EXPR.CALL_MODE = 1;
  DRIVER.CURRENT_SYMBOL = routine;
  ZTREE();
  EXPR.CALL_MODE = 0;
  if (DRIVER.PENDING_MESSAGE == 0 && EXPR.EXPRESSION_ROOT) GENERATE_TREE_CODE();
  DRIVER.STKPT = saved_stkpt;
}

}  // namespace korvo
