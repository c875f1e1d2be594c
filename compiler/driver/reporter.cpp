/*
 * Turns a message number or a literal text into one finished line, shows it and counts it.
 * REPORT_ERROR fetches the stored text and skips suppressed numbers; report then settles the
 * severity from the text's prefix and the one-time overrides, drops what the options hide, and
 * builds the line in DRIVER.LISTING_LINE from header, text and additions. The line goes to the
 * console and, where allowed, to the listing before the counters move. A fatal message, or any
 * reported one under errfail, leaves through END_RUN_AFTER_FATAL. The inserts read shared state,
 * so callers must set it first.
 */
#include "compiler/driver/reporter.h"

#include <array>
#include <optional>
#include <string>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/end_of_run.h"
#include "compiler/driver/listing.h"
#include "compiler/driver/message_catalogue.h"
#include "compiler/expr/expression.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program_control.h"
#include "platform/text.h"

namespace korvo {
namespace {

constexpr std::int32_t SYNTAX_ERROR = 356;
constexpr std::int32_t COMPILATION_FAILED = 294;
constexpr std::int32_t UNCHECKED_ARGUMENTS = 261;
constexpr std::size_t CONSOLE_PIECE = 75;
constexpr std::size_t UNBROKEN_PIECE = 60;
constexpr std::size_t MESSAGE_NAME_FIELD = 32;

// Texts of insert %4, by operator code 1 to 28.
constexpr std::array<std::string_view, 29> OPERATOR_SPELLINGS = {
    "",     "(",     ",",    ":",     "=",     "",      "//",   "**",    "*",     "+",
    "-",    "/",     ".LT.", ".LE.",  ".EQ.",  ".GE.",  ".GT.", ".NE.",  ".AND.", ".OR.",
    ".NOT.", ".EQV.", ".NEQV.", "(",  "(",     "(",     "(",    "+",     "-"};

// Texts of insert %9, by usage code 1 to 15.
constexpr std::array<std::string_view, 16> USAGE_PHRASES = {
    "",
    "a local",
    "a dummy argument",
    "a common",
    "an intrinsic function",
    "an external",
    "a program unit",
    "a parameter",
    "a dummy procedure",
    "a statement function",
    "an entry point",
    "xxx",
    "a subroutine",
    "a special external",
    "an internal procedure",
    "an namelist group name"};
constexpr std::uint32_t SUBROUTINE_USAGE = 12;
// A typed entry of usage 12 is an external function.
constexpr std::string_view EXTERNAL_FUNCTION_PHRASE = "an external function";

// Texts of insert %:, by type code 1 to 12.
constexpr std::array<std::string_view, 13> TYPE_WORDS = {
    "",          "INTEGER*1", "INTEGER*2", "INTEGER*4", "REAL*4",    "REAL*8",   "COMPLEX*8",
    "COMPLEX*16", "LOGICAL*1", "LOGICAL*2", "LOGICAL*4", "CHARACTER", "INTEGER*4"};

enum class Severity { Error, Warning, Comment };

// The text is a view into the stored message, which must outlive this record.
struct Classified {
  Severity severity = Severity::Error;
  bool fatal = false;
  std::string_view text;
};

// Splits the two-character prefix from the text: "*FCompiler failure on pass2" becomes fatal,
// severity Error, with the text "Compiler failure on pass2". "*A" is a warning while extensions
// are accepted and an error under "ansi". A text without a known prefix stays whole and is an
// error.
Classified classify(std::string_view stored) {
  Classified message{Severity::Error, false, stored};
  std::string_view prefix = stored.substr(0, 2);
  if (prefix == "*A") message.severity = OPTIONS.noansi ? Severity::Warning : Severity::Error;
  else if (prefix == "*W") message.severity = Severity::Warning;
  else if (prefix == "*C") message.severity = Severity::Comment;
  else if (prefix == "*F") message.fatal = true;
  else return message;
  message.text = stored.substr(2);
  return message;
}

bool suppressed(std::int32_t number) {
  for (const OPTION_NODE* node = DRIVER.SUPPRESSED_MESSAGE_LIST; node; node = node->NEXT)
    if (node->NUMBER == number) return true;
  return false;
}

// Errors pass every test here. On pass 2 warnings and comments are held back as if silent were
// set.
bool dropped(Severity severity) {
  if (severity == Severity::Comment && OPTIONS.no_comments) return true;
  if (severity == Severity::Warning && OPTIONS.no_warnings) return true;
  return severity != Severity::Error && (OPTIONS.silent || CODEGEN.OPTIMISATION_PASS == 2);
}

// The name of the source file being compiled as a full path (in upper case
// where names ignore case), or the path shown last when none is being
// compiled.
std::string brief_path() {
  // FILE_INDEX counts from 1. A negative value becomes a huge unsigned one and fails the range
  // test like 0 does, so the last path is answered.
  std::size_t index = static_cast<std::size_t>(DRIVER.FILE_INDEX);
  if (DRIVER.COMPILING_FILE && index >= 1 && index <= DRIVER.SOURCE_FILE_LIST.size()) {
    const std::string& name = DRIVER.SOURCE_FILE_LIST[index - 1].SOURCE;
    std::string path;
    if (platform::RESOLVE_PATH_NAME(name, path) != 0) path = name;
    DRIVER.LAST_PATH = platform::SHOWN_PATH(path);
  }
  return DRIVER.LAST_PATH;
}

void put_header(Severity severity, bool compilation_failed) {
  if (OPTIONS.brief) {
    LIST_PUT_TEXT(severity == Severity::Error ? "ERROR" : severity == Severity::Warning ? "WARNING" : "COMMENT");
    LIST_PUT_TEXT("  ");
    LIST_PUT_TEXT(brief_path());
    LIST_PUT_TEXT(" ");
    // The message that the compilation failed repeats the line of the last brief message instead
    // of taking the current statement's line.
    if (!compilation_failed) DRIVER.LAST_BRIEF_LINE = DRIVER.STATEMENT_LINE;
    LIST_PUT_INT4(DRIVER.LAST_BRIEF_LINE);
    LIST_PUT_TEXT(": ");
    return;
  }
  ECHO_ERROR_LINE();
  LIST_PUT_TEXT(severity == Severity::Error ? ERROR_HEADER : severity == Severity::Warning ? WARNING_HEADER
                                                                                          : COMMENT_HEADER);
  LIST_PUT_TEXT(" ");
}

// The type of an entry that has none yet comes from its first letter.
std::uint32_t implicit_type(SYMBOL_ENTRY& entry) {
  // Types an entry by its first letter: "COUNT" uses slot 2 of the table. A negative rule means
  // CHARACTER, the default integer follows DEFAULT_INTEGER_SIZE, and other rules are type codes
  // themselves. A name that does not begin with A to Z gets no type.
  const char* name = (entry.KIND & KIND_MASK) == NAME_KIND ? SYMBOL_NAME_TEXT(entry) : nullptr;
  if (!name || name[0] < 'A' || name[0] > 'Z') return NO_TYPE;
  std::int32_t rule = DRIVER.IMPLICIT_TYPE_TABLE[static_cast<std::size_t>(name[0] - 'A')];
  std::uint32_t type = rule < 0 ? CHTYPE
                       : rule == DEFAULT_INTEGER_TYPE ? (DRIVER.DEFAULT_INTEGER_SIZE == 2 ? I2TYPE : I4TYPE)
                                                      : static_cast<std::uint32_t>(rule);
  // Codes beyond CHTYPE must stop here, before the shift below writes the code into H3.
  if (type == NO_TYPE || type > CHTYPE) return NO_TYPE;
  // The type is stored in the entry, so reporting a message can change the symbol: later readers
  // find it typed, and an entry without a usage also gets the lowest bit of H3.
  entry.H3 = (entry.H3 & ~TYPE_MASK) | (type << TYPE_SHIFT);
  if (SYMBOL_USAGE(entry) == 0) entry.H3 |= 1;
  return type;
}

void put_type_insert() {
  if (DRIVER.TYPE_INSERT_EXTERNAL) {
    LIST_PUT_TEXT("EXTERNAL ");
    return;
  }
  SYMBOL_ENTRY* entry = DRIVER.CURRENT_SYMBOL;
  if (!entry) return;
  std::uint32_t type = SYMBOL_TYPE(*entry);
  if (type == NO_TYPE) type = implicit_type(*entry);
  if (type == NO_TYPE || type >= TYPE_WORDS.size()) return;
  LIST_PUT_TEXT(TYPE_WORDS[type]);
  LIST_PUT_TEXT(" ");
}

void put_usage_insert() {
  SYMBOL_ENTRY* entry = DRIVER.CURRENT_SYMBOL;
  if (entry) {
    // The usage indexes USAGE_PHRASES directly, so it must stay within 0 to 15.
    std::uint32_t usage = SYMBOL_USAGE(*entry);
    if (usage == SUBROUTINE_USAGE && SYMBOL_TYPE(*entry) != NO_TYPE) LIST_PUT_TEXT(EXTERNAL_FUNCTION_PHRASE);
    else LIST_PUT_TEXT(USAGE_PHRASES[usage]);
  }
  LIST_PUT_TEXT(" ");
}

// The text with its inserts; false when %1 names a hidden entry, which
// turns the whole message into a syntax error.
bool put_text(std::string_view text) {
  // An insert brings its own blank, so "%3is not yet built" with the name FOO gives "FOO" in
  // quotes, a blank, then the rest. A "%" at the very end is dropped.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      LIST_PUT_TEXT(text.substr(i, 1));
      continue;
    }
    if (++i >= text.size()) break;
    switch (text[i]) {
      case '1':
        // By now part of the line may already be written, so the caller has to clear it before
        // trying another text.
        if (DRIVER.CURRENT_SYMBOL && (DRIVER.CURRENT_SYMBOL->H3A & H3A_HIDDEN)) return false;
        LIST_PUT_SYMBOL(DRIVER.CURRENT_SYMBOL);
        LIST_PUT_TEXT(" ");
        break;
      case '2':
        LIST_PUT_TEXT("Label ");
        if (DRIVER.CURRENT_SYMBOL) LIST_PUT_INT4(static_cast<std::int32_t>(DRIVER.CURRENT_SYMBOL->NAME));
        LIST_PUT_TEXT(" ");
        break;
      case '3':
        LIST_PUT_TEXT("\"");
        LIST_PUT_TEXT(DRIVER.MESSAGE_NAME_TEXT);
        LIST_PUT_TEXT("\" ");
        break;
      case '4': {
        std::int32_t code = EXPR.CURRENT_OPERATOR;
        if (code >= 1 && code <= 28) {
          LIST_PUT_TEXT("\"");
          LIST_PUT_TEXT(OPERATOR_SPELLINGS[static_cast<std::size_t>(code)]);
          LIST_PUT_TEXT("\" ");
        } else {
          LIST_PUT_TEXT("\" ? ");
        }
        break;
      }
      case '5':
        LIST_PUT_TEXT(DRIVER.CURRENT_KEYWORD_TEXT ? DRIVER.CURRENT_KEYWORD_TEXT : "");
        LIST_PUT_TEXT(" ");
        break;
      case '6':
        LIST_PUT_SYMBOL(STMT.CURRENT_COMMON_BLOCK ? STMT.CURRENT_COMMON_BLOCK->NAME : nullptr);
        LIST_PUT_TEXT(" ");
        break;
      case '7': LIST_PUT_INT4(static_cast<std::int32_t>(EXPR.CONSTANT_ACCUMULATOR.WORDS[0])); break;
      case '8':
        if (DRIVER.CURRENT_SYMBOL) LIST_PUT_TEXT(INTRINSIC_GENERIC_NAME(DRIVER.CURRENT_SYMBOL->H5));
        break;
      case '9': put_usage_insert(); break;
      case ':': put_type_insert(); break;
      default: break;  // an unknown insert is dropped with its "%"
    }
    // An insert ends with its own blank; a blank that the text puts after
    // it as well is dropped, so that no two stand together.
    if (i + 1 < text.size() && text[i + 1] == ' ' && DRIVER.LISTING_LINE.ends_with(' ')) ++i;
  }
  return true;
}

void write_message_line() {
  ECHO_MESSAGE_LINE(DRIVER.LISTING_LINE);
  if (!DRIVER.LISTING_OFF && !DRIVER.OPTIONS_BEING_READ) {
    std::int32_t listing_switch = OPTIONS.listing;
    // The switch is on only for this one write and then goes back to its former value. While
    // options are being read, or with LISTING_OFF set, the line reaches the console only.
    OPTIONS.listing = 1;
    LIST_WRITE_LINE();
    OPTIONS.listing = listing_switch;
  }
  DRIVER.LISTING_LINE.clear();
}

void count(Severity severity) {
  switch (severity) {
    case Severity::Error:
      ++DRIVER.UNIT_ERROR_COUNT;
      ++DRIVER.RUN_ERROR_COUNT;
      DRIVER.ERROR_REPORTED = 1;
      DRIVER.FILE_HAS_ERRORS = 1;
      // An error on pass 1 gives up optimisation: the pass returns to 0 and the option is switched
      // off.
      if (CODEGEN.OPTIMISATION_PASS == 1) {
        CODEGEN.OPTIMISATION_PASS = 0;
        OPTIONS.optimise = 0;
      }
      break;
    case Severity::Warning: ++DRIVER.UNIT_WARNING_COUNT; break;
    case Severity::Comment: ++DRIVER.UNIT_COMMENT_COUNT; break;
  }
}

// For a number outside the catalogue, say 9999, stored is the text of message 0, while number and
// undefined both hold 9999, which the line then shows after "NUMBER".
struct MessageCall {
  std::string_view stored;                     // the text in catalogue form
  std::optional<std::int32_t> number;          // as the caller passed it; none for a literal text
  std::optional<std::int32_t> undefined;       // a number outside the catalogue
};

void report(const MessageCall& call) {
  Classified message = classify(call.stored);
  if (!message.fatal) {
    // When both overrides are set the error wins, being applied last. A fatal message ignores
    // them.
    if (DRIVER.MESSAGE_AS_WARNING) message.severity = Severity::Warning;
    if (DRIVER.MESSAGE_AS_ERROR) message.severity = Severity::Error;
  }
  // Reset before the drop test, so that an override serves one message even if that message is not
  // shown.
  DRIVER.MESSAGE_AS_WARNING = 0;
  DRIVER.MESSAGE_AS_ERROR = 0;
  // Judged on the overridden severity: a comment raised to an error is shown under no_comments,
  // and an error lowered to a warning can be dropped.
  if (!message.fatal && dropped(message.severity)) return;

  bool compilation_failed = call.number == COMPILATION_FAILED;
  std::string_view text = message.text;
  // A hidden symbol sends the loop round again with the syntax error text, keeping the severity
  // and number of the original message. The text of message 356 must not contain %1, or the loop
  // would not end while that symbol is current.
  for (;;) {
    DRIVER.LISTING_LINE.clear();
    put_header(message.severity, compilation_failed);
    if (OPTIONS.error_numbers && call.number) {
      LIST_PUT_TEXT("(");
      LIST_PUT_INT4(*call.number);
      LIST_PUT_TEXT(") ");
    }
    if (put_text(text)) break;
    text = classify(MESSAGE_CATALOGUE[SYNTAX_ERROR]).text;
  }
  if (DRIVER.RELATED_LINE != 0 && DRIVER.RELATED_LINE != DRIVER.STATEMENT_LINE) {
    LIST_PUT_TEXT(" (See line ");
    LIST_PUT_INT4(DRIVER.RELATED_LINE);
    LIST_PUT_TEXT(")");
  }
  // Outside pass 2 a related line serves one shown message; on pass 2 it is kept.
  if (CODEGEN.OPTIMISATION_PASS != 2) DRIVER.RELATED_LINE = 0;
  if (call.undefined) {
    LIST_PUT_TEXT(" NUMBER ");
    LIST_PUT_INT4(*call.undefined);
  }
  if (DRIVER.INCLUDE_LEVEL > 0) {
    LIST_PUT_TEXT(" - IN INSERT FILE ");
    std::string name, path;
    if (platform::GET_PATH(DRIVER.SOURCE_UNIT, name) == 0) {
      if (platform::RESOLVE_PATH_NAME(name, path) != 0) path = name;
      LIST_PUT_TEXT(path);
      DRIVER.LAST_PATH = path;
    }
  }
  write_message_line();
  // Counting has to come before the fatal exit, which does not return.
  count(message.severity);
  if (message.fatal || OPTIONS.errfail) END_RUN_AFTER_FATAL();
}

}  // namespace

void REPORT_ERROR(std::int32_t number) {
  // Names beginning with either of these two prefixes never get message 261.
  if (number == UNCHECKED_ARGUMENTS && DRIVER.CURRENT_SYMBOL &&
      (DRIVER.CURRENT_SYMBOL->KIND & KIND_MASK) == NAME_KIND) {
    std::string_view name = SYMBOL_NAME_TEXT(*DRIVER.CURRENT_SYMBOL);
    if (name.starts_with("VERUR@") || name.starts_with("WINDOW_UPDATE@")) return;
  }
  MessageCall call{{}, number, {}};
  if (number < 0 || number > LAST_MESSAGE_NUMBER) {
    call.undefined = number;
    number = 0;
  }
  call.stored = MESSAGE_CATALOGUE[static_cast<std::size_t>(number)];
  // Suppression spares fatal messages and numbers outside the catalogue, which are always passed
  // on.
  if (!call.undefined && suppressed(number) && !classify(call.stored).fatal) return;
  report(call);
}

void REPORT_TEXT_MESSAGE(std::string_view text) {
  // One closing "#" is taken as the end mark of the text and not shown.
  if (text.ends_with('#')) text.remove_suffix(1);
  report(MessageCall{text, {}, {}});
}

void REPORT_FATAL(std::int32_t number) {
  REPORT_ERROR(number);
  // Reached when REPORT_ERROR returns, as it does for a number whose text is not fatal; it keeps
  // the promise not to return.
  END_RUN_AFTER_FATAL();
}

void NOT_YET_BUILT(std::string_view routine) {
  SET_MESSAGE_NAME_TEXT(routine);
  REPORT_TEXT_MESSAGE("*FInternal compiler error - %3is not yet built");
  END_RUN_AFTER_FATAL();
}

void CHECK_NAME_FIELD(std::string_view name, std::size_t field, std::string_view what) {
  // A name exactly as long as the field still fits. The message shows at most its first 32
  // characters.
  if (name.size() <= field) return;
  SET_MESSAGE_NAME_TEXT(name);
  REPORT_TEXT_MESSAGE("*F" + std::string(what) + " name %3is longer than " + std::to_string(field) +
                      " characters");
}

void SET_MESSAGE_NAME_TEXT(std::string_view text) {
  DRIVER.MESSAGE_NAME_TEXT = std::string(text.substr(0, MESSAGE_NAME_FIELD));
}

void ECHO_MESSAGE_LINE(std::string_view line) {
  if (OPTIONS.brief) {
    platform::COU(line);
    return;
  }
  bool split = false;
  while (line.size() > CONSOLE_PIECE) {
    // The search starts at the second character, so a leading blank cannot give an empty piece,
    // and the position found is one less than in the line. In a line of 80 characters with its
    // last usable blank at index 70, blank is 69: 70 characters are written, the blank is dropped
    // and 9 remain.
    std::size_t blank = line.substr(1, CONSOLE_PIECE).rfind(' ');
    if (blank == std::string_view::npos) {
      platform::COU(line.substr(0, UNBROKEN_PIECE));
      line.remove_prefix(UNBROKEN_PIECE);
    } else {
      platform::COU(line.substr(0, blank + 1));
      line.remove_prefix(blank + 2);
    }
    split = true;
  }
  // An empty line is written when it was passed in empty, but not when splitting used up the text.
  if (!line.empty() || !split) platform::COU(line);
}

void END_RUN_AFTER_FATAL() {
  // The report belongs to a source file (or closes the option reading); a
  // fatal message raised by the report itself does not start it again.
  if (!DRIVER.ENDING_AFTER_FATAL && (DRIVER.COMPILING_FILE || DRIVER.OPTIONS_BEING_READ)) {
    DRIVER.ENDING_AFTER_FATAL = 1;
    clock2();
  }
  // The exit with status 1 below is for a run whose resume point is not set yet.
  if (DRIVER.RESUME_POINT_SET) DRIVER.RESUME_POINT.JUMP();
  platform::EXIT(1);
}

}  // namespace korvo
