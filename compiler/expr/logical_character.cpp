// Logical folding, concatenation and character lengths. And, Or and Neqv
// records fold their constants (and short-cut with false and true);
// Concatenation records inline nested concatenations, join neighbouring
// constant strings and get their length operand; ZCHLEN gives the length of
// any character operand, known at compile time or as an operand.
#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/neighbours.h"
#include "compiler/expr/tree_building.h"

namespace korvo {
namespace {

// A negative length word stands for a length known only at run time, with an upper bound in its
// low 15 bits; this value carries a bound of zero.
constexpr std::int32_t ASSUMED_LENGTH = INT32_MIN;  // 0x80000000: a length (*)
// Equals 0x7FFF, so a capped length fits the 15-bit bound field and stays positive when read back
// as a 16-bit value.
constexpr std::int32_t LONGEST_STRING = 32767;
constexpr std::int32_t ASSUMED_LENGTH_HERE = 226;   // "A character name whose length is (*) must not be used here"
constexpr std::int32_t ZCHLEN_FAILURE = 375;        // fatal

std::int32_t chlen(const SYMBOL_ENTRY* entry) { return entry ? static_cast<std::int32_t>(entry->CHLEN) : 0; }

// The record grows by one triple at the heap top (it must end there).
Word* append_triple(Word* record) {
  // Only the heap top and the operand count change here; the caller must fill in the operator,
  // descriptor and value words.
  Word* triple = DRIVER.TREE_HEAP_TOP;
  SET_TREE_HEAP_TOP(triple + 3);
  SET_OPERAND_COUNT(record, OPERAND_COUNT(record) + 1);
  return triple;
}

// A record that does not end at the heap top is copied there first.
Word* at_heap_top(Word* record) {
  // Callers must go on with the returned pointer, since a record lying below other heap data comes
  // back as a copy.
  if (record + RECORD_WORDS(OPERAND_COUNT(record)) == DRIVER.TREE_HEAP_TOP) return record;
  return DUPLICATE_TREE_RECORD(record, OPERAND_COUNT(record));
}

// Two adjacent character constants become one new constant.
std::int32_t join_constants(std::int32_t first, std::int32_t second) {
  // The length word is reserved before the characters so that it precedes them, and is filled in
  // once both parts are counted. Each character takes a pool word of its own: 'AB' and 'C' give 3,
  // A, B, C.
  const std::int32_t length_word = RESERVE_CONSTANT_WORDS(1);
  std::int32_t length = 0;
  for (std::int32_t part : {first, second}) {
    const std::int32_t count = CHARACTER_LENGTH_AT(part);
    for (std::int32_t k = 1; k <= count; ++k) SET_POOL_BITS(RESERVE_CONSTANT_WORDS(1), CHARACTER_AT(part, k));
    length += count;
  }
  SET_POOL_BITS(length_word, static_cast<std::uint32_t>(length));
  CHECK_STACK_ROOM();
  return length_word;
}

std::int32_t capped_sum(std::int32_t sum, std::int32_t add) {
  // The sum is formed in 64 bits so it cannot overflow before the cap: 30000 + 5000 gives 32767.
  std::int64_t total = std::int64_t{sum} + add;
  return total > LONGEST_STRING ? LONGEST_STRING : static_cast<std::int32_t>(total);
}

}  // namespace

void FOLD_LOGICAL_TUPLE(Word* result) {
  Word* record = EXPR.CURRENT_RECORD;
  const std::uint32_t type = RECORD_TYPE(record);
  const Word operation = OPERATOR_WORD(record, 1);
  SORT_TREE_OPERANDS();
  const std::int32_t n = OPERAND_COUNT(record);
  // The scan finds only the unbroken run of constants at the end, so it relies on the sort having
  // put them there. With no constant last, the index stays n + 1 and folding is skipped.
  std::int32_t first_constant = n + 1;
  while (first_constant > 1 && IS_CONSTANT(OPERAND(record, first_constant - 1)[0])) --first_constant;
  if (first_constant <= n) {
    std::uint32_t value = 0;
    for (std::int32_t i = n; i >= first_constant; --i) {
      const Word* operand = OPERAND(record, i);
      const std::uint32_t operand_type = OPERAND_TYPE(operand[0]);
      std::uint32_t bits = 0;
      LOAD_POOL_BYTES(POOL_INDEX_OF(operand), &bits, TYPE_SIZE[operand_type]);
      // Narrow values are sign-extended so that operands of different widths combine over all 32
      // bits: 0xFF becomes 0xFFFFFFFF, and ANDing it with 0x1234 keeps 0x1234 instead of 0x34.
      if (operand_type == L1TYPE) bits = static_cast<std::uint32_t>(static_cast<std::int8_t>(bits));
      if (operand_type == L2TYPE) bits = static_cast<std::uint32_t>(static_cast<std::int16_t>(bits));
      if (i == n) value = bits;
      else if (operation == AND_OP) value &= bits;
      else if (operation == OR_OP) value |= bits;
      else value ^= bits;
    }
    // Clearing all 16 bytes keeps remnants of an earlier constant out of the bytes beyond the four
    // copied.
    std::memset(LEFT_HALF(), 0, 16);
    std::memcpy(LEFT_HALF(), &value, sizeof value);
    EXPR.CONSTANT_ACCUMULATOR.LENGTH = TYPE_SIZE[type];
    const std::int32_t folded = FIND_OR_ADD_CONSTANT();
    // A deciding constant replaces the whole record, non-constant operands included. This holds
    // for logical types only, because an integer x OR 1 is not 1. A neutral constant, such as 1
    // under AND, stays as an operand.
    const bool decided = IS_LOGICAL_TYPE(type) && ((operation == AND_OP && value == 0) ||
                                                   (operation == OR_OP && value == 1));
    if (first_constant == 1 || decided) {
      SET_OPERAND(result, DESCRIPTOR(type, CONSTANT_OPERAND), folded);
      return;
    }
    // The folded value takes the place of the first constant and the count drops the others: with
    // constants at 3 and 4 of four operands, operand 3 holds the result and three remain.
    SET_OPERAND(OPERAND(record, first_constant), DESCRIPTOR(type, CONSTANT_OPERAND), folded);
    SET_OPERAND_COUNT(record, first_constant);
  }
  if (!IS_LOGICAL_TYPE(type)) SHARE_RECORD();
  // The current record is read again after sharing, so the result refers to whichever record is
  // current by then.
  SET_OPERAND(result, DESCRIPTOR(type, DOWN_OPERAND), WORD_OF(EXPR.CURRENT_RECORD));
}

// Works on EXPR.CURRENT_RECORD, which must not have its length operand yet. A finished record
// holds the strings, then one length operand, with the length word in its first operator word;
// ZCHLEN reads both from there, and a later CMASS relies on this layout when it inlines the
// record.
void CMASS(Word* result) {
  Word* record = EXPR.CURRENT_RECORD;
  TRACE_AW(record, "Entering CMASS");

  // Nested concatenations give their strings, without their length operands.
  const std::int32_t n = OPERAND_COUNT(record);
  auto nested = [](const Word* operand) {
    return IS_DOWN(operand[0]) && RECORD_KIND(RECORD_OF(operand)) == CONCATENATION_RECORD;
  };
  std::int32_t first = 1;
  while (first <= n && !nested(OPERAND(record, first))) ++first;
  if (first <= n) {
    // The flattened list is built in a new record at the heap top, where it can grow; the nested
    // records are only read.
    Word* copy = BEGIN_TREE_RECORD();
    END_TREE_RECORD(copy, first - 1);
    COPY_RECORD_BODY(record, copy, first - 1);
    SET_OPERAND_COUNT(copy, first - 1);
    for (std::int32_t i = first; i <= n; ++i) {
      const Word* operand = OPERAND(record, i);
      Word* inner = nested(operand) ? RECORD_OF(operand) : nullptr;
      // The last operand of a nested record is its length and is left out: A // (B // C) has an
      // inner record of B, C and length, and becomes A, B, C.
      const std::int32_t parts = inner ? OPERAND_COUNT(inner) - 1 : 1;
      for (std::int32_t k = 1; k <= parts; ++k) {
        const Word* part = inner ? OPERAND(inner, k) : operand;
        Word* triple = append_triple(copy);
        // The operator is written afresh because the first operator word of a nested record holds
        // its length word.
        triple[0] = CONCATENATE_OP;
        triple[1] = part[0];
        triple[2] = part[1];
      }
    }
    CHECK_STACK_ROOM();
    record = EXPR.CURRENT_RECORD = copy;
  }

  // Neighbouring constant strings become one.
  for (std::int32_t i = 1; i < OPERAND_COUNT(record);) {
    Word* left = OPERAND(record, i);
    const Word* right = OPERAND(record, i + 1);
    if (IS_CONSTANT(left[0]) && IS_CONSTANT(right[0])) {
      // The index stays put after a join, so the new constant meets its next neighbour: 'A', 'B',
      // 'C' becomes 'AB', 'C' and then 'ABC'.
      SET_OPERAND(left, DESCRIPTOR(CHTYPE, CONSTANT_OPERAND), join_constants(POOL_INDEX_OF(left), POOL_INDEX_OF(right)));
      REMOVE_TRIPLE(record, i + 1);
    } else {
      ++i;
    }
  }
  if (OPERAND_COUNT(record) == 1 && IS_CONSTANT(OPERAND(record, 1)[0])) {
    SET_OPERAND(result, OPERAND(record, 1)[0], OPERAND(record, 1)[1]);
    return;
  }

  // The length operand and the length word.
  record = EXPR.CURRENT_RECORD = at_heap_top(record);
  const std::int32_t strings = OPERAND_COUNT(record);
  // The length triple is reserved now because the run-time sum is built above it on the heap,
  // after which this record could no longer grow. The string count is taken first, so the loop
  // below does not visit this triple.
  Word* length_triple = append_triple(record);
  length_triple[0] = 0;
  std::int32_t known_sum = 0;
  std::int32_t bound_sum = 0;
  Word* unknown_sum = nullptr;  // the Plus/Minus record of the lengths known only at run time
  std::uint32_t unknown_type = I1TYPE;
  // The sum record is made on first use. The largest operand type code is collected along the way
  // and goes into the header once all terms are in.
  auto add_to_unknown = [&](Word operator_word, Word descriptor, Word value) {
    if (!unknown_sum) unknown_sum = MAKE_TREE_RECORD(I1TYPE, PLUS_MINUS_RECORD, 0);
    Word* triple = append_triple(unknown_sum);
    triple[0] = operator_word;
    triple[1] = descriptor;
    triple[2] = value;
    unknown_type = std::max(unknown_type, OPERAND_TYPE(descriptor));
  };
  for (std::int32_t i = 1; i <= strings; ++i) {
    ZCHLEN(OPERAND(record, i));
    const std::int32_t length = EXPR.LENGTH_WORD;
    if (length < 0) {
      // The error is left pending and the result operand stays unwritten.
      if ((EXPR.IO_LIST_MODE || EXPR.IN_ARGUMENT_LIST || EXPR.IO_SPECIFIER_MODE) && length == ASSUMED_LENGTH) {
        SET_PENDING(ASSUMED_LENGTH_HERE);
        return;
      }
      Word operand[2] = {EXPR.LENGTH_DESCRIPTOR, EXPR.LENGTH_VALUE};
      Word* inner = IS_DOWN(operand[0]) ? RECORD_OF(operand) : nullptr;
      // A length that is itself a sum is spliced in term by term with its own operators, so N - M
      // adds +N and -M and the sum stays flat.
      if (inner && RECORD_KIND(inner) == PLUS_MINUS_RECORD) {
        for (std::int32_t k = 1; k <= OPERAND_COUNT(inner); ++k)
          add_to_unknown(OPERATOR_WORD(inner, k), OPERAND(inner, k)[0], OPERAND(inner, k)[1]);
      } else {
        add_to_unknown(PLUS_OP, operand[0], operand[1]);
      }
    } else {
      known_sum = capped_sum(known_sum, length);
    }
    // Known lengths count in both sums, run-time ones only here through their bound.
    bound_sum = capped_sum(bound_sum, length & 0x7FFF);
  }
  Word length_operand[2] = {DESCRIPTOR(I4TYPE, CONSTANT_OPERAND), 0};
  if (unknown_sum) {
    if (known_sum != 0) {
      // The known lengths enter the run-time sum as a single constant; the cap guarantees that it
      // fits two bytes.
      const Word constant[2] = {DESCRIPTOR(I2TYPE, CONSTANT_OPERAND), ENTER_INTEGER_CONSTANT(I2TYPE, known_sum)};
      add_to_unknown(PLUS_OP, constant[0], constant[1]);
    }
    unknown_sum[0] = HEADER(unknown_type, PLUS_MINUS_RECORD);
    // AMASS takes its input from the shared expression state, so the mark and the current record
    // are set for it and put back afterwards.
    const std::int32_t saved_mark = EXPR.NARY_MARK;
    EXPR.CURRENT_RECORD = unknown_sum;
    EXPR.NARY_MARK = 1;
    AMASS(length_operand);
    EXPR.NARY_MARK = saved_mark;
    EXPR.CURRENT_RECORD = record;
    if (OPERAND_TYPE(length_operand[0]) != I4TYPE) CONVERT_OPERAND_TYPE(I4TYPE, length_operand);
  } else {
    length_operand[1] = ENTER_INTEGER_CONSTANT(I4TYPE, known_sum);
  }
  // The length triple may have moved if the record was the heap's last.
  length_triple = TRIPLE(record, strings + 1);
  length_triple[1] = length_operand[0];
  length_triple[2] = length_operand[1];
  // A known length 5 and a run-time length bounded by 20 give sums of 5 and 25, stored as
  // 0x80000019.
  OPERATOR_WORD(record, 1) = static_cast<std::int32_t>(static_cast<std::uint32_t>(bound_sum) |
                                                       (known_sum != bound_sum ? 0x80000000u : 0u));
  EXPR.CURRENT_RECORD = record;
  SHARE_RECORD();
  SET_OPERAND(result, DESCRIPTOR(CHTYPE, DOWN_OPERAND), WORD_OF(EXPR.CURRENT_RECORD));
}

// Answers through EXPR.LENGTH_WORD, LENGTH_DESCRIPTOR and LENGTH_VALUE, which the next call
// overwrites. A zero descriptor means there is no length operand.
void ZCHLEN(const Word* operand) {
  SYMBOL_ENTRY* saved_symbol = DRIVER.CURRENT_SYMBOL;
  EXPR.LENGTH_WORD = 0;
  EXPR.LENGTH_DESCRIPTOR = 0;
  EXPR.LENGTH_VALUE = 0;
  auto length_operand = [](Word descriptor, Word value) {
    EXPR.LENGTH_DESCRIPTOR = descriptor;
    EXPR.LENGTH_VALUE = value;
  };
  auto hidden_length = [&](SYMBOL_ENTRY* entry, std::uint32_t type) {
    // The lookup leaves its find in DRIVER.CURRENT_SYMBOL, which is why the caller's symbol is
    // saved on entry and restored at the end.
    LOOKUP_NUMBERED_ENTRY(WORD_OF(entry), CHARACTER_LENGTH_KIND);
    length_operand(DESCRIPTOR(type, NAME_OPERAND), WORD_OF(DRIVER.CURRENT_SYMBOL));
  };
  switch (OPERAND_KIND(operand[0])) {
    case DOWN_OPERAND: {
      Word* record = RECORD_OF(operand);
      if (RECORD_KIND(record) == CHAR_RECORD || (RECORD_KIND(record) == CORE_RECORD && RECORD_TYPE(record) == CHTYPE)) {
        EXPR.LENGTH_WORD = 1;
      } else {
        // Other records are read in the layout CMASS leaves: length word in the first operator
        // word, length operand last.
        EXPR.LENGTH_WORD = static_cast<std::int32_t>(OPERATOR_WORD(record, 1));
        const Word* last = OPERAND(record, OPERAND_COUNT(record));
        length_operand(last[0], last[1]);
      }
      break;
    }
    case FUNCTION_OPERAND:
      EXPR.LENGTH_WORD = chlen(SYMBOL_OF(OPERAND(RECORD_OF(operand), 1)));
      break;
    case SUBSTRING_OPERAND:
    case ARRAY_OPERAND: {
      Word* record = RECORD_OF(operand);
      const Word* length = OPERAND(record, 4);
      const std::int32_t variable_length = chlen(SYMBOL_OF(OPERAND(record, 1)));
      length_operand(length[0], length[1]);
      if (IS_CONSTANT(length[0])) {
        EXPR.LENGTH_WORD = static_cast<std::int16_t>(POOL_BITS(POOL_INDEX_OF(length)) & 0xFFFF);
      } else {
        // The variable's own length serves as the bound: 20 gives 0x80000014. For a substring of a
        // (*) variable, a usable bound kept in the fourth operator word is taken instead.
        EXPR.LENGTH_WORD = static_cast<std::int32_t>(0x80000000u | static_cast<std::uint32_t>(variable_length));
        const auto bound = static_cast<std::int32_t>(OPERATOR_WORD(record, 4));
        if (OPERAND_KIND(operand[0]) == SUBSTRING_OPERAND && variable_length == ASSUMED_LENGTH && bound != ASSUMED_LENGTH &&
            bound != 0)
          EXPR.LENGTH_WORD = bound;
      }
      break;
    }
    case NAME_OPERAND: {
      SYMBOL_ENTRY* entry = SYMBOL_OF(operand);
      EXPR.LENGTH_WORD = chlen(entry);
      if (EXPR.LENGTH_WORD == ASSUMED_LENGTH) hidden_length(entry, I4TYPE);
      break;
    }
    case CONSTANT_OPERAND:
      EXPR.LENGTH_WORD = static_cast<std::int16_t>(POOL_BITS(POOL_INDEX_OF(operand)) & 0xFFFF);
      break;
    default: REPORT_FATAL(ZCHLEN_FAILURE);
  }
  // A converted length counts as the length before its conversion; a length
  // checked at run time whose value is a constant is that constant.
  Word length[2] = {EXPR.LENGTH_DESCRIPTOR, EXPR.LENGTH_VALUE};
  // CMASS converts run-time lengths to I4TYPE; looking beneath the conversion lets an outer
  // concatenation see the original type and splice the sum. It comes before the check test so that
  // a check under a conversion is found too.
  if (IS_DOWN(length[0]) && RECORD_KIND(RECORD_OF(length)) == TYPE_CONVERSION_RECORD) {
    const Word* inner = OPERAND(RECORD_OF(length), 1);
    length_operand(inner[0], inner[1]);
    length[0] = inner[0];
    length[1] = inner[1];
  }
  if (IS_DOWN(length[0]) && RECORD_KIND(RECORD_OF(length)) == CHECK_RECORD &&
      IS_CONSTANT(OPERAND(RECORD_OF(length), 1)[0])) {
    const Word* checked = OPERAND(RECORD_OF(length), 1);
    EXPR.LENGTH_WORD = static_cast<std::int16_t>(POOL_BITS(POOL_INDEX_OF(checked)) & 0xFFFF);
    length_operand(DESCRIPTOR(I2TYPE, CONSTANT_OPERAND), ENTER_INTEGER_CONSTANT(I2TYPE, EXPR.LENGTH_WORD));
  }
  // Only positive lengths get a constant operand here; run-time words are negative, and a zero
  // length keeps its zero descriptor.
  if (EXPR.LENGTH_DESCRIPTOR == 0 && EXPR.LENGTH_WORD > 0)
    length_operand(DESCRIPTOR(I2TYPE, CONSTANT_OPERAND), ENTER_INTEGER_CONSTANT(I2TYPE, EXPR.LENGTH_WORD));
  DRIVER.CURRENT_SYMBOL = saved_symbol;
}

}  // namespace korvo
