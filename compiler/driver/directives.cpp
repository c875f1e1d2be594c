/*
 * Carries out directives by taking their operands straight from TOKEN_BUFFER and changing the
 * shared DRIVER and OPTIONS state that the source reader works from. Opening an include saves the
 * reader's state in slot INCLUDE_LEVEL, switches SOURCE_UNIT to the new file and raises the level
 * last; closing lowers the level and restores from that same slot, so the two must stay paired.
 * Fatal reports are expected not to return, as the code after them assumes success.
 */
#include "compiler/driver/directives.h"

#include <string>
#include <vector>

#include "compiler/driver/compiler_main.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/keywords.h"
#include "compiler/driver/numeric_constants.h"
#include "compiler/driver/option_sources.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/tokens.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/text.h"

namespace korvo {
namespace {

constexpr std::int32_t INVALID_INCLUDE = 109;
constexpr std::int32_t FILE_NOT_OPENED = 137;     // "*FFile %3 cannot be opened"
constexpr std::int32_t NESTED_TOO_DEEP = 138;     // "*FINCLUDE directives nested too deep (>10)"
constexpr std::int32_t SECOND_WINAPP = 452;
constexpr std::int32_t NOLIST_KEYWORD = 4;        // NOLIST, DONOTLISTSOURCE
constexpr std::size_t INCLUDE_NAME_FIELD = 128;

#ifdef _WIN32
constexpr char SEPARATOR = '\\';
#else
constexpr char SEPARATOR = '/';
#endif

// The directory that the compiler was installed with, searched last.
const std::string BUILT_IN_DIRECTORY = std::string(1, SEPARATOR) + "win32app" + SEPARATOR + "brenmor";

// The second pass of an optimised unit repeats its statements, so an include must not be opened or
// closed again, nor a library added twice.
bool second_pass() { return CODEGEN.OPTIMISATION_PASS == 2; }

std::string text_between(std::int32_t first, std::int32_t last) {
  if (last <= first + 1) return {};
  return COPY_WORDS_TO_BYTES({TOKEN_BUFFER + first + 1, static_cast<std::size_t>(last - first - 1)});
}

// The directories of the angle-bracket form, in the order they are tried.
std::vector<std::string> include_directories() {
  std::vector<std::string> directories;
  std::string list = platform::GETENV("KORVOLIBDIR").value_or("");
  std::size_t start = 0;
  while (start <= list.size()) {
    // Without a further semicolon the piece runs to the end of the list, and the next start then
    // lies past it and ends the loop. Blank pieces are dropped: "a; ;b" gives "a" and "b".
    std::size_t end = std::min(list.find(';', start), list.size());
    std::string directory(platform::TRIM_TRAILING(std::string_view(list).substr(start, end - start)));
    if (!platform::TRIM(directory).empty()) directories.push_back(directory);
    start = end + 1;
  }
  directories.push_back(DRIVER.COMPILER_DIRECTORY);
  directories.push_back(BUILT_IN_DIRECTORY);
  for (std::string& directory : directories) {
    directory = std::string(platform::TRIM_TRAILING(directory));
    // The caller puts a separator before the file name, so one at the end goes; a lone "/" is
    // kept, since removing it would leave an empty name.
    if (directory.size() > 1 && (directory.back() == '\\' || directory.back() == '/')) directory.pop_back();
  }
  return directories;
}

void report_malformed_winapp() { REPORT_TEXT_MESSAGE("Invalid WINAPP directive"); }

// A number of the WINAPP directive: an INTEGER*4 constant not below 0.
bool winapp_number() {
  SCAN_NUMERIC_CONSTANT();
  if (DRIVER.PENDING_MESSAGE > 0) REPORT_ERROR(DRIVER.PENDING_MESSAGE);
  // A negative value means the scanner has already reported the error, so it fails here without a
  // second message.
  if (DRIVER.PENDING_MESSAGE != 0) return false;
  if (EXPR.CONSTANT_ACCUMULATOR.TYPE != I4TYPE || static_cast<std::int32_t>(EXPR.CONSTANT_ACCUMULATOR.WORDS[0]) < 0) {
    report_malformed_winapp();
    return false;
  }
  return true;
}

}  // namespace

void PUSH_SOURCE_LEVEL() {
  // The level is not raised here; the caller does that after the push. INCLUDE_LEVEL must be below
  // MAX_INCLUDE_LEVEL, or the slot lies outside the stack.
  IncludeLevelSave& level = DRIVER.INCLUDE_STACK[static_cast<std::size_t>(DRIVER.INCLUDE_LEVEL)];
  level.SOURCE_UNIT = DRIVER.SOURCE_UNIT;
  level.LISTING_SWITCH = OPTIONS.listing;
  level.SOURCE_LINE_NUMBER = DRIVER.SOURCE_LINE_NUMBER;
  // The text is moved, not copied, and only when an expansion is being read; CLOSE_INCLUDE_LEVEL
  // moves it back with its read position.
  level.EXPANSION = DRIVER.SOURCE_UNIT == MACRO_EXPANSION_UNIT ? std::move(DRIVER.EXPANSION) : ExpansionText{};
  DRIVER.EXPANSION = {};
}

void OPEN_INCLUDE_FILE() {
  if (second_pass()) return;
  const std::int32_t first = DRIVER.TOKEN_CURSOR;
  std::int32_t end = first;
  while (end <= DRIVER.TOKEN_COUNT && TOKEN_BUFFER[end] != ',' && TOKEN_BUFFER[end] != END_TOKEN) ++end;
  const std::int32_t last = end - 1;
  // Requiring last > first keeps a single quote token from serving as both the opening and the
  // closing one.
  bool angle = last > first && TOKEN_BUFFER[first] == '<' && TOKEN_BUFFER[last] == '>';
  bool quoted = last > first && TOKEN_BUFFER[first] == QUOTE_TOKEN && TOKEN_BUFFER[last] == QUOTE_TOKEN;
  if (!angle && !quoted) {
    REPORT_ERROR(INVALID_INCLUDE);
    return;
  }
  std::string name = text_between(first, last);
  CHECK_NAME_FIELD(name, INCLUDE_NAME_FIELD, "INCLUDE file");
  // Levels 0 to 9 fill the ten slots, so a push at level 10 must be stopped before it writes past
  // them.
  if (DRIVER.INCLUDE_LEVEL >= MAX_INCLUDE_LEVEL) REPORT_FATAL(NESTED_TOO_DEEP);

  const platform::Unit including = DRIVER.SOURCE_UNIT;
  PUSH_SOURCE_LEVEL();
  DRIVER.SOURCE_LINE_NUMBER = 0;
  DRIVER.LINE_BUFFERED = 0;
  std::vector<std::string> candidates{name};
  if (angle) {
    candidates.clear();
    for (const std::string& directory : include_directories()) candidates.push_back(directory + SEPARATOR + name);
  }
  platform::Unit unit = platform::CLOSED_UNIT;
  int status = 0;
  // The first candidate that opens wins. If none does, status holds the error of the last one
  // tried, while the messages give the name as written in the directive.
  for (const std::string& candidate : candidates)
    if ((status = platform::OPENR(candidate, unit)) == 0) break;
  if (status != 0) {
    platform::PRERR(status, name);
    SET_MESSAGE_NAME_TEXT(name);
    DRIVER.SOURCE_UNIT = including;
    REPORT_FATAL(FILE_NOT_OPENED);
  }
  DRIVER.SOURCE_UNIT = unit;
  if (TOKEN_BUFFER[end] == ',') {
    DRIVER.TOKEN_CURSOR = end + 1;
    // The keyword must be recognised first, because the end token is looked for where that leaves
    // the cursor.
    bool nolist = RECOGNISE_KEYWORD() == NOLIST_KEYWORD && TOKEN_BUFFER[DRIVER.TOKEN_CURSOR] == END_TOKEN;
    if (!nolist) {
      DRIVER.SOURCE_UNIT = including;  // the message belongs to the including file
      REPORT_ERROR(INVALID_INCLUDE);
      DRIVER.SOURCE_UNIT = unit;
    }
    // The switch of the including file was saved by PUSH_SOURCE_LEVEL, so this lasts only until
    // the level is closed.
    OPTIONS.listing = 0;
  }
  ++DRIVER.INCLUDE_LEVEL;
}

void CLOSE_INCLUDE_LEVEL() {
  if (second_pass() || DRIVER.INCLUDE_LEVEL <= 0) return;
  // This must come before SOURCE_UNIT is restored, or the including file would be closed instead.
  // An expansion has no file to close.
  if (DRIVER.SOURCE_UNIT == MACRO_EXPANSION_UNIT) DRIVER.EXPANSION = {};
  else platform::CLOSEF(DRIVER.SOURCE_UNIT);
  // The end of file belonged to the level being left; if it stayed set, the including level would
  // seem finished too.
  DRIVER.SOURCE_EOF = 0;
  DRIVER.LINE_BUFFERED = 0;
  IncludeLevelSave& level = DRIVER.INCLUDE_STACK[static_cast<std::size_t>(--DRIVER.INCLUDE_LEVEL)];
  DRIVER.SOURCE_LINE_NUMBER = level.SOURCE_LINE_NUMBER;
  DRIVER.SOURCE_UNIT = level.SOURCE_UNIT;
  OPTIONS.listing = level.LISTING_SWITCH;
  DRIVER.EXPANSION = std::move(level.EXPANSION);
  level.EXPANSION = {};
}

void LIBRARY_DIRECTIVE() {
  if (second_pass()) return;
  const std::int32_t first = DRIVER.TOKEN_CURSOR;
  const std::int32_t last = DRIVER.TOKEN_COUNT;
  if (last <= first || TOKEN_BUFFER[first] != QUOTE_TOKEN || TOKEN_BUFFER[last] != QUOTE_TOKEN) {
    REPORT_ERROR(INVALID_INCLUDE);
    return;
  }
  std::string name = text_between(first, last);
  // The length is checked even when there is no link step, but the file is then neither added nor
  // looked for.
  CHECK_NAME_FIELD(name, INCLUDE_NAME_FIELD, "LIBRARY file");
  if (DRIVER.COMPILE_ONLY) return;
  ADD_LINK_LIBRARY(name);
  platform::Unit unit = platform::CLOSED_UNIT;
  // Opening only proves that the library can be read; the unit is closed again at once.
  if (platform::OPENR(name, unit) != 0) {
    SET_MESSAGE_NAME_TEXT(name);
    REPORT_FATAL(FILE_NOT_OPENED);
  }
  platform::CLOSEF(unit);
}

void WINAPP_DIRECTIVE() {
  if (DRIVER.WINAPP_SEEN) REPORT_ERROR(SECOND_WINAPP);
  DRIVER.WINAPP_SEEN = 1;
  // A reference, so that the moves made by the number scanner show up here as well.
  std::int32_t& cursor = DRIVER.TOKEN_CURSOR;
  if (TOKEN_BUFFER[cursor] == END_TOKEN) return;
  for (int number = 0; number < 2; ++number) {
    if (!winapp_number()) return;
    if (number == 0 && TOKEN_BUFFER[cursor] != ',') return report_malformed_winapp();
    if (number == 0) ++cursor;
  }
  // Two numbers without a script name clear any earlier script, whereas a bare WINAPP returns
  // above and leaves it alone.
  if (TOKEN_BUFFER[cursor] != ',') {
    DRIVER.WINAPP_RESOURCE_SCRIPT.clear();
    return;
  }
  const std::int32_t first = ++cursor;
  const std::int32_t last = DRIVER.TOKEN_COUNT;
  // The closing quote must be the statement's last token. With quotes at 12 and 17 the name has 17
  // - 12 - 1 = 4 characters, and up to 80 are accepted.
  if (last <= first || TOKEN_BUFFER[first] != QUOTE_TOKEN || TOKEN_BUFFER[last] != QUOTE_TOKEN ||
      last - first - 1 > static_cast<std::int32_t>(RESOURCE_SCRIPT_FIELD))
    return report_malformed_winapp();
  DRIVER.WINAPP_RESOURCE_SCRIPT = text_between(first, last);
  cursor = last + 1;
}

}  // namespace korvo
