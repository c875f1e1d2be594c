// The expression trees' region of the compiler state. ExprBlock holds what
// is saved after option reading and restored before every later source
// file; ExprRegion adds run-lived words and work storage.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"

namespace korvo {

// The value being entered, converted or folded. WORDS 0 to 3 are the left
// half (the value, and the result of folding), WORDS 4 to 7 the right half
// (the right operand of folding); a value lies in its half in the machine's
// format, the imaginary part of a complex value after its real part.
struct ConstantAccumulator {
  std::array<std::uint32_t, 8> WORDS{};
  std::uint32_t TYPE = 0;          // its type code
  std::int32_t LENGTH = 0;         // bytes that FIND_OR_ADD_CONSTANT enters
  std::int32_t RESULT_INDEX = 0;   // the pool index it found or made
};

inline constexpr std::int32_t INTEGER_VALUE_TABLE_SIZE = 5000;

// An array element reference of the current parse: the key of its
// subscripts (count, variable parts, constant parts, flags) and what it
// became, so that an identical reference reuses its records.
struct ArrayReference {
  std::vector<Word> KEY;
  std::int32_t DIMENSION_BLOCK = 0;
  SYMBOL_ENTRY* ARRAY = nullptr;
  Word* RECORD = nullptr;
  std::int32_t ELEMENT_SIZE = 0;
};
inline constexpr std::int32_t SHARING_SLOTS = 32;

struct ExprBlock {
  ConstantAccumulator CONSTANT_ACCUMULATOR;
  std::int32_t CURRENT_OPERATOR = 0;  // operator code being reduced (message insert %4)
};

struct ExprRegion : ExprBlock {
  // Array bounds, extents and sizes of the unit, indexed from 1; the lower
  // and upper free indexes move towards each other.
  std::array<std::int32_t, INTEGER_VALUE_TABLE_SIZE + 1> INTEGER_VALUE_TABLE{};
  std::int32_t INTEGER_VALUE_LOWER = 1;
  std::int32_t INTEGER_VALUE_UPPER = INTEGER_VALUE_TABLE_SIZE - 1;

  // The constants of the expression being parsed start here in the pool.
  std::int32_t EXPRESSION_CONSTANTS_START = 1;
  std::int32_t SAVED_STKPT = 1;

  // Results of folding and conversion. A comparison sets LESS_FLAG and
  // EQUAL_FLAG, or UNORDERED_FLAG alone when a NaN takes part.
  std::int32_t LESS_FLAG = 0;
  std::int32_t EQUAL_FLAG = 0;
  std::int32_t UNORDERED_FLAG = 0;
  std::int32_t RANGE_FAILURE = 0;
  // Set by conversions during a statement; the statement's end reports them
  // once (warnings 94, 95 and 237).
  std::int32_t DOUBLE_TRUNCATION = 0;
  std::int32_t COMPLEX_TRUNCATION = 0;
  std::int32_t CHARACTER_TRUNCATION = 0;
  // Set by the DO-loop optimiser while it compiles a statement it made:
  // short integer sums then wrap around without an overflow report.
  std::int32_t SYNTHESISED_STATEMENT = 0;

  // The record being built or simplified, and how its operands sort.
  Word* CURRENT_RECORD = nullptr;
  std::int32_t NARY_MARK = 1;
  Word SORT_KEY_MASK = ~Word{0};

  // Identical records of one parse share one copy.
  std::array<Word*, SHARING_SLOTS + 1> RECORD_SHARING_TABLE{};
  std::int32_t SHARED_RECORD_COUNT = 0;

  // The character length of an operand, as ZCHLEN leaves it.
  std::int32_t LENGTH_WORD = 0;
  Word LENGTH_DESCRIPTOR = 0;
  Word LENGTH_VALUE = 0;

  // Parse modes: a statement compiler sets one around its call of the
  // parser and clears it afterwards.
  std::int32_t CALL_MODE = 0;              // an argument list of CURRENT_SYMBOL
  std::int32_t NAME_ALREADY_READ = 0;      // CURRENT_SYMBOL is the first operand
  std::int32_t PARAMETER_MODE = 0;
  std::int32_t CONSTANT_EXPR_MODE = 0;
  std::int32_t GOTO_MODE = 0;
  std::int32_t IO_LIST_MODE = 0;
  std::int32_t IO_SPECIFIER_MODE = 0;
  std::int32_t INPUT_ITEM_MODE = 0;
  std::int32_t DO_IF_MODE = 0;
  std::int32_t ADJUSTABLE_BOUND_MODE = 0;
  std::int32_t DO_CONTROL_MODE = 0;        // the DO compiler parses its control expressions

  // The parser's own words.
  std::int32_t ASSIGNMENT_MODE = 0;        // one "=" is still allowed
  std::int32_t IN_ARGUMENT_LIST = 0;       // the innermost open bracket is an argument list
  std::int32_t BRACKET_DEPTH = 0;
  SYMBOL_ENTRY* ASSIGNMENT_TARGET = nullptr;
  SYMBOL_ENTRY* STATEMENT_FIRST_NAME = nullptr;
  std::int32_t EXPRESSION_COUNT = 1;       // chained expressions parsed so far
  Word* EXPRESSION_ROOT = nullptr;         // descriptor and value of the parsed expression
  std::int32_t SELF_ASSIGNMENT = 0;        // the two sides of the assignment are one operand
  std::int32_t OPERATOR_TOP = 0;           // entries on the operator stack
  std::int32_t OPERAND_TOP = 0;            // entries on the operand stack

  // Statement functions.
  std::int32_t STATEMENT_FUNCTION_DEFINITION = 0;  // the left side of a definition is being parsed
  std::int32_t STATEMENT_FUNCTION_BODY = 0;        // its body is being parsed
  SYMBOL_ENTRY* DEFINED_STATEMENT_FUNCTION = nullptr;
  Word* STATEMENT_FUNCTION_EXPANSIONS = nullptr;   // innermost expansion's Call record
  Word* DUMMY_ARGUMENTS = nullptr;                 // its first argument operand

  // Set by function references for other parts.
  std::int32_t FUNCTION_CALLED = 0;
  std::int32_t CHARACTER_ARGUMENT_SEEN = 0;
  // The array element references of the parse, the newest last.
  std::vector<ArrayReference> ARRAY_REFERENCE_CACHE;
};

}  // namespace korvo
