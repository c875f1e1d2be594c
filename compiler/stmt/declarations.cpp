// Type statements, COMMON and DIMENSION: the types and lengths of names,
// array declarators, COMMON members, initial values given in a type
// statement, value ranges, and the typed FUNCTION header; with the shared
// parsers of type lengths and constant operands.
#include <algorithm>
#include <array>
#include <cstring>

#include "compiler/driver/keywords.h"
#include "compiler/driver/numeric_constants.h"
#include "compiler/driver/statement_dispatch.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/tree_building.h"
#include "compiler/stmt/declarations.h"
#include "compiler/stmt/statement_compilers.h"
#include "compiler/stmt/statement_tokens.h"
#include "compiler/stmt/symbol_flags.h"

namespace korvo {
namespace {

constexpr std::int32_t UNIDENTIFIED_TYPE = 21;
constexpr std::int32_t MUST_BE_INTEGER = 29;
constexpr std::int32_t NAME_EXPECTED = 33;
constexpr std::int32_t TOO_MANY_DIMENSIONS = 34;
constexpr std::int32_t BRACKET_OR_COMMA = 35;
constexpr std::int32_t BAD_LENGTH = 36;              // "Character length <1 or >32767"
constexpr std::int32_t SAME_TYPE_AGAIN = 37;
constexpr std::int32_t NEEDS_DIMENSIONS = 38;
constexpr std::int32_t ALREADY_DIMENSIONED = 40;
constexpr std::int32_t TWICE_IN_COMMON = 45;
constexpr std::int32_t LOWER_ABOVE_UPPER = 46;
constexpr std::int32_t INCOMPLETE = 47;
constexpr std::int32_t ALREADY_IN_USE = 60;
constexpr std::int32_t RANGE_NOT_ALLOWED = 110;
constexpr std::int32_t INCOMPLETE_STATEMENT = 177;   // "Incomplete %5statement"
constexpr std::int32_t BAD_RANGE = 187;              // "Lower limit > upper limit in range check for %1"
constexpr std::int32_t PARAMETER_RETYPED = 189;
constexpr std::int32_t UNIT_NAME_TYPED = 190;
constexpr std::int32_t ASTERISK_NOT_LAST = 232;
constexpr std::int32_t COMMA_MISSING = 234;          // "Comma missing from list after reference to %1"
constexpr std::int32_t NOT_CONSTANT_EXPRESSION = 248;
constexpr std::int32_t UPPER_BELOW_ONE = 247;
constexpr std::int32_t LENGTH_EXTENSION = 274;
constexpr std::int32_t INITIAL_VALUES_EXTENSION = 321;
constexpr std::int32_t NO_INITIAL_VALUES_HERE = 322;
constexpr std::int32_t UNEXPECTED_CHARACTER = 341;
constexpr std::int32_t OTHER_TYPE_BEFORE = 349;
constexpr std::int32_t ASTERISK_FOLLOWER = 350;
constexpr std::int32_t ADJUSTABLE_IN_COMMON = 353;
constexpr std::int32_t OTHER_LENGTH_BEFORE = 421;

// STATEMENT_CODE minus this value is the index into TYPE_FAMILIES, so the seven type keywords must
// hold the codes 257 to 263 in the table's order.
constexpr std::int32_t FIRST_TYPE_CODE = 257;
constexpr std::int32_t COMMON_CODE = 265;
constexpr std::int32_t DIMENSION_CODE = 270;
constexpr std::int32_t LONGEST_CHARACTER = 32767;

enum class Statement { TYPE, COMMON, DIMENSION };

// The type keywords in statement-code order, with the types that a written
// length may pick.
struct TypeFamily {
  // Also tells the CHARACTER family apart: PARSE_TYPE_SPEC compares it with CHTYPE to decide
  // whether a written length is a text length or picks a type.
  std::uint32_t plain;
  // When false, a "*" after the keyword or name is left unread at the cursor.
  bool takes_length;
  // Pairs of written length and resulting type. The {0, NO_TYPE} pairs are only filler: a written
  // length below 1 is refused before the search, so 0 cannot match.
  std::array<std::pair<std::int32_t, std::uint32_t>, 3> by_length;
};
// The position in this table is the keyword number that default_type switches on as well (0, 1, 3
// and 4 there), so rows cannot be moved without changing that switch and the statement codes.
const std::array<TypeFamily, 7> TYPE_FAMILIES = {{
    {I4TYPE, true, {{{1, I1TYPE}, {2, I2TYPE}, {4, I4TYPE}}}},
    {R4TYPE, true, {{{4, R4TYPE}, {8, R8TYPE}, {0, NO_TYPE}}}},
    {R8TYPE, false, {}},
    {C8TYPE, true, {{{8, C8TYPE}, {16, C16TYPE}, {0, NO_TYPE}}}},
    {L4TYPE, true, {{{1, L1TYPE}, {2, L2TYPE}, {4, L4TYPE}}}},
    {CHTYPE, true, {}},
    {C16TYPE, false, {}},
}};

// The type of a keyword written without a length. The size options act only here; a written length
// is looked up in by_length afterwards and replaces the result, so REAL*4 stays R4TYPE under the
// dreal option.
std::uint32_t default_type(std::int32_t keyword) {
  switch (keyword) {
    case 0: return DRIVER.DEFAULT_INTEGER_SIZE == 2 ? I2TYPE : I4TYPE;
    case 1: return OPTIONS.dreal ? R8TYPE : R4TYPE;
    case 3: return OPTIONS.dreal ? C16TYPE : C8TYPE;
    case 4: return DRIVER.DEFAULT_LOGICAL_SIZE == 2 ? L2TYPE : L4TYPE;
    default: return TYPE_FAMILIES[static_cast<std::size_t>(keyword)].plain;
  }
}

// PARSE_CONSTANT_EXPR uses this to see whether a number or name stands alone or begins a longer
// expression. The two range tests depend on the numeric order of the tokens from LT_TOKEN to
// NE_TOKEN and from AND_TOKEN to NEQV_TOKEN.
bool operator_token(Word token) {
  return (token & ARITHMETIC_CLASS) == ARITHMETIC_CLASS || token == POWER_TOKEN || token == CONCATENATION_TOKEN ||
         (token >= LT_TOKEN && token <= NE_TOKEN) || (token >= AND_TOKEN && token <= NEQV_TOKEN);
}

// Looks ahead over the letters and digits of a name and answers the position behind them; neither
// the cursor nor the symbol table is touched.
std::int32_t name_end(std::int32_t cursor) {
  while (TOKEN_BUFFER[cursor] & DIGIT_CLASS) ++cursor;
  return cursor;
}

// Sign-extends a short integer to INTEGER*4, so that callers need to test for I4TYPE alone. An
// INTEGER*2 word of 0xFFFF becomes 0xFFFFFFFF, still -1. Other types are left as they are.
void widen_integer() {
  ConstantAccumulator& accumulator = EXPR.CONSTANT_ACCUMULATOR;
  if (accumulator.TYPE == I2TYPE) accumulator.WORDS[0] = static_cast<std::uint32_t>(static_cast<std::int16_t>(accumulator.WORDS[0]));
  else if (accumulator.TYPE == I1TYPE) accumulator.WORDS[0] = static_cast<std::uint32_t>(static_cast<std::int8_t>(accumulator.WORDS[0]));
  else return;
  accumulator.TYPE = I4TYPE;
}

void not_constant() {
  EXPR.CONSTANT_ACCUMULATOR.TYPE = NOT_CONSTANT;
  // A message already pending is kept, since it came first. Message 248 has a second role:
  // read_bound takes it as the sign of an adjustable bound, not of an error.
  if (DRIVER.PENDING_MESSAGE == 0) DRIVER.PENDING_MESSAGE = NOT_CONSTANT_EXPRESSION;
}

// A constant of the pool into the accumulator; a CHARACTER one stays in
// the pool.
void load_constant(std::uint32_t type, std::int32_t index) {
  ConstantAccumulator& accumulator = EXPR.CONSTANT_ACCUMULATOR;
  accumulator.TYPE = type;
  if (type == CHTYPE) {
    accumulator.RESULT_INDEX = index;
    return;
  }
  // A type shorter than the accumulator fills only its first bytes, so the rest is cleared first
  // to keep words of an earlier constant out.
  accumulator.WORDS.fill(0);
  LOAD_POOL_BYTES(index, accumulator.WORDS.data(), TYPE_BYTE_SIZE(type));
  widen_integer();
}

// ---- Declarators ---------------------------------------------------------------------

bool read_bound(DeclaredBound& bound) {
  // Reads one bound as one of three kinds: "*" is ASSUMED, a value known now is CONSTANT, and an
  // expression that parses but does not fold is ADJUSTABLE. On false, the message is left pending
  // for the caller to report.
  if (ACCEPT_TOKEN(ASTERISK)) {
    bound.kind = DeclaredBound::ASSUMED;
    return true;
  }
  const std::int32_t start = DRIVER.TOKEN_CURSOR;
  const std::int32_t saved_stkpt = DRIVER.STKPT;
  PARSE_CONSTANT_EXPR();
  // The parse may have moved STKPT. The bound's value is taken from the accumulator, so the
  // pointer can go back at once.
  DRIVER.STKPT = saved_stkpt;
  const ConstantAccumulator& accumulator = EXPR.CONSTANT_ACCUMULATOR;
  // Only this pair of type and message means "well formed but not constant". The message is
  // withdrawn and the first and last token positions are kept in place of a value: for A(N), both
  // are the position of N.
  if (accumulator.TYPE == NOT_CONSTANT && DRIVER.PENDING_MESSAGE == NOT_CONSTANT_EXPRESSION) {
    DRIVER.PENDING_MESSAGE = 0;
    bound = {DeclaredBound::ADJUSTABLE, 0, start, DRIVER.TOKEN_CURSOR - 1};
    return true;
  }
  if (DRIVER.PENDING_MESSAGE != 0) return false;
  if (accumulator.TYPE != I4TYPE) {
    DRIVER.PENDING_MESSAGE = MUST_BE_INTEGER;
    return false;
  }
  bound = {DeclaredBound::CONSTANT, static_cast<std::int32_t>(accumulator.WORDS[0]), 0, 0};
  return true;
}

// One "[lower:]upper"; false after a failure.
bool read_dimension(SYMBOL_ENTRY& array, DeclaredDimension& dimension) {
  // The first bound is read before it is known which one it is; a ":" behind it makes it the lower
  // bound. Without a ":" it is the upper one, and the lower keeps what DeclaredDimension starts
  // with.
  DeclaredBound first;
  const std::int32_t start = DRIVER.TOKEN_CURSOR;
  if (!read_bound(first)) return false;
  const bool lower_written = ACCEPT_TOKEN(COLON);
  if (lower_written) {
    dimension.lower = first;
    if (!read_bound(dimension.upper)) return false;
  } else {
    dimension.upper = first;
  }
  // An assumed upper bound must stand directly before the closing bracket, so A(5,*) passes while
  // A(*,5) is refused at its comma. An assumed lower bound is refused everywhere.
  if (dimension.lower.kind == DeclaredBound::ASSUMED ||
      (dimension.upper.kind == DeclaredBound::ASSUMED && CURRENT_TOKEN() != RIGHT_BRACKET)) {
    DRIVER.PENDING_MESSAGE = ASTERISK_NOT_LAST;
    return false;
  }
  // With the oldarrays option, a last bound written as the single digit 1 counts as "*" for a
  // dummy argument, so A(1) is read as A(*) and A(10,1) as A(10,*). A(1:1), A(11) or a PARAMETER
  // equal to 1 do not qualify, because the bound must be exactly that one token.
  if (OPTIONS.oldarrays && SYMBOL_USAGE(array) == DUMMY_ARGUMENT_USAGE && !lower_written &&
      DRIVER.TOKEN_CURSOR == start + 1 && TOKEN_BUFFER[start] == DRIVER.TOKEN_CODE_TABLE['1'] &&
      CURRENT_TOKEN() == RIGHT_BRACKET)
    dimension.upper.kind = DeclaredBound::ASSUMED;
  if (dimension.lower.kind == DeclaredBound::CONSTANT && dimension.upper.kind == DeclaredBound::CONSTANT &&
      dimension.lower.value > dimension.upper.value) {
    REPORT_FOR(&array, lower_written ? LOWER_ABOVE_UPPER : UPPER_BELOW_ONE);
    // The statement goes on after this message with an extent of one: A(5:2) continues as A(5:5).
    // Bounds that are not both constant are not compared here.
    dimension.upper.value = dimension.lower.value;
  }
  return true;
}

// ---- Names of type statements ------------------------------------------------------------

bool typed_explicitly(const SYMBOL_ENTRY& name) { return (name.H3 & H3_EXPLICIT_TYPE) != 0; }

// Gives a name the statement's type; false when a message ends the item.
bool apply_type(SYMBOL_ENTRY& name, std::uint32_t type, std::int32_t length) {
  const std::uint32_t usage = SYMBOL_USAGE(name);
  if (usage == PARAMETER_USAGE) {
    REPORT_FOR(&name, PARAMETER_RETYPED);
    return false;
  }
  // Only a unit name without a type is refused; one that already carries a type goes on to the
  // tests below.
  if (usage == PROGRAM_UNIT_USAGE && SYMBOL_TYPE(name) == NO_TYPE) {
    REPORT_FOR(&name, UNIT_NAME_TYPED);
    return false;
  }
  // A name takes an explicit type once. Even a repetition of the same type ends the item with
  // false, so compile_item then skips any dimensions written with it.
  if (typed_explicitly(name)) {
    if (SYMBOL_TYPE(name) != type) {
      REPORT_FOR(&name, OTHER_TYPE_BEFORE);
    } else if (type == CHTYPE && SYMBOL_LENGTH_WORD(name) != length) {
      REPORT_FOR(&name, OTHER_LENGTH_BEFORE);
    } else {
      if (OPTIONS.no_retypes) DRIVER.MESSAGE_AS_ERROR = 1;
      REPORT_FOR(&name, SAME_TYPE_AGAIN);
    }
    return false;
  }
  // What other statements said about the name's storage stays.
  constexpr std::uint32_t KEPT = USAGE_MASK | H3_EXPLICIT_TYPE | H3_STATIC | H3_DEFINED_OUTSIDE | H3_KEPT_IN_FRAME;
  // The mask drops the old type bits before the new type is ORed in; otherwise the two codes would
  // mix into a third. The explicit-type mark makes a later type statement for this name report a
  // message.
  name.H3 = (name.H3 & KEPT) | type << TYPE_SHIFT | H3_EXPLICIT_TYPE;
  // For types other than CHARACTER the passed length is ignored and the size follows from the
  // type, so CHLEN is in bytes either way.
  name.CHLEN = type == CHTYPE ? length : TYPE_BYTE_SIZE(type);
  return true;
}

// "[lower:upper]": a range of values kept for the run-time checks.
bool read_range(SYMBOL_ENTRY& name) {
  // The range is judged by the type that apply_type has just given the name, so it must be read
  // after that call. The test relies on the codes from I1TYPE to R8TYPE being the ones that
  // value_of below can handle.
  const std::uint32_t type = SYMBOL_TYPE(name);
  if (type < I1TYPE || type > R8TYPE) {
    REPORT_ERROR(RANGE_NOT_ALLOWED);
    return false;
  }
  std::array<std::int32_t, 2> kept{};
  std::array<std::array<std::uint32_t, 2>, 2> values{};
  for (std::size_t i = 0; i < 2; ++i) {
    const std::int32_t saved_stkpt = DRIVER.STKPT;
    PARSE_CONSTANT_EXPR();
    DRIVER.STKPT = saved_stkpt;
    if (DRIVER.PENDING_MESSAGE != 0) return false;
    if (CONVERT_CONSTANT(EXPR.CONSTANT_ACCUMULATOR.TYPE, type, 0) != 0) return false;
    // Bytes rounded up to whole pool words: INTEGER*1 gives (1 + 3) / 4 = 1 and REAL*8 gives (8 +
    // 3) / 4 = 2, which is why two words per bound are enough.
    const std::int32_t words = (TYPE_BYTE_SIZE(type) + 3) / 4;
    // The words are reserved after STKPT was put back. They must outlast this statement, because
    // the range entry made below refers to them by index.
    kept[i] = RESERVE_CONSTANT_TOP(words);
    for (std::int32_t k = 0; k < words; ++k) {
      values[i][static_cast<std::size_t>(k)] = EXPR.CONSTANT_ACCUMULATOR.WORDS[static_cast<std::size_t>(k)];
      CONSTANT_POOL[kept[i] + k] = static_cast<std::int32_t>(values[i][static_cast<std::size_t>(k)]);
    }
    if (!ACCEPT_TOKEN(i == 0 ? COLON : RIGHT_SQUARE)) {
      DRIVER.PENDING_MESSAGE = BRACKET_OR_COMMA;
      return false;
    }
  }
  // Brings both bounds to one type for the comparison; long double holds the values of all five
  // types exactly. The default case is R8TYPE, the only one left after the test at the top.
  auto value_of = [type](const std::array<std::uint32_t, 2>& words) -> long double {
    switch (type) {
      case I1TYPE: return static_cast<std::int8_t>(words[0]);
      case I2TYPE: return static_cast<std::int16_t>(words[0]);
      case I4TYPE: return static_cast<std::int32_t>(words[0]);
      case R4TYPE: {
        float f;
        std::memcpy(&f, words.data(), sizeof f);
        return f;
      }
      default: {
        double d;
        std::memcpy(&d, words.data(), sizeof d);
        return d;
      }
    }
  };
  if (value_of(values[0]) > value_of(values[1])) {
    REPORT_FOR(&name, BAD_RANGE);
    // True, because the syntax was sound: the names that follow are still compiled, and this one
    // simply gets no range.
    return true;
  }
  if (DRIVER.CHECK_LEVEL == 0) return true;
  name.H3A |= H3A_RANGE_CHECKED;
  // The name's own address is the key of the range entry. The lookup makes that entry
  // CURRENT_SYMBOL, which then receives the pool indexes: H4 the upper bound, H5 the lower.
  LOOKUP_NUMBERED_ENTRY(WORD_OF(&name), RANGE_ENTRY_KIND);
  DRIVER.CURRENT_SYMBOL->H4 = kept[1];
  DRIVER.CURRENT_SYMBOL->H5 = kept[0];
  return true;
}

// "/values/" after a name of a type statement: a DATA statement for the
// name, compiled when the declaration part closes.
bool hold_initial_values(SYMBOL_ENTRY& name) {
  const std::int32_t first_slash = DRIVER.TOKEN_CURSOR;
  std::int32_t closing = first_slash + 1;
  while (TOKEN_BUFFER[closing] != SLASH && TOKEN_BUFFER[closing] != END_TOKEN) ++closing;
  if (TOKEN_BUFFER[closing] != SLASH) {
    REPORT_ERROR(INCOMPLETE);
    return false;
  }
  REPORT_ERROR(INITIAL_VALUES_EXTENSION);
  // The name as a resolved-name token right before the values.
  TOKEN_BUFFER[first_slash - 2] = RESOLVED_NAME_TOKEN;
  // The two words overwrite the end of the item just read: in INTEGER I,J/5/ they replace the ","
  // and the J. The copy then begins with a name that PARSE_ARRAY_DECLARATOR and its like take
  // without a lookup.
  TOKEN_BUFFER[first_slash - 1] = WORD_OF(&name);
  const std::int32_t statement_code = DRIVER.STATEMENT_CODE;
  SAVE_STATEMENT_COPY(first_slash - 2, closing, DATA_CODE);
  // The code must be the type statement's again, because a later name with its own length, such as
  // K*2, sends PARSE_TYPE_SPEC back to STATEMENT_CODE for the keyword.
  DRIVER.STATEMENT_CODE = statement_code;
  DRIVER.TOKEN_CURSOR = closing + 1;
  return true;
}

// ---- COMMON members ---------------------------------------------------------------------------

bool in_current_argument_list(const SYMBOL_ENTRY& name) {
  if (!STMT.CURRENT_ENTRY_RECORD) return false;
  for (const ARGUMENT_NODE* node = STMT.CURRENT_ENTRY_RECORD->ARGUMENTS; node; node = node->NEXT)
    if (node->ENTRY == &name) return true;
  return false;
}

// Appends a name to the block; false when a message ends the item.
bool add_member(SYMBOL_ENTRY& name, COMMON_BLOCK_RECORD& block) {
  const std::uint32_t usage = SYMBOL_USAGE(name);
  if (usage == COMMON_USAGE) {
    REPORT_FOR(&name, TWICE_IN_COMMON);
    return false;
  }
  const bool subprogram = !DRIVER.MAIN_UNIT_FLAG && !DRIVER.BLOCK_DATA_FLAG;
  // A name marked as a dummy argument but absent from the current entry's argument list gets its
  // own message; a genuine argument falls through to ALREADY_IN_USE.
  if (usage == DUMMY_ARGUMENT_USAGE && subprogram && !in_current_argument_list(name)) {
    REPORT_FOR(&name, ADJUSTABLE_IN_COMMON);
    return false;
  }
  if (usage != LOCAL_USAGE) {
    REPORT_FOR(&name, ALREADY_IN_USE);
    return false;
  }
  // H5 is about to serve as the link to the next member, so it has to be 0 here. The last member's
  // H5 stays 0 and ends the chain. The DATA statement reads the same field of a COMMON variable as
  // a pointer to its block record.
  if (name.H5 != 0) {
    REPORT_FOR(&name, TWICE_IN_COMMON);
    return false;
  }
  SET_USAGE(name, COMMON_USAGE);
  if (block.LAST_MEMBER) block.LAST_MEMBER->H5 = WORD_OF(&name);
  else block.FIRST_MEMBER = &name;
  block.LAST_MEMBER = &name;
  return true;
}

// After a message that lets the statement go on: the next separator.
void skip_to_separator(Statement statement) {
  // Stops at the separator without taking it, since compile_items expects to find it. Commas
  // inside brackets are passed over by counting depth, and an unmatched ")" does not take the
  // count below 0, where no separator would be recognised.
  std::int32_t depth = 0;
  while (!AT_STATEMENT_END()) {
    const Word token = CURRENT_TOKEN();
    if (depth == 0 && (token == COMMA || (statement == Statement::COMMON && (token == SLASH || token == CONCATENATION_TOKEN))))
      return;
    if (token == LEFT_BRACKET) ++depth;
    if (token == RIGHT_BRACKET && depth > 0) --depth;
    ++DRIVER.TOKEN_CURSOR;
  }
}

// The block named at the cursor ("/name/", "//"), or blank COMMON; nullptr
// after a message.
COMMON_BLOCK_RECORD* block_at_cursor() {
  COMMON_BLOCK_RECORD* block = nullptr;
  if (CURRENT_TOKEN() == SLASH) {
    block = COMMON_BLOCK_REFERENCE(false);
  } else {
    // Blank COMMON is written either as "//", which arrives as one concatenation token, or with no
    // slashes at all as in COMMON A,B; hence the token is optional.
    ACCEPT_TOKEN(CONCATENATION_TOKEN);
    block = COMMON_BLOCK_REFERENCE(true);
  }
  if (block && AT_STATEMENT_END()) {
    REPORT_ERROR(INCOMPLETE_STATEMENT);
    return nullptr;
  }
  return block;
}

// One name of the statement with what follows it; false when the statement ends.
bool compile_item(Statement statement, std::uint32_t type, std::int32_t length, COMMON_BLOCK_RECORD* block) {
  std::vector<DeclaredDimension> dimensions;
  // The declarator comes first, so a length for a single name is written behind its brackets, as
  // in INTEGER A(10)*2.
  if (!PARSE_ARRAY_DECLARATOR(dimensions)) {
    REPORT_PENDING_MESSAGE();
    return false;
  }
  SYMBOL_ENTRY& name = *DRIVER.CURRENT_SYMBOL;
  bool good = true;
  switch (statement) {
    case Statement::COMMON: good = add_member(name, *block); break;
    case Statement::TYPE:
      if (CURRENT_TOKEN() == ASTERISK) {
        PARSE_TYPE_SPEC(type, length);
        if (REPORT_PENDING_MESSAGE()) return false;
      }
      good = apply_type(name, type, length);
      break;
    case Statement::DIMENSION:
      // Depends on the order of the usage codes: those up to COMMON_USAGE may still be given
      // dimensions.
      if (SYMBOL_USAGE(name) > COMMON_USAGE) {
        REPORT_FOR(&name, ALREADY_IN_USE);
        good = false;
      } else if (dimensions.empty()) {
        REPORT_FOR(&name, NEEDS_DIMENSIONS);
        good = false;
      }
      break;
  }
  if (good && !dimensions.empty()) {
    if (IS_ARRAY(name)) {
      REPORT_FOR(&name, ALREADY_DIMENSIONED);
      good = false;
    } else {
      BUILD_ARRAY_DESCRIPTOR(name, dimensions);
    }
  }
  // An item that failed does not end the statement. In a type statement the cursor now stands at a
  // comma or the end, so neither the range nor the initial values below are tried for it.
  if (!good) skip_to_separator(statement);
  if (statement == Statement::TYPE && OPTIONS.noansi && ACCEPT_TOKEN(LEFT_SQUARE) && !read_range(name)) {
    REPORT_PENDING_MESSAGE();
    return false;
  }
  // In COMMON a slash opens the next block and is left for compile_items.
  if (CURRENT_TOKEN() == SLASH && statement != Statement::COMMON) {
    if (statement == Statement::DIMENSION) {
      REPORT_ERROR(NO_INITIAL_VALUES_HERE);
      return false;
    }
    if (!hold_initial_values(name)) return false;
  }
  return true;
}

// The names of a statement up to its end, from the cursor.
void compile_items(Statement statement, std::uint32_t type, std::int32_t length, COMMON_BLOCK_RECORD* block) {
  for (;;) {
    if (!compile_item(statement, type, length, block)) return;
    if (AT_STATEMENT_END()) return;
    const bool comma = ACCEPT_TOKEN(COMMA);
    // The comma before a new block is optional: COMMON /P/X,/Q/Y and COMMON /P/X/Q/Y both switch
    // to the second block here.
    if (statement == Statement::COMMON && (CURRENT_TOKEN() == SLASH || CURRENT_TOKEN() == CONCATENATION_TOKEN)) {
      block = block_at_cursor();
      if (!block) return;
      continue;
    }
    if (comma) continue;
    if (AT_NAME()) {
      REPORT_ERROR(COMMA_MISSING);
    } else {
      REPORT_WITH_CHARACTER(UNEXPECTED_CHARACTER);
    }
    return;
  }
}

// "type FUNCTION name" as the unit's first statement: the name is typed and
// the header path takes over (STATEMENT_CODE 130).
bool typed_function_header(std::uint32_t type, std::int32_t length) {
  if (DRIVER.UNIT_PHASE != 0) return false;
  // Requires a "(" followed by a letter or ")" before the keyword is tried. INTEGER FUNCTIONS(10)
  // thus stays an array declaration, while INTEGER FUNCTION F(X) and F() go on.
  bool bracket_follows = false;
  for (std::int32_t t = DRIVER.TOKEN_CURSOR; TOKEN_BUFFER[t] != END_TOKEN && !bracket_follows; ++t)
    bracket_follows = TOKEN_BUFFER[t] == LEFT_BRACKET &&
                      (IS_LETTER_TOKEN(TOKEN_BUFFER[t + 1]) || TOKEN_BUFFER[t + 1] == RIGHT_BRACKET);
  if (!bracket_follows) return false;
  const std::int32_t start = DRIVER.TOKEN_CURSOR;
  const std::int32_t statement_code = DRIVER.STATEMENT_CODE;
  const std::int32_t statement_flags = DRIVER.STATEMENT_FLAGS;
  const char* keyword_text = DRIVER.CURRENT_KEYWORD_TEXT;
  // The keyword reader may already have moved the cursor and changed the statement's code, flags
  // and text. All four are put back when this is no header, so that compile_items reads the same
  // tokens as a declaration.
  if (RECOGNISE_KEYWORD() != TYPED_FUNCTION_CODE || !IS_LETTER_TOKEN(CURRENT_TOKEN())) {
    DRIVER.TOKEN_CURSOR = start;
    DRIVER.STATEMENT_CODE = statement_code;
    DRIVER.STATEMENT_FLAGS = statement_flags;
    DRIVER.CURRENT_KEYWORD_TEXT = keyword_text;
    return false;
  }
  DRIVER.NO_DECLARATION_CHECK = 1;
  LOOKUP_NAME();
  SYMBOL_ENTRY& name = *DRIVER.CURRENT_SYMBOL;
  // Unlike apply_type, this replaces the usage along with the type and makes no test for an
  // earlier type.
  name.H3 = (name.H3 & ~(USAGE_MASK | TYPE_MASK)) | PROGRAM_UNIT_USAGE | type << TYPE_SHIFT | H3_EXPLICIT_TYPE;
  name.CHLEN = type == CHTYPE ? length : TYPE_BYTE_SIZE(type);
  DRIVER.STATEMENT_CODE = TYPED_FUNCTION_CODE;
  return true;
}

}  // namespace

// Leaves its result in CONSTANT_ACCUMULATOR and the cursor behind the expression. On failure the
// type is NOT_CONSTANT and the message stays pending, unreported, so callers can withdraw or
// replace it. A lone number or name is handled directly; anything else goes through the expression
// tree. CURRENT_SYMBOL may change on the way.
void PARSE_CONSTANT_EXPR() {
  ConstantAccumulator& accumulator = EXPR.CONSTANT_ACCUMULATOR;
  DRIVER.PENDING_MESSAGE = 0;
  const std::int32_t start = DRIVER.TOKEN_CURSOR;
  const Word token = CURRENT_TOKEN();
  if (IS_DIGIT_TOKEN(token)) {
    DRIVER.BASED_CONSTANT = 0;
    SCAN_NUMERIC_CONSTANT();
    if (DRIVER.PENDING_MESSAGE != 0) {
      accumulator.TYPE = NOT_CONSTANT;
      return;
    }
    if (!operator_token(CURRENT_TOKEN())) {
      widen_integer();
      return;
    }
    // The number was only the first operand: for 10+2 the scan stops at "+", and the whole
    // expression is read again from its start as a tree.
    DRIVER.TOKEN_CURSOR = start;
  } else if (IS_LETTER_TOKEN(token) && TOKEN_BUFFER[name_end(start)] != LEFT_BRACKET &&
             !operator_token(TOKEN_BUFFER[name_end(start)])) {
    LOOKUP_NAME();
    SYMBOL_ENTRY& name = *DRIVER.CURRENT_SYMBOL;
    // Only a PARAMETER has a value now. The variable of an open implied DO in a DATA statement
    // passes too, as it stands as a PARAMETER while its level is open.
    if (SYMBOL_USAGE(name) != PARAMETER_USAGE) {
      not_constant();
      return;
    }
    name.H3A |= H3A_USED;
    load_constant(SYMBOL_TYPE(name), static_cast<std::int32_t>(name.H4));
    return;
  }
  EXPR.CONSTANT_EXPR_MODE = 1;
  ZTREE();
  // Cleared before the message is examined, so that no exit leaves the mode switched on for
  // ordinary expressions.
  EXPR.CONSTANT_EXPR_MODE = 0;
  if (DRIVER.PENDING_MESSAGE != 0) {
    accumulator.TYPE = NOT_CONSTANT;
    return;
  }
  const Word* root = EXPR.EXPRESSION_ROOT;
  // A constant expression has been folded into a single constant node by now; any other root means
  // that some operand was not constant.
  if (!root || !IS_CONSTANT(root[0])) {
    not_constant();
    return;
  }
  load_constant(OPERAND_TYPE(root[0]), POOL_INDEX_OF(root));
}

// Turns the statement's keyword and an optional "*length" into a type. Failures are left in
// PENDING_MESSAGE: a positive number is still to be reported, a negative one already has been. It
// also serves lengths behind single names, so it reads STATEMENT_CODE and not the keyword's
// tokens.
void PARSE_TYPE_SPEC(std::uint32_t& type, std::int32_t& length) {
  length = 1;
  const std::int32_t keyword = DRIVER.STATEMENT_CODE - FIRST_TYPE_CODE;
  if (keyword < 0 || keyword >= static_cast<std::int32_t>(TYPE_FAMILIES.size())) {
    DRIVER.PENDING_MESSAGE = UNIDENTIFIED_TYPE;
    return;
  }
  const TypeFamily& family = TYPE_FAMILIES[static_cast<std::size_t>(keyword)];
  type = default_type(keyword);
  if (!family.takes_length || CURRENT_TOKEN() != ASTERISK) return;
  ++DRIVER.TOKEN_CURSOR;
  if (AT_STATEMENT_END()) {
    DRIVER.PENDING_MESSAGE = INCOMPLETE;
    return;
  }
  const bool character = family.plain == CHTYPE;
  // Tested before the bracket is taken, since a "*" alone is no expression that the parse below
  // could read. Only CHARACTER may have this assumed length.
  if (CURRENT_TOKEN() == LEFT_BRACKET && TOKEN_AFTER(1) == ASTERISK && TOKEN_AFTER(2) == RIGHT_BRACKET) {
    DRIVER.TOKEN_CURSOR += 3;
    if (!character) {
      DRIVER.PENDING_MESSAGE = UNIDENTIFIED_TYPE;
      return;
    }
    type = CHTYPE;
    length = ASSUMED_LENGTH_CHLEN;
    return;
  }
  const bool bracketed = ACCEPT_TOKEN(LEFT_BRACKET);
  if (!bracketed && !IS_DIGIT_TOKEN(CURRENT_TOKEN())) {
    REPORT_ERROR(ASTERISK_FOLLOWER);
    DRIVER.PENDING_MESSAGE = -ASTERISK_FOLLOWER;
    return;
  }
  std::int64_t written = 0;
  if (bracketed) {
    const std::int32_t saved_stkpt = DRIVER.STKPT;
    DRIVER.SCAN_INTEGER_ONLY = 1;
    PARSE_CONSTANT_EXPR();
    DRIVER.SCAN_INTEGER_ONLY = 0;
    DRIVER.STKPT = saved_stkpt;
    if (DRIVER.PENDING_MESSAGE != 0) return;
    if (!ACCEPT_TOKEN(RIGHT_BRACKET)) {
      DRIVER.PENDING_MESSAGE = BRACKET_OR_COMMA;
      return;
    }
    if (EXPR.CONSTANT_ACCUMULATOR.TYPE != I4TYPE) {
      DRIVER.PENDING_MESSAGE = MUST_BE_INTEGER;
      return;
    }
    written = static_cast<std::int32_t>(EXPR.CONSTANT_ACCUMULATOR.WORDS[0]);
  } else {
    // Digits only: the name that follows may begin with a letter that a
    // constant takes as its size suffix (the L of INTEGER*2 LIMIT).
    while (IS_DIGIT_TOKEN(CURRENT_TOKEN())) {
      // Held at 32768, so a long row of digits cannot overflow and still fails the test below:
      // 99999 goes 9, 99, 999, 9999 and then 32768.
      written = std::min<std::int64_t>(written * 10 + (TOKEN_CHARACTER(CURRENT_TOKEN()) - '0'), LONGEST_CHARACTER + 1);
      ++DRIVER.TOKEN_CURSOR;
    }
  }
  // Applies to every family: INTEGER*0 is refused here, while INTEGER*3 passes and fails the
  // search at the end with message 21.
  if (written < 1 || written > LONGEST_CHARACTER) {
    DRIVER.PENDING_MESSAGE = BAD_LENGTH;
    return;
  }
  length = static_cast<std::int32_t>(written);
  if (character) return;
  if (!OPTIONS.noansi) REPORT_ERROR(LENGTH_EXTENSION);
  for (const auto& [size, sized_type] : family.by_length) {
    if (size == written) {
      type = sized_type;
      return;
    }
  }
  DRIVER.PENDING_MESSAGE = UNIDENTIFIED_TYPE;
}

// Reads a name with optional dimensions. A plain name gives true with an empty list, so callers
// test the list to learn whether brackets were written. On success CURRENT_SYMBOL is the name.
bool PARSE_ARRAY_DECLARATOR(std::vector<DeclaredDimension>& dimensions) {
  dimensions.clear();
  if (CURRENT_TOKEN() == RESOLVED_NAME_TOKEN) {
    DRIVER.CURRENT_SYMBOL = POINTER_OF<SYMBOL_ENTRY>(TOKEN_AFTER(1));
    DRIVER.SYMBOL_WAS_NEW = 0;
    // A resolved name takes two words, the token and the entry's address.
    DRIVER.TOKEN_CURSOR += 2;
  } else if (IS_LETTER_TOKEN(CURRENT_TOKEN())) {
    LOOKUP_NAME();
  } else {
    REPORT_WITH_CHARACTER(UNEXPECTED_CHARACTER);
    DRIVER.PENDING_MESSAGE = -UNEXPECTED_CHARACTER;
    return false;
  }
  SYMBOL_ENTRY& array = *DRIVER.CURRENT_SYMBOL;
  if (!ACCEPT_TOKEN(LEFT_BRACKET)) return true;
  for (;;) {
    DeclaredDimension dimension;
    if (!read_dimension(array, dimension)) return false;
    dimensions.push_back(dimension);
    if (ACCEPT_TOKEN(COMMA)) continue;
    if (ACCEPT_TOKEN(RIGHT_BRACKET)) break;
    DRIVER.PENDING_MESSAGE = BRACKET_OR_COMMA;
    return false;
  }
  // The bounds may have looked up names of their own: after A(N) CURRENT_SYMBOL would be N, and
  // callers would declare the wrong name.
  DRIVER.CURRENT_SYMBOL = &array;
  // Counted after the closing bracket, so that the message can give the number actually written.
  if (dimensions.size() > MAX_DIMENSIONS) {
    REPORT_WITH_NUMBER(TOO_MANY_DIMENSIONS, static_cast<std::int32_t>(dimensions.size()));
    DRIVER.PENDING_MESSAGE = -TOO_MANY_DIMENSIONS;
    return false;
  }
  return true;
}

void COMPILE_TYPE_STATEMENT() {
  switch (DRIVER.STATEMENT_CODE) {
    case COMMON_CODE: {
      COMMON_BLOCK_RECORD* block = block_at_cursor();
      if (block) compile_items(Statement::COMMON, NO_TYPE, 0, block);
      return;
    }
    case DIMENSION_CODE: compile_items(Statement::DIMENSION, NO_TYPE, 0, nullptr); return;
    default: break;
  }
  std::uint32_t type = NO_TYPE;
  std::int32_t length = 1;
  const std::int32_t start = DRIVER.TOKEN_CURSOR;
  PARSE_TYPE_SPEC(type, length);
  if (REPORT_PENDING_MESSAGE()) return;
  // A comma is accepted only behind a written length, as in CHARACTER*10,A. Without one the cursor
  // has not moved, and a comma in INTEGER,A is reported as an unexpected character.
  if (DRIVER.TOKEN_CURSOR != start) ACCEPT_TOKEN(COMMA);
  if (AT_STATEMENT_END()) {
    REPORT_ERROR(INCOMPLETE);
    return;
  }
  // Must come before the items are compiled, because INTEGER FUNCTION F(X) would otherwise be read
  // as an array declarator.
  if (typed_function_header(type, length)) return;
  compile_items(Statement::TYPE, type, length, nullptr);
}

}  // namespace korvo
