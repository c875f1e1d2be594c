// Arithmetic simplification: a Plus/Minus or Multiplication record is
// brought into the normal form that the code generator expects. Constants
// are converted to the record's type, the operands sorted (constants last),
// the constants folded into one, identities dropped and x - x cancelled; in
// an optimised unit nested records are flattened, short-integer conversions
// removed and common constant factors taken out, and the work is done twice.
#include <vector>

#include "compiler/driver/pools.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/tree_building.h"

namespace korvo {
namespace {

// The state of one simplification cycle.
struct Cycle {
  Word* record = nullptr;
  // Meaningful only while has_factor is set.
  std::int32_t factor = 0;
  bool has_factor = false;
  bool narrowing = false;  // kept across the cycles of one AMASS
};

// AMASS takes its repeat count from OPTIONS.optimise instead, so a second cycle can run with these
// rewrites off.
bool optimising() { return DRIVER.OPTIMISE_REQUESTED && !DRIVER.STATEMENT_FUNCTION_DEFINED; }

bool is_minus(Word operator_word) { return operator_word == MINUS_OP || operator_word == UNARY_MINUS_OP; }

// The number of triples that stand between `record` and the heap top.
std::int32_t count_from_heap_top(Word* record) {
  // The division drops a remainder: a distance of 8, 9 or 10 words gives 2 triples.
  return static_cast<std::int32_t>((DRIVER.TREE_HEAP_TOP - record - 2) / 3);
}

// A new record at the heap top with the first n triples of `source`.
Word* copy_prefix(Word* source, std::int32_t n) {
  // n may be 0, as when flatten inlines the very first operand. The copy ends at the heap top,
  // which is what append_triple needs to extend it.
  Word* copy = BEGIN_TREE_RECORD();
  END_TREE_RECORD(copy, n);
  COPY_RECORD_BODY(source, copy, n);
  SET_OPERAND_COUNT(copy, n);
  return copy;
}

// Appends a triple to the record that ends at the heap top.
void append_triple(Word* record, Word operator_word, const Word* operand) {
  // The record must still be the last thing on the heap. Its count is derived from the distance to
  // the top, so anything built in between would be counted as operands.
  Word* triple = DRIVER.TREE_HEAP_TOP;
  SET_TREE_HEAP_TOP(triple + 3);
  triple[0] = operator_word;
  triple[1] = operand[0];
  triple[2] = operand[1];
  SET_OPERAND_COUNT(record, count_from_heap_top(record));
}

void swap_triples(Word* record, std::int32_t i, std::int32_t j) {
  for (int w = 0; w < 3; ++w) std::swap(TRIPLE(record, i)[w], TRIPLE(record, j)[w]);
}

// SHARE_RECORD takes its record from EXPR.CURRENT_RECORD and leaves its answer there, so callers
// must go on with the returned pointer. The current record is changed as a side effect.
Word* share(Word* record) {
  EXPR.CURRENT_RECORD = record;
  SHARE_RECORD();
  return EXPR.CURRENT_RECORD;
}

void convert_if_needed(std::uint32_t type, Word* operand) {
  if (OPERAND_TYPE(operand[0]) != type) CONVERT_OPERAND_TYPE(type, operand);
}

// The record under a DOWN operand, or null.
Word* down_record(const Word* operand) { return IS_DOWN(operand[0]) ? RECORD_OF(operand) : nullptr; }

bool is_product_kind(std::int32_t kind) { return kind == MULTIPLICATION_RECORD || kind == SPECIAL_MULTIPLY_RECORD; }

// A two-operand product whose last operand is an integer constant.
bool is_scaled(Word* record, bool special_allowed) {
  // Relies on the operands being sorted with constants last: i * 4 is recognised, 4 * i is not. A
  // null record is accepted and gives false.
  if (!record || OPERAND_COUNT(record) != 2) return false;
  std::int32_t kind = RECORD_KIND(record);
  if (kind != MULTIPLICATION_RECORD && !(special_allowed && kind == SPECIAL_MULTIPLY_RECORD)) return false;
  return IS_CONSTANT(OPERAND(record, 2)[0]);
}

Word* make_product(std::uint32_t type, const Word* left, const Word* right) {
  Word* product = MAKE_TREE_RECORD(type, MULTIPLICATION_RECORD, 2);
  OPERATOR_WORD(product, 1) = MULTIPLY_OP;
  OPERATOR_WORD(product, 2) = MULTIPLY_OP;
  SET_OPERAND(OPERAND(product, 1), left[0], left[1]);
  SET_OPERAND(OPERAND(product, 2), right[0], right[1]);
  return product;
}

std::int32_t integer_constant_operand(std::uint32_t type, std::int64_t value) {
  return ENTER_INTEGER_CONSTANT(type, value);
}

// ---- Optimising rewrites -------------------------------------------------------

// INTEGER*2 sums and products of converted wider integers are formed in the
// wider type and converted once at the end.
void narrow_short_record(Cycle& cycle) {
  Word* copy = DUPLICATE_TREE_RECORD(cycle.record, OPERAND_COUNT(cycle.record));
  // The duplicate is a new record, so it must not inherit the value link and use count of the
  // original.
  VALUE_LINK(copy) = USE_COUNT(copy) = 0;
  std::uint32_t highest = 0;
  // Inside an argument list the loop does not run, `highest` stays 0 and the record is kept as it
  // was.
  for (std::int32_t i = 1; i <= OPERAND_COUNT(copy) && !EXPR.IN_ARGUMENT_LIST; ++i) {
    Word* operand = OPERAND(copy, i);
    Word* conversion = down_record(operand);
    if (!conversion || RECORD_KIND(conversion) != TYPE_CONVERSION_RECORD) continue;
    Word* inner = OPERAND(conversion, 1);
    if (!IS_INTEGER_TYPE(OPERAND_TYPE(inner[0]))) continue;
    SET_OPERAND(operand, inner[0], inner[1]);
    highest = std::max(highest, OPERAND_TYPE(inner[0]));
  }
  if (highest == 0) return;
  // With INTEGER*4 i and j, the sum of i and j each converted to INTEGER*2 becomes i + j in
  // INTEGER*4. The low 16 bits of a sum, difference or product depend only on the low 16 bits of
  // its operands, so one conversion at the end gives the same value.
  copy[0] = HEADER(std::max<std::uint32_t>(highest, I2TYPE), RECORD_KIND(copy));
  cycle.record = share(copy);
  // The next cycle starts again from the wide record and overwrites the result, so it must still
  // know that the result has to be narrowed.
  cycle.narrowing = true;
}

// In an INTEGER*4 sum, an INTEGER*2 operand that also appears converted is
// converted wherever it stands, so that equal operands meet.
void widen_short_operands(Word* record) {
  const std::int32_t n = OPERAND_COUNT(record);
  for (std::int32_t i = 2; i <= n; ++i) {
    Word* conversion = down_record(OPERAND(record, i));
    if (OPERAND_TYPE(OPERAND(record, i)[0]) != I4TYPE || !conversion ||
        RECORD_KIND(conversion) != TYPE_CONVERSION_RECORD)
      continue;
    const Word* inner = OPERAND(conversion, 1);
    if (OPERAND_TYPE(inner[0]) != I2TYPE) continue;
    // Only operands ahead of the conversion are compared, and they are changed in place. For k
    // minus a converted k, both operands then have the same type and can cancel.
    for (std::int32_t j = 1; j < i; ++j)
      if (SAME_OPERAND(OPERAND(record, j), inner)) CONVERT_OPERAND_TYPE(I4TYPE, OPERAND(record, j));
  }
}

// a*F + b*F + c*F + k*F becomes (a + b + c + k) * F.
void take_out_common_factor(Cycle& cycle) {
  Word* record = cycle.record;
  const std::int32_t n = OPERAND_COUNT(record);
  bool found = false;
  std::int32_t factor = 0;
  // The first pass only reads: every operand that is not a constant must be a product ending in
  // the same constant, or the record is left alone. Plain constants are judged in the second pass,
  // once the factor is known.
  for (std::int32_t i = 1; i <= n; ++i) {
    const Word* operand = OPERAND(record, i);
    if (IS_CONSTANT(operand[0])) continue;
    Word* product = down_record(operand);
    if (!product || !is_product_kind(RECORD_KIND(product)) || !IS_CONSTANT(OPERAND(product, OPERAND_COUNT(product))[0]))
      return;
    std::int32_t value = CONSTANT_WORD_VALUE(OPERAND(product, OPERAND_COUNT(product)));
    if (found && value != factor) return;
    found = true;
    factor = value;
  }
  if (!found) return;
  Word* heap_mark = DRIVER.TREE_HEAP_TOP;
  Word* copy = DUPLICATE_TREE_RECORD(record, n);
  VALUE_LINK(copy) = USE_COUNT(copy) = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    Word* operand = OPERAND(copy, i);
    const std::uint32_t type = OPERAND_TYPE(operand[0]);
    if (IS_CONSTANT(operand[0])) {
      std::int64_t value = CONSTANT_WORD_VALUE(operand);
      // Each constant must divide evenly: i*4 + j*4 + 8 becomes (i + j + 2) * 4, but with 6 in
      // place of 8 the remainder 2 ends the rewrite and cycle.record stays as it was. A factor of
      // 0 cannot divide, and INT32_MIN / -1 does not fit in 32 bits.
      if (factor == 0 || value % factor != 0 || (factor == -1 && value == INT32_MIN)) {
        EXPR.CURRENT_RECORD = record;
        DRIVER.TREE_HEAP_TOP = heap_mark;
        return;
      }
      SET_OPERAND(operand, DESCRIPTOR(type, CONSTANT_OPERAND), integer_constant_operand(type, value / factor));
      continue;
    }
    Word* product = down_record(operand);
    const std::int32_t m = OPERAND_COUNT(product);
    if (m == 2) {
      SET_OPERAND(operand, OPERAND(product, 1)[0], OPERAND(product, 1)[1]);
      continue;
    }
    // A longer product loses just its last operand, i * j * 4 becoming i * j. The operand that is
    // now last is brought to the record's type, as cycle_once also does after it drops operands.
    Word* shorter = copy_prefix(product, m - 1);
    convert_if_needed(RECORD_TYPE(shorter), OPERAND(shorter, m - 1));
    TRACE_DV(shorter, "AMASS 1");
    SET_OPERAND(operand, DESCRIPTOR(RECORD_TYPE(shorter), DOWN_OPERAND), WORD_OF(share(shorter)));
  }
  // With a factor of 1 the shortened record is already the whole value, so no multiplication has
  // to be put back.
  cycle.has_factor = factor != 1;
  cycle.factor = factor;
  cycle.record = share(copy);
  TRACE_DV(cycle.record, "AMASS 2");
}

bool inlinable(std::int32_t outer_kind, const Word* operand) {
  Word* inner = down_record(operand);
  if (!inner || OPERAND_TYPE(operand[0]) > I4TYPE) return false;
  std::int32_t kind = RECORD_KIND(inner);
  return kind == outer_kind || (is_product_kind(kind) && is_product_kind(outer_kind) && kind + outer_kind == 47);
}

// Operands that are records of the same kind give their own operands.
void flatten(Cycle& cycle) {
  Word* record = cycle.record;
  const std::int32_t kind = RECORD_KIND(record);
  const std::int32_t n = OPERAND_COUNT(record);
  std::int32_t first = 1;
  while (first <= n && !inlinable(kind, OPERAND(record, first))) ++first;
  if (first > n) return;
  // The operands before the first inlinable one are copied in one go; from there on each is
  // appended, either as it stands or replaced by its own operands.
  Word* copy = copy_prefix(record, first - 1);
  for (std::int32_t i = first; i <= n; ++i) {
    const Word outer_word = OPERATOR_WORD(record, i);
    const Word* operand = OPERAND(record, i);
    if (!inlinable(kind, operand)) {
      append_triple(copy, outer_word, operand);
      continue;
    }
    Word* inner = RECORD_OF(operand);
    for (std::int32_t k = 1; k <= OPERAND_COUNT(inner); ++k) {
      Word word = OPERATOR_WORD(inner, k);
      // An outer minus turns each inner sign round: a - (b + c - d) gives a - b - c + d.
      // Multiplication operators pass unchanged. Without an outer minus, a unary minus that no
      // longer comes first becomes a subtraction, so a + (-b + c) gives a - b + c.
      if (is_minus(outer_word)) word = word == PLUS_OP ? Word{MINUS_OP} : is_minus(word) ? Word{PLUS_OP} : word;
      else if (word == UNARY_MINUS_OP && OPERAND_COUNT(copy) > 0) word = MINUS_OP;
      append_triple(copy, word, OPERAND(inner, k));
    }
  }
  TRACE_DV(copy, "AMASS 4");
  SET_OPERAND_COUNT(copy, count_from_heap_top(copy));
  CHECK_STACK_ROOM();
  cycle.record = share(copy);
  // In an INTEGER*4 record the first operand sheds a conversion from another integer type and
  // stands in its own type. If an equal INTEGER*2 operand still stands converted further on,
  // widen_short_operands converts the first one again in a later cycle.
  Word* first_conversion = down_record(OPERAND(cycle.record, 1));
  if (RECORD_TYPE(cycle.record) == I4TYPE && first_conversion &&
      RECORD_KIND(first_conversion) == TYPE_CONVERSION_RECORD &&
      IS_INTEGER_TYPE(OPERAND_TYPE(OPERAND(first_conversion, 1)[0]))) {
    const Word* inner = OPERAND(first_conversion, 1);
    SET_OPERAND(OPERAND(cycle.record, 1), inner[0], inner[1]);
  }
}

// ---- Results -----------------------------------------------------------------------

void narrow_result(const Cycle& cycle, Word* result) {
  if (cycle.narrowing && OPERAND_TYPE(result[0]) != I2TYPE) CONVERT_OPERAND_TYPE(I2TYPE, result);
}

// A record result (step 8), multiplied by the factor when one was taken out.
void record_result(Cycle& cycle, Word* result) {
  // The operand is built from cycle.record alone, so a caller with a factor must have put the
  // product there beforehand.
  const std::uint32_t type = RECORD_TYPE(cycle.record);
  SET_OPERAND(result, DESCRIPTOR(type, DOWN_OPERAND), WORD_OF(cycle.record));
  narrow_result(cycle, result);
}

Word* multiply_by_factor(Cycle& cycle, std::uint32_t type, const Word* operand) {
  // The factor goes on the right, where is_scaled looks for the constant.
  Word factor[2] = {DESCRIPTOR(type, CONSTANT_OPERAND), integer_constant_operand(type, cycle.factor)};
  Word* product = make_product(type, operand, factor);
  Word* shared = share(product);
  TRACE_DV(shared, "AMASS 3");
  return shared;
}

// One surviving operand (step 9).
void operand_result(Cycle& cycle, std::uint32_t type, const Word* operand, Word* result) {
  // For i*4 + j*4 - j*4 the factor 4 is taken out, j - j cancels and i is left; the result is then
  // the product i * 4.
  if (cycle.has_factor) {
    cycle.record = multiply_by_factor(cycle, type, operand);
    record_result(cycle, result);
    return;
  }
  SET_OPERAND(result, operand[0], operand[1]);
  narrow_result(cycle, result);
}

// A constant result from the accumulator's left half (step 10).
void constant_result(Cycle& cycle, std::uint32_t type, Word* result) {
  if (cycle.has_factor || (cycle.narrowing && type == I4TYPE)) {
    std::int64_t value = 0;
    // The bytes are copied into the low end of a zeroed value and then sign-extended by type: an
    // INTEGER*2 constant with bytes FD FF reads as 65533 and becomes -3.
    std::memcpy(&value, LEFT_HALF(), static_cast<std::size_t>(TYPE_SIZE[type]));
    value = type == I2TYPE ? static_cast<std::int16_t>(value) : type == I1TYPE ? static_cast<std::int8_t>(value)
                                                                                : static_cast<std::int32_t>(value);
    // The factor is applied before the narrowing and in 64 bits; the value is then wrapped to the
    // width of its type. Narrowed to INTEGER*2, 70000 becomes 4464.
    if (cycle.has_factor) value *= cycle.factor;
    if (cycle.narrowing && type == I4TYPE) type = I2TYPE;
    value = type == I4TYPE ? static_cast<std::int32_t>(value & 0xFFFFFFFF) : static_cast<std::int16_t>(value & 0xFFFF);
    SET_OPERAND(result, DESCRIPTOR(type, CONSTANT_OPERAND), integer_constant_operand(type, value));
    return;
  }
  // FIND_OR_ADD_CONSTANT takes no arguments and works from the accumulator, so the length has to
  // be set before the call.
  EXPR.CONSTANT_ACCUMULATOR.LENGTH = TYPE_SIZE[type];
  SET_OPERAND(result, DESCRIPTOR(type, CONSTANT_OPERAND), FIND_OR_ADD_CONSTANT());
}

void zero_result(Cycle& cycle, std::uint32_t type, Word* result) {
  // Going through constant_result keeps the narrowing: a zero from a widened record still comes
  // out as INTEGER*2.
  std::memset(LEFT_HALF(), 0, 16);
  constant_result(cycle, type, result);
}

// ---- The two patterns of an optimised integer record (step 7) ---------------

bool fits32(std::int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

// ((q * c3) +- c2) * c1 becomes (q * c3c1) +- c2c1.
bool distribute_factor(Cycle& cycle) {
  Word* record = cycle.record;
  const std::uint32_t type = RECORD_TYPE(record);
  if (!is_scaled(record, true)) return false;
  Word* sum = down_record(OPERAND(record, 1));
  if (!sum || RECORD_KIND(sum) != PLUS_MINUS_RECORD || OPERAND_COUNT(sum) != 2 || !IS_CONSTANT(OPERAND(sum, 2)[0]))
    return false;
  Word* inner = down_record(OPERAND(sum, 1));
  if (!is_scaled(inner, false)) return false;
  // ((i * 4) + 2) * 3 has c1 = 3, c2 = 2 and c3 = 4 and becomes i * 12 + 6. The products are
  // formed in 64 bits so that fits32 can see an overflow, in which case the record is kept.
  const std::int64_t c1 = CONSTANT_WORD_VALUE(OPERAND(record, 2));
  const std::int64_t c2c1 = CONSTANT_WORD_VALUE(OPERAND(sum, 2)) * c1;
  const std::int64_t c3c1 = CONSTANT_WORD_VALUE(OPERAND(inner, 2)) * c1;
  if (!fits32(c2c1) || !fits32(c3c1)) return false;
  const Word scaled[2] = {DESCRIPTOR(type, CONSTANT_OPERAND), integer_constant_operand(type, c3c1)};
  Word* product = share(make_product(type, OPERAND(inner, 1), scaled));
  Word* result = MAKE_TREE_RECORD(type, PLUS_MINUS_RECORD, 2);
  // The operators come from the old sum, so a subtracted constant is still subtracted.
  OPERATOR_WORD(result, 1) = OPERATOR_WORD(sum, 1);
  OPERATOR_WORD(result, 2) = OPERATOR_WORD(sum, 2);
  SET_OPERAND(OPERAND(result, 1), DESCRIPTOR(type, DOWN_OPERAND), WORD_OF(product));
  SET_OPERAND(OPERAND(result, 2), DESCRIPTOR(type, CONSTANT_OPERAND), integer_constant_operand(type, c2c1));
  cycle.record = share(result);
  TRACE_DV(cycle.record, "AMASS 7");
  return true;
}

// q * c + q becomes q * (c + 1); q * c - q becomes q * (c - 1).
bool absorb_operand(Cycle& cycle) {
  Word* record = cycle.record;
  const std::uint32_t type = RECORD_TYPE(record);
  if (RECORD_KIND(record) != PLUS_MINUS_RECORD || OPERAND_COUNT(record) != 2 || OPERATOR_WORD(record, 1) != PLUS_OP)
    return false;
  Word* product = down_record(OPERAND(record, 1));
  // The product must be the first operand and the lone q the second; q + q * c is not matched in
  // that order.
  if (!is_scaled(product, true) || !SAME_OPERAND(OPERAND(product, 1), OPERAND(record, 2))) return false;
  // i * 4 + i gives c = 5, and i * 4 - i gives c = 3.
  const std::int64_t c = CONSTANT_WORD_VALUE(OPERAND(product, 2)) + (OPERATOR_WORD(record, 2) == PLUS_OP ? 1 : -1);
  if (!fits32(c)) return false;
  const Word scale[2] = {DESCRIPTOR(type, CONSTANT_OPERAND), integer_constant_operand(type, c)};
  cycle.record = share(make_product(type, OPERAND(product, 1), scale));
  return true;
}

// ---- One cycle -----------------------------------------------------------------------

void cycle_once(Cycle& cycle, Word* result) {
  TRACE_DV(cycle.record, "AMASS 99");
  // A factor belongs to one cycle: by the end of the cycle it has been multiplied back into the
  // result.
  cycle.has_factor = false;
  if (optimising()) {
    // The type is read again from cycle.record after each rewrite, because an INTEGER*2 record may
    // come out of the first step as INTEGER*4 and must meet the later tests as such.
    if (RECORD_TYPE(cycle.record) == I2TYPE) narrow_short_record(cycle);
    else if (RECORD_TYPE(cycle.record) == I4TYPE && RECORD_KIND(cycle.record) == PLUS_MINUS_RECORD)
      widen_short_operands(cycle.record);
    if (RECORD_TYPE(cycle.record) <= I4TYPE && RECORD_KIND(cycle.record) == PLUS_MINUS_RECORD)
      take_out_common_factor(cycle);
    if (RECORD_TYPE(cycle.record) <= I4TYPE) flatten(cycle);
  }

  // Constants in the record's type.
  Word* record = cycle.record;
  const std::int32_t kind = RECORD_KIND(record);
  const std::uint32_t type = RECORD_TYPE(record);
  std::int32_t n = OPERAND_COUNT(record);
  std::int32_t constants = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    Word* operand = OPERAND(record, i);
    if (IS_CONSTANT(operand[0])) {
      ++constants;
      // A special multiply keeps its constants in their own types, which is why the folding below
      // tracks a running type.
      if (OPERAND_TYPE(operand[0]) != type && kind != SPECIAL_MULTIPLY_RECORD) CONVERT_OPERAND_TYPE(type, operand);
    } else if (type == C16TYPE && OPERAND_TYPE(operand[0]) != C16TYPE) {
      CONVERT_OPERAND_TYPE(C16TYPE, operand);
    }
    if (IS_COMPLEX_TYPE(type) && kind == MULTIPLICATION_RECORD && OPERAND_KIND(operand[0]) == ARRAY_OPERAND)
      ++OPERATOR_WORD(RECORD_OF(operand), 2);
  }
  EXPR.CURRENT_RECORD = record;
  // Folding and cancelling both depend on this order: constants must stand last, and equal
  // operands next to each other.
  SORT_TREE_OPERANDS();

  // Folding: the constants are now the last operands.
  if (constants > 0) {
    // v is the position of the first constant: i * 2 * 3 has n = 3 and two constants, so v = 2.
    const std::int32_t v = n - constants + 1;
    Word* triple = TRIPLE(record, v);
    std::uint32_t running = OPERAND_TYPE(triple[1]);
    LOAD_POOL_BYTES(static_cast<std::int32_t>(triple[2]), LEFT_HALF(), TYPE_SIZE[running]);
    // The rest of the 16 bytes is cleared so that nothing from an earlier constant stays behind a
    // shorter one.
    std::memset(LEFT_HALF() + TYPE_SIZE[running], 0, static_cast<std::size_t>(16 - TYPE_SIZE[running]));
    if (is_minus(triple[0])) {
      // The sign moves into the constant: i - 3 - 4 starts the accumulator at -3, subtracts 4 and
      // ends as i + (-7).
      triple[0] = PLUS_OP;
      // A nonzero return abandons the cycle with `result` unwritten.
      if (FOLD_CONSTANT_OP(FOLD_NEGATE, running, running, 0, 0) != 0) return;
    }
    for (std::int32_t i = v + 1; i <= n; ++i) {
      Word* later = TRIPLE(record, i);
      std::int32_t operation = later[0] == MULTIPLY_OP ? FOLD_MULTIPLY : is_minus(later[0]) ? FOLD_SUBTRACT : FOLD_ADD;
      if (FOLD_CONSTANT_OP(operation, running, OPERAND_TYPE(later[1]), 0, static_cast<std::int32_t>(later[2])) != 0)
        return;
      running = std::max(running, OPERAND_TYPE(later[1]));
    }
    // Nothing but constants: the accumulator already holds the whole value.
    if (v == 1) {
      constant_result(cycle, running, result);
      return;
    }
    n = v;
    EXPR.CONSTANT_ACCUMULATOR.LENGTH = TYPE_SIZE[running];
    const std::int32_t folded = FIND_OR_ADD_CONSTANT();
    bool drop = false;
    // In an argument list the identities stay: i + 0 and i * 1 remain records.
    if (!EXPR.IN_ARGUMENT_LIST) {
      if (CONSTANT_IS_ZERO(running, folded)) {
        // A zero in a product makes the whole record zero, whereas in a sum just the constant is
        // dropped.
        if (kind != PLUS_MINUS_RECORD) {
          zero_result(cycle, type, result);
          return;
        }
        drop = true;
      } else if (kind != PLUS_MINUS_RECORD && running == type && CONSTANT_IS_ONE(type, folded)) {
        drop = true;
      }
    }
    if (drop) {
      // v is at least 2 here, so one operand or more remains. A single operand with a minus is not
      // returned as it stands, since that would lose its sign; it goes on as a record of one
      // operand.
      n = v - 1;
      convert_if_needed(type, OPERAND(record, n));
      if (n == 1 && !is_minus(OPERATOR_WORD(record, 1))) {
        operand_result(cycle, type, OPERAND(record, 1), result);
        return;
      }
    } else {
      SET_OPERAND(OPERAND(record, v), DESCRIPTOR(running, CONSTANT_OPERAND), folded);
    }
    SET_OPERAND_COUNT(record, n);
  }

  // x - x cancels.
  if (kind == PLUS_MINUS_RECORD) {
    for (std::int32_t i = 1; i < OPERAND_COUNT(record);) {
      if (SAME_OPERAND(OPERAND(record, i), OPERAND(record, i + 1)) &&
          OPERATOR_WORD(record, i) + OPERATOR_WORD(record, i + 1) == PLUS_OP + MINUS_OP) {
        // The later triple goes first so that position i is still valid for the second removal. i
        // is not advanced, so the operands that move up are compared next.
        REMOVE_TRIPLE(record, i + 1);
        REMOVE_TRIPLE(record, i);
      } else {
        ++i;
      }
    }
    n = OPERAND_COUNT(record);
    if (n == 0) {
      SET_OPERAND_COUNT(record, 1);  // a record never has fewer than one operand
      zero_result(cycle, type, result);
      return;
    }
    convert_if_needed(type, OPERAND(record, n));
    if (n == 1 && OPERATOR_WORD(record, 1) == PLUS_OP) {
      const Word* only = OPERAND(record, 1);
      if (IS_CONSTANT(only[0])) {
        // constant_result reads the accumulator, which may hold something else by now, so the
        // constant is loaded again from the pool.
        LOAD_POOL_BYTES(POOL_INDEX_OF(only), LEFT_HALF(), TYPE_SIZE[OPERAND_TYPE(only[0])]);
        constant_result(cycle, OPERAND_TYPE(only[0]), result);
      } else {
        operand_result(cycle, type, only, result);
      }
      return;
    }
    if (n == 2 && SAME_OPERAND(OPERAND(record, 1), OPERAND(record, 2)) && OPERATOR_WORD(record, 1) == PLUS_OP &&
        OPERATOR_WORD(record, 2) == PLUS_OP && type <= I4TYPE) {
      // i + i becomes i * 2 in the same record, a form that is_scaled recognises if this record is
      // later an operand.
      record[0] = HEADER(type, MULTIPLICATION_RECORD);
      OPERATOR_WORD(record, 1) = OPERATOR_WORD(record, 2) = MULTIPLY_OP;
      SET_OPERAND(OPERAND(record, 2), DESCRIPTOR(type, CONSTANT_OPERAND), integer_constant_operand(type, 2));
    } else if (n >= 2 && OPERATOR_WORD(record, 1) == MINUS_OP && OPERATOR_WORD(record, 2) == PLUS_OP &&
               OPERAND_TYPE(OPERAND(record, 1)[0]) == OPERAND_TYPE(OPERAND(record, 2)[0])) {
      // -i + j becomes j - i, since the operators move with their operands. This saves a separate
      // negation.
      swap_triples(record, 1, 2);
    }
  }

  // The in-place changes are finished at this point; afterwards the record may be shared with
  // equal ones.
  cycle.record = share(record);
  if (cycle.has_factor) {
    const Word whole[2] = {DESCRIPTOR(type, DOWN_OPERAND), WORD_OF(cycle.record)};
    cycle.record = multiply_by_factor(cycle, type, whole);
  } else if (optimising() && type <= I4TYPE) {
    // The second pattern is tried only if the first did not match. A record with a factor skips
    // both, as its product has just been built.
    if (!distribute_factor(cycle)) absorb_operand(cycle);
  }
  record_result(cycle, result);
}

}  // namespace

// Sorts the operands of EXPR.CURRENT_RECORD in place by repeated exchange of neighbours. Unless
// EXPR.NARY_MARK is 1 the order is left alone.
void SORT_TREE_OPERANDS() {
  Word* record = EXPR.CURRENT_RECORD;
  TRACE_AW(record, "BEFORE SORT");
  const std::int32_t n = OPERAND_COUNT(record);
  const auto mask = static_cast<std::uint32_t>(EXPR.SORT_KEY_MASK);
  auto key_greater = [mask](const Word* a, const Word* b) {
    auto da = static_cast<std::uint32_t>(a[0]) & mask;
    auto db = static_cast<std::uint32_t>(b[0]) & mask;
    // The mask applies to the descriptor word alone; the second word breaks ties. Equal keys are
    // not exchanged, so they keep their order and the loop comes to an end.
    if (da != db) return da > db;
    return static_cast<std::uintptr_t>(a[1]) > static_cast<std::uintptr_t>(b[1]);
  };
  for (bool swapped = EXPR.NARY_MARK == 1; swapped;) {
    swapped = false;
    for (std::int32_t i = 1; i < n; ++i) {
      if (key_greater(OPERAND(record, i), OPERAND(record, i + 1))) {
        swap_triples(record, i, i + 1);
        swapped = true;
      }
    }
  }
  // A mask set by a caller holds for one sort, even if nothing was moved.
  EXPR.SORT_KEY_MASK = ~Word{0};
  TRACE_AW(record, "AFTER SORT");
}

// Takes its input from EXPR.CURRENT_RECORD and leaves the simplified record there, with the
// operand that stands for the value in `result`. A second cycle overwrites the result of the
// first.
void AMASS(Word* result) {
  Cycle cycle;
  cycle.record = EXPR.CURRENT_RECORD;
  for (std::int32_t repeat = OPTIONS.optimise ? 1 : 0;; --repeat) {
    cycle_once(cycle, result);
    EXPR.CURRENT_RECORD = cycle.record;
    // Stops early on a pending message, or when the result is a constant or plain operand with no
    // record left to work on.
    if (DRIVER.PENDING_MESSAGE != 0 || repeat == 0 || !IS_DOWN(result[0])) return;
    if (RECORD_KIND(cycle.record) == PLUS_MINUS_RECORD) MERGE_COMMON_FACTORS(cycle.record);
    SORT_TREE_OPERANDS();
  }
}

// Unlike take_out_common_factor, this also works when just some of the operands share a constant:
// i*4 + j*4 + k becomes (j + i)*4 + k. The record is changed in place and each merge removes one
// operand, so the loop ends.
void MERGE_COMMON_FACTORS(Word* record) {
  if (RECORD_KIND(record) != PLUS_MINUS_RECORD || RECORD_TYPE(record) > I4TYPE) return;
  for (bool merged = true; merged;) {
    merged = false;
    for (std::int32_t i = OPERAND_COUNT(record); i >= 2 && !merged; --i) {
      Word* a = down_record(OPERAND(record, i));
      if (!is_scaled(a, false)) continue;
      for (std::int32_t j = i - 1; j >= 1 && !merged; --j) {
        Word* b = down_record(OPERAND(record, j));
        // The constants are compared by their bits in the pool, so two entries with equal contents
        // match.
        if (!is_scaled(b, false) || POOL_BITS(POOL_INDEX_OF(OPERAND(a, 2))) != POOL_BITS(POOL_INDEX_OF(OPERAND(b, 2))))
          continue;
        Word* copy = DUPLICATE_TREE_RECORD(a, 2);
        VALUE_LINK(copy) = USE_COUNT(copy) = 0;
        Word* sum = MAKE_TREE_RECORD(RECORD_TYPE(record), PLUS_MINUS_RECORD, 2);
        sum[0] = record[0];
        // Both signs move into the inner sum, which is why the merged product is then added: i*4 -
        // j*4 becomes (-j + i) * 4 before the sum is simplified.
        OPERATOR_WORD(sum, 1) = OPERATOR_WORD(record, i);
        OPERATOR_WORD(sum, 2) = OPERATOR_WORD(record, j);
        SET_OPERAND(OPERAND(sum, 1), OPERAND(a, 1)[0], OPERAND(a, 1)[1]);
        SET_OPERAND(OPERAND(sum, 2), OPERAND(b, 1)[0], OPERAND(b, 1)[1]);
        // The inner sum is simplified first and written into the copied product, which is then
        // simplified in turn and takes the place of operand j.
        REMASS_SUBRECORD(sum, OPERAND(copy, 1));
        OPERATOR_WORD(record, j) = PLUS_OP;
        REMASS_SUBRECORD(copy, OPERAND(record, j));
        // j is below i, so removing triple i does not move the merged operand. Both loops then
        // start again with the new count.
        REMOVE_TRIPLE(record, i);
        merged = true;
      }
    }
  }
}

void REMASS_SUBRECORD(Word* record, Word* operand) {
  // AMASS and the sort work on the current record, so the caller's is saved and put back; this
  // lets MERGE_COMMON_FACTORS call it in the middle of an outer AMASS.
  Word* saved = EXPR.CURRENT_RECORD;
  EXPR.CURRENT_RECORD = record;
  SORT_TREE_OPERANDS();
  // Starts at zero because AMASS can return without writing a result when a fold fails.
  Word result[2] = {0, 0};
  AMASS(result);
  SET_OPERAND(operand, result[0], result[1]);
  EXPR.CURRENT_RECORD = saved;
}

}  // namespace korvo
