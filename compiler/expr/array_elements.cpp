// Array element references: an array name and its subscripts become one
// Array/substring record holding the constant byte offset of the element
// and, when the subscripts are not all constant, an A.s.f.d. record with
// the rest of the offset and its scale. Constant subscripts are checked at
// compile time, the others under "check" and "fullcheck" at run time, and
// an identical earlier reference of the same parse gives its records.
//
// The dimension block of an array lies in the constant pool around its
// index D (the array's H4): D holds the number of dimensions nd; D + 2(nd -
// k + 1) and the word below it the lower and upper bound of dimension k;
// D - 1 is 0 when every extent is constant; D - k (k = 2 .. nd) the extent
// of dimension k - 1; D - nd - 2 the base correction; D - nd - 4 the number
// of elements; D - nd - 6 the upper limit of the offset when that number
// is not constant. A bound word w >= 0 indexes the INTEGER_VALUE_TABLE;
// w < 0 names a variable through the pair at the pool index in D - (w AND
// 0x7FFF).
#include <algorithm>
#include <vector>

#include "compiler/driver/driver_state.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/neighbours.h"
#include "compiler/expr/parser_stacks.h"
#include "compiler/expr/symbol_marks.h"

namespace korvo {
namespace {

constexpr std::int32_t NON_INTEGER_SUBSCRIPT = 112;  // "%1has non-integer subscript(s)"
constexpr std::int32_t SUBSCRIPT_COUNT = 50;         // "%1must be used with %7 subscript(s)"
constexpr std::int32_t SUBSCRIPT_OUT_OF_RANGE = 283;
constexpr std::int32_t SUBSCRIPTS_OUT_OF_RANGE = 284;
// ARRAY_ELEMENT_REF looks up and fills the reference cache only while the count of shared records
// is at most this; above it, references are built afresh.
constexpr std::int32_t SHARING_LIMIT = 25;

// An operand held by value; an empty one has descriptor and value 0.
struct Operand {
  Word descriptor = 0;
  Word value = 0;
  bool empty() const { return descriptor == 0 && value == 0; }
  // Lets CONVERT_OPERAND_TYPE rewrite both words in place, so descriptor and value must stay
  // adjacent and in this order.
  Word* words() { return &descriptor; }
};

Operand operand_of(const Word* words) { return {words[0], words[1]}; }

std::uint32_t type_of(const Operand& operand) { return OPERAND_TYPE(operand.descriptor); }

// A constant of an offset: INTEGER*2 only when asked for and the value fits.
Operand offset_constant(std::uint32_t requested, std::int64_t value) {
  // A request for INTEGER*2 with the value 40000 still gives an INTEGER*4 constant, so callers
  // must take the type from the result and not from what they asked for.
  const std::uint32_t type = requested == I2TYPE && value >= -32768 && value <= 32767 ? I2TYPE : I4TYPE;
  return {DESCRIPTOR(type, CONSTANT_OPERAND), ENTER_INTEGER_CONSTANT(type, static_cast<std::int32_t>(value))};
}

Operand record_operand(Word* record) {
  return {DESCRIPTOR(RECORD_TYPE(record), DOWN_OPERAND), WORD_OF(record)};
}

// SORT_TREE_OPERANDS and SHARE_RECORD work on EXPR.CURRENT_RECORD, so it and the mark are set for
// the call and put back afterwards. The record returned may be another one than was passed in;
// callers must go on with the result.
Word* share(Word* record) {
  Word* saved = EXPR.CURRENT_RECORD;
  const std::int32_t saved_mark = EXPR.NARY_MARK;
  EXPR.CURRENT_RECORD = record;
  EXPR.NARY_MARK = 1;
  SORT_TREE_OPERANDS();
  SHARE_RECORD();
  Word* shared = EXPR.CURRENT_RECORD;
  EXPR.CURRENT_RECORD = saved;
  EXPR.NARY_MARK = saved_mark;
  return shared;
}

// x + y or x * y as a two-operand record; a product of two INTEGER*2
// factors is a Special multiply of INTEGER*4.
Operand combine(Operand x, Operand y, bool multiply) {
  std::uint32_t type = std::max(type_of(x), type_of(y));
  std::int32_t kind = multiply ? MULTIPLICATION_RECORD : PLUS_MINUS_RECORD;
  if (multiply && type_of(x) == I2TYPE && type_of(y) == I2TYPE) {
    kind = SPECIAL_MULTIPLY_RECORD;
    type = I4TYPE;
  } else if (type_of(x) != type_of(y)) {
    // The operand with the smaller type code is brought up to INTEGER*4. Both operands are copies,
    // so the caller's operands keep their type.
    CONVERT_OPERAND_TYPE(I4TYPE, type_of(x) < type_of(y) ? x.words() : y.words());
    type = I4TYPE;
  }
  Word* record = MAKE_TREE_RECORD(type, kind, 2);
  const Word operator_word = multiply ? MULTIPLY_OP : PLUS_OP;
  // The first operand carries an operator too. split relies on this when it tests whether a sum
  // starts with a plus.
  OPERATOR_WORD(record, 1) = OPERATOR_WORD(record, 2) = operator_word;
  SET_OPERAND(OPERAND(record, 1), x.descriptor, x.value);
  SET_OPERAND(OPERAND(record, 2), y.descriptor, y.value);
  return record_operand(share(record));
}

// Lets a sum start from nothing without a record for 0 + y. Only x may be empty; an empty y would
// go into the record as an operand.
Operand add(const Operand& x, const Operand& y) { return x.empty() ? y : combine(x, y, false); }

// ---- Dimension blocks ------------------------------------------------------------

struct Bound {
  // A bound is in one of three states: constant with a value, not constant with a variable, or not
  // constant with a null variable. The last must be tested for before operand() is called, which
  // dereferences the variable.
  bool constant = true;
  std::int64_t value = 0;
  SYMBOL_ENTRY* variable = nullptr;  // null for the "*" of an assumed size: nothing to check against

  Operand operand() const {
    return {DESCRIPTOR(SYMBOL_TYPE(*variable), NAME_OPERAND), WORD_OF(variable)};
  }
  bool operator==(const Bound& other) const {
    return constant == other.constant && (constant ? value == other.value : variable == other.variable);
  }
};

std::int32_t pool_int(std::int32_t index) { return static_cast<std::int32_t>(POOL_BITS(index)); }

// Decodes one bound word of the block at index block. A word of 0 or beyond the table reads as the
// constant 0, and a pair index outside the pool leaves the variable null, which callers take as no
// bound.
Bound read_bound(std::int32_t block, std::int32_t word) {
  Bound bound;
  if (word >= 0) {
    bound.value = word >= 1 && word <= INTEGER_VALUE_TABLE_SIZE ? EXPR.INTEGER_VALUE_TABLE[static_cast<std::size_t>(word)] : 0;
    return bound;
  }
  bound.constant = false;
  // This must come before the mask: the low 15 bits of INT32_MIN are 0, so the lookup would read D
  // itself and take the number of dimensions for a pair index.
  if (word == INT32_MIN) return bound;
  const std::int32_t pair = pool_int(block - (word & 0x7FFF));
  if (pair >= 1 && pair < CONSTANT_POOL_SIZE) bound.variable = POINTER_OF<SYMBOL_ENTRY>(CONSTANT_POOL[pair + 1]);
  return bound;
}

struct Dimensions {
  std::int32_t block = 0;
  std::int32_t count = 0;
  // With D = 100 and two dimensions, the bounds of dimension 1 are at 104 and 103 and those of
  // dimension 2 at 102 and 101.
  Bound lower(std::int32_t k) const { return read_bound(block, pool_int(block + 2 * (count - k + 1))); }
  Bound upper(std::int32_t k) const { return read_bound(block, pool_int(block + 2 * (count - k + 1) - 1)); }
  // Valid for k = 1 to count - 1 only. The extent of the last dimension has no word here, as the
  // offset never needs it; for k = count this would read a word of another meaning.
  Bound extent(std::int32_t k) const { return read_bound(block, pool_int(block - (k + 1))); }
  bool extents_constant() const { return pool_int(block - 1) == 0; }
  Bound base_correction() const { return read_bound(block, pool_int(block - count - 2)); }
  std::int32_t element_count_word() const { return pool_int(block - count - 4); }
  // Unlike the bounds, this word is taken directly as a symbol pointer, not decoded by read_bound.
  // check_offset drops the upper check when it is null.
  SYMBOL_ENTRY* offset_limit() const { return POINTER_OF<SYMBOL_ENTRY>(CONSTANT_POOL[block - count - 6]); }
};

// ---- Subscripts --------------------------------------------------------------------

struct Subscript {
  Operand variable;    // s_k, empty when none
  std::int64_t constant = 0;  // c_k
};

std::int64_t constant_value(const Operand& operand) { return CONSTANT_WORD_VALUE(&operand.descriptor); }

// A subscript splits into a variable part and a constant part.
Subscript split(const Operand& subscript, bool all_constant_so_far, bool keep_whole) {
  Subscript part;
  if (all_constant_so_far && IS_CONSTANT(subscript.descriptor)) {
    part.constant = constant_value(subscript);
    return part;
  }
  part.variable = subscript;
  if (keep_whole || !IS_DOWN(subscript.descriptor)) return part;
  Word* sum = POINTER_OF<Word>(subscript.value);
  const std::int32_t n = OPERAND_COUNT(sum);
  // Only the last operand of a sum is looked at, so a constant elsewhere stays in the variable
  // part.
  if (RECORD_KIND(sum) != PLUS_MINUS_RECORD || n < 2 || !IS_CONSTANT(OPERAND(sum, n)[0])) return part;
  const std::int64_t value = CONSTANT_WORD_VALUE(OPERAND(sum, n));
  part.constant = OPERATOR_WORD(sum, n) == MINUS_OP ? -value : value;
  // I + 3 needs no new record, since its first operand alone is the variable part. With a leading
  // minus, as in -I + 3, the sign lives in the operator word, so a sum of one operand is built
  // below to keep it.
  if (n == 2 && OPERATOR_WORD(sum, 1) == PLUS_OP) {
    part.variable = operand_of(OPERAND(sum, 1));
    return part;
  }
  // I + J + 3 becomes a new record for I + J. The original sum is copied rather than shortened,
  // because other operands may point to it.
  Word* rest = BEGIN_TREE_RECORD();
  END_TREE_RECORD(rest, n - 1);
  COPY_RECORD_BODY(sum, rest, n - 1);
  SET_OPERAND_COUNT(rest, n - 1);
  rest[0] = HEADER(OPERAND_TYPE(OPERAND(rest, n - 1)[0]), PLUS_MINUS_RECORD);
  part.variable = record_operand(share(rest));
  return part;
}

// A New val@ check of a value against a bound.
Operand bound_check(Operand value, std::int32_t comparison, const Operand& bound) {
  const std::uint32_t type = type_of(bound);
  if (type_of(value) != type) CONVERT_OPERAND_TYPE(type, value.words());
  Word* check = MAKE_TREE_RECORD(type, CHECK_RECORD, 2);
  OPERATOR_WORD(check, 1) = DIVIDE_OP;
  SET_OPERAND(OPERAND(check, 1), value.descriptor, value.value);
  OPERATOR_WORD(check, 2) = comparison;
  SET_OPERAND(OPERAND(check, 2), bound.descriptor, bound.value);
  return record_operand(check);
}

void report_out_of_range(SYMBOL_ENTRY& array, std::int32_t number, std::int32_t subscript) {
  // Word 0 of the accumulator carries the subscript number and CURRENT_SYMBOL the array for the
  // message. CURRENT_SYMBOL is left pointing to the array.
  EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(subscript);
  DRIVER.CURRENT_SYMBOL = &array;
  REPORT_ERROR(number);
}

// ---- The reference cache -------------------------------------------------------------

std::vector<Word> reference_key(const std::vector<Subscript>& subscripts, const SYMBOL_ENTRY& array, std::uint32_t type) {
  const auto n = static_cast<Word>(subscripts.size());
  std::vector<Word> key = {4 * n};
  for (const Subscript& s : subscripts) {
    key.push_back(s.variable.descriptor);
    key.push_back(s.variable.value);
  }
  for (const Subscript& s : subscripts) key.push_back(static_cast<Word>(s.constant));
  // These zeros bring the body to the 4n words announced by the first word.
  for (Word k = 0; k < n; ++k) key.push_back(0);
  // The flags keep references apart whose subscripts agree but whose records would differ, such as
  // those of a character and a numeric array.
  key.push_back((type == CHTYPE ? 1 : 0) + ((array.H3A & H3A_OFFSET_MARK) ? 2 : 0) +
                (SYMBOL_USAGE(array) == DUMMY_ARGUMENT_USAGE ? 4 : 0));
  return key;
}

// The records of an earlier identical reference; false when there is none.
bool reuse_reference(Word* record, const std::vector<Word>& key, const Dimensions& dims, SYMBOL_ENTRY& array,
                     std::int32_t element_size, std::uint32_t type, Word*& result) {
  const std::vector<ArrayReference>& cache = EXPR.ARRAY_REFERENCE_CACHE;
  // The newest entry is tried first. An entry has no record until ARRAY_ELEMENT_REF has finished
  // it, and is passed over until then.
  for (auto entry = cache.rbegin(); entry != cache.rend(); ++entry) {
    if (entry->KEY != key || !entry->RECORD) continue;
    if (entry->ARRAY == &array) {
      result = entry->RECORD;
      return true;
    }
    // With a length known only at run time, the offset is tied to that array's own length
    // variable, so only a reference to the same array can serve.
    if (element_size == ASSUMED_LENGTH) continue;
    Dimensions cached{entry->DIMENSION_BLOCK, pool_int(entry->DIMENSION_BLOCK)};
    // Arrays with the same block share all bounds. Two vectors with different blocks also give the
    // same element offset if their lower bounds agree, but only without checks, since their upper
    // bounds may differ.
    const bool same_shape = entry->DIMENSION_BLOCK == dims.block ||
                            (dims.count == 1 && cached.count == 1 && DRIVER.CHECK_LEVEL == 0 &&
                             cached.lower(1) == dims.lower(1));
    if (!same_shape) continue;
    Word* earlier = entry->RECORD;
    if (entry->ELEMENT_SIZE == element_size) {
      for (std::int32_t i = 2; i <= 3; ++i) SET_OPERAND(OPERAND(record, i), OPERAND(earlier, i)[0], OPERAND(earlier, i)[1]);
    } else if (type != CHTYPE && entry->ELEMENT_SIZE > 0) {
      // Only the scale differs, so the earlier offset record is duplicated and given the new
      // element size. It must not be changed in place, as the earlier reference still points to
      // it.
      if (IS_DOWN(OPERAND(earlier, 2)[0])) {
        Word* offset = DUPLICATE_TREE_RECORD(RECORD_OF(OPERAND(earlier, 2)), 1);
        // The link and the count were copied from the earlier record and belong to its uses, so
        // they are cleared before the copy is shared.
        VALUE_LINK(offset) = USE_COUNT(offset) = 0;
        OPERATOR_WORD(offset, 1) = element_size;
        SET_OPERAND(OPERAND(record, 2), OPERAND(earlier, 2)[0], WORD_OF(share(offset)));
      }
      if (IS_CONSTANT(OPERAND(earlier, 3)[0])) {
        // The earlier byte offset is turned back into elements and scaled again: 24 bytes with
        // 8-byte elements are 3 elements, or 12 bytes with 4-byte ones.
        const std::int64_t bytes = CONSTANT_WORD_VALUE(OPERAND(earlier, 3)) / entry->ELEMENT_SIZE * element_size;
        const Operand constant = offset_constant(I4TYPE, bytes);
        SET_OPERAND(OPERAND(record, 3), constant.descriptor, constant.value);
      }
    } else {
      // A character array has its length multiplied into the variable part with a scale of 1, so
      // changing the scale cannot adapt it to another length.
      continue;
    }
    Word* saved = EXPR.CURRENT_RECORD;
    EXPR.CURRENT_RECORD = record;
    SHARE_RECORD();
    result = EXPR.CURRENT_RECORD;
    EXPR.CURRENT_RECORD = saved;
    return true;
  }
  return false;
}

// ---- The offset ------------------------------------------------------------------------

struct Offset {
  std::int64_t constant = 0;  // A, in elements
  Operand variable;           // X
};

// Moves the constant part into the variable part.
void fold_constant_into_variable(Offset& offset) {
  // An empty variable part simply becomes the constant as an INTEGER*4 operand. Otherwise the
  // constant is added in the type of the variable part, or in INTEGER*4 if it does not fit.
  offset.variable = add(offset.variable, offset_constant(offset.variable.empty() ? I4TYPE : type_of(offset.variable),
                                                         offset.constant));
  offset.constant = 0;
}

// Scales the variable part only; the caller must have scaled the constant part or folded it in
// beforehand.
void multiply_variable(Offset& offset, const Operand& factor) {
  if (!offset.variable.empty()) offset.variable = combine(offset.variable, factor, true);
}

// Horner's rule over the dimensions, last to first, then the base correction.
Offset element_offset(const std::vector<Subscript>& subscripts, const Dimensions& dims) {
  Offset offset;
  const auto n = static_cast<std::int32_t>(subscripts.size());
  bool all_constant = dims.extents_constant();
  for (const Subscript& s : subscripts) all_constant = all_constant && s.variable.empty();
  // For A(I+1,3) with a first extent of 10, the constant goes from 3 to 30 and then 31, and the
  // variable part is I. A base correction of -11 leaves 20, so the element offset is I + 20.
  for (std::int32_t k = n; k >= 1; --k) {
    const Subscript& s = subscripts[static_cast<std::size_t>(k - 1)];
    offset.constant += s.constant;
    if (!s.variable.empty()) offset.variable = add(offset.variable, s.variable);
    if (k == 1) break;
    const Bound extent = dims.extent(k - 1);
    if (extent.constant) {
      offset.constant *= extent.value;
      if (!all_constant && extent.value != 1 && !offset.variable.empty())
        multiply_variable(offset, offset_constant(type_of(offset.variable), extent.value));
      continue;
    }
    if (!extent.variable) continue;  // a malformed block: no extent to scale by
    if (offset.constant != 0) {
      // 1 times the extent is the extent itself, so no multiply record is needed.
      if (offset.constant == 1 && offset.variable.empty()) {
        offset.variable = extent.operand();
        offset.constant = 0;
        continue;
      }
      // A constant times a variable extent is no longer constant, so it joins the variable part
      // before the multiplication. A constant of 0 needs no such step.
      fold_constant_into_variable(offset);
    }
    multiply_variable(offset, extent.operand());
  }
  const Bound correction = dims.base_correction();
  if (correction.constant) offset.constant += correction.value;
  else if (correction.variable) offset.variable = add(offset.variable, correction.operand());
  // Offsets are 32-bit, as the 386 forms them.
  offset.constant = static_cast<std::int32_t>(static_cast<std::uint32_t>(offset.constant & 0xFFFFFFFF));
  return offset;
}

// Run-time and compile-time checks of each subscript against its bounds.
void check_subscripts(std::vector<Subscript>& subscripts, const Dimensions& dims, SYMBOL_ENTRY& array) {
  for (std::int32_t k = 1; k <= static_cast<std::int32_t>(subscripts.size()); ++k) {
    Subscript& s = subscripts[static_cast<std::size_t>(k - 1)];
    for (int side = 0; side < 2; ++side) {
      const Bound bound = side == 0 ? dims.lower(k) : dims.upper(k);
      const std::int32_t comparison = side == 0 ? GE_OP : LE_OP;
      if (!bound.constant && !bound.variable) continue;
      if (bound.constant) {
        if (s.variable.empty()) {
          const bool outside = side == 0 ? s.constant < bound.value : s.constant > bound.value;
          if (outside) {
            report_out_of_range(array, SUBSCRIPT_OUT_OF_RANGE, k);
            // Leaves the two sides of this subscript only, so a subscript is reported once and the
            // next ones are still checked.
            break;
          }
          continue;
        }
        // The constant part is moved over to the bound instead of being added at run time: I + 3
        // against an upper bound of 10 checks I <= 7. The constant stays in s.constant for the
        // offset.
        s.variable = bound_check(s.variable, comparison, offset_constant(type_of(s.variable), bound.value - s.constant));
        continue;
      }
      // A variable bound needs the whole subscript as one operand, so the constant part is added
      // first. It is then cleared, or element_offset would count it twice. Even a constant
      // subscript turns into a variable part here.
      Operand checked = s.variable.empty() ? offset_constant(I4TYPE, s.constant)
                        : s.constant == 0  ? s.variable
                                           : add(s.variable, offset_constant(type_of(s.variable), s.constant));
      s.constant = 0;
      s.variable = bound_check(checked, comparison, bound.operand());
    }
  }
}

// The check of the whole offset against the size of the array.
void check_offset(Offset& offset, const Dimensions& dims, SYMBOL_ENTRY& array) {
  const std::int32_t count_word = dims.element_count_word();
  const std::int32_t message = dims.count == 1 ? SUBSCRIPT_OUT_OF_RANGE : SUBSCRIPTS_OUT_OF_RANGE;
  if (count_word > 0) {
    const std::int64_t elements =
        count_word <= INTEGER_VALUE_TABLE_SIZE ? EXPR.INTEGER_VALUE_TABLE[static_cast<std::size_t>(count_word)] : 0;
    if (offset.variable.empty()) {
      // Only the total offset is tested: in an array of 10 by 5, the element (11,1) has offset 10
      // and passes. The subscript number 1 is passed whatever the number of dimensions.
      if (offset.constant > elements - 1 || offset.constant < 0) report_out_of_range(array, message, 1);
      return;
    }
    const std::uint32_t type = type_of(offset.variable);
    // The limits are shifted by the constant part, which stays outside the check. With 50 elements
    // and a constant of 20, X must lie between -20 and 29.
    offset.variable = bound_check(offset.variable, GE_OP, offset_constant(type, -offset.constant));
    offset.variable = bound_check(offset.variable, LE_OP, offset_constant(type, elements - offset.constant - 1));
    return;
  }
  // The upper limit is known only at run time here, but a negative constant offset is wrong for
  // any size and is reported at once.
  if (offset.variable.empty() && offset.constant < 0) report_out_of_range(array, message, 1);
  Operand checked = offset.variable.empty() ? offset_constant(I4TYPE, offset.constant)
                    : offset.constant == 0  ? offset.variable
                                            : add(offset.variable, offset_constant(I4TYPE, offset.constant));
  SYMBOL_ENTRY* limit = dims.offset_limit();
  checked = bound_check(checked, GE_OP, offset_constant(I4TYPE, 0));
  if (limit) checked = bound_check(checked, LE_OP, {DESCRIPTOR(I4TYPE, NAME_OPERAND), WORD_OF(limit)});
  offset.variable = checked;
  // The constant is now inside the checked operand. Left in place, it would also be stored as a
  // byte offset and counted twice.
  offset.constant = 0;
}

// The A.s.f.d. record of the variable part goes into triple 2.
void store_variable_part(Word* record, Operand variable, std::int32_t scale, const SYMBOL_ENTRY& array) {
  Word* offset = MAKE_TREE_RECORD(type_of(variable), OFFSET_RECORD, 1);
  OPERATOR_WORD(offset, 1) = scale;
  // The mark travels in the operand descriptor of the offset record, which is why reference_key
  // also tells arrays with and without it apart.
  const Word mark = (array.H3A & H3A_OFFSET_MARK) ? OFFSET_MARK_BIT : 0;
  SET_OPERAND(OPERAND(offset, 1), variable.descriptor | mark, variable.value);
  Word* shared = share(offset);
  TRACE_AW(shared, "Created ASFD");
  SET_OPERAND(OPERAND(record, 2), DESCRIPTOR(type_of(variable), DOWN_OPERAND), WORD_OF(shared));
  TRACE_AW(record, "Array record");
}

// The element length operand of a character array: its constant length,
// or the hidden length variable of a length (*).
Operand element_length(SYMBOL_ENTRY& array) {
  if (SYMBOL_LENGTH(array) != ASSUMED_LENGTH) return offset_constant(I4TYPE, SYMBOL_LENGTH(array));
  // LOOKUP_NUMBERED_ENTRY delivers its entry in DRIVER.CURRENT_SYMBOL, so the caller's symbol is
  // saved and put back.
  SYMBOL_ENTRY* saved = DRIVER.CURRENT_SYMBOL;
  LOOKUP_NUMBERED_ENTRY(WORD_OF(&array), CHARACTER_LENGTH_KIND);
  Operand length{DESCRIPTOR(I2TYPE, NAME_OPERAND), WORD_OF(DRIVER.CURRENT_SYMBOL)};
  DRIVER.CURRENT_SYMBOL = saved;
  return length;
}

}  // namespace

// Expects the array name on top of the operand stack, the subscripts in the popped operand and a
// record begun in EXPR.CURRENT_RECORD. On success the name operand is rewritten to point to the
// finished record. On a bad subscript or a wrong count a message is set pending and the name
// operand stays as it was.
void ARRAY_ELEMENT_REF() {
  Word* name = TOP_OPERAND();
  const Word* subscript_operand = POPPED_OPERAND();
  SYMBOL_ENTRY& array = *SYMBOL_OF(name);
  const std::uint32_t type = SYMBOL_TYPE(array);
  const std::int32_t element_size = SYMBOL_LENGTH(array);
  Dimensions dims{static_cast<std::int32_t>(array.H4), 0};
  dims.count = dims.block > 0 ? pool_int(dims.block) : 0;

  Word* record = EXPR.CURRENT_RECORD;
  END_TREE_RECORD(record, 4);
  record[0] = HEADER(type, ARRAY_ELEMENT_RECORD);
  record[1] = COUNT_WORD(4);
  // Triple 1 holds the name, 2 the variable offset, 3 the constant byte offset and 4 the character
  // length. Those not needed stay zero, which later tests read as no operand.
  for (std::int32_t i = 1; i <= 4; ++i) TRIPLE(record, i)[0] = TRIPLE(record, i)[1] = TRIPLE(record, i)[2] = 0;
  SET_OPERAND(OPERAND(record, 1), name[0], name[1]);
  if (type == CHTYPE) {
    const Operand length = element_length(array);
    SET_OPERAND(OPERAND(record, 4), length.descriptor, length.value);
    if (!EXPR.ADJUSTABLE_BOUND_MODE) TOKEN_BUFFER[DRIVER.TOKEN_CURSOR] = 0;
  }

  // The subscripts.
  std::vector<Operand> given;
  Word* list = IS_DOWN(subscript_operand[0]) ? RECORD_OF(subscript_operand) : nullptr;
  if (list && RECORD_KIND(list) == LIST_RECORD) {
    for (std::int32_t i = 1; i <= OPERAND_COUNT(list); ++i) given.push_back(operand_of(OPERAND(list, i)));
  } else {
    given.push_back(operand_of(subscript_operand));
  }
  DRIVER.CURRENT_SYMBOL = &array;
  for (Operand& subscript : given) {
    if (type_of(subscript) > I4TYPE || (subscript.empty())) {
      SET_PENDING(NON_INTEGER_SUBSCRIPT);
      return;
    }
    if (OPTIONS.undef) WRAP_UNDEF_CHECK(subscript.words());
    // Widening INTEGER*1 here leaves INTEGER*2 and INTEGER*4 as the subscript types that the
    // offset arithmetic has to combine.
    if (type_of(subscript) == I1TYPE) CONVERT_OPERAND_TYPE(I2TYPE, subscript.words());
  }
  const auto n = static_cast<std::int32_t>(given.size());
  // Must come before the loop below and the bound checks, which address the block by subscript
  // number and would read words of another meaning if the counts differed.
  if (n != dims.count) {
    EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(dims.count);
    SET_PENDING(SUBSCRIPT_COUNT);
    return;
  }
  std::vector<Subscript> subscripts(static_cast<std::size_t>(n));
  bool all_constant = true;
  for (std::int32_t k = n; k >= 1; --k) {
    const Operand& subscript = given[static_cast<std::size_t>(k - 1)];
    // A negative word means that the extent of dimension k - 1 is variable. A constant split off
    // subscript k would only have to be folded back before that multiplication, so J + 1 in
    // B(I,J+1) stays whole.
    const bool keep_whole = k > 1 && pool_int(dims.block - k) < 0;
    subscripts[static_cast<std::size_t>(k - 1)] = split(subscript, all_constant, keep_whole);
    all_constant = all_constant && IS_CONSTANT(subscript.descriptor);
  }

  // An identical earlier reference gives its records.
  bool cached = false;
  if (!all_constant && !IS_LOGICAL_TYPE(type) && EXPR.SHARED_RECORD_COUNT <= SHARING_LIMIT) {
    // The key has to be taken before check_subscripts, which rewrites the subscripts. A later
    // identical reference can then match it and reuses the offset with its checks already in
    // place.
    std::vector<Word> key = reference_key(subscripts, array, type);
    Word* reused = nullptr;
    if (reuse_reference(record, key, dims, array, element_size, type, reused)) {
      // When an older record serves, the new one is given back by moving the heap top to two words
      // below it.
      if (reused != record) DRIVER.TREE_HEAP_TOP = record - 2;
      SET_OPERAND(name, DESCRIPTOR(type, ARRAY_OPERAND), WORD_OF(reused));
      EXPR.CURRENT_RECORD = reused;
      return;
    }
    EXPR.ARRAY_REFERENCE_CACHE.push_back({std::move(key), dims.block, &array, nullptr, element_size});
    cached = true;
  }

  const bool checked = !(array.H3A & H3A_NO_BOUND_CHECKS);
  // Level 2 wraps each subscript in its checks and so has to run before the offset is built from
  // them; level 1 checks the finished offset and runs after it.
  if (DRIVER.CHECK_LEVEL == 2 && checked) check_subscripts(subscripts, dims, array);
  Offset offset = element_offset(subscripts, dims);
  if (DRIVER.CHECK_LEVEL == 1 && checked) check_offset(offset, dims, array);

  std::int32_t scale = element_size;
  if (offset.constant != 0) {
    // Without a constant element length there is no constant byte offset, so the element count
    // joins the variable part and is multiplied by the length below.
    if (element_size == ASSUMED_LENGTH) {
      fold_constant_into_variable(offset);
    } else {
      const Operand bytes = offset_constant(I4TYPE, static_cast<std::int64_t>(offset.constant) * element_size);
      SET_OPERAND(OPERAND(record, 3), bytes.descriptor, bytes.value);
    }
  }
  if (type == CHTYPE) {
    // The length of a character element is multiplied into the variable part, which is then in
    // bytes and takes a scale of 1. Elements of length 1 need no multiplication.
    if (element_size != 1 && !offset.variable.empty()) {
      Operand length = operand_of(OPERAND(record, 4));
      // Asking for the length as INTEGER*2 lets combine form the special multiply of two INTEGER*2
      // factors instead of first converting the offset.
      if (type_of(offset.variable) != I4TYPE && element_size != ASSUMED_LENGTH)
        length = offset_constant(I2TYPE, element_size);
      offset.variable = combine(offset.variable, length, true);
    }
    scale = 1;
  }
  if (!offset.variable.empty()) store_variable_part(record, offset.variable, scale, array);
  Word* result = record;
  if (!IS_LOGICAL_TYPE(type)) {
    EXPR.CURRENT_RECORD = record;
    SHARE_RECORD();
    result = EXPR.CURRENT_RECORD;
    // back() is still the entry pushed above, because nothing in between adds to the cache. Until
    // this assignment the entry cannot be matched.
    if (cached) EXPR.ARRAY_REFERENCE_CACHE.back().RECORD = result;
  }
  EXPR.CURRENT_RECORD = result;
  SET_OPERAND(name, DESCRIPTOR(type, ARRAY_OPERAND), WORD_OF(result));
}

// Works the start of a substring into the record in EXPR.CURRENT_RECORD, whose triples 2 and 3 may
// already hold an element offset, and turns the top operand into a substring operand.
void ARRAY_REF_IN_SUBSTRING() {
  Word* record = EXPR.CURRENT_RECORD;
  const Operand start = operand_of(POPPED_OPERAND());
  SYMBOL_ENTRY& variable = *SYMBOL_OF(OPERAND(record, 1));
  const Subscript part = split(start, true, false);
  // Positions count from 1, so a start of 1 adds nothing. A start of I + 2 on an element at
  // constant byte 8 gives the constant 9 and the variable part I.
  std::int64_t constant = part.constant - 1;
  if (IS_CONSTANT(OPERAND(record, 3)[0])) constant += CONSTANT_WORD_VALUE(OPERAND(record, 3));
  // Here the constant is in bytes, not elements, as characters have size 1.
  Offset offset{constant, part.variable};
  const std::uint32_t usage = SYMBOL_USAGE(variable);
  if (usage == PROGRAM_UNIT_USAGE || usage == ENTRY_POINT_USAGE) {
    // The result variable of a character function takes no constant offset.
    if (offset.constant != 0) fold_constant_into_variable(offset);
    SET_OPERAND(OPERAND(record, 3), 0, 0);
  } else {
    const Operand bytes = offset_constant(I4TYPE, offset.constant);
    SET_OPERAND(OPERAND(record, 3), bytes.descriptor, bytes.value);
  }
  // The element's variable offset is already in bytes with a scale of 1, so its operand can be
  // added to the start directly. With a constant start, triple 2 stays as it is.
  Word* element_offset_record = IS_DOWN(OPERAND(record, 2)[0]) ? RECORD_OF(OPERAND(record, 2)) : nullptr;
  if (!offset.variable.empty() && element_offset_record)
    offset.variable = combine(offset.variable, operand_of(OPERAND(element_offset_record, 1)), false);
  if (!offset.variable.empty()) store_variable_part(record, offset.variable, 1, variable);
  EXPR.CURRENT_RECORD = record;
  SHARE_RECORD();
  SET_OPERAND(TOP_OPERAND(), DESCRIPTOR(CHTYPE, SUBSTRING_OPERAND), WORD_OF(EXPR.CURRENT_RECORD));
}

}  // namespace korvo
