// Substring references V(lower:upper) of a character name or array
// element: the substring record holds V, the offset of the substring and
// its length upper - lower + 1. Constant bounds are checked at compile
// time; under any check level the others are checked at run time.
#include "compiler/driver/reporter.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/neighbours.h"
#include "compiler/expr/parser_stacks.h"
#include "compiler/expr/symbol_marks.h"

namespace korvo {
namespace {

constexpr std::int32_t LOWER_OUT_OF_RANGE = 227;
constexpr std::int32_t UPPER_OUT_OF_RANGE = 271;
constexpr std::int32_t LOWER_ABOVE_UPPER = 176;
constexpr std::int32_t NOT_A_SUBSTRING_BASE = 2003;  // outside the catalogue: an internal failure
constexpr std::int32_t NOT_EXPECTED = 113;
// The high bit of the operator word in triple 4 marks a base of length (*). A constant upper bound
// is added below it, so an upper bound of 5 gives 0x80000005.
constexpr std::uint32_t ASSUMED_LENGTH_MARK = 0x80000000u;
// Codes of the run-time checks of substring bounds.
constexpr std::int32_t UPPER_CHECK = 17;
constexpr std::int32_t LOWER_AGAINST_UPPER = 10;
constexpr std::int32_t LOWER_CHECK = 12;

// Working copies of both bounds, so that conversions and check records replace these operands and
// leave the bounds pair record unchanged.
struct Bounds {
  Word lower[2];
  Word upper[2];
};

std::int64_t constant_of(const Word* operand) { return CONSTANT_WORD_VALUE(operand); }

// A New val@ record: value (with its code) against a bound.
void check(Word* value, std::int32_t code, std::int32_t comparison, const Word* bound) {
  // The comparison needs both sides in one type. The copy keeps a conversion of the bound away
  // from the caller, which uses the same operand again.
  Word copy[2] = {bound[0], bound[1]};
  const std::uint32_t type = std::max(OPERAND_TYPE(value[0]), OPERAND_TYPE(copy[0]));
  if (OPERAND_TYPE(value[0]) != type) CONVERT_OPERAND_TYPE(type, value);
  if (OPERAND_TYPE(copy[0]) != type) CONVERT_OPERAND_TYPE(type, copy);
  Word* record = MAKE_TREE_RECORD(type, CHECK_RECORD, 2);
  OPERATOR_WORD(record, 1) = code;
  SET_OPERAND(OPERAND(record, 1), value[0], value[1]);
  OPERATOR_WORD(record, 2) = comparison;
  SET_OPERAND(OPERAND(record, 2), copy[0], copy[1]);
  Word* saved = EXPR.CURRENT_RECORD;
  EXPR.CURRENT_RECORD = record;
  SHARE_RECORD();
  // The checked value takes the place of the plain one, so later uses of the bound refer to the
  // check record. A second check on the same bound then encloses the first.
  SET_OPERAND(value, DESCRIPTOR(type, DOWN_OPERAND), WORD_OF(EXPR.CURRENT_RECORD));
  EXPR.CURRENT_RECORD = saved;
}

// Writes at the heap top, so the record must be the last thing on the heap: nothing else may be
// reserved between its creation and the last append. The top moves before the words are written,
// because reaching the parser's stacks is fatal.
void append(Word* record, Word operator_word, Word descriptor, Word value) {
  Word* triple = DRIVER.TREE_HEAP_TOP;
  SET_TREE_HEAP_TOP(triple + 3);
  triple[0] = operator_word;
  triple[1] = descriptor;
  triple[2] = value;
  SET_OPERAND_COUNT(record, OPERAND_COUNT(record) + 1);
}

// One bound's part of the length: a sum gives its operands, with their
// signs inverted for the lower bound.
void add_bound(Word* length, const Word* bound, bool lower, std::string_view caption) {
  Word* sum = IS_DOWN(bound[0]) ? RECORD_OF(bound) : nullptr;
  if (sum && (lower || DRIVER.CHECK_LEVEL == 0)) TRACE_AW(sum, caption);
  // Spreading a sum into single terms lets AMASS combine terms across both bounds. V(I+1:I+3)
  // gives +I, +3, -I, -1 and the final +1, which come to 3. A bound wrapped in a run-time check is
  // no longer a sum and goes in as one term.
  if (sum && RECORD_KIND(sum) == PLUS_MINUS_RECORD) {
    for (std::int32_t i = 1; i <= OPERAND_COUNT(sum); ++i) {
      Word word = OPERATOR_WORD(sum, i);
      if (lower) word = word == PLUS_OP ? Word{MINUS_OP} : Word{PLUS_OP};
      append(length, word, OPERAND(sum, i)[0], OPERAND(sum, i)[1]);
    }
    return;
  }
  append(length, lower ? MINUS_OP : PLUS_OP, bound[0], bound[1]);
}

}  // namespace

// Expects the base on top of the operand stack and the bounds pair in the entry just popped. That
// entry lies above the top, so a push would overwrite it; the bounds are copied out before the
// entry is reused for the offset.
void SUBSTRING_REF() {
  Word* base = TOP_OPERAND();
  Word* popped = POPPED_OPERAND();
  Word* pair = IS_DOWN(popped[0]) ? RECORD_OF(popped) : nullptr;
  if (!pair || RECORD_KIND(pair) != BOUNDS_PAIR_RECORD) {
    SET_MESSAGE_NAME_TEXT(":");
    SET_PENDING(NOT_EXPECTED);
    return;
  }
  Bounds bounds{{OPERAND(pair, 1)[0], OPERAND(pair, 1)[1]}, {OPERAND(pair, 2)[0], OPERAND(pair, 2)[1]}};
  for (const Word* bound : {bounds.lower, bounds.upper}) {
    // A pair inside a pair comes from a second colon, as in V(1:2:3).
    if (IS_DOWN(bound[0]) && RECORD_KIND(RECORD_OF(bound)) == BOUNDS_PAIR_RECORD) {
      SET_MESSAGE_NAME_TEXT(":");
      SET_PENDING(NOT_EXPECTED);
      return;
    }
  }

  Word* record = EXPR.CURRENT_RECORD;
  const Word kind = OPERAND_KIND(base[0]);
  if (kind == NAME_OPERAND) {
    END_TREE_RECORD(record, 5);
    record[1] = COUNT_WORD(4);
    // END_TREE_RECORD only moves the heap top, so the triples still hold old words and must be
    // cleared here.
    for (std::int32_t i = 1; i <= 4; ++i) TRIPLE(record, i)[0] = TRIPLE(record, i)[1] = TRIPLE(record, i)[2] = 0;
    SET_OPERAND(OPERAND(record, 1), base[0], base[1]);
  } else if (kind == ARRAY_OPERAND) {
    END_TREE_RECORD(record, 4);
    // The element's own record is copied, so the changes to header and length below do not touch
    // it. Its first operand is the array name, as in the other branch, and any subscript offset
    // comes along.
    COPY_RECORD_BODY(RECORD_OF(base), record, 4);
  } else {
    RELEASE_RESERVED_RECORD();
    REPORT_ERROR(NOT_A_SUBSTRING_BASE);
    DRIVER.PENDING_MESSAGE = -NOT_A_SUBSTRING_BASE;
    return;
  }
  record[0] = HEADER(CHTYPE, SUBSTRING_RECORD);
  SYMBOL_ENTRY& variable = *SYMBOL_OF(OPERAND(record, 1));

  // The length of V, and the bounds that are constants.
  const std::int32_t length = SYMBOL_LENGTH(variable);
  // A length (*) reads as INT32_MIN, so a negative value means that the length is known only at
  // run time.
  const bool length_known = length >= 0;
  Word length_operand[2] = {DESCRIPTOR(I2TYPE, CONSTANT_OPERAND), 0};
  if (length_known) {
    length_operand[1] = ENTER_INTEGER_CONSTANT(I2TYPE, length);
  } else {
    OPERATOR_WORD(record, 4) = static_cast<std::int32_t>(ASSUMED_LENGTH_MARK);
    // The lookup answers through DRIVER.CURRENT_SYMBOL, which is put back once the length entry
    // has been taken.
    SYMBOL_ENTRY* saved = DRIVER.CURRENT_SYMBOL;
    LOOKUP_NUMBERED_ENTRY(WORD_OF(&variable), CHARACTER_LENGTH_KIND);
    SET_OPERAND(length_operand, DESCRIPTOR(I2TYPE, NAME_OPERAND), WORD_OF(DRIVER.CURRENT_SYMBOL));
    DRIVER.CURRENT_SYMBOL = saved;
  }
  // An omitted upper bound arrives as an operand of all zeros and becomes the length of V: for
  // CHARACTER*8, V(3:) is treated as V(3:8). This must come before the constant tests, since the
  // length may itself be a constant.
  const bool upper_omitted = OPERAND_KIND(bounds.upper[0]) == 0 && bounds.upper[1] == 0;
  if (upper_omitted) SET_OPERAND(bounds.upper, length_operand[0], length_operand[1]);
  const Word one[2] = {DESCRIPTOR(I2TYPE, CONSTANT_OPERAND), ENTER_INTEGER_CONSTANT(I2TYPE, 1)};

  bool lower_constant = IS_CONSTANT(bounds.lower[0]);
  bool upper_constant = IS_CONSTANT(bounds.upper[0]);
  bool lower_is_one = false;
  if (lower_constant) {
    const std::int64_t l = constant_of(bounds.lower);
    // With a length of 8 the lower bound may be 1 to 8. Under length (*) only the lower limit can
    // be tested here.
    if (l <= 0 || (length_known && l > length)) {
      SET_PENDING(LOWER_OUT_OF_RANGE);
      return;
    }
    lower_is_one = l == 1;
  }
  if (upper_constant) {
    const std::int64_t u = constant_of(bounds.upper);
    if (u <= 0 || (length_known && u > length)) {
      SET_PENDING(UPPER_OUT_OF_RANGE);
      return;
    }
    // Equal bounds are accepted, so V(5:5) has length 1 and V(5:4) is an error.
    if (lower_constant && constant_of(bounds.lower) > u) {
      SET_PENDING(LOWER_ABOVE_UPPER);
      return;
    }
    if (!length_known) OPERATOR_WORD(record, 4) = static_cast<std::int32_t>(ASSUMED_LENGTH_MARK + static_cast<std::uint32_t>(u));
  }
  // Identical bounds, as in V(I:I), mean length 1 whatever their value, so no length needs to be
  // computed.
  bool equal = SAME_OPERAND(bounds.lower, bounds.upper);

  if (DRIVER.CHECK_LEVEL != 0) {
    // An omitted upper bound is the length itself and cannot exceed it, and a constant against a
    // known length was tested above. Once the check is in place the operand is a record, so both
    // flags must be dropped.
    if (!upper_omitted && !(length_known && upper_constant)) {
      check(bounds.upper, UPPER_CHECK, LE_OP, length_operand);
      equal = false;
      upper_constant = false;
    }
    if (!equal && !(lower_constant && upper_constant)) {
      // The upper bound is handled first because this comparison takes the upper operand with its
      // check already in it. The lower bound then is a check record as well and must not be
      // treated as a plain 1, or the check would be lost from the tree.
      check(bounds.lower, LOWER_AGAINST_UPPER, LE_OP, bounds.upper);
      lower_is_one = false;
    }
    if (!lower_is_one && !(length_known && lower_constant)) check(bounds.lower, LOWER_CHECK, GE_OP, one);
  }

  // The length: upper - lower + 1.
  Word substring_length[2] = {one[0], one[1]};
  // With lower bound 1 the length upper - 1 + 1 is the upper bound itself. If neither this nor the
  // next case applies, the bounds are equal and the preset 1 stands.
  if (lower_is_one) {
    SET_OPERAND(substring_length, bounds.upper[0], bounds.upper[1]);
  } else if (!equal) {
    const std::uint32_t type = std::max(OPERAND_TYPE(bounds.lower[0]), OPERAND_TYPE(bounds.upper[0]));
    // Starts with no triples because the number of terms depends on both bounds. V(3:8) collects
    // +8, -3 and +1, hence 6.
    Word* sum = MAKE_TREE_RECORD(type, PLUS_MINUS_RECORD, 0);
    add_bound(sum, bounds.upper, false, "Upper substring expr");
    add_bound(sum, bounds.lower, true, "Lower substring expr");
    append(sum, PLUS_OP, one[0], one[1]);
    Word* saved = EXPR.CURRENT_RECORD;
    const std::int32_t saved_mark = EXPR.NARY_MARK;
    EXPR.CURRENT_RECORD = sum;
    EXPR.NARY_MARK = 1;
    AMASS(substring_length);
    EXPR.NARY_MARK = saved_mark;
    EXPR.CURRENT_RECORD = saved;
  }
  if (OPERAND_TYPE(substring_length[0]) != I4TYPE) CONVERT_OPERAND_TYPE(I4TYPE, substring_length);
  SET_OPERAND(OPERAND(record, 4), substring_length[0], substring_length[1]);
  record[0] = HEADER(CHTYPE, SUBSTRING_RECORD);

  // A lower bound of 1 adds no offset, so the record is complete and replaces the base on the
  // stack.
  if (lower_is_one) {
    SET_OPERAND(base, DESCRIPTOR(CHTYPE, SUBSTRING_OPERAND), WORD_OF(record));
    EXPR.CURRENT_RECORD = record;
    return;
  }
  // ARRAY_REF_IN_SUBSTRING takes over with the lower bound in the popped entry and the record as
  // current. Nothing may be pushed in between.
  SET_OPERAND(popped, bounds.lower[0], bounds.lower[1]);
  EXPR.CURRENT_RECORD = record;
  ARRAY_REF_IN_SUBSTRING();
}

}  // namespace korvo
