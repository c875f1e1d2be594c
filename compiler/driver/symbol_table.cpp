/*
 * Finds or makes symbol entries by name or by number, and types and checks names as the language's
 * implicit rules ask. A source name is gathered from the token buffer, hashed to a chain, compared
 * with the entries there and, if absent, linked in with a copy of its text. The result travels in
 * DRIVER.CURRENT_SYMBOL and DRIVER.SYMBOL_WAS_NEW rather than as a return value; both must be set
 * before the declaration check and the typing, which read them. The check runs before the typing
 * because the typing overwrites H3 of a new entry.
 */
#include "compiler/driver/symbol_table.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "compiler/driver/cross_references.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/tokens.h"
#include "compiler/expr/expression.h"

namespace korvo {
namespace {

constexpr std::int32_t NAME_TOO_LONG_FOR_ANSI = 68;  // "*A%1is longer than 6 characters"
constexpr std::int32_t NOT_DECLARED = 275;
constexpr std::int32_t NAME_MUST_START_WITH_LETTER = 295;
constexpr std::int32_t NAME_TOO_LONG = 302;
constexpr std::size_t ANSI_NAME_LENGTH = 6;

// The declaration state of H3 bits 24, 23 and 20 that the undeclared-name
// check reads: 1, 0, 0 is undeclared; 1, 0, 1 undeclared but excused.
constexpr std::uint32_t DECLARATION_STATE_BITS = 1u << 24 | 1u << 23 | 1u << 20;
constexpr std::uint32_t UNDECLARED_STATE = 1u << 24;
constexpr std::uint32_t EXCUSED_STATE = 1u << 24 | 1u << 20;

// FULL runs every step. TENTATIVE stops before the declaration check and the typing. STRING hides
// the entry and leaves out the ANSI length check and the report for a new undeclared name.
enum class Lookup { FULL, TENTATIVE, STRING };

bool text_equals(const SYMBOL_ENTRY& entry, std::string_view name) {
  // The stored text ends in a blank, which no name holds: the comparison
  // stops there, and only a name of the same length matches.
  const char* text = SYMBOL_NAME_TEXT(entry);
  for (char c : name)
    if (*text++ != c) return false;
  // Without this test the name A would match a stored AB, as all its characters agree.
  return *text == ' ';
}

char* copy_name(std::string_view name) {
  // One character more than the name, for the closing blank that text_equals and other readers of
  // the text stop at; there is no null terminator.
  char* text = NEW_NAME_TEXT(name.size() + 1);
  std::memcpy(text, name.data(), name.size());
  text[name.size()] = ' ';
  return text;
}

// KIND, NAME and LINK are left alone, so an entry that is already in a chain can be reset without
// being lost from it.
void clear_name_entry(SYMBOL_ENTRY& entry) {
  entry.H3 = 0;
  entry.H3A = 0;
  entry.H4 = 0;
  entry.H5 = 0;
  entry.CHLEN = 0;
  entry.ADDRESS = UNASSIGNED_ADDRESS;
}

bool register_holds(const SYMBOL_ENTRY* entry) {
  const RegisterModel& model = CODEGEN.REGISTER_MODEL;
  return std::find(model.GRINF.begin(), model.GRINF.end(), entry) != model.GRINF.end() ||
         std::find(model.GRINF1.begin(), model.GRINF1.end(), entry) != model.GRINF1.end();
}

// Under IMPLICIT NONE in the executable part: a name that no declaration
// has given a type.
void check_declaration(Lookup lookup) {
  // Nothing is checked in the specification part, where a declaration may still follow, nor when
  // NO_DECLARATION_CHECK excuses this one lookup.
  if (!(DRIVER.IMPLICIT_NONE_IN_UNIT || OPTIONS.implicit_none) || DRIVER.SPEC_PART_OPEN ||
      DRIVER.NO_DECLARATION_CHECK)
    return;
  SYMBOL_ENTRY& entry = *DRIVER.CURRENT_SYMBOL;
  if (DRIVER.SYMBOL_WAS_NEW && lookup != Lookup::STRING) {
    // The cursor already stands behind the name. An opening parenthesis there may mean a call of
    // an intrinsic function, which needs no declaration unless dclvar demands one; H5 still 0
    // after LOOKUP_INTRINSIC means that none was found.
    if (OPTIONS.dclvar || TOKEN_BUFFER[DRIVER.TOKEN_CURSOR] != '(') {
      REPORT_ERROR(NOT_DECLARED);
    } else {
      LOOKUP_INTRINSIC();
      if (entry.H5 == 0) REPORT_ERROR(NOT_DECLARED);
    }
  }
  // A new entry reaches this point with H3 still 0 unless the intrinsic lookup changed it, so it
  // normally matches neither state and is not reported twice.
  std::uint32_t state = entry.H3 & DECLARATION_STATE_BITS;
  if (state == UNDECLARED_STATE) {
    entry.H3 |= H3_IMPLICITLY_DEFINED;
    std::uint32_t usage = SYMBOL_USAGE(entry);
    if (usage != DUMMY_ARGUMENT_USAGE && usage != DUMMY_PROCEDURE_USAGE) REPORT_ERROR(NOT_DECLARED);
  } else if (state == EXCUSED_STATE) {
    entry.H3 |= H3_IMPLICITLY_DEFINED;
  }
}

// Finds or makes the entry of `name` and runs the checks and the typing
// that the kind of lookup asks for. `cut` says that the source name was
// longer than a name may be.
void lookup_name(std::string_view name, Lookup lookup, bool cut) {
  std::uint32_t chain = NAME_HASH(name);
  SYMBOL_ENTRY* entry = FIND_IN_CHAIN(chain, [name](const SYMBOL_ENTRY& e) {
    // The kind must be tested first: numbered entries share these chains and keep a plain number
    // in NAME, which text_equals would follow as a pointer.
    return (e.KIND & KIND_MASK) == NAME_KIND && text_equals(e, name);
  });
  bool made = entry == nullptr;
  if (made) {
    entry = NEW_SYMBOL_ENTRY();
    LINK_INTO_CHAIN(*entry, chain);
    entry->KIND = NAME_KIND;
    entry->NAME = WORD_OF(copy_name(name));
    clear_name_entry(*entry);
  }
  DRIVER.SYMBOL_WAS_NEW = made;
  DRIVER.CURRENT_SYMBOL = entry;
  // Takes at most two passes, as the reset at the end drops the tentative mark. The second pass is
  // needed because the reset also wipes H3A, so the hidden mark has to be set again.
  for (;;) {
    if (cut) REPORT_ERROR(NAME_TOO_LONG);
    if (lookup != Lookup::STRING && !OPTIONS.longnames && name.size() > ANSI_NAME_LENGTH && !OPTIONS.noansi)
      REPORT_ERROR(NAME_TOO_LONG_FOR_ANSI);
    if (lookup == Lookup::STRING) entry->H3A |= H3A_HIDDEN;
    if (OPTIONS.xref && lookup != Lookup::TENTATIVE) RECORD_XREF_USE();
    if (lookup == Lookup::TENTATIVE) {
      // Only a new entry gets the mark; a name already known as an ordinary one keeps its state.
      // The early return leaves CURRENT_TYPE, CURRENT_USAGE and NOT_IN_REGISTER as the previous
      // lookup set them.
      if (made) entry->H3A |= H3A_TENTATIVE;
      return;
    }
    if (!(entry->H3A & H3A_TENTATIVE)) break;
    // A name first met where a COMMON block name may stand is an ordinary
    // name after all: it starts afresh.
    clear_name_entry(*entry);
    // Makes the check and the typing below treat the reset entry as just made; otherwise it would
    // stay without a type.
    DRIVER.SYMBOL_WAS_NEW = 1;
  }
  check_declaration(lookup);
  // The excuse holds for one complete lookup only. A tentative lookup returns earlier and leaves
  // it in force.
  DRIVER.NO_DECLARATION_CHECK = 0;
  IMPLICIT_TYPE_ENTRY();
}

// The name at the token cursor, at most 32 characters kept; reports a name
// that does not start with a letter.
void scan_and_lookup(Lookup lookup) {
  std::int32_t& cursor = DRIVER.TOKEN_CURSOR;
  if (!IS_LETTER_TOKEN(TOKEN_BUFFER[cursor])) REPORT_ERROR(NAME_MUST_START_WITH_LETTER);
  std::string name;
  std::size_t count = 0;
  // Letters (0x300) and digits (0x100) both have this bit, so one test accepts either: 'A' is
  // 0x341, '5' is 0x135, while '(' is 0x28 and ends the name. Characters past the 32nd are still
  // consumed, so the cursor ends behind the whole name.
  for (; TOKEN_BUFFER[cursor] & DIGIT_CLASS; ++cursor)
    if (++count <= MAX_NAME_LENGTH) name += TOKEN_CHARACTER(TOKEN_BUFFER[cursor]);
  lookup_name(name, lookup, count > MAX_NAME_LENGTH);
}

}  // namespace

std::uint32_t NAME_HASH(std::string_view name) {
  std::uint32_t h = 0;
  // AB gives 66, then 2 * 66 + 65 = 197. The first character has weight 1 and the ninth 256, so
  // only the first eight affect the chain, and longer names that share them always meet in one
  // chain.
  for (auto c = name.rbegin(); c != name.rend(); ++c) h = 2 * h + static_cast<unsigned char>(*c);
  return h & 0xFF;
}

void LINK_INTO_CHAIN(SYMBOL_ENTRY& entry, std::uint32_t chain) {
  SYMBOL_ENTRY*& head = DRIVER.SYMBOL_CHAIN_HEAD[chain];
  SYMBOL_ENTRY*& tail = DRIVER.SYMBOL_CHAIN_TAIL[chain];
  if (!head) {
    entry.LINK = DRIVER.ALL_SYMBOLS;
    DRIVER.ALL_SYMBOLS = &entry;
    head = &entry;
  } else {
    // LINK serves both the whole list and the chains. Inserting behind the tail keeps a chain's
    // entries adjacent, which FIND_IN_CHAIN relies on when it stops at the tail; the old tail's
    // LINK must be copied before it is overwritten.
    entry.LINK = tail->LINK;
    tail->LINK = &entry;
  }
  tail = &entry;
}

void LOOKUP_NAME() { scan_and_lookup(Lookup::FULL); }
void LOOKUP_NAME_TENTATIVE() { scan_and_lookup(Lookup::TENTATIVE); }

void LOOKUP_NAME_STRING(std::string_view text) {
  text = text.substr(0, MAX_STRING_NAME_LENGTH);
  // The cut comes first, so blanks that it leaves at the end are trimmed too. Text of blanks only
  // becomes an empty name.
  text = text.substr(0, text.find_last_not_of(' ') + 1);
  lookup_name(text, Lookup::STRING, false);
}

void LOOKUP_NUMBERED_ENTRY(Word number, std::int32_t kind) {
  // Adding the kind spreads entries that share a number over different chains; the match still
  // compares both.
  std::uint32_t chain = static_cast<std::uint32_t>(number + kind) & 0xFF;
  SYMBOL_ENTRY* entry = FIND_IN_CHAIN(chain, [number, kind](const SYMBOL_ENTRY& e) {
    return e.NAME == number && (e.KIND & KIND_MASK) == kind;
  });
  DRIVER.SYMBOL_WAS_NEW = entry == nullptr;
  if (!entry) {
    entry = NEW_SYMBOL_ENTRY();
    LINK_INTO_CHAIN(*entry, chain);
    entry->KIND = kind;
    entry->NAME = number;
    // These entries get a fixed type instead of an implicit one. H4, H5 and ADDRESS stay as
    // NEW_SYMBOL_ENTRY gives them.
    entry->H3 = LOCAL_USAGE | I2TYPE << TYPE_SHIFT;
    entry->H3A = H3A_HIDDEN;
    entry->CHLEN = 0;
  }
  DRIVER.CURRENT_SYMBOL = entry;
}

void IMPLICIT_TYPE_ENTRY() {
  SYMBOL_ENTRY& entry = *DRIVER.CURRENT_SYMBOL;
  if (IN_INCLUDE_FILE()) entry.H3A |= H3A_IN_INCLUDE_FILE;
  if (DRIVER.SYMBOL_WAS_NEW) {
    entry.ADDRESS = UNASSIGNED_ADDRESS;
    char first = SYMBOL_NAME_TEXT(entry)[0];
    // A name that starts with anything but a capital letter takes the type set for A, which keeps
    // the index inside the table.
    std::size_t letter = first >= 'A' && first <= 'Z' ? static_cast<std::size_t>(first - 'A') : 0;
    std::int32_t type = DRIVER.IMPLICIT_TYPE_TABLE[letter];
    if (type == DEFAULT_INTEGER_TYPE) type = DRIVER.DEFAULT_INTEGER_SIZE == 2 ? I2TYPE : I4TYPE;
    // A negative table value is a CHARACTER length: -8 gives type CHTYPE with CHLEN 8.
    if (type < 0) {
      entry.CHLEN = -type;
      entry.H3 = LOCAL_USAGE | CHTYPE << TYPE_SHIFT;
    } else {
      entry.CHLEN = TYPE_BYTE_SIZE(static_cast<std::uint32_t>(type));
      entry.H3 = LOCAL_USAGE | static_cast<std::uint32_t>(type) << TYPE_SHIFT;
    }
    // The flags are added only after H3 has been assigned above, which would wipe them.
    if (!DRIVER.SPEC_PART_OPEN) entry.H3 |= H3_IMPLICITLY_DEFINED;
    if (OPTIONS.save || DRIVER.ALL_LOCALS_STATIC) entry.H3 |= H3_STATIC;
  }
  DRIVER.CURRENT_TYPE = SYMBOL_TYPE(entry);
  DRIVER.CURRENT_USAGE = SYMBOL_USAGE(entry);
  DRIVER.NOT_IN_REGISTER = !register_holds(&entry);
  if (!DRIVER.SPEC_PART_OPEN) entry.H3A |= H3A_LOOKED_UP_IN_EXECUTABLE_PART;
}

std::int32_t TYPE_BYTE_SIZE(std::uint32_t type) {
  // Indexed by type code; a code past the end counts as having no size.
  static constexpr std::int32_t SIZES[] = {0, 1, 2, 4, 4, 8, 8, 16, 1, 2, 4, 1};
  return type < std::size(SIZES) ? SIZES[type] : 0;
}

bool IN_INCLUDE_FILE() { return DRIVER.INCLUDE_LEVEL > 0 && DRIVER.SOURCE_UNIT != MACRO_EXPANSION_UNIT; }

}  // namespace korvo
