#include "compiler/driver/statement_dispatch.h"

#include <utility>

#include "compiler/codegen/code_generator.h"
#include "compiler/driver/compiler_main.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/directives.h"
#include "compiler/driver/external_names.h"
#include "compiler/driver/inline_statements.h"
#include "compiler/driver/keywords.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/macro_expander.h"
#include "compiler/driver/option_sources.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/statement_queue.h"
#include "compiler/driver/symbol_listing.h"
#include "compiler/driver/tokens.h"
#include "compiler/emit/object_output.h"
#include "compiler/expr/expression.h"
#include "compiler/stmt/statement_compilers.h"

namespace korvo {
namespace {

// Messages.
constexpr std::int32_t INVALID_ORDER = 9;
constexpr std::int32_t FORMAT_WITHOUT_LABEL = 15;
constexpr std::int32_t UNIDENTIFIED = 19;
constexpr std::int32_t CHARACTERS_AT_END = 25;
constexpr std::int32_t DOUBLE_TRUNCATED = 94;
constexpr std::int32_t COMPLEX_TRUNCATED = 95;
constexpr std::int32_t NOT_IN_BLOCK_DATA = 130;
constexpr std::int32_t MUST_NOT_END_DO_LOOP = 154;
constexpr std::int32_t NEVER_EXECUTED = 159;
constexpr std::int32_t ONLY_IN_SUBPROGRAM_STATEMENT = 168;
constexpr std::int32_t INCOMPLETE_STATEMENT = 177;
constexpr std::int32_t USED_AS_FORMAT = 214;
constexpr std::int32_t CHARACTER_TRUNCATED = 237;
constexpr std::int32_t FORMAT_LABEL_JUMPED_TO = 238;
constexpr std::int32_t UNIDENTIFIED_AFTER_IF = 243;
constexpr std::int32_t UNRECOGNISED_EXTENSION = 286;
constexpr std::int32_t DO_LOOPS_WRONGLY_NESTED = 411;
constexpr std::int32_t INCLUDE_IS_EXTENSION = 430;

// Statement classes (STATEMENT_CODE / 64).
enum StatementClass : std::int32_t {
  DIRECTIVE_CLASS = 0,
  ARGUMENT_KEYWORD_CLASS = 1,
  HEADER_CLASS = 2,
  IMPLICIT_CLASS = 3,  // IMPLICIT, PARAMETER, and the class a header counts as
  DECLARATION_CLASS = 4,
  EXECUTABLE_CLASS = 5,
  UNIT_STRUCTURE_CLASS = 6,  // FORMAT, ENTRY, END, DUMP, SYMTAB
  CONDITIONAL_CLASS = 7,
};

// Where the checks after a statement begin: at the check of its end (1), at
// the reach and DO-loop checks of the executable part (2), at the constants'
// truncation warnings (6); or nowhere: the next statement follows at once.
enum AfterStep : std::int32_t { NEXT_STATEMENT = 0, STEP_1 = 1, STEP_2 = 2, STEP_6 = 6 };

struct Statement {
  std::int32_t code = 0;
  std::int32_t phase_class = DIRECTIVE_CLASS;  // the class that the unit's phase takes from it
  bool dependent = false;                      // the dependent statement of a logical IF
};

constexpr std::int32_t DUMP_CODE = 388;
constexpr std::int32_t SYMTAB_CODE = 389;

constexpr std::int32_t class_of(std::int32_t code) { return code / STATEMENT_CLASS_SIZE; }

// A message that a routine left to report is reported now; the negative
// number stays, so that later checks see that the statement failed.
void report_pending() {
  if (DRIVER.PENDING_MESSAGE <= 0) return;
  REPORT_ERROR(DRIVER.PENDING_MESSAGE);
  DRIVER.PENDING_MESSAGE = -DRIVER.PENDING_MESSAGE;
}

// A message about the statement's label (insert %2).
void report_on_label(std::int32_t message, SYMBOL_ENTRY* label) {
  DRIVER.CURRENT_SYMBOL = label;
  REPORT_ERROR(message);
}

void unidentified() { REPORT_ERROR(DRIVER.LOGICAL_IF_LABEL ? UNIDENTIFIED_AFTER_IF : UNIDENTIFIED); }

Word letter(char c) { return LETTER_CLASS + c; }

// The statement's code: PARAMETER for a statement that begins with it even
// without brackets, an assignment when an "=" and no "," stand outside
// brackets and no letter follows a ")" there, else its keyword's (0 for
// none). `forced` looks for a keyword in any case (after SPECIAL).
std::int32_t recognise(bool forced) {
  std::int32_t start = DRIVER.TOKEN_CURSOR;
  if (!forced && TOKEN_BUFFER[start] == letter('P') && TOKEN_BUFFER[start + 1] == letter('A') &&
      TOKEN_BUFFER[start + 2] == letter('R')) {
    if (RECOGNISE_KEYWORD() == PARAMETER_CODE) return PARAMETER_CODE;
    DRIVER.TOKEN_CURSOR = start;
  }
  DRIVER.STATEMENT_CODE = ASSIGNMENT_CODE;
  DRIVER.STATEMENT_FLAGS = 0;
  if (!forced && !DRIVER.LETTER_AFTER_BRACKET && !DRIVER.DEPTH0_COMMA_SEEN && DRIVER.DEPTH0_EQUALS_SEEN)
    return ASSIGNMENT_CODE;
  return RECOGNISE_KEYWORD();
}

// The reader's marks of an "=", a "," and a letter behind a ")" outside
// brackets, for the dependent statement of a logical IF alone: the IF's own
// bracket must not make IF (L) X = 1 more than an assignment.
void mark_depth0_tokens(std::int32_t start) {
  DRIVER.DEPTH0_EQUALS_SEEN = 0;
  DRIVER.DEPTH0_COMMA_SEEN = 0;
  DRIVER.LETTER_AFTER_BRACKET = 0;
  std::int32_t depth = 0;
  bool quoted = false;
  for (std::int32_t t = start; t <= DRIVER.TOKEN_COUNT; ++t) {
    Word token = TOKEN_BUFFER[t];
    if (token == QUOTE_TOKEN) quoted = !quoted;
    if (quoted || token == QUOTE_TOKEN) continue;
    if (token == '(') ++depth;
    else if (token == ')') --depth;
    else if (depth != 0) continue;
    else if (token == '=') DRIVER.DEPTH0_EQUALS_SEEN = 1;
    else if (token == ',') DRIVER.DEPTH0_COMMA_SEEN = 1;
    else if (IS_LETTER_TOKEN(token) && t > start && TOKEN_BUFFER[t - 1] == ')') DRIVER.LETTER_AFTER_BRACKET = 1;
  }
}

// The restrictions that the keyword carries. False: the statement is not
// compiled.
bool keyword_allows() {
  std::int32_t flags = DRIVER.STATEMENT_FLAGS;
  if ((flags & ONLY_IN_SUBPROGRAM) && DRIVER.MAIN_UNIT_FLAG) REPORT_ERROR(ONLY_IN_SUBPROGRAM_STATEMENT);
  if (!(flags & ALLOWED_IN_BLOCK_DATA) && DRIVER.BLOCK_DATA_FLAG) REPORT_ERROR(NOT_IN_BLOCK_DATA);
  if ((flags & EXTENSION_KEYWORD) && !OPTIONS.noansi) {
    REPORT_ERROR(UNRECOGNISED_EXTENSION);
    return false;
  }
  if ((flags & NEEDS_MORE) && TOKEN_BUFFER[DRIVER.TOKEN_CURSOR] == END_TOKEN) {
    REPORT_ERROR(INCOMPLETE_STATEMENT);
    return false;
  }
  return true;
}

// ---- Conditional compilation ---------------------------------------------

// CIF ( constant ) THEN: the constant's value, or false when the statement
// has another form.
bool cif_condition(std::uint32_t& value) {
  std::int32_t& cursor = DRIVER.TOKEN_CURSOR;
  if (TOKEN_BUFFER[cursor] != '(') return false;
  ++cursor;
  PARSE_CONSTANT_EXPR();
  if (DRIVER.PENDING_MESSAGE != 0) return false;
  std::uint32_t type = EXPR.CONSTANT_ACCUMULATOR.TYPE;
  if ((type != L4TYPE && type != L2TYPE) || TOKEN_BUFFER[cursor] != ')') return false;
  ++cursor;
  if (RECOGNISE_KEYWORD() != THEN_CODE || TOKEN_BUFFER[cursor] != END_TOKEN) return false;
  value = EXPR.CONSTANT_ACCUMULATOR.WORDS[0] & (type == L2TYPE ? 0xFFFFu : 0xFFFFFFFFu);
  return true;
}

void conditional_compilation(std::int32_t code) {
  constexpr std::int32_t CIF = 448, CENDIF = 449;
  std::int32_t& level = DRIVER.CIF_LEVEL;
  std::int32_t& skipping = DRIVER.CIF_SKIP_LEVEL;  // the level being skipped, 0 for none
  if (code == CIF) {
    ++level;
    if (skipping) return;
    std::uint32_t value = 0;
    if (!cif_condition(value)) {
      if (DRIVER.PENDING_MESSAGE != 0) report_pending();
      else unidentified();
      return;
    }
    if (value == 0) skipping = level;
    return;
  }
  // A CELSE or CENDIF of no CIF: at level 0 a later CIF could not start
  // skipping.
  if (level == 0) {
    REPORT_TEXT_MESSAGE("%5without a matching CIF");
    return;
  }
  if (code == CENDIF) {
    --level;
    if (skipping > level) skipping = 0;
  } else if (!skipping) {
    skipping = level;
  } else if (skipping == level) {
    skipping = 0;
  }
}

// ---- The checks after a statement -----------------------------------------

void check_statement_end() {
  if (DRIVER.PENDING_MESSAGE == 0 && TOKEN_BUFFER[DRIVER.TOKEN_CURSOR] != END_TOKEN) REPORT_ERROR(CHARACTERS_AT_END);
}

void place_logical_if_label() {
  DRIVER.CURRENT_SYMBOL = DRIVER.LOGICAL_IF_LABEL;
  DRIVER.SYMBOL_WAS_NEW = 0;
  PLACE_LABEL();
  DRIVER.LOGICAL_IF_LABEL = nullptr;
}

void after_statement(AfterStep step, const Statement& statement) {
  SYMBOL_ENTRY* label = DRIVER.CURRENT_STATEMENT_LABEL;
  if (step <= STEP_1) check_statement_end();
  if (step <= STEP_2) {
    if (DRIVER.SPEC_PART_OPEN || statement.phase_class == DIRECTIVE_CLASS) return;
    if (label && (DRIVER.STATEMENT_FLAGS & NOT_DO_TERMINAL) && (label->H3 & LABEL_ENDS_DO_LOOP) &&
        !statement.dependent)
      report_on_label(MUST_NOT_END_DO_LOOP, label);
    // Statement functions stand only before every other executable statement.
    DRIVER.STATEMENT_FUNCTIONS_ALLOWED = DRIVER.STATEMENT_FUNCTION_DEFINED;
    if (DRIVER.UNREACHABLE_CHECK && !DRIVER.NO_UNREACHABLE_WARNING) REPORT_ERROR(NEVER_EXECUTED);
    DRIVER.UNREACHABLE_CHECK = 0;
  }
  if (EXPR.DOUBLE_TRUNCATION) REPORT_ERROR(DOUBLE_TRUNCATED);
  if (EXPR.COMPLEX_TRUNCATION) REPORT_ERROR(COMPLEX_TRUNCATED);
  if (EXPR.CHARACTER_TRUNCATION) REPORT_ERROR(CHARACTER_TRUNCATED);
  if (DRIVER.LOGICAL_IF_LABEL) place_logical_if_label();
  // Only the statements of the unit's parts move it on; directives and
  // FORMAT, ENTRY and the like may stand anywhere.
  std::int32_t phase_class = statement.phase_class;
  if (phase_class >= ARGUMENT_KEYWORD_CLASS && phase_class <= EXECUTABLE_CLASS && phase_class > DRIVER.UNIT_PHASE &&
      DRIVER.PENDING_MESSAGE == 0)
    DRIVER.UNIT_PHASE = phase_class;
  if (label) {
    if ((label->H3 & LABEL_OF_FORMAT) && DRIVER.PENDING_MESSAGE == 0) report_on_label(USED_AS_FORMAT, label);
    if (label->H3 & LABEL_ENDS_DO_LOOP) CLOSE_LABELLED_DO(1);
  }
}

// ---- Directives --------------------------------------------------------------

// CHECK, FULLCHECK and the like: in the executable part the level may only
// go down; the units that follow start with it in any case.
void check_directive(std::int32_t level) {
  if (DRIVER.SPECIAL_MODE) return;
  DRIVER.UNIT_CHECK_LEVEL = level;
  if (DRIVER.SPEC_PART_OPEN || level < DRIVER.CHECK_LEVEL) DRIVER.CHECK_LEVEL = level;
  DRIVER.DEBUG_INFO_FLAG = DRIVER.CHECK_LEVEL != 0 || OPTIONS.g || OPTIONS.debug;
}

void run_statement(Statement& statement);

void directive(Statement& statement) {
  switch (statement.code) {
    case 1: check_directive(2); return;  // FULLCHECK, CHECKEVERYTHING
    case 2: check_directive(0); return;  // NOCHECK, CHECKNOTHING
    case 7: check_directive(1); return;  // CHECK
    case 3: OPTIONS.listing = !DRIVER.LISTING_OFF; break;  // LIST: on only when a listing was asked for
    case 4: OPTIONS.listing = 0; break;
    case 5: OPTIONS.fullmap = OPTIONS.map = 1; break;
    case 26: OPTIONS.map = 1; break;
    case 27: OPTIONS.map = OPTIONS.fullmap = 0; break;
    case 30: OPTIONS.profile = 1; break;
    case 9: break;  // NOBIG
    case 10:        // WINAPP, before the unit's first statement only
      if (DRIVER.UNIT_PHASE != 0) {
        REPORT_ERROR(INVALID_ORDER);
        return;
      }
      OPTIONS.windows = 1;
      WINAPP_DIRECTIVE();
      return;
    case 28: LIBRARY_DIRECTIVE(); return;
    case 31:
      if (!OPTIONS.noansi) REPORT_ERROR(INCLUDE_IS_EXTENSION);
      OPEN_INCLUDE_FILE();
      return;
    case 24:  // OPTIONS, before the unit's first statement only; the unit starts again
      if (DRIVER.UNIT_PHASE != 0) {
        REPORT_ERROR(INVALID_ORDER);
        return;
      }
      OPTIONS_STATEMENT();
      DRIVER.UNIT_CHECK_LEVEL = DRIVER.CHECK_LEVEL;
      START_PROGRAM_UNIT(false);
      return;
    case SPECIAL_CODE:
      DRIVER.SPECIAL_MODE = 1;
      statement.code = recognise(true);
      run_statement(statement);
      return;
    default: unidentified(); return;
  }
  check_statement_end();
}

// ---- The order of statements in the unit -------------------------------------

// A statement of a lower class than the unit has reached stands out of
// order, except PARAMETER among the declaration statements. The first
// executable statement (or END) closes the declaration part.
bool order_allows(std::int32_t code) {
  std::int32_t statement_class = class_of(code);
  std::int32_t& phase = DRIVER.UNIT_PHASE;
  if (statement_class > phase) {
    if (DRIVER.SPEC_PART_OPEN && (code == END_CODE || statement_class == EXECUTABLE_CLASS)) {
      END_OF_SPECIFICATIONS();
      report_pending();
      // Nothing may be declared once the storage is laid out, also when
      // the statement that closed the part fails.
      if (statement_class == EXECUTABLE_CLASS) phase = EXECUTABLE_CLASS;
    }
    return true;
  }
  if (statement_class == phase || (code == PARAMETER_CODE && phase <= DECLARATION_CLASS)) return true;
  REPORT_ERROR(INVALID_ORDER);
  return false;
}

// The line-number record, NOP and profiling call before an executable
// statement; not for what is no code of its own.
bool wants_prologue(const Statement& statement) {
  std::int32_t code = statement.code;
  std::int32_t statement_class = class_of(code);
  if (statement_class != EXECUTABLE_CLASS && statement_class != UNIT_STRUCTURE_CLASS) return false;
  if (DRIVER.BLOCK_DATA_FLAG || DRIVER.INCLUDE_LEVEL != 0 || statement.dependent) return false;
  if (code == ENTRY_CODE && DRIVER.SPEC_PART_OPEN) return false;
  return code != FORMAT_CODE && code != DATA_CODE;
}

// ---- Dispatch by class and code ------------------------------------------------

AfterStep header_or_declaration(Statement& statement) {
  std::int32_t code = statement.code;
  switch (code) {
    case 129: case 130: case 131: case 132: case 133:
      COMPILE_UNIT_HEADER();
      statement.phase_class = IMPLICIT_CLASS;
      return STEP_6;
    case 193: COMPILE_IMPLICIT(0); return STEP_6;
    case PARAMETER_CODE: COMPILE_PARAMETER(); return STEP_6;
    case 257: case 258: case 259: case 260: case 261: case 262: case 263: case 286: case 287:
      COMPILE_TYPE_STATEMENT();
      if (DRIVER.STATEMENT_CODE == TYPED_FUNCTION_CODE) {
        if (DRIVER.UNIT_PHASE != 0) {
          REPORT_ERROR(INVALID_ORDER);
          return NEXT_STATEMENT;
        }
        COMPILE_TYPED_HEADER();
        statement.phase_class = IMPLICIT_CLASS;
      }
      return STEP_6;
    case 270:  // DIMENSION
      COMPILE_TYPE_STATEMENT();
      if (DRIVER.STATEMENT_CODE != TYPED_FUNCTION_CODE) return STEP_6;
      unidentified();
      return NEXT_STATEMENT;
    case 265: COMPILE_TYPE_STATEMENT(); return STEP_6;  // COMMON
    case 264: COMPILE_EQUIVALENCE(); return STEP_1;
    case 266: case 267: case 271: case 272: case 274: case 275: COMPILE_EXTERNAL_LIST(); return STEP_6;
    case 268: COMPILE_SAVE(); return STEP_6;
    case 269: COMPILE_PURE(); return STEP_6;
    case 273: COMPILE_NAMELIST(); return STEP_6;
    default: unidentified(); return NEXT_STATEMENT;
  }
}

void compile_dependent_statement();

// END DO closes the innermost DO loop or DO WHILE block, whichever was
// opened last.
void end_do() {
  bool loop = DO_LOOP_OPEN();
  bool block = BLOCK_OPEN();
  if (loop && (!block || INNERMOST_DO_LOOP_IN_INNERMOST_BLOCK())) CLOSE_ENDDO_LOOP(1);
  else if (block) COMPILE_BLOCK_CONTROL();
  else REPORT_ERROR(DO_LOOPS_WRONGLY_NESTED);
}

// The statements whose code neither calls nor takes a register of its own
// choice: an optimised loop made only of these may keep values in registers.
bool leaves_loop_registers(std::int32_t code) {
  switch (code) {
    case 330: case 332: case DATA_CODE: case 335: case 339: case 340: case 341: case 342: case 346: case 353:
    case ASSIGNMENT_CODE:
      return true;
    default:
      return false;
  }
}

AfterStep executable(const Statement& statement) {
  if (CODEGEN.OPTIMISATION_PASS == 1 && !leaves_loop_registers(statement.code)) NOTE_LOOP_NOT_OPTIMISABLE();
  switch (statement.code) {
    case 321: case 322: case 323: case 324: case 325: case 326: case 327: case 328: case 329: case 351: case 352:
      COMPILE_IO_STATEMENT();
      return STEP_2;
    case 330: COMPILE_DO(0); return STEP_2;
    case 331: COMPILE_CALL(); return STEP_1;
    case 332: ZGOTO(); return STEP_2;  // GO TO
    case DATA_CODE:
      if (SYMBOL_ENTRY* label = DRIVER.CURRENT_STATEMENT_LABEL; label && (label->H3 & LABEL_REFERENCES_CHECKED))
        report_on_label(MUST_NOT_END_DO_LOOP, label);
      COMPILE_DATA();
      DRIVER.PREVIOUS_WAS_JUMP = DRIVER.JUMP_BEFORE_STATEMENT;  // DATA executes nothing
      return STEP_6;
    case 334: COMPILE_ASSIGN(); return STEP_2;
    case 335: return STEP_1;  // CONTINUE
    case 336: case 338: COMPILE_STOP_PAUSE(); return STEP_2;
    case 337: COMPILE_RETURN(); return STEP_2;
    case 339: case 340: case 341: case 342: case 344: case 345:  // IF ... END WHILE
      DRIVER.STATEMENT_FUNCTIONS_ALLOWED = 0;
      COMPILE_BLOCK_CONTROL();
      if (!DRIVER.LOGICAL_IF_LABEL || DRIVER.ARITHMETIC_IF_FLAG) return STEP_2;
      // A logical IF: its dependent statement follows in the same tokens
      // and ends the statement.
      report_pending();
      DRIVER.PREVIOUS_WAS_LOGICAL_IF = 1;
      compile_dependent_statement();
      return NEXT_STATEMENT;
    case 343:  // CODE ... EDOC
      if (TOKEN_BUFFER[DRIVER.TOKEN_CURSOR] != END_TOKEN) break;
      RESET_REGISTER_MODEL();
      INLINE_ASSEMBLER();
      DRIVER.PREVIOUS_WAS_JUMP = 0;
      DRIVER.UNREACHABLE_CHECK = 0;
      return STEP_6;
    case 347: return COMPILE_EXIT() ? STEP_1 : NEXT_STATEMENT;
    case 348: return COMPILE_INVOKE() ? STEP_1 : NEXT_STATEMENT;
    case 349: return COMPILE_PROCEDURE() ? STEP_1 : NEXT_STATEMENT;
    case ASSIGNMENT_CODE: COMPILE_EXPRESSION(); return STEP_2;
    case 353: end_do(); return STEP_1;
    case 354: COMPILE_BLOCK_CONTROL(); return STEP_2;  // DO WHILE
    default: break;  // THEN
  }
  unidentified();
  return NEXT_STATEMENT;
}

void hold_statement() {
  // The reader saves nothing for the second pass while the declaration
  // part is open.
  if (CODEGEN.OPTIMISATION_PASS == 1) SAVE_STATEMENT();
  SAVE_STATEMENT_COPY(DRIVER.TOKEN_CURSOR, DRIVER.TOKEN_COUNT, DRIVER.STATEMENT_CODE);
}

void format_statement() {
  SYMBOL_ENTRY* label = DRIVER.CURRENT_STATEMENT_LABEL;
  if (!label) {
    REPORT_ERROR(FORMAT_WITHOUT_LABEL);
    COMPILE_FORMAT();
    return;
  }
  bool made_by_statement = DRIVER.SYMBOL_WAS_NEW && DRIVER.CURRENT_SYMBOL == label;
  if (!made_by_statement) {
    if (label->H3 & LABEL_REFERENCES_CHECKED) report_on_label(MUST_NOT_END_DO_LOOP, label);
    constexpr std::uint32_t FORMAT_AND_JUMP = LABEL_OF_FORMAT | LABEL_JUMPED_TO;
    if ((label->H3 & FORMAT_AND_JUMP) == FORMAT_AND_JUMP) report_on_label(FORMAT_LABEL_JUMPED_TO, label);
  }
  label->H3 |= LABEL_OF_FORMAT;
  if (DRIVER.SPEC_PART_OPEN) {
    hold_statement();
    return;
  }
  COMPILE_FORMAT();
  report_pending();
  if (DRIVER.PENDING_MESSAGE == 0 && DRIVER.TOKEN_CURSOR != DRIVER.TOKEN_COUNT) REPORT_ERROR(CHARACTERS_AT_END);
  DRIVER.PREVIOUS_WAS_JUMP = DRIVER.JUMP_BEFORE_STATEMENT;  // a FORMAT is jumped over
}

void end_statement() {
  if (TOKEN_BUFFER[DRIVER.TOKEN_CURSOR] != END_TOKEN) {
    unidentified();
    return;
  }
  if (SYMBOL_ENTRY* label = DRIVER.CURRENT_STATEMENT_LABEL) {
    if (label->H3 & LABEL_OF_FORMAT) report_on_label(USED_AS_FORMAT, label);
    if (label->H3 & LABEL_ENDS_DO_LOOP) {
      report_on_label(MUST_NOT_END_DO_LOOP, label);
      CLOSE_LABELLED_DO(1);
    }
  }
  if (CODEGEN.OPTIMISATION_PASS == 1) {
    START_PASS_TWO();  // the saved statements are read again
    return;
  }
  END_OF_UNIT();
  // Under "mklib" every unit is an object of its own.
  if (OPTIONS.mklib) WRITE_UNIT_OBJECT();
  START_PROGRAM_UNIT(true);
}

void unit_structure(const Statement& statement) {
  switch (statement.code) {
    case FORMAT_CODE: format_statement(); return;
    case ENTRY_CODE:
      if (DRIVER.SPEC_PART_OPEN) {
        hold_statement();
        return;
      }
      COMPILE_UNIT_HEADER();
      DRIVER.UNREACHABLE_CHECK = 0;
      return;
    case END_CODE: end_statement(); return;
    case DUMP_CODE: DUMP_REGISTER_STATE(" "); return;
    case SYMTAB_CODE: SYMBOL_LISTING(0); return;
    default: unidentified(); return;
  }
}

AfterStep compile_statement(Statement& statement) {
  switch (class_of(statement.code)) {
    case HEADER_CLASS:
    case IMPLICIT_CLASS:
    case DECLARATION_CLASS: return header_or_declaration(statement);
    case EXECUTABLE_CLASS: return executable(statement);
    case UNIT_STRUCTURE_CLASS: unit_structure(statement); return NEXT_STATEMENT;
    default: unidentified(); return NEXT_STATEMENT;  // an argument-passing keyword
  }
}

// Classification steps 4 to 14 for the statement's code.
void run_statement(Statement& statement) {
  std::int32_t code = statement.code;
  if (code == 0) {
    if (DRIVER.CIF_SKIP_LEVEL != 0) return;
    if (OPTIONS.noansi && OPTIONS.macros && DRIVER.TOKEN_CURSOR == 1) EXPAND_MACRO_STATEMENT();
    else unidentified();
    return;
  }
  std::int32_t statement_class = class_of(code);
  statement.phase_class = statement_class;
  // Made also while conditional compilation skips the statement.
  if (!keyword_allows()) {
    after_statement(STEP_2, statement);
    return;
  }
  if (statement_class == CONDITIONAL_CLASS) {
    conditional_compilation(code);
    return;
  }
  if (DRIVER.CIF_SKIP_LEVEL != 0) return;
  SYMBOL_ENTRY* label = DRIVER.CURRENT_STATEMENT_LABEL;
  if (statement_class < EXECUTABLE_CLASS && label) {
    RESET_REGISTER_MODEL();
    if (code != SPECIAL_CODE) label->H3 |= LABEL_REFERENCES_CHECKED;
  }
  if (statement_class == DIRECTIVE_CLASS) {
    directive(statement);
    return;
  }
  if (!order_allows(code)) return;
  if (wants_prologue(statement)) STATEMENT_PROLOGUE();
  AfterStep step = compile_statement(statement);
  report_pending();
  if (step != NEXT_STATEMENT) after_statement(step, statement);
}

void dispatch(bool dependent) {
  Statement statement;
  statement.dependent = dependent;
  statement.code = recognise(false);
  run_statement(statement);
}

void compile_dependent_statement() {
  mark_depth0_tokens(DRIVER.TOKEN_CURSOR);
  dispatch(true);
  // Whatever became of the dependent statement, the jump over it lands
  // behind it.
  if (DRIVER.LOGICAL_IF_LABEL) place_logical_if_label();
}

}  // namespace

void STATEMENT_DISPATCH() { dispatch(false); }

void SAVE_STATEMENT_COPY(std::int32_t first, std::int32_t last, std::int32_t code) {
  HeldStatement held;
  held.LABEL = DRIVER.CURRENT_STATEMENT_LABEL;
  held.LINE = DRIVER.STATEMENT_LINE;
  held.CODE = code;
  held.SPECIAL_MODE = DRIVER.SPECIAL_MODE;
  if (last >= first) held.WORDS.assign(TOKEN_BUFFER + first, TOKEN_BUFFER + last + 1);
  held.WORDS.push_back(END_TOKEN);
  DRIVER.HELD_STATEMENT_LIST.push_back(std::move(held));
}

}  // namespace korvo
