// Expression-tree records and operand descriptors.
//
// A tree record lives on a tree heap as words: two link words that belong to
// the code generator (the value temporary and the use count), then the
// header (kind in bits 0-7, result type in bits 8-11), the count word
// (n * 0x30001: n operands in the low 14 bits) and n operand triples of
// (operator word, descriptor, value). A record is addressed by its header
// word; an operand is addressed by its descriptor word, its value follows it.
//
// A descriptor is type * 256 + kind, plus 1 for a constant written literally
// in the source (or, on a name, a variable not held in a register).
#pragma once

#include <cstdint>
#include <string_view>

#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"

namespace korvo {

// Type classes of the operators.
inline constexpr std::int32_t ARITHMETIC_CLASS_OF_TYPE = 0;
inline constexpr std::int32_t CHARACTER_CLASS_OF_TYPE = 1;
inline constexpr std::int32_t LOGICAL_CLASS_OF_TYPE = 2;

// Bytes of a value of each type code (a character value: per character).
inline constexpr std::int32_t TYPE_SIZE[16] = {0, 1, 2, 4, 4, 8, 8, 16, 1, 2, 4, 1, 0, 0, 0, 0};

inline constexpr std::int32_t TYPE_CLASS(std::uint32_t type) {
  return type == CHTYPE ? CHARACTER_CLASS_OF_TYPE
         : type >= L1TYPE && type <= L4TYPE ? LOGICAL_CLASS_OF_TYPE
                                            : ARITHMETIC_CLASS_OF_TYPE;
}
inline constexpr bool IS_INTEGER_TYPE(std::uint32_t type) { return type >= I1TYPE && type <= I4TYPE; }
inline constexpr bool IS_LOGICAL_TYPE(std::uint32_t type) { return type >= L1TYPE && type <= L4TYPE; }
inline constexpr bool IS_COMPLEX_TYPE(std::uint32_t type) { return type == C8TYPE || type == C16TYPE; }

// Operand kinds (descriptor AND 0xF0F8).
inline constexpr Word KIND_BITS = 0xF0F8;
inline constexpr Word CONSTANT_OPERAND = 0x1000;
inline constexpr Word NAME_OPERAND = 0x28;
inline constexpr Word DOWN_OPERAND = 0x10;
inline constexpr Word FUNCTION_OPERAND = 0x08;
inline constexpr Word ARRAY_OPERAND = 0x20;
inline constexpr Word SUBSTRING_OPERAND = 0x18;
inline constexpr Word LABEL_OPERAND = 0x38;
inline constexpr Word LOPPED_OPERAND = 0x8000;
inline constexpr Word LOPPED1_OPERAND = 0x8040;
inline constexpr Word LITERAL_BIT = 0x1;
inline constexpr Word OFFSET_MARK_BIT = 0x2;  // on the operand of an A.s.f.d. record

inline constexpr Word DESCRIPTOR(std::uint32_t type, Word kind) { return static_cast<Word>(type) * 256 + kind; }
inline constexpr Word OPERAND_KIND(Word descriptor) { return descriptor & KIND_BITS; }
inline constexpr std::uint32_t OPERAND_TYPE(Word descriptor) {
  return static_cast<std::uint32_t>((descriptor >> 8) & 0xF);
}
inline constexpr bool IS_CONSTANT(Word descriptor) { return OPERAND_KIND(descriptor) == CONSTANT_OPERAND; }
inline constexpr bool IS_DOWN(Word descriptor) { return OPERAND_KIND(descriptor) == DOWN_OPERAND; }

// Record kinds (the ones that this subsystem builds or reads by name).
enum TreeKind : std::int32_t {
  LOC_RECORD = 1,
  LIST_RECORD = 2,
  SUBSTRING_RECORD = 3,
  EQUALS_RECORD = 4,
  CONCATENATION_RECORD = 6,
  POWER_RECORD = 7,
  MULTIPLICATION_RECORD = 8,
  PLUS_MINUS_RECORD = 9,
  TYPE_CONVERSION_RECORD = 10,
  DIVISION_RECORD = 11,
  LT_RECORD = 12,
  LE_RECORD = 13,
  EQ_RECORD = 14,
  GE_RECORD = 15,
  GT_RECORD = 16,
  NE_RECORD = 17,
  AND_RECORD = 18,
  OR_RECORD = 19,
  NOT_RECORD = 20,
  NEQV_RECORD = 22,
  CALL_RECORD = 24,
  ARRAY_ELEMENT_RECORD = 25,
  BOUNDS_PAIR_RECORD = 26,
  SHIFT_RECORD = 27,
  MAX_RECORD = 28,
  MIN_RECORD = 29,
  ABS_RECORD = 30,
  AIMAG_RECORD = 31,
  CONJG_RECORD = 32,
  MULTIPLE_RECORD = 33,
  OFFSET_RECORD = 34,  // A.s.f.d.: the variable part of an element offset with its scale
  TEST_UNDER_MASK_RECORD = 35,
  CORE_RECORD = 36,
  CMPLX_RECORD = 37,
  COMPLEX_ARITH_RECORD = 38,
  SPECIAL_MULTIPLY_RECORD = 39,
  ICHAR_RECORD = 43,
  CHAR_RECORD = 44,
  MOD_RECORD = 47,
  TRUNC_RECORD = 48,
  CHECK_RECORD = 49,  // New val@: a run-time range or bound check
  DOLREC_RECORD = 50,
  DINT_RECORD = 51,
  UNDEFINED_CHECK_RECORD = 52,
  SBI_RECORD = 53,
  REGISTER_UPDATE_RECORD = 54,
  CHARACTER_INDEX_RECORD = 55,
  LENG_RECORD = 57,
  CHAIN_RECORD = 58,
  SQRT_RECORD = 59,
  SIN_RECORD = 71,
  COS_RECORD = 72,
  // Made by the loop optimiser's tree adjustment: ABS(x) .rel. c compared
  // on the bit patterns, and y = -x or y = ABS(x) on the sign word.
  ABS_COMPARE_RECORD = 73,
  REAL_NEGATION_RECORD = 74,
};
inline constexpr std::int32_t LAST_TREE_KIND = 74;

// Operator codes of the parser, also the operator words of triples.
enum OperatorCode : std::int32_t {
  CLOSE_BRACKET_OP = 1,
  COMMA_OP = 2,
  COLON_OP = 3,
  EQUALS_OP = 4,
  END_OP = 5,
  CONCATENATE_OP = 6,
  POWER_OP = 7,
  MULTIPLY_OP = 8,
  PLUS_OP = 9,
  MINUS_OP = 10,
  DIVIDE_OP = 11,
  LT_OP = 12,
  LE_OP = 13,
  EQ_OP = 14,
  GE_OP = 15,
  GT_OP = 16,
  NE_OP = 17,
  AND_OP = 18,
  OR_OP = 19,
  NOT_OP = 20,
  EQV_OP = 21,
  NEQV_OP = 22,
  ARGUMENT_BRACKET_OP = 23,
  SUBSCRIPT_BRACKET_OP = 24,
  SUBSTRING_BRACKET_OP = 25,
  PLAIN_BRACKET_OP = 26,
  UNARY_PLUS_OP = 27,
  UNARY_MINUS_OP = 28,
  SUBSTRING_CLOSING_OP = 29,
  STACK_BOTTOM_OP = 30,
};

// Fields of a record addressed by its header word.
inline Word& VALUE_LINK(Word* record) { return record[-2]; }
inline Word& USE_COUNT(Word* record) { return record[-1]; }
inline std::int32_t RECORD_KIND(const Word* record) { return static_cast<std::int32_t>(record[0] & 0xFF); }
inline std::uint32_t RECORD_TYPE(const Word* record) { return static_cast<std::uint32_t>((record[0] >> 8) & 0xF); }
inline std::int32_t OPERAND_COUNT(const Word* record) { return static_cast<std::int32_t>(record[1] & 0x3FFF); }
inline constexpr Word HEADER(std::uint32_t type, std::int32_t kind) { return static_cast<Word>(type) * 256 + kind; }
inline constexpr Word COUNT_WORD(std::int32_t n) { return static_cast<Word>(n) * 0x30001; }
inline constexpr std::int32_t RECORD_WORDS(std::int32_t n) { return 2 + 3 * n; }  // header to last value

// Triple i (from 1): [0] operator word, [1] descriptor, [2] value.
inline Word* TRIPLE(Word* record, std::int32_t i) { return record + 2 + 3 * (i - 1); }
inline Word& OPERATOR_WORD(Word* record, std::int32_t i) { return TRIPLE(record, i)[0]; }
// The operand of triple i: [0] descriptor, [1] value.
inline Word* OPERAND(Word* record, std::int32_t i) { return TRIPLE(record, i) + 1; }

inline Word* RECORD_OF(const Word* operand) { return POINTER_OF<Word>(operand[1]); }
inline SYMBOL_ENTRY* SYMBOL_OF(const Word* operand) { return POINTER_OF<SYMBOL_ENTRY>(operand[1]); }
inline std::int32_t POOL_INDEX_OF(const Word* operand) { return static_cast<std::int32_t>(operand[1]); }

inline void SET_OPERAND(Word* operand, Word descriptor, Word value) {
  operand[0] = descriptor;
  operand[1] = value;
}
inline bool SAME_OPERAND(const Word* a, const Word* b) { return a[0] == b[0] && a[1] == b[1]; }

// The 20-character dump name of a record kind ("Unknown type" outside 1-74).
std::string_view TREE_KIND_NAME(std::int32_t kind);

}  // namespace korvo
