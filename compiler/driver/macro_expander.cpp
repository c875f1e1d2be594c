/*
 * Turns macro and property statements into Fortran source text and feeds that text to the compiler
 * as a new source level. EXPAND_MACRO_STATEMENT rebuilds the statement from its tokens and hands
 * it to MACRO_EXPANDER, which loads the template file on first use, finds the template, splits the
 * arguments and substitutes them. The templates, their hash chains and the flags for usage facts
 * live in DRIVER.TEMPLATES. An expansion becomes DRIVER.EXPANSION, and any line read ahead is put
 * back first so that it follows the expanded text.
 */
#include "compiler/driver/macro_expander.h"

#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <vector>

#include "compiler/driver/compiler_main.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/directives.h"
#include "compiler/driver/reporter.h"
#include "platform/console.h"
#include "platform/text.h"

namespace korvo {
namespace {

constexpr std::int32_t NESTED_TOO_DEEP = 413;  // "Macro expansions and/or INCLUDES nested too deep"
constexpr std::int32_t FILE_NOT_OPENED = 137;  // "*FFile %3 cannot be opened"
constexpr std::size_t RECORD_SIZE = 80;
constexpr std::size_t NAME_SIZE = 32;
constexpr std::size_t BODY_SIZE = 100000;
constexpr std::size_t TEMPLATE_SIZE = 4000;
constexpr std::size_t MAX_TEMPLATES = 600;
constexpr std::size_t MAX_ARGUMENTS = 9;
constexpr std::size_t LINE_COLUMNS = 72;
// 72 columns less the six taken by the continuation mark.
constexpr std::size_t CONTINUED_COLUMNS = 66;
constexpr std::string_view STATEMENT_INDENT = "      ";
constexpr std::string_view CONTINUATION_MARK = "     +";
constexpr std::string_view ENDM = "ENDM";

// The first three values index the TEXTS of a property and must keep the order that read_property
// stores them in.
enum class TemplateKind { Set, Reset, Value, Macro };

TemplateTables& templates() { return DRIVER.TEMPLATES; }

std::string trim_trailing(std::string_view text) { return std::string(platform::TRIM_TRAILING(text)); }

// h: rotate left by 3 and add each character from the last to the first;
// the chain is ((h >> 8) xor h) and 255. Properties hash in 16 bits.
std::size_t chain_of(std::string_view name, bool sixteen_bits) {
  std::uint32_t h = 0;
  for (auto c = name.rbegin(); c != name.rend(); ++c) {
    // The cast drops carries above bit 15, so that h >> 13 in the next round brings round just the
    // top three bits.
    if (sixteen_bits) h = static_cast<std::uint16_t>(((h << 3) | (h >> 13)) + static_cast<unsigned char>(*c));
    else h = std::rotl(h, 3) + static_cast<unsigned char>(*c);
  }
  // For AB, h is 66 after the B and 528 + 65 = 593 (0x251) after the A; 0x51 xor 2 gives chain
  // 0x53, or 83.
  return ((h >> 8) ^ h) & 255;
}

// Entries are numbered from 1, so 0 can mean not found. The name is cut to 32 characters and loses
// its trailing blanks exactly as in insert; both must agree, or a stored name would be looked for
// in the wrong chain. Case matters: names are stored in upper case.
template <class Entry>
std::int32_t lookup(const std::vector<Entry>& entries, const std::array<std::vector<std::int32_t>, 256>& chains,
                    std::string_view name, bool sixteen_bits) {
  std::string key = trim_trailing(name.substr(0, NAME_SIZE));
  for (std::int32_t number : chains[chain_of(key, sixteen_bits)])
    if (entries[static_cast<std::size_t>(number) - 1].NAME == key) return number;
  return 0;
}

// A name already present gives back its old number, so a repeated definition in the template file
// overwrites the earlier one instead of adding an entry.
template <class Entry>
std::int32_t insert(std::vector<Entry>& entries, std::array<std::vector<std::int32_t>, 256>& chains,
                    std::string_view name, bool sixteen_bits, std::string_view what) {
  if (std::int32_t number = lookup(entries, chains, name, sixteen_bits)) return number;
  if (entries.size() >= MAX_TEMPLATES)
    REPORT_TEXT_MESSAGE("*Freadinfo: More than 600 " + std::string(what) + " in TEMPLATE.INS file");
  std::string key = trim_trailing(name.substr(0, NAME_SIZE));
  entries.push_back(Entry{});
  entries.back().NAME = key;
  auto number = static_cast<std::int32_t>(entries.size());
  std::vector<std::int32_t>& chain = chains[chain_of(key, sixteen_bits)];
  chain.insert(chain.begin(), number);
  return number;
}

[[noreturn]] void template_file_error(const std::string& record, std::string_view text) {
  if (!record.empty()) platform::COU(record);
  REPORT_TEXT_MESSAGE("*F" + std::string(text));
  END_RUN_AFTER_FATAL();
}

// A record of the template file: at most 80 characters.
bool next_record(platform::Unit unit, std::string& record) {
  if (platform::READFA(unit, record) < 0) return false;
  if (record.size() > RECORD_SIZE) record.resize(RECORD_SIZE);
  return true;
}

// Accepts blanks around the number and one leading plus sign. An empty text, trailing characters,
// a negative number or one too large for 32 bits gives false.
bool read_count(std::string_view text, std::int32_t& count) {
  text = platform::TRIM(text);
  text = platform::TRIM_TRAILING(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  return error == std::errc() && end == text.data() + text.size() && count >= 0;
}

void read_macro(platform::Unit unit, const std::string& record) {
  std::string_view rest = std::string_view(record).substr(5);
  // For the record MACRO SWAP 2, rest starts with the blank before SWAP, so name_end is 5, the
  // name is the 4 characters from index 1, and the count is read from what follows. Without a
  // second blank there is no count, which is an error.
  std::size_t name_end = rest.size() > 1 && rest[0] == ' ' ? rest.find(' ', 1) : std::string_view::npos;
  std::int32_t count = 0;
  if (name_end == std::string_view::npos || name_end - 1 > NAME_SIZE || !read_count(rest.substr(name_end), count))
    template_file_error(record, "readinfo: Error in TEMPLATE.INS file");
  std::string name = platform::UPCASE(rest.substr(1, name_end - 1));
  // This reference points into the MACROS vector, so no macro may be inserted while the body is
  // being read.
  TemplateMacro& macro = templates().MACROS[static_cast<std::size_t>(MACRO_NAME_INSERT(name)) - 1];
  macro.ARGUMENT_COUNT = count;
  macro.BODY.clear();
  for (std::string line; ;) {
    if (!next_record(unit, line)) template_file_error({}, "readinfo: Unexpected end-of-file in TEMPLATES.INS file");
    std::string text = trim_trailing(platform::TRIM(line));
    if (macro.BODY.size() + text.size() + 1 > BODY_SIZE)
      template_file_error({}, "readinfo: Macro " + name + " contains too much text");
    // Lines are joined with a bar, which expand takes as the end of a line. The ENDM line is
    // stored too, because expand stops at it.
    macro.BODY += text + "|";
    if (text == ENDM) return;
  }
}

void read_property(platform::Unit unit, const std::string& record) {
  std::size_t blank = record.find(' ');
  std::string keyword = record.substr(0, blank);
  std::string name = blank == std::string::npos ? "" : trim_trailing(platform::TRIM(record.substr(blank)));
  // Index 3 stands for an unknown keyword and is refused below; 0 to 2 match the values of
  // TemplateKind.
  std::size_t text_index = keyword == "SETPROP" ? 0 : keyword == "RESETPROP" ? 1 : keyword == "SETVAL" ? 2 : 3;
  if (text_index == 3 || name.empty() || name.size() > NAME_SIZE)
    template_file_error(record, "Readinfo: error in TEMPLATE.INS file");
  TemplateProperty& property =
      templates().PROPERTIES[static_cast<std::size_t>(PROPERTY_NAME_INSERT(platform::UPCASE(std::string_view(name)))) - 1];
  std::string text;
  if (!next_record(unit, text)) template_file_error({}, "readinfo: Unexpected end-of-file in TEMPLATES.INS file");
  // Each heading is followed by one record of text, stored untrimmed. The three texts of a
  // property are set by separate headings, so the others stay as they were.
  property.TEXTS[text_index] = text;
}

void write_fact(platform::Unit unit, std::string_view kind, std::string_view unit_name, std::string_view name) {
  std::string owner = trim_trailing(unit_name);
  // An @ in the unit name calls for quotes around it. For unit MAIN and macro SWAP the record
  // reads uses_macro(main,swap). after lower-casing.
  if (owner.find('@') != std::string::npos) owner = "'" + owner + "'";
  std::string fact = platform::LCASE(std::string_view(std::string(kind) + "(" + owner + "," + std::string(name) + ")."));
  // Short facts are padded to 80 characters; longer ones are not cut.
  fact.resize(std::max(fact.size(), RECORD_SIZE), ' ');
  if (int status = platform::WRITEFA(unit, fact)) platform::PRERR(status, "MACRO_EXPANDER");
}

// The template's text as Fortran lines from column 7, with the arguments put
// in; lines longer than 72 columns go on in continuation lines.
std::string expand(std::string_view text, const std::vector<std::string>& arguments, bool macro) {
  std::string expansion;
  std::string line(STATEMENT_INDENT);
  // Puts out the line collected so far and starts the next one at column 7. Returns true once the
  // ENDM of a macro has been reached, which ends the expansion.
  auto end_line = [&] {
    std::string finished = trim_trailing(line);
    line = STATEMENT_INDENT;
    // ENDM may follow other text on its line: that text is still put out, and a line with nothing
    // else gives no output. In a property's text ENDM has no special meaning.
    bool complete = macro && finished.ends_with(ENDM);
    if (complete) finished = trim_trailing(finished.substr(0, finished.size() - ENDM.size()));
    if (complete && platform::TRIM(finished).empty()) return true;
    expansion += finished.substr(0, LINE_COLUMNS) + "\r";
    // A line of 150 characters gives 72, then 66, then the last 12, the second and third behind
    // continuation marks.
    for (std::size_t at = LINE_COLUMNS; at < finished.size(); at += CONTINUED_COLUMNS)
      expansion += std::string(CONTINUATION_MARK) + finished.substr(at, CONTINUED_COLUMNS) + "\r";
    return complete;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Only %1 to %9 are replaced; %0 or a percent sign at the end is copied as ordinary text. A
    // number beyond the arguments given adds nothing.
    if (c == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      std::size_t k = static_cast<std::size_t>(text[++i] - '1');
      if (k < arguments.size()) line += arguments[k];
      // Blanks at the end of an argument are dropped, so the template text after it follows
      // directly.
      line = trim_trailing(line);
    } else if (c == '|') {
      if (end_line()) return expansion;
    } else {
      line += c;
    }
  }
  // Text after the last bar still makes a line. For a property even an empty rest does, while a
  // macro puts out nothing for it.
  if (trim_trailing(line).size() > STATEMENT_INDENT.size() || !macro) end_line();
  return expansion;
}

}  // namespace

std::int32_t MACRO_NAME_LOOKUP(std::string_view name) {
  return lookup(templates().MACROS, templates().MACRO_CHAINS, name, false);
}
std::int32_t PROPERTY_NAME_LOOKUP(std::string_view name) {
  return lookup(templates().PROPERTIES, templates().PROPERTY_CHAINS, name, true);
}
std::int32_t MACRO_NAME_INSERT(std::string_view name) {
  return insert(templates().MACROS, templates().MACRO_CHAINS, name, false, "macros");
}
std::int32_t PROPERTY_NAME_INSERT(std::string_view name) {
  return insert(templates().PROPERTIES, templates().PROPERTY_CHAINS, name, true, "properties");
}

// Returns the index of the argument's last character. Commas and brackets inside nested brackets
// belong to the argument: A(I,J),K scanned from 0 stops at the comma at index 6 and returns 5. If
// the text runs out first, complete is false.
std::size_t SCAN_MACRO_ARGUMENT(std::string_view text, std::size_t start, bool& complete) {
  int depth = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    char c = text[i];
    if (depth == 0 && (c == ')' || c == ',')) {
      complete = true;
      return i - 1;  // start - 1 for an empty argument
    }
    if (c == '(') ++depth;
    if (c == ')') --depth;
  }
  complete = false;
  return text.size();
}

void readinfo() {
  // Starting from fresh tables drops old templates along with their fact flags and last unit name.
  // LOADED is set before the file is opened.
  templates() = TemplateTables{};
  templates().LOADED = 1;
  platform::Unit unit = platform::CLOSED_UNIT;
  if (platform::OPENR("template.ins", unit) != 0) {
    SET_MESSAGE_NAME_TEXT("template.ins");
    REPORT_FATAL(FILE_NOT_OPENED);
  }
  for (std::string line; next_record(unit, line);) {
    std::string record(platform::TRIM(line));
    // Any record between definitions that does not start with MACRO must be a property heading; a
    // blank one is refused by read_property too.
    if (record.starts_with("MACRO")) read_macro(unit, record);
    else read_property(unit, record);
  }
  platform::CLOSEF(unit);
}

MacroExpansion MACRO_EXPANDER(std::string_view text, platform::Unit facts_unit, std::string_view unit_name) {
  if (!templates().LOADED) readinfo();
  TemplateTables& tables = templates();
  std::string owner = trim_trailing(unit_name);
  // Usage facts are written once for each macro or property in a unit, so a change of unit name
  // clears the flags.
  if (owner != tables.LAST_UNIT_NAME) {
    for (TemplateMacro& macro : tables.MACROS) macro.FACT_WRITTEN = 0;
    for (TemplateProperty& property : tables.PROPERTIES) property.FACT_WRITTEN = 0;
    tables.LAST_UNIT_NAME = owner;
  }
  auto failure = [](std::string_view message) { return MacroExpansion{std::string(message), {}}; };

  std::size_t bracket = text.find('(');
  if (bracket == std::string_view::npos) return failure("Unrecognised statement");
  std::string_view word = text.substr(0, bracket);
  TemplateKind kind = word == "SETPROP" ? TemplateKind::Set
                      : word == "RESETPROP" ? TemplateKind::Reset
                      : word == "SETVAL" ? TemplateKind::Value
                                         : TemplateKind::Macro;
  // Marks the character before the first argument: the opening bracket for a macro, but the comma
  // after the property name for the other kinds.
  std::size_t separator = bracket;
  std::string_view template_text;
  std::int32_t expected = 0;
  if (kind == TemplateKind::Macro) {
    std::int32_t number = MACRO_NAME_LOOKUP(word);
    if (number == 0) return failure("Unrecognised statement");
    TemplateMacro& macro = tables.MACROS[static_cast<std::size_t>(number) - 1];
    if (facts_unit != platform::CLOSED_UNIT && !macro.FACT_WRITTEN) {
      // Set before the write, so a write that fails is not tried again in this unit.
      macro.FACT_WRITTEN = 1;
      write_fact(facts_unit, "uses_macro", owner, macro.NAME);
    }
    template_text = macro.BODY;
    expected = macro.ARGUMENT_COUNT;
  } else {
    std::size_t comma = text.find(',', bracket);
    if (comma == std::string_view::npos) return failure("Syntax error");
    std::int32_t number = PROPERTY_NAME_LOOKUP(text.substr(bracket + 1, comma - bracket - 1));
    if (number == 0) return failure("No such property");
    TemplateProperty& property = tables.PROPERTIES[static_cast<std::size_t>(number) - 1];
    if (facts_unit != platform::CLOSED_UNIT && !property.FACT_WRITTEN) {
      property.FACT_WRITTEN = 1;
      write_fact(facts_unit, "uses_property", owner, property.NAME);
    }
    template_text = property.TEXTS[static_cast<std::size_t>(kind)];
    // The property name is not counted: SETVAL(P,X,V) has two arguments, SETPROP(P,X) has one.
    expected = kind == TemplateKind::Value ? 2 : 1;
    separator = comma;
  }

  std::vector<std::string> arguments;
  std::int32_t count = 0;
  std::size_t at = separator;
  // Each round starts on a bracket or comma and ends on the next separator. In SWAP(A,B(1)) the
  // position goes from 4 to 6 to 11, giving A and B(1). Empty brackets count as one empty
  // argument.
  while (at < text.size() && text[at] != ')') {
    bool complete = false;
    std::size_t start = at + 1;
    std::size_t end = SCAN_MACRO_ARGUMENT(text, start, complete);
    if (!complete) return failure("Syntax error");
    // Only nine arguments can be named in a template, but all are counted, so that a surplus shows
    // up in the comparison below.
    if (arguments.size() < MAX_ARGUMENTS) arguments.emplace_back(text.substr(start, end + 1 - start));
    ++count;
    at = end + 1;
  }
  if (at >= text.size() || text[at] != ')') return failure("Closing bracket expected");
  if (count != expected) return failure("Incorrect number of arguments to macro");
  // Checked before and after substitution: a body may be stored at up to 100000 characters but is
  // expanded only within 4000.
  if (template_text.size() > TEMPLATE_SIZE) return failure("Template contains too much text");
  std::string expansion = expand(template_text, arguments, kind == TemplateKind::Macro);
  if (expansion.size() > TEMPLATE_SIZE) return failure("Template contains too much text");
  return MacroExpansion{{}, expansion};
}

void EXPAND_MACRO_STATEMENT() {
  // In optimisation pass 2 the statement is passed over entirely, so it brings no source text,
  // facts or messages there.
  if (CODEGEN.OPTIMISATION_PASS == 2) return;
  std::string text = COPY_WORDS_TO_BYTES({TOKEN_BUFFER + 1, static_cast<std::size_t>(DRIVER.TOKEN_COUNT)});
  std::string unit_name(STMT.CURRENT_UNIT_NAME.begin(), STMT.CURRENT_UNIT_NAME.end());
  // Null characters in the unit name become blanks, which the trimming in MACRO_EXPANDER then
  // removes from the end.
  for (char& c : unit_name)
    if (c == '\0') c = ' ';
  MacroExpansion result = MACRO_EXPANDER(text, DRIVER.USAGE_FACTS_FILE, unit_name);
  if (!result.error.empty()) REPORT_TEXT_MESSAGE(result.error);
  // Empty after an error, and also for a macro whose body is just ENDM; in both cases no source
  // level is opened.
  if (result.expansion.empty()) return;
  if (result.expansion.back() != '\r') result.expansion += '\r';
  // Tested before any reading position or counter is touched, so a refused expansion leaves the
  // source as it was.
  if (DRIVER.INCLUDE_LEVEL >= MAX_INCLUDE_LEVEL) {
    REPORT_ERROR(NESTED_TOO_DEEP);
    return;
  }
  if (DRIVER.LINE_BUFFERED) {
    // The line read ahead is read again after the expansion.
    if (DRIVER.SOURCE_UNIT == MACRO_EXPANSION_UNIT)
      DRIVER.EXPANSION.POSITION = static_cast<std::size_t>(DRIVER.READ_AHEAD_POSITION);
    else
      platform::FPOS(DRIVER.SOURCE_UNIT, DRIVER.READ_AHEAD_POSITION);
    // The line put back will be counted when it is read again, so both counts step back by one.
    --DRIVER.SOURCE_LINE_NUMBER;
    --DRIVER.SOURCE_LINE_TOTAL;
    DRIVER.LINE_BUFFERED = 0;
  }
  // The read-ahead is undone before this call, and the line number, level and unit are changed for
  // the expansion only after it; keep that order.
  PUSH_SOURCE_LEVEL();
  if (!OPTIONS.list_macros) OPTIONS.listing = 0;
  DRIVER.SOURCE_LINE_NUMBER = 0;
  ++DRIVER.INCLUDE_LEVEL;
  DRIVER.EXPANSION = ExpansionText{std::move(result.expansion), 0};
  // From here on LIST_SOURCE_LINE marks listed lines with M instead of the INCLUDE level.
  DRIVER.SOURCE_UNIT = MACRO_EXPANSION_UNIT;
}

}  // namespace korvo
