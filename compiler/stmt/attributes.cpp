// PARAMETER, IMPLICIT, SAVE and PURE statements, and the COMMON block
// references of COMMON and SAVE with their DLL attributes.
#include <algorithm>
#include <string>
#include <vector>

#include "compiler/driver/cross_references.h"
#include "compiler/driver/keywords.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/debug_symbols.h"
#include "compiler/emit/external_symbols.h"
#include "compiler/emit/peephole_queue.h"
#include "compiler/expr/expression.h"
#include "compiler/stmt/declarations.h"
#include "compiler/stmt/statement_compilers.h"
#include "compiler/stmt/statement_tokens.h"
#include "compiler/stmt/symbol_flags.h"

namespace korvo {
namespace {

// Message numbers for the reporting calls below. Where a text is quoted, its % markers are filled
// from state set before or with the report: report_letter sets the name text for %3, and
// REPORT_WITH_NUMBER passes the number for %7. A new message with markers needs the same
// preparation.
constexpr std::int32_t SAVE_AFTER_BLANK_SAVE = 11;
constexpr std::int32_t INVALID_LIST = 22;
constexpr std::int32_t LETTER_REDEFINED = 23;   // "Letter %3 has been redefined"
constexpr std::int32_t END_EXPECTED = 25;
constexpr std::int32_t MISSING_BRACKET = 26;
constexpr std::int32_t MUST_BE_INTEGER = 29;
constexpr std::int32_t INVALID_CHARACTER = 32;
constexpr std::int32_t NAME_EXPECTED = 33;
constexpr std::int32_t UNEXPECTED_IN_LIST = 39;
constexpr std::int32_t ALREADY_SAVED = 41;
constexpr std::int32_t BLANK_COMMON_SAVED = 42;
constexpr std::int32_t NOT_SAVEABLE = 43;
constexpr std::int32_t SLASH_EXPECTED = 44;
constexpr std::int32_t INCOMPLETE = 47;
constexpr std::int32_t ALREADY_IN_USE = 60;
constexpr std::int32_t NOT_LOCAL = 86;           // "%1must be the name of a local variable or array"
constexpr std::int32_t ALREADY_PURE = 139;
constexpr std::int32_t INVALID_PARAMETER = 144;
constexpr std::int32_t INVALID_BLOCK_NAME = 169;
constexpr std::int32_t PARAMETER_TRUNCATED = 258;  // "*W%1has been truncated to %7 characters"
constexpr std::int32_t BLOCK_ALREADY_SAVED = 267;  // "%6has already been SAVEd"
constexpr std::int32_t BRACKETLESS_PARAMETER = 278;
constexpr std::int32_t PARAMETER_LETTER = 296;
constexpr std::int32_t COMMA_EXPECTED = 254;       // "%1must be followed by a comma"
constexpr std::int32_t DLL_ATTRIBUTE_MISMATCH = 315;

// Keyword numbers compared with the result of RECOGNISE_KEYWORD, so they must agree with the
// keyword table.
constexpr std::int32_t IMPLICIT_NONE_KEYWORD = 8;
constexpr std::int32_t DLLEXPORT_KEYWORD = 286;
constexpr std::int32_t DLLIMPORT_KEYWORD = 287;
// Covers more than the 26 letter bits in use, so after IMPLICIT NONE every letter counts as
// already set and a later IMPLICIT range is refused with LETTER_REDEFINED.
constexpr std::uint32_t ALL_LETTERS = 0xFFFFFFFFu;
// The shift binds tighter than the bitwise or, so this is the usage combined with INTEGER*2 in the
// type field.
constexpr std::uint32_t SPECIAL_PARAMETER_H3 = PARAMETER_USAGE | I2TYPE << TYPE_SHIFT;

// A takes bit 1 and Z bit 26; bit 0 stays unused. The argument must be an upper-case letter, which
// callers check first, since another character could give an invalid shift count.
std::uint32_t letter_bit(char letter) { return 1u << (letter - 'A' + 1); }

// ---- IMPLICIT --------------------------------------------------------------------

void reset_implicit_table() {
  // Both letter sets accumulate over a unit's statements, so they have to be emptied before the
  // next unit or its IMPLICIT statements would be refused for letters used earlier.
  STMT.IMPLICIT_LETTERS_SET = 0;
  STMT.PARAMETER_LETTERS = 0;
  // I to N take the default integer, INTEGER*4 or (under "ints") INTEGER*2.
  const std::int32_t real = OPTIONS.dreal ? R8TYPE : R4TYPE;
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    DRIVER.IMPLICIT_TYPE_TABLE[static_cast<std::size_t>(letter - 'A')] =
        letter >= 'I' && letter <= 'N' ? static_cast<std::int32_t>(DEFAULT_INTEGER_TYPE) : real;
}

// Takes a letter only when no letter or digit follows, so "A" in "(A-H)" passes but "AB" and "A1"
// fail with the cursor unmoved. A letter token outside A to Z also fails, but only after the
// cursor has moved past it.
bool single_letter_at_cursor(char& letter) {
  const Word token = CURRENT_TOKEN();
  if (!IS_LETTER_TOKEN(token) || IS_LETTER_TOKEN(TOKEN_AFTER(1)) || IS_DIGIT_TOKEN(TOKEN_AFTER(1))) return false;
  letter = TOKEN_CHARACTER(token);
  ++DRIVER.TOKEN_CURSOR;
  return letter >= 'A' && letter <= 'Z';
}

void report_letter(std::int32_t number, char letter) {
  SET_MESSAGE_NAME_TEXT(std::string(1, letter));
  REPORT_ERROR(number);
}

// The letter ranges "(X, Y-Z ...)" of one type; false after a message.
bool read_letter_ranges(std::int32_t rule) {
  if (!ACCEPT_TOKEN(LEFT_BRACKET)) {
    REPORT_ERROR(INVALID_LIST);
    return false;
  }
  // Each letter is checked and set in turn, so nothing is rolled back on an error. In "(A-C, B)"
  // the letters A, B and C get the type, then the second B is reported and the table keeps the
  // three new entries.
  for (;;) {
    char first = 0, last = 0;
    if (!single_letter_at_cursor(first)) {
      REPORT_ERROR(INVALID_LIST);
      return false;
    }
    // A lone letter is a range of one. The second letter is read only after a minus, and
    // overwrites this default.
    last = first;
    if (ACCEPT_TOKEN(MINUS) && !single_letter_at_cursor(last)) {
      REPORT_ERROR(INVALID_LIST);
      return false;
    }
    for (char letter = first; letter <= last; ++letter) {
      if (STMT.IMPLICIT_LETTERS_SET & letter_bit(letter)) {
        report_letter(LETTER_REDEFINED, letter);
        return false;
      }
      // A PARAMETER statement has already given a constant starting with this letter its type, so
      // changing the letter's type now would contradict the value stored.
      if (STMT.PARAMETER_LETTERS & letter_bit(letter)) {
        report_letter(PARAMETER_LETTER, letter);
        return false;
      }
      STMT.IMPLICIT_LETTERS_SET |= letter_bit(letter);
      DRIVER.IMPLICIT_TYPE_TABLE[static_cast<std::size_t>(letter - 'A')] = rule;
    }
    if (ACCEPT_TOKEN(RIGHT_BRACKET)) return true;
    if (!ACCEPT_TOKEN(COMMA)) {
      REPORT_ERROR(INVALID_LIST);
      return false;
    }
  }
}

// A dummy argument or a function's own name is met in the header, before
// the IMPLICIT statements that follow it; unless a type statement types it,
// it takes the type that its first letter has now.
void retype_header_names(std::uint32_t letters) {
  for (SYMBOL_ENTRY* entry = DRIVER.ALL_SYMBOLS; entry; entry = entry->LINK) {
    // An explicit type statement wins over IMPLICIT wherever it stands, so such entries are left
    // alone, as are hidden variables.
    if (ENTRY_KIND(*entry) != NAME_KIND || IS_HIDDEN(*entry) || (entry->H3 & H3_EXPLICIT_TYPE)) continue;
    const std::uint32_t usage = SYMBOL_USAGE(*entry);
    const bool function_name = entry == STMT.UNIT_NAME_ENTRY && STMT.UNIT_KIND == FUNCTION_UNIT_KIND;
    // Other names keep the type they have; only the function's own name and dummies can have been
    // entered by the header before this statement.
    if (!function_name && usage != DUMMY_ARGUMENT_USAGE && usage != DUMMY_PROCEDURE_USAGE) continue;
    const char first = SYMBOL_NAME_TEXT(*entry)[0];
    if (first < 'A' || first > 'Z' || !(letters & letter_bit(first))) continue;
    std::int32_t type = DRIVER.IMPLICIT_TYPE_TABLE[static_cast<std::size_t>(first - 'A')];
    // The table holds a placeholder for the default integer; a symbol needs a real type, so it is
    // resolved here by the current default size.
    if (type == DEFAULT_INTEGER_TYPE) type = DRIVER.DEFAULT_INTEGER_SIZE == 2 ? I2TYPE : I4TYPE;
    // A negative table value is a CHARACTER type with its length: -8 gives CHTYPE and a CHLEN of
    // 8. Other types take their byte size as CHLEN.
    if (type < 0) {
      SET_TYPE(*entry, CHTYPE);
      entry->CHLEN = -type;
    } else {
      SET_TYPE(*entry, static_cast<std::uint32_t>(type));
      entry->CHLEN = TYPE_BYTE_SIZE(static_cast<std::uint32_t>(type));
    }
  }
}

void compile_implicit_statement() {
  if (AT_STATEMENT_END()) {
    REPORT_ERROR(INCOMPLETE);
    return;
  }
  // Keyword recognition is also used for the type names inside the statement, so the statement's
  // own code and flags are kept here and put back at the end, on the error paths too.
  const std::int32_t statement_code = DRIVER.STATEMENT_CODE;
  const std::int32_t statement_flags = DRIVER.STATEMENT_FLAGS;
  const std::int32_t start = DRIVER.TOKEN_CURSOR;
  const std::uint32_t letters_before = STMT.IMPLICIT_LETTERS_SET;
  // NONE counts only when nothing follows it. Otherwise the cursor goes back to the start and the
  // same tokens are read as a type.
  if (RECOGNISE_KEYWORD() == IMPLICIT_NONE_KEYWORD && AT_STATEMENT_END()) {
    DRIVER.IMPLICIT_NONE_IN_UNIT = 1;
    STMT.IMPLICIT_LETTERS_SET = ALL_LETTERS;
    DRIVER.IMPLICIT_TYPE_TABLE.fill(DEFAULT_INTEGER_TYPE);
  } else {
    DRIVER.TOKEN_CURSOR = start;
    for (;;) {
      RECOGNISE_KEYWORD();
      std::uint32_t type = NO_TYPE;
      std::int32_t length = 1;
      PARSE_TYPE_SPEC(type, length);
      if (REPORT_PENDING_MESSAGE()) break;
      // CHARACTER*(*) has no length that a letter rule could carry, so it is refused.
      if (type == CHTYPE && length == ASSUMED_LENGTH_CHLEN) {
        REPORT_ERROR(MUST_BE_INTEGER);
        break;
      }
      // One integer holds both type and length: CHARACTER*8 is stored as -8, any other type as its
      // own number. retype_header_names relies on this sign.
      const std::int32_t rule = type == CHTYPE ? -length : static_cast<std::int32_t>(type);
      if (!read_letter_ranges(rule)) break;
      if (AT_STATEMENT_END()) break;
      if (!ACCEPT_TOKEN(COMMA)) {
        REPORT_ERROR(INVALID_LIST);
        break;
      }
    }
    // Only letters added by this statement are passed, so names under earlier rules are not
    // touched. After an error the letters accepted before it still take effect on the header
    // names.
    retype_header_names(STMT.IMPLICIT_LETTERS_SET & ~letters_before);
  }
  DRIVER.STATEMENT_CODE = statement_code;
  DRIVER.STATEMENT_FLAGS = statement_flags;
}

// ---- PARAMETER ---------------------------------------------------------------------

// A copy of the constant's pool words at the pool's top end, the named
// constant's value from now on. A CHARACTER value takes the declared length.
std::int32_t keep_constant(SYMBOL_ENTRY& name, std::uint32_t type, std::int32_t index) {
  if (type != CHTYPE) {
    // Rounds bytes up to whole pool words: an INTEGER*2 takes (2 + 3) / 4 = 1 word and an 8-byte
    // value 2. The words are copied unconverted, so the constant must already have the name's
    // type.
    const std::int32_t words = (TYPE_BYTE_SIZE(type) + 3) / 4;
    const std::int32_t kept = RESERVE_CONSTANT_TOP(words);
    for (std::int32_t k = 0; k < words; ++k) CONSTANT_POOL[kept + k] = CONSTANT_POOL[index + k];
    return kept;
  }
  // A CHARACTER constant is a length word followed by one word per character. With 'ABCDE', a
  // declared length of 3 keeps ABC and reports the truncation, while a length of 8 adds three
  // blanks. A length of (*) takes the constant's 5, which also becomes the name's CHLEN.
  const auto given = static_cast<std::int32_t>(CONSTANT_POOL[index]);
  std::int32_t length = SYMBOL_LENGTH_WORD(name);
  if (length == ASSUMED_LENGTH_CHLEN || length <= 0) {
    length = given;
    name.CHLEN = length;
  } else if (length < given) {
    DRIVER.CURRENT_SYMBOL = &name;
    REPORT_WITH_NUMBER(PARAMETER_TRUNCATED, length);
  }
  const std::int32_t kept = RESERVE_CONSTANT_TOP(length + 1);
  CONSTANT_POOL[kept] = length;
  for (std::int32_t k = 1; k <= length; ++k) CONSTANT_POOL[kept + k] = k <= given ? CONSTANT_POOL[index + k] : ' ';
  return kept;
}

// One "name = constant expression"; false after a message.
bool compile_parameter_item() {
  if (!AT_NAME()) {
    REPORT_ERROR(NAME_EXPECTED);
    return false;
  }
  const char first = TOKEN_CHARACTER(CURRENT_TOKEN());
  // Recorded before the expression is compiled, so the letter is closed to later IMPLICIT
  // statements even if this item fails.
  if (first >= 'A' && first <= 'Z') STMT.PARAMETER_LETTERS |= letter_bit(first);
  const std::int32_t saved_stkpt = DRIVER.STKPT;
  // The mode covers only this ZTREE call, which builds "name = expression" as one tree; leaving it
  // on would affect later expressions.
  EXPR.PARAMETER_MODE = 1;
  ZTREE();
  EXPR.PARAMETER_MODE = 0;
  bool good = DRIVER.PENDING_MESSAGE == 0;
  if (good) {
    const Word* root = EXPR.EXPRESSION_ROOT;
    Word* record = IS_DOWN(root[0]) ? RECORD_OF(root) : nullptr;
    // The tree must be an assignment to a plain name whose right side has been folded to a
    // constant; anything else is INVALID_PARAMETER.
    good = record && RECORD_KIND(record) == EQUALS_RECORD && OPERAND_KIND(OPERAND(record, 1)[0]) == NAME_OPERAND &&
           IS_CONSTANT(OPERAND(record, 2)[0]);
    if (good) {
      if (OPTIONS.trees) PRINT_TREE(record);
      SYMBOL_ENTRY& name = *SYMBOL_OF(OPERAND(record, 1));
      SET_USAGE(name, PARAMETER_USAGE);
      name.H3A |= H3A_SET;
      DRIVER.CURRENT_SYMBOL = &name;
      if (OPTIONS.xref) RECORD_XREF_DEFINITION();
      name.H4 = keep_constant(name, SYMBOL_TYPE(name), POOL_INDEX_OF(OPERAND(record, 2)));
    } else {
      REPORT_ERROR(INVALID_PARAMETER);
    }
  } else {
    REPORT_PENDING_MESSAGE();
  }
  // Gives back the stack space of the tree on success and failure alike. The value survives
  // because keep_constant has copied it into the pool.
  DRIVER.STKPT = saved_stkpt;
  return good;
}

// Defines one INTEGER*2 constant whose value comes from the driver, not from an expression. The
// name must be new, because its H3 is overwritten whole.
void compile_special_parameter() {
  if (!AT_NAME()) {
    REPORT_ERROR(NAME_EXPECTED);
    return;
  }
  LOOKUP_NAME();
  SYMBOL_ENTRY* name = DRIVER.CURRENT_SYMBOL;
  if (!DRIVER.SYMBOL_WAS_NEW) {
    REPORT_FOR(name, ALREADY_IN_USE);
    return;
  }
  name->H3 = SPECIAL_PARAMETER_H3;
  name->CHLEN = TYPE_BYTE_SIZE(I2TYPE);
  name->H3A |= H3A_SET;
  const std::int32_t kept = RESERVE_CONSTANT_TOP(1);
  CONSTANT_POOL[kept] = DRIVER.SPECIAL_PARAMETER_VALUE;
  name->H4 = kept;
}

// ---- PURE ----------------------------------------------------------------------------

// The local variable named at the cursor of a SAVE or PURE list; nullptr
// after the message.
SYMBOL_ENTRY* local_at_cursor(std::int32_t not_local) {
  if (!AT_NAME()) {
    REPORT_ERROR(UNEXPECTED_IN_LIST);
    return nullptr;
  }
  LOOKUP_NAME();
  SYMBOL_ENTRY* name = DRIVER.CURRENT_SYMBOL;
  if (SYMBOL_USAGE(*name) == LOCAL_USAGE) return name;
  REPORT_FOR(name, not_local);
  return nullptr;
}

// Marks one local variable to be kept in the frame; the flag itself detects a repeat. A nonzero H5
// means the variable already belongs to a storage group, which is left as it is.
bool compile_pure_item() {
  SYMBOL_ENTRY* local = local_at_cursor(NOT_LOCAL);
  if (!local) return false;
  SYMBOL_ENTRY& name = *local;
  if (name.H3 & H3_KEPT_IN_FRAME) {
    REPORT_FOR(&name, ALREADY_PURE);
    return false;
  }
  name.H3 |= H3_KEPT_IN_FRAME;
  if (name.H5 == 0) {
    // A group of its own, which the storage layout places in the frame.
    name.H5 = WORD_OF(&name);
    name.ADDRESS = 0;
  }
  return true;
}

// ---- SAVE ------------------------------------------------------------------------------

bool compile_save_item() {
  // The scanner delivers "//" as a concatenation token, so blank COMMON has to be recognised
  // before the single slash of a named block.
  if (CURRENT_TOKEN() == CONCATENATION_TOKEN) {
    REPORT_ERROR(BLANK_COMMON_SAVED);
    return false;
  }
  if (CURRENT_TOKEN() == SLASH) {
    // The reference creates the block's record if none exists, so SAVE may name a block ahead of
    // its COMMON statement; the flag stays on the record that COMMON then finds.
    COMMON_BLOCK_RECORD* block = COMMON_BLOCK_REFERENCE(false);
    if (!block) return false;
    if (block->FLAGS & COMMON_SAVED) {
      REPORT_ERROR(BLOCK_ALREADY_SAVED);
      return false;
    }
    block->FLAGS |= COMMON_SAVED;
    return true;
  }
  SYMBOL_ENTRY* local = local_at_cursor(NOT_SAVEABLE);
  if (!local) return false;
  SYMBOL_ENTRY& name = *local;
  std::vector<const SYMBOL_ENTRY*>& saved = STMT.SAVE_STATEMENT_NAMES;
  // Repeats are looked up in the list of names given in SAVE statements, not through H3_STATIC.
  if (std::find(saved.begin(), saved.end(), &name) != saved.end()) {
    REPORT_FOR(&name, ALREADY_SAVED);
    return false;
  }
  saved.push_back(&name);
  name.H3 |= H3_STATIC;
  return true;
}

// ---- COMMON blocks ---------------------------------------------------------------------

COMMON_BLOCK_RECORD* find_block(const SYMBOL_ENTRY* key) {
  // Keys are compared by address, which works because the symbol table gives one entry per name.
  for (COMMON_BLOCK_RECORD* block = STMT.COMMON_BLOCK_LIST; block; block = block->NEXT)
    if (block->KEY == key) return block;
  return nullptr;
}

// Puts the record at the head of the unit's list, so the list runs from newest to oldest. The
// attributes of the first reference become the block's flags, and later references are checked
// against them.
COMMON_BLOCK_RECORD* new_block(SYMBOL_ENTRY* name, SYMBOL_ENTRY* key, std::int32_t attributes) {
  auto* block = NEW_RECORD<COMMON_BLOCK_RECORD>(DRIVER.UNIT_POOL);
  *block = {};
  block->NEXT = STMT.COMMON_BLOCK_LIST;
  block->NAME = name;
  block->KEY = key;
  block->FLAGS = attributes;
  block->FIRST_LINE = DRIVER.STATEMENT_LINE;
  STMT.COMMON_BLOCK_LIST = block;
  return block;
}

// The attribute in "[...]" after a block name; -1 after a message.
std::int32_t read_dll_attribute() {
  // No bracket means no attribute, and 0 is a valid answer; callers must test for a negative value
  // to detect failure.
  if (!ACCEPT_TOKEN(LEFT_SQUARE)) return 0;
  const std::int32_t statement_code = DRIVER.STATEMENT_CODE;
  const std::int32_t statement_flags = DRIVER.STATEMENT_FLAGS;
  const std::int32_t keyword = RECOGNISE_KEYWORD();
  DRIVER.STATEMENT_CODE = statement_code;
  DRIVER.STATEMENT_FLAGS = statement_flags;
  if ((keyword == DLLIMPORT_KEYWORD || keyword == DLLEXPORT_KEYWORD) && ACCEPT_TOKEN(RIGHT_SQUARE))
    return keyword == DLLIMPORT_KEYWORD ? COMMON_IMPORTED : COMMON_EXPORTED;
  REPORT_ERROR(INVALID_BLOCK_NAME);
  return -1;
}

}  // namespace

// A negative mode restores the default letter types; any other mode compiles the statement at the
// cursor.
void COMPILE_IMPLICIT(std::int32_t mode) {
  if (mode < 0) reset_implicit_table();
  else compile_implicit_statement();
}

void COMPILE_PARAMETER() {
  if (DRIVER.SPECIAL_MODE) {
    compile_special_parameter();
    return;
  }
  const bool bracketed = ACCEPT_TOKEN(LEFT_BRACKET);
  if (!bracketed) {
    if (!OPTIONS.noansi) {
      REPORT_ERROR(MISSING_BRACKET);
      return;
    }
    // Under "noansi" the form without brackets is reported but still compiled, and the list must
    // then end with the statement.
    REPORT_ERROR(BRACKETLESS_PARAMETER);
  }
  for (;;) {
    if (!compile_parameter_item()) return;
    if (ACCEPT_TOKEN(COMMA)) continue;
    if (bracketed && ACCEPT_TOKEN(RIGHT_BRACKET)) {
      if (!AT_STATEMENT_END()) REPORT_ERROR(END_EXPECTED);
      return;
    }
    if (!bracketed && AT_STATEMENT_END()) return;
    REPORT_ERROR(INVALID_CHARACTER);
    return;
  }
}

void COMPILE_SAVE() {
  if (STMT.BLANK_SAVE_SEEN) {
    REPORT_ERROR(SAVE_AFTER_BLANK_SAVE);
    return;
  }
  // A SAVE without a list makes all locals static and closes the unit to further SAVE statements.
  if (AT_STATEMENT_END()) {
    STMT.BLANK_SAVE_SEEN = 1;
    DRIVER.ALL_LOCALS_STATIC = 1;
    return;
  }
  for (;;) {
    if (!compile_save_item()) return;
    if (AT_STATEMENT_END()) return;
    if (!ACCEPT_TOKEN(COMMA)) {
      REPORT_ERROR(UNEXPECTED_IN_LIST);
      return;
    }
  }
}

void COMPILE_PURE() {
  for (;;) {
    if (!compile_pure_item()) return;
    if (AT_STATEMENT_END()) return;
    if (!ACCEPT_TOKEN(COMMA)) {
      REPORT_ERROR(COMMA_EXPECTED);
      return;
    }
  }
}

// Finds or creates the record of a block and makes it current. A named reference starts at its
// opening slash and leaves the cursor after the closing one; a blank one consumes no tokens and
// uses a name of six spaces. Returns nullptr after a message.
COMMON_BLOCK_RECORD* COMMON_BLOCK_REFERENCE(bool blank) {
  SYMBOL_ENTRY* name = nullptr;
  SYMBOL_ENTRY* key = nullptr;
  std::int32_t attributes = 0;
  if (blank) {
    LOOKUP_NAME_STRING("      ");
    name = key = DRIVER.CURRENT_SYMBOL;
  } else {
    ++DRIVER.TOKEN_CURSOR;  // the "/"
    if (!IS_LETTER_TOKEN(CURRENT_TOKEN())) {
      REPORT_ERROR(INVALID_BLOCK_NAME);
      return nullptr;
    }
    LOOKUP_NAME_TENTATIVE();
    name = key = DRIVER.CURRENT_SYMBOL;
    attributes = read_dll_attribute();
    if (attributes < 0) return nullptr;
    if (!ACCEPT_TOKEN(SLASH)) {
      REPORT_ERROR(SLASH_EXPECTED);
      return nullptr;
    }
    // An imported block is keyed by its "__imp__" symbol while NAME keeps the source name, so
    // "/X/" and "/X/" with DLLIMPORT have separate records.
    if (attributes == COMMON_IMPORTED) {
      LOOKUP_NAME_STRING("__imp__" + EXTERNAL_NAME_TEXT(*name));
      key = DRIVER.CURRENT_SYMBOL;
      if (DRIVER.SYMBOL_WAS_NEW) {
        key->H3 = STATEMENT_FUNCTION_USAGE;
        key->H3A |= H3A_C_NAME;
      }
    }
  }
  COMMON_BLOCK_RECORD* block = find_block(key);
  if (!block) block = new_block(name, key, attributes);
  STMT.CURRENT_COMMON_BLOCK = block;
  // Every reference to an exported block repeats DLLEXPORT; an imported
  // block is only ever found through its "__imp__" key.
  const bool exported = block->FLAGS & COMMON_EXPORTED;
  const bool imported = block->FLAGS & COMMON_IMPORTED;
  const bool now_exported = attributes & COMMON_EXPORTED;
  const bool now_imported = attributes & COMMON_IMPORTED;
  // The test passes when neither side has an attribute, both are exported, or both are imported.
  // An exported block named plainly gives (1 != 0) != 0, which is true, and is reported; an
  // imported one named with DLLIMPORT gives (0 != 1) != 1, which is false.
  if ((exported != (imported || now_exported)) != now_imported) {
    REPORT_ERROR(DLL_ATTRIBUTE_MISMATCH);
    return nullptr;
  }
  return block;
}

}  // namespace korvo
