/*
 * Collects the compiler's options and file names from three sources: the defaults file korvo.opt,
 * the command line with an option file named on it, and the OPTIONS statement. READ_OPTIONS resets
 * the settings, then draws words from nextopt, which hides the source a word comes from. Option
 * words are looked up in the option table by apply_option, which sets variables, runs the word's
 * action and says how the next file word is to be read. OPTIONS_STATEMENT feeds its words through
 * the same path with STATEMENT_MODE set. What the steps must remember between words lives in
 * DRIVER.OPTION_READER, which READ_OPTIONS starts afresh.
 */
#include "compiler/driver/option_sources.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <filesystem>
#include <fstream>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/config_editor.h"
#include "compiler/driver/option_table.h"
#include "compiler/driver/placeholders.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/tokens.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/program_control.h"
#include "platform/text.h"

namespace korvo {
namespace {

constexpr std::size_t OPTION_FILE_LINE = 160;
constexpr std::size_t STATEMENT_WORD = 20;

// Messages of the option sources.
constexpr std::int32_t BAD_STATEMENT_LIST = 35;     // "Bracket or comma expected"
constexpr std::int32_t ARCHIVE_NAME_TWICE = 293;
constexpr std::int32_t BINARY_NAME_WITH_WILDCARD = 309;
constexpr std::int32_t INVALID_OPTIONS_DIRECTIVE = 312;
constexpr std::int32_t UNKNOWN_COMMAND_LINE_OPTION = 316;
constexpr std::int32_t OPTION_NEEDS_ARGUMENT = 317;
constexpr std::int32_t LISTING_NAME_TWICE = 318;
constexpr std::int32_t BINARY_NAME_TWICE = 319;
constexpr std::int32_t NO_FILES = 320;
constexpr std::int32_t COMMAND_LINE_ONLY = 354;
constexpr std::int32_t UNKNOWN_OPTION = 355;
constexpr std::int32_t WEITEK_NOT_AVAILABLE = 363;
constexpr std::int32_t OPTIMISE_CONFLICT = 370;
constexpr std::int32_t NESTED_OPTION_FILE = 409;
constexpr std::int32_t CONFLICT_ON_COMMAND_LINE = 415;
constexpr std::int32_t CONFLICT_IN_STATEMENT = 416;
constexpr std::int32_t OPTION_FILE_NOT_OPENED = 420;
constexpr std::int32_t TOO_MANY_FILES = 425;
constexpr std::int32_t FILE_DOES_NOT_EXIST = 426;
constexpr std::int32_t NOT_IN_DEFAULTS_FILE = 429;
constexpr std::int32_t LIBRARY_OPTION_IGNORED = 440;
constexpr std::int32_t NO_LIBRARY_FILE = 441;
constexpr std::int32_t STACK_NEEDS_VALUE = 442;
constexpr std::int32_t PARAMS_WITHOUT_LGO = 446;
constexpr std::int32_t TOO_MANY_PARAMS = 447;
constexpr std::int32_t NO_WILDCARD_MATCH = 448;
constexpr std::int32_t BAD_CODE_BUFFER = 453;
constexpr std::int32_t BAD_DATA_BUFFER = 454;

// What the next file word means, after an option that asks for one.
enum class FileWordState { Source, Object, Listing, Archive, Skipped };

#ifdef _WIN32
constexpr bool WINDOWS_HOST = true;
#else
constexpr bool WINDOWS_HOST = false;
#endif

OptionReaderState& reader() { return DRIVER.OPTION_READER; }

std::string lower(std::string_view text) { return platform::LCASE(text); }

bool ends_with_suffix(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() && lower(name.substr(name.size() - suffix.size())) == suffix;
}

// On a host whose paths begin with "/", a word that begins with "/" and
// holds a further "/" is a path, not an option.
bool is_option_word(std::string_view word) {
  // Off Windows "/list" is an option and "/home/prog.for" a path; on Windows both count as
  // options.
  if (word.empty() || (word[0] != '/' && word[0] != '-')) return false;
  return WINDOWS_HOST || word[0] == '-' || word.find('/', 1) == std::string_view::npos;
}

void report_with_name(std::int32_t number, std::string_view name) {
  SET_MESSAGE_NAME_TEXT(name);
  REPORT_ERROR(number);
}

[[noreturn]] void fatal_with_name(std::int32_t number, std::string_view name) {
  SET_MESSAGE_NAME_TEXT(name);
  REPORT_FATAL(number);
}

// An unknown word: an error in an OPTIONS statement, fatal elsewhere.
void unknown_option(std::string_view text) {
  if (reader().STATEMENT_MODE) report_with_name(UNKNOWN_OPTION, text);
  else fatal_with_name(UNKNOWN_COMMAND_LINE_OPTION, text);
}

void add_library(std::string name) {
  ADD_LINK_LIBRARY(std::move(name));
  reader().LIBRARY_NAMED = 1;
}

// A number from the next command-line argument; false when it is missing
// or not a number.
bool number_argument(long& value) { return platform::CMNUM(value) == 0; }

void push_back_word(std::string word) {
  reader().PUSHED_BACK_WORD = std::move(word);
  reader().HAS_PUSHED_BACK_WORD = 1;
}

void suppress_message(std::string_view written) {
  std::string word = nextopt();
  if (word.empty()) fatal_with_name(OPTION_NEEDS_ARGUMENT, written);
  bool digits = std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
  // The four-digit limit keeps stol within range; a longer or non-numeric word becomes 0 and is
  // refused by the range test below.
  long number = digits && word.size() <= 4 ? std::stol(word) : 0;
  if (number < 1 || number > 900) {
    unknown_option(word);
    return;
  }
  OPTION_NODE* node = NEW_OPTION_NODE();
  node->NUMBER = number;
  node->NEXT = DRIVER.SUPPRESSED_MESSAGE_LIST;
  DRIVER.SUPPRESSED_MESSAGE_LIST = node;
}

void open_usage_facts(std::string_view written, bool append) {
  std::string name = nextopt();
  if (name.empty() || name[0] == '-') fatal_with_name(OPTION_NEEDS_ARGUMENT, written);
  platform::Unit unit = platform::CLOSED_UNIT;
  int status = append ? platform::OPENRW(name, unit) : platform::OPENW(name, unit);
  // Appending opens the file for both reading and writing and moves to its end, so the new facts
  // follow those already there.
  if (status == 0 && append) status = platform::FPOS_EOF(unit);
  if (status != 0) platform::ERR77(status, name);
  DRIVER.USAGE_FACTS_FILE = unit;
  OPTIONS.prolog_info = 1;
}

void open_named_option_file() {
  OptionReaderState& state = reader();
  // A named option file may be opened from the command line or while korvo.opt is read, but not
  // from within another named one.
  if (state.FILE_UNIT != platform::CLOSED_UNIT && !state.DEFAULTS) REPORT_FATAL(NESTED_OPTION_FILE);
  std::string name = nextopt();
  platform::Unit unit = platform::CLOSED_UNIT;
  if (platform::OPENR(name, unit) != 0) REPORT_FATAL(OPTION_FILE_NOT_OPENED);
  state.FILE_UNIT = unit;
  // 1000 lies beyond OPTION_FILE_LINE, so nextopt reads a line of the new file before it looks for
  // a word.
  state.POSITION = 1000;
  state.DEFAULTS = 0;
}

// "params": the remaining words, in their own case, are the program's.
void COLLECT_OPTION_ARGS() {
  std::vector<std::string> words;
  std::size_t length = 0;
  bool any = false;
  // The loop runs to the last word even when params is off, so that the program's words are not
  // read later as options or file names.
  for (std::string word = nextopt(); !word.empty(); word = nextopt()) {
    any = true;
    if (!OPTIONS.params) continue;
    // A word costs its length and one separator: "ab" and "cde" take 3 + 4 = 7. The total must
    // stay below LGO_PARAMETERS_FIELD; turning params off after the message drops the remaining
    // words and keeps the message from repeating.
    if (length + word.size() + 1 >= LGO_PARAMETERS_FIELD) {
      REPORT_ERROR(TOO_MANY_PARAMS);
      OPTIONS.params = 0;
      continue;
    }
    length += word.size() + 1;
    words.push_back(word);
  }
  if (!any) OPTIONS.params = 0;
  if (OPTIONS.params) DRIVER.LGO_PARAMETERS = std::move(words);
}

// The action of a found word beyond its assignments. Answers the meaning of
// the next file word.
FileWordState apply_action(const OptionRow& row, std::string_view written, std::string_view text) {
  OptionReaderState& state = reader();
  long value = 0;
  switch (row.action) {
    case OptionAction::None: break;
    case OptionAction::Reject: unknown_option(text); break;
    case OptionAction::CompileOnly: DRIVER.COMPILE_ONLY = 1; break;
    case OptionAction::Listing: return FileWordState::Listing;
    case OptionAction::Binary: DRIVER.COMPILE_ONLY = 1; return FileWordState::Object;
    case OptionAction::Dclvar:
      if (!state.STATEMENT_MODE) {
        std::string next = nextopt();
        std::string qualifier = lower(next);
        // "1" switches dclvar off and "2" is taken without further effect; another word belongs to
        // what follows and goes back for the next nextopt call.
        if (qualifier == "1") OPTIONS.dclvar = 0;
        else if (qualifier != "2") push_back_word(next);
      }
      break;
    case OptionAction::SpecialParameter:
      if (!number_argument(value)) fatal_with_name(OPTION_NEEDS_ARGUMENT, written);
      DRIVER.SPECIAL_PARAMETER_VALUE = static_cast<std::int32_t>(value);
      break;
    case OptionAction::Help:
      WRITE_OPTION_HELP();
      DRIVER.COMPILE_ONLY = 1;
      // A set RESULT makes READ_OPTIONS return at once, so help without a file name does not end
      // in NO_FILES.
      state.RESULT = 1;
      break;
    case OptionAction::Ignore: suppress_message(written); break;
    case OptionAction::PrologInfo: open_usage_facts(written, false); break;
    case OptionAction::AppendPrologInfo: open_usage_facts(written, true); break;
    case OptionAction::ConnectUnit:
      // The compiler has no Fortran file units of its own to connect: the
      // unit number and the file name are taken and have no further effect.
      if (!number_argument(value)) fatal_with_name(OPTION_NEEDS_ARGUMENT, written);
      nextopt();
      break;
    case OptionAction::OptionFile: open_named_option_file(); break;
    case OptionAction::Weitek: REPORT_FATAL(WEITEK_NOT_AVAILABLE);
    case OptionAction::Stack:
      if (!number_argument(value) || value < 0 || value > INT32_MAX) REPORT_FATAL(STACK_NEEDS_VALUE);
      DRIVER.STACK_SIZE = static_cast<std::int32_t>(value);
      break;
    case OptionAction::NoLink:
      // With lgo already set this word leaves COMPILE_ONLY as it is; an lgo given after it comes
      // too late for this test.
      if (!OPTIONS.lgo) DRIVER.COMPILE_ONLY = 1;
      break;
    case OptionAction::Link: DRIVER.COMPILE_ONLY = 0; break;
    case OptionAction::Params:
      // lgo must come before params. Without it the message is given, params stays off, and the
      // words are still taken off the command line.
      if (!OPTIONS.lgo) REPORT_ERROR(PARAMS_WITHOUT_LGO);
      OPTIONS.params = OPTIONS.lgo;
      COLLECT_OPTION_ARGS();
      state.PARAMS_TAKEN = 1;
      break;
    case OptionAction::Config:
      if (RUN_CONFIGURATOR(DRIVER.COMPILER_DIRECTORY + "korvo.opt") != 0) platform::EXIT(1);
      DRIVER.COMPILE_ONLY = 1;
      state.RESULT = 1;
      break;
    case OptionAction::Mklib: return FileWordState::Archive;
    case OptionAction::RedirectOutput: return FileWordState::Skipped;
    case OptionAction::DataBuffer:
      // The number is scaled by 1024 below, so the limit of INT32_MAX / 1024 = 2097151 keeps the
      // product within 32 bits. Values up to 10240 are accepted but change nothing; 20480 gives
      // 20971520.
      if (!number_argument(value) || value < 0 || value > INT32_MAX / 1024) REPORT_FATAL(BAD_DATA_BUFFER);
      if (value > 10240) DRIVER.DATA_REGION_SIZE = static_cast<std::int32_t>(value * 1024);
      break;
    case OptionAction::CodeBuffer:
      if (!number_argument(value) || value < 0 || value > INT32_MAX) REPORT_FATAL(BAD_CODE_BUFFER);
      if (value > INITIAL_REGION_SIZE) DRIVER.CODE_REGION_SIZE = static_cast<std::int32_t>(value);
      break;
    case OptionAction::Library: {
      std::string name = nextopt();
      if (name.empty()) REPORT_ERROR(NO_LIBRARY_FILE);
      else add_library(name);
      break;
    }
  }
  return FileWordState::Source;
}

// An option word as written, with its "/" or "-". Words of the option file
// and the command line are looked up in lower case; those of an OPTIONS
// statement as the statement gives them.
FileWordState apply_option(std::string_view written) {
  OptionReaderState& state = reader();
  std::string text = state.STATEMENT_MODE ? std::string(written.substr(1)) : lower(written.substr(1));
  // "-?" is the customary spelling of "-help".
  std::int32_t number = FIND_OPTION_WORD(text == "?" ? "help" : text);
  if (number == 0) {
    // The table is searched first, so a listed word that begins with "l" is not taken for a
    // library. Otherwise "-lFoo" adds "Foo": the name is cut from the word as written and so keeps
    // its case.
    if (!text.empty() && text[0] == 'l') add_library(std::string(written.substr(2)));
    else unknown_option(text);
    return FileWordState::Source;
  }
  const OptionRow& row = OPTION_TABLE()[static_cast<std::size_t>(number)];
  if (state.STATEMENT_MODE && !(row.flags & ALLOWED_IN_STATEMENT)) {
    REPORT_ERROR(COMMAND_LINE_ONLY);
    return FileWordState::Source;
  }
  if (state.DEFAULTS && !(row.flags & ALLOWED_IN_OPTION_FILE)) fatal_with_name(NOT_IN_DEFAULTS_FILE, written);
  // The conflict test comes before the assignments, and the word joins the list after it, so a
  // word is not tested against itself on its first use.
  for (std::int32_t earlier : state.GIVEN_OPTION_LIST)
    if (OPTIONS_CONFLICT(earlier, number))
      fatal_with_name(state.STATEMENT_MODE ? CONFLICT_IN_STATEMENT : CONFLICT_ON_COMMAND_LINE, text);
  state.GIVEN_OPTION_LIST.push_back(number);
  // The row's assignments come first, because an action may correct them, as "1" does for dclvar;
  // the derived settings come last, so they see both.
  for (const OptionAssignment& assignment : row.sets)
    if (assignment.variable) OPTIONS.*assignment.variable = assignment.value;
  FileWordState next = apply_action(row, written, text);
  DERIVE_OPTION_SETTINGS();
  return next;
}

void add_source_words(const std::string& word) {
  if (!platform::HAS_WILDCARD(word)) {
    ADD_SOURCE_FILE(word);
    return;
  }
  OptionReaderState& state = reader();
  state.WILDCARD_EXPANDED = 1;
  std::string pattern = word;
  std::size_t leaf = pattern.find_last_of("/\\");
  if (pattern.find('.', leaf == std::string::npos ? 0 : leaf + 1) == std::string::npos) pattern += ".for";
  platform::WildcardSearch search;
  std::string name;
  if (search.getfirstfilename(pattern, name) < 0) fatal_with_name(NO_WILDCARD_MATCH, pattern);
  do ADD_SOURCE_FILE(name);
  while (search.getnextfilename(name) >= 0);
  DRIVER.COMPILE_ONLY = 1;
}

// Null until a source file is listed. Object and listing names go to the latest entry, so the
// source file has to come before them on the command line.
SourceFileEntry* last_entry() {
  return DRIVER.SOURCE_FILE_LIST.empty() ? nullptr : &DRIVER.SOURCE_FILE_LIST.back();
}

void take_file_word(const std::string& word, FileWordState state) {
  OptionReaderState& flags = reader();
  // A name ending in ".for" is a source whatever option came before it: after an option that asks
  // for a listing name, "prog.for" is still compiled and the listing keeps its default name.
  if (state != FileWordState::Source && ends_with_suffix(word, ".for")) state = FileWordState::Source;
  switch (state) {
    case FileWordState::Source:
      add_source_words(word);
      flags.FILE_WORD_SEEN = 1;
      break;
    case FileWordState::Object:
      if (flags.WILDCARD_EXPANDED) fatal_with_name(BINARY_NAME_WITH_WILDCARD, word);
      if (flags.OBJECT_NAME_GIVEN) fatal_with_name(BINARY_NAME_TWICE, word);
      CHECK_NAME_FIELD(word, OBJECT_NAME_FIELD, "Object file");
      if (SourceFileEntry* entry = last_entry()) entry->OBJECT = word;
      flags.OBJECT_NAME_GIVEN = 1;
      break;
    case FileWordState::Listing:
      if (flags.LISTING_NAME_GIVEN) fatal_with_name(LISTING_NAME_TWICE, word);
      CHECK_NAME_FIELD(word, OBJECT_NAME_FIELD, "Listing file");
      if (SourceFileEntry* entry = last_entry()) entry->LISTING = word;
      flags.LISTING_NAME_GIVEN = 1;
      break;
    case FileWordState::Archive:
      if (flags.ARCHIVE_NAME_GIVEN) fatal_with_name(ARCHIVE_NAME_TWICE, word);
      DRIVER.MKLIB_ARCHIVE_NAME = platform::SET_SUFFIX(word, "lib");
      CHECK_NAME_FIELD(DRIVER.MKLIB_ARCHIVE_NAME, OBJECT_NAME_FIELD, "Library archive");
      flags.ARCHIVE_NAME_GIVEN = 1;
      break;
    case FileWordState::Skipped: break;
  }
}

void open_defaults_file() {
  std::string path = DRIVER.COMPILER_DIRECTORY + "korvo.opt";
  platform::Unit unit = platform::CLOSED_UNIT;
  if (platform::OPENR(path, unit) != 0) {
    // No option file is no failure; one that is there but cannot be read is.
    std::error_code error;
    if (std::filesystem::exists(path, error)) REPORT_FATAL(OPTION_FILE_NOT_OPENED);
    return;
  }
  // Opening may succeed on something that is not a plain file, such as a directory, so the kind is
  // checked too.
  if (!std::filesystem::is_regular_file(path)) {
    platform::CLOSEF(unit);
    REPORT_FATAL(OPTION_FILE_NOT_OPENED);
  }
  reader().FILE_UNIT = unit;
  reader().DEFAULTS = 1;
  reader().POSITION = 1000;
}

// "config" on the command line: the editor is to mend the option file, so
// the compiler does not read it as options first.
bool command_line_runs_editor() {
  bool found = false;
  // This is a trial pass over the command line; the second CMNAMR at the end lets READ_OPTIONS
  // begin again with the first word.
  platform::CMNAMR();
  for (std::string word = platform::CMNAM(); !word.empty(); word = platform::CMNAM()) {
    if (!is_option_word(word)) continue;
    std::int32_t number = FIND_OPTION_WORD(lower(std::string_view(word).substr(1)));
    OptionAction action = number != 0 ? OPTION_TABLE()[static_cast<std::size_t>(number)].action : OptionAction::None;
    if (action == OptionAction::Params) break;  // the rest are the program's own words
    found = found || action == OptionAction::Config;
  }
  platform::CMNAMR();
  return found;
}

// This has to run before the first option is read. OPTIONS members outside the list below are left
// as they were, while the reader's state is replaced as a whole.
void reset_option_settings() {
  DRIVER.COMPILE_ONLY = 0;
  for (std::int32_t OptionVariables::*variable :
       {&OptionVariables::system_libcheck, &OptionVariables::no_peep_hole, &OptionVariables::notracking,
        &OptionVariables::dv, &OptionVariables::aw, &OptionVariables::vp_print, &OptionVariables::ckc,
        &OptionVariables::special_concat, &OptionVariables::append_list, &OptionVariables::prolog_info,
        &OptionVariables::nobinary, &OptionVariables::macros})
    OPTIONS.*variable = 0;
  DRIVER.SPECIAL_PARAMETER_VALUE = 0;
  DRIVER.STACK_SIZE = 0;
  DRIVER.SUPPRESSED_MESSAGE_LIST = nullptr;
  DRIVER.RUN_ERROR_COUNT = 0;
  DRIVER.LISTING_LINE.clear();
  DRIVER.USAGE_FACTS_FILE = platform::CLOSED_UNIT;
  reader() = OptionReaderState{};
}

// The settings that are fixed once the command line is finished.
void finish_command_line() {
  DERIVE_OPTION_SETTINGS();
  // Errors that were not fatal have let the reading go on; they are turned into a failing result
  // here, before the checks on the options as a whole.
  if (DRIVER.ERROR_REPORTED) {
    reader().RESULT = 1;
    return;
  }
  if (!reader().FILE_WORD_SEEN) REPORT_FATAL(NO_FILES);
  // profile, map, xref and trees imply a listing, but nolist overrules them: xref with nolist
  // gives 0.
  OPTIONS.listing = (OPTIONS.listing || OPTIONS.profile || OPTIONS.map || OPTIONS.xref || OPTIONS.trees) &&
                    !OPTIONS.nolist;
  DRIVER.LISTING_REQUESTED = OPTIONS.listing;
  DRIVER.LISTING_OFF = !OPTIONS.listing;
  if (OPTIONS.optimise && (OPTIONS.debug || OPTIONS.undef || OPTIONS.xref || OPTIONS.docheck || OPTIONS.g ||
                           OPTIONS.profile || DRIVER.CHECK_LEVEL != 0))
    REPORT_FATAL(OPTIMISE_CONFLICT);
  if (reader().LIBRARY_NAMED && OPTIONS.nolink && !OPTIONS.lgo) REPORT_ERROR(LIBRARY_OPTION_IGNORED);
}

// The statement's words between quotes (as written) or brackets (lower-cased).
void statement_words(Word closing, bool lower_case) {
  std::int32_t& cursor = DRIVER.TOKEN_CURSOR;
  // Past TOKEN_COUNT the lambda gives END_TOKEN, so a statement without its closing mark cannot
  // lead the loop beyond the statement's tokens.
  auto at = [&cursor] { return cursor <= DRIVER.TOKEN_COUNT ? TOKEN_BUFFER[cursor] : END_TOKEN; };
  ++cursor;
  for (;;) {
    if (!lower_case)
      while (at() == ' ') ++cursor;
    std::string word;
    while (at() != ',' && at() != closing && at() != END_TOKEN) {
      // Characters after the twentieth are dropped, but the cursor still passes them.
      if (word.size() < STATEMENT_WORD) word += TOKEN_CHARACTER(at());
      ++cursor;
    }
    // A word takes effect before the mark after it is checked, so in a list with no closing
    // bracket the words read so far have been applied when the message appears.
    APPLY_OPTION_WORD(lower_case ? lower(word) : word);
    if (at() == ',') {
      ++cursor;
      continue;
    }
    if (at() != closing) {
      REPORT_ERROR(BAD_STATEMENT_LIST);
      return;
    }
    ++cursor;
    return;
  }
}

}  // namespace

void ADD_LINK_LIBRARY(std::string name) {
  if (DRIVER.LINK_LIBRARY_LIST.size() >= MAX_LINK_LIBRARIES) {
    SET_MESSAGE_NAME_TEXT(name);
    REPORT_TEXT_MESSAGE("*FToo many library files: %3is one more than " + std::to_string(MAX_LINK_LIBRARIES));
  }
  CHECK_NAME_FIELD(name, LINK_NAME_FIELD, "Library file");
  DRIVER.LINK_LIBRARY_LIST.push_back(std::move(name));
}

// Words come first from the push-back slot, then from the open option file and at last from the
// command line. An empty result marks the end of the words.
std::string nextopt() {
  OptionReaderState& state = reader();
  if (state.HAS_PUSHED_BACK_WORD) {
    state.HAS_PUSHED_BACK_WORD = 0;
    return std::move(state.PUSHED_BACK_WORD);
  }
  for (;;) {
    if (state.FILE_UNIT == platform::CLOSED_UNIT) return platform::CMNAM();
    while (state.POSITION < OPTION_FILE_LINE && state.LINE[state.POSITION] == ' ') ++state.POSITION;
    if (state.POSITION < OPTION_FILE_LINE) {
      // The last column is a blank, so this search finds one even behind a word at the end of the
      // line.
      std::size_t end = state.LINE.find(' ', state.POSITION);
      std::string word = state.LINE.substr(state.POSITION, end - state.POSITION);
      state.POSITION = end;
      return word;
    }
    std::string line;
    if (platform::READFA(state.FILE_UNIT, line) < 0) {
      platform::CLOSEF(state.FILE_UNIT);
      // Options from korvo.opt are forgotten for conflict checks, so the command line may
      // contradict a default.
      if (state.DEFAULTS) state.GIVEN_OPTION_LIST.clear();
      state.DEFAULTS = 0;
      state.FILE_UNIT = platform::CLOSED_UNIT;
      continue;
    }
    // At most 159 characters of a line count; the last column is a blank.
    line.resize(OPTION_FILE_LINE, ' ');
    line[OPTION_FILE_LINE - 1] = ' ';
    std::string_view trimmed = platform::TRIM(line);
    // Blank lines need no test: they become a line of blanks, and the loop goes on to read the
    // next.
    if (!trimmed.empty() && trimmed[0] == '#') continue;
    state.LINE = std::string(trimmed);
    state.LINE.resize(OPTION_FILE_LINE, ' ');
    state.POSITION = 0;
  }
}

namespace {

// A file whose first block holds a NUL byte is not text.
bool holds_binary_data(const std::string& name) {
  // An unreadable or empty file gives a count of 0 and so answers false.
  std::ifstream file(name, std::ios::binary);
  std::array<char, 4096> block{};
  file.read(block.data(), static_cast<std::streamsize>(block.size()));
  const auto read = static_cast<std::size_t>(file.gcount());
  return std::find(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(read), '\0') !=
         block.begin() + static_cast<std::ptrdiff_t>(read);
}

}  // namespace

void ADD_SOURCE_FILE(std::string name) {
  if (DRIVER.SOURCE_FILE_LIST.size() >= MAX_SOURCE_FILES) REPORT_FATAL(TOO_MANY_FILES);
  CHECK_NAME_FIELD(name, SOURCE_NAME_FIELD, "Source file");
  // The last of the three marks decides: in "lib/prog" it is the "/", so "lib/prog.for" is tried,
  // while "prog.f" keeps its name. base_end excludes the extension in both cases.
  std::size_t mark = name.find_last_of("\\/.");
  std::size_t base_end = name.size();
  if (mark == std::string::npos || name[mark] != '.') {
    if (platform::FILE_EXISTS(name + ".for")) name += ".for";
  } else {
    base_end = mark;
  }
  // The entry is added before the checks, so a name refused below stays in the list with its
  // default KIND and is not counted in SOURCES_TO_COMPILE.
  SourceFileEntry& entry = DRIVER.SOURCE_FILE_LIST.emplace_back();
  entry.SOURCE = name;
  if (!platform::FILE_EXISTS(name)) {
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::path(name), error)) {
      SET_MESSAGE_NAME_TEXT(name);
      REPORT_TEXT_MESSAGE("File %3is a directory, not a source file");
    } else {
      report_with_name(FILE_DOES_NOT_EXIST, name);
    }
    return;
  }
  // Objects and libraries go to the link step: ours (.obj, .lib) and those
  // of the C tool chains whose routines programs call (.o, .a).
  if (ends_with_suffix(name, ".lib") || ends_with_suffix(name, ".obj") || ends_with_suffix(name, ".o") ||
      ends_with_suffix(name, ".a")) {
    entry.KIND = LINK_ONLY_ENTRY;
    entry.OBJECT = name;
    return;
  }
  if (holds_binary_data(name)) {
    // An object or archive of another tool chain, or any file that is not
    // text, would only give a message for each of its "lines".
    SET_MESSAGE_NAME_TEXT(name);
    REPORT_TEXT_MESSAGE("File %3is not a Fortran source file: it holds binary data");
    return;
  }
  entry.KIND = COMPILE_ENTRY;
  ++DRIVER.SOURCES_TO_COMPILE;
  // For "src/prog.for" the separator is at 3 and base_end at 8, so the base is "prog" and the
  // object "prog.obj", without the directory. The test for 0 keeps base_end - 1 from wrapping
  // round for a name that begins with its only dot.
  std::size_t directory_end = name.find_last_of("\\/", base_end == 0 ? 0 : base_end - 1);
  std::size_t base_start = directory_end == std::string::npos ? 0 : directory_end + 1;
  std::string base = name.substr(base_start, base_end - base_start);
  entry.OBJECT = base + ".obj";
  entry.LISTING = base + ".lis";
  CHECK_NAME_FIELD(entry.OBJECT, OBJECT_NAME_FIELD, "Object file");
}

std::int32_t READ_OPTIONS() {
  reset_option_settings();
  if (!command_line_runs_editor()) open_defaults_file();
  OptionReaderState& state = reader();
  FileWordState next = FileWordState::Source;
  for (;;) {
    std::string word = nextopt();
    if (word.empty()) break;
    FileWordState meaning = next;
    // An option's claim on the next file word lasts for one word: another option in between
    // replaces it.
    next = FileWordState::Source;
    if (word == "-") {
      unknown_option("");
    } else if (is_option_word(word)) {
      next = apply_option(word);
    } else {
      take_file_word(word, meaning);
    }
    if (state.RESULT) return 1;
    if (state.PARAMS_TAKEN) break;
  }
  finish_command_line();
  return state.RESULT;
}

void OPTIONS_STATEMENT() {
  // Conflicts are judged within one statement; options from the command line or an earlier
  // statement do not count.
  reader().GIVEN_OPTION_LIST.clear();
  Word token = DRIVER.TOKEN_CURSOR <= DRIVER.TOKEN_COUNT ? TOKEN_BUFFER[DRIVER.TOKEN_CURSOR] : END_TOKEN;
  if (token == QUOTE_TOKEN) statement_words(QUOTE_TOKEN, false);
  else if (token == '(') statement_words(')', true);
  else REPORT_ERROR(INVALID_OPTIONS_DIRECTIVE);
}

std::int32_t APPLY_OPTION_WORD(std::string_view word) {
  OptionReaderState& state = reader();
  // DEFAULTS is set aside so that a statement word is judged by ALLOWED_IN_STATEMENT, and restored
  // for the reader. The added "-" stands for the mark that apply_option strips, and its answer is
  // ignored because no file word follows here.
  std::int32_t defaults = state.DEFAULTS;
  state.STATEMENT_MODE = 1;
  state.DEFAULTS = 0;
  apply_option("-" + std::string(word));
  state.STATEMENT_MODE = 0;
  state.DEFAULTS = defaults;
  return 0;
}

}  // namespace korvo
