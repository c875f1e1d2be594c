// Operator runs: the operators of equal priority that collect on the stack
// (A+B-C+D, A*B*C, L1 .AND. L2 .AND. L3, S1//S2//S3, and comma lists in
// brackets) become one n-ary record whose operands carry their own operator
// codes; the record is then simplified by the routine of its type class.
#include <algorithm>
#include <array>
#include <vector>

#include "compiler/driver/reporter.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/parser_stacks.h"

namespace korvo {
namespace {

// SET_PENDING stores these numbers only while no message is pending, so the first problem found in
// a statement is the one that stays.
constexpr std::int32_t WRONG_OPERAND_TYPES = 108;  // "%4 has operand(s) of the wrong type"
constexpr std::int32_t DOUBLE_WITH_COMPLEX = 63;

// Signs share priority 13 with binary plus and minus, so the leading sign of -A+B falls into the
// same run as the plus. .EQV. and .NEQV. share 7 for the same reason: NTUPLE turns both into one
// .NEQV. record.
std::int32_t priority_of(std::int32_t code) {
  switch (code) {
    case PLUS_OP:
    case MINUS_OP:
    case UNARY_PLUS_OP:
    case UNARY_MINUS_OP: return 13;
    case MULTIPLY_OP: return 14;
    case CONCATENATE_OP: return 12;
    case AND_OP: return 9;
    case OR_OP: return 8;
    case EQV_OP:
    case NEQV_OP: return 7;
    case COMMA_OP: return 6;
    default: return -1;
  }
}

// Commas fall into the arithmetic default, which does no harm because NTUPLE skips the class test
// for lists and returns before it picks a simplifying routine.
std::int32_t type_class_of(std::int32_t code) {
  switch (code) {
    case CONCATENATE_OP: return CHARACTER_CLASS_OF_TYPE;
    case AND_OP:
    case OR_OP:
    case EQV_OP:
    case NEQV_OP: return LOGICAL_CLASS_OF_TYPE;
    default: return ARITHMETIC_CLASS_OF_TYPE;
  }
}

std::int32_t kind_of(std::int32_t code) {
  switch (code) {
    case PLUS_OP:
    case MINUS_OP: return PLUS_MINUS_RECORD;
    case EQV_OP: return NEQV_RECORD;
    case COMMA_OP: return LIST_RECORD;
    default: return code;  // * // .AND. .OR. .NEQV. build the record of their own number
  }
}

bool is_sign(std::int32_t code) { return code == UNARY_PLUS_OP || code == UNARY_MINUS_OP; }

// The sum of both codes less one of them gives the other, so plus and minus change places. The
// word passed in must be one of the two.
Word mirror(Word operator_word) { return PLUS_OP + MINUS_OP - operator_word; }

// Triples of a part of a complex run: its operator word and operand.
struct Part {
  // Each triple holds operator word, descriptor and value, in the order of a record's triples.
  std::vector<std::array<Word, 3>> triples;
  // I1TYPE is the lowest arithmetic type, so taking the maximum over the operands can only raise
  // it. The complex part instead starts with the type of the whole run.
  std::uint32_t type = I1TYPE;
};

// One operand for a part of a complex run: the operand itself when it is
// alone, else the simplified record of its operands.
void simplify_part(Part& part, std::int32_t kind, Word* operator_word, Word* operand) {
  // The part must hold at least one triple. A lone operand needs no record and keeps its own
  // operator word.
  if (part.triples.size() == 1) {
    *operator_word = part.triples[0][0];
    SET_OPERAND(operand, part.triples[0][1], part.triples[0][2]);
    return;
  }
  // A part that begins with minus is built with all its signs inverted, and the minus moves out to
  // the operator word of the part. The terms -A+B become the record A-B under MINUS_OP, which has
  // the same value.
  const bool mirrored = part.triples[0][0] == MINUS_OP;
  const auto n = static_cast<std::int32_t>(part.triples.size());
  Word* record = MAKE_TREE_RECORD(part.type, kind, n);
  for (std::int32_t i = 1; i <= n; ++i) {
    const auto& triple = part.triples[static_cast<std::size_t>(i - 1)];
    OPERATOR_WORD(record, i) = mirrored ? mirror(triple[0]) : triple[0];
    SET_OPERAND(OPERAND(record, i), triple[1], triple[2]);
  }
  *operator_word = mirrored ? MINUS_OP : PLUS_OP;
  // The factors of a product carry MULTIPLY_OP, so the sign chosen above does not apply to them.
  if (kind == MULTIPLICATION_RECORD) *operator_word = MULTIPLY_OP;
  EXPR.CURRENT_RECORD = record;
  const std::int32_t saved_mark = EXPR.NARY_MARK;
  // AMASS works on EXPR.CURRENT_RECORD and leaves its result in the operand. The mark is set to 1
  // for this nested call alone and put back, so that the caller's setting survives.
  EXPR.NARY_MARK = 1;
  AMASS(operand);
  EXPR.NARY_MARK = saved_mark;
}

// A run that mixes complex operands with others becomes a Complex arith
// record of the complex part and the other part.
void mix_complex(Word* record, std::uint32_t type) {
  // NTUPLE calls this only when the highest type is complex and the lowest is not. Both parts
  // therefore get at least one triple, which simplify_part relies on.
  const std::int32_t kind = RECORD_KIND(record);
  EXPR.CURRENT_RECORD = record;
  EXPR.SORT_KEY_MASK = 0xFFF;
  SORT_TREE_OPERANDS();
  Part plain;
  Part complex;
  complex.type = type;
  for (std::int32_t i = 1; i <= OPERAND_COUNT(record); ++i) {
    const Word* triple = TRIPLE(record, i);
    const bool is_complex = OPERAND_TYPE(triple[1]) >= C8TYPE;
    (is_complex ? complex : plain).triples.push_back({triple[0], triple[1], triple[2]});
    if (!is_complex) plain.type = std::max(plain.type, OPERAND_TYPE(triple[1]));
  }
  Word plain_word = 0;
  Word complex_word = 0;
  Word plain_operand[2] = {0, 0};
  Word complex_operand[2] = {0, 0};
  simplify_part(plain, kind, &plain_word, plain_operand);
  simplify_part(complex, kind, &complex_word, complex_operand);
  std::uint32_t result_type = type;
  const std::uint32_t complex_type = OPERAND_TYPE(complex_operand[0]);
  const std::uint32_t plain_type = OPERAND_TYPE(plain_operand[0]);
  // COMPLEX*8 beside REAL*8 would lose precision in the real part, so the complex part is widened
  // to COMPLEX*16 and the result with it.
  if (complex_type == C8TYPE && plain_type == R8TYPE) {
    CONVERT_OPERAND_TYPE(C16TYPE, complex_operand);
    result_type = C16TYPE;
  } else if (plain_type != complex_type - 2) {
    // A complex type code less two is the real type of the same component width: C8TYPE (6) gives
    // R4TYPE (4), and C16TYPE (7) gives the REAL*8 code (5). An INTEGER*4 part beside COMPLEX*8 is
    // thus converted to REAL*4.
    CONVERT_OPERAND_TYPE(complex_type - 2, plain_operand);
  }
  Word* mixed = MAKE_TREE_RECORD(result_type, COMPLEX_ARITH_RECORD, 2);
  OPERATOR_WORD(mixed, 1) = complex_word;
  SET_OPERAND(OPERAND(mixed, 1), complex_operand[0], complex_operand[1]);
  OPERATOR_WORD(mixed, 2) = plain_word;
  SET_OPERAND(OPERAND(mixed, 2), plain_operand[0], plain_operand[1]);
  EXPR.CURRENT_RECORD = mixed;
  SHARE_RECORD();
  // SHARE_RECORD may have replaced CURRENT_RECORD by an earlier identical record, so the operand
  // must take its address from there and not from mixed.
  SET_OPERAND(TOP_OPERAND(), DESCRIPTOR(result_type, DOWN_OPERAND), WORD_OF(EXPR.CURRENT_RECORD));
}

}  // namespace

// Expects the operands of the run on top of the operand stack and a reserved record in
// EXPR.CURRENT_RECORD. On success the n operands are replaced by one. When a type test fails, the
// operators are already popped but the operands stay, and the caller finds the number in
// DRIVER.PENDING_MESSAGE.
void NTUPLE() {
  // The run: the top operator and those below it of the same priority.
  const std::int32_t top = TOP_OPERATOR();
  const std::int32_t priority = priority_of(top);
  std::vector<std::int32_t> run;  // from the left
  while (EXPR.OPERATOR_TOP > 0 && priority_of(TOP_OPERATOR()) == priority) {
    run.insert(run.begin(), TOP_OPERATOR());
    POP_OPERATOR();
  }
  const bool leading_sign = is_sign(run.front());
  // Binary operators stand between operands, so A+B-C has two operators and three operands. A
  // leading sign has no left operand, so -A+B has two of each.
  const auto n = static_cast<std::int32_t>(run.size()) + (leading_sign ? 0 : 1);
  const std::int32_t kind = kind_of(top);
  const std::int32_t type_class = type_class_of(top);
  EXPR.CURRENT_OPERATOR = top;

  Word* record = EXPR.CURRENT_RECORD;
  END_TREE_RECORD(record, n);
  record[1] = COUNT_WORD(n);
  std::vector<std::int32_t> words;
  const bool plus_minus = kind == PLUS_MINUS_RECORD;
  // The first operand has no binary operator before it and gets a word of its own. For -A+B the
  // words become minus, plus; for A*B they are both MULTIPLY_OP.
  if (plus_minus) words.push_back(run.front() == UNARY_MINUS_OP ? MINUS_OP : PLUS_OP);
  else if (kind == NEQV_RECORD) words.push_back(NEQV_OP);
  else words.push_back(top);
  for (std::size_t k = leading_sign ? 1 : 0; k < run.size(); ++k) words.push_back(run[k] == EQV_OP ? NEQV_OP : run[k]);

  std::uint32_t highest = type_class == CHARACTER_CLASS_OF_TYPE ? CHTYPE
                          : type_class == LOGICAL_CLASS_OF_TYPE ? L1TYPE
                                                                : I1TYPE;
  // CHTYPE is the highest type code, so the first operand always replaces it.
  std::uint32_t lowest = CHTYPE;
  bool all_constant = true;
  // Operand entries count upward from the bottom of the stack, so this is the leftmost operand of
  // the run.
  const std::int32_t first_entry = EXPR.OPERAND_TOP - n;
  for (std::int32_t i = 1; i <= n; ++i) {
    const Word* operand = OPERAND_ENTRY(first_entry + i - 1);
    const std::uint32_t type = OPERAND_TYPE(operand[0]);
    if (kind != LIST_RECORD) {
      if (TYPE_CLASS(type) != type_class) {
        SET_PENDING(WRONG_OPERAND_TYPES);
        return;
      }
      // Each operand is compared with the highest type so far, which catches the pair in either
      // order: REAL*8 and then COMPLEX*8, or the reverse. The option noansi allows the mixture.
      if (type_class == ARITHMETIC_CLASS_OF_TYPE && !OPTIONS.noansi &&
          ((highest == R8TYPE && type == C8TYPE) || (highest == C8TYPE && type == R8TYPE))) {
        SET_PENDING(DOUBLE_WITH_COMPLEX);
        return;
      }
    }
    highest = std::max(highest, type);
    lowest = std::min(lowest, type);
    all_constant = all_constant && IS_CONSTANT(operand[0]);
    OPERATOR_WORD(record, i) = words[static_cast<std::size_t>(i - 1)];
    SET_OPERAND(OPERAND(record, i), operand[0], operand[1]);
  }
  // In a list the first operator word holds the number of elements instead of an operator.
  if (kind == LIST_RECORD) OPERATOR_WORD(record, 1) = n;
  if (OPTIONS.undef && kind != CONCATENATION_RECORD && kind != LIST_RECORD)
    for (std::int32_t i = 1; i <= n; ++i) WRAP_UNDEF_CHECK(OPERAND(record, i));
  record[0] = HEADER(highest, kind);
  // The operands were copied into the record above, so their entries can be given up before the
  // push reuses the lowest one.
  EXPR.OPERAND_TOP = first_entry;
  PUSH_OPERAND(DESCRIPTOR(highest, DOWN_OPERAND), WORD_OF(record));

  const auto eqv_count = std::count(run.begin(), run.end(), EQV_OP);
  // Each .EQV. written as .NEQV. negates the result once, and two negations cancel. A .EQV. B
  // .EQV. C is therefore already right as A .NEQV. B .NEQV. C, and only an odd count needs the
  // extra .TRUE. operand.
  if (eqv_count % 2 == 1) {
    // a .EQV. b is a .NEQV. b .NEQV. .TRUE.
    Word* longer = BEGIN_TREE_RECORD();
    END_TREE_RECORD(longer, n + 1);
    COPY_TREE_RECORD(record, longer, n);
    // The copy brought along the count word for n operands, so the new count must be written after
    // it.
    longer[1] = COUNT_WORD(n + 1);
    OPERATOR_WORD(longer, n + 1) = NEQV_OP;
    SET_OPERAND(OPERAND(longer, n + 1), DESCRIPTOR(L2TYPE, CONSTANT_OPERAND), ENTER_INTEGER_CONSTANT(L2TYPE, 1));
    record = EXPR.CURRENT_RECORD = longer;
    // The operand pushed above still refers to the shorter record.
    TOP_OPERAND()[1] = WORD_OF(record);
  }
  if (kind == LIST_RECORD) return;
  EXPR.CURRENT_RECORD = record;
  if (type_class == CHARACTER_CLASS_OF_TYPE) {
    CMASS(TOP_OPERAND());
  } else if (type_class == LOGICAL_CLASS_OF_TYPE) {
    FOLD_LOGICAL_TUPLE(TOP_OPERAND());
  } else if (!all_constant && IS_COMPLEX_TYPE(highest) && !IS_COMPLEX_TYPE(lowest)) {
    // A run made only of constants does not come here, even when it mixes real and complex values;
    // AMASS receives it whole.
    mix_complex(record, highest);
  } else {
    AMASS(TOP_OPERAND());
    // Simplifying may leave an operand that is not a record, and then there is no tree to print.
    if (OPTIONS.aw && IS_DOWN(TOP_OPERAND()[0])) PRINT_PARTIAL_TREE(RECORD_OF(TOP_OPERAND()), "Leaving NTUPLE");
  }
}

}  // namespace korvo
