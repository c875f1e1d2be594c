// The commands of the debugger mode. The command language is small yet:
// CONTINUE [n] runs the program on, QUIT ends the session. A command
// arrives in upper case outside quotes and ends with a line feed.
#include <cctype>
#include <cstdlib>

#include "monitor.h"

namespace kordbg {
namespace {

struct Words {
  std::string first, rest;
};

Words split_first_word(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  std::size_t end = start;
  while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
    ++end;
  std::string_view rest = text.substr(end);
  std::size_t rest_start = rest.find_first_not_of(" \t\n");
  std::size_t rest_end = rest.find_last_not_of(" \t\n");
  return {std::string(text.substr(start, end - start)),
          rest_start == std::string_view::npos
              ? ""
              : std::string(rest.substr(rest_start, rest_end - rest_start + 1))};
}

}  // namespace

void Monitor::yyerror(std::string_view text) { error(text); }

int Monitor::yyparse(std::string_view command_text) {
  Words words = split_first_word(command_text);
  if (words.first.empty() && words.rest.empty()) return 0;
  if (words.first == "QUIT" || words.first == "Q") {
    if (!words.rest.empty()) {
      yyerror("syntax error");
      return 1;
    }
    quit(0);
  }
  if (words.first == "CONTINUE" || words.first == "C") {
    long count = 1;
    if (!words.rest.empty()) {
      // An integer constant: 0X hexadecimal, a leading 0 octal, else decimal.
      char* end = nullptr;
      count = std::strtol(words.rest.c_str(), &end, 0);
      if (*end != '\0') {
        yyerror("syntax error");
        return 1;
      }
    }
    return cont_exec(static_cast<int>(count)) ? 0 : 1;
  }
  yyerror("unrecognised command");
  return 1;
}

}  // namespace kordbg
