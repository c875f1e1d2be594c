/*
 * Turns the argument words into a LinkOptions record and supplies the help text.
 * parse_command_line sorts the arguments: words that are not options become inputs, and options go
 * to apply_option, which fills the fields and lets a later value of the same option replace the
 * earlier one. The checks for missing inputs and a missing output come last, because files and
 * options may stand in any order.
 */
#include "command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "diagnostics.h"
#include "platform/text.h"

namespace klink {
namespace {

constexpr std::string_view USAGE_LINE =
    "klink files... -out:program.exe [-STACK:size] [-debug:full -debugtype:coff] [-map:file]";

constexpr std::array WORD_HELP = {
    platform::HelpRow{"files", "COFF objects, archives, import libraries and DLLs, recognised by their contents"},
    platform::HelpRow{"-out:file", "the executable to write"},
    platform::HelpRow{"-STACK:size", "stack reserve in bytes, hexadecimal after 0X (default 1 MB)"},
    platform::HelpRow{"-debug:full", "keep the objects' symbols and line numbers for kordbg"},
    platform::HelpRow{"-debugtype:coff", "the debug information type; coff is the only one"},
    platform::HelpRow{"-map:file", "write the sections, contributions, imports and public symbols"},
};

std::string lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

// A word that begins with "-" is an option; so is one that begins with "/"
// unless its keyword holds a further "/", which makes it an absolute path.
bool is_option(std::string_view word) {
  // A lone "-" or "/" has no room for a keyword and is not an option.
  if (word.size() < 2) return false;
  if (word[0] == '-') return true;
  if (word[0] != '/') return false;
  // "/out:a/b" has the keyword "out" and is an option; "/home/a.obj" has no colon, so all of
  // "home/a.obj" is examined and its slash makes it a path.
  std::string_view keyword = word.substr(1, word.find(':') == std::string_view::npos ? word.npos : word.find(':') - 1);
  return keyword.find('/') == std::string_view::npos;
}

// The number is decimal unless "0x" or "0X" leads it: "0X1F" gives 1 * 16 + 15 = 31, and "010"
// gives 10, not an octal 8.
std::uint32_t parse_stack_size(std::string_view text) {
  auto bad = [&](std::string_view why) -> LinkError {
    return LinkError("bad stack size \"" + std::string(text) + "\" in -STACK: " + std::string(why));
  };
  int base = 10;
  std::string_view digits = text;
  if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  if (digits.empty()) throw bad("(no digits)");
  std::uint64_t value = 0;
  for (char c : digits) {
    int digit = std::isdigit(static_cast<unsigned char>(c))       ? c - '0'
                : base == 16 && std::isxdigit(static_cast<unsigned char>(c)) ? std::tolower(c) - 'a' + 10
                                                                             : -1;
    if (digit < 0) throw bad(base == 16 ? "(hexadecimal digits expected after 0X)" : "(digits expected)");
    value = value * base + digit;
    // Testing after each digit keeps the value within 32 bits before the next multiplication, so
    // the 64-bit arithmetic cannot wrap however many digits follow.
    if (value > 0xFFFFFFFFu) throw bad("(too large)");
  }
  if (value == 0) throw bad("(must not be 0)");
  return static_cast<std::uint32_t>(value);
}

void apply_option(LinkOptions& options, std::string_view word) {
  std::string_view body = word.substr(1);
  std::size_t colon = body.find(':');
  std::string keyword = lower(body.substr(0, colon));
  // A word without a colon and one with nothing after it both give an empty value, and need_value
  // rejects both alike.
  std::string_view value = colon == std::string_view::npos ? std::string_view() : body.substr(colon + 1);
  auto need_value = [&]() {
    if (value.empty()) throw LinkError("option " + std::string(word) + " needs a value after the colon");
  };
  if (keyword == "out") {
    need_value();
    options.output = value;
  } else if (keyword == "stack") {
    need_value();
    options.stack_reserve = parse_stack_size(value);
  } else if (keyword == "map") {
    need_value();
    options.map = value;
  } else if (keyword == "debug") {
    // A bare "-debug" counts as "-debug:full".
    if (!value.empty() && lower(value) != "full") throw LinkError("unknown debug option " + std::string(word));
    options.debug = true;
  } else if (keyword == "debugtype") {
    // This option is only checked and stores nothing; symbols and line numbers are turned on by
    // "debug" alone.
    if (lower(value) != "coff") throw LinkError("unknown debug information type " + std::string(word) + " (only coff)");
  } else {
    throw LinkError("unknown option " + std::string(word));
  }
}

}  // namespace

LinkOptions parse_command_line(const std::vector<std::string>& arguments) {
  LinkOptions options;
  for (const std::string& argument : arguments) {
    if (!is_option(argument)) {
      if (!argument.empty()) options.inputs.push_back(argument);
      continue;
    }
    // The compiler passes "-debug:full -debugtype:coff" as one argument.
    if (lower(argument.substr(1, 5)) == "debug") {
      // Only arguments that start with this keyword are split at blanks, so a path with blanks in
      // -out: or -map: stays whole.
      std::size_t start = 0;
      while (start < argument.size()) {
        std::size_t end = argument.find(' ', start);
        if (end == std::string::npos) end = argument.size();
        std::string_view word = std::string_view(argument).substr(start, end - start);
        if (!word.empty()) {
          if (!is_option(word)) throw LinkError("unexpected word \"" + std::string(word) + "\" in " + argument);
          apply_option(options, word);
        }
        // This steps over the blank. After the last word, end is the argument's size, so start
        // passes it and the loop ends. Two blanks in a row give an empty word, which is skipped
        // above.
        start = end + 1;
      }
      continue;
    }
    apply_option(options, argument);
  }
  if (options.inputs.empty()) throw LinkError("no input files");
  if (options.output.empty()) throw LinkError("no output file: give -out:<file>");
  return options;
}

std::string usage_text() {
  std::string text = std::string(USAGE_LINE) + "\n\n";
  text += platform::HELP_ROWS(WORD_HELP, 18);
  text += "\nOptions may also begin with /; their keywords are not case-sensitive.\n";
  return text;
}

}  // namespace klink
