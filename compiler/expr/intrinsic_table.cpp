// The rows of the intrinsic function table, from which the name table and
// the descriptor words are built at compile time.
#include "compiler/expr/intrinsic_table.h"

namespace korvo {
namespace {

// Result codes by argument type 1 to 11.
using Results = std::array<std::uint8_t, 11>;
constexpr Results SAME_NUMERIC = {1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0};
// Entry k of each array answers for argument type k + 1. A value from 1 to 11 is itself the result
// type, so these rows give back the argument's own type. A zero forbids the type and makes
// check_arguments refuse the reference.
constexpr Results SAME_INTEGER_REAL = {1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0};
constexpr Results SAME_INTEGER = {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0};
// Takes the integer types 1 to 3 and the logical types 8 to 10, so AND, OR, XOR and NOT work on
// both, while IAND and its like use SAME_INTEGER and refuse logicals.
constexpr Results SAME_BITS = {1, 2, 3, 0, 0, 0, 0, 8, 9, 10, 0};
constexpr Results SAME_REAL = {0, 0, 0, 4, 5, 0, 0, 0, 0, 0, 0};
constexpr Results SAME_FLOATING = {0, 0, 0, 4, 5, 6, 7, 0, 0, 0, 0};
// Type 5 has code 15 and not 5: INTRINSIC_RESULT_TYPE accepts that code only under the dreal
// option. ALOG of a REAL*8 argument is therefore refused by default, but gives REAL*8 when dreal
// is set.
constexpr Results REAL_ONLY = {0, 0, 0, 4, 15, 0, 0, 0, 0, 0, 0};
constexpr Results DOUBLE_ONLY = {0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0};
constexpr Results COMPLEX_ONLY = {0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0};
constexpr Results COMPLEX16_ONLY = {0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0};
// Code 12 stands for the default integer, which is resolved when a reference is compiled. LEN can
// so give type 2 under one option setting and type 3 under another without a change to the table.
constexpr Results CHARACTER_TO_INTEGER = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12};
constexpr Results CHARACTER_TO_LOGICAL = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 13};
constexpr Results INTEGER_TO_CHARACTER = {11, 11, 11, 0, 0, 0, 0, 0, 0, 0, 0};

// One code for the seven numeric types, zero for logicals and characters. The code need not be a
// type: CMPLX passes 17, which becomes C8TYPE or C16TYPE according to dreal.
constexpr Results numeric_to(std::uint8_t code) { return {code, code, code, code, code, code, code, 0, 0, 0, 0}; }
constexpr Results integer_to(std::uint8_t code) { return {code, code, code, 0, 0, 0, 0, 0, 0, 0, 0}; }
constexpr Results logical_to(std::uint8_t code) { return {0, 0, 0, 0, 0, 0, 0, code, code, code, 0}; }
// No argument type is refused on account of its type, characters included. The rows that ask for
// an address, a character element length or an entry point use this.
constexpr Results any_to(std::uint8_t code) { return {code, code, code, code, code, code, code, code, code, code, code}; }

// Attributes.
constexpr std::uint16_t NS = NOT_STANDARD;
// Without this bit inline_record leaves the operator words of the arguments as they are, so a
// class whose record needs its operator code must have it in the row.
constexpr std::uint16_t OP = OPERATOR_CODES;
// This bit has two effects: the result code is picked by the widest argument type and not by the
// first, and the arguments are converted to that type. DIM of a type 2 and a type 3 argument gives
// type 3, in either order.
constexpr std::uint16_t WIDE = WIDEST_ARGUMENTS;
constexpr std::uint16_t MEM = MEMORY_ACCESS;
// Form flags.
constexpr std::uint8_t INTERNAL = 1;
// INTERNAL and BITS are flags of a row only. descriptor_of translates them to INTERNAL_NAME (0x20)
// and BIT_PATTERN_ARGUMENTS (0x10), so their values here can't be used to test a finished form
// word.
constexpr std::uint8_t BITS = 2;

// The readable source of one descriptor. A row's number is its position plus 1, and rows refer to
// each other by name, so a new row needs no renumbering of the generic links.
struct Row {
  // At most eight characters take part in the search and in the order check, both of which pad
  // shorter names with blanks.
  std::string_view name;
  // Stored in three bits, so it must stay within 0 to 7, and count_allowed must know the value.
  std::uint8_t count_rule;
  // Stored in six bits, so 63 is the highest class. Classes below 54 start as in-line code and
  // those from 54 on as a routine call; change_class may still move a reference from the first
  // group to the second.
  std::uint8_t intrinsic_class;
  std::uint8_t flags;
  // Only four bits are kept for it. Codes up to 15 fit, while 16 or 17 would run into the bit for
  // bit-pattern arguments.
  std::uint8_t as_argument;  // result code when passed as an argument
  Results results;
  // Only the low byte may be used here, because descriptor_of puts the generic's number in the
  // high byte.
  std::uint16_t attributes;
  // Must be spelled exactly as the name of a row: number_of gives 0 for an unknown name, the same
  // value as for an empty one, which stands for no generic.
  std::string_view generic;
};

// Reading a row: AMAX0 takes at least two arguments (6) of class 13, accepts only integers and
// gives code 14, which is REAL*4, or REAL*8 under dreal. Its generic is MAX. In the ordering "@"
// comes after the digits and before the letters, so DCORE8 stands before DCORE@. With fewer rows
// than INTRINSIC_COUNT the rest would have empty names and fail the order check.
constexpr std::array<Row, INTRINSIC_COUNT> ROWS = {{
    {"ABS", 1, 15, 0, 14, {1, 2, 3, 4, 5, 4, 5, 0, 0, 0, 0}, 0, ""},
    {"ACOS", 1, 62, 0, 14, SAME_REAL, 0, ""},
    {"AIMAG", 1, 16, 0, 14, {0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0}, 0, ""},
    {"AINT", 1, 37, 0, 14, SAME_REAL, 0, ""},
    {"ALOG", 1, 60, 0, 14, REAL_ONLY, 0, "LOG"},
    {"ALOG10", 1, 60, 0, 14, REAL_ONLY, 0, "LOG10"},
    {"ALOG2", 1, 60, 0, 14, REAL_ONLY, NS, "LOG2"},
    {"AMAX0", 6, 13, 0, 0, integer_to(14), WIDE | OP, "MAX"},
    {"AMAX1", 6, 13, 0, 0, REAL_ONLY, WIDE | OP, "MAX"},
    {"AMIN0", 6, 14, 0, 0, integer_to(14), WIDE | OP, "MIN"},
    {"AMIN1", 6, 14, 0, 0, REAL_ONLY, WIDE | OP, "MIN"},
    {"AMOD", 2, 51, 0, 14, REAL_ONLY, 0, "MOD"},
    {"AND", 6, 3, BITS, 0, SAME_BITS, NS | WIDE | OP, ""},
    {"ANINT", 1, 60, 0, 14, SAME_REAL, 0, ""},
    {"ASIN", 1, 62, 0, 14, SAME_REAL, 0, ""},
    {"ATAN", 1, 62, 0, 14, SAME_REAL, 0, ""},
    {"ATAN2", 2, 62, 0, 14, SAME_REAL, 0, ""},
    {"BITS", 3, 21, BITS, 0, SAME_INTEGER, NS, ""},
    {"CABS", 1, 54, 0, 14, {0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0}, 0, "ABS"},
    {"CCORE1", 1, 22, 0, 0, integer_to(11), NS | MEM, ""},
    {"CCORE1", 1, 22, 0, 0, integer_to(11), NS | MEM, ""},  // never found: the search stops at the first
    {"CCOS", 1, 55, 0, 6, COMPLEX_ONLY, 0, "COS"},
    {"CDABS", 1, 59, 0, 5, {0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0}, NS, "ABS"},
    {"CDCOR@", 1, 22, INTERNAL, 0, integer_to(7), MEM, ""},
    {"CDCOS", 1, 59, 0, 7, COMPLEX16_ONLY, NS, "COS"},
    {"CDEXP", 1, 59, 0, 7, COMPLEX16_ONLY, NS, "EXP"},
    {"CDLOG", 1, 59, 0, 7, COMPLEX16_ONLY, NS, "LOG"},
    {"CDSIN", 1, 59, 0, 7, COMPLEX16_ONLY, NS, "SIN"},
    {"CDSQRT", 1, 59, 0, 7, COMPLEX16_ONLY, NS, "SQRT"},
    {"CEXP", 1, 55, 0, 6, COMPLEX_ONLY, 0, "EXP"},
    {"CHAIN@", 1, 44, INTERNAL, 0, integer_to(3), 0, ""},
    {"CHAR", 1, 20, 0, 0, INTEGER_TO_CHARACTER, 0, ""},
    {"CHKGT@", 7, 34, INTERNAL, 0, SAME_INTEGER_REAL, WIDE | OP, ""},
    {"CHKNE@", 7, 35, INTERNAL, 0, SAME_INTEGER_REAL, WIDE | OP, ""},
    {"CLOG", 1, 55, 0, 6, COMPLEX_ONLY, 0, "LOG"},
    {"CMPLX", 0, 9, 0, 0, numeric_to(17), 0, ""},
    {"CMPLX@", 0, 9, INTERNAL, 0, numeric_to(6), 0, ""},
    {"CONJG", 1, 17, BITS, 6, COMPLEX_ONLY, 0, ""},
    {"CORE1", 1, 22, 0, 0, integer_to(1), NS | MEM, ""},
    {"CORE1@", 1, 22, INTERNAL, 0, integer_to(1), MEM, ""},
    {"CORE2", 1, 22, 0, 0, integer_to(2), NS | MEM, ""},
    {"CORE2@", 1, 22, INTERNAL, 0, integer_to(2), MEM, ""},
    {"CORE4", 1, 22, 0, 0, integer_to(3), NS | MEM, ""},
    {"CORE4@", 1, 22, INTERNAL, 0, integer_to(3), MEM, ""},
    {"COS", 1, 47, 0, 14, SAME_FLOATING, 0, ""},
    {"COSH", 1, 62, 0, 14, SAME_REAL, 0, ""},
    {"CSIN", 1, 55, 0, 6, COMPLEX_ONLY, 0, "SIN"},
    {"CSQRT", 1, 55, 0, 6, COMPLEX_ONLY, 0, "SQRT"},
    {"DABS", 1, 15, 0, 5, DOUBLE_ONLY, 0, "ABS"},
    {"DACOS", 1, 59, 0, 5, DOUBLE_ONLY, 0, "ACOS"},
    {"DASIN", 1, 59, 0, 5, DOUBLE_ONLY, 0, "ASIN"},
    {"DATAN", 1, 59, 0, 5, DOUBLE_ONLY, 0, "ATAN"},
    {"DATAN2", 2, 59, 0, 5, DOUBLE_ONLY, 0, "ATAN2"},
    {"DBLE", 1, 11, 0, 0, numeric_to(5), 0, ""},
    {"DBLE@", 1, 11, INTERNAL, 0, numeric_to(5), 0, ""},
    {"DCMPLX", 0, 9, 0, 0, numeric_to(7), NS, "CMPLX"},
    {"DCMPX@", 0, 9, INTERNAL, 0, numeric_to(7), 0, ""},
    {"DCONJG", 1, 17, 0, 7, COMPLEX16_ONLY, NS, "CONJG"},
    {"DCORE8", 1, 22, 0, 0, integer_to(5), NS | MEM, ""},
    {"DCORE@", 1, 22, INTERNAL, 0, integer_to(5), MEM, ""},
    {"DCOS", 1, 50, 0, 5, DOUBLE_ONLY, 0, "COS"},
    {"DCOSH", 1, 59, 0, 5, DOUBLE_ONLY, 0, "COSH"},
    {"DDIM", 2, 59, 0, 5, DOUBLE_ONLY, 0, "DIM"},
    {"DEXP", 1, 59, 0, 5, DOUBLE_ONLY, 0, "EXP"},
    {"DFLOAT", 1, 11, 0, 0, integer_to(5), NS, "DBLE"},
    {"DIM", 2, 62, 0, 14, SAME_INTEGER_REAL, WIDE, ""},
    {"DIMAG", 1, 16, 0, 5, {0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0}, NS, "AIMAG"},
    {"DINT", 1, 37, 0, 5, DOUBLE_ONLY, 0, "AINT"},
    {"DLOG", 1, 59, 0, 5, DOUBLE_ONLY, 0, "LOG"},
    {"DLOG10", 1, 59, 0, 5, DOUBLE_ONLY, 0, "LOG10"},
    {"DLOG2", 1, 59, 0, 5, DOUBLE_ONLY, NS, "LOG2"},
    {"DMAX1", 6, 13, 0, 0, DOUBLE_ONLY, WIDE | OP, "MAX"},
    {"DMIN1", 6, 14, 0, 0, DOUBLE_ONLY, WIDE | OP, "MIN"},
    {"DMOD", 2, 52, 0, 5, DOUBLE_ONLY, 0, "MOD"},
    {"DNINT", 1, 59, 0, 5, DOUBLE_ONLY, 0, "ANINT"},
    {"DPROD", 2, 53, 0, 5, {0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}, OP, ""},
    {"DREAL", 1, 11, 0, 0, {0, 0, 0, 0, 5, 0, 5, 0, 0, 0, 0}, NS, ""},
    {"DSIGN", 2, 59, 0, 5, DOUBLE_ONLY, 0, "SIGN"},
    {"DSIN", 1, 49, 0, 5, DOUBLE_ONLY, 0, "SIN"},
    {"DSINH", 1, 59, 0, 5, DOUBLE_ONLY, 0, "SINH"},
    {"DSQRT", 1, 48, 0, 5, DOUBLE_ONLY, 0, "SQRT"},
    {"DTAN", 1, 59, 0, 5, DOUBLE_ONLY, 0, "TAN"},
    {"DTANH", 1, 59, 0, 5, DOUBLE_ONLY, 0, "TANH"},
    {"ELMNT@", 1, 36, INTERNAL, 0, any_to(3), 0, ""},
    {"ENTPT@", 1, 42, INTERNAL, 0, any_to(3), 0, ""},
    {"EXP", 1, 62, 0, 14, SAME_FLOATING, 0, ""},
    {"FCORE4", 1, 22, 0, 0, integer_to(4), NS | MEM, ""},
    {"FCORE@", 1, 22, INTERNAL, 0, integer_to(4), MEM, ""},
    {"FLOAT", 1, 11, 0, 0, integer_to(4), 0, "REAL"},
    {"IABS", 1, 15, 0, 12, SAME_INTEGER, 0, "ABS"},
    {"IAND", 2, 3, BITS, 0, SAME_INTEGER, NS | WIDE | OP, ""},
    {"ICHAR", 1, 19, 0, 0, CHARACTER_TO_INTEGER, 0, ""},
    {"IDIM", 2, 58, 0, 12, SAME_INTEGER, WIDE, "DIM"},
    {"IDINT", 1, 11, 0, 0, {0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0}, 0, "INT"},
    {"IDNINT", 1, 58, 0, 12, {0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0}, 0, "NINT"},
    {"IEOR", 2, 1, BITS, 0, SAME_INTEGER, NS | WIDE | OP, ""},
    {"IFIX", 1, 11, 0, 0, {0, 0, 0, 12, 16, 0, 0, 0, 0, 0, 0}, 0, "INT"},
    {"INDEX", 2, 41, 0, 12, CHARACTER_TO_INTEGER, 0, ""},
    {"INT", 1, 11, 0, 0, {1, 2, 12, 12, 12, 12, 12, 0, 0, 0, 0}, 0, ""},
    {"INT@", 1, 11, INTERNAL, 0, {1, 2, 12, 12, 12, 12, 12, 0, 0, 0, 0}, 0, ""},
    {"INTB", 1, 11, 0, 0, numeric_to(1), NS, ""},
    {"INTB@", 1, 11, INTERNAL, 0, numeric_to(1), 0, ""},
    {"INTL", 1, 11, 0, 0, numeric_to(3), NS, ""},
    {"INTL@", 1, 11, INTERNAL, 0, numeric_to(3), 0, ""},
    {"INTS", 1, 11, 0, 0, numeric_to(2), NS, ""},
    {"INTS@", 1, 11, INTERNAL, 0, numeric_to(2), 0, ""},
    {"IOR", 2, 2, BITS, 0, SAME_INTEGER, NS | WIDE | OP, ""},
    {"ISIGN", 2, 58, 0, 12, SAME_INTEGER, WIDE, "SIGN"},
    {"LEN", 1, 18, 0, 12, CHARACTER_TO_INTEGER, 0, ""},
    {"LENG", 1, 43, 0, 0, CHARACTER_TO_INTEGER, NS, ""},
    {"LEQ", 2, 38, 0, 0, CHARACTER_TO_LOGICAL, NS, ""},
    {"LGCB", 1, 11, 0, 0, logical_to(8), NS, ""},
    {"LGCB@", 1, 11, INTERNAL, 0, logical_to(8), 0, ""},
    {"LGCL", 1, 11, 0, 0, logical_to(10), NS, ""},
    {"LGCL@", 1, 11, INTERNAL, 0, logical_to(10), 0, ""},
    {"LGCS", 1, 11, 0, 0, logical_to(9), NS, ""},
    {"LGCS@", 1, 11, INTERNAL, 0, logical_to(9), 0, ""},
    {"LGE", 2, 29, 0, 0, CHARACTER_TO_LOGICAL, 0, ""},
    {"LGT", 2, 30, 0, 0, CHARACTER_TO_LOGICAL, 0, ""},
    {"LLE", 2, 28, 0, 0, CHARACTER_TO_LOGICAL, 0, ""},
    {"LLT", 2, 27, 0, 0, CHARACTER_TO_LOGICAL, 0, ""},
    {"LNE", 2, 39, 0, 0, CHARACTER_TO_LOGICAL, NS, ""},
    {"LOC", 1, 8, 0, 0, any_to(3), NS, ""},
    {"LOC2@", 1, 8, INTERNAL, 0, any_to(2), 0, ""},
    {"LOC@", 1, 8, INTERNAL, 0, any_to(3), 0, ""},
    {"LOG", 1, 63, 0, 0, SAME_FLOATING, 0, ""},
    {"LOG10", 1, 63, 0, 0, SAME_REAL, 0, ""},
    {"LOG2", 1, 63, 0, 0, SAME_REAL, NS, ""},
    {"LR", 2, 7, BITS, 0, SAME_INTEGER, NS | OP, ""},
    {"LS", 2, 5, BITS, 0, SAME_INTEGER, NS | OP, ""},
    {"LT", 2, 25, BITS, 0, SAME_INTEGER, NS, ""},
    {"MAX", 6, 13, 0, 0, SAME_INTEGER_REAL, WIDE | OP, ""},
    {"MAX0", 6, 13, 0, 0, SAME_INTEGER, WIDE | OP, "MAX"},
    {"MAX1", 6, 13, 0, 0, {0, 0, 0, 12, 16, 0, 0, 0, 0, 0, 0}, WIDE | OP, "MAX"},
    {"MAX@", 6, 13, INTERNAL, 0, SAME_INTEGER_REAL, WIDE | OP, ""},
    {"MIN", 6, 14, 0, 0, SAME_INTEGER_REAL, WIDE | OP, ""},
    {"MIN0", 6, 14, 0, 0, SAME_INTEGER, WIDE | OP, "MIN"},
    {"MIN1", 6, 14, 0, 0, {0, 0, 0, 12, 16, 0, 0, 0, 0, 0, 0}, WIDE | OP, "MIN"},
    {"MOD", 2, 23, 0, 12, SAME_INTEGER_REAL, WIDE, ""},
    {"NINT", 1, 32, 0, 12, {0, 0, 0, 12, 12, 0, 0, 0, 0, 0, 0}, 0, ""},
    {"NOT", 1, 33, BITS, 0, SAME_BITS, NS | OP, ""},
    {"OR", 6, 2, BITS, 0, SAME_BITS, NS | WIDE | OP, ""},
    {"REAL", 1, 11, 0, 0, numeric_to(4), 0, ""},
    {"REAL@", 1, 11, INTERNAL, 0, numeric_to(4), 0, ""},
    {"RR", 2, 6, BITS, 0, SAME_INTEGER, NS | OP, ""},
    {"RS", 2, 4, BITS, 0, SAME_INTEGER, NS | OP, ""},
    {"RT", 2, 24, BITS, 0, SAME_INTEGER, NS, ""},
    {"SBI2@", 1, 40, INTERNAL, 0, integer_to(2), MEM, ""},
    {"SBI4@", 1, 40, INTERNAL, 0, integer_to(3), MEM, ""},
    {"SHFT", 7, 26, BITS, 0, SAME_INTEGER, NS | OP, ""},
    {"SIGN", 2, 62, 0, 14, SAME_INTEGER_REAL, WIDE, ""},
    {"SIN", 1, 46, 0, 14, SAME_FLOATING, 0, ""},
    {"SINH", 1, 62, 0, 14, SAME_REAL, 0, ""},
    {"SNGL", 1, 11, 0, 0, DOUBLE_ONLY, 0, "REAL"},
    {"SQRT", 1, 45, 0, 14, SAME_FLOATING, 0, ""},
    {"TAN", 1, 62, 0, 14, SAME_REAL, 0, ""},
    {"TANH", 1, 62, 0, 14, SAME_REAL, 0, ""},
    {"TRUNC@", 2, 31, INTERNAL, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11}, 0, ""},
    {"XOR", 6, 1, BITS, 0, SAME_BITS, NS | WIDE | OP, ""},
}};

// A plain scan that stops at the first match, so a name that occurs twice gives the lower number.
constexpr std::int32_t number_of(std::string_view name) {
  for (std::size_t k = 0; k < ROWS.size(); ++k)
    if (ROWS[k].name == name) return static_cast<std::int32_t>(k) + 1;
  // Zero can't be mistaken for a row, since numbers start at 1.
  return 0;
}

// Packs a row into the words that the accessors of the header take apart again. ABS has rule 1,
// class 15 and argument code 14: 0x2000 + 0x780 + 0xE gives the form word 0x278E.
constexpr IntrinsicDescriptor descriptor_of(const Row& row) {
  IntrinsicDescriptor descriptor{};
  descriptor.form = static_cast<std::uint16_t>((row.count_rule << 13) | (row.intrinsic_class << 7) |
                                               ((row.flags & INTERNAL) ? INTERNAL_NAME : 0) |
                                               ((row.flags & BITS) ? BIT_PATTERN_ARGUMENTS : 0) | row.as_argument);
  // Six fields of five bits fill 30 bits of the first word, so the seventh type has to start the
  // second. REAL_ONLY puts 4 at bit 15 and 15 at bit 20, which makes results_low 0xF20000.
  // RESULT_CODE must use the same split.
  for (std::uint32_t type = 1; type <= 11; ++type) {
    const std::uint32_t code = row.results[type - 1];
    if (type <= 6) descriptor.results_low |= code << (5 * (type - 1));
    else descriptor.results_high |= code << (5 * (type - 7));
  }
  const std::int32_t generic = row.generic.empty() ? 0 : number_of(row.generic);
  // The generic's number has eight bits, so numbers up to 255 fit; the 159 rows keep within that.
  descriptor.attributes = static_cast<std::uint16_t>(row.attributes | (generic << 8));
  return descriptor;
}

// Compares neighbours the way LOOKUP_INTRINSIC compares its padded strings. Only a real step down
// fails: equal neighbours pass, which is what lets CCORE1 stand twice.
constexpr bool ascending() {
  auto padded_less = [](std::string_view a, std::string_view b) {
    for (std::size_t k = 0; k < 8; ++k) {
      // Padding with blanks puts a short name before a longer one that begins with it, as COS
      // before COSH, since a blank is lower than the letters, digits and "@".
      const char ca = k < a.size() ? a[k] : ' ';
      const char cb = k < b.size() ? b[k] : ' ';
      if (ca != cb) return ca < cb;
    }
    return false;
  };
  for (std::size_t k = 1; k < ROWS.size(); ++k)
    if (padded_less(ROWS[k].name, ROWS[k - 1].name)) return false;
  return true;
}
static_assert(ascending(), "the intrinsic names must stand in ascending order for the search");
// The binary search starts between 0 and 160 and probes 80, 40 and then 20, so it meets the first
// of the two equal names. Rows added or removed before this point shift the numbers and stop the
// build here.
static_assert(number_of("CCORE1") == 20 && ROWS[20].name == "CCORE1", "CCORE1 stands at numbers 20 and 21");

}  // namespace

// Shifted by one so that an intrinsic number indexes it directly. Entry 0 stays an empty name, and
// the views point to string literals, which last as long as the program.
const std::array<std::string_view, INTRINSIC_COUNT + 1> INTRINSIC_NAME_TABLE = [] {
  std::array<std::string_view, INTRINSIC_COUNT + 1> names{};
  for (std::size_t k = 0; k < ROWS.size(); ++k) names[k + 1] = ROWS[k].name;
  return names;
}();

// Runs parallel to the name table: the same number must select the name and its descriptor. Entry
// 0 is zero throughout.
const std::array<IntrinsicDescriptor, INTRINSIC_COUNT + 1> INTRINSIC_DESCRIPTORS = [] {
  std::array<IntrinsicDescriptor, INTRINSIC_COUNT + 1> descriptors{};
  for (std::size_t k = 0; k < ROWS.size(); ++k) descriptors[k + 1] = descriptor_of(ROWS[k]);
  return descriptors;
}();

}  // namespace korvo
