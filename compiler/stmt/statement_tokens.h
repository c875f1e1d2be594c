// Reading the statement in the token buffer: the statement compilers' small
// shared helpers for the token at the cursor, and for reporting a message
// about a given entry.
#pragma once

#include <cstdint>
#include <string_view>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/tokens.h"

namespace korvo {

// The token words of the punctuation that the statement compilers read.
inline constexpr Word LEFT_BRACKET = '(';
inline constexpr Word RIGHT_BRACKET = ')';
inline constexpr Word COMMA = ',';
inline constexpr Word EQUALS = '=';
inline constexpr Word COLON = ':';
inline constexpr Word LEFT_SQUARE = '[';
inline constexpr Word RIGHT_SQUARE = ']';
inline constexpr Word SLASH = ARITHMETIC_CLASS + '/';
inline constexpr Word ASTERISK = ARITHMETIC_CLASS + '*';
inline constexpr Word PLUS = ARITHMETIC_CLASS + '+';
inline constexpr Word MINUS = ARITHMETIC_CLASS + '-';
// Ends a synthesised statement; the word after it is the pool position of
// the next statement of the chain, 0 at the end.
inline constexpr Word CHAIN_END_TOKEN = 0x807F;

inline Word CURRENT_TOKEN() { return TOKEN_BUFFER[DRIVER.TOKEN_CURSOR]; }
inline Word TOKEN_AFTER(std::int32_t n) { return TOKEN_BUFFER[DRIVER.TOKEN_CURSOR + n]; }
inline bool AT_STATEMENT_END() { return CURRENT_TOKEN() == END_TOKEN; }
// Moves past the token at the cursor when it is `token`.
inline bool ACCEPT_TOKEN(Word token) {
  if (CURRENT_TOKEN() != token) return false;
  ++DRIVER.TOKEN_CURSOR;
  return true;
}
inline bool AT_NAME() { return IS_LETTER_TOKEN(CURRENT_TOKEN()) || CURRENT_TOKEN() == RESOLVED_NAME_TOKEN; }

// The message about `entry` (insert %1).
inline void REPORT_FOR(SYMBOL_ENTRY* entry, std::int32_t number) {
  DRIVER.CURRENT_SYMBOL = entry;
  REPORT_ERROR(number);
}
// The message with the number `value` as insert %7.
void REPORT_WITH_NUMBER(std::int32_t number, std::int32_t value);
// The message with the character of the token at the cursor as insert %3.
void REPORT_WITH_CHARACTER(std::int32_t number);
// A pending message is reported (a positive one) and left as reported;
// answers whether there was one.
bool REPORT_PENDING_MESSAGE();

// The entry of a name given as a text, made hidden when new, with the
// usage and type word it must have then.
SYMBOL_ENTRY* DECLARE_NAME_STRING(std::string_view text, std::uint32_t h3);

}  // namespace korvo
