// The option table: the compiler's option words in their fixed order, the
// flags of each, the variables that each sets, the action of the words that
// do more than set variables, and the pairs of words that must not be
// combined. The option sources look words up here and apply them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "compiler/driver/options.h"

namespace korvo {

// Flag bits of an option word.
inline constexpr std::uint16_t LISTED_WHEN_SET = 1;     // else listed when its variable is 0
inline constexpr std::uint16_t NEVER_LISTED = 2;
inline constexpr std::uint16_t ALLOWED_IN_STATEMENT = 4;
inline constexpr std::uint16_t ALLOWED_IN_OPTION_FILE = 8;

// What a word does beyond its assignments.
enum class OptionAction {
  None,
  Reject,            // stands in the table only so that the text is no abbreviation
  CompileOnly,       // "c"
  Listing,           // the next file word may name the listing file
  Binary,            // the next file word may name the object file; compile only
  Dclvar,            // a following "1" or "2" qualifies it
  SpecialParameter,  // "sparam": a number from the next command-line argument
  Help,
  Ignore,            // the next word is a message number to suppress
  PrologInfo,        // the next word names the usage-facts file
  AppendPrologInfo,
  ConnectUnit,       // "read", "write", "readu", "writeu"
  OptionFile,        // "options": the next word names an option file
  Weitek,
  Stack,
  NoLink,
  Link,              // the link step runs after all
  Params,            // the remaining words are the program's parameters
  Config,
  Mklib,             // the next file word may name the archive
  RedirectOutput,    // the next file word is consumed
  DataBuffer,        // "db": kilobytes from the next command-line argument
  CodeBuffer,        // "cb": bytes from the next command-line argument
  Library,           // the next word names a library for the link step
};

using OptionVariable = std::int32_t OptionVariables::*;

struct OptionAssignment {
  OptionVariable variable = nullptr;
  std::int32_t value = 0;
};

struct OptionRow {
  std::string_view word;
  std::uint16_t flags;
  OptionVariable variable;  // what the listing of options in force shows; nullptr: none
  OptionAction action;
  std::array<OptionAssignment, 4> sets;
  std::string_view meaning;  // one line for the option list of "korvo -help"
};

inline constexpr std::int32_t OPTION_COUNT = 145;

// Rows 1 to OPTION_COUNT; row 0 is unused.
const std::array<OptionRow, OPTION_COUNT + 1>& OPTION_TABLE();

// The number of the first word in table order that begins with `word`, or
// 0 when none does. The comparison is exact; callers lower-case first.
std::int32_t FIND_OPTION_WORD(std::string_view word);

// True when the two option numbers must not be given together.
bool OPTIONS_CONFLICT(std::int32_t first, std::int32_t second);

// The settings derived from the option variables, after every applied word.
void DERIVE_OPTION_SETTINGS();

// The options in force, written to the listing after its header.
void LIST_OPTIONS_IN_FORCE();

// The usage line and every option word with its meaning, in table order,
// on the console: the answer to "korvo -help".
void WRITE_OPTION_HELP();

}  // namespace korvo
