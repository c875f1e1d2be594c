// READ, WRITE, PRINT, OPEN, CLOSE, INQUIRE, BACKSPACE, ENDFILE, REWIND,
// ENCODE and DECODE up to the call of the run-time routine that starts the
// operation. That initiation call receives the whole control list as pairs
// of a code word and a value; the transfer calls of the input/output list
// and the completion call follow (io_list.cpp).
//
// A code word is an INTEGER*2 constant: the run-time code of the specifier
// in bits 0-7, the run-time type code of its value in bits 8-14, and bit 15
// when the value is a constant. The run-time library continues at an ERR=,
// END= or IOSTAT= label itself; with IOSTAT= and no ERR= the statement
// passes a label placed behind all of its code.
#include <array>
#include <cstdint>
#include <string_view>

#include "compiler/codegen/code_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/cross_references.h"
#include "compiler/driver/keywords.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/driver/tokens.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/neighbours.h"
#include "compiler/expr/tree_building.h"
#include "compiler/stmt/array_descriptors.h"
#include "compiler/stmt/io_statements.h"
#include "compiler/stmt/runtime_names.h"
#include "compiler/stmt/statement_compilers.h"
#include "compiler/stmt/statement_tokens.h"
#include "compiler/stmt/symbol_flags.h"

namespace korvo {
namespace {

// A message given through fail() also keeps the initiation call from being made. OPEN_OF_UNIT_1,
// NOT_LOCAL and LIST_DIRECTED_INTERNAL go straight to REPORT_ERROR instead, so the list still
// counts as good after them and its call is generated.
constexpr std::int32_t END_EXPECTED = 25;
constexpr std::int32_t INCOMPLETE = 47;
constexpr std::int32_t ALREADY_IN_USE = 60;
constexpr std::int32_t FILE_OR_UNIT = 98;
constexpr std::int32_t OPEN_OF_UNIT_1 = 100;
constexpr std::int32_t DO_VARIABLE_IN_USE = 152;
constexpr std::int32_t ANSI_KEYWORD = 174;
constexpr std::int32_t LIST_DIRECTED_ENCODE = 179;
constexpr std::int32_t ASTERISK_UNIT = 198;
constexpr std::int32_t BAD_KEYWORD = 200;
constexpr std::int32_t REPEATED_KEYWORD = 202;
constexpr std::int32_t KEYWORD_NOT_ALLOWED = 203;
constexpr std::int32_t COMMA_MISSING = 204;
constexpr std::int32_t LABEL_EXPECTED = 206;
constexpr std::int32_t BAD_UNIT = 208;
constexpr std::int32_t INTERNAL_IN_AUXILIARY = 209;
constexpr std::int32_t BAD_VALUE = 211;
constexpr std::int32_t BAD_FORMAT = 212;
constexpr std::int32_t NOT_LOCAL = 244;
constexpr std::int32_t UNIT_OUT_OF_RANGE = 246;
constexpr std::int32_t MISSING_FORMAT = 268;
constexpr std::int32_t BRACKET_REQUIRED = 269;
constexpr std::int32_t BRACKET_NOT_ALLOWED = 270;
constexpr std::int32_t ASSUMED_SIZE_HERE = 288;
constexpr std::int32_t ENCODE_COUNT_TYPE = 305;
constexpr std::int32_t ENCODE_BUFFER_NAME = 306;
constexpr std::int32_t LIST_DIRECTED_INTERNAL = 308;
constexpr std::int32_t END_WITH_REC = 336;
constexpr std::int32_t DRIVER_WITH_FILE = 359;
constexpr std::int32_t NML_WITH_FMT_OR_REC = 436;
constexpr std::int32_t LIST_AFTER_NAMELIST = 437;
constexpr std::int32_t INTERNAL_ACCESS = 79;

// Statement codes.
constexpr std::int32_t BACKSPACE_CODE = 321;
// The codes 321 to 329 run without a gap in the order BACKSPACE, CLOSE, ENDFILE, INQUIRE, OPEN,
// REWIND, READ, WRITE, PRINT. Subtracting BACKSPACE_CODE therefore gives the column in
// SpecifierRule::allowed, the index into BRACKET_RULES and, for the first six, the place of the
// routine name. A new code must keep this order or all three tables go out of step.
constexpr std::int32_t CLOSE_CODE = 322;
constexpr std::int32_t INQUIRE_CODE = 324;
constexpr std::int32_t OPEN_CODE = 325;
constexpr std::int32_t REWIND_CODE = 326;
constexpr std::int32_t READ_CODE = 327;
constexpr std::int32_t WRITE_CODE = 328;
constexpr std::int32_t PRINT_CODE = 329;
constexpr std::int32_t ENCODE_CODE = 351;
constexpr std::int32_t DECODE_CODE = 352;
constexpr std::int32_t END_KEYWORD_CODE = 387;

// The specifier keywords: statement codes 33 to 61, END read as 36.
constexpr std::int32_t FIRST_SPECIFIER = 33;
constexpr std::int32_t LAST_SPECIFIER = 61;
constexpr std::int32_t END_SPECIFIER = 36;
constexpr std::int32_t ERR_SPECIFIER = 37;
constexpr std::int32_t FILE_SPECIFIER = 39;
constexpr std::int32_t FMT_SPECIFIER = 40;
constexpr std::int32_t IOSTAT_SPECIFIER = 43;
constexpr std::int32_t REC_SPECIFIER = 49;
constexpr std::int32_t RECL_SPECIFIER = 50;
constexpr std::int32_t UNIT_SPECIFIER = 54;
constexpr std::int32_t DRIVER_SPECIFIER = 58;
constexpr std::int32_t NML_SPECIFIER = 59;
constexpr std::int32_t EXTENSION_KEYWORD = 0x2;  // STATEMENT_FLAGS of a keyword

// Run-time codes besides those of the keywords.
enum RuntimeCode : std::int32_t {
  END_LABEL_CODE = 4,
  ERR_LABEL_CODE = 5,
  // A format travels under one of four codes, chosen by its form: this one for a label,
  // FORMAT_TEXT_CODE for character data, FORMAT_ARRAY_CODE for an array of another type and
  // ASSIGNED_FORMAT_CODE for an ASSIGNed variable. A whole array of either sort is followed by a
  // FORMAT_ELEMENTS_CODE pair. A format of "*" sends no pair.
  FORMAT_LABEL_CODE = 8,
  UNIT_CODE = 22,
  ANSI_MODE_CODE = 26,
  INTERNAL_FILE_CODE = 27,
  CONTINUATION_CODE = 28,
  ENCODE_COUNT_CODE = 30,
  FORMAT_TEXT_CODE = 31,
  FORMAT_ARRAY_CODE = 32,
  ENCODE_BUFFER_CODE = 33,
  INTERNAL_RECORDS_CODE = 34,
  FORMAT_ELEMENTS_CODE = 35,
  ASSIGNED_FORMAT_CODE = 36,
  DRIVER_CODE = 37,
  NAMELIST_CODE = 41,
};
// Added to the code word beside code and type. A constant INTEGER*4 unit gives 0x8000 + (2 << 8) +
// 22 = 0x8216, a variable of the same type 0x0216.
constexpr std::int32_t CONSTANT_VALUE_BIT = 0x8000;
// The whole word is written out: constant bit, type code 2 and code 0x1A, which is ANSI_MODE_CODE
// (26).
constexpr std::int32_t ANSI_MODE_WORD = 0x821A;

// The record that makes the run-time address of an ASSIGNed INTEGER*2
// format variable out of the offset it holds.
constexpr std::int32_t ASSIGNED_ADDRESS_RECORD = 64;

// What a specifier's value must be.
enum ValueKind : std::int32_t {
  NO_VALUE = 0,
  INTEGER_VALUE = 1,
  LOGICAL_VALUE = 8,
  CHARACTER_VALUE = 11,
  LABEL_VALUE = 13,
  // DRIVER= and NML= have functions of their own and do not reach the type comparison in
  // general_value, so this kind is not matched against a value's type.
  SPECIAL_VALUE = 14,
};

// Per statement, in the order BACKSPACE, CLOSE, ENDFILE, INQUIRE, OPEN,
// REWIND, READ, WRITE, PRINT: 0 not allowed, 1 allowed, 3 allowed and the
// value must be a variable or array element, as the library stores into it.
using Allowed = std::array<std::uint8_t, 9>;
// Column 3 is INQUIRE (324 - 321). The 3 there makes general_value insist on a variable or array
// element; the zeros make keyword_item refuse the keyword in the other eight statements.
constexpr Allowed INQUIRE_STORES{0, 0, 0, 3, 0, 0, 0, 0, 0};
// For specifiers that INQUIRE fills in and OPEN takes as input: with OPEN's value of 1 an
// expression or constant such as RECL=80 is accepted, while INQUIRE needs somewhere to store.
constexpr Allowed INQUIRE_STORES_OPEN_READS{0, 0, 0, 3, 1, 0, 0, 0, 0};
constexpr std::uint8_t STORED = 3;

// One row per keyword. keyword_item looks at `allowed` to see whether the statement takes the
// keyword at all, and general_value uses the rest to parse and check the value. A row's position
// is its keyword code minus FIRST_SPECIFIER, so rows cannot be reordered or left out; IOSTAT, code
// 43, is row 10.
struct SpecifierRule {
  std::int32_t code;
  ValueKind kind;
  Allowed allowed;
  bool returns_value;     // the library stores a value through it ...
  bool returns_always;    // ... in every statement, not only in INQUIRE
  bool not_do_variable;   // it must not be an active DO variable
};

// By keyword code from FIRST_SPECIFIER.
constexpr std::array<SpecifierRule, LAST_SPECIFIER - FIRST_SPECIFIER + 1> SPECIFIERS = {{
    {1, CHARACTER_VALUE, INQUIRE_STORES_OPEN_READS, true, false, false},      // ACCESS
    {2, CHARACTER_VALUE, INQUIRE_STORES_OPEN_READS, true, false, false},      // BLANK
    {3, CHARACTER_VALUE, INQUIRE_STORES, true, false, false},                 // DIRECT
    {END_LABEL_CODE, LABEL_VALUE, {0, 0, 0, 0, 0, 0, 1, 0, 0}, false, false, false},  // END
    {ERR_LABEL_CODE, LABEL_VALUE, {1, 1, 1, 1, 1, 1, 1, 1, 1}, false, false, false},  // ERR
    {6, LOGICAL_VALUE, INQUIRE_STORES, true, false, false},                   // EXIST
    {7, CHARACTER_VALUE, {0, 0, 0, 1, 1, 0, 0, 0, 0}, false, false, false},   // FILE
    {FORMAT_LABEL_CODE, LABEL_VALUE, {0, 0, 0, 0, 0, 0, 1, 1, 0}, false, false, false},  // FMT
    {9, CHARACTER_VALUE, INQUIRE_STORES_OPEN_READS, true, false, false},      // FORM
    {10, CHARACTER_VALUE, INQUIRE_STORES, true, false, false},                // FORMATTED
    {11, INTEGER_VALUE, {3, 3, 3, 3, 3, 3, 3, 3, 3}, true, true, true},       // IOSTAT
    {12, CHARACTER_VALUE, INQUIRE_STORES, true, false, false},                // NAME
    {13, LOGICAL_VALUE, INQUIRE_STORES, true, false, false},                  // NAMED
    {14, INTEGER_VALUE, INQUIRE_STORES, true, false, true},                   // NEXTREC
    {15, INTEGER_VALUE, INQUIRE_STORES, true, false, true},                   // NUMBER
    {16, LOGICAL_VALUE, INQUIRE_STORES, true, false, false},                  // OPENED
    {17, INTEGER_VALUE, {0, 0, 0, 0, 0, 0, 1, 1, 0}, false, false, false},    // REC
    {18, INTEGER_VALUE, INQUIRE_STORES_OPEN_READS, true, false, false},       // RECL
    {19, CHARACTER_VALUE, INQUIRE_STORES, true, false, false},                // SEQUENTIAL
    {20, CHARACTER_VALUE, {0, 1, 0, 0, 1, 0, 0, 0, 0}, false, false, false},  // STATUS
    {21, CHARACTER_VALUE, INQUIRE_STORES, true, false, false},                // UNFORMATTED
    {UNIT_CODE, NO_VALUE, {1, 1, 1, 1, 1, 1, 1, 1, 0}, false, false, false},  // UNIT
    {23, CHARACTER_VALUE, {0, 0, 0, 0, 1, 0, 0, 0, 0}, false, false, false},  // FILETYPE
    {24, INTEGER_VALUE, INQUIRE_STORES, true, false, true},                   // DESC, FUNIT
    {25, CHARACTER_VALUE, {0, 1, 0, 0, 0, 0, 0, 0, 0}, false, false, false},  // RENAME
    {DRIVER_CODE, SPECIAL_VALUE, {0, 0, 0, 0, 3, 0, 0, 0, 0}, false, false, true},      // DRIVER
    {NAMELIST_CODE, SPECIAL_VALUE, {0, 0, 0, 0, 0, 0, 3, 3, 0}, false, false, true},    // NML
    {42, CHARACTER_VALUE, INQUIRE_STORES, true, false, false},                // TRANSPARENT
    {43, CHARACTER_VALUE, INQUIRE_STORES_OPEN_READS, true, false, false},     // SHARE
}};

// There is no range check here: the keyword must lie between FIRST_SPECIFIER and LAST_SPECIFIER,
// which keyword_item tests before its first use.
const SpecifierRule& rule(std::int32_t keyword) {
  return SPECIFIERS[static_cast<std::size_t>(keyword - FIRST_SPECIFIER)];
}

// The first run-time routines by ROUTINE_INDEX, then those of the
// auxiliary statements in the order BACKSPACE ... REWIND.
constexpr std::array<std::string_view, 17> INITIATION_ROUTINES = {
    "",       "RSU1@@", "RSF1@@", "RDU1@@", "RDF1@@", "RNML@@", "WSU1@@", "WSF1@@", "WDU1@@",
    "WDF1@@", "WNML@@", "BACK@@", "CLOS@@", "ENDF@@", "INQR@@", "OPEN@@", "RWIN@@"};
// OPEN, for example, gets 11 + 325 - 321 = 15, the place of "OPEN@@" in the table above.
constexpr std::int32_t FIRST_AUXILIARY_ROUTINE = 11;

// The range takes in ENDFILE, code 323, which has no constant of its own here.
bool is_auxiliary(std::int32_t statement) { return statement >= BACKSPACE_CODE && statement <= REWIND_CODE; }
bool is_read(std::int32_t statement) { return statement == READ_CODE || statement == SHORT_READ_CODE; }
bool is_write(std::int32_t statement) { return statement == WRITE_CODE || statement == PRINT_CODE; }
bool is_short_form(std::int32_t statement) { return statement == PRINT_CODE || statement == SHORT_READ_CODE; }
// The bracketless READ has its own statement code but no column in the tables, so it borrows
// READ's, 327 - 321 = 6.
std::int32_t statement_column(std::int32_t statement) {
  return statement == SHORT_READ_CODE ? READ_CODE - BACKSPACE_CODE : statement - BACKSPACE_CODE;
}

// These are the usages under which a name stands for storage. Functions, program units, NAMELIST
// groups and the like fail the test and cannot be a value, an internal file or a buffer.
bool is_variable_usage(const SYMBOL_ENTRY& entry) {
  const std::uint32_t usage = SYMBOL_USAGE(entry);
  return usage == LOCAL_USAGE || usage == DUMMY_ARGUMENT_USAGE || usage == COMMON_USAGE;
}

// Sizes are ignored, so INTEGER*2 and INTEGER*4 count alike. A type outside the three families,
// such as a real one, gives NO_VALUE, which matches no specifier that general_value handles and so
// is refused there.
ValueKind type_family(std::uint32_t type) {
  if (IS_INTEGER_TYPE(type)) return INTEGER_VALUE;
  if (IS_LOGICAL_TYPE(type)) return LOGICAL_VALUE;
  if (type == CHTYPE) return CHARACTER_VALUE;
  return NO_VALUE;
}

// The token after the item at the cursor: from it to the next "," or ")"
// outside brackets and quotes, or the end.
std::int32_t item_end(std::int32_t position) {
  // In "A(1,2),B" the comma between 1 and 2 is met at depth 1 and passed over; the one behind the
  // bracket is met at depth 0 and returned. A ")" at depth 0 belongs to the control list itself
  // and ends the item. The cursor is not moved, so callers can look ahead with this.
  std::int32_t depth = 0;
  bool quoted = false;
  for (;; ++position) {
    const Word token = TOKEN_BUFFER[position];
    if (token == END_TOKEN && !quoted) return position;
    if (token == QUOTE_TOKEN) quoted = !quoted;
    if (quoted) continue;
    if (token == '(') ++depth;
    else if (token == ')' && depth-- == 0) return position;
    else if (token == ',' && depth == 0) return position;
  }
}

// The quote token that closes the text opened at `position`.
std::int32_t closing_quote(std::int32_t position) {
  // The search begins behind the opening quote, which would otherwise match itself. Without a
  // closing quote the result is the position of END_TOKEN.
  do ++position;
  while (TOKEN_BUFFER[position] != QUOTE_TOKEN && TOKEN_BUFFER[position] != END_TOKEN);
  return position;
}

// The control list being compiled and the initiation call it becomes.
class ControlList {
 public:
  // Use one object for one statement: seen_, items_ and the operand count start afresh here, while
  // the state that the later transfer calls need is kept in STMT.IO, through io_.
  ControlList();
  void compile();
  void compile_encode();

 private:
  // Operands of the initiation call.
  void add_operand(Word descriptor, Word value);
  void add_code_word(std::int32_t word);
  void add_label_operand(SYMBOL_ENTRY& label) { add_operand(DESCRIPTOR(NO_TYPE, LABEL_OPERAND), WORD_OF(&label)); }
  void add_specifier_value(std::int32_t code, const Word* value);
  bool add_array_count(std::int32_t code, SYMBOL_ENTRY& array);
  void add_namelist_group(SYMBOL_ENTRY& group);

  // Messages: reported at once; the list fails but goes on being checked.
  void fail(std::int32_t message) {
    REPORT_ERROR(message);
    // The first message is kept and later ones are just reported. make_call tests this field, so a
    // failed item can return and the rest of the list still be checked without a call being
    // generated.
    if (failure_ == 0) failure_ = message;
  }
  void fail_for(SYMBOL_ENTRY* entry, std::int32_t message) {
    // The symbol has to be set before the report, as REPORT_ERROR receives the message number
    // alone.
    DRIVER.CURRENT_SYMBOL = entry;
    fail(message);
  }
  // The root of the expression at the cursor, or nullptr after a failure.
  const Word* parse_value();

  bool item();
  bool keyword_item(std::int32_t keyword);
  bool general_value(std::int32_t keyword);
  bool unit_item();
  bool internal_file(const Word* value);
  bool format_item(bool positional);
  bool inline_format();
  bool format_value(const Word* value);
  bool namelist_name();
  bool label_item(std::int32_t code);
  bool driver_item();
  bool encode_items();
  bool encode_buffer();
  void add_ansi_mode();
  void end_of_list();
  void make_call();

  // Operand 1 is the routine and operand 2 the count word; both are filled in by make_call, when
  // the routine and the number of operands are known. The pairs start at operand 3.
  Word* call_;
  std::int32_t operands_ = 2;  // the routine and the count word
  std::int32_t count_pair_ = 0;  // ENCODE and DECODE: the first operand of n's pair
  std::int32_t failure_ = 0;
  // Keyword items are counted too, so in READ (UNIT=5, 10) the 10 is the second item and is taken
  // as the format.
  std::int32_t items_ = 0;
  // Indexed by the keyword code itself, not by the row in SPECIFIERS. A positional unit or format
  // sets its entry as well, so READ (5, 10, FMT=20) is refused as a repetition.
  std::array<bool, LAST_SPECIFIER + 1> seen_{};
  // Refers to STMT.IO, which COMPILE_IO_STATEMENT has cleared and given its CODE beforehand. What
  // is set through it, such as ROUTINE_INDEX, NAMELIST and CONTINUATION_LABEL, outlives this
  // object and is read once the list has been compiled.
  IoStatement& io_;
};

ControlList::ControlList() : io_(STMT.IO) {
  call_ = NEW_IO_TREE_RECORD(MAX_INITIATION_OPERANDS);
  VALUE_LINK(call_) = 0;
  USE_COUNT(call_) = 0;
  call_[0] = HEADER(NO_TYPE, CALL_RECORD);
}

void ControlList::add_operand(Word descriptor, Word value) {
  // The record was allocated for MAX_INITIATION_OPERANDS, so a further operand is dropped instead
  // of being written behind it. The failure makes sure that the shortened call is never generated.
  if (operands_ == MAX_INITIATION_OPERANDS) {
    fail(BAD_KEYWORD);
    return;
  }
  ++operands_;
  OPERATOR_WORD(call_, operands_) = 0;
  SET_OPERAND(OPERAND(call_, operands_), descriptor, value);
}

void ControlList::add_code_word(std::int32_t word) {
  // The cast brings the word into the signed range of INTEGER*2 without changing its bits: 0x821A
  // is entered as -32230.
  add_operand(DESCRIPTOR(I2TYPE, CONSTANT_OPERAND), ENTER_INTEGER_CONSTANT(I2TYPE, static_cast<std::int16_t>(word)));
}

void ControlList::add_specifier_value(std::int32_t code, const Word* value) {
  const std::uint32_t type = OPERAND_TYPE(value[0]);
  // The type goes through RT_TYPE_CODE, because the library numbers types in its own way. Whether
  // the value is a constant is read from its descriptor, so the same specifier can give two
  // different words.
  add_code_word(code + (RT_TYPE_CODE(type) << 8) + (IS_CONSTANT(value[0]) ? CONSTANT_VALUE_BIT : 0));
  add_operand(value[0], value[1]);
}

// The element count of a whole array: a constant, or the variable that
// holds the count of an adjustable array.
bool ControlList::add_array_count(std::int32_t code, SYMBOL_ENTRY& array) {
  Word count[2] = {};
  if (!IO_ARRAY_COUNT(array, count)) {
    fail_for(&array, ASSUMED_SIZE_HERE);
    return false;
  }
  add_code_word(CONSTANT_VALUE_BIT + static_cast<std::int32_t>(OPERAND_TYPE(count[0]) << 8) + code);
  add_operand(count[0], count[1]);
  return true;
}

void ControlList::add_namelist_group(SYMBOL_ENTRY& group) {
  add_code_word(NAMELIST_CODE);
  SYMBOL_ENTRY* descriptor = POINTER_OF<SYMBOL_ENTRY>(group.H4);
  // A group without a descriptor in H4 is passed by its own symbol.
  add_operand(DESCRIPTOR(NO_TYPE, NAME_OPERAND), WORD_OF(descriptor ? descriptor : &group));
  io_.NAMELIST = 1;
  // A WRITE leaves the members unchanged, so the marking below is for READ alone.
  if (!is_read(io_.CODE)) return;
  // The input may assign to any member, so each one is marked as set and, in the first
  // optimisation pass, noted as assigned in a loop; otherwise its old value could be taken as
  // still valid after the READ. The search goes on after a match, so a group held in several nodes
  // is marked completely.
  for (NAMELIST_GROUP* node = STMT.NAMELIST_LIST; node; node = node->NEXT)
    if (node->GROUP == &group)
      for (NAMELIST_MEMBER* member = node->FIRST_MEMBER; member; member = member->NEXT) {
        member->ENTRY->H3A |= H3A_SET;
        if (CODEGEN.OPTIMISATION_PASS == 1) NOTE_LOOP_ASSIGNMENT(*member->ENTRY);
      }
}

const Word* ControlList::parse_value() {
  DRIVER.PENDING_MESSAGE = 0;
  ZTREE_NO_INIT();
  // A positive number is a message still to be reported; a negative one marks a failure that needs
  // no further report. Both end the value. The field is cleared before returning, so that the next
  // item does not start with an old failure.
  if (DRIVER.PENDING_MESSAGE > 0) REPORT_ERROR(DRIVER.PENDING_MESSAGE);
  if (DRIVER.PENDING_MESSAGE != 0 || !EXPR.EXPRESSION_ROOT) {
    if (failure_ == 0) failure_ = std::abs(DRIVER.PENDING_MESSAGE);
    DRIVER.PENDING_MESSAGE = 0;
    return nullptr;
  }
  return EXPR.EXPRESSION_ROOT;
}

// ---- Items -------------------------------------------------------------------------------------

bool ControlList::item() {
  ++items_;
  // RECOGNISE_KEYWORD moves the cursor and may change STATEMENT_CODE, so both are saved. If no "="
  // follows the keyword, as with a variable named UNIT used as the unit, they are put back and the
  // item is read again as a positional one.
  const std::int32_t start = DRIVER.TOKEN_CURSOR;
  const std::int32_t statement_code = DRIVER.STATEMENT_CODE;
  std::int32_t keyword = RECOGNISE_KEYWORD();
  if (keyword == END_KEYWORD_CODE) keyword = END_SPECIFIER;
  if (keyword != 0 && CURRENT_TOKEN() == EQUALS) {
    ++DRIVER.TOKEN_CURSOR;
    // A message for an extension keyword under "ansi" does not end the item: its value is still
    // parsed and checked, though the call will not be made.
    if ((DRIVER.STATEMENT_FLAGS & EXTENSION_KEYWORD) && !OPTIONS.noansi) fail(ANSI_KEYWORD);
    DRIVER.STATEMENT_CODE = statement_code;
    return keyword_item(keyword);
  }
  DRIVER.TOKEN_CURSOR = start;
  DRIVER.STATEMENT_CODE = statement_code;
  // A positional item is accepted in two places, the unit first and, for READ, WRITE and PRINT,
  // the format second. The short forms fit this too, because rewrite_short_form has put "*," in
  // front of their format.
  if (items_ == 1) return unit_item();
  if (items_ == 2 && (is_read(io_.CODE) || is_write(io_.CODE))) return format_item(true);
  fail(BAD_KEYWORD);
  return false;
}

bool ControlList::keyword_item(std::int32_t keyword) {
  if (keyword < FIRST_SPECIFIER || keyword > LAST_SPECIFIER) {
    fail(BAD_KEYWORD);
    return false;
  }
  // PRINT and the bracketless READ have no control list in the source, just a format, so no
  // keyword can be right there.
  if (is_short_form(io_.CODE)) {
    fail(KEYWORD_NOT_ALLOWED);
    return false;
  }
  if (seen_[static_cast<std::size_t>(keyword)]) {
    fail(REPEATED_KEYWORD);
    return false;
  }
  const SpecifierRule& specifier = rule(keyword);
  if (specifier.allowed[static_cast<std::size_t>(statement_column(io_.CODE))] == 0) {
    fail(KEYWORD_NOT_ALLOWED);
    return false;
  }
  // Branches that do not mark the keyword in seen_ here leave it to the function they call.
  // ROUTINE_INDEX starts at the unformatted sequential routine; a format adds 1, REC= adds 2 and a
  // NAMELIST group makes it 4 in all. READ with a format and REC= thus ends 3 above its start, at
  // "RDF1@@".
  switch (keyword) {
    case REC_SPECIFIER:
      io_.ROUTINE_INDEX += 2;
      return general_value(keyword);
    case FMT_SPECIFIER: return format_item(false);
    case UNIT_SPECIFIER: return unit_item();
    case END_SPECIFIER:
    case ERR_SPECIFIER:
      seen_[static_cast<std::size_t>(keyword)] = true;
      return label_item(specifier.code);
    case DRIVER_SPECIFIER: return driver_item();
    case NML_SPECIFIER:
      seen_[NML_SPECIFIER] = true;
      if (!namelist_name()) return false;
      io_.ROUTINE_INDEX += 4;
      return true;
    default: return general_value(keyword);
  }
}

// END= and ERR=: a statement label.
bool ControlList::label_item(std::int32_t code) {
  if (!IS_DIGIT_TOKEN(CURRENT_TOKEN())) {
    fail(LABEL_EXPECTED);
    return false;
  }
  // Cleared first, so that a symbol left from an earlier item cannot pass for the label when
  // READ_LABEL_REFERENCE finds none.
  DRIVER.CURRENT_SYMBOL = nullptr;
  READ_LABEL_REFERENCE();
  SYMBOL_ENTRY* label = DRIVER.CURRENT_SYMBOL;
  if (!label || (label->KIND & KIND_MASK) != LABEL_KIND) {
    // The failure is noted without giving a message here, unlike the missing digit above.
    if (failure_ == 0) failure_ = LABEL_EXPECTED;
    return false;
  }
  add_code_word(code);
  add_label_operand(*label);
  return true;
}

// DRIVER=name: the routine that the library would call for the unit.
bool ControlList::driver_item() {
  seen_[DRIVER_SPECIFIER] = true;
  if (!IS_LETTER_TOKEN(CURRENT_TOKEN())) {
    fail(BAD_VALUE);
    return false;
  }
  LOOKUP_NAME();
  SYMBOL_ENTRY& routine = *DRIVER.CURRENT_SYMBOL;
  if (CURRENT_TOKEN() != ',' && CURRENT_TOKEN() != ')') {
    fail(BAD_VALUE);
    return false;
  }
  const std::uint32_t usage = SYMBOL_USAGE(routine);
  // A name not yet known as anything else is a plain local. Its usage and type bits are cleared
  // and it becomes an external function; an array or another kind of variable is refused instead
  // of being changed.
  if (usage == LOCAL_USAGE && !IS_ARRAY(routine)) {
    routine.H3 &= ~(USAGE_MASK | TYPE_MASK);
    SET_USAGE(routine, EXTERNAL_FUNCTION_USAGE);
  } else if (usage != EXTERNAL_USAGE && usage != EXTERNAL_FUNCTION_USAGE && usage != DUMMY_PROCEDURE_USAGE) {
    fail_for(&routine, BAD_VALUE);
    return false;
  }
  routine.H3A |= H3A_USED;
  add_code_word(DRIVER_CODE);
  add_operand(DESCRIPTOR(NO_TYPE, NAME_OPERAND), WORD_OF(&routine));
  return true;
}

// NML=group, or a group's name in the place of the format.
bool ControlList::namelist_name() {
  if (!IS_LETTER_TOKEN(CURRENT_TOKEN())) {
    fail(BAD_VALUE);
    return false;
  }
  LOOKUP_NAME();
  SYMBOL_ENTRY& group = *DRIVER.CURRENT_SYMBOL;
  // The usage is tested before the token behind the name, so the name of a variable gives
  // ALREADY_IN_USE whatever follows it.
  if (SYMBOL_USAGE(group) != NAMELIST_USAGE) {
    fail_for(&group, ALREADY_IN_USE);
    return false;
  }
  if (CURRENT_TOKEN() != ',' && CURRENT_TOKEN() != ')') {
    fail(BAD_VALUE);
    return false;
  }
  add_namelist_group(group);
  return true;
}

bool ControlList::general_value(std::int32_t keyword) {
  seen_[static_cast<std::size_t>(keyword)] = true;
  const SpecifierRule& specifier = rule(keyword);
  const bool inquire = io_.CODE == INQUIRE_CODE;
  // The parser is told that the value will be stored into: for IOSTAT= in each statement, for the
  // others in INQUIRE alone. ACCESS= in OPEN is thus parsed as an ordinary expression. The mode is
  // cleared before the test for failure, or the next item would inherit it.
  EXPR.INPUT_ITEM_MODE = specifier.returns_value && (specifier.returns_always || inquire);
  const Word* value = parse_value();
  EXPR.INPUT_ITEM_MODE = 0;
  if (!value) return false;
  const Word kind = OPERAND_KIND(value[0]);
  SYMBOL_ENTRY* name = kind == NAME_OPERAND ? SYMBOL_OF(value) : nullptr;
  if (name) {
    const std::uint32_t usage = SYMBOL_USAGE(*name);
    const bool untyped_unit = usage == PROGRAM_UNIT_USAGE && SYMBOL_TYPE(*name) == NO_TYPE;
    if (untyped_unit || !is_variable_usage(*name)) {
      fail(BAD_VALUE);
      return false;
    }
  }
  const std::uint32_t type = OPERAND_TYPE(value[0]);
  if (type_family(type) != specifier.kind) {
    fail(BAD_VALUE);
    return false;
  }
  const bool stored = specifier.allowed[static_cast<std::size_t>(statement_column(io_.CODE))] == STORED;
  // A stored value needs a place to go: a simple variable or an array element. A constant, an
  // expression, a substring or a whole array does not qualify.
  if (stored && !((name && !IS_ARRAY(*name)) || kind == ARRAY_OPERAND)) {
    fail(BAD_VALUE);
    return false;
  }
  // For an array element the tree record's first operand names the array, which gives the symbol
  // to test. Other expressions leave this null and skip the DO variable test.
  SYMBOL_ENTRY* variable = name ? name : kind == ARRAY_OPERAND ? SYMBOL_OF(OPERAND(RECORD_OF(value), 1)) : nullptr;
  // INQUIRE stores into RECL= while OPEN reads it, so an active DO variable is refused in the
  // first and accepted in the second. The table's flag has no way to tell the two apart, hence the
  // extra condition.
  if (variable && (specifier.not_do_variable || (keyword == RECL_SPECIFIER && inquire)) &&
      IS_ACTIVE_DO_VARIABLE(*variable)) {
    fail_for(variable, DO_VARIABLE_IN_USE);
    return false;
  }
  // Constants are checked now, as their value is known. A character constant must hold something
  // other than blanks, and one of length zero counts as blank because the loop does not run. REC=
  // and RECL= must be at least 1, so REC=0 is refused.
  if (IS_CONSTANT(value[0])) {
    const std::int32_t index = POOL_INDEX_OF(value);
    if (type == CHTYPE) {
      bool blank = true;
      for (std::int32_t k = 1; k <= CHARACTER_LENGTH_AT(index); ++k) blank = blank && CHARACTER_AT(index, k) == ' ';
      if (blank) {
        fail(BAD_VALUE);
        return false;
      }
    } else if ((keyword == REC_SPECIFIER || keyword == RECL_SPECIFIER) && CONSTANT_INTEGER(type, index) <= 0) {
      fail(BAD_VALUE);
      return false;
    }
  }
  add_specifier_value(specifier.code, value);
  return true;
}

// The unit: "*", an integer expression, or an internal file.
bool ControlList::unit_item() {
  seen_[UNIT_SPECIFIER] = true;
  // The asterisk must stand alone. It is then overwritten in the token buffer by a digit, so that
  // parse_value below reads an ordinary integer constant and the unit takes the same path as one
  // written out.
  const Word after = TOKEN_AFTER(1);
  if (CURRENT_TOKEN() == ASTERISK && (after == ')' || after == ',' || after == END_TOKEN)) {
    if (!is_read(io_.CODE) && !is_write(io_.CODE)) {
      fail(ASTERISK_UNIT);
      return false;
    }
    // READ * reads unit 1, WRITE * and PRINT write unit 2.
    TOKEN_BUFFER[DRIVER.TOKEN_CURSOR] = DIGIT_CLASS + (is_read(io_.CODE) ? '1' : '2');
  }
  const Word* value = parse_value();
  if (!value) return false;
  const std::uint32_t type = OPERAND_TYPE(value[0]);
  if (IS_INTEGER_TYPE(type)) {
    // A whole integer array has an integer type as well, so it must be refused here; an element of
    // it is accepted.
    if (OPERAND_KIND(value[0]) == NAME_OPERAND && IS_ARRAY(*SYMBOL_OF(value))) {
      fail(BAD_UNIT);
      return false;
    }
    if (IS_CONSTANT(value[0])) {
      const std::int32_t unit = CONSTANT_INTEGER(type, POOL_INDEX_OF(value));
      if (unit < 1 || unit > 100) {
        fail(UNIT_OUT_OF_RANGE);
        return false;
      }
      // This message does not end the item: the unit is still added and the OPEN goes on.
      if (unit == 1 && io_.CODE == OPEN_CODE) REPORT_ERROR(OPEN_OF_UNIT_1);
    }
    add_specifier_value(UNIT_CODE, value);
    return true;
  }
  if (type == CHTYPE) return internal_file(value);
  fail(BAD_UNIT);
  return false;
}

bool ControlList::internal_file(const Word* value) {
  const Word kind = OPERAND_KIND(value[0]);
  SYMBOL_ENTRY* name = kind == NAME_OPERAND ? SYMBOL_OF(value) : nullptr;
  // The internal file must be storage: an array element, a substring or a named variable. A
  // character constant or a concatenation is refused even for READ.
  if (!(kind == ARRAY_OPERAND || kind == SUBSTRING_OPERAND || (name && is_variable_usage(*name)))) {
    fail(BAD_UNIT);
    return false;
  }
  if (!is_read(io_.CODE) && !is_write(io_.CODE)) {
    fail(INTERNAL_IN_AUXILIARY);
    return false;
  }
  // A WRITE changes the character variable, so it is marked like the target of an assignment. For
  // an element or a substring the record's first operand gives the variable behind it.
  if (is_write(io_.CODE)) {
    SYMBOL_ENTRY* variable = name ? name : SYMBOL_OF(OPERAND(RECORD_OF(value), 1));
    variable->H3A |= H3A_SET;
    DRIVER.CURRENT_SYMBOL = variable;
    if (CODEGEN.OPTIMISATION_PASS == 1) NOTE_LOOP_ASSIGNMENT(*variable);
    if (OPTIONS.xref) RECORD_XREF_DEFINITION();
  }
  io_.INTERNAL_FILE = 1;
  add_specifier_value(INTERNAL_FILE_CODE, value);
  // A whole array is a file of several records, one to an element, so the library also needs their
  // number. The count pair has to follow the file's own pair directly.
  if (name && IS_ARRAY(*name)) return add_array_count(INTERNAL_RECORDS_CODE, *name);
  return true;
}

// The format: "*", a FORMAT label, a NAMELIST group in the place of the
// format, a character constant compiled here, a character expression or
// array, a non-character array, or an ASSIGNed integer variable.
bool ControlList::format_item(bool positional) {
  seen_[FMT_SPECIFIER] = true;
  // Counted before the form of the format is known, since list-directed input and output use the
  // formatted routines too.
  io_.ROUTINE_INDEX += 1;
  const Word token = CURRENT_TOKEN();
  // The end of the item tells a format that is one token or one text from an expression beginning
  // with it: a lone "*" ends one token on, and a single quoted text closes just before the end.
  const std::int32_t end = item_end(DRIVER.TOKEN_CURSOR);
  if (token == ASTERISK && end == DRIVER.TOKEN_CURSOR + 1) {
    ++DRIVER.TOKEN_CURSOR;
    io_.LIST_DIRECTED = 1;
    return true;
  }
  if (IS_DIGIT_TOKEN(token)) {
    // The flag has to surround the reading of the label, so that it is taken as the label of a
    // FORMAT and not of a statement to jump to. It is cleared even if the reading failed.
    DRIVER.FORMAT_LABEL_EXPECTED = 1;
    const bool read = label_item(FORMAT_LABEL_CODE);
    DRIVER.FORMAT_LABEL_EXPECTED = 0;
    return read;
  }
  // A text with something behind it, such as '(I' // F, closes too early for this test and goes to
  // the expression parser, which leaves it to the library to interpret.
  if (token == QUOTE_TOKEN && closing_quote(DRIVER.TOKEN_CURSOR) == end - 1) return inline_format();
  if (IS_LETTER_TOKEN(token)) {
    LOOKUP_NAME();
    SYMBOL_ENTRY& name = *DRIVER.CURRENT_SYMBOL;
    if (positional && SYMBOL_USAGE(name) == NAMELIST_USAGE && DRIVER.TOKEN_CURSOR == end) {
      add_namelist_group(name);
      // Together with the 1 added above this makes 4, the same step as for NML=.
      io_.ROUTINE_INDEX += 3;
      return true;
    }
    // LOOKUP_NAME has already moved past the name. The flag makes the expression parser begin with
    // that name instead of reading another one.
    EXPR.NAME_ALREADY_READ = 1;
  }
  const Word* value = parse_value();
  return value && format_value(value);
}

// A character constant as the whole format: compiled here as a FORMAT
// statement would be, behind a jump, and passed by its label.
bool ControlList::inline_format() {
  const std::int32_t cursor = DRIVER.TOKEN_CURSOR;
  const std::int32_t count = DRIVER.TOKEN_COUNT;
  const std::int32_t end = item_end(cursor);
  DRIVER.FORMAT_LABEL_EXPECTED = 1;
  NEW_FORWARD_LABEL();
  DRIVER.FORMAT_LABEL_EXPECTED = 0;
  SYMBOL_ENTRY* label = DRIVER.CURRENT_SYMBOL;
  PLACE_LABEL();
  add_code_word(FORMAT_LABEL_CODE);
  add_label_operand(*label);
  DRIVER.TOKEN_CURSOR = cursor + 1;
  // COMPILE_FORMAT must see the text without its quotes. With the opening quote at token 10 and
  // the closing one at 19, `end` is 20, the cursor is set to 11 and the last token to 18. Cursor
  // and count are set again afterwards so that the list goes on behind the constant.
  DRIVER.TOKEN_COUNT = end - 2;
  DRIVER.PENDING_MESSAGE = 0;
  COMPILE_FORMAT();
  const std::int32_t pending = DRIVER.PENDING_MESSAGE;
  DRIVER.PENDING_MESSAGE = 0;
  DRIVER.TOKEN_CURSOR = end;
  DRIVER.TOKEN_COUNT = count;
  if (pending != 0 && failure_ == 0) failure_ = std::abs(pending);
  // A message from COMPILE_FORMAT is not reported again; it is just kept as the failure of the
  // list. The cursor already stands at the end of the item, so skipping to the next item does not
  // move it.
  return pending == 0;
}

bool ControlList::format_value(const Word* value) {
  const std::uint32_t type = OPERAND_TYPE(value[0]);
  SYMBOL_ENTRY* name = OPERAND_KIND(value[0]) == NAME_OPERAND ? SYMBOL_OF(value) : nullptr;
  const bool whole_array = name && IS_ARRAY(*name);
  // Whole arrays are tested before ASSIGNed variables, so an integer array is taken as holding the
  // format's text and not as a format's address.
  if (type == CHTYPE || whole_array) {
    std::int32_t code = FORMAT_TEXT_CODE;
    if (type == CHTYPE) {
      DECLARE_NAME_STRING("RTF@", EXTERNAL_USAGE);
      DECLARE_NAME_STRING("BED@I", EXTERNAL_USAGE);
    } else {
      STMT.ARRAY_FORMAT_USED = 1;
      code = FORMAT_ARRAY_CODE;
    }
    add_specifier_value(code, value);
    // An array also passes its element count and fails here if that is not known, as for an
    // assumed-size array. A single character value needs one pair.
    return !whole_array || add_array_count(FORMAT_ELEMENTS_CODE, *name);
  }
  if (name && IS_INTEGER_TYPE(type) && is_variable_usage(*name)) {
    DRIVER.CURRENT_SYMBOL = name;
    TRACK_ASSIGN_VARIABLE(0);
    // A variable that is not local gets a message, but the format is still passed.
    if (SYMBOL_USAGE(*name) != LOCAL_USAGE) {
      DRIVER.CURRENT_SYMBOL = name;
      REPORT_ERROR(NOT_LOCAL);
    }
    add_code_word(static_cast<std::int32_t>(type << 8) + ASSIGNED_FORMAT_CODE);
    // A variable wider than INTEGER*2 is passed as it stands.
    if (type != I2TYPE) {
      add_operand(value[0], value[1]);
      return true;
    }
    // The variable holds the format's offset in the routine; the record
    // makes its address of it.
    Word* address = MAKE_TREE_RECORD(I4TYPE, ASSIGNED_ADDRESS_RECORD, 1);
    SET_OPERAND(OPERAND(address, 1), value[0], value[1]);
    add_operand(DESCRIPTOR(I4TYPE, DOWN_OPERAND), WORD_OF(address));
    return true;
  }
  fail(BAD_FORMAT);
  return false;
}

// ENCODE (n, f, buffer) and DECODE (n, f, buffer [, ERR=s]).
bool ControlList::encode_buffer() {
  const bool encode = io_.CODE == ENCODE_CODE;
  if (!IS_LETTER_TOKEN(CURRENT_TOKEN())) {
    fail(ENCODE_BUFFER_NAME);
    return false;
  }
  LOOKUP_NAME();
  SYMBOL_ENTRY& buffer = *DRIVER.CURRENT_SYMBOL;
  // The name must be the whole item: an array element or a substring as the buffer leaves "("
  // behind the name and is refused.
  if (!is_variable_usage(buffer) || (CURRENT_TOKEN() != ')' && CURRENT_TOKEN() != ',')) {
    fail_for(&buffer, ENCODE_BUFFER_NAME);
    return false;
  }
  // A buffer that is not an array gets the message as a warning, and compilation goes on with it.
  if (!IS_ARRAY(buffer)) {
    DRIVER.MESSAGE_AS_WARNING = 1;
    DRIVER.CURRENT_SYMBOL = &buffer;
    REPORT_ERROR(ENCODE_BUFFER_NAME);
  }
  if (encode && IS_ACTIVE_DO_VARIABLE(buffer)) {
    fail_for(&buffer, DO_VARIABLE_IN_USE);
    return false;
  }
  // DECODE reads the buffer, so there it is just marked as used. ENCODE stores into it and must
  // note this as an assignment would, for the cross references and for the optimiser.
  buffer.H3A |= H3A_USED;
  if (encode) {
    buffer.H3A |= H3A_SET;
    DRIVER.CURRENT_SYMBOL = &buffer;
    if (OPTIONS.xref) RECORD_XREF_DEFINITION();
    if (CODEGEN.OPTIMISATION_PASS == 1) NOTE_LOOP_ASSIGNMENT(buffer);
  }
  const std::uint32_t type = SYMBOL_TYPE(buffer);
  // The name was read by LOOKUP_NAME and not by the expression parser, so its operand is put
  // together here.
  const Word value[2] = {DESCRIPTOR(type, NAME_OPERAND), WORD_OF(&buffer)};
  add_specifier_value(type == CHTYPE ? INTERNAL_FILE_CODE : ENCODE_BUFFER_CODE, value);
  // A constant count must fit a buffer of known size: the library cannot
  // see the size of a buffer that is not CHARACTER.
  const Word* count = OPERAND(call_, count_pair_ + 1);
  const bool size_known = SYMBOL_LENGTH_WORD(buffer) != ASSUMED_LENGTH_CHLEN && ELEMENT_COUNT(buffer) > 0;
  if (IS_CONSTANT(count[0]) && size_known &&
      CONSTANT_INTEGER(OPERAND_TYPE(count[0]), POOL_INDEX_OF(count)) > SYMBOL_CHAR_LENGTH(buffer)) {
    fail(BAD_VALUE);
    return false;
  }
  // The buffer's pair goes first.
  for (std::int32_t i = 0; i < 2; ++i) {
    Word* first = TRIPLE(call_, count_pair_ + i);
    Word* last = TRIPLE(call_, operands_ - 1 + i);
    for (std::int32_t w = 0; w < 3; ++w) std::swap(first[w], last[w]);
  }
  return true;
}

// ---- The whole list ------------------------------------------------------------------------------

// Under "ansi" the library is told so by the first pair. Its value is an
// INTEGER*4 1, as the code word's type says.
void ControlList::add_ansi_mode() {
  add_code_word(ANSI_MODE_WORD);
  add_operand(DESCRIPTOR(I4TYPE, CONSTANT_OPERAND), ENTER_INTEGER_CONSTANT(I4TYPE, 1));
}

void ControlList::compile() {
  // The auxiliary statements start from the read routine as well, but make_call finds theirs from
  // the statement code.
  io_.ROUTINE_INDEX = is_write(io_.CODE) ? FIRST_WRITE_ROUTINE : FIRST_READ_ROUTINE;
  if (!OPTIONS.noansi) add_ansi_mode();
  for (;;) {
    // After a failure the cursor may stand anywhere in the item, so it is moved to the "," or ")"
    // that ends it. An item that succeeds must leave it there by itself, or COMMA_MISSING follows.
    if (!item()) {
      // Later items are still checked.
      DRIVER.TOKEN_CURSOR = item_end(DRIVER.TOKEN_CURSOR);
    }
    const Word token = CURRENT_TOKEN();
    if (token == ',') {
      ++DRIVER.TOKEN_CURSOR;
      continue;
    }
    // The ")" is left for compile_statement to accept. END_TOKEN ends a list without brackets, as
    // in REWIND 5.
    if (token == ')' || token == END_TOKEN) break;
    fail(COMMA_MISSING);
    DRIVER.TOKEN_CURSOR = item_end(DRIVER.TOKEN_CURSOR);
    if (CURRENT_TOKEN() != ',') break;
    ++DRIVER.TOKEN_CURSOR;
  }
  end_of_list();
}

void ControlList::compile_encode() {
  // The result is not needed: a failure is recorded in failure_, and make_call then refuses to
  // generate the call.
  encode_items();
  make_call();
}

// n, the format and the buffer, and for DECODE an ERR=; false after a
// failure, which ends the list at once.
bool ControlList::encode_items() {
  const bool encode = io_.CODE == ENCODE_CODE;
  io_.ROUTINE_INDEX = encode ? FIRST_WRITE_ROUTINE + 1 : FIRST_READ_ROUTINE + 1;
  STMT.ENCODE_USED = 1;
  if (!OPTIONS.noansi) add_ansi_mode();
  // Must be set after the "ansi" pair, which moves n's pair from operand 3 to operand 5.
  count_pair_ = operands_ + 1;
  const Word* count = parse_value();
  if (!count) return false;
  if (!IS_INTEGER_TYPE(OPERAND_TYPE(count[0]))) {
    fail(ENCODE_COUNT_TYPE);
    return false;
  }
  add_specifier_value(ENCODE_COUNT_CODE, count);
  if (!ACCEPT_TOKEN(COMMA)) {
    fail(COMMA_MISSING);
    return false;
  }
  // The index already stands for the formatted routine, while format_item adds to it again. It is
  // put back so that the transfer calls use the right one.
  const std::int32_t index = io_.ROUTINE_INDEX;
  if (!format_item(false)) return false;
  io_.ROUTINE_INDEX = index;
  // "*" is refused for ENCODE and accepted for DECODE, whose call then has no format pair.
  if (encode && io_.LIST_DIRECTED) {
    fail(LIST_DIRECTED_ENCODE);
    return false;
  }
  if (!ACCEPT_TOKEN(COMMA)) {
    fail(COMMA_MISSING);
    return false;
  }
  if (!encode_buffer()) return false;
  if (!ACCEPT_TOKEN(COMMA)) return true;
  const std::int32_t statement_code = DRIVER.STATEMENT_CODE;
  const std::int32_t keyword = RECOGNISE_KEYWORD();
  // Put back before any return, as RECOGNISE_KEYWORD may have changed it.
  DRIVER.STATEMENT_CODE = statement_code;
  if (encode && keyword != 0) {
    fail(KEYWORD_NOT_ALLOWED);
    return false;
  }
  if (keyword != ERR_SPECIFIER || !ACCEPT_TOKEN(EQUALS)) {
    fail(BAD_KEYWORD);
    return false;
  }
  if (!label_item(ERR_LABEL_CODE)) return false;
  if (CURRENT_TOKEN() != ')') {
    fail(BAD_KEYWORD);
    return false;
  }
  return true;
}

// The checks of the whole list, then the call.
void ControlList::end_of_list() {
  const auto seen = [this](std::int32_t keyword) { return seen_[static_cast<std::size_t>(keyword)]; };
  if (io_.CODE == INQUIRE_CODE) {
    // The two are equal when both or neither were given, so INQUIRE needs exactly one of them.
    // Every other statement needs a unit.
    if (seen(UNIT_SPECIFIER) == seen(FILE_SPECIFIER)) fail(FILE_OR_UNIT);
  } else if (!seen(UNIT_SPECIFIER)) {
    fail(BAD_UNIT);
  }
  if (seen(REC_SPECIFIER) && seen(END_SPECIFIER)) fail(END_WITH_REC);
  if (seen(DRIVER_SPECIFIER) && seen(FILE_SPECIFIER)) fail(DRIVER_WITH_FILE);
  if (seen(NML_SPECIFIER) && (seen(REC_SPECIFIER) || seen(FMT_SPECIFIER))) fail(NML_WITH_FMT_OR_REC);
  if (io_.INTERNAL_FILE) {
    if (io_.LIST_DIRECTED) REPORT_ERROR(LIST_DIRECTED_INTERNAL);
    // An internal file is transferred under a format and in sequence, so REC= or a missing format
    // is a failure. A list-directed one gets just the message above.
    if (seen(REC_SPECIFIER) || !seen(FMT_SPECIFIER)) fail(INTERNAL_ACCESS);
  }
  // With IOSTAT= alone the program expects to go on behind the statement after an error. The label
  // is created here and passed in the call, and COMPILE_IO_STATEMENT places it once the transfer
  // and completion calls have been generated.
  if (seen(IOSTAT_SPECIFIER) && !seen(ERR_SPECIFIER)) {
    NEW_LABEL_FRESH();
    io_.CONTINUATION_LABEL = DRIVER.CURRENT_SYMBOL;
  }
  make_call();
}

void ControlList::make_call() {
  if (failure_ != 0) {
    // Negative, because the message has been given already. compile_statement sees a value other
    // than zero and leaves out the input/output list.
    DRIVER.PENDING_MESSAGE = -failure_;
    return;
  }
  if (io_.CONTINUATION_LABEL) {
    add_code_word(CONTINUATION_CODE);
    add_label_operand(*io_.CONTINUATION_LABEL);
  }
  RESET_REGISTER_MODEL();
  // Copied before the index is lowered below. A READ with a format and REC= is started by its
  // direct routine, 3 above the first read routine, while its transfers then use the sequential
  // formatted one, 1 above it.
  std::int32_t routine = io_.ROUTINE_INDEX;
  if (io_.CODE == DECODE_CODE) routine = FIRST_READ_ROUTINE + 1;
  else if (io_.CODE == ENCODE_CODE) routine = FIRST_WRITE_ROUTINE + 1;
  else if (is_auxiliary(io_.CODE)) routine = FIRST_AUXILIARY_ROUTINE + io_.CODE - BACKSPACE_CODE;
  // Direct formatted transfers use the sequential formatted ones.
  if (io_.ROUTINE_INDEX == FIRST_READ_ROUTINE + 3 || io_.ROUTINE_INDEX == FIRST_WRITE_ROUTINE + 3)
    io_.ROUTINE_INDEX -= 2;
  SYMBOL_ENTRY* entry = RUNTIME_ROUTINE(INITIATION_ROUTINES[static_cast<std::size_t>(routine)]);
  SET_OPERAND(OPERAND(call_, 1), DESCRIPTOR(NO_TYPE, NAME_OPERAND), WORD_OF(entry));
  OPERATOR_WORD(call_, 1) = 0;
  OPERATOR_WORD(call_, 2) = 0;
  SET_OPERAND(OPERAND(call_, 2), DESCRIPTOR(I2TYPE, CONSTANT_OPERAND),
              ENTER_INTEGER_CONSTANT(I2TYPE, operands_ - 2));
  SET_OPERAND_COUNT(call_, operands_);
  GENERATE_IO_CALL(call_);
}

}  // namespace

namespace {
void compile_list(void (ControlList::*form)()) {
  // The mode covers the whole list and is cleared afterwards, so that the expressions of the
  // input/output list are parsed without it. The tree is initialised once, before the constructor
  // takes the call record; the values are then parsed by ZTREE_NO_INIT, since the call refers to
  // the trees of earlier ones.
  EXPR.IO_SPECIFIER_MODE = 1;
  INIT_ZTREE();
  ControlList list;
  (list.*form)();
  EXPR.IO_SPECIFIER_MODE = 0;
  DRIVER.FORMAT_LABEL_EXPECTED = 0;
}
}  // namespace

void COMPILE_CONTROL_LIST() { compile_list(&ControlList::compile); }
void COMPILE_ENCODE_CONTROL() { compile_list(&ControlList::compile_encode); }

void GENERATE_IO_CALL(Word* call) {
  // The root is kept in STMT and not in a local array, because EXPRESSION_ROOT still points at it
  // after the return.
  STMT.IO_ROOT[0] = DESCRIPTOR(RECORD_TYPE(call), FUNCTION_OPERAND);
  STMT.IO_ROOT[1] = WORD_OF(call);
  EXPR.EXPRESSION_ROOT = STMT.IO_ROOT.data();
  CHECK_STACK_ROOM();
  // The request holds for this one tree. It is cleared at once, or the next expression would be
  // generated as an input/output call.
  CODEGEN.CODEGEN_REQUEST.IO_CALL = 1;
  GENERATE_TREE_CODE();
  CODEGEN.CODEGEN_REQUEST.IO_CALL = 0;
}

bool IO_ARRAY_COUNT(SYMBOL_ENTRY& array, Word* count) {
  // The size of an assumed-size array is not known here at all, so there is no count to give and
  // the caller reports it.
  if (array.H3A & H3A_ASSUMED_SIZE) return false;
  const std::int32_t elements = ELEMENT_COUNT(array);
  if (elements > 0) {
    SET_OPERAND(count, DESCRIPTOR(I4TYPE, CONSTANT_OPERAND), ENTER_INTEGER_CONSTANT(I4TYPE, elements));
    return true;
  }
  // An adjustable array has no constant count. H4 is then the position of its descriptor in the
  // constant pool, and the variable holding the count is found before it, 5 words and one for each
  // dimension back: position 100 with 2 dimensions gives 93. If the slot is empty there is no
  // count.
  const auto d = static_cast<std::int32_t>(array.H4);
  SYMBOL_ENTRY* variable = POINTER_OF<SYMBOL_ENTRY>(CONSTANT_POOL[d - 5 - DESCRIPTOR_DIMENSIONS(d)]);
  if (!variable) return false;
  SET_OPERAND(count, DESCRIPTOR(SYMBOL_TYPE(*variable), NAME_OPERAND), WORD_OF(variable));
  return true;
}

// ---- The statement ------------------------------------------------------------------------------

namespace {

// Whether "(" must (1), may (2) or must not (0) follow the keyword, by
// statement from BACKSPACE to PRINT.
constexpr std::array<std::uint8_t, 9> BRACKET_RULES = {2, 1, 2, 1, 1, 2, 2, 1, 0};

// PRINT f, list and READ f, list: the last two letters of the keyword
// become "*," and the first "," (or the end) behind the format becomes
// ")", so that the statement reads "*, f) list". False after a message.
bool rewrite_short_form() {
  // PRINT and READ with nothing before the first comma have no format, and the rewriting would
  // produce an empty item.
  if (CURRENT_TOKEN() == COMMA) {
    REPORT_ERROR(MISSING_FORMAT);
    return false;
  }
  const std::int32_t end = item_end(DRIVER.TOKEN_CURSOR);
  if (TOKEN_BUFFER[end] == END_TOKEN) {
    // Without a list the ")" takes the place of END_TOKEN, which has to move one token on, so
    // there must be room for it in the buffer.
    if (end + 1 >= TOKEN_BUFFER_SIZE) {
      REPORT_ERROR(END_EXPECTED);
      return false;
    }
    TOKEN_BUFFER[end + 1] = END_TOKEN;
    DRIVER.TOKEN_COUNT = end;
  }
  TOKEN_BUFFER[end] = RIGHT_BRACKET;
  // The two tokens before the cursor are letters of the keyword, already read and no longer
  // needed. "PRINT 10, A" becomes "PRI*,10) A", with the cursor on the asterisk, and goes through
  // the same code as WRITE (*, 10) A.
  DRIVER.TOKEN_CURSOR -= 2;
  TOKEN_BUFFER[DRIVER.TOKEN_CURSOR] = ASTERISK;
  TOKEN_BUFFER[DRIVER.TOKEN_CURSOR + 1] = COMMA;
  return true;
}

void compile_statement(IoStatement& io, bool& bracket) {
  if (AT_STATEMENT_END()) {
    REPORT_ERROR(INCOMPLETE);
    return;
  }
  bracket = ACCEPT_TOKEN(LEFT_BRACKET);
  const bool encode = io.CODE == ENCODE_CODE || io.CODE == DECODE_CODE;
  if (encode) {
    if (!bracket) {
      REPORT_ERROR(BRACKET_REQUIRED);
      return;
    }
    COMPILE_ENCODE_CONTROL();
  } else {
    const std::uint8_t rule = BRACKET_RULES[static_cast<std::size_t>(io.CODE - BACKSPACE_CODE)];
    if (rule == 1 && !bracket) {
      REPORT_ERROR(BRACKET_REQUIRED);
      return;
    }
    if (rule == 0 && bracket) {
      REPORT_ERROR(BRACKET_NOT_ALLOWED);
      return;
    }
    if (io.CODE == PRINT_CODE || (io.CODE == READ_CODE && !bracket)) {
      // The changed code still counts as a READ, but marks the short form, so that keyword_item
      // refuses keywords.
      if (io.CODE == READ_CODE) io.CODE = SHORT_READ_CODE;
      if (!rewrite_short_form()) return;
      // The rewritten statement has a ")" behind its format, which must be accepted below as if
      // the source had brackets.
      bracket = true;
    }
    COMPILE_CONTROL_LIST();
  }
  // The control list has failed and has given its message, so a further one about the rest of the
  // statement would be of no use.
  if (DRIVER.PENDING_MESSAGE != 0) return;
  if (bracket ? !ACCEPT_TOKEN(RIGHT_BRACKET) : !AT_STATEMENT_END()) {
    REPORT_ERROR(END_EXPECTED);
    return;
  }
  if (is_auxiliary(io.CODE)) {
    if (!AT_STATEMENT_END()) REPORT_ERROR(END_EXPECTED);
    return;
  }
  // The group already says what is transferred, so a list behind it is an error and there are no
  // transfer calls to compile.
  if (io.NAMELIST) {
    if (!AT_STATEMENT_END()) REPORT_ERROR(LIST_AFTER_NAMELIST);
    return;
  }
  COMPILE_IO_LIST();
}

}  // namespace

void COMPILE_IO_STATEMENT() {
  // Recognising specifier keywords and compiling formats and labels changes these fields. They are
  // restored at the end, so that the caller finds the statement as it was before.
  const std::int32_t saved_stkpt = DRIVER.STKPT;
  const std::int32_t saved_code = DRIVER.STATEMENT_CODE;
  const std::int32_t saved_flags = DRIVER.STATEMENT_FLAGS;
  SYMBOL_ENTRY* saved_label = DRIVER.CURRENT_STATEMENT_LABEL;
  IoStatement& io = STMT.IO;
  // The record is shared by the control list and the input/output list, so it must be cleared for
  // each statement; a NAMELIST or CONTINUATION_LABEL left from the last one would be acted on
  // again.
  io = IoStatement{};
  io.CODE = saved_code;
  RESET_REGISTER_MODEL();
  bool bracket = false;
  compile_statement(io, bracket);
  // Done even if the statement failed, as the label exists as soon as end_of_list has created it.
  // It must come after everything compile_statement generates, so that an error skips the
  // remaining transfers and the completion call.
  if (io.CONTINUATION_LABEL) {
    DRIVER.CURRENT_SYMBOL = io.CONTINUATION_LABEL;
    PLACE_LABEL();
  }
  DRIVER.STKPT = saved_stkpt;
  DRIVER.STATEMENT_CODE = saved_code;
  DRIVER.STATEMENT_FLAGS = saved_flags;
  DRIVER.CURRENT_STATEMENT_LABEL = saved_label;
}

}  // namespace korvo
