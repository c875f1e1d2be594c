// Token words: one per character of a statement, the character in the low
// byte and class bits above it, with compound tokens for "//", "**" and the
// dot operators, and words that only the compiler puts into token lists.
#pragma once

#include <array>

#include "compiler/driver/word.h"

namespace korvo {

// Classes (bits 0x300 both set: a letter; 0x100 alone: a digit).
inline constexpr Word CLASS_MASK = 0x300;
inline constexpr Word LETTER_CLASS = 0x300;
inline constexpr Word DIGIT_CLASS = 0x100;
inline constexpr Word ARITHMETIC_CLASS = 0x400;  // * + - /

inline constexpr Word END_TOKEN = 0x7F;
inline constexpr Word QUOTE_TOKEN = 0x827;
inline constexpr Word CONCATENATION_TOKEN = 0x401;  // "//"
inline constexpr Word POWER_TOKEN = 0x402;          // "**"
inline constexpr Word AND_TOKEN = 0x2001;
inline constexpr Word OR_TOKEN = 0x2002;
inline constexpr Word NOT_TOKEN = 0x2003;
inline constexpr Word EQV_TOKEN = 0x2004;
inline constexpr Word NEQV_TOKEN = 0x2005;
inline constexpr Word LT_TOKEN = 0x1001;
inline constexpr Word LE_TOKEN = 0x1002;
inline constexpr Word EQ_TOKEN = 0x1003;
inline constexpr Word GE_TOKEN = 0x1004;
inline constexpr Word GT_TOKEN = 0x1005;
inline constexpr Word NE_TOKEN = 0x1006;
inline constexpr Word TRUE_TOKEN = 0x4001;
inline constexpr Word FALSE_TOKEN = 0x4000;
// The character 127 would read as the end token; it gets a word of its own
// whose low byte is still the character.
inline constexpr Word DELETE_TOKEN = 0x1007F;

// Words that the compiler itself puts into token lists, each followed by
// one more word.
inline constexpr Word RESOLVED_NAME_TOKEN = 0x300;      // then a SYMBOL_ENTRY
inline constexpr Word SYNTHESISED_CALL_TOKEN = 0x301;   // then the routine's entry
inline constexpr Word CONTINUE_AT_TOKEN = 0x4003;       // then an index to go on reading at
inline constexpr Word INTEGER_VALUE_TOKEN = 0x100;      // then an INTEGER_VALUE_TABLE index
inline constexpr Word INTEGER4_CONSTANT_TOKEN = 0x101;  // then an INTEGER*4 value
inline constexpr Word INTEGER2_CONSTANT_TOKEN = 0x102;  // then an INTEGER*2 value

inline constexpr bool IS_LETTER_TOKEN(Word token) { return (token & CLASS_MASK) == LETTER_CLASS; }
inline constexpr bool IS_DIGIT_TOKEN(Word token) { return (token & CLASS_MASK) == DIGIT_CLASS; }
inline constexpr char TOKEN_CHARACTER(Word token) { return static_cast<char>(token & 0xFF); }

// The token word of each character code 0 to 127 as it starts the run.
constexpr std::array<Word, 128> INITIAL_TOKEN_CODE_TABLE() {
  std::array<Word, 128> table{};
  for (int c = 0; c < 128; ++c) {
    Word token = c;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) token = LETTER_CLASS + c;
    else if (c >= '0' && c <= '9') token = DIGIT_CLASS + c;
    else if (c == '*' || c == '+' || c == '-' || c == '/') token = ARITHMETIC_CLASS + c;
    else if (c == '\'') token = QUOTE_TOKEN;
    else if (c == 127) token = DELETE_TOKEN;
    table[static_cast<std::size_t>(c)] = token;
  }
  return table;
}

}  // namespace korvo
