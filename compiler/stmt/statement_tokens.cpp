/*
 * Reports messages whose insert or number lies in shared compiler state, storing the insert before
 * REPORT_ERROR runs.
 */
#include "compiler/stmt/statement_tokens.h"

#include <string>

namespace korvo {

void REPORT_WITH_NUMBER(std::int32_t number, std::int32_t value) {
  EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(value);
  REPORT_ERROR(number);
}

void REPORT_WITH_CHARACTER(std::int32_t number) {
  SET_MESSAGE_NAME_TEXT(std::string(1, TOKEN_CHARACTER(CURRENT_TOKEN())));
  REPORT_ERROR(number);
}

bool REPORT_PENDING_MESSAGE() {
  const std::int32_t pending = DRIVER.PENDING_MESSAGE;
  if (pending > 0) {
    REPORT_ERROR(pending);
    // The negated number marks it as reported: 248 becomes -248, and a second call still answers
    // true.
    DRIVER.PENDING_MESSAGE = -pending;
  }
  return pending != 0;
}

}  // namespace korvo
