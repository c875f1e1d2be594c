// EXTERNAL, INTRINSIC, INTERNALPROCEDURE, C_EXTERNAL, STDCALL and
// FPS_EXTERNAL: the usage of each listed name, and for routines written in
// other languages the name they have in the object file and how each
// argument is passed.
//
//     C_EXTERNAL F 'f_impl' (VAL, STRING(80), REF) : INTEGER*4
//     STDCALL MessageBoxA 'MessageBoxA' (VAL, INSTRING, INSTRING, VAL) : INTEGER
//     FPS_EXTERNAL G (REF, STRING)
#include "compiler/stmt/external_declarations.h"

#include <cstring>
#include <string>
#include <vector>

#include "compiler/driver/keywords.h"
#include "compiler/driver/numeric_constants.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/symbol_listing.h"
#include "compiler/driver/tokens.h"
#include "compiler/expr/expression.h"
#include "compiler/stmt/control_support.h"
#include "compiler/stmt/statement_compilers.h"

namespace korvo {
namespace {

constexpr std::int32_t UNIDENTIFIED_TYPE = 21;
constexpr std::int32_t UNEXPECTED_CHARACTER = 39;
constexpr std::int32_t ALREADY_IN_USE = 60;
constexpr std::int32_t NOT_EXPECTED = 113;
constexpr std::int32_t NOT_INTRINSIC = 146;
constexpr std::int32_t NAME_TOO_LONG = 290;           // "Character constant too long"
constexpr std::int32_t TOO_MANY_DESCRIPTORS = 391;    // "Too many operands"
constexpr std::int32_t UNEXPECTED_AFTER_NAME = 341;
constexpr std::int32_t C_LIST_SYNTAX = 431;
constexpr std::int32_t FPS_LIST_SYNTAX = 455;

// The statements, by their codes.
constexpr std::int32_t EXTERNAL_CODE = 266;
constexpr std::int32_t INTRINSIC_CODE = 267;
constexpr std::int32_t INTERNAL_PROCEDURE_CODE = 271;
constexpr std::int32_t C_EXTERNAL_CODE = 272;
constexpr std::int32_t STDCALL_CODE = 274;
constexpr std::int32_t FPS_EXTERNAL_CODE = 275;

// The descriptor keywords, and STRING as a result type.
constexpr std::int32_t VAL_CODE = 112;
constexpr std::int32_t REF_CODE = 113;
constexpr std::int32_t STRING_CODE = 114;
constexpr std::int32_t CHARACTER_CODE = 262;

// The work areas of a declaration: the longest object-file name and the
// most argument descriptors.
constexpr std::size_t LONGEST_OBJECT_NAME = 1024;
constexpr std::size_t MOST_DESCRIPTORS = 199;
// The buffer that a C routine returning a string gets.
constexpr std::int32_t C_STRING_LENGTH = 256;

ArgumentKind descriptor_kind(std::int32_t keyword) {
  switch (keyword) {
    case VAL_CODE: return BY_VALUE;
    case REF_CODE:
    case 117: return BY_REFERENCE;  // WINREF
    case STRING_CODE:
    case 120: return C_STRING;  // WSTRING
    case 115:
    case 118: return IN_STRING;  // INSTRING, WINSTRING
    case 116:
    case 119: return OUT_STRING;  // OUTSTRING, WOUTSTRING
    default: return NO_DESCRIPTOR;
  }
}

// The descriptor keyword at the cursor (VAL ... WSTRING), read past; 0
// with the cursor left where it was for anything else. The statement's
// code and flags stay.
std::int32_t descriptor_keyword() {
  constexpr std::int32_t FIRST_DESCRIPTOR_CODE = 112;
  constexpr std::int32_t LAST_DESCRIPTOR_CODE = 120;
  const std::int32_t code = DRIVER.STATEMENT_CODE;
  const std::int32_t flags = DRIVER.STATEMENT_FLAGS;
  const std::int32_t cursor = DRIVER.TOKEN_CURSOR;
  std::int32_t keyword = RECOGNISE_KEYWORD();
  DRIVER.STATEMENT_CODE = code;
  DRIVER.STATEMENT_FLAGS = flags;
  if (keyword < FIRST_DESCRIPTOR_CODE || keyword > LAST_DESCRIPTOR_CODE) {
    keyword = 0;
    DRIVER.TOKEN_CURSOR = cursor;
  }
  return keyword;
}

// A token that cannot stand here: a name where a keyword or separator
// belongs is a syntax error of the list, anything else is unexpected.
void list_error(std::int32_t syntax) {
  if (NAME_HERE()) REPORT_ERROR(syntax);
  else REPORT_CHARACTER_HERE(NOT_EXPECTED);
}

// The usage that a local name gets from the statement.
std::uint32_t declared_usage(std::int32_t code) {
  switch (code) {
    case INTRINSIC_CODE: return INTRINSIC_USAGE;
    case INTERNAL_PROCEDURE_CODE: return INTERNAL_PROCEDURE_USAGE;
    case EXTERNAL_CODE: return DRIVER.SPECIAL_MODE ? SPECIAL_EXTERNAL_USAGE : EXTERNAL_USAGE;
    default: return EXTERNAL_USAGE;
  }
}

// ---- C_EXTERNAL and STDCALL -------------------------------------------------------------

struct CDeclaration {
  std::string object_name;
  bool named = false;
  std::vector<ARG_DESCRIPTOR> descriptors;
  std::int32_t count = -1;  // no list: the arguments pass as usual
  std::uint32_t result_type = NO_TYPE;
  std::int32_t result_length = 0;
};

bool quoted_object_name(CDeclaration& declaration) {
  std::int32_t& cursor = DRIVER.TOKEN_CURSOR;
  for (++cursor; TOKEN_HERE() != QUOTE_TOKEN; ++cursor) {
    if (AT_END_OF_STATEMENT()) {
      REPORT_ERROR(C_LIST_SYNTAX);
      return false;
    }
    if (declaration.object_name.size() == LONGEST_OBJECT_NAME) {
      REPORT_ERROR(NAME_TOO_LONG);
      return false;
    }
    declaration.object_name += TOKEN_CHARACTER(TOKEN_HERE());
  }
  ++cursor;
  declaration.named = true;
  return true;
}

// A string descriptor's buffer length, "(n)".
bool string_length(std::int32_t& length) {
  if (!TAKE_TOKEN(OPEN_BRACKET)) return true;
  if (!IS_DIGIT_TOKEN(TOKEN_HERE())) {
    list_error(C_LIST_SYNTAX);
    return false;
  }
  SCAN_DIGITS();
  if (DRIVER.PENDING_MESSAGE > 0) REPORT_ERROR(DRIVER.PENDING_MESSAGE);
  if (DRIVER.PENDING_MESSAGE != 0) {
    DRIVER.PENDING_MESSAGE = 0;
    return false;
  }
  length = static_cast<std::int32_t>(EXPR.CONSTANT_ACCUMULATOR.WORDS[0]);
  if (TAKE_TOKEN(CLOSE_BRACKET)) return true;
  list_error(C_LIST_SYNTAX);
  return false;
}

// ( descriptor, ... ), the "(" read.
bool descriptor_list(CDeclaration& declaration) {
  declaration.count = 0;
  if (TAKE_TOKEN(CLOSE_BRACKET)) return true;
  for (;;) {
    const ArgumentKind kind = descriptor_kind(descriptor_keyword());
    if (kind == NO_DESCRIPTOR) {
      list_error(C_LIST_SYNTAX);
      return false;
    }
    std::int32_t length = kind >= C_STRING ? C_STRING_LENGTH : 0;
    if (kind >= C_STRING && !string_length(length)) return false;
    if (declaration.descriptors.size() == MOST_DESCRIPTORS) {
      REPORT_ERROR(TOO_MANY_DESCRIPTORS);
      return false;
    }
    declaration.descriptors.push_back({kind, length});
    if (TAKE_TOKEN(COMMA_TOKEN)) continue;
    if (TAKE_TOKEN(CLOSE_BRACKET)) break;
    list_error(C_LIST_SYNTAX);
    return false;
  }
  declaration.count = static_cast<std::int32_t>(declaration.descriptors.size());
  return true;
}

// ": type", the function's result; STRING is a C string.
void result_type(CDeclaration& declaration) {
  const std::int32_t code = DRIVER.STATEMENT_CODE;
  const std::int32_t flags = DRIVER.STATEMENT_FLAGS;
  const std::int32_t keyword = RECOGNISE_KEYWORD();
  std::uint32_t type = NO_TYPE;
  std::int32_t length = 0;
  if (keyword == STRING_CODE) {
    type = CHTYPE;
    length = C_STRING_LENGTH;
  } else {
    PARSE_TYPE_SPEC(type, length);
    if (keyword == CHARACTER_CODE || DRIVER.PENDING_MESSAGE != 0) {
      DRIVER.PENDING_MESSAGE = 0;
      REPORT_ERROR(UNIDENTIFIED_TYPE);
      type = NO_TYPE;
    }
    length = TYPE_BYTE_SIZE(type);
  }
  DRIVER.STATEMENT_CODE = code;
  DRIVER.STATEMENT_FLAGS = flags;
  declaration.result_type = type;
  declaration.result_length = length;
}

// The object-file name as a record: its length, then its characters.
Word name_text_record(const std::string& name) {
  char* record = NEW_NAME_TEXT(name.size() + sizeof(std::int32_t));
  const auto length = static_cast<std::int32_t>(name.size());
  std::memcpy(record, &length, sizeof length);
  std::memcpy(record + sizeof length, name.data(), name.size());
  return WORD_OF(record);
}

ARG_DESCRIPTOR_LIST* new_descriptor_list(const CDeclaration& declaration) {
  const std::size_t bytes =
      sizeof(ARG_DESCRIPTOR_LIST) + declaration.descriptors.size() * sizeof(ARG_DESCRIPTOR);
  Word* words = POOL_UNIT_GET((bytes + sizeof(Word) - 1) / sizeof(Word));
  auto* list = ::new (static_cast<void*>(words)) ARG_DESCRIPTOR_LIST{};
  list->NAME_TEXT_RECORD = declaration.named ? name_text_record(declaration.object_name) : 0;
  list->ARGUMENT_COUNT = declaration.count;
  if (!declaration.descriptors.empty())  // an empty vector's data() may be null
    std::memcpy(ARGUMENT_DESCRIPTORS(*list), declaration.descriptors.data(),
                declaration.descriptors.size() * sizeof(ARG_DESCRIPTOR));
  return list;
}

bool c_declaration(SYMBOL_ENTRY& routine, std::int32_t code, std::uint32_t& h3, bool& typed) {
  routine.H3A |= H3A_DECLARED_EXTERNAL | (code == STDCALL_CODE ? H3A_STDCALL : 0);
  CDeclaration declaration;
  const bool suffixed = OPTIONS.ckc && code == C_EXTERNAL_CODE;
  if (TOKEN_HERE() == QUOTE_TOKEN) {
    if (!quoted_object_name(declaration)) return false;
    if (suffixed && !declaration.object_name.starts_with("__")) declaration.object_name += "__C";
  } else if (suffixed) {
    declaration.object_name = EXTERNAL_NAME_TEXT(routine) + "__C";
    declaration.named = true;
  }
  if (TAKE_TOKEN(OPEN_BRACKET) && !descriptor_list(declaration)) return false;
  if (TAKE_TOKEN(COLON_TOKEN)) result_type(declaration);
  if (declaration.result_type != NO_TYPE) {
    h3 = (h3 & ~TYPE_MASK) | declaration.result_type << TYPE_SHIFT;
    routine.CHLEN = declaration.result_length;
    typed = true;
  }
  routine.H4 = WORD_OF(new_descriptor_list(declaration));
  return true;
}

// ---- FPS_EXTERNAL ----------------------------------------------------------------------

// The argument words that a call pushes: 2 for a CHARACTER result, 1 for
// each VAL or REF and 2 for each STRING; -1 without a list.
bool fps_declaration(SYMBOL_ENTRY& routine) {
  routine.H3A |= H3A_STDCALL_BY_DECLARATION;
  std::int32_t words = -1;
  if (TAKE_TOKEN(OPEN_BRACKET)) {
    words = SYMBOL_TYPE(routine) == CHTYPE ? 2 : 0;
    if (!TAKE_TOKEN(CLOSE_BRACKET)) {
      for (;;) {
        const std::int32_t keyword = descriptor_keyword();
        if (keyword != VAL_CODE && keyword != REF_CODE && keyword != STRING_CODE) {
          list_error(FPS_LIST_SYNTAX);
          return false;
        }
        words += keyword == STRING_CODE ? 2 : 1;
        if (TAKE_TOKEN(COMMA_TOKEN)) continue;
        if (TAKE_TOKEN(CLOSE_BRACKET)) break;
        list_error(FPS_LIST_SYNTAX);
        return false;
      }
    }
  }
  auto* record = NEW_RECORD<FPS_CALL_RECORD>(DRIVER.UNIT_POOL);
  record->RESERVED = 0;
  record->ARGUMENT_WORDS = words;
  routine.H4 = WORD_OF(record);
  return true;
}

// ---- Usage ----------------------------------------------------------------------------------

void give_usage(SYMBOL_ENTRY& name, std::int32_t code, std::uint32_t h3, bool typed) {
  std::uint32_t usage = declared_usage(code);
  switch (SYMBOL_USAGE(name)) {
    case LOCAL_USAGE:
      if (code == INTRINSIC_CODE) {
        LOOKUP_INTRINSIC();
        if (name.H5 == 0) {
          REPORT_ABOUT(&name, NOT_INTRINSIC);
          usage = EXTERNAL_USAGE;
        }
      }
      name.H3 = (h3 & ~USAGE_MASK) | usage | (typed ? H3_DECLARED : 0);
      return;
    case DUMMY_ARGUMENT_USAGE:
      // A dummy argument named as an external is a dummy procedure.
      if (usage == EXTERNAL_USAGE) {
        name.H3 = (h3 & ~USAGE_MASK) | DUMMY_PROCEDURE_USAGE | (typed ? H3_DECLARED : 0);
        return;
      }
      break;
    default: break;
  }
  REPORT_ABOUT(&name, ALREADY_IN_USE);
}

// One name of the list with what follows it up to the next ",".
bool declare(std::int32_t code) {
  LOOKUP_NAME();
  SYMBOL_ENTRY& name = *DRIVER.CURRENT_SYMBOL;
  const bool was_new = DRIVER.SYMBOL_WAS_NEW != 0;
  if (code == INTERNAL_PROCEDURE_CODE) name.CHLEN = TYPE_BYTE_SIZE(I4TYPE);
  if (OPTIONS.prolog_info && was_new) {
    if (const SYMBOL_ENTRY* unit = UNIT_NAME_ENTRY()) WRITE_USAGE_FACT("uses_routine", *unit, name);
  }
  std::uint32_t h3 = name.H3;
  bool typed = false;
  switch (code) {
    case C_EXTERNAL_CODE:
    case STDCALL_CODE:
      if (!c_declaration(name, code, h3, typed)) return false;
      break;
    case FPS_EXTERNAL_CODE:
      if (!fps_declaration(name)) return false;
      break;
    case INTERNAL_PROCEDURE_CODE: h3 = LOCAL_USAGE | I4TYPE << TYPE_SHIFT; break;
    default: break;
  }
  give_usage(name, code, h3, typed);
  DRIVER.CURRENT_SYMBOL = &name;
  return true;
}

}  // namespace

void COMPILE_EXTERNAL_LIST() {
  const std::int32_t code = DRIVER.STATEMENT_CODE;
  DRIVER.CURRENT_SYMBOL = nullptr;
  if (!NAME_HERE()) {
    REPORT_ERROR(UNEXPECTED_CHARACTER);
    return;
  }
  for (;;) {
    if (!declare(code) || AT_END_OF_STATEMENT()) return;
    // The insert %1 names the name before the character.
    if (!TAKE_TOKEN(COMMA_TOKEN) || !NAME_HERE()) {
      REPORT_CHARACTER_HERE(UNEXPECTED_AFTER_NAME);
      return;
    }
  }
}

}  // namespace korvo
