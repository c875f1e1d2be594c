// The expression parser: operator precedence with an operator stack and an
// operand stack. Operands are read in the operand phase, operators in the
// operator phase; an incoming operator reduces the operators on the stack
// that bind at least as tightly, except that operators of equal priority
// (but "/") are shifted, so that runs such as A+B-C collect on the stack
// and become one n-ary record. Brackets close through the routines of array
// elements, substrings and function references. Statement-function
// definitions are stored as token lists and expanded where they are used.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "compiler/driver/cross_references.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/numeric_constants.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/statement_queue.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/driver/tokens.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/neighbours.h"
#include "compiler/expr/parser_stacks.h"
#include "compiler/expr/symbol_marks.h"

namespace korvo {
namespace {

// Messages.
constexpr std::int32_t REDUNDANT_BRACKETS = 240;
constexpr std::int32_t NOT_EXPECTED = 113;      // "%3 found where not expected"
constexpr std::int32_t OPERAND_EXPECTED = 101;  // "An operand is expected following %4"
constexpr std::int32_t ADJACENT_OPERATORS = 262;
constexpr std::int32_t INVALID_NOT = 148;
constexpr std::int32_t UNEXPECTED_EQUALS = 115;
constexpr std::int32_t NO_HANDLER = 2001;
constexpr std::int32_t NAME_FOLLOWED_BY_BRACKET = 272;
constexpr std::int32_t CHARACTER_FOLLOWED_BY_BRACKET = 357;
constexpr std::int32_t END_EXPECTED = 25;
constexpr std::int32_t ALREADY_IN_USE = 60;
constexpr std::int32_t NOT_DEFINED = 64;
constexpr std::int32_t INTEGER_RANGE = 8;

// The operator table: priority, reduction class, type or bracket class,
// n-ary mark, by operator code.
struct OperatorInfo {
  // Binding strength. An incoming operator of higher priority is shifted and one of lower priority
  // reduces the stack. Opening brackets have 1 and ")" has 0, so ")" is the incoming operator that
  // gets below a bracket and closes it.
  std::int32_t priority;
  // Selects the routine in reduce(): 1, 4, 6 and 7 go to REDUCE_BINARY, 2 to NTUPLE, 3 to
  // REDUCE_UNARY. Class 5 marks brackets, which operator_phase hands to close_bracket before
  // reduce() can see them; other values end in message 2001.
  std::int32_t reduction;
  std::int32_t type_class;
  std::int32_t nary;
};
constexpr std::array<OperatorInfo, 31> OPERATOR_TABLE = {{
    {0, 2, 0, 0},   // 0: no entry
    {0, 5, 0, 0},   // 1 )
    {6, 2, 0, 0},   // 2 ,
    {5, 7, 0, 0},   // 3 :
    {4, 1, 0, 0},   // 4 =
    {1, 8, 0, 0},   // 5 end
    {12, 2, 1, 0},  // 6 //
    {15, 6, 0, 0},  // 7 **
    {14, 2, 0, 1},  // 8 *
    {13, 2, 0, 1},  // 9 +
    {13, 2, 0, 1},  // 10 -
    {14, 4, 0, 1},  // 11 /
    {11, 4, 3, 0},  // 12 .LT.
    {11, 4, 3, 0},  // 13 .LE.
    {11, 4, 3, 0},  // 14 .EQ.
    {11, 4, 3, 0},  // 15 .GE.
    {11, 4, 3, 0},  // 16 .GT.
    {11, 4, 3, 0},  // 17 .NE.
    {9, 2, 2, 1},   // 18 .AND.
    {8, 2, 2, 1},   // 19 .OR.
    {10, 3, 2, 0},  // 20 .NOT.
    {7, 2, 2, 1},   // 21 .EQV.
    {7, 2, 2, 1},   // 22 .NEQV.
    {1, 5, 2, 0},   // 23 ( of an argument list
    {1, 5, 1, 0},   // 24 ( of subscripts
    {1, 5, 3, 0},   // 25 ( of a substring
    {1, 5, 0, 0},   // 26 plain (
    {13, 3, 0, 0},  // 27 unary +
    {13, 3, 0, 0},  // 28 unary -
    {0, 2, 0, 0},   // 29: no entry
    {1, 0, 0, 0},   // 30 bottom of the stack
}};

// The tokens that can follow an operand, in operator-code order from 1.
constexpr std::array<Word, 22> TERMINATOR_TOKENS = {
    ')', ',', ':', '=', END_TOKEN, CONCATENATION_TOKEN, POWER_TOKEN, 0x42A, 0x42B, 0x42D, 0x42F,
    LT_TOKEN, LE_TOKEN, EQ_TOKEN, GE_TOKEN, GT_TOKEN, NE_TOKEN, AND_TOKEN, OR_TOKEN, NOT_TOKEN, EQV_TOKEN, NEQV_TOKEN};

constexpr Word MINUS_TOKEN = 0x42D;
constexpr Word PLUS_TOKEN = 0x42B;
constexpr Word STAR_TOKEN = 0x42A;
constexpr Word CHAIN_END_TOKEN = 0x807F;
constexpr Word HOLLERITH_TOKEN = 0x8A7;
constexpr Word DELETED_TOKEN = -1;            // 0xFFFFFFFF: the rest of a dummy's name
// The top bit marks a dummy argument in a stored body and the low bits hold its number, counted
// from 1, so the third dummy is 0x80000003.
constexpr std::uint32_t DUMMY_TOKEN_BASE = 0x80000000u;
// Bounds the jumps token() makes in one call, so that skip tokens leading back to each other end
// in END_TOKEN instead of an endless loop.
constexpr std::int32_t LONGEST_SKIP_CHAIN = 1000;

// A code outside 0 to 30 gets entry 0, so the table is not read out of bounds.
const OperatorInfo& info(std::int32_t code) {
  return OPERATOR_TABLE[static_cast<std::size_t>(code >= 0 && code <= 30 ? code : 0)];
}

// The code is the position in TERMINATOR_TOKENS plus one: 0x42B stands at index 8 and gives 9, the
// "+" row of OPERATOR_TABLE. The two tables must therefore keep the same order. 0 means that the
// token cannot follow an operand as an operator.
std::int32_t terminator_code(Word token) {
  for (std::size_t k = 0; k < TERMINATOR_TOKENS.size(); ++k)
    if (TERMINATOR_TOKENS[k] == token) return static_cast<std::int32_t>(k) + 1;
  return 0;
}

// ---- Tokens --------------------------------------------------------------------

bool cursor_valid(std::int32_t cursor) { return cursor > -POOL_TOKEN_OFFSET && cursor < TOKEN_BUFFER_SIZE; }

// The token at the cursor, after following skip tokens.
Word token() {
  // The cursor is taken by reference, so following a skip moves it for good. Callers call token()
  // before token_after(), whose offsets then count from the place the skip led to.
  std::int32_t& cursor = DRIVER.TOKEN_CURSOR;
  for (std::int32_t skips = 0; cursor_valid(cursor) && TOKEN_BUFFER[cursor] == CONTINUE_AT_TOKEN; ++skips) {
    if (skips == LONGEST_SKIP_CHAIN || !cursor_valid(cursor + 1)) return END_TOKEN;
    cursor = static_cast<std::int32_t>(TOKEN_BUFFER[cursor + 1]);
  }
  return cursor_valid(cursor) ? TOKEN_BUFFER[cursor] : END_TOKEN;
}

// Looks around the cursor without moving it and without following skip tokens. Negative offsets
// reach tokens already passed; read_negative_limit and incoming_operator use -1 for this.
Word token_after(std::int32_t offset) {
  std::int32_t position = DRIVER.TOKEN_CURSOR + offset;
  return cursor_valid(position) ? TOKEN_BUFFER[position] : END_TOKEN;
}

void advance() { ++DRIVER.TOKEN_CURSOR; }

bool is_digit(Word t) { return t >= DIGIT_CLASS + '0' && t <= DIGIT_CLASS + '9'; }
bool is_letter(Word t) { return t > SYNTHESISED_CALL_TOKEN && t < 0x400 && IS_LETTER_TOKEN(t); }
bool is_embedded_constant(Word t) {
  return t == INTEGER_VALUE_TOKEN || t == INTEGER4_CONSTANT_TOKEN || t == INTEGER2_CONSTANT_TOKEN;
}
// DELETED_TOKEN is all ones and so has the dummy bit too; it must be ruled out first.
bool is_dummy_token(Word t) {
  auto bits = static_cast<std::uint32_t>(t);
  return t != DELETED_TOKEN && (bits & DUMMY_TOKEN_BASE) != 0;
}

// The insert %3 for a token: its character.
void set_character_insert(Word t) {
  char c = TOKEN_CHARACTER(t);
  if (t == POWER_TOKEN) SET_MESSAGE_NAME_TEXT("**");
  else if (t == CONCATENATION_TOKEN) SET_MESSAGE_NAME_TEXT("//");
  else SET_MESSAGE_NAME_TEXT(std::string(1, c));
}

// The three fail_with helpers store what the message text needs and then make the number pending.
// Nothing is printed here: the parse loop stops on the pending number and abandon() reports it.
void fail_with_character(std::int32_t number, Word t) {
  set_character_insert(t);
  SET_PENDING(number);
}

void fail_with_operator(std::int32_t number, std::int32_t code) {
  EXPR.CURRENT_OPERATOR = code;
  SET_PENDING(number);
}

void fail_with_symbol(std::int32_t number, SYMBOL_ENTRY* entry) {
  DRIVER.CURRENT_SYMBOL = entry;
  SET_PENDING(number);
}

// A negative number counts as a failure too: it stands for a message that has already been
// reported.
bool failed() { return DRIVER.PENDING_MESSAGE != 0; }

// ---- Stacks ---------------------------------------------------------------------------

void reserve_operator_slot() {
  // Nothing is pushed here. The limit is worked out again and tested against the heap, which may
  // have grown through new records since the last push.
  UPDATE_STACK_LIMIT();
  if (DRIVER.TREE_HEAP_TOP >= DRIVER.TREE_HEAP_LIMIT) REPORT_FATAL(STACK_OVERFLOW_MESSAGE);
}

// The surrounding IN_ARGUMENT_LIST state travels in the bracket's own stack entry, so nested
// brackets each restore the right one in close_bracket.
Word bracket_entry(std::int32_t code) { return code | (EXPR.IN_ARGUMENT_LIST ? OPENED_IN_ARGUMENT_LIST : 0); }

// Pushes a bracket and steps over the "(" at the cursor.
void open_bracket(std::int32_t code) {
  // The entry must be pushed before IN_ARGUMENT_LIST is overwritten, because bracket_entry reads
  // the old state.
  PUSH_OPERATOR(bracket_entry(code));
  EXPR.IN_ARGUMENT_LIST = code == ARGUMENT_BRACKET_OP;
  ++EXPR.BRACKET_DEPTH;
  advance();
}

// The literal bit tells a constant written in the source from one that came from a name or was
// implied; complex_constant looks at it later.
void push_constant(std::uint32_t type, std::int32_t index, bool literal) {
  PUSH_OPERAND(DESCRIPTOR(type, CONSTANT_OPERAND) + (literal ? LITERAL_BIT : 0), index);
}

// ---- The parse -------------------------------------------------------------------------

enum class Phase { OPERAND, NAME_RULES, OPERATOR, COMPLETE, FAILED };

// State that lives for one call of parse_expressions, chained expressions included. A step that
// does not set the phase leaves the current one in force, which is how a prefix operator keeps the
// parser waiting for an operand.
struct Parse {
  Phase phase = Phase::OPERAND;
  std::int32_t name_start = 0;       // cursor at the name being read
  bool name_was_used = false;        // its used mark before this reference
  std::int32_t body_start = 0;       // first token of a statement function's body
};

// The value of a named constant as an operand.
void push_named_constant(SYMBOL_ENTRY& entry) {
  const std::uint32_t type = SYMBOL_TYPE(entry);
  const auto index = static_cast<std::int32_t>(entry.H4);
  if (type == CHTYPE) {
    // The word at the index is copied along with one word for each character, so a length of 3
    // takes 4 words. The operand then refers to the copy and not to the named constant's own
    // words.
    const std::int32_t length = CHARACTER_LENGTH_AT(index);
    const std::int32_t copy = RESERVE_CONSTANT_WORDS(length + 1);
    for (std::int32_t k = 0; k <= length; ++k) CONSTANT_POOL[copy + k] = CONSTANT_POOL[index + k];
    CHECK_STACK_ROOM();
    push_constant(CHTYPE, copy, false);
    return;
  }
  // All 16 bytes are cleared because the load fills just the type's size. LENGTH has to be set
  // before FIND_OR_ADD_CONSTANT, which enters that many bytes.
  std::memset(LEFT_HALF(), 0, 16);
  LOAD_POOL_BYTES(index, LEFT_HALF(), TYPE_SIZE[type]);
  EXPR.CONSTANT_ACCUMULATOR.LENGTH = TYPE_SIZE[type];
  push_constant(type, FIND_OR_ADD_CONSTANT(), false);
}

// A literal entry of the code generator's literal table, put into a token
// list by the loop optimiser.
void push_literal_entry(const SYMBOL_ENTRY& entry) {
  const std::uint32_t type = SYMBOL_TYPE(entry);
  std::memset(LEFT_HALF(), 0, 16);
  // A literal entry without a value address leaves the cleared bytes as they are, so it is entered
  // as zero.
  if (const auto* bytes = POINTER_OF<const unsigned char>(entry.H4))
    std::memcpy(LEFT_HALF(), bytes, static_cast<std::size_t>(TYPE_SIZE[type]));
  EXPR.CONSTANT_ACCUMULATOR.LENGTH = TYPE_SIZE[type];
  push_constant(type, FIND_OR_ADD_CONSTANT(), false);
}

// "-2147483648" and "-32768" are read as the negative values themselves
// (their magnitudes do not fit), unless "**" binds the number first.
bool read_negative_limit() {
  if (token_after(-1) != MINUS_TOKEN) return false;
  std::string digits;
  std::int32_t k = 0;
  // Up to 11 digits are collected, one more than 2147483648 has, so a longer number that begins
  // with the same digits does not match.
  for (; is_digit(token_after(k)) && digits.size() < 11; ++k) digits += TOKEN_CHARACTER(token_after(k));
  const bool long_limit = digits == "2147483648";
  if (!long_limit && digits != "32768") return false;
  Word next = token_after(k);
  const Word suffix = DRIVER.TOKEN_CODE_TABLE[long_limit ? 'L' : 'S'];
  if (next == suffix) next = token_after(++k);
  const auto letter = [](char c) { return DRIVER.TOKEN_CODE_TABLE[static_cast<std::size_t>(c)]; };
  // These followers mean that the digits belong to something else: -32768.5 and -32768E2 are
  // reals, and -32768**2 must negate the power. Nothing has been moved yet, so read_number can
  // scan the number in the usual way.
  if (next == letter('S') || next == letter('E') || next == letter('D') || next == '.' ||
      (!long_limit && next == letter('L')) || next == POWER_TOKEN)
    return false;
  DRIVER.TOKEN_CURSOR += k;
  const std::uint32_t type = !long_limit && DRIVER.DEFAULT_INTEGER_SIZE == 2 ? I2TYPE : I4TYPE;
  push_constant(type, ENTER_INTEGER_CONSTANT(type, long_limit ? INT32_MIN : -32768), true);
  // The value already carries its sign, so the minus on the stack becomes a plus: A-32768 is
  // parsed as A+(-32768). A leading minus becomes a unary plus in the same way.
  Word& below = OPERATOR_SLOT(EXPR.OPERATOR_TOP - 1);
  below = below == MINUS_OP ? Word{PLUS_OP} : Word{UNARY_PLUS_OP};
  return true;
}

void read_number() {
  if (read_negative_limit()) return;
  // Noted before the scan, which moves the cursor past the number. Without it a based constant
  // with its top bit set could not be told from a decimal overflow below.
  const bool decimal = is_digit(token());
  SCAN_NUMERIC_CONSTANT();
  if (failed()) return;
  std::uint32_t type = EXPR.CONSTANT_ACCUMULATOR.TYPE;
  if (type == I4TYPE) {
    // A decimal integer beyond 2147483647 is out of range, not negative.
    if (decimal && static_cast<std::int32_t>(EXPR.CONSTANT_ACCUMULATOR.WORDS[0]) < 0) {
      SET_PENDING(INTEGER_RANGE);
      return;
    }
    if (DRIVER.CONSTANT_IS_BYTE) type = I1TYPE;
    else if (DRIVER.CONSTANT_IS_SHORT) type = I2TYPE;
  }
  // Clears what the scan left beyond the chosen size. For a constant narrowed to two bytes that is
  // the upper half of its four-byte value and the 12 bytes after it.
  std::memset(LEFT_HALF() + TYPE_SIZE[type], 0, static_cast<std::size_t>(16 - TYPE_SIZE[type]));
  EXPR.CONSTANT_ACCUMULATOR.LENGTH = TYPE_SIZE[type];
  push_constant(type, FIND_OR_ADD_CONSTANT(), true);
}

void read_logical(bool value) {
  const std::uint32_t type = DRIVER.DEFAULT_LOGICAL_SIZE == 2 ? L2TYPE : L4TYPE;
  push_constant(type, ENTER_INTEGER_CONSTANT(type, value ? 1 : 0), true);
  advance();
}

void read_quoted(Word t) {
  constexpr std::int32_t HOLLERITH_EXTENSION = 215;
  // Reported directly and not made pending, so the constant is still read and pushed.
  if (t == HOLLERITH_TOKEN) REPORT_ERROR(HOLLERITH_EXTENSION);
  const std::int32_t back_link = PUSH_QUOTED_CONSTANT();
  push_constant(CHTYPE, static_cast<std::int32_t>(CONSTANT_POOL[back_link]), true);
}

// Whether a "(" at the cursor holds a ":" at its own level before its
// matching ")" (quoted text skipped).
bool bracket_holds_colon() {
  // Counts brackets opened after the first one. In "(I(2:3))" the colon is met at depth 1 and
  // ignored, and the last ")" at depth 0 answers false; in "(K:N)" the colon is met at depth 0 and
  // answers true.
  std::int32_t depth = 0;
  bool quoted = false;
  for (std::int32_t k = 1; cursor_valid(DRIVER.TOKEN_CURSOR + k); ++k) {
    Word t = token_after(k);
    // Inside quotes a word equal to END_TOKEN is taken as text and does not stop the search.
    if (t == END_TOKEN && !quoted) return false;
    if (t == QUOTE_TOKEN) quoted = !quoted;
    if (quoted) continue;
    if (t == '(') ++depth;
    else if (t == ')' && depth-- == 0) return false;
    else if (t == ':' && depth == 0) return true;
  }
  return false;
}

// Opens a substring bracket at the cursor: the next phase reads the lower
// bound, or the ":" after the lower bound 1 that "(:" implies. "(:)" is
// skipped whole and leaves the operand as it is.
void open_substring(Parse& parse) {
  if (token_after(1) == ':' && token_after(2) == ')') {
    // The phase is left alone here. Both callers are already in the operator phase, so the token
    // after "(:)" is read as an operator on the unchanged operand.
    DRIVER.TOKEN_CURSOR += 3;
    return;
  }
  open_bracket(SUBSTRING_BRACKET_OP);
  parse.phase = Phase::OPERAND;
  if (token() != ':') return;
  // For "(:5)" the operand 1 is pushed and the colon stays at the cursor, so the operator phase
  // handles it just as it does in "(1:5)".
  push_constant(I2TYPE, ENTER_INTEGER_CONSTANT(I2TYPE, 1), false);
  parse.phase = Phase::OPERATOR;
}

// ---- Operands ---------------------------------------------------------------------------

// The alternate return specifier "*label" of a CALL.
void read_alternate_return() {
  constexpr std::int32_t ONLY_IN_CALL = 118;
  constexpr std::int32_t INVALID_SPECIFIER = 117;
  if (!EXPR.CALL_MODE) {
    SET_PENDING(ONLY_IN_CALL);
    return;
  }
  advance();
  if (!is_digit(token())) {
    SET_PENDING(INVALID_SPECIFIER);
    return;
  }
  READ_LABEL_REFERENCE();
  if (failed()) return;
  // The operand's value is the label's symbol entry, which READ_LABEL_REFERENCE left in
  // CURRENT_SYMBOL.
  PUSH_OPERAND(LABEL_OPERAND, WORD_OF(DRIVER.CURRENT_SYMBOL));
}

// Reads one operand, or one prefix operator or "(" after which an operand is still due. The tests
// run from special to general: tokens that could also start a name or an error are tried first,
// and what is left at the end is an error.
void operand_phase(Parse& parse) {
  reserve_operator_slot();
  Word t = token();
  const std::int32_t below = TOP_OPERATOR();
  if (t == END_TOKEN) {
    fail_with_operator(OPERAND_EXPECTED, below);
    return;
  }
  if (t == NOT_TOKEN) {
    if (below == NOT_OP) {
      SET_PENDING(ADJACENT_OPERATORS);
      return;
    }
    PUSH_OPERATOR(NOT_OP);
    advance();
    return;
  }
  if (t == MINUS_TOKEN || t == PLUS_TOKEN) {
    // A sign may follow an operator of priority 12 or less, such as a relation, "//", a comma or a
    // bracket. A.LT.-B and A*(-B) are accepted, while A*-B and A--B give message 262.
    if (info(below).priority > 12) {
      SET_PENDING(ADJACENT_OPERATORS);
      return;
    }
    PUSH_OPERATOR(t == MINUS_TOKEN ? UNARY_MINUS_OP : UNARY_PLUS_OP);
    advance();
    return;
  }
  // Set ahead of the readers below, so that each of them can simply push its operand and return.
  // Names and "(" change it again.
  parse.phase = Phase::OPERATOR;
  if (is_dummy_token(t) && EXPR.STATEMENT_FUNCTION_EXPANSIONS) {
    const auto k = static_cast<std::int32_t>(static_cast<std::uint32_t>(t) & ~DUMMY_TOKEN_BASE);
    Word* call = EXPR.STATEMENT_FUNCTION_EXPANSIONS;
    // The actual arguments number one less than the record's operands: with OPERAND_COUNT 3,
    // dummies 1 and 2 are accepted and 3 is rejected.
    if (k < 1 || k >= OPERAND_COUNT(call)) {
      fail_with_character(NOT_EXPECTED, t);
      return;
    }
    // Entries are three words long, so dummy 2 starts at word 3. The actual goes on the stack as
    // one finished operand, so its own operators cannot mix with those of the body.
    const Word* actual = EXPR.DUMMY_ARGUMENTS + 3 * (k - 1);
    PUSH_OPERAND(actual[0], actual[1]);
    advance();
    return;
  }
  const auto letter_is = [t](char c) { return t == DRIVER.TOKEN_CODE_TABLE[static_cast<std::size_t>(c)]; };
  // Tested before names, because B, O and Z alone would be read as the first letter of one.
  if ((letter_is('B') || letter_is('O') || letter_is('Z')) && token_after(1) == QUOTE_TOKEN) {
    read_number();
    return;
  }
  if (t == RESOLVED_NAME_TOKEN || t == SYNTHESISED_CALL_TOKEN || is_letter(t)) {
    parse.phase = Phase::NAME_RULES;
    return;
  }
  if (is_digit(t) || is_embedded_constant(t) || (t == '.' && is_digit(token_after(1)))) {
    read_number();
    return;
  }
  if (t == ':' || t == '{') {
    const Word next = token_after(1);
    // Here ":" starts a number when a digit follows. Any other colon in the place of an operand is
    // an error, since the omitted lower bound of "(:" has been dealt with by open_substring.
    if ((t == ':' && is_digit(next)) || (t == '{' && (next == ':' || (is_letter(next) && token_after(2) == QUOTE_TOKEN)))) {
      read_number();
      return;
    }
    fail_with_character(NOT_EXPECTED, t);
    return;
  }
  if (t == TRUE_TOKEN || t == FALSE_TOKEN) {
    read_logical(t == TRUE_TOKEN);
    return;
  }
  if (t == QUOTE_TOKEN || t == HOLLERITH_TOKEN) {
    read_quoted(t);
    return;
  }
  if (t == '(') {
    // Same steps as open_bracket, with the old state saved before it is cleared. Inside a plain
    // bracket a name is part of an expression even when the bracket itself stands in an argument
    // list.
    PUSH_OPERATOR(bracket_entry(PLAIN_BRACKET_OP));
    EXPR.IN_ARGUMENT_LIST = 0;
    ++EXPR.BRACKET_DEPTH;
    advance();
    parse.phase = Phase::OPERAND;
    return;
  }
  if (t == STAR_TOKEN && (below == COMMA_OP || below == ARGUMENT_BRACKET_OP)) {
    read_alternate_return();
    return;
  }
  if (t == ')' && below == ARGUMENT_BRACKET_OP) {
    // An empty argument list, as in F(), still needs an entry for close_bracket to pop. The ")" is
    // not stepped over, so the operator phase finds it and closes the bracket.
    PUSH_OPERAND(0, 0);
    return;
  }
  if (t == ')' && below == COLON_OP) {
    // Stands for the omitted upper bound of "(K:)", giving the colon its second operand.
    PUSH_OPERAND(DESCRIPTOR(I2TYPE, 0), 0);
    return;
  }
  // An operator directly after an operator, as in A+/B or A+,B, gives message 262. A stray ")" or
  // "*" is reported as 113 instead.
  const bool operator_token = terminator_code(t) != 0 && t != ')' && t != STAR_TOKEN;
  fail_with_character(operator_token ? ADJACENT_OPERATORS : NOT_EXPECTED, t);
}

// ---- Names --------------------------------------------------------------------------------

// The statement function whose body is being parsed.
SYMBOL_ENTRY* defined_function() {
  // The body flag is needed as well as the entry: DEFINED_STATEMENT_FUNCTION is set as soon as the
  // name and "(" of the heading are met, before the body is being parsed.
  return EXPR.STATEMENT_FUNCTION_BODY ? EXPR.DEFINED_STATEMENT_FUNCTION : nullptr;
}

// In the body of a statement function being defined, a dummy argument's
// name is replaced in the token list by its number.
bool mark_dummy_reference(SYMBOL_ENTRY* entry, std::int32_t start, std::int32_t end) {
  // Call this only while defined_function() answers an entry, as the result is used without a
  // test.
  SYMBOL_ENTRY* function = defined_function();
  const auto list = static_cast<std::int32_t>(function->H5);
  const auto count = static_cast<std::int32_t>(CONSTANT_POOL[list]);
  for (std::int32_t k = 1; k <= count; ++k) {
    // The list grows downwards from its count. With two dummies and the count at word 100, the
    // kind words are 99 and 98, the dummies 97 and 96, and the body's place is 95.
    if (POINTER_OF<SYMBOL_ENTRY>(CONSTANT_POOL[list - count - k]) != entry) continue;
    // The name keeps its width in the buffer, so later positions stay valid. A three-letter name
    // of dummy 2 becomes 0x80000002 and two deleted tokens, which are dropped when the body is
    // stored.
    TOKEN_BUFFER[start] = static_cast<std::int32_t>(DUMMY_TOKEN_BASE + static_cast<std::uint32_t>(k));
    for (std::int32_t p = start + 1; p < end; ++p) TOKEN_BUFFER[p] = DELETED_TOKEN;
    return true;
  }
  return false;
}

// The implicit type of a name's first letter.
void give_implicit_type(SYMBOL_ENTRY& entry) {
  const char first = SYMBOL_NAME_TEXT(entry)[0];
  const std::size_t letter = first >= 'A' && first <= 'Z' ? static_cast<std::size_t>(first - 'A') : 0;
  // A negative rule means character with the length as its magnitude: -8 gives CHTYPE with CHLEN
  // 8. A default integer is settled here by the current default size.
  std::int32_t rule = DRIVER.IMPLICIT_TYPE_TABLE[letter];
  std::uint32_t type = rule < 0 ? CHTYPE
                       : rule == DEFAULT_INTEGER_TYPE ? (DRIVER.DEFAULT_INTEGER_SIZE == 2 ? I2TYPE : I4TYPE)
                                                      : static_cast<std::uint32_t>(rule);
  SET_SYMBOL_TYPE(entry, type);
  entry.CHLEN = rule < 0 ? -rule : TYPE_SIZE[type];
}

bool implicit_none() { return OPTIONS.implicit_none || DRIVER.IMPLICIT_NONE_IN_UNIT; }

void report_undeclared(SYMBOL_ENTRY& entry) {
  constexpr std::int32_t UNDECLARED = 275;
  DRIVER.CURRENT_SYMBOL = &entry;
  REPORT_ERROR(UNDECLARED);
}

// The names of an expression in PARAMETER mode.
void parameter_name(SYMBOL_ENTRY& entry, Parse& parse) {
  constexpr std::int32_t MUST_BE_PARAMETER = 12;
  constexpr std::int32_t DEFINED_BEFORE = 143;
  constexpr std::int32_t INCOMPLETE = 47;
  const std::uint32_t usage = SYMBOL_USAGE(entry);
  // After the "=" of a definition operator_phase has cleared ASSIGNMENT_MODE, so names there take
  // this path and must be constants. Names before the "=" are the ones being defined and go on
  // below.
  if (!EXPR.ASSIGNMENT_MODE) {
    if (usage == 0) fail_with_symbol(NOT_DEFINED, &entry);
    else if (usage != PARAMETER_USAGE) fail_with_symbol(MUST_BE_PARAMETER, &entry);
    else if (token() == '(') fail_with_symbol(NAME_FOLLOWED_BY_BRACKET, &entry);
    if (failed()) return;
    // Takes off the name operand that name_rules pushed, so that the constant's value stands in
    // its place.
    POP_OPERAND();
    push_named_constant(entry);
    return;
  }
  if (usage == PARAMETER_USAGE) {
    fail_with_symbol(DEFINED_BEFORE, &entry);
    return;
  }
  const bool saved = (entry.H3 & H3_STATIC) && !OPTIONS.save;
  // A name can become a constant when it is new or merely declared. Being static is held against
  // it unless the save option is on.
  if (usage != LOCAL_USAGE || (entry.H3 & H3_EQUIVALENCED) || saved || (entry.H3A & H3A_ARRAY) ||
      (entry.H3 & H3_CODE_SECTION) || (!DRIVER.SYMBOL_WAS_NEW && !(entry.H3 & H3_DECLARED))) {
    fail_with_symbol(ALREADY_IN_USE, &entry);
    return;
  }
  if (DRIVER.SYMBOL_WAS_NEW && implicit_none()) report_undeclared(entry);
  SET_SYMBOL_USAGE(entry, PARAMETER_USAGE);
  const Word t = token();
  if (t == END_TOKEN) SET_PENDING(INCOMPLETE);
  else if (t != '=') fail_with_character(NOT_EXPECTED, t);
  (void)parse;
}

// A whole array must be an actual argument or an input/output item.
bool whole_array_allowed() {
  const std::int32_t below = TOP_OPERATOR();
  const Word next = token();
  // The array must be the whole argument: F(A) and F(X,A) pass, F(A+1) fails on the following
  // token and F(1+A) on the operator before it.
  if (EXPR.IN_ARGUMENT_LIST && (below == ARGUMENT_BRACKET_OP || below == COMMA_OP))
    return next == ')' || next == ',';
  if (EXPR.IO_LIST_MODE || EXPR.IO_SPECIFIER_MODE) {
    const bool preceded = below == STACK_BOTTOM_OP || below == COMMA_OP || below == EQUALS_OP ||
                          below == PLAIN_BRACKET_OP || below == ARGUMENT_BRACKET_OP;
    return preceded && (next == ')' || next == ',' || next == END_TOKEN);
  }
  return false;
}

void array_name(SYMBOL_ENTRY& entry) {
  constexpr std::int32_t NEEDS_SUBSCRIPTS = 165;
  constexpr std::int32_t NOT_IN_DECLARATOR = 233;
  if (EXPR.ADJUSTABLE_BOUND_MODE && !EXPR.IN_ARGUMENT_LIST) {
    fail_with_symbol(NOT_IN_DECLARATOR, &entry);
    return;
  }
  if (token() == '(') {
    open_bracket(SUBSCRIPT_BRACKET_OP);
    return;
  }
  if (whole_array_allowed()) return;
  const auto block = static_cast<std::int32_t>(entry.H4);
  EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = block > 0 ? POOL_BITS(block) : 0;
  fail_with_symbol(NEEDS_SUBSCRIPTS, &entry);
}

// A name that is followed by "(" and is not an array.
void name_with_bracket(SYMBOL_ENTRY& entry, Parse& parse) {
  constexpr std::int32_t USED_AS_SUBROUTINE = 102;
  constexpr std::int32_t NOT_EXTERNAL = 367;
  constexpr std::int32_t NOT_INTRINSIC = 368;
  const std::uint32_t usage = SYMBOL_USAGE(entry);
  Word* operand = TOP_OPERAND();
  switch (usage) {
    case LOCAL_USAGE:
      // An unused name with "(" has two readings. At the start of an assignment, outside brackets
      // and while statement functions are still allowed, it heads a definition; elsewhere it is a
      // function reference, intrinsic if LOOKUP_INTRINSIC leaves a nonzero H5 and external if not.
      if ((DRIVER.SYMBOL_WAS_NEW || (entry.H3 & H3_DECLARED)) && !parse.name_was_used) {
        if (EXPR.ASSIGNMENT_MODE && DRIVER.STATEMENT_FUNCTIONS_ALLOWED && EXPR.BRACKET_DEPTH == 0) {
          SET_SYMBOL_USAGE(entry, STATEMENT_FUNCTION_USAGE);
          EXPR.STATEMENT_FUNCTION_DEFINITION = 1;
          EXPR.DEFINED_STATEMENT_FUNCTION = &entry;
        } else {
          DRIVER.CURRENT_SYMBOL = &entry;
          LOOKUP_INTRINSIC();
          if (entry.H5 == 0) SET_SYMBOL_USAGE(entry, EXTERNAL_FUNCTION_USAGE);
          if (OPTIONS.dclvar) {
            DRIVER.CURRENT_SYMBOL = &entry;
            REPORT_ERROR(entry.H5 == 0 ? NOT_EXTERNAL : NOT_INTRINSIC);
          }
          // Built again because name_rules pushed the operand with the type the entry had before
          // the intrinsic lookup.
          operand[0] = DESCRIPTOR(SYMBOL_TYPE(entry), NAME_OPERAND);
        }
        open_bracket(ARGUMENT_BRACKET_OP);
        parse.phase = Phase::OPERAND;
      } else if (parse.name_was_used) {
        fail_with_symbol(ALREADY_IN_USE, &entry);
      }
      return;
    case DUMMY_ARGUMENT_USAGE:
      if (parse.name_was_used) {
        fail_with_symbol(ALREADY_IN_USE, &entry);
        return;
      }
      if (implicit_none() && !(entry.H3 & H3_DECLARED)) report_undeclared(entry);
      SET_SYMBOL_USAGE(entry, DUMMY_PROCEDURE_USAGE);
      open_bracket(ARGUMENT_BRACKET_OP);
      parse.phase = Phase::OPERAND;
      return;
    // Nothing is opened, so the operator phase meets the "(" right after the name and reports
    // message 272.
    case COMMON_USAGE: return;
    case INTRINSIC_USAGE:
    case EXTERNAL_USAGE:
    case DUMMY_PROCEDURE_USAGE:
    case STATEMENT_FUNCTION_USAGE:
    case EXTERNAL_FUNCTION_USAGE:
    case SPECIAL_EXTERNAL_USAGE:
      if ((usage == EXTERNAL_USAGE || usage == DUMMY_PROCEDURE_USAGE) && implicit_none() &&
          !(entry.H3 & H3_DECLARED) && !parse.name_was_used)
        report_undeclared(entry);
      // Must come before the type test below, which looks at the changed usage. An untyped
      // external name gets its implicit type, while an untyped dummy procedure ends in message
      // 102.
      if (usage == EXTERNAL_USAGE) SET_SYMBOL_USAGE(entry, EXTERNAL_FUNCTION_USAGE);
      if (SYMBOL_TYPE(entry) == NO_TYPE) {
        if (SYMBOL_USAGE(entry) != EXTERNAL_FUNCTION_USAGE) {
          fail_with_symbol(USED_AS_SUBROUTINE, &entry);
          return;
        }
        give_implicit_type(entry);
        entry.H3 |= H3_TYPED_BY_REFERENCE;
        operand[0] = DESCRIPTOR(SYMBOL_TYPE(entry), NAME_OPERAND) | (operand[0] & LITERAL_BIT);
      }
      open_bracket(ARGUMENT_BRACKET_OP);
      parse.phase = Phase::OPERAND;
      return;
    default: break;
  }
}

// A procedure name without an argument list.
void procedure_name(SYMBOL_ENTRY& entry) {
  constexpr std::int32_t INVALID_FOLLOWER = 116;
  constexpr std::int32_t NEEDS_ARGUMENTS = 103;
  constexpr std::int32_t WITHOUT_ARGUMENTS = 124;
  constexpr std::int32_t FUNCTION_NAME = 166;
  constexpr std::int32_t USED_AS_SUBROUTINE = 102;
  const std::uint32_t usage = SYMBOL_USAGE(entry);
  // In an argument list a bare procedure name is passed on, so it has to be the whole argument.
  // Outside one it is an error, and the message depends on whether the name has a type and on
  // which side of the "=" it stands.
  if (EXPR.IN_ARGUMENT_LIST) {
    const Word next = token();
    if (next != ')' && next != ',') fail_with_symbol(INVALID_FOLLOWER, &entry);
    else if (usage == INTRINSIC_USAGE) INTRINSIC_AS_ARGUMENT(TOP_OPERAND());
    else if (usage == STATEMENT_FUNCTION_USAGE) fail_with_symbol(NEEDS_ARGUMENTS, &entry);
    return;
  }
  if (SYMBOL_TYPE(entry) != NO_TYPE) fail_with_symbol(EXPR.ASSIGNMENT_MODE ? FUNCTION_NAME : WITHOUT_ARGUMENTS, &entry);
  else fail_with_symbol(USED_AS_SUBROUTINE, &entry);
}

// Decides what a name means where it stands. Its operand is pushed first, and the branches then
// keep it, give it a new descriptor, replace it by a constant or open a bracket above it.
void name_rules(SYMBOL_ENTRY& entry, Parse& parse) {
  constexpr std::int32_t NOT_IN_DECLARATOR = 233;
  constexpr std::int32_t SUBSTRING_OF_ARRAY = 31;
  constexpr std::int32_t NO_SUBSTRING = 201;
  parse.phase = Phase::OPERATOR;
  const std::uint32_t usage = SYMBOL_USAGE(entry);
  const std::uint32_t type = SYMBOL_TYPE(entry);
  const bool defining_parameter = EXPR.PARAMETER_MODE && EXPR.ASSIGNMENT_MODE;
  // The old mark is kept before it is set, because later checks ask whether the name was used
  // before this reference.
  parse.name_was_used = (entry.H3A & H3A_USED) != 0;
  if (!defining_parameter) entry.H3A |= H3A_USED;
  if (EXPR.INPUT_ITEM_MODE && !EXPR.STATEMENT_FIRST_NAME) {
    entry.H3A |= H3A_SET;
    DRIVER.CURRENT_SYMBOL = &entry;
    if (OPTIONS.xref) RECORD_XREF_DEFINITION();
    if (DRIVER.CHECK_LEVEL != 0) CHECK_ARGUMENT_ADDRESS(entry);
  }
  if (!EXPR.STATEMENT_FIRST_NAME) {
    EXPR.STATEMENT_FIRST_NAME = &entry;
    if (EXPR.ASSIGNMENT_MODE) EXPR.ASSIGNMENT_TARGET = &entry;
  } else if (!EXPR.IN_ARGUMENT_LIST && EXPR.ASSIGNMENT_TARGET == &entry) {
    // The target is dropped when its name turns up again outside an argument list: I=I+1 clears
    // it, I=F(I) does not.
    EXPR.ASSIGNMENT_TARGET = nullptr;
  }
  // A bound may be built from integer dummies, common variables, constants and statement
  // temporaries. Intrinsic names are let through, and the names in their argument lists are not
  // held to this rule.
  if (EXPR.ADJUSTABLE_BOUND_MODE && !EXPR.IN_ARGUMENT_LIST && usage != INTRINSIC_USAGE) {
    const bool allowed = IS_INTEGER_TYPE(type) &&
                         (usage == DUMMY_ARGUMENT_USAGE || usage == COMMON_USAGE || usage == PARAMETER_USAGE ||
                          (entry.KIND & KIND_MASK) == STATEMENT_TEMPORARY_KIND);
    if (!allowed) {
      fail_with_symbol(NOT_IN_DECLARATOR, &entry);
      return;
    }
  }
  PUSH_OPERAND(DESCRIPTOR(type, NAME_OPERAND) + (DRIVER.NOT_IN_REGISTER ? LITERAL_BIT : 0), WORD_OF(&entry));
  if (EXPR.PARAMETER_MODE) {
    parameter_name(entry, parse);
    return;
  }
  // Looked at before the array and function cases, since the "(" alone does not show which is
  // meant; the colon at its own level does. An array name fails here because a substring needs an
  // element first.
  if (type == CHTYPE && token() == '(' && bracket_holds_colon()) {
    const bool variable = usage == LOCAL_USAGE || usage == DUMMY_ARGUMENT_USAGE || usage == COMMON_USAGE;
    if (variable && (entry.H3A & H3A_ARRAY)) fail_with_symbol(SUBSTRING_OF_ARRAY, &entry);
    else if (!variable && usage != PROGRAM_UNIT_USAGE && usage != ENTRY_POINT_USAGE)
      fail_with_symbol(NO_SUBSTRING, &entry);
    else open_substring(parse);
    return;
  }
  if (entry.H3A & H3A_ARRAY) {
    // Noted in advance because array_name steps over the "(".
    const bool subscripted = token() == '(';
    array_name(entry);
    if (subscripted && !failed()) parse.phase = Phase::OPERAND;
    return;
  }
  const bool bracket = token() == '(';
  switch (usage) {
    case 0: fail_with_symbol(NOT_DEFINED, &entry); return;
    case LOCAL_USAGE:
    case DUMMY_ARGUMENT_USAGE:
    case COMMON_USAGE:
      if (bracket) name_with_bracket(entry, parse);
      else if (usage == DUMMY_ARGUMENT_USAGE && implicit_none() && !(entry.H3 & H3_DECLARED) && !parse.name_was_used)
        report_undeclared(entry);
      break;
    case INTRINSIC_USAGE:
    case EXTERNAL_USAGE:
    case DUMMY_PROCEDURE_USAGE:
    case STATEMENT_FUNCTION_USAGE:
    case EXTERNAL_FUNCTION_USAGE:
    case SPECIAL_EXTERNAL_USAGE:
      if (bracket) name_with_bracket(entry, parse);
      else procedure_name(entry);
      break;
    case PROGRAM_UNIT_USAGE:
    case ENTRY_POINT_USAGE:
      if (type == NO_TYPE) fail_with_symbol(ALREADY_IN_USE, &entry);
      break;
    case PARAMETER_USAGE:
      POP_OPERAND();
      push_named_constant(entry);
      break;
    default: fail_with_symbol(ALREADY_IN_USE, &entry); return;
  }
}

void read_name(Parse& parse) {
  constexpr std::int32_t RECURSIVE_DEFINITION = 380;
  const Word t = token();
  parse.name_start = DRIVER.TOKEN_CURSOR;
  SYMBOL_ENTRY* entry = nullptr;
  if (t == RESOLVED_NAME_TOKEN || t == SYNTHESISED_CALL_TOKEN) {
    // Such a token is followed by a word holding the entry's address, so the pair takes two
    // positions and no lookup by spelling is made.
    entry = POINTER_OF<SYMBOL_ENTRY>(token_after(1));
    DRIVER.TOKEN_CURSOR += 2;
    DRIVER.SYMBOL_WAS_NEW = 0;
    DRIVER.CURRENT_SYMBOL = entry;
    if (!entry) {
      fail_with_character(NOT_EXPECTED, t);
      return;
    }
    if ((entry->KIND & KIND_MASK) == LITERAL_KIND) {
      push_literal_entry(*entry);
      parse.phase = Phase::OPERATOR;
      return;
    }
    if (t == SYNTHESISED_CALL_TOKEN) {
      PUSH_OPERAND(DESCRIPTOR(SYMBOL_TYPE(*entry), NAME_OPERAND), WORD_OF(entry));
      // Cleared so that the call is not treated as the left side of an assignment. This path also
      // skips name_rules, so the entry's used mark is not touched here.
      EXPR.ASSIGNMENT_MODE = 0;
      open_bracket(ARGUMENT_BRACKET_OP);
      parse.phase = Phase::OPERAND;
      return;
    }
    IMPLICIT_TYPE_ENTRY();  // the globals of a lookup, for a name looked up before
  } else {
    LOOKUP_NAME();
    entry = DRIVER.CURRENT_SYMBOL;
  }
  // Within a body the token list is rewritten for storage, yet the name is still parsed as usual
  // below, so errors in the body show up at the definition.
  if (SYMBOL_ENTRY* function = defined_function()) {
    if (entry == function) {
      fail_with_symbol(RECURSIVE_DEFINITION, entry);
      return;
    }
    mark_dummy_reference(entry, parse.name_start, DRIVER.TOKEN_CURSOR);
  }
  name_rules(*entry, parse);
}

// ---- Operators ----------------------------------------------------------------------------

// After an operand: the incoming operator's code, 5 for the end of the
// expression, or 0 after a failure.
std::int32_t incoming_operator(Parse& parse) {
  const Word t = token();
  if (t == ')' && EXPR.BRACKET_DEPTH == 0) return END_OP;
  const Word before = token_after(-1);
  // A 0 stands where a reference to a character array element consumed its ")".
  const bool element_closed = before == 0;
  // The bracket is put back for later readings of the tokens. It has to happen after
  // element_closed is worked out, which depends on the 0.
  if (element_closed && !EXPR.CONSTANT_EXPR_MODE && !EXPR.PARAMETER_MODE) TOKEN_BUFFER[DRIVER.TOKEN_CURSOR - 1] = ')';
  if (t == '(') {
    if (element_closed && bracket_holds_colon()) {
      open_substring(parse);
      // Neither an operator nor a failure: operator_phase returns at once and the loop goes on in
      // the phase that open_substring chose.
      return -1;
    }
    const bool after_name = OPERAND_KIND(TOP_OPERAND()[0]) == NAME_OPERAND && before != ')';
    if (element_closed || after_name) {
      if (after_name) DRIVER.CURRENT_SYMBOL = SYMBOL_OF(TOP_OPERAND());
      SET_PENDING(NAME_FOLLOWED_BY_BRACKET);
    } else {
      fail_with_character(CHARACTER_FOLLOWED_BY_BRACKET, before);
    }
    return 0;
  }
  const std::int32_t code = terminator_code(t);
  if (code == 0) {
    // Outside brackets an unknown token simply ends the expression and is left for the caller.
    // CHAIN_END_TOKEN ends an expression this way too, as it is not among the terminators.
    if (EXPR.BRACKET_DEPTH == 0) return END_OP;
    fail_with_character(NOT_EXPECTED, t);
    return 0;
  }
  if (code == NOT_OP) {
    SET_PENDING(INVALID_NOT);
    return 0;
  }
  // Outside brackets a comma separates input/output items or constants and so belongs to the
  // caller. An "=" ends a constant expression as well, except when it follows the name that a
  // PARAMETER definition is giving a value.
  if (EXPR.BRACKET_DEPTH == 0) {
    if (code == COMMA_OP && (EXPR.IO_LIST_MODE || EXPR.IO_SPECIFIER_MODE)) return END_OP;
    if ((EXPR.CONSTANT_EXPR_MODE || EXPR.PARAMETER_MODE) &&
        (code == COMMA_OP || code == COLON_OP || (code == EQUALS_OP && !(EXPR.PARAMETER_MODE && EXPR.ASSIGNMENT_MODE))))
      return END_OP;
  }
  return code;
}

void close_bracket(Parse& parse);

// Reduces the operator on top of the stack.
void reduce(std::int32_t top) {
  // The record is reserved before the reduction routine runs; the branch that calls no routine
  // must release it again.
  EXPR.CURRENT_RECORD = BEGIN_TREE_RECORD();
  EXPR.CURRENT_OPERATOR = top;
  EXPR.NARY_MARK = info(top).nary;
  switch (info(top).reduction) {
    case 1:
    case 4:
    case 6:
    case 7: REDUCE_BINARY(); break;
    case 2: NTUPLE(); break;
    case 3: REDUCE_UNARY(); break;
    default:
      RELEASE_RESERVED_RECORD();
      REPORT_ERROR(NO_HANDLER);
      // Negative because REPORT_ERROR has just been called; abandon() would report a positive
      // number a second time.
      DRIVER.PENDING_MESSAGE = -NO_HANDLER;
  }
}

// Ends the innermost statement-function expansion: the parse goes on after
// the reference with the expansion's value as the operand.
void end_expansion() {
  Word* call = EXPR.STATEMENT_FUNCTION_EXPANSIONS;
  // During the expansion the record's use count holds the cursor to return to, so it is read
  // before being set back to 1. The value link and the first word hold the outer expansion's
  // arguments and record, which lets expansions nest.
  DRIVER.TOKEN_CURSOR = static_cast<std::int32_t>(USE_COUNT(call));
  USE_COUNT(call) = 1;
  EXPR.DUMMY_ARGUMENTS = POINTER_OF<Word>(VALUE_LINK(call));
  EXPR.STATEMENT_FUNCTION_EXPANSIONS = POINTER_OF<Word>(call[0]);
  // Takes off the bottom mark that close_bracket pushed for the body. The phase stays at OPERATOR,
  // so the operator after the reference is read next.
  POP_OPERATOR();
}

// The reduce loop for an incoming operator.
void operator_phase(Parse& parse) {
  std::int32_t code = incoming_operator(parse);
  if (code <= 0 || failed()) {
    // Code -1 passes through here without a message, since it just asks for another phase.
    if (code == 0 && !failed()) SET_PENDING(NOT_EXPECTED);
    return;
  }
  const std::int32_t priority = info(code).priority;
  if (code == EQUALS_OP) {
    if (EXPR.BRACKET_DEPTH > 0) {
      fail_with_character(NOT_EXPECTED, '=');
      return;
    }
    if (!EXPR.ASSIGNMENT_MODE) {
      SET_PENDING(UNEXPECTED_EQUALS);
      return;
    }
    // Cleared at the first "=", so that a second one, as in A=B=C, fails above with message 115.
    // Anything but the bottom mark on the stack, as in A+B=C, gives 113.
    EXPR.ASSIGNMENT_MODE = 0;
    if (TOP_OPERATOR() != STACK_BOTTOM_OP) {
      fail_with_character(NOT_EXPECTED, '=');
      return;
    }
  }
  for (;;) {
    const std::int32_t top = TOP_OPERATOR();
    if (top == STACK_BOTTOM_OP && (code == END_OP || code == CLOSE_BRACKET_OP)) {
      // A bottom mark with other entries under it belongs to a statement function's body and not
      // to the whole expression.
      if (EXPR.STATEMENT_FUNCTION_EXPANSIONS && EXPR.OPERATOR_TOP > 1) {
        end_expansion();
        return;  // step 6 again, with the expansion's value
      }
      parse.phase = Phase::COMPLETE;
      return;
    }
    const std::int32_t top_priority = info(top).priority;
    // Equal priorities are shifted: A**B**C becomes A**(B**C), and the operators of A-B+C wait to
    // be reduced together. A "/" on either side forces the reduction, so A/B*C is (A/B)*C and
    // A*B/C is (A*B)/C.
    if (priority > top_priority || (priority == top_priority && code != DIVIDE_OP && top != DIVIDE_OP)) {
      // Commas may stack up after one another or directly inside an argument, subscript or plain
      // bracket. They are collected until ")" reduces them to one list.
      if (code == COMMA_OP && top != COMMA_OP && top != ARGUMENT_BRACKET_OP && top != SUBSCRIPT_BRACKET_OP &&
          top != PLAIN_BRACKET_OP) {
        const bool list_mode = EXPR.IO_LIST_MODE || EXPR.IO_SPECIFIER_MODE;
        if (list_mode && EXPR.BRACKET_DEPTH > 0) SET_PENDING(REDUNDANT_BRACKETS);
        else fail_with_character(NOT_EXPECTED, ',');
        return;
      }
      if (code == COLON_OP && top != SUBSTRING_BRACKET_OP) {
        fail_with_character(NOT_EXPECTED, ':');
        return;
      }
      PUSH_OPERATOR(code);
      EXPR.CURRENT_OPERATOR = code;
      // The end token is not passed. Inside an open bracket END_OP is shifted here, and the
      // operand phase then meets END_TOKEN and reports message 101.
      if (code != END_OP) advance();
      parse.phase = Phase::OPERAND;
      return;
    }
    if (info(top).reduction == 5) {
      EXPR.CURRENT_RECORD = BEGIN_TREE_RECORD();
      close_bracket(parse);
      // Returns instead of looping, because the incoming ")" has been used up, or a statement
      // function's body has begun.
      return;
    }
    // The loop then compares the same incoming operator with the next one down, so one token can
    // reduce several operators.
    reduce(top);
    if (failed()) return;
  }
}

// ---- Brackets ------------------------------------------------------------------------------

// A complex constant (re, im) from a list of two constants.
void complex_constant(Word* list) {
  constexpr std::int32_t SYMBOLIC_PART = 325;
  constexpr std::int32_t DOUBLE_IN_COMPLEX = 59;
  Word* parts[2] = {OPERAND(list, 1), OPERAND(list, 2)};
  bool double_part = false;
  for (Word* part : parts) {
    // Reported without stopping, so the constant is still formed.
    if (!(part[0] & LITERAL_BIT)) REPORT_ERROR(SYMBOLIC_PART);
    double_part = double_part || OPERAND_TYPE(part[0]) == R8TYPE;
  }
  if (double_part && !OPTIONS.noansi) REPORT_ERROR(DOUBLE_IN_COMPLEX);
  const std::uint32_t part_type = double_part ? R8TYPE : R4TYPE;
  const std::int32_t size = TYPE_SIZE[part_type];
  // The value is put together here because each conversion overwrites the accumulator's left half.
  // One double part makes both double: (1.0,2D0) puts 8 bytes at offset 0 and 8 at offset 8.
  unsigned char value[16] = {};
  for (int k = 0; k < 2; ++k) {
    if (CONVERT_CONSTANT(OPERAND_TYPE(parts[k][0]), part_type, POOL_INDEX_OF(parts[k])) != 0) return;
    std::memcpy(value + k * size, LEFT_HALF(), static_cast<std::size_t>(size));
  }
  std::memcpy(LEFT_HALF(), value, 16);
  const std::uint32_t type = double_part ? C16TYPE : C8TYPE;
  EXPR.CONSTANT_ACCUMULATOR.LENGTH = TYPE_SIZE[type];
  SET_OPERAND(TOP_OPERAND(), DESCRIPTOR(type, CONSTANT_OPERAND) + LITERAL_BIT, FIND_OR_ADD_CONSTANT());
}

// A variable in brackets passed as an argument is passed as a value.
void value_copy(Word* operand) {
  constexpr std::int32_t ASSUMED_LENGTH_HERE = 226;
  Word* saved = EXPR.CURRENT_RECORD;
  Word* record = nullptr;
  if (OPERAND_TYPE(operand[0]) == CHTYPE) {
    ZCHLEN(operand);
    // This value from ZCHLEN marks an assumed length, for which no copy can be made.
    if (EXPR.LENGTH_WORD == INT32_MIN) {
      SET_PENDING(ASSUMED_LENGTH_HERE);
      return;
    }
    Word length[2] = {EXPR.LENGTH_DESCRIPTOR, EXPR.LENGTH_VALUE};
    const std::int32_t length_word = EXPR.LENGTH_WORD;
    if (OPERAND_TYPE(length[0]) < I4TYPE) CONVERT_OPERAND_TYPE(I4TYPE, length);
    record = MAKE_TREE_RECORD(CHTYPE, CONCATENATION_RECORD, 2);
    OPERATOR_WORD(record, 1) = length_word;
    SET_OPERAND(OPERAND(record, 1), operand[0], operand[1]);
    SET_OPERAND(OPERAND(record, 2), length[0], length[1]);
  } else {
    record = MAKE_TREE_RECORD(OPERAND_TYPE(operand[0]), PLUS_MINUS_RECORD, 1);
    // A sum of one term stands for the bare value, so the operand is no longer the variable
    // itself. Characters use a concatenation of the string and its length instead.
    OPERATOR_WORD(record, 1) = PLUS_OP;
    SET_OPERAND(OPERAND(record, 1), operand[0], operand[1]);
  }
  EXPR.CURRENT_RECORD = record;
  SHARE_RECORD();
  // Points at CURRENT_RECORD because SHARE_RECORD may have replaced the new record by an identical
  // earlier one.
  SET_OPERAND(operand, DESCRIPTOR(RECORD_TYPE(record), DOWN_OPERAND), WORD_OF(EXPR.CURRENT_RECORD));
  EXPR.CURRENT_RECORD = saved;
}

void close_plain_bracket() {
  constexpr std::int32_t INVALID_COMPLEX = 58;
  // The record reserved by operator_phase is given back first; the complex constant and the value
  // copy make what they need themselves.
  RELEASE_RESERVED_RECORD();
  Word* operand = TOP_OPERAND();
  const bool list_mode = EXPR.IO_LIST_MODE || EXPR.IO_SPECIFIER_MODE;
  Word* list = IS_DOWN(operand[0]) ? RECORD_OF(operand) : nullptr;
  if (list && RECORD_KIND(list) == LIST_RECORD) {
    // A list left in a plain bracket is accepted in one form, two non-complex constants such as
    // (1.0,2.0). Every other list is an error.
    const bool two = OPERAND_COUNT(list) == 2;
    const auto small_constant = [](const Word* part) {
      return IS_CONSTANT(part[0]) && OPERAND_TYPE(part[0]) < C8TYPE;
    };
    if (two && small_constant(OPERAND(list, 1)) && small_constant(OPERAND(list, 2))) complex_constant(list);
    else if (EXPR.IO_LIST_MODE) SET_PENDING(REDUNDANT_BRACKETS);
    else if (two) SET_PENDING(INVALID_COMPLEX);
    else fail_with_character(NOT_EXPECTED, ',');
    return;
  }
  const Word kind = OPERAND_KIND(operand[0]);
  // IN_ARGUMENT_LIST has been restored by now and describes the place outside the bracket: for
  // F((A)) it is set, and A is copied.
  if ((EXPR.IN_ARGUMENT_LIST || list_mode) && (kind == NAME_OPERAND || kind == ARRAY_OPERAND || kind == SUBSTRING_OPERAND))
    value_copy(operand);
}

void close_bracket(Parse& parse) {
  constexpr std::int32_t SUBSTRING_IN_DEFINITION = 260;
  --EXPR.BRACKET_DEPTH;
  // The entry is read before the pop, since it holds both the bracket's kind and the outer
  // argument-list state.
  const Word bracket = OPERATOR_SLOT(EXPR.OPERATOR_TOP - 1);
  POP_OPERATOR();
  EXPR.IN_ARGUMENT_LIST = (bracket & OPENED_IN_ARGUMENT_LIST) != 0;
  bool expansion_opened = false;
  switch (bracket & OPERATOR_CODE_BITS) {
    case PLAIN_BRACKET_OP: close_plain_bracket(); break;
    case SUBSCRIPT_BRACKET_OP:
      // The pop leaves the name as the top operand before the reference routine runs. The argument
      // and substring brackets keep the same order.
      POP_OPERAND();
      ARRAY_ELEMENT_REF();
      break;
    case ARGUMENT_BRACKET_OP: {
      Word* expansions = EXPR.STATEMENT_FUNCTION_EXPANSIONS;
      POP_OPERAND();
      FUNCTION_REF();
      // FUNCTION_REF shows that it has started a statement function by changing the head of the
      // expansion chain; comparing it with the saved one detects this.
      expansion_opened = !failed() && EXPR.STATEMENT_FUNCTION_EXPANSIONS != expansions;
      break;
    }
    case SUBSTRING_BRACKET_OP:
      if (defined_function() && !EXPR.IN_ARGUMENT_LIST) {
        RELEASE_RESERVED_RECORD();
        SET_PENDING(SUBSTRING_IN_DEFINITION);
      } else {
        POP_OPERAND();
        SUBSTRING_REF();
      }
      break;
    default: break;
  }
  if (failed()) return;
  if (expansion_opened) {
    // A second bottom mark makes the body an expression of its own, protected from the operators
    // around the reference. The advance below is skipped because the parse goes on in the body.
    PUSH_OPERATOR(STACK_BOTTOM_OP);
    parse.phase = Phase::OPERAND;
    return;
  }
  advance();
  if (EXPR.CALL_MODE && EXPR.BRACKET_DEPTH == 0 && (bracket & OPERATOR_CODE_BITS) == ARGUMENT_BRACKET_OP &&
      token() != END_TOKEN)
    SET_PENDING(END_EXPECTED);
}

// ---- Completion -------------------------------------------------------------------------------

// The conversion routines that give a statement function its type.
constexpr std::array<std::string_view, 12> CONVERSION_ROUTINES = {
    "", "INTB@", "INTS@", "INTL@", "REAL@", "DBLE@", "CMPLX@", "DCMPX@", "LGCB@", "LGCS@", "LGCL@", "TRUNC@"};

// The definition is kept in the pool's top part as the tokens of a call of
// the type's conversion routine on the body.
void store_statement_function(const Parse& parse) {
  SYMBOL_ENTRY* function = defined_function();
  if (CODEGEN.OPTIMISATION_PASS == 1) POP_SAVED_STATEMENT();
  const std::uint32_t type = SYMBOL_TYPE(*function);
  LOOKUP_NAME_STRING(CONVERSION_ROUTINES[type <= CHTYPE ? type : 0]);
  SYMBOL_ENTRY* routine = DRIVER.CURRENT_SYMBOL;
  if (DRIVER.SYMBOL_WAS_NEW) LOOKUP_INTRINSIC();
  // Wrapping the body in a conversion call gives the function's type to its value. For a real
  // function the stored tokens are REAL@ as a resolved name, "(", the body, ")" and the end token.
  std::vector<Word> body = {RESOLVED_NAME_TOKEN, WORD_OF(routine), '('};
  for (std::int32_t p = parse.body_start; p < DRIVER.TOKEN_CURSOR && cursor_valid(p); ++p) {
    const Word t = TOKEN_BUFFER[p];
    if (t == DELETED_TOKEN) continue;
    // A 0 still standing where an element reference used up its ")" is turned back into the
    // bracket.
    body.push_back(t == 0 ? Word{')'} : t);
  }
  if (type == CHTYPE) {
    // The length is placed in the upper part of the table, which is filled downwards, and the body
    // refers to it by index as a second argument of the conversion.
    const std::int32_t index = EXPR.INTEGER_VALUE_UPPER--;
    CHECK_STACK_ROOM();
    EXPR.INTEGER_VALUE_TABLE[static_cast<std::size_t>(index)] = static_cast<std::int32_t>(function->CHLEN);
    body.insert(body.end(), {',', INTEGER_VALUE_TOKEN, index});
  }
  body.insert(body.end(), {')', END_TOKEN});
  const std::int32_t first = RESERVE_CONSTANT_TOP(static_cast<std::int32_t>(body.size()));
  for (std::size_t k = 0; k < body.size(); ++k) CONSTANT_POOL[first + static_cast<std::int32_t>(k)] = body[k];
  function->H3A &= ~H3A_USED;
  // The definition's list: count, kind words, dummies, then the body's place.
  const auto list = static_cast<std::int32_t>(function->H5);
  const auto count = static_cast<std::int32_t>(CONSTANT_POOL[list]);
  CONSTANT_POOL[list - 2 * count - 1] = first;
  // Constants entered while checking the body are dropped. The function is kept as tokens and
  // parsed again at each use, so no tree is left and EXPRESSION_ROOT is null.
  DRIVER.STKPT = EXPR.SAVED_STKPT;
  DRIVER.CURRENT_SYMBOL = function;
  EXPR.STATEMENT_FUNCTION_BODY = 0;
  EXPR.DEFINED_STATEMENT_FUNCTION = nullptr;
  EXPR.EXPRESSION_ROOT = nullptr;
}

void complete(const Parse& parse) {
  if (defined_function()) {
    store_statement_function(parse);
    return;
  }
  Word* root = POOL_STATEMENT_GET(2);
  if (EXPR.EXPRESSION_COUNT == 1) {
    SET_OPERAND(root, TOP_OPERAND()[0], TOP_OPERAND()[1]);
    if (OPTIONS.aw && root[0] == DOWN_OPERAND) PRINT_PARTIAL_TREE(RECORD_OF(root), "Leaving ZTREE");
  } else {
    const std::int32_t n = EXPR.EXPRESSION_COUNT;
    Word* multiple = MAKE_TREE_RECORD(NO_TYPE, MULTIPLE_RECORD, n);
    for (std::int32_t i = 1; i <= n; ++i) {
      // Each chained expression left its result on the operand stack, so operand 1 is the last
      // one: of three expressions the order is third, second, first.
      const Word* result = OPERAND_ENTRY(EXPR.OPERAND_TOP - i);
      SET_OPERAND(OPERAND(multiple, i), result[0], result[1]);
    }
    SET_OPERAND(root, MULTIPLE_RECORD, WORD_OF(multiple));
    EXPR.SELF_ASSIGNMENT = 0;
  }
  EXPR.EXPRESSION_ROOT = root;
}

// The error exit: the message reported once, the pool top restored.
void abandon() {
  SYMBOL_ENTRY* failed_function = EXPR.DEFINED_STATEMENT_FUNCTION;
  if (DRIVER.PENDING_MESSAGE > 0) {
    const std::int32_t number = DRIVER.PENDING_MESSAGE;
    REPORT_ERROR(number);
    // The sign records that the message is out, so callers still see a failure without reporting
    // it again.
    DRIVER.PENDING_MESSAGE = -number;
  }
  // Goes back to the pool top saved by INIT_ZTREE. After ZTREE_NO_INIT this also drops the
  // constants of earlier expressions since that call.
  DRIVER.STKPT = EXPR.SAVED_STKPT;
  if (DRIVER.STATEMENT_FUNCTIONS_ALLOWED) DRIVER.STATEMENT_FUNCTION_DEFINED = 1;
  if (failed_function && SYMBOL_USAGE(*failed_function) == STATEMENT_FUNCTION_USAGE) {
    // A definition that failed halfway must not leave a statement function without a stored body,
    // so the name becomes an external one.
    SET_SYMBOL_USAGE(*failed_function, EXTERNAL_USAGE);
    failed_function->H5 = 0;
  }
  EXPR.STATEMENT_FUNCTION_DEFINITION = 0;
  EXPR.STATEMENT_FUNCTION_BODY = 0;
  EXPR.DEFINED_STATEMENT_FUNCTION = nullptr;
  EXPR.STATEMENT_FUNCTION_EXPANSIONS = nullptr;
  EXPR.EXPRESSION_ROOT = nullptr;
}

// The start of each expression (also of each chained one).
void start_expression(Parse& parse) {
  constexpr std::int32_t ARGUMENTS_EXPECTED = 113;
  // The two stack tops are not reset here, because a chained expression must keep the results of
  // those before it.
  EXPR.BRACKET_DEPTH = 0;
  EXPR.STATEMENT_FUNCTION_DEFINITION = 0;
  EXPR.STATEMENT_FUNCTION_BODY = 0;
  EXPR.DEFINED_STATEMENT_FUNCTION = nullptr;
  EXPR.STATEMENT_FUNCTION_EXPANSIONS = nullptr;
  PUSH_OPERATOR(STACK_BOTTOM_OP);
  parse.phase = Phase::OPERAND;
  if (EXPR.NAME_ALREADY_READ) {
    // Valid once: a chained expression has to read its own first name. The caller's lookup has
    // left the entry in CURRENT_SYMBOL and the cursor behind the name.
    EXPR.NAME_ALREADY_READ = 0;
    reserve_operator_slot();
    parse.name_start = DRIVER.TOKEN_CURSOR;
    name_rules(*DRIVER.CURRENT_SYMBOL, parse);
  } else if (EXPR.CALL_MODE) {
    reserve_operator_slot();
    PUSH_OPERAND(DESCRIPTOR(NO_TYPE, NAME_OPERAND), WORD_OF(DRIVER.CURRENT_SYMBOL));
    if (token() != '(') {
      fail_with_character(ARGUMENTS_EXPECTED, token());
      return;
    }
    open_bracket(ARGUMENT_BRACKET_OP);
  }
}

void parse_expressions() {
  Parse parse;
  EXPR.IN_ARGUMENT_LIST = 0;
  EXPR.STATEMENT_FIRST_NAME = nullptr;
  EXPR.ASSIGNMENT_TARGET = nullptr;
  DRIVER.BASED_CONSTANT = 0;
  // The default when no other mode is on. PARAMETER_MODE is not in the list, since a definition
  // has its own "=" and needs the mode until that is reached.
  EXPR.ASSIGNMENT_MODE = !(EXPR.CALL_MODE || EXPR.IO_SPECIFIER_MODE || EXPR.CONSTANT_EXPR_MODE || EXPR.GOTO_MODE ||
                           EXPR.IO_LIST_MODE || EXPR.DO_IF_MODE);
  EXPR.OPERATOR_TOP = 0;
  EXPR.OPERAND_TOP = 0;
  start_expression(parse);
  bool body_started = false;
  while (!failed()) {
    switch (parse.phase) {
      case Phase::OPERAND: operand_phase(parse); break;
      case Phase::NAME_RULES: read_name(parse); break;
      case Phase::OPERATOR: operator_phase(parse); break;
      case Phase::COMPLETE: {
        const Word t = token();
        if (!defined_function() && t == CHAIN_END_TOKEN && token_after(1) != 0) {
          ++EXPR.EXPRESSION_COUNT;
          EXPR.ASSIGNMENT_MODE = 1;
          auto next = static_cast<std::int32_t>(token_after(1));
          // In bound mode the stored position is a pool index, and subtracting POOL_TOKEN_OFFSET
          // turns it into a cursor. Index 10 becomes 10 - POOL_TOKEN_OFFSET, which cursor_valid
          // accepts.
          DRIVER.TOKEN_CURSOR = EXPR.ADJUSTABLE_BOUND_MODE ? next - POOL_TOKEN_OFFSET : next;
          start_expression(parse);
          continue;
        }
        complete(parse);
        return;
      }
      case Phase::FAILED: break;
    }
    // The body of a statement function starts after the "=" of its definition.
    if (!body_started && defined_function() && TOP_OPERATOR() == EQUALS_OP) {
      // The cursor is just past the "=" at this point. The flag is needed because the "=" can be
      // on top of the stack again after later steps, when the cursor is further on.
      body_started = true;
      parse.body_start = DRIVER.TOKEN_CURSOR;
    }
  }
  abandon();
}

}  // namespace

void UPDATE_STACK_LIMIT() {
  // A frame has three words, and one spare frame is counted. With 4 operators and 2 operands there
  // are 5 frames, so the heap must stay below the base less 15 words.
  const std::int32_t frames = std::max(EXPR.OPERATOR_TOP, EXPR.OPERAND_TOP) + 1;
  DRIVER.TREE_HEAP_LIMIT = STACK_BASE() - 3 * frames;
}

void PUSH_OPERAND(Word descriptor, Word value) {
  // The top is raised first so that the new limit includes this entry, and the words are written
  // after the test against the heap.
  Word* entry = OPERAND_ENTRY(EXPR.OPERAND_TOP++);
  UPDATE_STACK_LIMIT();
  if (DRIVER.TREE_HEAP_TOP >= DRIVER.TREE_HEAP_LIMIT) REPORT_FATAL(STACK_OVERFLOW_MESSAGE);
  entry[0] = descriptor;
  entry[1] = value;
}

void PUSH_OPERATOR(Word entry) {
  OPERATOR_SLOT(EXPR.OPERATOR_TOP++) = entry;
  UPDATE_STACK_LIMIT();
  if (DRIVER.TREE_HEAP_TOP >= DRIVER.TREE_HEAP_LIMIT) REPORT_FATAL(STACK_OVERFLOW_MESSAGE);
}

void INIT_ZTREE() {
  // These starting points are kept for ZTREE_NO_INIT calls that follow, so INIT_ZTREE must have
  // run first. Clearing the sharing table keeps records of an earlier statement from being offered
  // again.
  EXPR.EXPRESSION_CONSTANTS_START = DRIVER.STKPT;
  EXPR.SAVED_STKPT = DRIVER.STKPT;
  EXPR.OPERATOR_TOP = 0;
  EXPR.OPERAND_TOP = 0;
  UPDATE_STACK_LIMIT();
  EXPR.RECORD_SHARING_TABLE.fill(nullptr);
  EXPR.SHARED_RECORD_COUNT = 0;
  EXPR.EXPRESSION_COUNT = 1;
  EXPR.ARRAY_REFERENCE_CACHE.clear();
  EXPR.CHARACTER_ARGUMENT_SEEN = 0;
}

void ZTREE_NO_INIT() {
  EXPR.EXPRESSION_COUNT = 1;
  parse_expressions();
}

void ZTREE() {
  INIT_ZTREE();
  ZTREE_NO_INIT();
}

}  // namespace korvo
