// Reductions of the unary operators, of "=", "**", "/", the relations and
// ":". Operand types are checked, constants folded, the algebraic shortcuts
// applied (powers, division by one, comparisons with narrow constants, test
// under mask, register increments) and one operand is left on the stack in
// place of the operands.
#include <algorithm>
#include <string>

#include "compiler/codegen/code_generator.h"
#include "compiler/driver/cross_references.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/neighbours.h"
#include "compiler/expr/parser_stacks.h"
#include "compiler/expr/symbol_marks.h"

namespace korvo {
namespace {

// Message numbers. Those passed to fail stop the reduction. INEXACT_EQUALITY, LAST_OPERAND_UNUSED,
// LAST_OPERANDS_UNUSED, CONSTANT_TOO_LONG and NOT_INITIALISED go to REPORT_ERROR instead, and the
// reduction carries on after them.
constexpr std::int32_t WRONG_OPERAND_TYPE = 104;    // "%4 is followed by an operand of the wrong type"
constexpr std::int32_t INCOMPATIBLE = 105;          // "%4 has incompatible operands"
constexpr std::int32_t LOGICAL_COMPARED = 106;
constexpr std::int32_t COMPLEX_ORDERED = 107;
constexpr std::int32_t SUBSTRING_NOT_INTEGER = 111;
constexpr std::int32_t DOUBLE_WITH_COMPLEX = 63;
constexpr std::int32_t DIVIDE_BY_ZERO = 265;
constexpr std::int32_t INEXACT_EQUALITY = 362;
constexpr std::int32_t CONSTANT_TARGET = 141;
constexpr std::int32_t SAME_CHARACTER_OPERAND = 142;
constexpr std::int32_t DO_VARIABLE = 152;
constexpr std::int32_t INVALID_TARGET = 207;
constexpr std::int32_t DIMENSION_FORGOTTEN = 18;
constexpr std::int32_t LAST_OPERAND_UNUSED = 326;
constexpr std::int32_t LAST_OPERANDS_UNUSED = 327;
constexpr std::int32_t CONSTANT_TOO_LONG = 328;
constexpr std::int32_t NOT_INITIALISED = 172;
// A character constant is padded only when fewer than this many blanks are needed, so 19 are added
// but 20 are not.
constexpr std::int32_t PADDING_LIMIT = 20;

// Relies on the relation codes being contiguous, with LT_OP the lowest and NE_OP the highest.
bool is_relation(std::int32_t code) { return code >= LT_OP && code <= NE_OP; }

// The relation that holds with its operands exchanged.
std::int32_t mirrored(std::int32_t code) {
  switch (code) {
    case LT_OP: return GT_OP;
    case GT_OP: return LT_OP;
    case LE_OP: return GE_OP;
    case GE_OP: return LE_OP;
    default: return code;
  }
}

std::uint32_t logical_result_type() { return DRIVER.DEFAULT_LOGICAL_SIZE == 2 ? L2TYPE : L4TYPE; }

// A helper that returns no status, such as CONVERT_OPERAND_TYPE, is followed by this test wherever
// the next step needs its result.
bool failed() { return DRIVER.PENDING_MESSAGE != 0; }

// Only makes the message pending. The caller must return by itself, and its own callers find out
// through failed().
void fail(std::int32_t number) { SET_PENDING(number); }

// The result of a reduction: the operand left on the stack.
void set_result(Word descriptor, Word value) { SET_OPERAND(TOP_OPERAND(), descriptor, value); }

// Gives up the record reserved for the operation, since a constant needs no tree. The index comes
// by value, so it may be computed from operands that lie in that record.
void constant_result(std::uint32_t type, std::int32_t index, bool literal = false) {
  RELEASE_RESERVED_RECORD();
  set_result(DESCRIPTOR(type, CONSTANT_OPERAND) + (literal ? LITERAL_BIT : 0), index);
}

// Expects the folded value in the constant accumulator already. The length has to be set before
// the pool is searched, because it tells how much of the accumulator belongs to the constant.
void folded_result(std::uint32_t type) {
  EXPR.CONSTANT_ACCUMULATOR.LENGTH = TYPE_SIZE[type];
  constant_result(type, FIND_OR_ADD_CONSTANT());
}

// Exchanges descriptors and values but leaves the operator words in place, so a caller that swaps
// a relation must also mirror its code.
void swap_operands(Word* record) {
  Word* a = OPERAND(record, 1);
  Word* b = OPERAND(record, 2);
  std::swap(a[0], b[0]);
  std::swap(a[1], b[1]);
}

// ---- Character constants ---------------------------------------------------------

// A constant shorter than its partner is padded with blanks, or becomes a
// single blank when it holds nothing else.
void pad_constant(Word* triple, std::int32_t length) {
  const auto index = static_cast<std::int32_t>(triple[2]);
  const std::int32_t count = CHARACTER_LENGTH_AT(index);
  bool blank = true;
  // An empty constant also counts as blank, because the loop never runs.
  for (std::int32_t k = 1; k <= count && blank; ++k) blank = CHARACTER_AT(index, k) == ' ';
  if (blank) {
    // A single blank is already the shortest form. Any other blank constant is cut to one
    // character whatever length was asked for.
    if (count == 1) return;
    length = 1;
  }
  // The pool holds one word for the length and then one word per character. 'AB' padded to 5 takes
  // six words: 5, A, B and three blanks.
  const std::int32_t padded = RESERVE_CONSTANT_WORDS(length + 1);
  SET_POOL_BITS(padded, static_cast<std::uint32_t>(length));
  for (std::int32_t k = 1; k <= length; ++k) SET_POOL_BITS(padded + k, k <= count && !blank ? CHARACTER_AT(index, k) : ' ');
  CHECK_STACK_ROOM();
  // In character operations the operator word of a triple carries the operand's length, so it must
  // change together with the pool index. The descriptor between them stays as it is.
  triple[0] = length;
  triple[2] = padded;
}

// ZCHLEN leaves the length in EXPR.LENGTH_WORD, negative when it is not known. Here that becomes
// 0, which is why callers test for a length above 0 before they compare.
std::int32_t known_length(const Word* operand) {
  ZCHLEN(operand);
  return EXPR.LENGTH_WORD >= 0 ? EXPR.LENGTH_WORD : 0;
}

// ---- Powers ------------------------------------------------------------------------

constexpr char TYPE_LETTERS[] = " HIJRDCZ";

// A call of the run-time power routine for base ** exponent.
void power_call(Word* record, std::uint32_t type, const Word* base, const Word* exponent) {
  const std::uint32_t base_type = OPERAND_TYPE(base[0]);
  const std::uint32_t exponent_type = OPERAND_TYPE(exponent[0]);
  const bool complex = IS_COMPLEX_TYPE(base_type) || IS_COMPLEX_TYPE(exponent_type);
  // The routine's name is XX, a letter for the base type, a letter for the exponent type and a
  // two-character ending. A base of type 4 with an exponent of type 3 gives XXRJ@@. Types above 7
  // share the last letter.
  std::string name = "XX";
  name += TYPE_LETTERS[std::min<std::uint32_t>(base_type, 7)];
  name += TYPE_LETTERS[std::min<std::uint32_t>(exponent_type, 7)];
  name += complex ? "@ " : "@@";
  if (OPTIONS.weitek && (base_type > I4TYPE || exponent_type > I4TYPE)) name += "W";
  LOOKUP_NAME_STRING(name);
  SYMBOL_ENTRY* routine = DRIVER.CURRENT_SYMBOL;
  // The symbol is described only the first time its name is met; later calls with the same pair of
  // types find the entry ready.
  if (DRIVER.SYMBOL_WAS_NEW) {
    routine->H3 = (type << TYPE_SHIFT) | (complex ? EXTERNAL_FUNCTION_USAGE : SPECIAL_EXTERNAL_USAGE);
    routine->CHLEN = TYPE_SIZE[type];
  }
  // Base and exponent usually point into the record that is about to be rewritten as a call, so
  // their words are saved first.
  Word saved[4] = {base[0], base[1], exponent[0], exponent[1]};
  record[0] = HEADER(type, CALL_RECORD);
  record[1] = COUNT_WORD(3);
  // The record was ended for two operands and now needs three: the routine, the base and the
  // exponent. Its end is moved before the third is stored.
  END_TREE_RECORD(record, 3);
  for (std::int32_t i = 1; i <= 3; ++i) OPERATOR_WORD(record, i) = 0;
  SET_OPERAND(OPERAND(record, 1), DESCRIPTOR(type, NAME_OPERAND), WORD_OF(routine));
  SET_OPERAND(OPERAND(record, 2), saved[0], saved[1]);
  SET_OPERAND(OPERAND(record, 3), saved[2], saved[3]);
}

// x**2 and x**3 become products of x with itself.
void power_product(std::uint32_t type, const Word* base, std::int32_t count) {
  const std::uint32_t base_type = OPERAND_TYPE(base[0]);
  // The base lies in the reserved record, which is released before the product is made, so it is
  // copied out.
  Word copy[2] = {base[0], base[1]};
  RELEASE_RESERVED_RECORD();
  Word* product = MAKE_TREE_RECORD(base_type, MULTIPLICATION_RECORD, count);
  for (std::int32_t i = 1; i <= count; ++i) {
    OPERATOR_WORD(product, i) = MULTIPLY_OP;
    SET_OPERAND(OPERAND(product, i), copy[0], copy[1]);
  }
  // AMASS works on CURRENT_RECORD with the n-ary mark set. The mark is put back afterwards so that
  // an enclosing reduction does not see the change.
  const std::int32_t saved_mark = EXPR.NARY_MARK;
  EXPR.NARY_MARK = 1;
  EXPR.CURRENT_RECORD = product;
  Word result[2] = {DESCRIPTOR(base_type, DOWN_OPERAND), WORD_OF(product)};
  AMASS(result);
  EXPR.NARY_MARK = saved_mark;
  // The product is formed in the base's type and only then converted. A short integer squared with
  // an I4 exponent is multiplied as I2 and widened to I4 afterwards.
  if (OPERAND_TYPE(result[0]) != type) CONVERT_OPERAND_TYPE(type, result);
  set_result(result[0], result[1]);
}

// Tries the cheap forms first: a folded constant, then exponents 0, 1, 2 and 3. Whatever is left,
// negative and non-integer exponents included, becomes a run-time call. The type is a reference
// because mixing R8 with C8 raises it.
void reduce_power(Word* record, std::uint32_t& type, Word* left, Word* right) {
  const std::uint32_t lt = OPERAND_TYPE(left[0]);
  const std::uint32_t rt = OPERAND_TYPE(right[0]);
  if (TYPE_CLASS(lt) != ARITHMETIC_CLASS_OF_TYPE || TYPE_CLASS(rt) != ARITHMETIC_CLASS_OF_TYPE) {
    fail(INCOMPATIBLE);
    return;
  }
  if ((lt == R8TYPE && rt == C8TYPE) || (lt == C8TYPE && rt == R8TYPE)) {
    if (!OPTIONS.noansi) {
      fail(DOUBLE_WITH_COMPLEX);
      return;
    }
    // The higher of the two types would be C8, which cannot hold the precision of the R8 operand,
    // so the result becomes C16.
    type = C16TYPE;
  }
  if (IS_CONSTANT(left[0]) && IS_CONSTANT(right[0]) && IS_INTEGER_TYPE(rt)) {
    // When folding fails, the operand that REDUCE_BINARY put on the stack beforehand stays there,
    // so the stack keeps its depth.
    if (FOLD_CONSTANT_OP(FOLD_POWER, lt, rt, POOL_INDEX_OF(left), POOL_INDEX_OF(right)) != 0) return;
    folded_result(std::max(lt, rt));
    return;
  }
  if (IS_CONSTANT(right[0]) && IS_INTEGER_TYPE(rt)) {
    const std::int32_t exponent = CONSTANT_INTEGER(rt, POOL_INDEX_OF(right));
    if (exponent == 0) {
      // The one is made as a short integer and converted to the base's type. The base drops out of
      // the tree and is not evaluated, and a zero base also gives 1.
      Word one[2] = {DESCRIPTOR(I2TYPE, CONSTANT_OPERAND), ENTER_INTEGER_CONSTANT(I2TYPE, 1)};
      CONVERT_OPERAND_TYPE(lt, one);
      constant_result(lt, POOL_INDEX_OF(one));
      return;
    }
    // In an argument list x**1 has to stay an expression. Reduced to plain x, it would hand the
    // variable itself to the called routine, which could then change it. There it goes on to the
    // power routine.
    if (exponent == 1 && !EXPR.IN_ARGUMENT_LIST) {
      Word base[2] = {left[0], left[1]};
      RELEASE_RESERVED_RECORD();
      set_result(base[0], base[1]);
      return;
    }
    if (exponent == 2 || exponent == 3) {
      power_product(type, left, exponent);
      return;
    }
  }
  power_call(record, type, left, right);
  // The result is read from CURRENT_RECORD after sharing, not from record, so that a different
  // record chosen by SHARE_RECORD is the one used.
  SHARE_RECORD();
  set_result(DESCRIPTOR(type, DOWN_OPERAND), WORD_OF(EXPR.CURRENT_RECORD));
}

// ---- Division ----------------------------------------------------------------------

void count_complex_use(const Word* operand) {
  if (OPERAND_KIND(operand[0]) == ARRAY_OPERAND) ++OPERATOR_WORD(RECORD_OF(operand), 2);
}

// Both operand pointers lead into the record, so a conversion changes the record itself. Paths
// that release the record copy out what they still need first.
void reduce_division(Word* record, std::uint32_t type, Word* left, Word* right) {
  const std::uint32_t lt = OPERAND_TYPE(left[0]);
  const std::uint32_t rt = OPERAND_TYPE(right[0]);
  if (TYPE_CLASS(lt) != ARITHMETIC_CLASS_OF_TYPE || TYPE_CLASS(rt) != ARITHMETIC_CLASS_OF_TYPE) {
    fail(INCOMPATIBLE);
    return;
  }
  // x/x is 1 for integers; a real x may be zero, infinite or a NaN, which
  // give a NaN.
  if (SAME_OPERAND(left, right) && IS_INTEGER_TYPE(type)) {
    constant_result(type, ENTER_ONE(type));
    return;
  }
  // Tested ahead of folding, so a constant zero divisor is refused whether or not the dividend is
  // constant.
  if (IS_CONSTANT(right[0]) && CONSTANT_IS_ZERO(rt, POOL_INDEX_OF(right))) {
    fail(DIVIDE_BY_ZERO);
    return;
  }
  // As with x**1, the shortcut is not taken in an argument list, where x/1 must remain an
  // expression and not become the variable.
  if (IS_CONSTANT(right[0]) && !EXPR.IN_ARGUMENT_LIST && CONSTANT_IS_ONE(rt, POOL_INDEX_OF(right))) {
    Word value[2] = {left[0], left[1]};
    RELEASE_RESERVED_RECORD();
    // The quotient keeps the type of the whole operation: a short integer divided by an I4 one
    // comes out as I4.
    if (lt != type) CONVERT_OPERAND_TYPE(type, value);
    set_result(value[0], value[1]);
    return;
  }
  if (IS_CONSTANT(left[0]) && IS_CONSTANT(right[0])) {
    if (FOLD_CONSTANT_OP(FOLD_DIVIDE, lt, rt, POOL_INDEX_OF(left), POOL_INDEX_OF(right)) != 0) return;
    folded_result(type);
    return;
  }
  std::uint32_t result_type = type;
  if (type < C8TYPE) {
    if (lt < rt) CONVERT_OPERAND_TYPE(rt, left);
    else if (rt < lt) CONVERT_OPERAND_TYPE(lt, right);
  } else if (IS_COMPLEX_TYPE(lt) && !IS_COMPLEX_TYPE(rt)) {
    // A complex divided by a real needs no complex divisor. The divisor only has to match the type
    // of one component, so this form has a record kind of its own.
    record[0] = HEADER(type, COMPLEX_ARITH_RECORD);
    if (lt == C8TYPE && rt == R8TYPE) {
      // The dividend is raised to C16 so that the R8 divisor keeps its precision. R8 is already
      // the component type of C16, so the divisor stays unchanged.
      CONVERT_OPERAND_TYPE(C16TYPE, left);
      result_type = C16TYPE;
    } else if (rt != lt - 2) {
      // The component type lies two below the complex type: C16 divided by an I4 converts the
      // divisor to R8.
      CONVERT_OPERAND_TYPE(lt - 2, right);
    }
  } else {
    // Complex over complex, or a real over a complex: the lower is converted.
    std::uint32_t target = (lt == R8TYPE || rt == R8TYPE) && type == C8TYPE ? C16TYPE : type;
    result_type = target;
    if (lt != target) CONVERT_OPERAND_TYPE(target, left);
    if (rt != target) CONVERT_OPERAND_TYPE(target, right);
    count_complex_use(left);
    count_complex_use(right);
  }
  if (failed()) return;
  // The header is written again because the result may have risen above the type first stored: R8
  // over C8 gives C16. The kind is kept, as the complex-by-real case has already changed it.
  record[0] = HEADER(result_type, RECORD_KIND(record));
  SHARE_RECORD();
  set_result(DESCRIPTOR(result_type, DOWN_OPERAND), WORD_OF(EXPR.CURRENT_RECORD));
}

// ---- Relations -----------------------------------------------------------------------

bool compare_constants(std::int32_t code, const Word* left, const Word* right) {
  const std::uint32_t lt = OPERAND_TYPE(left[0]);
  if (lt == CHTYPE) {
    const std::int32_t a = POOL_INDEX_OF(left);
    const std::int32_t b = POOL_INDEX_OF(right);
    const std::int32_t la = CHARACTER_LENGTH_AT(a);
    const std::int32_t lb = CHARACTER_LENGTH_AT(b);
    EXPR.EQUAL_FLAG = 1;
    EXPR.LESS_FLAG = 0;
    EXPR.UNORDERED_FLAG = 0;
    for (std::int32_t k = 1; k <= std::max(la, lb); ++k) {
      // The shorter constant is compared as if filled with blanks: 'AB' equals 'AB  ', and 'AB' is
      // less than 'ABC' because a blank sorts before C. The characters are unsigned, so codes
      // above 127 sort high.
      const unsigned char ca = k <= la ? CHARACTER_AT(a, k) : ' ';
      const unsigned char cb = k <= lb ? CHARACTER_AT(b, k) : ' ';
      if (ca != cb) {
        EXPR.EQUAL_FLAG = 0;
        EXPR.LESS_FLAG = ca < cb;
        break;
      }
    }
  } else if (FOLD_CONSTANT_OP(FOLD_COMPARE, lt, OPERAND_TYPE(right[0]), POOL_INDEX_OF(left), POOL_INDEX_OF(right)) != 0) {
    return false;
  }
  // A NaN satisfies .NE. and no other relation.
  const bool less = EXPR.LESS_FLAG != 0;
  const bool equal = EXPR.EQUAL_FLAG != 0;
  // There is no flag for greater. It is what remains when the operands are neither less, equal nor
  // unordered.
  const bool greater = !less && !equal && EXPR.UNORDERED_FLAG == 0;
  switch (code) {
    case LT_OP: return less;
    case LE_OP: return less || equal;
    case GT_OP: return greater;
    case GE_OP: return greater || equal;
    case EQ_OP: return equal;
    default: return !equal;
  }
}

// A constant on the right is narrowed to a short integer on the left when
// its value fits, so that the comparison is made in the short type.
void balance_arithmetic(Word* left, Word* right) {
  const std::uint32_t lt = OPERAND_TYPE(left[0]);
  const std::uint32_t rt = OPERAND_TYPE(right[0]);
  if (IS_CONSTANT(right[0]) && (rt == I4TYPE || rt == I2TYPE) && lt < rt && lt <= I2TYPE) {
    // Held in 64 bits so that negating the lowest I4 value cannot overflow.
    const std::int64_t value = CONSTANT_INTEGER(rt, POOL_INDEX_OF(right));
    const std::int64_t magnitude = value < 0 ? -value : value;
    // The limits are symmetric, so -32768 and -128 are not narrowed. An I2 variable compared with
    // 100 stays I2, while against 40000 it is converted to I4.
    if ((lt == I2TYPE && magnitude <= 32767) || (lt == I1TYPE && magnitude < 128)) {
      CONVERT_OPERAND_TYPE(lt, right);
      return;
    }
  }
  if (lt < rt) CONVERT_OPERAND_TYPE(rt, left);
  else if (rt < lt) CONVERT_OPERAND_TYPE(lt, right);
}

// (M .AND. mask) .EQ. 0 in an IF or DO: a test under mask.
bool test_under_mask(Word* record, std::int32_t code) {
  if (!EXPR.DO_IF_MODE || EXPR.BRACKET_DEPTH != 0 || (code != EQ_OP && code != NE_OP)) return false;
  const Word* left = OPERAND(record, 1);
  const Word* right = OPERAND(record, 2);
  if (!IS_INTEGER_TYPE(OPERAND_TYPE(left[0])) || !IS_INTEGER_TYPE(OPERAND_TYPE(right[0]))) return false;
  if (!IS_CONSTANT(right[0]) || !CONSTANT_IS_ZERO(OPERAND_TYPE(right[0]), POOL_INDEX_OF(right)) || !IS_DOWN(left[0]))
    return false;
  Word* mask = RECORD_OF(left);
  // The test record has room for two operands, so a longer chain of .AND. does not qualify.
  if (RECORD_KIND(mask) != AND_RECORD || OPERAND_COUNT(mask) != 2) return false;
  // The comparison takes over both operands of the .AND. and no longer refers to its record, which
  // therefore loses one use.
  --USE_COUNT(mask);
  record[0] = HEADER(RECORD_TYPE(record), TEST_UNDER_MASK_RECORD);
  // The first operator word tells which outcome is wanted: 0 for .EQ., 1 for .NE.
  OPERATOR_WORD(record, 1) = code == EQ_OP ? 0 : 1;
  SET_OPERAND(OPERAND(record, 1), OPERAND(mask, 1)[0], OPERAND(mask, 1)[1]);
  OPERATOR_WORD(record, 2) = 0;
  SET_OPERAND(OPERAND(record, 2), OPERAND(mask, 2)[0], OPERAND(mask, 2)[1]);
  return true;
}

// Checks the types, folds two constants, and otherwise puts the operand of the lower kind first
// and mirrors the relation if they had to change places, so that A .LT. B becomes B .GT. A.
void reduce_relation(Word* record, std::uint32_t type, std::int32_t code) {
  Word* left = OPERAND(record, 1);
  Word* right = OPERAND(record, 2);
  const std::uint32_t lt = OPERAND_TYPE(left[0]);
  const std::uint32_t rt = OPERAND_TYPE(right[0]);
  if (TYPE_CLASS(lt) == LOGICAL_CLASS_OF_TYPE || TYPE_CLASS(rt) == LOGICAL_CLASS_OF_TYPE) {
    fail(LOGICAL_COMPARED);
    return;
  }
  const bool character = TYPE_CLASS(lt) == CHARACTER_CLASS_OF_TYPE;
  if (!character) {
    // Equality of reals or complexes is reported but still compiled, unlike the checks below that
    // stop the reduction.
    if ((code == EQ_OP || code == NE_OP) && (lt > I4TYPE || rt > I4TYPE)) REPORT_ERROR(INEXACT_EQUALITY);
    if (!OPTIONS.noansi && ((lt == R8TYPE && rt == C8TYPE) || (lt == C8TYPE && rt == R8TYPE))) {
      fail(DOUBLE_WITH_COMPLEX);
      return;
    }
    if ((IS_COMPLEX_TYPE(lt) || IS_COMPLEX_TYPE(rt)) && code != EQ_OP && code != NE_OP) {
      fail(COMPLEX_ORDERED);
      return;
    }
  }
  if (IS_CONSTANT(left[0]) && IS_CONSTANT(right[0])) {
    const bool holds = compare_constants(code, left, right);
    if (failed()) return;
    // A logical constant is 1 for true and 0 for false; REDUCE_UNARY counts on this when it
    // negates one.
    constant_result(type, ENTER_INTEGER_CONSTANT(type, holds ? 1 : 0));
    return;
  }
  if (character) {
    if (OPERAND_KIND(right[0]) < OPERAND_KIND(left[0])) {
      swap_operands(record);
      code = mirrored(code);
      record[0] = HEADER(type, code);
    }
    // The lengths are taken after the swap so that each stands beside its own operand. They
    // replace the operator words, so for characters the relation is kept only in the header.
    OPERATOR_WORD(record, 1) = known_length(left);
    OPERATOR_WORD(record, 2) = known_length(right);
    const Word left_length = OPERATOR_WORD(record, 1);
    // With a left side of 8 and a constant of 3, five blanks are added. An unknown left length is
    // 0 and fails the test.
    if (IS_CONSTANT(right[0]) && left_length > 0 && OPERATOR_WORD(record, 2) < left_length &&
        left_length - OPERATOR_WORD(record, 2) < PADDING_LIMIT)
      pad_constant(TRIPLE(record, 2), static_cast<std::int32_t>(left_length));
  } else {
    // Done before the operands are ordered, because a conversion can change an operand's kind, and
    // the order depends on kind.
    balance_arithmetic(left, right);
    if (failed()) return;
    if (OPERAND_KIND(right[0]) < OPERAND_KIND(left[0])) {
      swap_operands(record);
      code = mirrored(code);
      record[0] = HEADER(type, code);
      // Arithmetic relations keep their code in the second operator word as well as in the header,
      // and the two must agree.
      OPERATOR_WORD(record, 2) = code;
    }
    test_under_mask(record, code);
  }
  set_result(DESCRIPTOR(type, DOWN_OPERAND), WORD_OF(record));
}

// ---- Assignment ----------------------------------------------------------------------------

SYMBOL_ENTRY* assigned_variable(const Word* left) {
  const Word kind = OPERAND_KIND(left[0]);
  if (kind == NAME_OPERAND) return SYMBOL_OF(left);
  if (kind == ARRAY_OPERAND || kind == SUBSTRING_OPERAND) return SYMBOL_OF(OPERAND(RECORD_OF(left), 1));
  return nullptr;
}

// Operands of a concatenation assigned to a shorter variable that cannot
// reach it.
void report_unused_operands(const Word* left, const Word* right, std::int32_t left_length) {
  Word* concatenation = IS_DOWN(right[0]) ? RECORD_OF(right) : nullptr;
  if (!concatenation || RECORD_KIND(concatenation) != CONCATENATION_RECORD) return;
  // The last operand of a concatenation record is not one of the strings joined, so it is left
  // out.
  const std::int32_t strings = OPERAND_COUNT(concatenation) - 1;
  for (std::int32_t i = 1; i <= strings; ++i) {
    if (SAME_OPERAND(OPERAND(concatenation, i), left)) {
      fail(SAME_CHARACTER_OPERAND);
      return;
    }
  }
  if (left_length <= 0) return;
  std::int32_t start = 0;
  std::int32_t unused = 0;
  for (std::int32_t i = 1; i <= strings; ++i) {
    // start is the offset at which this operand would begin. With a target of 4 and three operands
    // of length 3 the offsets are 0, 3 and 6, so only the last one is unused.
    if (start >= left_length) ++unused;
    ZCHLEN(OPERAND(concatenation, i));
    if (EXPR.LENGTH_WORD < 0) {
      unused = 0;
      start = INT32_MIN;  // later starts are not known
      continue;
    }
    if (start >= 0) start += EXPR.LENGTH_WORD;
  }
  if (unused == 0) return;
  EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(unused);
  REPORT_ERROR(unused == 1 ? LAST_OPERAND_UNUSED : LAST_OPERANDS_UNUSED);
}

// Nothing is checked or measured in parameter mode. Otherwise the lengths go into the operator
// words, and a constant value is fitted to the target where both lengths allow it.
void assign_character(Word* record) {
  Word* left = OPERAND(record, 1);
  Word* right = OPERAND(record, 2);
  if (EXPR.PARAMETER_MODE) return;
  if (SAME_OPERAND(left, right)) {
    fail(SAME_CHARACTER_OPERAND);
    return;
  }
  const std::int32_t left_length = known_length(left);
  OPERATOR_WORD(record, 1) = left_length;
  OPERATOR_WORD(record, 2) = known_length(right);
  if (!IS_CONSTANT(right[0])) {
    report_unused_operands(left, right, left_length);
    return;
  }
  const auto right_length = static_cast<std::int32_t>(OPERATOR_WORD(record, 2));
  if (left_length > 0 && right_length > left_length) {
    // The target's length is put in the accumulator ahead of the report. The constant itself is
    // not shortened here.
    EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(left_length);
    REPORT_ERROR(CONSTANT_TOO_LONG);
  } else if (left_length > 0 && right_length < left_length && left_length - right_length < PADDING_LIMIT) {
    pad_constant(TRIPLE(record, 2), left_length);
  }
}

// An arithmetic target: the value takes its type. Answers false when the
// whole assignment was replaced.
bool assign_arithmetic(Word* record, const Word* left) {
  Word* right = OPERAND(record, 2);
  const std::uint32_t lt = OPERAND_TYPE(left[0]);
  const std::uint32_t rt = OPERAND_TYPE(right[0]);
  // Null for array elements and register targets, which skips the checks below that concern a
  // plain variable.
  SYMBOL_ENTRY* variable = OPERAND_KIND(left[0]) == NAME_OPERAND ? SYMBOL_OF(left) : nullptr;
  if (variable && IS_ACTIVE_DO_VARIABLE(*variable)) {
    DRIVER.CURRENT_SYMBOL = variable;
    fail(DO_VARIABLE);
    return false;
  }
  if (EXPR.ADJUSTABLE_BOUND_MODE) {
    if (rt < lt) {
      CONVERT_OPERAND_TYPE(lt, right);
    } else if (rt > lt && variable) {
      // In this mode the variable is raised to the type of its value, where an ordinary assignment
      // would convert the value down. The symbol's type, its length and the descriptor in the
      // record have to change together.
      SET_SYMBOL_TYPE(*variable, rt);
      variable->CHLEN = TYPE_SIZE[rt];
      OPERAND(record, 1)[0] = DESCRIPTOR(rt, NAME_OPERAND) | (left[0] & LITERAL_BIT);
    }
    return true;
  }
  if (lt == rt && SAME_OPERAND(left, right)) {
    if (EXPR.DO_CONTROL_MODE) {
      RELEASE_RESERVED_RECORD();
      // In DO control x = x needs no code, so an empty operand stands in for the assignment.
      // Elsewhere the assignment is kept and only flagged.
      set_result(0, 0);
      return false;
    }
    EXPR.SELF_ASSIGNMENT = 1;
  } else if (lt != rt) {
    CONVERT_OPERAND_TYPE(lt, right);
  }
  if (EXPR.DO_CONTROL_MODE && variable && (variable->KIND & KIND_MASK) == LOOP_TEMPORARY_KIND && IS_CONSTANT(right[0])) {
    // A loop temporary given a constant needs no store: the constant itself becomes the result. It
    // is copied out before its record is released.
    Word value[2] = {right[0], right[1]};
    RELEASE_RESERVED_RECORD();
    set_result(value[0], value[1]);
    return false;
  }
  return true;
}

// Marks and checks of the variable that an assignment gives a value.
void note_assigned_variable(const Word* left, Word* right) {
  SYMBOL_ENTRY* variable = assigned_variable(left);
  if (!variable) return;
  // Storing into an element or a substring marks the whole variable as set.
  if (OPERAND_KIND(left[0]) != NAME_OPERAND) {
    variable->H3A |= H3A_SET;
  } else if (EXPR.ASSIGNMENT_TARGET) {
    variable->H3A |= H3A_SET;
  } else if (!(variable->H3A & (H3A_SET | H3A_HIDDEN)) && !DRIVER.LABEL_PLACED &&
             SYMBOL_USAGE(*variable) == LOCAL_USAGE) {
    // The compiler's own variables (array descriptors' values) are set by
    // the statements it makes for them; only a user's variable is reported.
    DRIVER.CURRENT_SYMBOL = variable;
    REPORT_ERROR(NOT_INITIALISED);
    // Marking the variable after the report keeps the message from being repeated for it.
    variable->H3A |= H3A_SET;
  }
  // The check gets the operand inside the record, not a copy, so it can work on the value that
  // will be stored.
  if (variable->H3A & H3A_RANGE) RCHECK(*variable, right);
  // Set before the cross-reference call, which takes no argument and depends on the current
  // symbol.
  DRIVER.CURRENT_SYMBOL = variable;
  if (OPTIONS.xref) RECORD_XREF_DEFINITION();
  if (CODEGEN.OPTIMISATION_PASS == 1) NOTE_LOOP_ASSIGNMENT(*variable);
  if (IS_DOWN(right[0]) && RECORD_KIND(RECORD_OF(right)) == DOLREC_RECORD) TRACK_ASSIGN_VARIABLE(1);
}

// I = I + k on a register-held loop variable becomes a register update.
void register_increment(Word* record) {
  Word* left = OPERAND(record, 1);
  if (!DRIVER.OPTIMISE_REQUESTED || EXPR.ADJUSTABLE_BOUND_MODE || !IS_INTEGER_TYPE(OPERAND_TYPE(left[0])) ||
      !IS_DOWN(left[0]))
    return;
  Word* target = RECORD_OF(left);
  if (RECORD_KIND(target) != SBI_RECORD || !IS_CONSTANT(OPERAND(target, 1)[0])) return;
  // Only a negative number in the low 16 bits of the constant qualifies: -2 goes on, 3 returns.
  if (static_cast<std::int16_t>(POOL_BITS(POOL_INDEX_OF(OPERAND(target, 1))) & 0xFFFF) >= 0) return;
  const std::uint32_t type = RECORD_TYPE(record);
  Word value[2] = {OPERAND(record, 2)[0], OPERAND(record, 2)[1]};
  // The sum may sit beneath an integer type conversion, which is looked through to find it.
  Word* sum = IS_DOWN(value[0]) ? RECORD_OF(value) : nullptr;
  if (sum && RECORD_KIND(sum) == TYPE_CONVERSION_RECORD && IS_INTEGER_TYPE(OPERAND_TYPE(OPERAND(sum, 1)[0])) &&
      IS_DOWN(OPERAND(sum, 1)[0]))
    sum = RECORD_OF(OPERAND(sum, 1));
  Word operator_word = 0;
  if (sum && RECORD_KIND(sum) == PLUS_MINUS_RECORD && OPERAND_COUNT(sum) >= 2) {
    std::int32_t found = 0;
    std::int32_t occurrences = 0;
    for (std::int32_t i = 1; i <= OPERAND_COUNT(sum); ++i) {
      if (SAME_OPERAND(OPERAND(sum, i), left)) {
        ++occurrences;
        found = OPERATOR_WORD(sum, i) == PLUS_OP ? i : 0;
      }
    }
    if (occurrences == 1 && found != 0) {
      // The remaining terms are copied into a new record, leaving the old sum intact for any other
      // user of it. The record starts empty and grows at the top of the tree heap, so nothing else
      // may be allocated there until the loop ends.
      Word* rest = MAKE_TREE_RECORD(I1TYPE, PLUS_MINUS_RECORD, 0);
      std::uint32_t highest = I1TYPE;
      for (std::int32_t i = 1; i <= OPERAND_COUNT(sum); ++i) {
        if (i == found) continue;
        Word* triple = DRIVER.TREE_HEAP_TOP;
        SET_TREE_HEAP_TOP(triple + 3);
        for (int w = 0; w < 3; ++w) triple[w] = TRIPLE(sum, i)[w];
        SET_OPERAND_COUNT(rest, OPERAND_COUNT(rest) + 1);
        // Dropping the target can lower the type of the sum, so the highest type among the
        // remaining terms is worked out afresh for the header.
        highest = std::max(highest, OPERAND_TYPE(triple[1]));
      }
      rest[0] = HEADER(highest, PLUS_MINUS_RECORD);
      EXPR.CURRENT_RECORD = rest;
      const std::int32_t saved_mark = EXPR.NARY_MARK;
      EXPR.NARY_MARK = 1;
      AMASS(value);
      EXPR.NARY_MARK = saved_mark;
      operator_word = PLUS_OP;
    }
  }
  // Covers both the shortened sum and a value taken whole, so the update has one type throughout.
  if (OPERAND_TYPE(value[0]) != type) CONVERT_OPERAND_TYPE(type, value);
  Word* update = MAKE_TREE_RECORD(type, REGISTER_UPDATE_RECORD, 2);
  SET_OPERAND(OPERAND(update, 1), OPERAND(target, 1)[0], OPERAND(target, 1)[1]);
  OPERATOR_WORD(update, 2) = operator_word;
  SET_OPERAND(OPERAND(update, 2), value[0], value[1]);
  set_result(DESCRIPTOR(type, DOWN_OPERAND), WORD_OF(update));
}

// Sorts the target by kind, lets the routine for its type fit the value, then marks the variable.
// The steps check failed() between them, as most helpers return nothing.
void reduce_assignment(Word* record, std::uint32_t type) {
  Word* left = OPERAND(record, 1);
  const Word kind = OPERAND_KIND(left[0]);
  const std::uint32_t lt = OPERAND_TYPE(left[0]);
  if (kind == CONSTANT_OPERAND) {
    fail(CONSTANT_TARGET);
    return;
  }
  bool arithmetic = false;
  if (kind == NAME_OPERAND || kind == ARRAY_OPERAND) {
    arithmetic = TYPE_CLASS(lt) == ARITHMETIC_CLASS_OF_TYPE;
  } else if (kind == DOWN_OPERAND) {
    // A tree is accepted as a target only if it stands for a register-based or core reference.
    const std::int32_t target = RECORD_KIND(RECORD_OF(left));
    if (target != SBI_RECORD && target != CORE_RECORD) {
      fail(INVALID_TARGET);
      return;
    }
    arithmetic = true;
  } else if (kind == FUNCTION_OPERAND) {
    Word* call = RECORD_OF(left);
    SYMBOL_ENTRY* function = SYMBOL_OF(OPERAND(call, 1));
    // A function reference may stand on the left only where it defines that very statement
    // function.
    if (!EXPR.STATEMENT_FUNCTION_BODY || function != EXPR.DEFINED_STATEMENT_FUNCTION) {
      // Operand 1 of the call is the function, so arguments start at 2. Integer arguments alone,
      // on a name typed only by its use, suggest an array without a DIMENSION, which gets a more
      // helpful message.
      bool integer_arguments = OPERAND_COUNT(call) > 1;
      for (std::int32_t i = 2; i <= OPERAND_COUNT(call); ++i)
        integer_arguments = integer_arguments && IS_INTEGER_TYPE(OPERAND_TYPE(OPERAND(call, i)[0]));
      DRIVER.CURRENT_SYMBOL = function;
      fail((function->H3 & H3_TYPED_BY_REFERENCE) && integer_arguments ? DIMENSION_FORGOTTEN : INVALID_TARGET);
      return;
    }
    arithmetic = true;
  } else if (kind != SUBSTRING_OPERAND) {
    fail(INVALID_TARGET);
    return;
  }
  if (arithmetic) {
    if (!assign_arithmetic(record, left) || failed()) return;
  } else if (lt == CHTYPE) {
    assign_character(record);
  } else {
    Word* right = OPERAND(record, 2);
    if (OPERAND_TYPE(right[0]) != lt) CONVERT_OPERAND_TYPE(lt, right);
    else if (SAME_OPERAND(left, right)) EXPR.SELF_ASSIGNMENT = 1;
  }
  if (failed()) return;
  note_assigned_variable(left, OPERAND(record, 2));
  if (failed()) return;
  // Must precede register_increment, which may put its own record on the stack instead.
  set_result(DESCRIPTOR(type, DOWN_OPERAND), WORD_OF(record));
  register_increment(record);
}

}  // namespace

// Works in place: the operand's stack entry is overwritten with the result, so the depth does not
// change. The operator is popped only once the type has been accepted.
void REDUCE_UNARY() {
  Word* operand = TOP_OPERAND();
  const std::int32_t code = TOP_OPERATOR();
  EXPR.CURRENT_OPERATOR = code;
  if (OPTIONS.undef) WRAP_UNDEF_CHECK(operand);
  const std::uint32_t type = OPERAND_TYPE(operand[0]);
  const bool logical = code == NOT_OP;
  if (TYPE_CLASS(type) != (logical ? LOGICAL_CLASS_OF_TYPE : ARITHMETIC_CLASS_OF_TYPE)) {
    fail(WRONG_OPERAND_TYPE);
    return;
  }
  POP_OPERATOR();
  const bool constant = IS_CONSTANT(operand[0]);
  // A plus sign has no effect and is dropped, except before a non-constant argument: +X must stay
  // an expression so that X itself is not passed.
  if (code == UNARY_PLUS_OP && (constant || !EXPR.IN_ARGUMENT_LIST)) {
    RELEASE_RESERVED_RECORD();
    return;
  }
  if (constant && code != UNARY_PLUS_OP) {
    // Saved before the descriptor is rebuilt, so that a negated literal still counts as a literal.
    const Word literal = operand[0] & LITERAL_BIT;
    std::int32_t index = 0;
    if (logical) {
      const auto value = static_cast<std::int16_t>(POOL_BITS(POOL_INDEX_OF(operand)) & 0xFFFF);
      // Logical constants are 1 or 0, so subtracting from 1 turns each into the other.
      index = ENTER_INTEGER_CONSTANT(type == L2TYPE ? L2TYPE : L4TYPE, 1 - value);
    } else {
      if (FOLD_CONSTANT_OP(FOLD_NEGATE, type, type, POOL_INDEX_OF(operand), 0) != 0) return;
      EXPR.CONSTANT_ACCUMULATOR.LENGTH = TYPE_SIZE[type];
      index = FIND_OR_ADD_CONSTANT();
    }
    RELEASE_RESERVED_RECORD();
    SET_OPERAND(operand, DESCRIPTOR(type, CONSTANT_OPERAND) + literal, index);
    return;
  }
  Word* record = EXPR.CURRENT_RECORD;
  END_TREE_RECORD(record, 1);
  record[0] = HEADER(type, logical ? NOT_RECORD : PLUS_MINUS_RECORD);
  record[1] = COUNT_WORD(1);
  // Minus shares its record kind with sums, so the operator word is what tells that the single
  // operand is negated.
  OPERATOR_WORD(record, 1) = code;
  SET_OPERAND(OPERAND(record, 1), operand[0], operand[1]);
  SHARE_RECORD();
  SET_OPERAND(operand, DESCRIPTOR(type, DOWN_OPERAND), WORD_OF(EXPR.CURRENT_RECORD));
}

// Builds the two-operand record and puts it on the stack first, then lets the reduction for the
// operator change or replace it. A reduction that stops early therefore still leaves exactly one
// operand.
void REDUCE_BINARY() {
  POP_OPERAND();
  Word* left_entry = TOP_OPERAND();
  Word* right_entry = POPPED_OPERAND();
  const std::int32_t code = TOP_OPERATOR();
  EXPR.CURRENT_OPERATOR = code;
  // The right entry has already been popped, and its slot is read while it still holds the value.
  // Copies keep both operands apart from the stack during the steps below.
  Word left[2] = {left_entry[0], left_entry[1]};
  Word right[2] = {right_entry[0], right_entry[1]};
  if (OPTIONS.undef) {
    // The target of an assignment is exempt because it is about to receive a value and need not
    // have one yet.
    if (code != EQUALS_OP && OPERAND_TYPE(left[0]) != CHTYPE) WRAP_UNDEF_CHECK(left);
    if (OPERAND_TYPE(right[0]) != CHTYPE) WRAP_UNDEF_CHECK(right);
  }
  const std::int32_t left_class = TYPE_CLASS(OPERAND_TYPE(left[0]));
  const std::int32_t right_class = TYPE_CLASS(OPERAND_TYPE(right[0]));
  if (left_class != right_class) {
    const bool one_constant = IS_CONSTANT(left[0]) != IS_CONSTANT(right[0]);
    Word* constant = IS_CONSTANT(left[0]) ? left : right;
    Word* other = constant == left ? right : left;
    // A character constant may stand for a number only as an extension, only in an assignment or a
    // relation, and only opposite a non-constant arithmetic operand.
    const bool hollerith = OPTIONS.noansi && (code == EQUALS_OP || is_relation(code)) && one_constant &&
                           OPERAND_TYPE(constant[0]) == CHTYPE &&
                           TYPE_CLASS(OPERAND_TYPE(other[0])) == ARITHMETIC_CLASS_OF_TYPE;
    if (!hollerith) {
      fail(INCOMPATIBLE);
      return;
    }
    HOLLERITH_TO_NUMBER(constant[0], constant[1], OPERAND_TYPE(other[0]));
  }
  std::uint32_t type = is_relation(code) ? logical_result_type()
                                         : std::max(OPERAND_TYPE(left[0]), OPERAND_TYPE(right[0]));
  Word* record = EXPR.CURRENT_RECORD;
  END_TREE_RECORD(record, 2);
  // For relations, ** and / the operator code serves directly as the record kind.
  record[0] = HEADER(type, code == EQUALS_OP ? EQUALS_RECORD : code == COLON_OP ? BOUNDS_PAIR_RECORD : code);
  record[1] = COUNT_WORD(2);
  OPERATOR_WORD(record, 1) = 0;
  SET_OPERAND(OPERAND(record, 1), left[0], left[1]);
  OPERATOR_WORD(record, 2) = code;
  SET_OPERAND(OPERAND(record, 2), right[0], right[1]);
  POP_OPERATOR();
  set_result(DESCRIPTOR(type, DOWN_OPERAND), WORD_OF(record));
  switch (code) {
    case POWER_OP: reduce_power(record, type, OPERAND(record, 1), OPERAND(record, 2)); break;
    case DIVIDE_OP: reduce_division(record, type, OPERAND(record, 1), OPERAND(record, 2)); break;
    case COLON_OP:
      if (type > I4TYPE) {
        fail(SUBSTRING_NOT_INTEGER);
        break;
      }
      SHARE_RECORD();
      set_result(DESCRIPTOR(type, DOWN_OPERAND), WORD_OF(EXPR.CURRENT_RECORD));
      break;
    case EQUALS_OP: reduce_assignment(record, type); break;
    default: reduce_relation(record, type, code); break;
  }
}

// Packs the characters as the bytes of a number of the given type and turns the caller's
// descriptor and index into those of the new constant. 'AB' as a four-byte number gives the bytes
// A, B, blank, blank.
void HOLLERITH_TO_NUMBER(Word& descriptor, Word& index, std::uint32_t type) {
  const std::int32_t size = TYPE_SIZE[type];
  const auto constant = static_cast<std::int32_t>(index);
  const std::int32_t count = CHARACTER_LENGTH_AT(constant);
  // Characters beyond the size of the number are lost.
  if (count > size) EXPR.CHARACTER_TRUNCATION = 1;
  unsigned char* bytes = LEFT_HALF();
  for (std::int32_t k = 0; k < 2 * size; ++k) bytes[k] = k < count ? CHARACTER_AT(constant, k + 1) : ' ';
  EXPR.CONSTANT_ACCUMULATOR.LENGTH = size;
  index = FIND_OR_ADD_CONSTANT();
  descriptor = DESCRIPTOR(type, CONSTANT_OPERAND);
}

}  // namespace korvo
