// What the compilers of the control statements, DO loops and CALL share:
// statements written behind the current one in the token buffer, label
// helpers, the code of a parsed condition, the 32-bit immediates that are
// relocated after they are emitted, and the closing of the labels of a
// block or DO loop.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/driver/tokens.h"
#include "compiler/driver/word.h"
#include "compiler/expr/symbol_marks.h"

namespace korvo {

// Message 10, fatal: the token buffer has no room for a written statement.
inline constexpr std::int32_t TOKEN_BUFFER_FULL = 10;

// H3 of a function with a type that is also called as a subroutine.
inline constexpr std::uint32_t H3_FUNCTION_CALLED = 0x40;

// The tokens that the control statements read and write.
inline constexpr Word OPEN_BRACKET = '(';
inline constexpr Word CLOSE_BRACKET = ')';
inline constexpr Word COMMA_TOKEN = ',';
inline constexpr Word EQUALS_TOKEN = '=';
inline constexpr Word COLON_TOKEN = ':';
inline constexpr Word PLUS_SIGN = ARITHMETIC_CLASS + '+';
inline constexpr Word MINUS_SIGN = ARITHMETIC_CLASS + '-';
// Ends a statement of a chain that one parse reads; the position of the
// next statement follows it (0 after the last).
inline constexpr Word CHAIN_TOKEN = 0x807F;

inline Word TOKEN_HERE() { return TOKEN_BUFFER[DRIVER.TOKEN_CURSOR]; }
inline bool AT_END_OF_STATEMENT() { return TOKEN_HERE() == END_TOKEN; }
inline bool NAME_HERE() { return IS_LETTER_TOKEN(TOKEN_HERE()) || TOKEN_HERE() == RESOLVED_NAME_TOKEN; }
// Moves past the token at the cursor when it is `token`.
inline bool TAKE_TOKEN(Word token) {
  if (TOKEN_HERE() != token) return false;
  ++DRIVER.TOKEN_CURSOR;
  return true;
}

// A message about an entry (insert %1, and %2 for a label).
void REPORT_ABOUT(SYMBOL_ENTRY* entry, std::int32_t number);
// A message with the character of the token at the cursor as insert %3.
void REPORT_CHARACTER_HERE(std::int32_t number);

// The run-time routine of the name, a subroutine or a function of `type`
// when it is new to the unit.
SYMBOL_ENTRY* RUNTIME_SUBROUTINE(std::string_view text, std::uint32_t type);
// The intrinsic of the name (a conversion or check the compiler writes),
// set up as an intrinsic when it is new.
SYMBOL_ENTRY* INTRINSIC_NAME(std::string_view text);

// The analysis pass of an optimised unit emits nothing of its own.
inline bool ANALYSIS_PASS() { return CODEGEN.OPTIMISATION_PASS == 1; }

// Tokens written into the free part of the token buffer from a position
// on; every word is checked against the buffer's end (message 10).
class TokenScratch {
 public:
  explicit TokenScratch(std::int32_t start) : start_(start), next_(start) {}
  std::int32_t start() const { return start_; }
  std::int32_t position() const { return next_; }
  void put(Word token);
  void put(std::initializer_list<Word> tokens);
  // A name already looked up: the resolved-name token and its entry.
  void put_name(const SYMBOL_ENTRY* entry);
  // The statement's tokens from `first` up to (not including) `end`.
  void copy(std::int32_t first, std::int32_t end);
  // Reserves n words to be filled later; answers the first.
  std::int32_t reserve(std::int32_t n);

 private:
  std::int32_t start_;
  std::int32_t next_;
};

// Parses the statement written at `start` (ended by the end token) and
// generates its code as a value or a statement; false after a parse error,
// which the parser has reported. The cursor is put back.
bool COMPILE_WRITTEN_STATEMENT(std::int32_t start);
// Parses the condition written at `start` and generates a jump to `label`
// taken when the condition, XOR the sense, is true.
bool COMPILE_WRITTEN_CONDITION(std::int32_t start, SYMBOL_ENTRY* label, std::int32_t sense);
// The code of the tree at EXPRESSION_ROOT as such a jump. Without a label
// the code generator makes one, jumps there when the condition XOR sense is
// false, and the label is answered.
SYMBOL_ENTRY* GENERATE_JUMP(SYMBOL_ENTRY* label, std::int32_t sense);

// The statement label at the cursor, referred to; nullptr after message 81.
SYMBOL_ENTRY* READ_LABEL_AT_CURSOR();
// A new generated label, not yet placed; CURRENT_SYMBOL is kept.
SYMBOL_ENTRY* MAKE_FORWARD_LABEL();
// Places a label that already exists (generated and referred to, or made
// earlier by this statement).
void PLACE_EXISTING_LABEL(SYMBOL_ENTRY* label);

// The 32-bit immediate of the instruction just emitted, encoded at once
// when instructions are being queued (the queue stays on).
std::uint8_t* LAST_IMMEDIATE_FIELD();

// The labels placed in the block or DO loop being closed (BLOCK_LABEL_LIST)
// are closed to jumps from outside it; one referred to by a jump from
// before `start`, the code location where the construct began, is reported
// (as a warning in the "do1" mode of a DO loop).
void CLOSE_BLOCK_LABELS(std::int32_t start, bool do1_mode);

}  // namespace korvo
