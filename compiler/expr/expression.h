// What the other parts of the compiler call of the expression trees.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "compiler/driver/word.h"
#include "compiler/expr/tree_records.h"

namespace korvo {

// ---- Constant pool and folding -------------------------------------------

// Enters the first CONSTANT_ACCUMULATOR.LENGTH bytes of the accumulator's
// left half, reusing an equal value among the current expression's
// constants; the index is left in RESULT_INDEX and answered.
std::int32_t FIND_OR_ADD_CONSTANT();

// Folding operations (the operator codes where there is one).
enum FoldOperation : std::int32_t {
  FOLD_POWER = 7,
  FOLD_MULTIPLY = 8,
  FOLD_ADD = 9,
  FOLD_SUBTRACT = 10,
  FOLD_DIVIDE = 11,
  FOLD_NEGATE = 12,     // left operand only
  FOLD_CONJUGATE = 13,  // left operand only
  FOLD_COMPARE = 14,    // sets LESS_FLAG and EQUAL_FLAG
};
// Folds one operation on constants. A nonzero index loads that operand from
// the pool into its half of the accumulator; 0 means it is there already.
// The result is left in the left half, typed by the higher of the types.
// Answers 0, or the negative number of the message it has reported (also
// left in PENDING_MESSAGE).
std::int32_t FOLD_CONSTANT_OP(std::int32_t operation, std::uint32_t left_type, std::uint32_t right_type,
                              std::int32_t left_index, std::int32_t right_index);

// ---- Compile-time type conversion ----------------------------------------

// Converts the value in the accumulator's left half (loaded first from the
// pool index when it is not 0). Sets PENDING_MESSAGE 213 or 28 on failure
// and answers it; 0 on success.
std::int32_t CONVERT_CONSTANT(std::uint32_t source_type, std::uint32_t target_type, std::int32_t pool_index);
// The same on a 16-byte value at `value` (a DATA value), or on the
// accumulator's left half when `value` is null.
std::int32_t CONVERT_CONSTANT_VALUE(std::uint32_t source_type, std::uint32_t target_type, const void* value);
// Converts a tree operand (a descriptor and its value word) to a type: a
// constant at compile time, anything else through a Type conversion record.
// Sets PENDING_MESSAGE and leaves the operand as it was on failure.
void CONVERT_OPERAND_TYPE(std::uint32_t target_type, Word* operand);

// ---- Record sharing and copies -------------------------------------------

// Replaces CURRENT_RECORD by an identical record of the same parse, or
// enters it for later ones.
void SHARE_RECORD();
// Copies a record of n triples with its link words to `destination` (the
// header address of a record of the caller's).
void COPY_TREE_RECORD(Word* source, Word* destination, std::int32_t n);
// Copies the header, count word and n triples, not the link words.
void COPY_RECORD_BODY(Word* source, Word* destination, std::int32_t n);
// A new record on the heap holding a copy of `source` with n triples.
Word* DUPLICATE_TREE_RECORD(Word* source, std::int32_t n);

// ---- Simplification -------------------------------------------------------

// Sorts the operand triples of CURRENT_RECORD (ascending keys while
// NARY_MARK is 1); SORT_KEY_MASK is reset to all ones afterwards.
void SORT_TREE_OPERANDS();
// Brings the arithmetic record in CURRENT_RECORD into its normal form; the
// result operand is written to `result` (descriptor and value).
void AMASS(Word* result);
// Rewrites a Plus/Minus record so that equal constant factors are taken out.
void MERGE_COMMON_FACTORS(Word* record);
// Simplifies `record` as a record of its own and writes the result to the
// operand `operand`.
void REMASS_SUBRECORD(Word* record, Word* operand);
// Folds an And, Or or Neqv record; the result operand goes to `result`.
void FOLD_LOGICAL_TUPLE(Word* result);
// Normalises a Concatenation record; the result operand goes to `result`.
void CMASS(Word* result);
// The character length of an operand into LENGTH_WORD, LENGTH_DESCRIPTOR
// and LENGTH_VALUE.
void ZCHLEN(const Word* operand);

// ---- Tree printer -----------------------------------------------------------

// The tree under a root record (none: the heading only), under the heading
// "TREE PRINT".
void PRINT_TREE(Word* root);
// The same under "*********Partial tree at " and a caption.
void PRINT_PARTIAL_TREE(Word* root, std::string_view caption);

// ---- Parser and compile entries --------------------------------------------

// Parses the expression at the token cursor into a tree whose root operand
// is left in EXPRESSION_ROOT; a failure is reported and left (negative) in
// PENDING_MESSAGE. The cursor stays on the token that ended the expression.
void ZTREE();
// The work areas only (the start of the expression's constants, the stacks,
// the sharing table), and a parse without them, so that the expressions of
// one statement share constants and records.
void INIT_ZTREE();
void ZTREE_NO_INIT();
// A whole expression statement: parsed, checked to end there, and its code
// generated; the pool top and the integer value table are as they were.
void COMPILE_EXPRESSION();
// The same without code in the analysis pass of an optimised unit.
void COMPILE_EXPR_UNLESS_OPT();
// The value assigned to a variable with a user range: a constant is
// checked now, anything else wrapped in run-time checks.
void RCHECK(SYMBOL_ENTRY& variable, Word* operand);

// Reductions of the parser (the operands and operators on its stacks).
void REDUCE_UNARY();
void REDUCE_BINARY();
void NTUPLE();
// A character constant becomes a constant of `type` made of its characters.
void HOLLERITH_TO_NUMBER(Word& descriptor, Word& index, std::uint32_t type);

// ---- References -----------------------------------------------------------------

// The index of a value among the unit's bounds, extents and sizes (the
// upper part of the INTEGER_VALUE_TABLE), entered when it is not there.
std::int32_t INTEGER_VALUE_INDEX(std::int32_t value);
// The dimension block of an array with constant bounds (lower, upper) by
// dimension, in the top part of the constant pool; the array's H4 becomes
// its index and the array is marked as one.
void BUILD_DIMENSION_BLOCK(SYMBOL_ENTRY& array, std::span<const std::pair<std::int32_t, std::int32_t>> bounds);

// The bracket routines of the parser: the name below the top operand and
// the subscripts, substring bounds or arguments on top become one operand.
void ARRAY_ELEMENT_REF();
void ARRAY_REF_IN_SUBSTRING();
void SUBSTRING_REF();
void FUNCTION_REF();
// Under "undef": a variable or array element operand is wrapped in a check.
void WRAP_UNDEF_CHECK(Word* operand);

// ---- Intrinsic functions ---------------------------------------------------

// Whether CURRENT_SYMBOL names an intrinsic function; sets its entry up.
void LOOKUP_INTRINSIC();
// The reference to the intrinsic in the Call record at CURRENT_RECORD.
void INTRINSIC_REF();
// A result code of the descriptor tables as a type code; false when the
// code is not allowed under the options.
bool INTRINSIC_RESULT_TYPE(std::int32_t& code);
// The run-time routine of an intrinsic into CURRENT_SYMBOL (its type in
// the entry); substitute 1 takes the routine's x87 or Weitek variant.
void INTRINSIC_ROUTINE_NAME(std::int32_t routine_class, std::uint32_t type, std::int32_t substitute);
// The operand of an intrinsic name passed as an actual argument becomes its
// routine; PENDING_MESSAGE 256 when it may not be passed.
void INTRINSIC_AS_ARGUMENT(Word* operand);

// The six-character generic name of an intrinsic function, by its
// intrinsic number; empty when it has none.
std::string_view INTRINSIC_GENERIC_NAME(Word intrinsic_number);

}  // namespace korvo
