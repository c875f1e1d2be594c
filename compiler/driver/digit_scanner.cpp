/*
 * Turns the run of digit tokens at the cursor into an integer constant, leaving value and error
 * state in shared fields instead of returning them.
 */
#include "compiler/driver/digit_scanner.h"

#include <algorithm>
#include <cstdint>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/tokens.h"

namespace korvo {

void SCAN_DIGITS() {
  constexpr std::uint64_t LARGEST_INTEGER = 0x7FFFFFFF;
  constexpr std::int32_t INTEGER_TOO_BIG = 299;
  DRIVER.PENDING_MESSAGE = 0;
  DRIVER.CONSTANT_IS_SHORT = DRIVER.DEFAULT_INTEGER_SIZE == 2 ? 1 : 0;
  DRIVER.CONSTANT_IS_BYTE = 0;
  std::uint64_t value = 0;
  // Clamping at 2147483648 keeps the product within 64 bits while the loop still passes over all
  // the digits; 99999999999 ends at that value and sets the message.
  for (; IS_DIGIT_TOKEN(TOKEN_BUFFER[DRIVER.TOKEN_CURSOR]); ++DRIVER.TOKEN_CURSOR)
    value = std::min(
        value * 10 + static_cast<std::uint64_t>(TOKEN_CHARACTER(TOKEN_BUFFER[DRIVER.TOKEN_CURSOR]) - '0'),
        LARGEST_INTEGER + 1);
  if (value > LARGEST_INTEGER) DRIVER.PENDING_MESSAGE = INTEGER_TOO_BIG;
  EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(value);
  EXPR.CONSTANT_ACCUMULATOR.TYPE = I4TYPE;
}

}  // namespace korvo
